#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "platform/DesktopNotifications.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QObject;
struct SettingsState;

// The batch engine's entry into the notices, and the desktop notification's way back to a job group's details.
// UI thread.
class JobNotices
{
public:
    // At the end of a batch run: Telegram, Slack, Discord, then the mail. Each send that the settings switch on
    // has its own time limit, so one server that never answers delays the later notices by at most that limit;
    // a failure is logged with its channel.
    static QCoro::Task<> notifyBatchFinished(const QObject *context, SettingsState settings, BatchRunNotice batch);

    // A response of a desktop notification: the details dialog of the saved job group it names (its key,
    // and on a line of its own the group's start, which finds it also when it has been set aside since),
    // through NoticeUi. Other responses do nothing.
    static QCoro::Task<> openJobGroupDetails(NotificationResponse response);
};
