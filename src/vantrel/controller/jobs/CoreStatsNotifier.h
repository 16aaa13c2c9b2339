#pragma once

#include "model/ConnectionInfo.h"
#include "model/JobGroupInfo.h"
#include "model/RunKey.h"
#include "model/StatsItem.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

#include <qcoro/qcorotask.h>

// One monitored job's live statistics: the last "core/stats" answer of its group. Replaced, never changed.
struct JobStatsItemJobId
{
    qint64 jobId = 0;
    // The run, by its connection and job id.
    RunKey run;
    StatsItem stats;
    bool isExpanded = true;

    bool operator==(const JobStatsItemJobId &) const = default;
};

// The last statistics of every monitored job, in order of their first statistics. Each answer is folded
// into the job's group (JobGroupInfo::updateStats), and a failed job is reported to the user once (error
// dialog, Dropbox dot-file notice, or the cancellation notice). The list is not empty exactly while a
// monitored job has had statistics and has not ended.
//
// Process-wide, made on first use, never destroyed. UI thread only.
class CoreStatsNotifier : public QObject
{
    Q_OBJECT

public:
    static CoreStatsNotifier &instance();

    const QList<JobStatsItemJobId> &state() const { return m_state; }

    // Starts tracking the run (its connection's job); its statistics are asked of that connection (none: the
    // selected one). Every run is tracked by its connection and job id: runs of one job id on two connections
    // keep their own statistics.
    void addJob(const RunKey &run, std::optional<ConnectionInfo> connection);
    // Stops tracking the job and drops its entry. An answer still on its way for it is dropped.
    void removeJob(const RunKey &run);
    // Fetches and handles the job's statistics; nothing for a job that is not tracked. While a fetch of
    // the job is on its way another is not started (it completes at once), unless final is set: the
    // final statistics of a finished job are always fetched.
    QCoro::Task<> coreStat(RunKey run, bool final = false);
    // Handles statistics the monitor fetched itself (a finished job's last ones, kept only once rclone still
    // told of the same job); an answer of an earlier fetch still on its way is dropped. Nothing for a job
    // that is not tracked.
    void putStats(const RunKey &run, const StatsItem &stats);
    // Flips isExpanded of the job's entry.
    void toggleExpand(const RunKey &run);
    // Collapses the job's entry (isExpanded false); other entries stay as they are.
    void selectedTransferJobFilter(const RunKey &run);

    // Seen by tests: forgets every job and entry, between cases.
    void reset();

Q_SIGNALS:
    void changed();

private:
    CoreStatsNotifier() = default;
    void setState(QList<JobStatsItemJobId> state);
    void applyStats(const RunKey &run, const StatsItem &stats);
    void classifyFailure(qint64 jobId, const JobGroupInfoPtr &group, const StatsItem &stats);

    QList<JobStatsItemJobId> m_state;
    QHash<RunKey, std::optional<ConnectionInfo>> m_tracked;
    // Fetches on their way per run; the sequence of the answer last applied per run.
    QHash<RunKey, int> m_inFlight;
    QHash<RunKey, quint64> m_lastApplied;
    quint64 m_lastSequence = 0;
    quint64 m_generation = 0;
};
