#include "controller/jobs/JobStatusNotifier.h"
#include "model/JobGroupInfo.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobService.h"
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/JobPolling.h"
#include "l10n/AppLocalizations.h"
#include "model/RunRequest.h"
#include "model/StatsItem.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Redact.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Operations on single items whose transferred list means nothing while they run.
bool listsNoFilesWhileRunning(const JobGroupInfoPtr &group)
{
    if (!group)
        return false;
    const JobGroupType type = group->jobGroupType;
    return type == JobGroupType::delete_ || type == JobGroupType::rename || type == JobGroupType::newFolder;
}

// The last figures of an ended job, counting what arrived whole. rclone counts among its bytes whatever a
// transfer read, also of one that ended before its file was whole (a stopped job cuts its running transfers
// short, and rclone removes what they wrote), and leaves such a file out of its count of files to transfer.
// Here the bytes of every transfer that failed are taken away, and a file that never arrived still counts
// among the job's files, with its size among the bytes to transfer.
StatsItem statusWholeFilesOnly(StatsItem stats, const QList<TransferredItem> &files)
{
    if (!stats.bytes)
        return stats;
    const auto failed = [](const TransferredItem &file) {
        return !file.checked.value_or(false) && !file.error.value_or(QString()).isEmpty();
    };
    QSet<QString> arrived;
    for (const TransferredItem &file : files) {
        if (!file.checked.value_or(false) && !failed(file))
            arrived.insert(file.name.value_or(QString()));
    }
    qint64 cutBytes = 0;
    qint64 missingBytes = 0;
    QSet<QString> missing;
    for (const TransferredItem &file : files) {
        if (!failed(file))
            continue;
        cutBytes += std::max<qint64>(0, file.bytes.value_or(0));
        const QString name = file.name.value_or(QString());
        if (arrived.contains(name) || missing.contains(name))
            continue;
        missing.insert(name);
        missingBytes += std::max<qint64>(0, file.size.value_or(0));
    }
    if (cutBytes == 0 && missing.isEmpty())
        return stats;
    stats.bytes = std::max<qint64>(0, *stats.bytes - cutBytes);
    if (stats.totalBytes)
        stats.totalBytes = std::max(*stats.bytes, *stats.totalBytes - cutBytes + missingBytes);
    if (stats.totalTransfers)
        stats.totalTransfers = *stats.totalTransfers + qint64(missing.size());
    return stats;
}

QStringList withoutDuplicates(const QStringList &paths)
{
    QStringList unique;
    for (const QString &path : paths) {
        if (!unique.contains(path))
            unique.append(path);
    }
    return unique;
}

} // namespace

JobStatusNotifier &JobStatusNotifier::instance()
{
    static auto *notifier = new JobStatusNotifier;
    return *notifier;
}

void JobStatusNotifier::setState(QList<JobStatusItem> state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

QCoro::Task<> JobStatusNotifier::addJobStatusFetch(qint64 jobId, QStringList paths, JobGroupType type, QString source,
                                                   JobStatusFetchOptions options)
{
    const QStringList unique = withoutDuplicates(paths);
    std::optional<ConnectionInfo> connection = options.connection;
    if (!connection)
        connection = ConnectionController::instance().selectedConnection();
    const RunKey run = RunKey::of(connection, jobId);
    if (auto registered = m_jobs.find(run); registered != m_jobs.end()) {
        // The job is followed already: it gets the folders, not a second group or status loop, which would
        // end it, and announce its end, twice.
        for (const QString &path : unique) {
            if (!registered->paths.contains(path))
                registered->paths.append(path);
        }
        co_return;
    }

    JobGroupOptions groupOptions;
    groupOptions.dstRemote = options.dstRemote;
    groupOptions.srcPath = options.srcPath;
    groupOptions.jobGroupVisible = options.jobGroupVisible;
    groupOptions.isDirectory = options.isDirectory;
    groupOptions.jobName = options.jobName;
    groupOptions.jobManagerJobId = options.jobManagerJobId;
    QString setAside;
    QString setAsideFrom;
    const JobGroupInfoPtr group = JobGroupManager::instance().groupForRun(
        run, type, std::move(source), Clock::instance().now(), std::move(groupOptions), &setAside, &setAsideFrom);
    if (!setAside.isEmpty())
        CoreTransferredNotifier::instance().groupSetAside(setAsideFrom, setAside);

    if (std::optional<RunRequest> request = API::takeStartedRequest(connection, jobId)) {
        request->bandwidthLimit = options.bandwidthLimit;
        request->removesEmptiedSource = options.removesEmptiedSource;
        request->refresh = unique;
        request->type = type;
        request->source = group->srcRemote;
        request->dstRemote = options.dstRemote;
        request->srcPath = options.srcPath;
        request->isDirectory = options.isDirectory;
        request->visible = options.jobGroupVisible;
        request->jobName = options.jobName;
        group->request = std::make_shared<const RunRequest>(std::move(*request));
    }

    // A folder is refreshed by the job registered last.
    for (auto other = m_jobs.begin(); other != m_jobs.end(); ++other) {
        for (const QString &path : unique)
            other->paths.removeAll(path);
    }
    m_jobs.insert(
        run,
        RegisteredJob { unique, std::move(options.onJobFinished), connection, std::move(options.onJobEnd), group,
                        connection && connection->isInternal ? EmbeddedRcloneManager::instance().processId() : 0,
                        std::nullopt, false });
    CoreStatsNotifier::instance().addJob(run, connection);
    m_queue.push_back(run);
    startFetchJobStatus();
    processJobQueue();
    co_return;
}

void JobStatusNotifier::removePathAfterDelay(const QString &path)
{
    const quint64 generation = m_generation;
    Clock::instance().singleShot(removeDelayMs, this, [this, path, generation] {
        if (generation == m_generation)
            removePath(path);
    });
}

void JobStatusNotifier::removePath(const QString &path)
{
    QList<JobStatusItem> state = m_state;
    state.removeIf([&path](const JobStatusItem &item) { return item.path == path; });
    setState(std::move(state));
}

bool JobStatusNotifier::hasRunningJobs() const
{
    return !m_jobs.isEmpty() || !m_saving.isEmpty() || !CoreStatsNotifier::instance().state().isEmpty();
}

void JobStatusNotifier::reset()
{
    ++m_generation;
    stopFetchJobStatus();
    m_jobs.clear();
    m_saving.clear();
    m_queue.clear();
    m_activeCount = 0;
    m_finishedStatusProbe = {};
    setState({});
}

void JobStatusNotifier::startFetchJobStatus()
{
    if (m_ticking)
        return;
    m_ticking = true;
    m_tickTimer = Clock::instance().singleShot(cycleMs, this, [this] { tick(); });
}

void JobStatusNotifier::stopFetchJobStatus()
{
    if (!m_ticking)
        return;
    m_ticking = false;
    Clock::instance().cancel(m_tickTimer);
    m_tickTimer = 0;
}

void JobStatusNotifier::tick()
{
    if (!m_ticking)
        return;
    // With no job registered the tick has nothing to hand out and would only wake the process each second:
    // it stops, and the next registered job starts it again.
    if (m_jobs.isEmpty() && m_queue.empty() && m_activeCount == 0) {
        m_ticking = false;
        m_tickTimer = 0;
        return;
    }
    m_tickTimer = Clock::instance().singleShot(cycleMs, this, [this] { tick(); });
    // Every polled job's next cycle begins on this one wake-up, so that their requests go out together
    // instead of each job waking the process on a timer of its own. They resume from the event loop, each
    // once, however many ticks a test clock runs at once.
    if (!m_cycleWaiters.empty()) {
        QMetaObject::invokeMethod(
            this,
            [waiters = std::exchange(m_cycleWaiters, {})] {
                for (const std::coroutine_handle<> waiter : waiters)
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }
    processJobQueue();
}

void JobStatusNotifier::processJobQueue()
{
    while (m_activeCount < maxActiveJobs && !m_queue.empty()) {
        const RunKey run = m_queue.front();
        m_queue.pop_front();
        ++m_activeCount;
        // Runs on by itself; the loop gives its place back when it ends, in any way.
        [](JobStatusNotifier *self, RunKey id, quint64 generation) -> QCoro::Task<> {
            co_await self->fetchJobStatus(id, generation);
            if (generation != self->m_generation)
                co_return;
            --self->m_activeCount;
            self->processJobQueue();
        }(this, run, m_generation);
    }
}

QCoro::Task<> JobStatusNotifier::fetchJobStatus(RunKey run, quint64 generation)
{
    const qint64 jobId = run.jobId;
    const auto first = m_jobs.constFind(run);
    if (first == m_jobs.cend())
        co_return;
    const JobGroupInfoPtr group = first->group;
    const qint64 embeddedPid = first->embeddedPid;
    // The status is first asked on the cycle after the job's start; a failed cycle asks it again at once.
    bool statusDue = false;
    // Failed cycles in a row of this job; another job's answers do not touch it.
    int failures = 0;
    // When rclone said the job started: a later answer under its number with another start is another job.
    std::optional<QString> started;
    for (;;) {
        if (generation != m_generation)
            co_return;
        const auto registered = m_jobs.constFind(run);
        if (registered == m_jobs.cend())
            co_return;
        const std::optional<ConnectionInfo> connection = registered->connection;

        // The files are asked before the status and kept only once the status shows the rclone that ran the
        // job still answers under its number: a restarted rclone's own job of that number has files of
        // its own, which would otherwise land in this group until the restart is noticed.
        std::optional<QList<TransferredItem>> files;
        if (!listsNoFilesWhileRunning(group)) {
            files = co_await JobPolling::transferred(connection, jobId);
            if (generation != m_generation)
                co_return;
            if (leftBehind(run, group))
                co_return;
        }

        if (!statusDue && files && embeddedPid == EmbeddedRcloneManager::instance().processId())
            CoreTransferredNotifier::instance().putTransferred(jobId, group, *files);
        if (statusDue) {
            const JobService::StatusAnswer answer = co_await JobService::queryStatus(connection, jobId);
            if (generation != m_generation)
                co_return;
            // Ended meanwhile without asking rclone (the quit), or being stopped: its end is told once, there.
            if (leftBehind(run, group))
                co_return;
            const qint64 pidNow = EmbeddedRcloneManager::instance().processId();
            const bool embeddedEnded = embeddedPid != 0 && pidNow != embeddedPid;
            // Once rclone has told of the job, a refusal, an unknown start or a new embedded process means the
            // rclone answering under that number is not the one that ran it.
            const bool otherStart = started && answer.status.startTime && *answer.status.startTime != *started;
            if (started && (answer.refusedWith != 0 || otherStart || (embeddedEnded && !answer.failed))) {
                co_await endWithRclone(run, group, true, generation);
                co_return;
            }
            if (answer.failed) {
                ++failures;
                if (failures >= maxFailedCycles) {
                    if (started || embeddedEnded) {
                        co_await endWithRclone(run, group, embeddedEnded && pidNow != 0, generation);
                        co_return;
                    }
                    co_await giveUpJob(run, group, failures, connection, generation);
                    co_return;
                }
                // The next cycle begins at once.
                continue;
            }
            if (!started && answer.refusedWith == 0) {
                started = answer.status.startTime.value_or(QString());
                m_jobs[run].rcloneStart = started;
            }
            if (files && !embeddedEnded)
                CoreTransferredNotifier::instance().putTransferred(jobId, group, *files);
            if (answer.status.finished.value_or(false)) {
                co_await finishJob(run, group, answer.status, connection, started, embeddedPid, generation);
                co_return;
            }
            CoreStatsNotifier::instance().coreStat(run);
            failures = 0;
        }
        co_await NextCycle { this };
        statusDue = true;
    }
}

QCoro::Task<> JobStatusNotifier::runCallback(RunKey run, JobGroupInfoPtr group)
{
    const auto registered = m_jobs.find(run);
    if (registered == m_jobs.end() || !registered->callback)
        co_return;
    // Taken out before it runs: it runs once, whatever the other loops of the job do meanwhile. Nothing
    // of the monitor is held while it runs, so it may register further jobs.
    JobFinishedCallback callback = std::exchange(registered->callback, {});
    co_await runJobFinishedCallback(std::move(callback), std::move(group), run.jobId);
}

QCoro::Task<> runJobFinishedCallback(JobFinishedCallback callback, JobGroupInfoPtr group, qint64 jobId)
{
    try {
        co_await callback(std::move(group));
    } catch (const std::exception &error) {
        appLogError(u"The completion of job "_s + QString::number(jobId) + u" failed: "_s
                    + QString::fromUtf8(error.what()));
    } catch (...) {
        appLogError(u"The completion of job "_s + QString::number(jobId) + u" failed"_s);
    }
}

void JobStatusNotifier::reportEnd(const RunKey &run, std::optional<JobStatus> status)
{
    const auto registered = m_jobs.find(run);
    if (registered == m_jobs.end() || !registered->onEnd)
        return;
    const auto onEnd = std::exchange(registered->onEnd, {});
    onEnd(std::move(status));
}

QCoro::Task<> JobStatusNotifier::finishJob(RunKey run, JobGroupInfoPtr group, JobStatus status,
                                           std::optional<ConnectionInfo> connection, std::optional<QString> started,
                                           qint64 embeddedPid, quint64 generation)
{
    const qint64 jobId = run.jobId;
    if (group)
        group->isFinished = true;
    if (const std::function<QCoro::Task<>(qint64)> probe = m_finishedStatusProbe) {
        co_await probe(jobId);
        if (generation != m_generation)
            co_return;
    }
    // rclone may end, or start again and number its jobs anew, between the status and these last answers:
    // they are kept only once rclone still tells of the same job, so that the group never takes nothing for
    // its figures, nor another run's. A job whose start rclone never told has nothing to be compared with.
    StatsItem stats;
    QList<TransferredItem> files;
    for (int failures = 0;;) {
        stats = co_await JobPolling::coreStats(connection, jobId);
        if (generation != m_generation)
            co_return;
        files = co_await JobPolling::transferred(connection, jobId);
        if (generation != m_generation)
            co_return;
        if (!started)
            break;
        const JobService::StatusAnswer answer = co_await JobService::queryStatus(connection, jobId);
        if (generation != m_generation)
            co_return;
        const qint64 pidNow = EmbeddedRcloneManager::instance().processId();
        const bool embeddedEnded = embeddedPid != 0 && pidNow != embeddedPid;
        const bool sameJob = !answer.failed && answer.refusedWith == 0 && !embeddedEnded
            && answer.status.startTime.value_or(QString()) == *started;
        if (sameJob)
            break;
        if (answer.failed && !embeddedEnded && ++failures < maxFailedCycles) {
            co_await NextCycle { this };
            if (generation != m_generation)
                co_return;
            continue;
        }
        co_await endWithRclone(run, group, !answer.failed || (embeddedEnded && pidNow != 0), generation);
        co_return;
    }
    // An answer that could not be read leaves the figures last seen.
    if (stats.bytes)
        CoreStatsNotifier::instance().putStats(
            run, listsNoFilesWhileRunning(group) ? stats : statusWholeFilesOnly(stats, files));
    // rclone said the job did not succeed (or its status could not be read): the group shows it even
    // when its statistics show no error, so that no caller takes it for a success.
    if (group && !JobService::succeeded(status) && group->errors <= 0) {
        group->errors = 1;
        if (group->errorMessage.isEmpty())
            group->errorMessage = status.error.value_or(QString()).isEmpty() ? u"Error"_s : *status.error;
        group->touch();
    }
    reportEnd(run, status);
    co_await runCallback(run, group);
    if (generation != m_generation)
        co_return;
    const auto registered = m_jobs.constFind(run);
    const QStringList paths = registered != m_jobs.cend() ? registered->paths : QStringList();
    // The job's last save is waited for: a job that has ended leaves nothing of its own on its way, and
    // whoever learns of the end finds the group saved.
    // Bound first: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    std::function<QCoro::Task<>()> save
        = [jobId, group, files] { return CoreTransferredNotifier::instance().finalTransferred(jobId, group, files); };
    co_await saveEnded(run, std::move(save), generation);
    if (generation != m_generation)
        co_return;
    const bool succeeded = group ? group->errors <= 0 : JobService::succeeded(status);
    APICallLogNotifier::instance().runEnded(
        run, succeeded,
        succeeded ? QString() : redactText(group ? group->errorMessage : status.error.value_or(QString())));
    announceEnd(run);
    publishPaths(paths);
}

QCoro::Task<> JobStatusNotifier::endWithRclone(RunKey run, JobGroupInfoPtr group, bool restarted, quint64 generation)
{
    const AppLocalizations *l10n = AppLocalizations::of(nullptr);
    // Chosen before the co_await: GCC 12 may destroy the temporaries of a conditional inside a co_await's full
    // expression twice.
    QString reason = restarted ? l10n->rcloneEndedDuringRunRestarted() : l10n->rcloneEndedDuringRun();
    co_await endUnasked(run, std::move(group), std::move(reason), generation);
}

bool JobStatusNotifier::leftBehind(const RunKey &run, const JobGroupInfoPtr &group) const
{
    const auto registered = m_jobs.constFind(run);
    return registered == m_jobs.cend() || registered->group != group || registered->stopping;
}

RunKey JobStatusNotifier::runOf(qint64 jobId, const std::optional<ConnectionInfo> &connection)
{
    return RunKey::of(connection ? connection : ConnectionController::instance().selectedConnection(), jobId);
}

RunKey JobStatusNotifier::runOf(qint64 jobId) const
{
    const RunKey selected = runOf(jobId, std::nullopt);
    if (m_jobs.contains(selected))
        return selected;
    for (auto registered = m_jobs.cbegin(); registered != m_jobs.cend(); ++registered) {
        if (registered.key().jobId == jobId)
            return registered.key();
    }
    return selected;
}

std::optional<ConnectionInfo> JobStatusNotifier::connectionOf(const RunKey &run) const
{
    const auto registered = m_jobs.constFind(run);
    return registered != m_jobs.cend() ? registered->connection : std::nullopt;
}

QCoro::Task<bool> JobStatusNotifier::stopJob(qint64 jobId)
{
    co_return co_await stopJob(runOf(jobId));
}

QCoro::Task<bool> JobStatusNotifier::stopJob(RunKey run)
{
    const qint64 jobId = run.jobId;
    const QJsonObject body { { u"jobid"_s, jobId } };
    // A run not followed here is asked of the connection it names, when that is the selected one.
    std::optional<ConnectionInfo> connection = connectionOf(run);
    if (!connection) {
        const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
        if (!run.sameConnection(selected)) {
            appLogError(u"Job "_s + run.toString() + u": not followed here, not stopped"_s);
            co_return false;
        }
        connection = selected;
    }
    const ApiResponse response = co_await JobPolling::post(connection, u"job/stop"_s, body);
    if (!response.answered || response.statusCode != 200) {
        appLogError(
            u"Job "_s + run.toString() + u": rclone did not stop it: "_s
            + (response.answered ? u"status code "_s + QString::number(response.statusCode) : response.errorText));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> JobStatusNotifier::takeLastFigures(RunKey run, quint64 generation)
{
    const qint64 jobId = run.jobId;
    const auto registered = m_jobs.constFind(run);
    if (registered == m_jobs.cend())
        co_return;
    const std::optional<ConnectionInfo> connection = registered->connection;
    const JobGroupInfoPtr group = registered->group;
    const std::optional<QString> started = registered->rcloneStart;
    // rclone ends a stopped job at once; its last figures count only once it has, and only of that job.
    for (int cycle = 0; cycle < maxFailedCycles + 2; ++cycle) {
        const JobService::StatusAnswer answer = co_await JobService::queryStatus(connection, jobId);
        if (generation != m_generation)
            co_return;
        if (answer.failed || answer.refusedWith != 0)
            co_return;
        if (started && answer.status.startTime && *answer.status.startTime != *started)
            co_return;
        if (answer.status.finished.value_or(false)) {
            const StatsItem stats = co_await JobPolling::coreStats(connection, jobId);
            if (generation != m_generation)
                co_return;
            const QList<TransferredItem> files = co_await JobPolling::transferred(connection, jobId);
            if (generation != m_generation)
                co_return;
            if (stats.bytes)
                CoreStatsNotifier::instance().putStats(
                    run, listsNoFilesWhileRunning(group) ? stats : statusWholeFilesOnly(stats, files));
            CoreTransferredNotifier::instance().putTransferred(jobId, group, files);
            co_return;
        }
        co_await NextCycle { this };
        if (generation != m_generation)
            co_return;
    }
}

QCoro::Task<> JobStatusNotifier::interruptAll(std::function<QCoro::Task<>()> stopOtherwise)
{
    const quint64 generation = m_generation;
    const QString reason = AppLocalizations::of(nullptr)->runInterruptedByQuit();
    const QList<RunKey> followed = m_jobs.keys();
    // Stop first: nothing is recorded while rclone may still be moving files for it.
    QList<RunKey> stopping;
    for (const RunKey &run : followed) {
        const auto registered = m_jobs.find(run);
        // A job whose end rclone has reported is being finished already.
        if (registered == m_jobs.end() || registered->stopping || (registered->group && registered->group->isFinished))
            continue;
        registered->stopping = true;
        stopping << run;
    }
    bool allStopped = true;
    for (const RunKey &run : std::as_const(stopping)) {
        const bool stopped = co_await stopJob(run);
        if (generation != m_generation)
            co_return;
        allStopped = allStopped && stopped;
    }
    if (!allStopped && stopOtherwise) {
        co_await stopOtherwise();
        if (generation != m_generation)
            co_return;
    }
    for (const RunKey &run : std::as_const(stopping)) {
        co_await takeLastFigures(run, generation);
        if (generation != m_generation)
            co_return;
        const auto registered = m_jobs.constFind(run);
        if (registered == m_jobs.cend())
            continue;
        co_await endUnasked(run, registered->group, reason, generation);
    }
    // The jobs rclone has reported finished are being finished meanwhile: their last save is waited for too,
    // so that none is lost with the process.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (generation != m_generation)
            co_return;
        const bool finishing = std::any_of(followed.cbegin(), followed.cend(), [this](const RunKey &run) {
            return m_jobs.contains(run) || m_saving.contains(run);
        });
        if (!finishing)
            co_return;
        const qint64 left = finishWaitMs - waited.elapsed();
        if (left <= 0) {
            appLogWarning(u"Quit: a finished run was not recorded in time"_s);
            co_return;
        }
        co_await qCoro(this, &JobStatusNotifier::jobEnded, std::chrono::milliseconds(left));
    }
}

QList<JobStatusNotifier::GoingOn> JobStatusNotifier::letGoAll()
{
    QList<GoingOn> goingOn;
    const QList<RunKey> followed = m_jobs.keys();
    for (const RunKey &run : followed) {
        const RegisteredJob registered = m_jobs.value(run);
        // A job whose end rclone has reported, or that is being stopped, ends here as it is.
        if (registered.stopping || (registered.group && registered.group->isFinished))
            continue;
        goingOn.append(GoingOn { run.jobId, run, registered.connection, registered.group, registered.paths,
                                 registered.rcloneStart });
        removeJobStatusFetch(run);
        CoreStatsNotifier::instance().removeJob(run);
        std::erase(m_queue, run);
    }
    return goingOn;
}

QCoro::Task<> JobStatusNotifier::endUnasked(RunKey run, JobGroupInfoPtr group, QString reason, quint64 generation)
{
    const qint64 jobId = run.jobId;
    appLogError(u"Job "_s + QString::number(jobId) + u": "_s + reason);
    if (group) {
        group->isFinished = true;
        group->errors += 1;
        group->errorMessage = reason;
        group->endTransfersWith(reason);
        group->touch();
    }
    reportEnd(run, std::nullopt);
    co_await runCallback(run, group);
    if (generation != m_generation)
        co_return;
    const auto registered = m_jobs.constFind(run);
    const std::optional<ConnectionInfo> connection
        = registered != m_jobs.cend() ? registered->connection : std::optional<ConnectionInfo>();
    // A run cut short has changed its folders as far as it came: they are listed again as after a finish.
    const QStringList paths = registered != m_jobs.cend() ? registered->paths : QStringList();
    std::function<QCoro::Task<>()> save = [jobId, group, connection] {
        return CoreTransferredNotifier::instance().coreTransferred(jobId, true, connection, group, false);
    };
    co_await saveEnded(run, std::move(save), generation);
    if (generation != m_generation)
        co_return;
    APICallLogNotifier::instance().runEnded(run, false, redactText(reason));
    announceEnd(run);
    publishPaths(paths);
}

QCoro::Task<> JobStatusNotifier::giveUpJob(RunKey run, JobGroupInfoPtr group, int failures,
                                           std::optional<ConnectionInfo> connection, quint64 generation)
{
    const qint64 jobId = run.jobId;
    appLogError(u"Job "_s + QString::number(jobId) + u": monitoring failed after "_s + QString::number(failures)
                + u" retries"_s);
    if (group) {
        group->isFinished = true;
        group->errors += 1;
        if (group->errorMessage.isEmpty())
            group->errorMessage = u"Job monitoring failed after "_s + QString::number(failures) + u" retries"_s;
        group->endTransfersWith(group->errorMessage);
        group->touch();
    }
    // The caller learns of the end too (a job runner would otherwise wait for ever); the group tells
    // it the job failed. Its folders are not published: nothing is known of what changed.
    reportEnd(run, std::nullopt);
    co_await runCallback(run, group);
    if (generation != m_generation)
        co_return;
    // As at a finish: whoever learns of the end finds the group saved with its failure.
    std::function<QCoro::Task<>()> save = [jobId, group, connection] {
        return CoreTransferredNotifier::instance().coreTransferred(jobId, true, connection, group);
    };
    co_await saveEnded(run, std::move(save), generation);
    if (generation != m_generation)
        co_return;
    APICallLogNotifier::instance().runEnded(run, false,
                                            group ? redactText(group->errorMessage) : u"Job monitoring failed"_s);
    announceEnd(run);
}

void JobStatusNotifier::removeJobStatusFetch(const RunKey &run)
{
    m_jobs.remove(run);
}

QCoro::Task<> JobStatusNotifier::saveEnded(RunKey run, std::function<QCoro::Task<>()> save, quint64 generation)
{
    // Counted before the job leaves the followed ones, so that "nothing runs" is never said while its group
    // is still on its way to the database.
    ++m_saving[run];
    removeJobStatusFetch(run);
    CoreStatsNotifier::instance().removeJob(run);
    co_await save();
    if (generation != m_generation)
        co_return;
    if (const auto saving = m_saving.find(run); saving != m_saving.end() && --*saving <= 0)
        m_saving.erase(saving);
}

void JobStatusNotifier::announceEnd(const RunKey &run)
{
    Q_EMIT runEnded(run);
    Q_EMIT jobEnded(run.jobId);
}

void JobStatusNotifier::publishPaths(QStringList paths)
{
    if (paths.isEmpty())
        return;
    const quint64 generation = m_generation;
    Clock::instance().singleShot(publishDelayMs, this, [this, paths, generation] {
        if (generation != m_generation)
            return;
        for (const QString &path : paths) {
            QList<JobStatusItem> state = m_state;
            state.append(JobStatusItem { path });
            setState(std::move(state));
        }
    });
}
