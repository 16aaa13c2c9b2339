#include "controller/jobs/JobRunner.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/connection/SelectedRcloneRuns.h"
#include "controller/jobs/ICloudJobRun.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobRunSenders.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/RunHandover.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "db/History.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "model/RunKey.h"
#include "model/TransferredItem.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/CoreUi.h"
#include "util/JsonNumber.h"
#include "util/RemotePath.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

int g_noticeTimeoutMs = 30000;

// Saved jobs whose request is on its way to rclone: between sending and acceptance there is no
// "running" row yet, and a second start (a scheduled minute and a double press) must still be refused.
QSet<qint64> &jobsBeingStarted()
{
    static QSet<qint64> ids;
    return ids;
}

QString jobNameOf(const Job &job)
{
    return job.get(Job::title).value_or(u"Rclone job"_s);
}

// The options the runners read from the configuration text, with the runner's own defaults.
struct RunOptions
{
    int transfers = 4;
    int checkers = 8;
    int retries = 3;
    int multiThreadStreams = 0;
    bool checkSum = false;
    std::optional<bool> createEmptyDir;
    bool resync = false;
    bool force = false;
    QStringList excludeRules;
    std::optional<QString> maxAge;
    std::optional<QString> maxSize;
    std::optional<QString> maxDepth;
    QList<std::pair<QString, QVariant>> customFlags;

    std::optional<QVariantMap> extraConfig() const
    {
        if (customFlags.isEmpty())
            return std::nullopt;
        QVariantMap map;
        for (const auto &[name, value] : customFlags)
            map.insert(name, value);
        return map;
    }

    SyncJobOptions syncOptions() const
    {
        SyncJobOptions o;
        o.transfers = transfers;
        o.checkers = checkers;
        o.retries = retries;
        o.multiThreadStreams = multiThreadStreams;
        o.checkSum = checkSum;
        o.maxAge = maxAge;
        o.maxSize = maxSize;
        o.maxDepth = maxDepth;
        o.excludeRule = excludeRules;
        o.extraConfig = extraConfig();
        o.isCreateEmptySrcDirs = createEmptyDir.value_or(true);
        return o;
    }
};

// The options of a Move job. Its editor shows the source and the destination alone: the numbers, the
// checksum switch, the filters, the limits and the custom flags that the text may still hold (from the
// type the job had before, or from an import) are not shown, so they do not apply. It runs with the
// values a new job's editor starts with.
RunOptions moveRunOptions()
{
    const JobConfig shown;
    RunOptions o;
    o.transfers = shown.transfers;
    o.checkers = shown.numEqualityCheckers;
    o.retries = shown.retries;
    o.multiThreadStreams = shown.multiThreadStreams;
    o.checkSum = shown.checkSumEnabled;
    return o;
}

// Reads the keys of a runner through the one codec of the configuration text; none (with *error) for
// a text that is no JSON object, a value of the wrong kind, or a number rclone would refuse (a run
// with no transfer or checker slot never moves a byte, yet would be reported started). A Move job
// takes only what its editor shows (moveRunOptions).
std::optional<RunOptions> readRunOptions(const std::optional<QString> &text, JobTypeCode type, QString *error)
{
    if (!text) {
        *error = u"the job has no configuration"_s;
        return std::nullopt;
    }
    // A configuration without multi-thread streams runs with none, not the editor's 4.
    JobConfig runnerDefaults;
    runnerDefaults.multiThreadStreams = 0;
    JobConfig config;
    const JobConfigRead read = readJobConfig(text, config, runnerDefaults);
    if (!read.ok()) {
        *error = read.error;
        return std::nullopt;
    }
    if (type == JobTypeCode::move)
        return moveRunOptions();
    if (const QString range = jobConfigRangeError(config); !range.isEmpty()) {
        *error = range;
        return std::nullopt;
    }
    RunOptions o;
    o.transfers = config.transfers;
    o.checkers = config.numEqualityCheckers;
    o.retries = config.retries;
    o.multiThreadStreams = config.multiThreadStreams;
    o.checkSum = config.checkSumEnabled;
    o.createEmptyDir = config.createEmptyDir;
    o.resync = config.resyncEnabled;
    o.force = config.forceSync;
    o.excludeRules = config.excludeRulesEnabled;
    if (config.maxAgeEnabled)
        o.maxAge = config.maxAge;
    if (config.maxSizeEnabled)
        o.maxSize = config.maxSize;
    if (config.maxDepthEnabled)
        o.maxDepth = config.maxDepth;
    o.customFlags = parseCustomFlags(config.customFlags);
    return o;
}

bool decodesAsJson(const std::optional<QString> &text)
{
    return text && !Json::parse(text->toStdString(), nullptr, false).is_discarded();
}

QString remoteTypeOf(const QString &remote)
{
    const auto item = FetchRemoteList::instance().getRemoteItem(remote);
    return item ? item->remoteType : QString();
}

void showMainPageSnackBar(const QString &text)
{
    if (ViewRef::mainPage().mounted())
        CoreUi::instance().showSnackBar(text, 4000);
}

QString refreshFolderOf(const FsString &fs)
{
    return fs.isLocal ? QString(u"/:"_s + fs.fs) : fs.fs;
}

QString joinPosix(const QString &parent, const QString &name)
{
    if (parent.isEmpty())
        return name;
    if (parent.endsWith(u'/'))
        return parent + name;
    return parent + u'/' + name;
}

QString rootRefusalText(const jobrun::RootRefusedEnd &refused, JobTypeCode type)
{
    QString why = u", where the job would delete whatever the other side lacks"_s;
    if (type == JobTypeCode::delete_)
        why = u", which the job would delete whole"_s;
    else if (type == JobTypeCode::move || type == JobTypeCode::rename)
        why = u", from where the job would remove what it moves"_s;
    QString what = u" is the root of its remote"_s;
    if (refused.refusal == RootRefusal::aboveRoot)
        what = u" climbs above the root of its remote"_s;
    else if (refused.refusal == RootRefusal::unresolved)
        what = u" leads through /proc or a loop of links, where it may be the root of its remote"_s;
    return (refused.atSource ? u"its source "_s : u"its destination "_s) + refused.place + what + why;
}

// What one run keeps from its start until its completion has been handled.
struct RunContext
{
    Job job;
    ViewRef ref;
    RunExecution execution = RunExecution::manual;
    bool withResync = false;
    JobTypeCode type {};
    JobGroupType groupType = JobGroupType::none;
    QString source;
    QString destination;
    QString refreshFolder;
    std::optional<qint64> jobManagerJobId;
    // Rename from s3 or swift: the emptied source folder, removed once the move has ended.
    std::optional<FsAndPath> removeAfter;
    qint64 historyId = -1;
    qint64 rcloneJobId = -1;
    QString startTime;
    // The job's --bwlimit, set as rclone's limit while the run lasts, and that hold.
    std::optional<QString> bandwidthLimit;
    std::optional<quint64> bandwidthHold;
    // The connection rclone runs it on.
    std::optional<ConnectionInfo> connection;
    // Taken over from a process that stopped following it: its group began with the take-over, so its time
    // is rclone's time of the job.
    bool followedOn = false;
};

RunKey runKeyOf(const std::optional<ConnectionInfo> &connection, qint64 rcloneJobId)
{
    return RunKey::of(connection, rcloneJobId);
}

// The runs rclone runs for this process, by their connection and job id, until their completion or until
// they are handed over.
QHash<RunKey, std::shared_ptr<RunContext>> &runsInRclone()
{
    static QHash<RunKey, std::shared_ptr<RunContext>> runs;
    return runs;
}

// What the run's completion needs, for whoever follows it on.
SavedRunGoingOn savedRunOfContext(const RunContext &context)
{
    SavedRunGoingOn run;
    run.historyId = context.historyId;
    run.savedJobId = context.job.get(Job::id);
    run.title = jobNameOf(context.job);
    run.runType = int(context.type);
    run.execution = context.execution;
    run.startTime = context.startTime;
    run.source = context.source;
    run.destination = context.destination;
    run.refreshFolder = context.refreshFolder;
    run.groupType = context.groupType;
    if (context.bandwidthHold)
        run.limit = JobBandwidth::instance().held(*context.bandwidthHold);
    return run;
}

// The run as a job that goes on in rclone, as a next start takes it over.
JobGoingOn goingOnOf(const RunContext &context)
{
    JobGoingOn job;
    // 0 until rclone has answered the request with the job's id.
    job.rcloneJobId = std::max<qint64>(context.rcloneJobId, 0);
    if (context.connection) {
        job.connectionName = context.connection->displayName;
        job.connectionAddress = context.connection->remoteAddress;
        job.internalConnection = context.connection->isInternal;
    }
    job.type = context.groupType;
    job.srcRemote = context.source;
    job.dstRemote = context.destination;
    job.jobName = context.job.get(Job::title).value_or(QString());
    job.jobManagerJobId = context.job.get(Job::id);
    job.visible = SettingsController::instance().state().showSyncJobs;
    job.paths = QStringList { context.refreshFolder };
    job.run = savedRunOfContext(context);
    return job;
}

// The request of a prepared run, sent by sendRequest.
struct PreparedRun
{
    std::shared_ptr<RunContext> context;
    // Sends to the run's connection.
    std::function<QCoro::Task<JobStartAnswer>(std::optional<ConnectionInfo> on)> send;
};

// The answer of a request that gives the job's id alone (below 0: not started).
JobStartAnswer startAnswerOf(qint64 id)
{
    return id < 0 ? JobStartAnswer::failed() : JobStartAnswer::started(id);
}

// A failure while preparing: nothing is sent and nothing is written.
// A remote column that names a remote: a job whose end is "" would run on rclone's working folder (or
// fail on a name without its ":"), so it is refused like one with the column missing.
bool runnerNamesRemote(const std::optional<QString> &remote)
{
    return remote && !remote->trimmed().isEmpty();
}

// why: what the user is told, in the interface language; detail: what the application log keeps (why
// when empty).
std::optional<PreparedRun> prepareFailed(const Job &job, QString *whyOut, const QString &why,
                                         const QString &detail = {})
{
    appLogError(u"Job \""_s + job.get(Job::title).value_or(QString()) + u"\" cannot be run: "_s
                + (detail.isEmpty() ? why : detail));
    *whyOut = why;
    return std::nullopt;
}

// Reads the job into the request its type sends; none, with *why, for a job that cannot be run (a read-only
// iCloud source tells the main page itself and leaves *why empty).
std::optional<PreparedRun> prepare(const Job &job, ViewRef ref, RunExecution execution, bool withResync, QString *why)
{
    const AppLocalizations *l10n = AppLocalizations::of(nullptr);
    auto context = std::make_shared<RunContext>();
    context->job = job;
    context->ref = ref;
    context->execution = execution;
    context->withResync = withResync;
    context->type = job.typeCode();
    if (!job.get(Job::title))
        return prepareFailed(job, why, l10n->runHasNoTitle());
    // The one root rule of every type, before any runner looks at the job: whatever a job deletes or
    // moves away from lies inside its remote.
    if (const std::optional<jobrun::RootRefusedEnd> refused = jobrun::rootRefusedEnd(job))
        return prepareFailed(job, why, l10n->runRootRefused(refused->place), rootRefusalText(*refused, context->type));

    const auto srcRemote = job.get(Job::srcRemote);
    const auto srcPath = job.get(Job::srcPath);
    const auto dstRemote = job.get(Job::dstRemote);
    const auto dstPath = job.get(Job::dstPath);
    const auto config = job.get(Job::configJson);

    switch (context->type) {
    case JobTypeCode::delete_: {
        const QString remote = srcRemote.value_or(QString());
        const QString path = srcPath.value_or(QString());
        if (remoteTypeOf(remote) == u"lumafold"_s) {
            showMainPageSnackBar(AppLocalizations::of(nullptr)->iCloudDeleteReadOnly());
            return std::nullopt;
        }
        const FsString fs = makeFsString(remote, normaliseRemotePath(path).path);
        // Sent where it was judged: a link changed since leads nowhere else.
        const FsAndPath target = judgePlace(remote, path, JudgedPlace::Opened::asItem).where;
        if (!decodesAsJson(config))
            return prepareFailed(job, why, l10n->runSettingsUnreadable(),
                                 u"its configuration is missing or not JSON"_s);
        context->groupType = JobGroupType::delete_;
        context->source = fs.fs;
        context->refreshFolder = refreshFolderOf(fs);
        return PreparedRun { context, [target, ref](std::optional<ConnectionInfo> on) -> QCoro::Task<JobStartAnswer> {
                                const qint64 id = co_await API::purgeJob(target.fs, target.path, ref, std::move(on));
                                co_return startAnswerOf(id);
                            } };
    }
    case JobTypeCode::rename: {
        if (srcRemote.value_or(QString()).isEmpty() || srcPath.value_or(QString()).isEmpty()
            || dstRemote.value_or(QString()).isEmpty() || dstPath.value_or(QString()).isEmpty())
            return prepareFailed(job, why, l10n->runEndMissing(), u"its source or destination is missing"_s);
        const QString type = remoteTypeOf(*srcRemote);
        if (type == u"s3"_s || type == u"swift"_s)
            context->removeAfter = getFsPath(*srcRemote, *srcPath);
        const FsString src = makeFsString(*srcRemote, *srcPath);
        const FsString dst = makeFsString(*dstRemote, *dstPath);
        context->groupType = JobGroupType::rename;
        context->source = src.fs;
        context->destination = dst.fs;
        context->refreshFolder = refreshFolderOf(dst);
        return PreparedRun { context, [src, dst, ref](std::optional<ConnectionInfo> on) {
                                return API::syncMoveJob(src.fs, dst.fs, JobGroupType::rename, ref, {}, std::move(on));
                            } };
    }
    case JobTypeCode::move: {
        if (!runnerNamesRemote(srcRemote) || !srcPath || !runnerNamesRemote(dstRemote) || !dstPath)
            return prepareFailed(job, why, l10n->runEndMissing(), u"its source or destination is missing"_s);
        if (remoteTypeOf(*srcRemote) == u"lumafold"_s) {
            showMainPageSnackBar(AppLocalizations::of(nullptr)->iCloudMoveReadOnly());
            return std::nullopt;
        }
        const FsString src = makeFsString(*srcRemote, *srcPath);
        const FsString dst = makeFsString(*dstRemote, *dstPath);
        QString error;
        const auto options = readRunOptions(config, JobTypeCode::move, &error);
        if (!options)
            return prepareFailed(job, why, l10n->runSettingsUnreadable(), error);
        context->groupType = JobGroupType::move;
        context->source = src.fs;
        context->destination = dst.fs;
        context->refreshFolder = refreshFolderOf(dst);
        const SyncJobOptions o = options->syncOptions();
        // What the move takes away is sent where it was judged.
        const QString from = judgedFsText(*srcRemote, *srcPath);
        return PreparedRun { context, [from, dst, ref, o](std::optional<ConnectionInfo> on) {
                                return API::syncMoveJob(from, dst.fs, JobGroupType::move, ref, o, std::move(on));
                            } };
    }
    case JobTypeCode::newFolder: {
        if (!dstRemote || !dstPath || !srcPath)
            return prepareFailed(job, why, l10n->runEndMissing(), u"its destination or source path is missing"_s);
        const FsString dst = makeFsString(*dstRemote, *dstPath);
        if (!decodesAsJson(config))
            return prepareFailed(job, why, l10n->runSettingsUnreadable(),
                                 u"its configuration is missing or not JSON"_s);
        const QString name = job.get(Job::createFolderAutoGenerate) == u"true"_s
            ? Clock::instance().now().toLocalTime().toString(u"yyyyMMdd_HHmmss"_s)
            : job.get(Job::createFolderName).value_or(QString());
        if (name.isEmpty())
            return prepareFailed(job, why, l10n->runFolderNameEmpty(),
                                 u"Folder name cannot be empty for createFolder job."_s);
        const FsAndPath parent = getFsPath(*dstRemote, *dstPath);
        const QString path = joinPosix(parent.path, name);
        context->groupType = JobGroupType::newFolder;
        context->source = makeFsString(*dstRemote, *srcPath).fs;
        context->destination = dst.fs;
        context->refreshFolder = refreshFolderOf(dst);
        const QString fs = parent.fs;
        return PreparedRun { context, [fs, path, ref](std::optional<ConnectionInfo> on) -> QCoro::Task<JobStartAnswer> {
                                const qint64 id = co_await API::createDirectoryJob(fs, path, JobGroupType::newFolder,
                                                                                   ref, true, std::move(on));
                                co_return startAnswerOf(id);
                            } };
    }
    case JobTypeCode::sync:
    case JobTypeCode::bisync:
    case JobTypeCode::copy: {
        if (!runnerNamesRemote(srcRemote) || !runnerNamesRemote(dstRemote))
            return prepareFailed(job, why, l10n->runEndMissing(), u"its source or destination remote is missing"_s);
        if (remoteTypeOf(*srcRemote) == u"lumafold"_s)
            return prepareFailed(job, why, l10n->runFromICloudUnavailable(),
                                 u"runs from the iCloud Photos remote are not available"_s);
        if (!srcPath || !dstPath)
            return prepareFailed(job, why, l10n->runEndMissing(), u"its source or destination path is missing"_s);
        const FsString src = makeFsString(*srcRemote, *srcPath);
        const FsString dst = makeFsString(*dstRemote, *dstPath);
        QString error;
        const auto options = readRunOptions(config, context->type, &error);
        if (!options)
            return prepareFailed(job, why, l10n->runSettingsUnreadable(), error);
        if (context->type != JobTypeCode::copy && !options->createEmptyDir)
            return prepareFailed(job, why, l10n->runSettingsUnreadable(),
                                 u"its configuration has no \"createEmptyDir\""_s);
        context->groupType = context->type == JobTypeCode::copy ? JobGroupType::copy : JobGroupType::sync;
        for (const auto &[name, value] : options->customFlags) {
            if (name == u"bwlimit"_s)
                context->bandwidthLimit = value.toString();
        }
        context->source = src.fs;
        context->destination = dst.fs;
        context->refreshFolder = refreshFolderOf(dst);
        context->jobManagerJobId = job.get(Job::id);
        if (context->type == JobTypeCode::sync) {
            const SyncJobOptions o = options->syncOptions();
            // Where the sync deletes is sent where it was judged.
            const QString onto = judgedFsText(*dstRemote, *dstPath);
            return PreparedRun { context,
                                 [src, onto, ref, o](std::optional<ConnectionInfo> on) -> QCoro::Task<JobStartAnswer> {
                                     const qint64 id = co_await API::syncSyncJob(src.fs, onto, JobGroupType::sync, ref,
                                                                                 o, std::move(on));
                                     co_return startAnswerOf(id);
                                 } };
        }
        if (context->type == JobTypeCode::copy) {
            // The storage page shows the empty-folders box for a copy too: the copy follows it.
            const SyncJobOptions o = options->syncOptions();
            return PreparedRun { context,
                                 [src, dst, ref, o](std::optional<ConnectionInfo> on) -> QCoro::Task<JobStartAnswer> {
                                     const qint64 id = co_await API::syncCopyJob(src.fs, dst.fs, JobGroupType::copy,
                                                                                 ref, o, std::move(on));
                                     co_return startAnswerOf(id);
                                 } };
        }
        BisyncJobOptions o;
        o.transfers = options->transfers;
        o.checkers = options->checkers;
        o.retries = options->retries;
        o.multiThreadStreams = options->multiThreadStreams;
        o.checkSum = options->checkSum;
        o.createEmptySrcDirs = *options->createEmptyDir;
        o.force = options->force;
        o.resync = options->resync || withResync;
        o.maxAge = options->maxAge;
        o.maxSize = options->maxSize;
        o.maxDepth = options->maxDepth;
        o.excludeRule = options->excludeRules;
        o.extraConfig = options->extraConfig();
        return PreparedRun { context,
                             [src, dst, ref, o](std::optional<ConnectionInfo> on) -> QCoro::Task<JobStartAnswer> {
                                 const qint64 id = co_await API::syncBisyncJob(src.fs, dst.fs, JobGroupType::sync, ref,
                                                                               o, std::move(on));
                                 co_return startAnswerOf(id);
                             } };
    }
    default:
        return std::nullopt;
    }
}

// Drives a sender to its end and hands its answer over, unless the time-out came first.
QCoro::Task<> driveSender(QCoro::Task<bool> task, std::function<void(bool)> done)
{
    const bool sent = co_await std::move(task);
    done(sent);
}

// The sender's answer, or false once the time-out has passed; the sender may still end later.
QCoro::Task<bool> withTimeout(QCoro::Task<bool> task)
{
    struct State
    {
        QPromise<bool> promise;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<bool> future = state->promise.future();
    const auto finish = [state](bool value) {
        if (std::exchange(state->done, true))
            return;
        state->promise.addResult(value);
        state->promise.finish();
    };
    QTimer::singleShot(g_noticeTimeoutMs, QCoreApplication::instance(), [finish] { finish(false); });
    driveSender(std::move(task), finish);
    const bool sent = co_await future;
    co_return sent;
}

const QList<std::pair<RunNoticeChannel, bool SettingsState::*>> &noticeChannels()
{
    static const QList<std::pair<RunNoticeChannel, bool SettingsState::*>> channels {
        { RunNoticeChannel::telegram, &SettingsState::telegramNotifyEnabled },
        { RunNoticeChannel::slack, &SettingsState::slackNotifyEnabled },
        { RunNoticeChannel::discord, &SettingsState::discordNotifyEnabled },
    };
    return channels;
}

QCoro::Task<> sendStartNotices(std::shared_ptr<RunContext> context)
{
    const SettingsState settings = SettingsController::instance().state();
    RunStartedNotice notice;
    notice.destination = context->destination;
    notice.rcloneJobId = context->rcloneJobId;
    notice.connection = RunKey::connectionIdOf(context->connection);
    notice.jobName = jobNameOf(context->job);
    notice.source = context->source;
    notice.startTime = context->startTime;
    notice.savedJobId = context->job.get(Job::id);
    for (const auto &[channel, enabled] : noticeChannels()) {
        if (settings.*enabled)
            co_await withTimeout(JobRunSenders::sendStarted(channel, notice));
    }
}

QString completedTitle(const AppLocalizations &l10n, JobTypeCode type)
{
    switch (type) {
    case JobTypeCode::delete_:
        return l10n.deleteCompleted();
    case JobTypeCode::rename:
        return l10n.renameCompleted();
    case JobTypeCode::move:
        return l10n.moveCompleted();
    case JobTypeCode::newFolder:
        return l10n.newFolderCompleted();
    default:
        return l10n.syncCompleted();
    }
}

void scheduleDesktopNotice(const RunContext &context, const JobGroupInfo &group)
{
    const SettingsState &settings = SettingsController::instance().state();
    const ViewRef mainPage = ViewRef::mainPage();
    if (!settings.showSyncCompletedNotification || group.totalBytes < 0 || !mainPage.mounted())
        return;
    const JobDesktopNotice notice
        = jobrun::desktopNotice(*AppLocalizations::of(mainPage.view()), context.job, context.source,
                                context.destination, context.execution, group);
    Clock::instance().singleShot(1000, QCoreApplication::instance(),
                                 [notice] { JobRunSenders::showDesktopNotice(notice); });
}

QCoro::Task<> sendCompletionEmail(std::shared_ptr<RunContext> context, JobGroupInfo group)
{
    const SettingsState settings = SettingsController::instance().state();
    if (!settings.notifyJobCompletion || settings.notificationRecipients.isEmpty())
        co_return;
    if (!jobrun::mailedForSize(settings, group.totalBytes))
        co_return;
    JobCompletionEmail email;
    email.destination = context->destination;
    email.duration = group.transferTimeDisplay();
    email.jobName = jobNameOf(context->job);
    email.jobTypeText = JobGroupTypes::displayWord(group.jobGroupType);
    email.scheduled = context->execution == RunExecution::scheduled;
    email.transferTimeSeconds = group.transferTime;
    email.source = context->source;
    email.startTime = group.startTime;
    email.status = jobrun::emailOutcome(group);
    email.totalBytes = group.totalBytes;
    email.totalFiles = group.totalTransfers;
    co_await withTimeout(JobRunSenders::sendMail(email));
}

QCoro::Task<> sendCompletionMessages(std::shared_ptr<RunContext> context, JobGroupInfo group)
{
    const SettingsState settings = SettingsController::instance().state();
    RunFinishedNotice notice;
    notice.destination = context->destination;
    notice.duration = group.transferTimeDisplay();
    notice.hasErrors = group.errors > 0;
    notice.rcloneJobId = context->rcloneJobId;
    notice.connection = RunKey::connectionIdOf(context->connection);
    notice.jobName = jobNameOf(context->job);
    notice.source = context->source;
    notice.totalBytes = group.totalBytes;
    notice.totalFiles = group.totalTransfers;
    for (const auto &[channel, enabled] : noticeChannels()) {
        if (settings.*enabled)
            co_await withTimeout(JobRunSenders::sendFinished(channel, notice));
    }
}

// What follows a run's completion outside the monitor's callback, so that no slow server holds the
// monitor: the folder clean-up of a rename, then the notices, each with its time-out.
QCoro::Task<> afterCompletion(std::shared_ptr<RunContext> context, std::optional<JobGroupInfo> group)
{
    if (context->removeAfter)
        co_await API::deleteEmptyDirectoryJob(context->removeAfter->fs, context->removeAfter->path, context->ref);
    if (!group)
        co_return;
    scheduleDesktopNotice(*context, *group);
    co_await sendCompletionEmail(context, *group);
    co_await sendCompletionMessages(context, *group);
}

// The run's completion, inside the monitor once the job service has the job's outcome: completes the run's
// row and stamps the job's last execution. The rest is started after it returns.
QCoro::Task<> completeRun(std::shared_ptr<RunContext> context, JobOutcome outcome)
{
    runsInRclone().remove(runKeyOf(context->connection, context->rcloneJobId));
    // A copy: the monitor may still touch its group once the notices go out.
    std::optional<JobGroupInfo> group;
    if (outcome.group)
        group = *outcome.group;
    std::optional<QString> failure;
    if (!outcome.success) {
        // Each file's error, else the group's last error, else why the job service gave the job up.
        failure = group ? jobrun::failureDetails(*group) : QString(u"Failure detail: "_s + outcome.error);
        // A run that did not reach its end (the quit stopped it, rclone ended) says first why, before the
        // files that the end cut short.
        if (group && outcome.end != JobOutcome::End::finished && !group->errorMessage.isEmpty()) {
            const QString why = u"Failure detail: "_s + group->errorMessage;
            if (!failure->startsWith(why))
                failure = why + u'\n' + *failure;
        }
        appLogError(u"Job \""_s + jobNameOf(context->job) + u"\" ended with an error: "_s
                    + failure->section(u'\n', 0, 0));
    }

    // A run that did not reach its end (rclone ended, the application quit, the user cancelled it, or rclone was
    // told to stop it by anyone: the web route, chat control, rclone itself) keeps what was done by then, not
    // what it set out to do.
    const bool reachedEnd = outcome.end == JobOutcome::End::finished && !(group && group->isCancelJob())
        && !(group && !outcome.success && jobrun::leftFilesUntried(*group));
    runrecord::RunEnd end;
    end.failed = failure.has_value();
    end.failure = failure.value_or(QString());
    end.elapsedSeconds = group ? jobrun::elapsedSeconds(*group) : 0;
    if (context->followedOn && outcome.status && outcome.status->startTime && outcome.status->endTime) {
        const std::optional<qint64> started = msecsOfIsoTime(*outcome.status->startTime);
        const std::optional<qint64> ended = msecsOfIsoTime(*outcome.status->endTime);
        if (started && ended && *ended >= *started)
            end.elapsedSeconds = (*ended - *started) / 1000;
    }
    end.bytes = group ? (reachedEnd ? group->totalBytes : group->bytes) : 0;
    end.files = group ? (reachedEnd ? group->totalTransfers : group->transfers) : 0;
    co_await runrecord::complete(context->historyId, context->job.get(Job::id), end);

    // The limit is given back once the run has ended and is recorded, never before.
    if (context->bandwidthHold)
        co_await JobBandwidth::instance().release(*std::exchange(context->bandwidthHold, std::nullopt));
    // Recorded: a next start has nothing of it to take over (one that finds it recorded leaves it).
    runhandover::dropGoingOn(context->historyId);

    QTimer::singleShot(0, QCoreApplication::instance(), [context, group] { afterCompletion(context, group); });
}

// on: the connection to run on; none: the selected one.
QCoro::Task<RunJobAnswer> startRun(PreparedRun run, std::optional<ConnectionInfo> on)
{
    const std::shared_ptr<RunContext> context = run.context;
    // The run is recorded before rclone is asked for it: a run whose record cannot be written (a full
    // disk, a file that cannot be written) is not started, and whoever asked for it is told at once.
    const runrecord::Opened opened
        = co_await runrecord::open(context->job, context->execution, Clock::instance().now());
    if (!opened.ok())
        co_return RunJobAnswer { RunStart::notRecorded, opened.error };
    context->historyId = opened.historyId;
    context->startTime = opened.startTime;

    context->connection = on ? std::optional<ConnectionInfo>(ConnectionController::instance().currentOf(*on))
                             : ConnectionController::instance().selectedConnection();
    // Kept on disk from the moment it is asked for, before rclone is asked anything: a process killed before it
    // reads rclone's answer leaves the run, and its limit, to the take-over, which finds the job rclone started
    // for it, or records that none was started.
    // rclone's clock, not the application's: the take-over compares it with rclone's start of the job.
    const QString requestTime = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const qint64 rclonePid
        = context->connection && context->connection->isInternal ? EmbeddedRcloneManager::instance().processId() : 0;
    const auto requestedRun = [&context, requestTime, rclonePid] {
        JobGoingOn requested = goingOnOf(*context);
        requested.requestTime = requestTime;
        requested.rclonePid = rclonePid;
        return requested;
    };
    const auto keepRequested = [&requestedRun] { runhandover::keepRequested(requestedRun()); };
    keepRequested();
    // rclone takes no bandwidth limit from a job's options: the job's one becomes rclone's own while it
    // runs. A limit rclone refuses refuses the run, which would otherwise go on at full speed.
    QString limitRefusal;
    if (context->bandwidthLimit) {
        const JobBandwidth::HoldAnswer held
            = co_await JobBandwidth::instance().hold(context->connection, *context->bandwidthLimit);
        context->bandwidthHold = held.id;
        if (!context->bandwidthHold)
            limitRefusal = AppLocalizations::of(nullptr)->runBandwidthRefused(*context->bandwidthLimit, held.error);
    }
    JobStartAnswer answer = JobStartAnswer::failed();
    if (limitRefusal.isEmpty()) {
        // With the limit it holds now, given back by whoever ends the run.
        if (context->bandwidthHold)
            keepRequested();
        answer = co_await run.send(context->connection);
    }
    const qint64 rcloneJobId = answer.id();
    if (rcloneJobId < 0) {
        runhandover::dropGoingOn(context->historyId);
        if (context->bandwidthHold)
            co_await JobBandwidth::instance().release(*std::exchange(context->bandwidthHold, std::nullopt));
        // rclone refused the job or could not be reached (API has reported it): the run is recorded
        // as failed, so that it does not vanish from the history. One that found no rclone says so, as the
        // status bar does.
        QString reason = limitRefusal;
        if (reason.isEmpty() && answer.outcome == JobStartAnswer::Outcome::refused) {
            reason = AppLocalizations::of(nullptr)->runJobNotAcceptedStatus(answer.statusCode);
        } else if (reason.isEmpty()) {
            const bool runs = co_await selectedRcloneRuns();
            reason = runs ? AppLocalizations::of(nullptr)->runJobNotAccepted()
                          : AppLocalizations::of(nullptr)->rcloneNotRunning();
        }
        const QString word = JobGroupTypes::displayWord(context->groupType);
        appLogError(word + u" failed: jobId is -1"_s);
        runrecord::RunEnd refusedEnd;
        refusedEnd.failed = true;
        refusedEnd.failure = u"Failure detail: "_s + reason;
        co_await runrecord::complete(context->historyId, std::nullopt, refusedEnd);
        co_return RunJobAnswer { RunStart::refused, reason };
    }

    context->rcloneJobId = rcloneJobId;
    runsInRclone().insert(runKeyOf(context->connection, rcloneJobId), context);
    // Kept on disk while it goes on, so that a next start finds it even if this process is killed.
    runhandover::keepGoingOn(requestedRun());

    JobStatusFetchOptions options;
    options.connection = context->connection;
    options.dstRemote = context->destination;
    options.jobGroupVisible = SettingsController::instance().state().showSyncJobs;
    // Every type carries the saved job, so the saved group and a retry from the transfer tab know it.
    options.jobManagerJobId = context->job.get(Job::id);
    options.jobName = context->job.get(Job::title).value_or(QString());
    options.bandwidthLimit = context->bandwidthLimit;
    const QStringList refresh { context->refreshFolder };
    JobService::OutcomeCallback complete
        = [context](JobOutcome outcome) { return completeRun(context, std::move(outcome)); };
    co_await JobService::follow(rcloneJobId, refresh, context->groupType, context->source, std::move(options),
                                std::move(complete));
    sendStartNotices(context);
    co_return RunJobAnswer { RunStart::started, {} };
}

QVariant flagValue(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == u"true"_s)
        return true;
    if (lower == u"false"_s)
        return false;
    static const QRegularExpression integer(uR"(^[+-]?(0[xX][0-9a-fA-F]+|\d+)$)"_s);
    if (integer.match(text).hasMatch()) {
        QString digits = text;
        const bool negative = digits.startsWith(u'-');
        if (digits.startsWith(u'-') || digits.startsWith(u'+'))
            digits.remove(0, 1);
        bool ok = false;
        const qint64 value = digits.startsWith(u"0x"_s, Qt::CaseInsensitive) ? digits.mid(2).toLongLong(&ok, 16)
                                                                             : digits.toLongLong(&ok, 10);
        if (ok)
            return negative ? -value : value;
    }
    static const QRegularExpression number(uR"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"_s);
    if (number.match(text).hasMatch())
        return text.toDouble();
    if (text == u"NaN"_s)
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"Infinity"_s || text == u"+Infinity"_s)
        return std::numeric_limits<double>::infinity();
    if (text == u"-Infinity"_s)
        return -std::numeric_limits<double>::infinity();
    return text;
}

} // namespace

QList<std::pair<QString, QVariant>> parseCustomFlags(const QString &text)
{
    QList<std::pair<QString, QVariant>> flags;
    const auto set = [&flags](const QString &name, const QVariant &value) {
        for (auto &flag : flags) {
            if (flag.first == name) {
                flag.second = value;
                return;
            }
        }
        flags.append({ name, value });
    };
    static const QRegularExpression blanks(u"\\s+"_s);
    const QStringList tokens = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens[i];
        if (!token.startsWith(u"--"_s))
            continue;
        QString name = token.mid(2);
        // "--name=value" is one flag with its value, as rclone reads it on a command line.
        if (const qsizetype equals = name.indexOf(u'='); equals > 0) {
            set(name.left(equals), flagValue(name.mid(equals + 1)));
            continue;
        }
        if (name.isEmpty())
            continue;
        if (i + 1 >= tokens.size() || tokens[i + 1].startsWith(u"--"_s)) {
            set(name, true);
            continue;
        }
        set(name, flagValue(tokens[++i]));
    }
    return flags;
}

QCoro::Task<bool> runJob(std::optional<Job> job, ViewRef ref, RunExecution execution, bool withResync,
                         std::optional<ConnectionInfo> connection)
{
    const RunJobAnswer answer
        = co_await startJobRun(std::move(job), std::move(ref), execution, withResync, std::move(connection));
    co_return answer.result == RunStart::started;
}

QCoro::Task<RunJobAnswer> startJobRun(std::optional<Job> job, ViewRef ref, RunExecution execution, bool withResync,
                                      std::optional<ConnectionInfo> connection)
{
    const RunJobAnswer refused { RunStart::refused, {} };
    if (!job)
        co_return refused;
    const std::optional<qint64> id = job->get(Job::id);
    const bool guarded = id && *id > 0;
    const QString alreadyRunning
        = AppLocalizations::of(nullptr)->jobAlreadyRunning(job->get(Job::title).value_or(QString()));
    if (guarded) {
        if (jobsBeingStarted().contains(*id)) {
            showMainPageSnackBar(alreadyRunning);
            co_return refused;
        }
        jobsBeingStarted().insert(*id);
        const DbResult<bool> running = co_await History::isJobRunning(*id);
        if (running && running.value()) {
            jobsBeingStarted().remove(*id);
            showMainPageSnackBar(alreadyRunning);
            co_return refused;
        }
    }
    RunJobAnswer started = refused;
    const JobTypeCode type = job->typeCode();
    if ((type == JobTypeCode::sync || type == JobTypeCode::bisync || type == JobTypeCode::copy)
        && remoteTypeOf(job->get(Job::srcRemote).value_or(QString())) == u"lumafold"_s) {
        // The photo library is no rclone remote: its photos are copied one by one.
        started = co_await icloudjob::runICloudSyncJob(*job, execution);
    } else if (QString why; const std::optional<PreparedRun> run = prepare(*job, ref, execution, withResync, &why)) {
        // The scheduler, the window's Run, a batch and the chat control all run a saved job only as far as its
        // change through the web would reach: a row stored by any door is judged again where it is run.
        QString placeRefusal;
        if (JobRunHooks::placeRefusal)
            placeRefusal = co_await JobRunHooks::placeRefusal(*job, connection);
        if (placeRefusal.isEmpty()) {
            started = co_await startRun(*run, std::move(connection));
        } else {
            appLogError(u"Job \""_s + job->get(Job::title).value_or(QString()) + u"\" cannot be run: "_s
                        + placeRefusal);
            started = RunJobAnswer { RunStart::notPrepared, placeRefusal };
        }
    } else if (!why.isEmpty()) {
        started = RunJobAnswer { RunStart::notPrepared, why };
    }
    if (guarded)
        jobsBeingStarted().remove(*id);
    co_return started;
}

QCoro::Task<> runSyncAndShowSnackBar(ViewRef context, ViewRef ref, std::optional<Job> job,
                                     std::optional<QList<Job>> children, bool withResync)
{
    const bool oneToMany = children && !children->isEmpty();
    if (job && JobRunHooks::logUsageEvent) {
        const auto typeOf = [](const std::optional<QString> &name) {
            return name ? FetchRemoteList::instance().getRemoteType(*name).value_or(QString()) : QString();
        };
        JobRunHooks::logUsageEvent(u"on_run_sync"_s,
                                   { { u"src"_s, typeOf(job->get(Job::srcRemote)) },
                                     { u"dst"_s, typeOf(job->get(Job::dstRemote)) },
                                     { u"1_to_n"_s, oneToMany } });
    }
    // Why a run did not start is said where Run was pressed; a run that could not be recorded has told the
    // main page, and one already running too.
    QStringList notStarted;
    const auto noteAnswer = [&notStarted](const Job &run, const RunJobAnswer &answer) {
        if (answer.result == RunStart::started || answer.result == RunStart::notRecorded || answer.reason.isEmpty())
            return;
        notStarted << AppLocalizations::of(nullptr)->runNotStarted(run.get(Job::title).value_or(QString()),
                                                                   answer.reason);
    };
    const RunJobAnswer answer = co_await startJobRun(job, ref, RunExecution::manual, withResync);
    if (job)
        noteAnswer(*job, answer);
    if (oneToMany) {
        for (const Job &child : *children)
            noteAnswer(child, co_await startJobRun(child, ref, RunExecution::manual, withResync));
    }
    if (!notStarted.isEmpty()) {
        const QString text = notStarted.join(u'\n');
        if (context.mounted())
            CoreUi::instance().showSnackBarIn(context, text, 8000);
        else
            showMainPageSnackBar(text);
    }
    if (answer.result != RunStart::started || !job)
        co_return;
    if (context.mounted())
        CoreUi::instance().closeTopRoute(context);
    if (context.mounted()) {
        const AppLocalizations *l10n = AppLocalizations::of(context.view());
        CoreUi::instance().showSnackBar(l10n->jobStartedMessage(job->get(Job::title).value_or(QString())), 3000);
    }
}

namespace jobrun {

std::optional<SavedRunGoingOn> handOverRun(const std::optional<ConnectionInfo> &connection, qint64 rcloneJobId)
{
    const std::shared_ptr<RunContext> context = runsInRclone().take(runKeyOf(connection, rcloneJobId));
    if (!context)
        return std::nullopt;
    // The hand-over's own file names it from now on.
    runhandover::dropGoingOn(context->historyId);
    return savedRunOfContext(*context);
}

bool followsRun(const std::optional<ConnectionInfo> &connection, qint64 rcloneJobId)
{
    return runsInRclone().contains(runKeyOf(connection, rcloneJobId));
}

QCoro::Task<> followOn(SavedRunGoingOn run, qint64 rcloneJobId, JobStatusFetchOptions options,
                       std::optional<quint64> hold)
{
    auto context = std::make_shared<RunContext>();
    // The saved job as it is now, for its title and notices; one deleted meanwhile keeps what the run knew.
    Job job;
    if (run.savedJobId) {
        const auto saved = co_await Job::get(*run.savedJobId);
        if (saved && saved.value().get(Job::id))
            job = saved.value();
    }
    if (!job.get(Job::id)) {
        if (run.savedJobId)
            job.set(Job::id, *run.savedJobId);
        job.set(Job::title, run.title);
        job.set(Job::type, qint64(run.runType));
    }
    context->job = job;
    context->ref = ViewRef::mainPage();
    context->execution = run.execution;
    context->type = JobTypeCode(run.runType);
    context->groupType = run.groupType;
    context->source = run.source;
    context->destination = run.destination;
    context->refreshFolder = run.refreshFolder;
    context->historyId = run.historyId;
    context->rcloneJobId = rcloneJobId;
    context->startTime = run.startTime;
    context->bandwidthHold = hold;
    context->connection = options.connection;
    context->followedOn = true;
    runsInRclone().insert(runKeyOf(context->connection, rcloneJobId), context);
    appLogInfo(u"Job \""_s + run.title + u"\" goes on in rclone: followed to its end"_s);
    const QStringList refresh { context->refreshFolder };
    JobService::OutcomeCallback complete
        = [context](JobOutcome outcome) { return completeRun(context, std::move(outcome)); };
    co_await JobService::follow(rcloneJobId, refresh, context->groupType, context->source, std::move(options),
                                std::move(complete));
}

DeletingEnds deletingEnds(const Job &job)
{
    const JobTypeCode type = job.typeCode();
    // New Folder and Copy take nothing away.
    return { type == JobTypeCode::bisync || type == JobTypeCode::move || type == JobTypeCode::rename
                 || type == JobTypeCode::delete_,
             type == JobTypeCode::sync || type == JobTypeCode::bisync };
}

std::optional<RootRefusedEnd> rootRefusedEnd(const Job &job)
{
    const DeletingEnds ends = deletingEnds(job);
    const bool atDestination = ends.destination;
    const bool atSource = ends.source;
    const auto check = [](const std::optional<QString> &remote, const std::optional<QString> &path,
                          bool isSource) -> std::optional<RootRefusedEnd> {
        const QString name = remote.value_or(QString());
        const QString where = path.value_or(QString());
        const RootRefusal refusal = rootRefusal(name, where);
        if (refusal == RootRefusal::none)
            return std::nullopt;
        return RootRefusedEnd { refusal, isSource, makeFsString(name, where).fs };
    };
    if (atDestination) {
        if (auto refused = check(job.get(Job::dstRemote), job.get(Job::dstPath), false))
            return refused;
    }
    if (atSource)
        return check(job.get(Job::srcRemote), job.get(Job::srcPath), true);
    return std::nullopt;
}

std::optional<JobDryRunCommand> dryRunCommand(const Job &job, const QString &configPath, QString *error)
{
    const JobTypeCode type = job.typeCode();
    if (type != JobTypeCode::sync && type != JobTypeCode::bisync && type != JobTypeCode::copy
        && type != JobTypeCode::move) {
        *error = AppLocalizations::of(nullptr)->dryRunOnlyTransferJobs();
        return std::nullopt;
    }
    const auto srcRemote = job.get(Job::srcRemote);
    const auto dstRemote = job.get(Job::dstRemote);
    if (!runnerNamesRemote(srcRemote) || !runnerNamesRemote(dstRemote)) {
        *error = AppLocalizations::of(nullptr)->dryRunEndMissing();
        return std::nullopt;
    }
    if (const std::optional<RootRefusedEnd> refused = rootRefusedEnd(job)) {
        *error = rootRefusalText(*refused, type);
        return std::nullopt;
    }
    const std::optional<RunOptions> options = readRunOptions(job.get(Job::configJson), type, error);
    if (!options)
        return std::nullopt;
    if ((type == JobTypeCode::sync || type == JobTypeCode::bisync) && !options->createEmptyDir) {
        *error = AppLocalizations::of(nullptr)->dryRunNoCreateEmptyDir();
        return std::nullopt;
    }
    const FsString src = makeFsString(*srcRemote, job.get(Job::srcPath).value_or(QString()));
    const FsString dst = makeFsString(*dstRemote, job.get(Job::dstPath).value_or(QString()));
    JobDryRunCommand run;
    switch (type) {
    case JobTypeCode::copy:
        run.command = u"copy"_s;
        run.type = JobGroupType::copy;
        break;
    case JobTypeCode::move:
        run.command = u"move"_s;
        run.type = JobGroupType::move;
        break;
    case JobTypeCode::bisync:
        run.command = u"bisync"_s;
        run.type = JobGroupType::sync;
        break;
    default:
        run.command = u"sync"_s;
        run.type = JobGroupType::sync;
        break;
    }
    run.positionals = QStringList { src.fs, dst.fs };
    QStringList &args = run.args;
    args << u"--transfers="_s + QString::number(options->transfers)
         << u"--multi-thread-streams="_s + QString::number(options->multiThreadStreams)
         << u"--checkers="_s + QString::number(options->checkers) << u"--retries="_s + QString::number(options->retries)
         << u"--use-json-log=true"_s << u"--log-level=NOTICE"_s;
    if (!configPath.isEmpty())
        args << u"--config="_s + configPath;
    if (options->checkSum)
        args << u"--checksum"_s;
    // A move creates the source's empty folders as its request does; the others follow the configuration.
    if (type == JobTypeCode::move || options->createEmptyDir.value_or(true))
        args << u"--create-empty-src-dirs"_s;
    if (type == JobTypeCode::bisync) {
        if (options->resync)
            args << u"--resync"_s;
        if (options->force)
            args << u"--force"_s;
    }
    if (options->maxAge)
        args << u"--max-age="_s + *options->maxAge;
    if (options->maxDepth)
        args << u"--max-depth="_s + *options->maxDepth;
    if (options->maxSize)
        args << u"--max-size="_s + *options->maxSize + u"M"_s;
    for (const QString &rule : options->excludeRules)
        args << u"--exclude="_s + rule;
    for (const auto &[name, value] : options->customFlags) {
        if (value.typeId() == QMetaType::Bool)
            args << (value.toBool() ? QString(u"--"_s + name) : QString(u"--"_s + name + u"=false"_s));
        else
            args << u"--"_s + name + u"="_s + value.toString();
    }
    return run;
}

JobDesktopNotice desktopNotice(const AppLocalizations &l10n, const Job &job, const QString &source,
                               const QString &destination, RunExecution execution, const JobGroupInfo &group)
{
    const JobTypeCode type = job.typeCode();
    JobDesktopNotice notice;
    notice.title = job.get(Job::title).value_or(completedTitle(l10n, type));
    switch (type) {
    case JobTypeCode::delete_:
        notice.body = l10n.completedDeleteOf(source);
        break;
    case JobTypeCode::rename:
        notice.body = l10n.completedSyncFromTo(destination, source);
        break;
    case JobTypeCode::move:
        notice.body = l10n.completedMoveFromTo(destination, source);
        break;
    case JobTypeCode::newFolder:
        notice.body = l10n.completedSyncFromTo(destination, QString());
        break;
    default:
        notice.body = l10n.completedSyncFromTo(destination, source);
        break;
    }
    notice.body += u'\n';
    notice.statusLine = l10n.status() + u": "_s + (group.errors != 0 ? l10n.error() : l10n.success()) + u'\n';
    notice.filesLine = l10n.files() + u": "_s + QString::number(group.transfers) + u" / "_s
        + QString::number(group.totalTransfers) + u'\n';
    notice.bytesLine = l10n.bytes() + u": "_s + QString::number(group.totalBytes) + u'\n';
    notice.executionLine = l10n.executionType() + u' '
        + (execution == RunExecution::scheduled ? l10n.scheduled() : l10n.manual()) + u'\n';
    notice.groupId = group.jobGroupId;
    notice.groupStart = group.startTime;
    return notice;
}

QString failureDetails(const JobGroupInfo &group)
{
    QStringList lines;
    for (const TransferredItem &item : group.transferredItems) {
        const QString error = item.error.value_or(QString());
        if (!error.isEmpty())
            lines << item.name.value_or(QString()) + u" : "_s + error;
    }
    if (lines.isEmpty())
        return u"Failure detail: "_s + group.errorMessage;
    return lines.join(u'\n');
}

bool leftFilesUntried(const JobGroupInfo &group)
{
    QSet<QString> arrived;
    QSet<QString> failed;
    for (const TransferredItem &item : group.transferredItems) {
        if (item.checked.value_or(false))
            continue;
        const QString name = item.name.value_or(QString());
        if (item.error.value_or(QString()).isEmpty())
            arrived.insert(name);
        else
            failed.insert(name);
    }
    failed.subtract(arrived);
    return group.transfers + qint64(failed.size()) < group.totalTransfers;
}

qint64 elapsedSeconds(const JobGroupInfo &group)
{
    return group.transferTime > 0 ? jsonnumber::truncated(group.transferTime).value_or(0) : 0;
}

bool mailedForSize(const SettingsState &settings, qint64 totalBytes)
{
    if (settings.notifyOnlyForJobsLargerThan <= 0)
        return true;
    const qint64 threshold = qint64(settings.notifyOnlyForJobsLargerThan) * byteCount(settings.notifyOnlyForJobsUnit);
    return threshold <= 0 || totalBytes >= threshold;
}

RunMailOutcome emailOutcome(const JobGroupInfo &group)
{
    if (group.isCancelJob())
        return RunMailOutcome::cancelled;
    if (group.errors < 1)
        return RunMailOutcome::success;
    if (group.totalTransfers < 1)
        return RunMailOutcome::failed;
    if (group.transfers > 0 && group.transfers < group.totalTransfers)
        return RunMailOutcome::partial;
    return RunMailOutcome::failed;
}

void setNoticeTimeout(int msecs)
{
    g_noticeTimeoutMs = msecs;
}

} // namespace jobrun
