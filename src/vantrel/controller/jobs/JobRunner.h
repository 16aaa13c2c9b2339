#pragma once

#include "controller/jobs/JobRunSenders.h"
#include "controller/jobs/RunRecord.h"
#include "db/Job.h"
#include "model/ConnectionInfo.h"
#include "model/JobGroupInfo.h"
#include "util/RemotePath.h"
#include "util/ViewRef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class AppLocalizations;

// The job runner: turns one saved Job into one rclone job by its type code (3 Delete, 4 Rename, 5 Move,
// 6 New Folder, 7 Sync, 8 Bisync, 9 Copy), records the run in History and follows it through the
// transfer monitor to its end, when the run's row is completed and the notices go out. Everything runs
// on the UI event loop; a run's state lives in its callbacks until its completion has been handled. A run
// is followed by the job service, whose outcome (one success rule) completes its History row.

// Runs the job. Answers true once rclone has accepted the job (its "running" History row then exists)
// and false when the run was refused: no job, a type code outside the table, a job already running or
// being started, a job that cannot be prepared (no request is sent, nothing is written), a run whose
// History row cannot be written (no request is sent), or rclone's refusal (recorded in History as an
// "error" run). ref is the caller's view, or the main page's
// reference for code without one. execution tells a run the scheduler started from one the user started;
// withResync asks a Bisync job to resynchronise. connection: the connection it runs on, whatever is selected
// meanwhile (a retry of an earlier run goes to that run's one); none: the selected one.
QCoro::Task<bool> runJob(std::optional<Job> job, ViewRef ref, RunExecution execution = RunExecution::manual,
                         bool withResync = false, std::optional<ConnectionInfo> connection = std::nullopt);

// runJob with the answer told apart.
QCoro::Task<RunJobAnswer> startJobRun(std::optional<Job> job, ViewRef ref,
                                      RunExecution execution = RunExecution::manual, bool withResync = false,
                                      std::optional<ConnectionInfo> connection = std::nullopt);

// Runs the job and then its child jobs in order (each once the one before has answered), then, when the
// parent was accepted and the calling view still exists, closes its dialog and shows "Job … started.".
QCoro::Task<> runSyncAndShowSnackBar(ViewRef context, ViewRef ref, std::optional<Job> job,
                                     std::optional<QList<Job>> children, bool withResync = false);

// The custom flag text as rclone options, in order of first appearance: "--name value" maps the name to
// a boolean, integer, number or text; "--name" alone and "--name=value" too ("name" to the value).
// A name given twice keeps its place and takes the later value. Never fails.
QList<std::pair<QString, QVariant>> parseCustomFlags(const QString &text);

// The rclone command that a dry run of a saved job gives: the command the runner would start, its
// positional words (the source and destination file systems) and its flags, each "--name" or
// "--name=value" (API::runDryRunWithCoreCommand writes the command line with the dry-run switch).
struct JobDryRunCommand
{
    QString command;
    QStringList positionals;
    QStringList args;
    JobGroupType type = JobGroupType::none;
};

struct SettingsState;
struct SavedRunGoingOn;
struct JobStatusFetchOptions;

namespace jobrun {
// The saved job's run that rclone's job of that id on that connection is, handed over to whoever follows it
// on: this process forgets it (its completion never runs here). None for another job.
std::optional<SavedRunGoingOn> handOverRun(const std::optional<ConnectionInfo> &connection, qint64 rcloneJobId);
// Whether rclone's job of that id on that connection is a run this process follows (not yet completed nor
// handed over).
bool followsRun(const std::optional<ConnectionInfo> &connection, qint64 rcloneJobId);
// Follows a run that another process (or an earlier start) started and handed over, on options.connection,
// to its end, when it is completed as a run started here is; hold: its limit, taken over, given back then.
QCoro::Task<> followOn(SavedRunGoingOn run, qint64 rcloneJobId, JobStatusFetchOptions options,
                       std::optional<quint64> hold);

// What the runner would run for a Copy, Move, Sync or Bisync job, as one rclone command line with the
// runner's own options, defaults and custom flags, so that a dry run previews the real run. None, with
// *error, for a job the runner cannot prepare (or of another type).
std::optional<JobDryRunCommand> dryRunCommand(const Job &job, const QString &configPath, QString *error);

// The end of a saved job where it would delete at the root of its remote (or above it), or move away from
// there, which the run and the dry run refuse and the editor does not save, as the explorer refuses it
// (rootRefusal): a Sync deletes at its destination whatever its source lacks, a Bisync at both ends, a
// Delete its source, and a Move or a Rename removes from its source what it moved. None for Copy and New
// Folder, or when those ends name folders inside their remotes. place is the end as rclone's file-system
// text.
struct RootRefusedEnd
{
    RootRefusal refusal = RootRefusal::none;
    bool atSource = false;
    QString place;
};
std::optional<RootRefusedEnd> rootRefusedEnd(const Job &job);

// The ends of a saved job at which its run deletes or from which it moves away, by its type (see above).
struct DeletingEnds
{
    bool source = false;
    bool destination = false;
};
DeletingEnds deletingEnds(const Job &job);

// The failure details of an "error" run: each file error as "name : error" joined by line feeds, in the
// order the files were first recorded, else "Failure detail: " and the group's last error.
QString failureDetails(const JobGroupInfo &group);
// The desktop notice of a run's end in the language of l10n: the job's title (else one per job type), what the
// run did between its ends (source and destination as rclone's file-system texts) and the lines of its
// status, files, bytes and how it was started, each ending in a line feed.
JobDesktopNotice desktopNotice(const AppLocalizations &l10n, const Job &job, const QString &source,
                               const QString &destination, RunExecution execution, const JobGroupInfo &group);
// The outcome the completion e-mail reports.
RunMailOutcome emailOutcome(const JobGroupInfo &group);
// Whether a run of these total bytes is mailed under the settings' size threshold (none below one unit).
bool mailedForSize(const SettingsState &settings, qint64 totalBytes);
// Whether the group ended before it went through the files it counted: fewer of them arrived or failed than
// rclone set out to transfer (a stopped job leaves the rest untried).
bool leftFilesUntried(const JobGroupInfo &group);
// The run's elapsed time as History keeps it: the group's transfer time in whole seconds, 0 when not positive.
qint64 elapsedSeconds(const JobGroupInfo &group);
// Seen by tests: a short wait for a fake notice service that never answers.
// The time-out of each notice sender (the senders are never waited for without one).
void setNoticeTimeout(int msecs);

} // namespace jobrun
