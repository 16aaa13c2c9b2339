#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "model/JobGroupType.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The chat services that send job notices.
enum class RunNoticeChannel { telegram, slack, discord };

// A saved job's start as the chat notices report it, with the saved job's id (Slack answers in the
// channel of a pending command for it).
struct RunStartedNotice : JobStartedNotice
{
    std::optional<qint64> savedJobId;
};

using RunFinishedNotice = JobFinishedNotice;
using RunMailOutcome = JobCompletionEmailStatus;
using JobCompletionEmail = JobCompletionMail;

struct JobDesktopNotice
{
    QString title;
    QString body;
    QString statusLine;
    QString filesLine;
    QString bytesLine;
    QString executionLine;
    QString groupId;
};

// The places where the job runner reaches its notice senders and the usage log. Each is installed at
// the wiring point (controller/SubsystemHooks.cpp); an empty hook does nothing. UI thread only.
struct JobRunHooks
{
    // The senders answer whether the notice went out; the runner gives each a time-out and ignores failures.
    static inline std::function<QCoro::Task<bool>(RunNoticeChannel, RunStartedNotice)> notifyJobStarted;
    static inline std::function<QCoro::Task<bool>(RunNoticeChannel, RunFinishedNotice)> notifyJobFinished;
    static inline std::function<QCoro::Task<bool>(JobCompletionEmail)> sendJobCompletionEmail;
    static inline std::function<void(JobDesktopNotice)> showNotificationSyncCompleted;

    static inline std::function<void(QString event, QVariantMap parameters)> logUsageEvent;

    static void reset()
    {
        notifyJobStarted = {};
        notifyJobFinished = {};
        sendJobCompletionEmail = {};
        showNotificationSyncCompleted = {};
        logUsageEvent = {};
    }
};
