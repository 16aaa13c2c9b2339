#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "model/JobGroupType.h"
#include "util/ViewRef.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

// What the job runner sees of a finished rclone job's group in the transfer monitor.
struct JobRunGroup
{
    // "job/<rclone job id>".
    QString groupId;
    qint64 errors = 0;
    qint64 totalBytes = 0;
    qint64 totalTransfers = 0;
    // Files done.
    qint64 transfers = 0;
    // Seconds, with fraction.
    double transferTime = 0;
    // Every transferred file in the order first recorded: its name and error text (empty when none).
    QList<std::pair<QString, QString>> files;
    QString lastError;
    bool cancelled = false;
    QDateTime startTime;
    JobGroupType type = JobGroupType::none;
    QString source;
    QString destination;

    // Whole hours, minutes and seconds, two digits at least each: "01:02:05"; "00:00:00" when not positive.
    QString transferTimeDisplay() const;
};

// A started rclone job handed to the transfer monitor.
struct JobRunRegistration
{
    qint64 rcloneJobId = 0;
    QStringList refreshFolders;
    JobGroupType type = JobGroupType::none;
    QString source;
    QString destination;
    bool visible = true;
    std::optional<qint64> jobManagerJobId;
    QString jobName;
    // Called by the monitor once rclone reports the job finished, with the group (none when it has none),
    // before it saves the group; the monitor waits for it, so it must be short.
    std::function<QCoro::Task<>(std::optional<JobRunGroup>)> onJobFinished;
};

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

// The places where the job runner reaches subsystems that sit above it or come later: the transfer
// monitor, the notice senders and the main page's snack bars. Each is installed at the wiring point
// (controller/SubsystemHooks.cpp, installGuiHooks() for the views); an empty hook does nothing, and an
// empty monitor hook means a started job is not followed (its run stays "running"). UI thread only.
struct JobRunHooks
{
    static inline std::function<void(JobRunRegistration)> addJobStatusFetch;

    // The senders answer whether the notice went out; the runner gives each a time-out and ignores failures.
    static inline std::function<QCoro::Task<bool>(RunNoticeChannel, RunStartedNotice)> notifyJobStarted;
    static inline std::function<QCoro::Task<bool>(RunNoticeChannel, RunFinishedNotice)> notifyJobFinished;
    static inline std::function<QCoro::Task<bool>(JobCompletionEmail)> sendJobCompletionEmail;
    static inline std::function<void(JobDesktopNotice)> showNotificationSyncCompleted;

    static inline std::function<void(QString event, QVariantMap parameters)> logUsageEvent;

    static void reset()
    {
        addJobStatusFetch = {};
        notifyJobStarted = {};
        notifyJobFinished = {};
        sendJobCompletionEmail = {};
        showNotificationSyncCompleted = {};
        logUsageEvent = {};
    }
};
