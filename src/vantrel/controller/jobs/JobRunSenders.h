#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "platform/DesktopNotifications.h"

#include <QDateTime>
#include <QString>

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
    // When the group started: with its key it names the group also once a later job of the same rclone
    // number has set it aside under a key of its own.
    QDateTime groupStart;
};

// The job runner's notice senders: each sends one notice through its service with the settings of the
// moment and answers whether it went out. The runner decides which notices a run sends, in which order and
// with which time limit. UI thread.
namespace JobRunSenders {

QCoro::Task<bool> sendStarted(RunNoticeChannel channel, RunStartedNotice notice);
QCoro::Task<bool> sendFinished(RunNoticeChannel channel, RunFinishedNotice notice);
// Through the user's SMTP server or the relay, in the main page's language; a failure is logged.
QCoro::Task<bool> sendMail(JobCompletionEmail email);
// Shows the notice on the desktop without waiting for the notification server.
void showDesktopNotice(JobDesktopNotice notice);

// The detail lines lose the line breaks the runner ends them with; the platform lays them out.
DesktopNotice desktopNotice(const JobDesktopNotice &notice, const QString &buttonLabel);

} // namespace JobRunSenders
