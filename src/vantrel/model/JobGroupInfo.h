#pragma once

#include "model/JobGroupType.h"
#include "model/RunKey.h"
#include "model/SpeedCalculator.h"
#include "model/TransferredItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct RunRequest;
struct StatsItem;

// The named values of a new group (the constructor's eight positional ones come first).
struct JobGroupInfoExtras
{
    qint64 initialTotalBytes = 0;
    double initialTransferTime = 0.0;
    qint64 initialErrors = 0;
    std::optional<QString> jobName;
    std::optional<qint64> jobManagerJobId;
    bool isDirectory = false;
};

// The live record of one rclone job the application started: where it copies from and to, what kind
// of operation it is, how far it has come, its speed, errors and the files seen. Its key (jobGroupId)
// is "job/" and rclone's job id, also the name of the job's statistics group inside rclone; a run of that
// id on another connection while this one goes on has a key of its own ("job/<id>@<run>.<n>"). The run
// itself is known by run(): its connection with the job id.
//
// Shared, not copied: JobGroupManager, the monitor's lists and the completion callbacks hold the same
// object (JobGroupInfoPtr), which the monitor keeps changing while the job runs. UI thread only.
class JobGroupInfo
{
public:
    // At most this many files are kept in transferredItems and in transferringItems.
    static constexpr int maxTransferredItems = 100;
    static constexpr int maxTransferringItems = 100;

    JobGroupInfo(QString dstPath, QString dstRemote, QString jobGroupId, JobGroupType jobGroupType, QString srcPath,
                 QString srcRemote, QDateTime startTime, bool visible, JobGroupInfoExtras extras = {});

    QString jobGroupId;
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    JobGroupType jobGroupType;
    QDateTime startTime;
    bool visible;
    bool isFailed = false;
    bool isExpanded = true;
    qint64 bytes = 0;
    double speed = 0.0;
    qint64 totalBytes = 0;
    qint64 totalTransfers = 0;
    qint64 transfers = 0;
    double transferTime = 0.0;
    qint64 errors = 0;
    QString errorMessage;
    std::optional<QString> jobName;
    std::optional<qint64> jobManagerJobId;
    bool isFinished = false;
    bool matchesFilter = true;
    SpeedCalculator speedCalculator;
    bool isDirectory = false;
    // Files rclone lists as transferred, in the order of their latest report (oldest first), at most
    // maxTransferredItems, names unique. Change it through the functions below.
    QList<TransferredItem> transferredItems;
    // Files seen in transfer, newest first, at most maxTransferringItems.
    QList<TransferredItem> transferringItems;
    // The request that started the job, as it was sent, with how it was followed: what a retry sends again.
    // None for a group loaded back from the database, or one of a job this process did not start.
    std::shared_ptr<const RunRequest> request;

    // Whether the user asked to cancel the run (JobService::cancel, or a group loaded back as cancelled).
    bool isCancelJob() const { return m_cancelled; }
    // Marks the run as cancelled by the user; a view asks the job service to cancel instead.
    void markCancelled();
    // Grows with every change made to the group, so a view can tell which rows changed.
    quint64 revision() const { return m_revision; }
    // Records that the group changed (its revision grows).
    void touch(quint64 changes = 1) { m_revision += changes; }
    // Puts the revision back where a merge turned out to change nothing.
    void setRevision(quint64 revision) { m_revision = revision; }
    // The rclone job this group follows: its connection and job id; none for a group loaded back from the
    // database, or one not of an rclone job. Set once by JobGroupManager when it makes the group of a run.
    const std::optional<RunKey> &run() const { return m_run; }

    // Folds a "core/stats" answer into the group.
    void updateStats(const StatsItem &stats);
    // Records a file seen in transfer (ignored without a name, or when it is already transferred).
    void addTransferredItem(const TransferredItem &item);
    // Ends every file still seen in transfer with the reason as its error: the run ended without rclone's
    // last word on them (rclone ended, or the monitor gave the run up), so none of them goes on.
    void endTransfersWith(const QString &reason);
    // The transferred file of that name, or none.
    const TransferredItem *transferredItem(const QString &name) const;
    // Seen by tests: the put of one file at a time, the reference the one-pass putTransferredItems is held to; the
    // application only puts whole answers.
    // Puts the item at the end of transferredItems (replacing an entry of the same name) and drops the
    // oldest entries beyond maxTransferredItems. Ignored without a name.
    void putTransferredItem(const TransferredItem &item);
    // Puts each item in turn, as putTransferredItem would, in one pass over the list.
    void putTransferredItems(const QList<TransferredItem> &items);

    double currentSpeedBps() const { return speedCalculator.currentSpeed(); }
    // Seen by tests: a group's places each as one text, for every form of remote; the views word them themselves.
    QString srcRemotePathFormatted() const;
    QString dstRemotePathFormatted() const;
    // "HH:MM:SS" of the whole seconds of transferTime; "00:00:00" when it is not above 0.
    QString transferTimeDisplay() const;
    // The job id of the key "job/<id>"; none for any other key.
    std::optional<qint64> jobId() const;
    // Whether the key names an rclone job: "job/<id>", or a group of an earlier run set aside under
    // "job/<id>@<run>" (and "#<row>") when a later run reused the id.
    static bool isJobKey(const QString &jobGroupId);
    // The key of rclone job jobId: "job/<id>".
    static QString keyOfJob(qint64 jobId);

private:
    friend class JobGroupManager;
    bool m_cancelled = false;
    quint64 m_revision = 0;
    std::optional<RunKey> m_run;
};

using JobGroupInfoPtr = std::shared_ptr<JobGroupInfo>;
