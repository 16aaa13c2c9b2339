#include "controller/jobs/RunHandover.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunRecord.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/JobPolling.h"
#include "db/DatabaseRelocation.h"
#include "l10n/AppLocalizations.h"
#include "model/StatsItem.h"
#include "model/TransferredItem.h"
#include "platform/ProcessControl.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/LockFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString g_folder;

const QString handoverSuffix = u".json"_s;

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toInteger();
}

QJsonObject savedRunJson(const SavedRunGoingOn &run)
{
    QJsonObject object {
        { u"historyId"_s, run.historyId },     { u"title"_s, run.title },
        { u"runType"_s, run.runType },         { u"scheduledRun"_s, run.execution == RunExecution::scheduled },
        { u"startTime"_s, run.startTime },     { u"source"_s, run.source },
        { u"destination"_s, run.destination }, { u"refreshFolder"_s, run.refreshFolder },
        { u"groupType"_s, int(run.groupType) }
    };
    if (run.savedJobId)
        object.insert(u"savedJobId"_s, *run.savedJobId);
    if (run.limit)
        object.insert(u"limit"_s, QJsonObject { { u"rate"_s, run.limit->rate }, { u"before"_s, run.limit->before } });
    return object;
}

std::optional<SavedRunGoingOn> savedRunOf(const QJsonObject &object)
{
    SavedRunGoingOn run;
    const std::optional<qint64> historyId = optionalInteger(object, u"historyId"_s);
    if (!historyId || *historyId <= 0)
        return std::nullopt;
    run.historyId = *historyId;
    run.savedJobId = optionalInteger(object, u"savedJobId"_s);
    run.title = object.value(u"title"_s).toString();
    run.runType = object.value(u"runType"_s).toInt();
    run.execution = object.value(u"scheduledRun"_s).toBool() ? RunExecution::scheduled : RunExecution::manual;
    run.startTime = object.value(u"startTime"_s).toString();
    run.source = object.value(u"source"_s).toString();
    run.destination = object.value(u"destination"_s).toString();
    run.refreshFolder = object.value(u"refreshFolder"_s).toString();
    run.groupType = JobGroupType(object.value(u"groupType"_s).toInt());
    if (const QJsonValue limit = object.value(u"limit"_s); limit.isObject())
        run.limit = JobBandwidth::Held { limit[u"rate"_s].toString(), limit[u"before"_s].toString() };
    return run;
}

// The connection a handed-over job runs on, as this process knows it (with its login): the internal one,
// a saved one of that name and address, or the selected one.
std::optional<ConnectionInfo> connectionOf(const JobGoingOn &job)
{
    const ConnectionController &connections = ConnectionController::instance();
    if (job.internalConnection && connections.internalConnection())
        return connections.internalConnection();
    const auto same = [&job](const ConnectionInfo &connection) {
        return connection.displayName == job.connectionName && connection.remoteAddress == job.connectionAddress;
    };
    if (const std::optional<ConnectionInfo> &selected = connections.selectedConnection(); selected && same(*selected))
        return selected;
    for (const ConnectionInfo &connection : connections.connections()) {
        if (same(connection))
            return connection;
    }
    return std::nullopt;
}

QStringList handoverFiles()
{
    const QDir dir(runhandover::folder());
    QStringList files;
    for (const QString &name : dir.entryList({ u"*"_s + handoverSuffix }, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The files of the runs that processes have in rclone while they go on; each has a lock beside it that its
// process holds while it lives.
const QString liveSuffix = u".live"_s;
const QString liveLockSuffix = u".lock"_s;

QStringList liveFiles()
{
    const QDir dir(runhandover::folder());
    QStringList files;
    for (const QString &name : dir.entryList({ u"*"_s + liveSuffix }, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// This process's runs in rclone, by their History row, and its file of them.
struct HandoverLiveRuns
{
    QHash<qint64, QJsonObject> entries;
    std::unique_ptr<QLockFile> lock;
    QString path;
    quint64 version = 0;
};

HandoverLiveRuns &handoverLiveRuns()
{
    static HandoverLiveRuns live;
    return live;
}

// The writes of the file, in the order they were asked for: an older one never overwrites a newer one.
QMutex g_liveWriteMutex;
quint64 g_liveWritten = 0;

void writeLiveRunsNow(const QString &path, const QByteArray &text, quint64 version)
{
    const QMutexLocker locker(&g_liveWriteMutex);
    if (version < g_liveWritten)
        return;
    g_liveWritten = version;
    if (text.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        // Logged on the UI thread, as every line of the log is.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [error = file.errorString()] {
            appLogError(u"The runs that go on could not be kept on disk: "_s + error);
        });
    }
}

// Off the UI thread, unless the file must be on disk before the caller goes on.
void writeLiveRuns(bool now = false)
{
    HandoverLiveRuns &live = handoverLiveRuns();
    if (!live.lock) {
        if (live.entries.isEmpty())
            return;
        QDir().mkpath(runhandover::folder());
        const QString path = QDir(runhandover::folder())
                                 .filePath(QString::number(QCoreApplication::applicationPid()) + u"-"_s
                                           + QString::number(QDateTime::currentMSecsSinceEpoch()) + liveSuffix);
        auto lock = std::make_unique<QLockFile>(path + liveLockSuffix);
        // Only an ended process leaves it: a long run of a living one never makes it stale.
        lock->setStaleLockTime(0);
        if (!lockfiles::tryTake(*lock)) {
            appLogError(u"The runs that go on cannot be kept on disk: "_s + path + liveLockSuffix
                        + u" cannot be locked"_s);
            return;
        }
        live.lock = std::move(lock);
        live.path = path;
    }
    QJsonArray jobs;
    for (const QJsonObject &entry : std::as_const(live.entries))
        jobs.append(entry);
    const QByteArray text = jobs.isEmpty()
        ? QByteArray()
        : QJsonDocument(QJsonObject { { u"jobs"_s, jobs } }).toJson(QJsonDocument::Compact);
    const quint64 version = ++live.version;
    if (now) {
        writeLiveRunsNow(live.path, text, version);
        return;
    }
    QThreadPool::globalInstance()->start([path = live.path, text, version] { writeLiveRunsNow(path, text, version); });
}

QList<JobGoingOn> readHandoverFile(const QString &path)
{
    QList<JobGoingOn> jobs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return jobs;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue entry : document.object().value(u"jobs"_s).toArray()) {
        if (const std::optional<JobGoingOn> job = JobGoingOn::fromJson(entry.toObject()))
            jobs << *job;
        else
            appLogWarning(u"A run handed over in "_s + path + u" cannot be read"_s);
    }
    return jobs;
}

// rclone no longer runs the job (it ended, or another rclone answers under its number): the run keeps what
// was last seen of it and says so.
QCoro::Task<> recordLastSeen(JobGoingOn job, bool restarted)
{
    if (!job.run)
        co_return;
    const AppLocalizations *l10n = AppLocalizations::of(nullptr);
    runrecord::RunEnd end;
    end.failed = true;
    end.failure
        = u"Failure detail: "_s + (restarted ? l10n->rcloneEndedDuringRunRestarted() : l10n->rcloneEndedDuringRun());
    if (job.figuresSeen) {
        end.bytes = job.seenBytes;
        end.files = job.seenTransfers;
        end.elapsedSeconds = qint64(job.seenSeconds);
    } else {
        // Nobody saw what it did, and rclone no longer tells: no figure rather than a wrong 0.
        end.bytes = std::nullopt;
        end.files = std::nullopt;
        end.elapsedSeconds = std::nullopt;
        end.failure += u' ' + l10n->runFiguresUnknown();
    }
    appLogError(u"Job \""_s + job.run->title + u"\": "_s + end.failure);
    co_await runrecord::complete(job.run->historyId, job.run->savedJobId, end);
}

// The process id of the rclone that answers on the connection; 0 when it does not tell it.
QCoro::Task<qint64> rclonePidOf(std::optional<ConnectionInfo> connection)
{
    // Bound first: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    const QString endpoint = u"core/pid"_s;
    const QJsonObject body;
    const ApiResponse response = co_await JobPolling::post(std::move(connection), endpoint, body);
    if (!response.answered || response.statusCode != 200)
        co_return 0;
    const std::optional<QJsonObject> object = ApiRequest::decodeObject(response.body, nullptr);
    if (!object || !object->value(u"pid"_s).isDouble())
        co_return 0;
    co_return object->value(u"pid"_s).toInteger();
}

// What a run that ended in rclone did, from its group's statistics and files once rclone has forgotten its
// status: its figures, its errors, and its time from its start to its last file.
runrecord::RunEnd endOfEndedRun(const JobGoingOn &job, const StatsItem &stats, const QList<TransferredItem> &files)
{
    runrecord::RunEnd end;
    end.bytes = stats.bytes.value_or(0);
    end.files = job.type == JobGroupType::delete_ ? stats.deletes.value_or(0) : stats.transfers.value_or(0);
    end.failed = stats.errors.value_or(0) > 0 || stats.fatalError.value_or(false);
    QStringList fileErrors;
    std::optional<qint64> lastDone;
    for (const TransferredItem &file : files) {
        if (!file.error.value_or(QString()).isEmpty())
            fileErrors << file.name.value_or(QString()) + u" : "_s + *file.error;
        if (const std::optional<qint64> done = msecsOfIsoTime(file.completedAt.value_or(QString())))
            lastDone = std::max(lastDone.value_or(*done), *done);
    }
    if (end.failed)
        end.failure = fileErrors.isEmpty() ? u"Failure detail: "_s + stats.lastError.value_or(u"Error"_s)
                                           : fileErrors.join(u'\n');
    // Both times are rclone's own: the job's start and its last file's end.
    const std::optional<qint64> started = msecsOfIsoTime(job.rcloneStart);
    end.elapsedSeconds
        = started && lastDone && *lastDone > *started ? (*lastDone - *started) / 1000 : qint64(job.seenSeconds);
    return end;
}

// The group of a run that ended in rclone before it was taken over, as rclone's statistics of it and its files
// tell it, saved as the group of a run followed to its end is.
QCoro::Task<> saveEndedGroup(const JobGoingOn &job, const ConnectionInfo &connection, const StatsItem &stats,
                             const QList<TransferredItem> &files)
{
    JobGroupOptions options;
    options.dstRemote = job.dstRemote;
    options.srcPath = job.srcPath;
    options.jobGroupVisible = job.visible;
    options.isDirectory = job.isDirectory;
    options.jobName = job.jobName;
    options.jobManagerJobId = job.jobManagerJobId;
    const std::optional<qint64> started = msecsOfIsoTime(job.rcloneStart);
    const QDateTime startTime = started ? QDateTime::fromMSecsSinceEpoch(*started) : Clock::instance().now();
    QString aside;
    QString asideFrom;
    const JobGroupInfoPtr group = JobGroupManager::instance().groupForRun(
        RunKey::of(connection, job.rcloneJobId), job.type, job.srcRemote, startTime, options, &aside, &asideFrom);
    if (!aside.isEmpty())
        CoreTransferredNotifier::instance().groupSetAside(asideFrom, aside);
    group->updateStats(stats);
    group->isFinished = true;
    if ((stats.errors.value_or(0) > 0 || stats.fatalError.value_or(false)) && group->errors <= 0)
        group->errors = 1;
    if (group->errors > 0 && group->errorMessage.isEmpty())
        group->errorMessage = stats.lastError.value_or(u"Error"_s);
    group->touch();
    co_await CoreTransferredNotifier::instance().finalTransferred(job.rcloneJobId, group, files);
}

// The job ended in the rclone that still runs and that has forgotten its status (it keeps a finished job's
// status only for a while): the run is recorded as rclone's statistics of its group tell it, and its limit,
// which nothing holds any more, is given back.
QCoro::Task<> recordEndedInRclone(JobGoingOn job, ConnectionInfo connection)
{
    if (!job.run)
        co_return;
    const StatsItem stats = co_await JobPolling::coreStats(connection, job.rcloneJobId);
    const QList<TransferredItem> files = co_await JobPolling::transferred(connection, job.rcloneJobId);
    if (!stats.bytes) {
        // The statistics could not be read: what was last seen is all there is.
        co_await recordLastSeen(job, false);
    } else {
        const runrecord::RunEnd end = endOfEndedRun(job, stats, files);
        appLogInfo(u"Job \""_s + job.run->title + u"\" ended in rclone before it was taken over: "_s
                   + QString::number(end.files.value_or(0)) + u" files, "_s
                   + (end.failed ? u"failed"_s : u"succeeded"_s));
        co_await runrecord::complete(job.run->historyId, job.run->savedJobId, end);
        co_await saveEndedGroup(job, connection, stats, files);
    }
    if (job.run->limit) {
        const quint64 hold = JobBandwidth::instance().adopt(connection, *job.run->limit);
        co_await JobBandwidth::instance().release(hold);
    }
}

// Whether the run's record still says "running": one already recorded (by a take-over that a process ending
// cut short before it removed its file) is left as it is.
QCoro::Task<bool> stillRunning(const JobGoingOn &job)
{
    if (!job.run)
        co_return true;
    const auto row = co_await History::getHistory(job.run->historyId);
    // A record that cannot be read is taken over all the same: the run must not be lost.
    if (!row)
        co_return true;
    co_return row.value() && row.value()->get(History::status) == storedRunStatus(RunStatus::running);
}

// How far rclone's start of a job may lie before a run's request (the times are taken to the millisecond by
// clocks that may differ that much) and after it.
constexpr qint64 requestClockSlackMs = 100;
constexpr qint64 requestAnswerWithinMs = 10000;

// The rclone job ids that the runs kept on disk or handed over name on the connection, and those this process
// follows: a requested run is never matched with one of them.
QSet<qint64> claimedJobIds(const ConnectionInfo &connection)
{
    QSet<qint64> ids;
    for (const QString &path : handoverFiles() + liveFiles()) {
        for (const JobGoingOn &other : readHandoverFile(path)) {
            if (other.rcloneJobId > 0 && other.connectionName == connection.displayName
                && other.connectionAddress == connection.remoteAddress)
                ids.insert(other.rcloneJobId);
        }
    }
    return ids;
}

// The job rclone started for a run whose answer nobody read: among rclone's jobs that no kept run names, the one
// that started first from the request on (rclone's clock may run a little behind). None when there is none.
QCoro::Task<std::optional<qint64>> findRequestedJob(JobGoingOn job, ConnectionInfo connection)
{
    const std::optional<qint64> requested = msecsOfIsoTime(job.requestTime);
    if (!requested)
        co_return std::nullopt;
    const QString endpoint = u"job/list"_s;
    const QJsonObject body;
    const ApiResponse listed = co_await JobPolling::post(connection, endpoint, body);
    const std::optional<QJsonObject> answer
        = listed.answered && listed.statusCode == 200 ? ApiRequest::decodeObject(listed.body, nullptr) : std::nullopt;
    if (!answer)
        co_return std::nullopt;
    const QSet<qint64> claimed = claimedJobIds(connection);
    std::optional<qint64> found;
    qint64 foundStart = 0;
    for (const QJsonValue value : answer->value(u"jobids"_s).toArray()) {
        const qint64 id = value.toInteger();
        if (id <= 0 || claimed.contains(id) || jobrun::followsRun(connection, id))
            continue;
        const JobService::StatusAnswer status = co_await JobService::queryStatus(connection, id);
        if (status.failed || status.refusedWith != 0)
            continue;
        const std::optional<qint64> started = msecsOfIsoTime(status.status.startTime.value_or(QString()));
        if (!started || *started < *requested - requestClockSlackMs || *started > *requested + requestAnswerWithinMs)
            continue;
        // rclone runs every remote-control call as a job of its own: an ended one that moved, checked and
        // deleted nothing (a status or a statistics answer) is no transfer job.
        if (status.status.finished.value_or(false)) {
            const StatsItem stats = co_await JobPolling::coreStats(connection, id);
            const qint64 work = stats.transfers.value_or(0) + stats.totalTransfers.value_or(0)
                + stats.totalChecks.value_or(0) + stats.deletes.value_or(0) + stats.renames.value_or(0)
                + stats.bytes.value_or(0) + stats.errors.value_or(0);
            if (work <= 0)
                continue;
        }
        if (!found || *started < foundStart) {
            found = id;
            foundStart = *started;
        }
    }
    co_return found;
}

// A requested run whose job cannot be found in the rclone it was asked of: nothing tells whether it ran; it is
// recorded so, and its limit, which no run holds, is given back.
QCoro::Task<> recordUnanswered(JobGoingOn job, ConnectionInfo connection)
{
    if (!job.run)
        co_return;
    runrecord::RunEnd end;
    end.failed = true;
    end.bytes = std::nullopt;
    end.files = std::nullopt;
    end.elapsedSeconds = std::nullopt;
    end.failure = u"Failure detail: "_s + AppLocalizations::of(nullptr)->runRequestUnanswered();
    appLogError(u"Job \""_s + job.run->title + u"\": "_s + end.failure);
    co_await runrecord::complete(job.run->historyId, job.run->savedJobId, end);
    if (job.run->limit) {
        const quint64 hold = JobBandwidth::instance().adopt(connection, *job.run->limit);
        co_await JobBandwidth::instance().release(hold);
    }
}

QCoro::Task<> takeOverJob(JobGoingOn job)
{
    const bool running = co_await stillRunning(job);
    if (!running) {
        appLogInfo(u"Job \""_s + job.run->title + u"\" was taken over and recorded before"_s);
        co_return;
    }
    // From here its end is recorded in this database: the database may not move before (runrecord::complete).
    if (job.run)
        RunsInDatabase::adopted(job.run->historyId);
    const std::optional<ConnectionInfo> connection = connectionOf(job);
    if (!connection) {
        appLogError(u"A run handed over on connection \""_s + job.connectionName + u"\" has no connection here"_s);
        co_await recordLastSeen(job, false);
        co_return;
    }
    if (job.rcloneJobId <= 0) {
        // Asked of rclone, and the process ended before it read the answer: the rclone that was asked (the same
        // process, where it tells it) is searched for the job it started.
        qint64 pid = 0;
        if (job.rclonePid > 0)
            pid = co_await rclonePidOf(connection);
        if (job.rclonePid > 0 && pid != job.rclonePid) {
            co_await recordLastSeen(job, pid > 0);
            co_return;
        }
        const std::optional<qint64> found = co_await findRequestedJob(job, *connection);
        if (!found) {
            co_await recordUnanswered(job, *connection);
            co_return;
        }
        appLogInfo(u"Job \""_s + job.run->title + u"\" was found in rclone as job "_s + QString::number(*found));
        job.rcloneJobId = *found;
        const JobService::StatusAnswer foundStatus = co_await JobService::queryStatus(connection, job.rcloneJobId);
        job.rcloneStart = foundStatus.status.startTime.value_or(QString());
    }
    const JobService::StatusAnswer answer = co_await JobService::queryStatus(connection, job.rcloneJobId);
    if (job.rcloneStart.isEmpty() && !answer.failed && answer.refusedWith == 0) {
        // Ended before it kept rclone's start of the job: the job of that id is its own when the same rclone process
        // (where it tells it) started it at the request.
        qint64 pid = 0;
        if (job.rclonePid > 0)
            pid = co_await rclonePidOf(connection);
        const std::optional<qint64> requested = msecsOfIsoTime(job.requestTime);
        const std::optional<qint64> started = msecsOfIsoTime(answer.status.startTime.value_or(QString()));
        if (pid == job.rclonePid && requested && started && *started >= *requested - requestClockSlackMs
            && *started <= *requested + requestAnswerWithinMs)
            job.rcloneStart = answer.status.startTime.value_or(QString());
    }
    const bool sameJob = !answer.failed && answer.refusedWith == 0
        && answer.status.startTime.value_or(QString()) == job.rcloneStart && !job.rcloneStart.isEmpty();
    if (!sameJob) {
        // rclone forgot the job (it numbers its jobs anew only when it starts again): the same rclone process
        // ran it to its end; another one ran it no further than was seen.
        if (!answer.failed && answer.refusedWith != 0 && job.rclonePid > 0) {
            const qint64 pid = co_await rclonePidOf(connection);
            if (pid == job.rclonePid) {
                co_await recordEndedInRclone(job, *connection);
                co_return;
            }
        }
        co_await recordLastSeen(job, !answer.failed);
        co_return;
    }
    JobStatusFetchOptions options;
    options.dstRemote = job.dstRemote;
    options.srcPath = job.srcPath;
    options.isDirectory = job.isDirectory;
    options.jobGroupVisible = job.visible;
    options.jobManagerJobId = job.jobManagerJobId;
    options.jobName = job.jobName;
    options.connection = connection;
    if (job.run) {
        // Followed here from now on: kept on disk as this process's own.
        HandoverLiveRuns &live = handoverLiveRuns();
        live.entries.insert(job.run->historyId, job.toJson());
        writeLiveRuns();
        std::optional<quint64> hold;
        if (job.run->limit)
            hold = JobBandwidth::instance().adopt(connection, *job.run->limit);
        co_await jobrun::followOn(*job.run, job.rcloneJobId, std::move(options), hold);
        co_return;
    }
    co_await JobService::follow(job.rcloneJobId, job.paths, job.type, job.srcRemote, std::move(options));
}

// The hand-over files a take-over of this process is working on.
QSet<QString> &filesBeingTakenOver()
{
    static QSet<QString> files;
    return files;
}

} // namespace

QJsonObject JobGoingOn::toJson() const
{
    QJsonArray pathArray;
    for (const QString &path : paths)
        pathArray.append(path);
    QJsonObject object { { u"rcloneJobId"_s, rcloneJobId },
                         { u"rcloneStart"_s, rcloneStart },
                         { u"rclonePid"_s, rclonePid },
                         { u"connectionName"_s, connectionName },
                         { u"connectionAddress"_s, connectionAddress },
                         { u"internalConnection"_s, internalConnection },
                         { u"type"_s, int(type) },
                         { u"srcRemote"_s, srcRemote },
                         { u"srcPath"_s, srcPath },
                         { u"dstRemote"_s, dstRemote },
                         { u"jobName"_s, jobName },
                         { u"visible"_s, visible },
                         { u"isDirectory"_s, isDirectory },
                         { u"paths"_s, pathArray },
                         { u"seenBytes"_s, seenBytes },
                         { u"seenTransfers"_s, seenTransfers },
                         { u"seenSeconds"_s, seenSeconds },
                         { u"figuresSeen"_s, figuresSeen } };
    if (!requestTime.isEmpty())
        object.insert(u"requestTime"_s, requestTime);
    if (jobManagerJobId)
        object.insert(u"jobManagerJobId"_s, *jobManagerJobId);
    if (run)
        object.insert(u"run"_s, savedRunJson(*run));
    return object;
}

std::optional<JobGoingOn> JobGoingOn::fromJson(const QJsonObject &object)
{
    JobGoingOn job;
    const std::optional<qint64> id = optionalInteger(object, u"rcloneJobId"_s);
    job.requestTime = object.value(u"requestTime"_s).toString();
    // A job id, or the time a run was asked for whose id was not read yet.
    if (!id || *id < 0 || (*id == 0 && job.requestTime.isEmpty()))
        return std::nullopt;
    job.rcloneJobId = *id;
    job.rcloneStart = object.value(u"rcloneStart"_s).toString();
    job.rclonePid = object.value(u"rclonePid"_s).toInteger();
    job.connectionName = object.value(u"connectionName"_s).toString();
    job.connectionAddress = object.value(u"connectionAddress"_s).toString();
    job.internalConnection = object.value(u"internalConnection"_s).toBool();
    job.type = JobGroupType(object.value(u"type"_s).toInt());
    job.srcRemote = object.value(u"srcRemote"_s).toString();
    job.srcPath = object.value(u"srcPath"_s).toString();
    job.dstRemote = object.value(u"dstRemote"_s).toString();
    job.jobName = object.value(u"jobName"_s).toString();
    job.jobManagerJobId = optionalInteger(object, u"jobManagerJobId"_s);
    job.visible = object.value(u"visible"_s).toBool(true);
    job.isDirectory = object.value(u"isDirectory"_s).toBool();
    for (const QJsonValue path : object.value(u"paths"_s).toArray())
        job.paths << path.toString();
    job.seenBytes = object.value(u"seenBytes"_s).toInteger();
    job.seenTransfers = object.value(u"seenTransfers"_s).toInteger();
    job.seenSeconds = object.value(u"seenSeconds"_s).toDouble();
    job.figuresSeen = object.value(u"figuresSeen"_s).toBool();
    if (const QJsonValue run = object.value(u"run"_s); run.isObject()) {
        job.run = savedRunOf(run.toObject());
        if (!job.run)
            return std::nullopt;
    }
    return job;
}

namespace runhandover {

void setFolder(QString path)
{
    g_folder = std::move(path);
    // This process's file of its runs going on belongs to the folder it was made in: the next run kept makes
    // one in the new folder, and the runs kept in the old one stay there.
    HandoverLiveRuns &live = handoverLiveRuns();
    live.entries.clear();
    live.lock.reset();
    live.path.clear();
}

QString folder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"runs-going-on"_s);
}

QCoro::Task<> handOver()
{
    const QList<JobStatusNotifier::GoingOn> goingOn = JobStatusNotifier::instance().letGoAll();
    if (goingOn.isEmpty())
        co_return;
    QJsonArray jobs;
    // The process id of the rclone of each connection, asked once.
    QHash<QString, qint64> pids;
    for (const JobStatusNotifier::GoingOn &followed : goingOn) {
        JobGoingOn job;
        job.rcloneJobId = followed.jobId;
        std::optional<QString> start = followed.rcloneStart;
        if (!start) {
            // Let go before its first status: rclone tells its start now.
            const JobService::StatusAnswer answer
                = co_await JobService::queryStatus(followed.connection, followed.jobId);
            if (!answer.failed && answer.refusedWith == 0)
                start = answer.status.startTime;
        }
        job.rcloneStart = start.value_or(QString());
        const QString connectionKey = followed.connection
            ? followed.connection->displayName + u'\n' + followed.connection->remoteAddress
            : QString();
        if (!pids.contains(connectionKey)) {
            const qint64 pid = co_await rclonePidOf(followed.connection);
            pids.insert(connectionKey, pid);
        }
        job.rclonePid = pids.value(connectionKey);
        if (followed.connection) {
            job.connectionName = followed.connection->displayName;
            job.connectionAddress = followed.connection->remoteAddress;
            job.internalConnection = followed.connection->isInternal;
        }
        job.paths = followed.paths;
        if (const JobGroupInfoPtr &group = followed.group) {
            job.type = group->jobGroupType;
            job.srcRemote = group->srcRemote;
            job.srcPath = group->srcPath;
            job.dstRemote = group->dstRemote;
            job.jobName = group->jobName.value_or(QString());
            job.jobManagerJobId = group->jobManagerJobId;
            job.visible = group->visible;
            job.isDirectory = group->isDirectory;
            job.seenBytes = group->bytes;
            job.seenTransfers = group->transfers;
            job.seenSeconds = group->transferTime;
            job.figuresSeen = true;
        }
        job.run = jobrun::handOverRun(followed.connection, followed.jobId);
        appLogInfo(u"Job "_s + QString::number(followed.jobId) + u" goes on in rclone after this window"_s);
        jobs.append(job.toJson());
    }
    QDir().mkpath(folder());
    const QString name = QString::number(QCoreApplication::applicationPid()) + u"-"_s
        + QString::number(QDateTime::currentMSecsSinceEpoch()) + handoverSuffix;
    QSaveFile file(QDir(folder()).filePath(name));
    const QByteArray text = QJsonDocument(QJsonObject { { u"jobs"_s, jobs } }).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        appLogError(u"The runs that go on could not be written down: "_s + file.errorString());
}

void keepRequested(JobGoingOn job)
{
    if (!job.run)
        return;
    handoverLiveRuns().entries.insert(job.run->historyId, job.toJson());
    writeLiveRuns(true);
}

QCoro::Task<> keepGoingOn(JobGoingOn job)
{
    if (!job.run)
        co_return;
    // Its job id at once, before rclone is asked anything more.
    if (handoverLiveRuns().entries.contains(job.run->historyId)) {
        handoverLiveRuns().entries.insert(job.run->historyId, job.toJson());
        writeLiveRuns(true);
    }
    const std::optional<ConnectionInfo> connection = connectionOf(job);
    // rclone's start time of the job tells it from a job a restarted rclone numbers the same.
    const JobService::StatusAnswer answer = co_await JobService::queryStatus(connection, job.rcloneJobId);
    if (!answer.failed && answer.refusedWith == 0)
        job.rcloneStart = answer.status.startTime.value_or(QString());
    job.rclonePid = co_await rclonePidOf(connection);
    // Recorded or handed over meanwhile: nothing is left to keep.
    if (!connection || !jobrun::followsRun(connection, job.rcloneJobId))
        co_return;
    handoverLiveRuns().entries.insert(job.run->historyId, job.toJson());
    writeLiveRuns();
}

void dropGoingOn(qint64 historyId)
{
    if (handoverLiveRuns().entries.remove(historyId))
        writeLiveRuns();
}

QList<qint64> pendingHistoryIds()
{
    QList<qint64> ids;
    for (const QString &path : handoverFiles() + liveFiles()) {
        // This process's own runs are followed here: none of them waits for a take-over.
        if (path == handoverLiveRuns().path)
            continue;
        for (const JobGoingOn &job : readHandoverFile(path)) {
            if (job.run)
                ids << job.run->historyId;
        }
    }
    return ids;
}

QCoro::Task<> takeOver()
{
    for (const QString &path : handoverFiles()) {
        if (filesBeingTakenOver().contains(path))
            continue;
        filesBeingTakenOver().insert(path);
        const QList<JobGoingOn> jobs = readHandoverFile(path);
        for (const JobGoingOn &job : jobs)
            co_await takeOverJob(job);
        // Only now: a process that ends during the take-over leaves the runs to the next start, which
        // finds those already recorded completed and leaves their records as they are.
        QFile::remove(path);
        filesBeingTakenOver().remove(path);
    }
    // The runs of processes that ended without handing them over (killed): those a hand-over file names, or
    // that this process follows already, are taken over once only.
    for (const QString &path : liveFiles()) {
        if (path == handoverLiveRuns().path || filesBeingTakenOver().contains(path))
            continue;
        const std::unique_ptr<QLockFile> claim = lockfiles::take(path + liveLockSuffix, std::chrono::milliseconds(0));
        if (!claim)
            continue;
        filesBeingTakenOver().insert(path);
        QSet<qint64> handedOver;
        for (const QString &handover : handoverFiles()) {
            for (const JobGoingOn &job : readHandoverFile(handover)) {
                if (job.run)
                    handedOver.insert(job.run->historyId);
            }
        }
        for (const JobGoingOn &job : readHandoverFile(path)) {
            if (job.run
                && (handedOver.contains(job.run->historyId) || handoverLiveRuns().entries.contains(job.run->historyId)))
                continue;
            appLogInfo(u"Job "_s + QString::number(job.rcloneJobId)
                       + u" was left in rclone by a process that ended: taken over"_s);
            co_await takeOverJob(job);
        }
        QFile::remove(path);
        claim->unlock();
        filesBeingTakenOver().remove(path);
    }
}

QCoro::Task<> takeOverAfterWindowEnd()
{
    // The kernel closes a killed process's link before its parent has reaped it: its lock holds until then.
    static constexpr int retryDelaysMs[] = { 0, 500, 1000, 2000, 4000, 8000, 15000 };
    for (const int delayMs : retryDelaysMs) {
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_await takeOver();
        bool left = false;
        for (const QString &path : liveFiles())
            left = left || (path != handoverLiveRuns().path && !filesBeingTakenOver().contains(path));
        if (!left)
            co_return;
    }
}

QString userLimitOf(const QString &rcloneFlags)
{
    for (const auto &[name, value] : parseCustomFlags(rcloneFlags)) {
        if (name == u"bwlimit"_s && value.typeId() != QMetaType::Bool && !value.toString().isEmpty())
            return value.toString();
    }
    return u"off"_s;
}

QList<JobBandwidth::Held> limitsHeldElsewhere(const std::optional<ConnectionInfo> &connection)
{
    QList<JobBandwidth::Held> held;
    if (!connection)
        return held;
    for (const QString &path : liveFiles()) {
        // A file this process is taking over holds its lock for it: its runs are this take-over's, not another
        // living process's, and their limits are held here (adopted) or given back by it.
        if (path == handoverLiveRuns().path || filesBeingTakenOver().contains(path))
            continue;
        // Only a living process holds its limits; a file left by one that ended waits for the next take-over.
        QLockFile lock(path + liveLockSuffix);
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock.getLockInfo(&pid, &host, &application) || !processcontrol::isRunning(pid))
            continue;
        for (const JobGoingOn &job : readHandoverFile(path)) {
            const bool same = connection->isInternal
                ? job.internalConnection
                : !job.internalConnection && job.connectionName == connection->displayName
                    && job.connectionAddress == connection->remoteAddress;
            if (same && job.run && job.run->limit)
                held.append(*job.run->limit);
        }
    }
    return held;
}

QCoro::Task<> takeOverAtStart(QString rcloneFlags)
{
    const std::optional<ConnectionInfo> embedded = ConnectionController::instance().internalConnection();
    bool held = false;
    for (const QString &path : handoverFiles() + liveFiles()) {
        // This process's own runs hold their limits here: giveBack keeps the user's one for after them.
        if (path == handoverLiveRuns().path)
            continue;
        for (const JobGoingOn &job : readHandoverFile(path))
            held = held || (job.internalConnection && job.run && job.run->limit);
    }
    // A limit that a handed-over run holds comes back when the take-over ends that run; any other one that a
    // run of this application set was left by an end that gave nothing back, and the user's own is due.
    if (embedded && !held) {
        const QString own = userLimitOf(rcloneFlags);
        const QString endpoint = u"core/bwlimit"_s;
        const QJsonObject body;
        const ApiResponse current = co_await JobPolling::post(embedded, endpoint, body);
        const std::optional<QJsonObject> answer = current.answered && current.statusCode == 200
            ? ApiRequest::decodeObject(current.body, nullptr)
            : std::nullopt;
        const QString rate = answer ? answer->value(u"rate"_s).toString() : QString();
        if (answer && !(rate == u"off"_s && own == u"off"_s))
            co_await JobBandwidth::instance().giveBack(embedded, own);
    }
    co_await takeOver();
}

} // namespace runhandover
