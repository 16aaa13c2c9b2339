#pragma once

#include "controller/notify/ChatNotice.h"
#include "controller/notify/NotificationMail.h"
#include "model/JobGroupType.h"
#include "platform/DesktopNotifications.h"

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QObject;
struct SettingsState;

// The live counters of a finished rclone job group, as the notices read them.
struct FinishedJobGroup
{
    QString jobGroupIdString; // "job/" and the rclone job id
    qint64 rcloneJobId = 0;
    QDateTime startTime;
    JobGroupType type = JobGroupType::none;
    qint64 totalBytes = 0;
    qint64 transfers = 0; // files done
    qint64 totalTransfers = 0; // files in total
    double transferTimeSeconds = 0;
    qint64 errors = 0;
    bool isCancelJob = false;
    QString source; // display form, remote and path
    QString destination;
};

// The kinds of saved jobs the notices tell apart, by the saved job's type code.
enum class NoticeJobKind { syncOrCopy, delete_, move, rename, newFolder };

// One finished run of a saved job, whatever its outcome.
struct FinishedJobRun
{
    std::optional<qint64> savedJobId;
    QString title; // the job's title; empty when it has none
    NoticeJobKind kind = NoticeJobKind::syncOrCopy;
    bool scheduled = false;
    std::optional<FinishedJobGroup> group; // none when the run never got a job group
};

// The one entry of the job runner and the batch engine into the notices: each call sends every notice that
// the settings switch on, in the order the product defines, and drops the results (only the settings
// pages' test buttons show a result). Every send has its own time limit, so one server that never answers
// delays the later notices of the same run by at most that limit. UI thread.
class JobNotices
{
public:
    static constexpr int desktopNoticeDelayMs = 1000;

    // Once rclone has accepted a saved job's run and its history row is written: Telegram, Slack, Discord.
    static QCoro::Task<> notifyJobStarted(SettingsState settings, JobStartedNotice job,
                                          std::optional<qint64> savedJobId);
    // At the completion of every run of a saved job: schedules the desktop notification a second later, then
    // mails the notice (awaited), then sends the chat notices: Telegram, Slack, Discord.
    static QCoro::Task<> notifyJobFinished(const QObject *context, SettingsState settings, FinishedJobRun run);
    // At the end of a batch run: Telegram, Slack, Discord, then the mail.
    static QCoro::Task<> notifyBatchFinished(const QObject *context, SettingsState settings, BatchRunNotice batch);

    // What the notices derive from a run.
    static JobCompletionEmailStatus completionStatus(const FinishedJobGroup &group);
    // Whether a job of these total bytes is mailed under the size threshold of the settings.
    static bool passesSizeThreshold(const SettingsState &settings, qint64 totalBytes);
    static QString jobNameOf(const FinishedJobRun &run);
    static JobCompletionMail completionMail(const FinishedJobRun &run);
    static JobFinishedNotice finishedNotice(const FinishedJobRun &run);
    // The desktop notification of a run: title, summary line, the four detail lines and the group's id.
    static DesktopNotice syncCompletedNotice(const AppLocalizations &l10n, const FinishedJobRun &run,
                                             const QString &buttonLabel);
    static NoticeJobKind kindOfJobType(int jobTypeCode);

    // A response of a desktop notification: the details dialog of the saved job group it names, through
    // NoticeUi. Other responses do nothing.
    static QCoro::Task<> openJobGroupDetails(NotificationResponse response);

private:
    static void scheduleDesktopNotice(const SettingsState &settings, const FinishedJobRun &run);
};
