#pragma once

#include "model/ConnectionInfo.h"
#include "model/JobGroupInfo.h"
#include "model/RunKey.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The job groups the transfer tab shows, newest first: each monitored job's group with its transferred
// files (the newest 100 reported by "core/transferred"), and the groups saved by earlier runs, loaded
// from the database once at start. A finished group is saved with its files (DbJobGroupInfo rows
// stamped with this run's identifier). The list holds the same group objects as JobGroupManager.
//
// Publications: groupChanged() names the one group
// whose row changed (a view updates that row only), listReset() says the list was replaced as a whole
// (load, clear). Process-wide, made on first use, never destroyed. UI thread only.
class CoreTransferredNotifier : public QObject
{
    Q_OBJECT

public:
    static CoreTransferredNotifier &instance();

    const QList<JobGroupInfoPtr> &state() const { return m_state; }

    // Fetches the job's transferred files into its group (asked of the given connection; none: the
    // selected one), saves the group when asked and waits for that, and puts the group into the list.
    // While a fetch of the job is on its way another without saving completes at once.
    // The group is the job's own when given (the monitor's), else the one JobGroupManager has under the
    // job's key when the answer comes; without fetching, the group is only saved and published (the rclone
    // that ran the job has ended: another's answer under that number belongs to another job).
    QCoro::Task<> coreTransferred(qint64 jobId, bool saveToDatabase = false,
                                  std::optional<ConnectionInfo> connection = std::nullopt,
                                  JobGroupInfoPtr jobGroup = nullptr, bool fetch = true);
    // Puts files the monitor fetched itself into the job's group and publishes it: the monitor asks for
    // them before the job's status and hands them over only when that status shows the same rclone still
    // runs the job, so that after a restart another job's files under the same number never land here.
    void putTransferred(qint64 jobId, const JobGroupInfoPtr &group, const QList<TransferredItem> &items);
    // The last files of a finished job, which the monitor fetched itself and kept once rclone still told of
    // the same job: merged into the group as the final fetch of coreTransferred would, then the group is saved
    // (waited for) and published.
    QCoro::Task<> finalTransferred(qint64 jobId, JobGroupInfoPtr group, QList<TransferredItem> items);
    // A finished group was set aside under asideKey (JobGroupManager::groupForJob) because a new job took
    // its key: its saved row follows it, and the list is published anew (the group keeps its place).
    void groupSetAside(const QString &jobGroupId, const QString &asideKey);
    // Seen by tests: waiting for the fetches a run started to end, between cases and before a case's last
    // checks; the application never waits for them. Calls of coreTransferred not yet ended (fetching or
    // saving), of every generation: reset does not end one that waits for its answer.
    int runningFetches() const { return m_running; }
    // 1 when the job's group in the list has errors, plus 1 per file entry with an error; 0 without a group.
    int countErrorsForJob(qint64 jobId) const;
    int countErrorsForJob(const QString &jobGroupId) const;
    // The number of groups of the list with that key and errors above 0.
    int errorCountByJob(const QString &jobGroupId) const;
    // By the group's key, so that a group of an earlier run set aside under "job/<id>@<run>" is told
    // apart from this run's job of the same id.
    void toggleExpand(qint64 jobId);
    void toggleExpand(const QString &jobGroupId);
    // Collapses the job's group (isExpanded false) and publishes it when that changed it.
    void selectedTransferJobFilter(qint64 jobId);
    void selectedTransferJobFilter(const QString &jobGroupId);
    // Empties the list; the groups stay in JobGroupManager.
    void clearAllTransferredJobs();

    // Loads the groups saved by earlier runs (and by this one), set-aside ones included, into
    // JobGroupManager and the list, newest first; runs at most once (later calls complete at once).
    QCoro::Task<> loadCompletedJobsFromDatabase();

    // Seen by tests: forgets the list and the load, between cases.
    void reset();

Q_SIGNALS:
    void groupChanged(const QString &jobGroupId);
    void listReset();

private:
    CoreTransferredNotifier() = default;
    QCoro::Task<> saveTransferredJobToDb(JobGroupInfoPtr group);
    // Puts an answer (of the given sequence) into the job's group, saving it when asked; fetched: the items
    // are rclone's answer, not a save without asking.
    QCoro::Task<> applyTransferred(qint64 jobId, JobGroupInfoPtr jobGroup, QList<TransferredItem> items,
                                   bool saveToDatabase, bool fetched, quint64 sequence);
    // Merges the files into the group, keeping its revision where nothing changed.
    static void mergeTransferred(JobGroupInfo &group, const QList<TransferredItem> &items);
    // Puts the group into the list (replacing the entry of its key, which lends its isExpanded; else in
    // front) and publishes.
    void publishGroup(const JobGroupInfoPtr &group);

    QList<JobGroupInfoPtr> m_state;
    // Fetches on their way per run; the sequence of the answer last applied per run (two connections'
    // rclones give the same job ids to other runs); the revision of each group of the list when it was last
    // published.
    QHash<RunKey, int> m_inFlight;
    QHash<RunKey, quint64> m_lastApplied;
    QHash<const JobGroupInfo *, quint64> m_publishedRevision;
    quint64 m_lastSequence = 0;
    int m_running = 0;
    bool m_isLoading = false;
    bool m_isLoaded = false;
    quint64 m_generation = 0;
};
