#pragma once

#include "controller/jobs/JobBandwidth.h"
#include "db/History.h"
#include "model/ConnectionInfo.h"
#include "model/JobGroupType.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// A saved job's run that goes on in rclone: what its completion needs to record it at its end.
struct SavedRunGoingOn
{
    qint64 historyId = -1;
    std::optional<qint64> savedJobId;
    QString title;
    int runType = 0;
    RunExecution execution = RunExecution::manual;
    QString startTime;
    QString source;
    QString destination;
    QString refreshFolder;
    JobGroupType groupType = JobGroupType::none;
    // Its limit, in force in rclone, and the limit from before that comes back at its end.
    std::optional<JobBandwidth::Held> limit;
};

// One rclone job that goes on after the process that followed it ends: the key of the job in that rclone
// (its id with its start time: a restarted rclone numbers its jobs anew), the process id of that rclone (which
// tells, once rclone has forgotten the job's status, whether it still is the rclone that ran it), where it
// runs, its group, and what was last seen of it.
struct JobGoingOn
{
    qint64 rcloneJobId = 0;
    QString rcloneStart;
    qint64 rclonePid = 0;
    QString connectionName;
    QString connectionAddress;
    bool internalConnection = false;
    JobGroupType type = JobGroupType::none;
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString jobName;
    std::optional<qint64> jobManagerJobId;
    bool visible = true;
    bool isDirectory = false;
    QStringList paths;
    qint64 seenBytes = 0;
    qint64 seenTransfers = 0;
    double seenSeconds = 0;
    // Whether the seen figures were read from the run's group; a run kept on disk from its start has none.
    bool figuresSeen = false;
    // A run asked of rclone whose answer (its job id, 0 until then) was not read yet: when it was asked for, as
    // ISO-8601 UTC text.
    QString requestTime;
    std::optional<SavedRunGoingOn> run;

    QJsonObject toJson() const;
    static std::optional<JobGoingOn> fromJson(const QJsonObject &object);
};

// Runs that go on when a process stops following them: the quit that keeps rclone running, and the close of
// an extra window whose runs go on in the shared rclone. The ending process writes them down in a file of its
// own ("handOver"); the main window takes them over when an extra window closes, and the next start once
// rclone answers ("takeOver"): a run rclone still runs is followed to its end with its limit in force, and
// recorded then; a run that ended in that same rclone, which no longer tells its status, is recorded as
// rclone's statistics of its group tell it, and its limit given back; a run rclone no longer knows (it
// ended, or another rclone answers) is recorded with what was last seen of it, saying so. A file is removed
// once all its runs are taken over: a process that ends during a take-over leaves it for the next start.
// UI thread.
namespace runhandover {

// Writes down every job the monitor follows and lets it go (JobStatusNotifier::letGoAll): nothing is
// recorded as ended and no limit is given back.
QCoro::Task<> handOver();
// A run this process has in rclone (its job id, connection and run; its start time and rclone's process id
// are asked here) is kept on disk until it is recorded or handed over ("dropGoingOn"), in a file of this
// process's own that a lock names it by: when the process is killed, the next start takes its runs over as
// it takes over handed-over ones. The file is written off the UI thread.
QCoro::Task<> keepGoingOn(JobGoingOn job);
// The run as it is asked of rclone, kept on disk before the request goes (written at once, on this thread): a
// process killed before it reads rclone's answer leaves it for the take-over, which finds the job rclone started
// for it, or records that none was started.
void keepRequested(JobGoingOn job);
void dropGoingOn(qint64 historyId);
// The runs handed over or kept on disk and not taken over yet, History row ids: they are still running.
QList<qint64> pendingHistoryIds();
// Takes over every handed-over job, then the runs that ended processes kept on disk (and removes the files it
// read). Files another take-over of this process is working on, or whose process still lives, are left.
QCoro::Task<> takeOver();
// An extra window's link has ended: takes over what it left, however it ended. A window that was killed left its
// runs kept on disk under a lock that counts as held until its process is gone, so the take-over is tried again
// for a while.
QCoro::Task<> takeOverAfterWindowEnd();
// The start's take-over: first gives back the limit that a run of this application left in the embedded
// rclone and that no handed-over run holds any more (the application ended without giving it back: a hang-up,
// a kill) as the user's own limit (the --bwlimit of the embedded rclone's flags, else "off"), then takes over.
QCoro::Task<> takeOverAtStart(QString rcloneFlags);
// The user's own limit in the embedded rclone's flags: the value of --bwlimit, else "off".
QString userLimitOf(const QString &rcloneFlags);

// The limits that runs of the other living processes of this application (the other windows) hold in force on
// the connection's rclone, as the files of their runs keep them, in no particular order: what a hold of this
// process finds in force and what comes back once its last hold ends while theirs go on.
QList<JobBandwidth::Held> limitsHeldElsewhere(const std::optional<ConnectionInfo> &connection);

// The folder of the hand-over files: the application data folder's, unless set.
QString folder();
// Seen by tests: the hand-over files in the case's temporary folder, not the application data folder.
void setFolder(QString folder);

} // namespace runhandover
