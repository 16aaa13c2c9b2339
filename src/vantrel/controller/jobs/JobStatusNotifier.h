#pragma once

#include "model/ConnectionInfo.h"
#include "model/JobGroupInfo.h"
#include "model/JobStatus.h"
#include "model/RunKey.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// One folder to refresh, published when the job that changed it has finished: the remote name, a
// colon and the folder path, or a local path, exactly as the registering caller gave it.
struct JobStatusItem
{
    QString path;

    bool operator==(const JobStatusItem &) const = default;
};

// Run once when the job's monitoring ends, with the job's group (null when it has none): when rclone
// reports the job finished (the group then holds the final statistics; errors above 0 when the job
// failed or rclone said it did not succeed), or when the monitor gave the job up (isFinished, errors
// above 0, errorMessage "Job monitoring failed after 3 retries"). The monitor waits for it before it
// publishes the job's folders, and holds nothing while it runs: it may register further jobs. An
// exception it throws is logged and the job is ended all the same.
using JobFinishedCallback = std::function<QCoro::Task<>(JobGroupInfoPtr group)>;
// Runs a job's completion; an exception it raises goes to the log and no further, so whoever waits on the job
// after it still learns the end.
QCoro::Task<> runJobFinishedCallback(JobFinishedCallback callback, JobGroupInfoPtr group, qint64 jobId);

// The named values of JobStatusNotifier::addJobStatusFetch.
struct JobStatusFetchOptions
{
    QString dstRemote;
    bool isDirectory = false;
    bool jobGroupVisible = true;
    std::optional<qint64> jobManagerJobId;
    QString jobName;
    JobFinishedCallback onJobFinished;
    // Run once when the job's monitoring ends, before onJobFinished, with rclone's last status of the job;
    // none when the monitor gave the job up.
    std::function<void(std::optional<JobStatus> status)> onJobEnd;
    QString srcPath;
    // The connection the job was started on; none: the one selected when the job is registered. The
    // job is polled there until it ends, whatever is selected meanwhile.
    std::optional<ConnectionInfo> connection;
    // The --bwlimit the run holds as rclone's limit while it lasts, kept with the run's request for a retry.
    std::optional<QString> bandwidthLimit;
    // The run's onJobFinished removes the source folder its move has emptied (the explorer's folder move),
    // which a retry of its request does too.
    bool removesEmptiedSource = false;
};

// The job monitor: follows every asynchronous rclone job the application starts until rclone reports
// it finished. At most maxActiveJobs jobs are polled at once, each once a cycle (about a second): its
// transferred files, its status and, while it runs, its statistics. A finished job gets its final
// statistics and files (kept once rclone, asked again, still tells of the same job), its completion callback
// (once, outside every lock), its group saved, then its folders published on the state 500 ms later. A job whose status
// cannot be asked maxFailedCycles times in a row is given up: its group finishes with one more error and "Job
// monitoring failed after 3 retries", its callback runs, no folders are published. Failures are counted per job. A job
// rclone has told of before ends at once, with one more error and the catalogue's rcloneEndedDuringRunRestarted, when
// the rclone answering under its number is another one (a refusal, another start time, a new embedded process), and
// with rcloneEndedDuringRun when rclone no longer answers maxFailedCycles times: its group keeps what was last seen,
// nothing more is asked of rclone for it, and its folders are published as after a finish.
//
// Every job is known by its run's identity (RunKey): the connection it runs on with the id its rclone gave it,
// so that jobs of one id on two connections are two jobs here, each with its own group, loop and end.
//
// The state is the list of published folders; the explorer views list a matching folder again and
// remove it with removePathAfterDelay. Process-wide, made on first use, never destroyed. UI thread only.
class JobStatusNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxActiveJobs = 4;
    static constexpr int maxFailedCycles = 3;
    static constexpr qint64 cycleMs = 1000;
    static constexpr qint64 publishDelayMs = 500;
    static constexpr qint64 removeDelayMs = 1000;
    static constexpr qint64 finishWaitMs = 10000;

    static JobStatusNotifier &instance();

    const QList<JobStatusItem> &state() const { return m_state; }

    // Registers the job: its group "job/<id>" is made in JobGroupManager and keeps the request that started
    // the job (API::takeStartedRequest) with how it is followed here, its folders (a folder belongs to
    // the job registered last) and callback kept, the job queued and the 1 s tick started. Registering a
    // job id that is registered already adds its folders only: the job keeps its one status loop, so its
    // end (callback, jobEnded, folders) comes once; a second callback is not kept. Completes once the job
    // is queued.
    QCoro::Task<> addJobStatusFetch(qint64 jobId, QStringList paths, JobGroupType type, QString source,
                                    JobStatusFetchOptions options = {});
    // The user ends the followed jobs (the quit that cancels every transfer): each job is first asked to stop
    // on its own connection and waited for until rclone has ended it (a few cycles at most); then it ends as
    // interrupted by the quit (one more error, the catalogue's runInterruptedByQuit), with rclone's last
    // figures of it (else what was last seen), its completion run and its group saved. When a job could not
    // be stopped, stopOtherwise runs before anything is recorded (the quit ends rclone there), so that no
    // record says less than the job goes on doing. A job whose finish rclone has reported ends as it
    // finished. Completes once every one of them is recorded (a finishing one waited for finishWaitMs at
    // most).
    QCoro::Task<> interruptAll(std::function<QCoro::Task<>()> stopOtherwise = {});

    // A followed job that goes on without this process (the quit that keeps rclone running, the close of an
    // extra window): what whoever takes it over needs to follow it to its end.
    struct GoingOn
    {
        qint64 jobId = 0;
        RunKey run;
        std::optional<ConnectionInfo> connection;
        JobGroupInfoPtr group;
        QStringList paths;
        // When rclone said the job started: with the id, the key of the job in that rclone.
        std::optional<QString> rcloneStart;
    };
    // Stops following every job that has not ended, without ending it: no completion runs, nothing is saved,
    // no limit is given back; rclone goes on with it. Answers those jobs.
    QList<GoingOn> letGoAll();
    // The run a bare job id names here: the followed one of that id on the selected connection, else a
    // followed one of that id on another connection, else that id on the selected connection.
    RunKey runOf(qint64 jobId) const;
    // The run the job registered with those options is: its id on options' connection (none: the selected one).
    static RunKey runOf(qint64 jobId, const std::optional<ConnectionInfo> &connection);
    // The connection a followed run runs on.
    std::optional<ConnectionInfo> connectionOf(const RunKey &run) const;
    // Asks rclone to stop the run's job ("job/stop") on the connection it runs on (one not followed: the
    // selected one); true once rclone said it did. Failures are logged.
    QCoro::Task<bool> stopJob(RunKey run);
    // The same for the run a bare job id names (runOf).
    QCoro::Task<bool> stopJob(qint64 jobId);
    // One second later removes every published item with that path.
    void removePathAfterDelay(const QString &path);

    // Whether jobs are registered and not yet ended (an ended job until its last save has come back), or a
    // job has live statistics: answers "has_jobs_running" and the quit confirmation. Once it is false, every
    // ended job's group is in the database as it ended.
    bool hasRunningJobs() const;
    bool isRegistered(const RunKey &run) const { return m_jobs.contains(run); }
    // Whether a run of that job id is followed, on any connection.
    bool isRegistered(qint64 jobId) const { return m_jobs.contains(runOf(jobId)); }
    // Seen by tests: how many status loops poll and how many jobs wait for one, for the limit on loops and for
    // a case that waits until every loop has ended; the application shows neither.
    int activeCount() const { return m_activeCount; }
    qsizetype queuedCount() const { return qsizetype(m_queue.size()); }

    // Forgets every job, loop, callback, published folder and the probe; loops still running end at their
    // next step without touching anything. For tests, between cases.
    void reset();
    // Seen by tests: awaited each time rclone has said a followed job finished, before its last statistics and
    // files are asked (where a test ends or starts rclone again).
    void setFinishedStatusProbe(std::function<QCoro::Task<>(qint64 jobId)> probe)
    {
        m_finishedStatusProbe = std::move(probe);
    }

Q_SIGNALS:
    void changed();
    // A job's monitoring has ended (finished or given up), after its callback and once its group is saved,
    // before its folders are published.
    void jobEnded(qint64 jobId);
    // The same end, by the run's identity, emitted just before jobEnded.
    void runEnded(const RunKey &run);

private:
    // Suspends a polled job until the next tick.
    struct NextCycle
    {
        JobStatusNotifier *notifier;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { notifier->m_cycleWaiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };

    struct RegisteredJob
    {
        QStringList paths;
        JobFinishedCallback callback;
        std::optional<ConnectionInfo> connection;
        std::function<void(std::optional<JobStatus>)> onEnd;
        // The job's one group, made (or kept) at its first registration.
        JobGroupInfoPtr group;
        // The embedded rclone's process when the job was registered (0: none ran).
        qint64 embeddedPid = 0;
        // When rclone said the job started, once it has.
        std::optional<QString> rcloneStart;
        // Being stopped and recorded by interruptAll: its status loop leaves it alone.
        bool stopping = false;
    };

    JobStatusNotifier() = default;
    void setState(QList<JobStatusItem> state);
    void startFetchJobStatus();
    void stopFetchJobStatus();
    void tick();
    void processJobQueue();
    QCoro::Task<> fetchJobStatus(RunKey run, quint64 generation);
    // rclone said the job finished: its last statistics and files are asked and kept once rclone still tells
    // of the same job (started as the job did, on the same embedded process), else the job ends as with an
    // rclone that ended during the run.
    QCoro::Task<> finishJob(RunKey run, JobGroupInfoPtr group, JobStatus status,
                            std::optional<ConnectionInfo> connection, std::optional<QString> started,
                            qint64 embeddedPid, quint64 generation);
    QCoro::Task<> giveUpJob(RunKey run, JobGroupInfoPtr group, int failures, std::optional<ConnectionInfo> connection,
                            quint64 generation);
    // The rclone that ran the job has ended: the group keeps what was last seen of it and says so; nothing
    // more is asked under its number, which may name another rclone's job by now.
    QCoro::Task<> endWithRclone(RunKey run, JobGroupInfoPtr group, bool restarted, quint64 generation);
    // Ends the job without asking rclone again: the group keeps what was last seen and takes the reason.
    QCoro::Task<> endUnasked(RunKey run, JobGroupInfoPtr group, QString reason, quint64 generation);
    QCoro::Task<> runCallback(RunKey run, JobGroupInfoPtr group);
    // The stopped job's end as rclone tells it: waited for, then its last figures kept.
    QCoro::Task<> takeLastFigures(RunKey run, quint64 generation);
    // Whether the job's status loop must leave it: ended, registered anew or being stopped.
    bool leftBehind(const RunKey &run, const JobGroupInfoPtr &group) const;
    void reportEnd(const RunKey &run, std::optional<JobStatus> status);
    void removeJobStatusFetch(const RunKey &run);
    // Stops following the ended job and runs save, its group's last save; the job counts as running until
    // that has come back.
    QCoro::Task<> saveEnded(RunKey run, std::function<QCoro::Task<>()> save, quint64 generation);
    // Says that the run's monitoring has ended (runEnded, jobEnded).
    void announceEnd(const RunKey &run);
    void publishPaths(QStringList paths);
    void removePath(const QString &path);

    QList<JobStatusItem> m_state;
    QHash<RunKey, RegisteredJob> m_jobs;
    std::deque<RunKey> m_queue;
    // Ended jobs whose last save has not come back yet, with the count of saves of each on their way.
    QHash<RunKey, int> m_saving;
    int m_activeCount = 0;
    bool m_ticking = false;
    quint64 m_tickTimer = 0;
    // The polled jobs waiting for the next tick between their cycles.
    std::vector<std::coroutine_handle<>> m_cycleWaiters;
    // Bumped by reset(): loops of an earlier generation end without touching the state.
    quint64 m_generation = 0;
    std::function<QCoro::Task<>(qint64)> m_finishedStatusProbe;
};
