/*
 * Works out, step by step, what a batch job would do and keeps one result per step. startDryRun
 * walks the steps in order, and dryRunStep resolves the variables and picks a handler by type.
 * Some handlers describe the step from its parameters alone, while others list folders or run an
 * rclone command through API, whose log parseDryRunResponse turns into a status, a summary and
 * statistics. results runs parallel to m_steps, so one index serves both, and changed is emitted
 * after each update of it. A failure under the stop policy marks the remaining steps as skipped.
 */
#include "controller/batch/BatchDryRun.h"

#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/batch/BatchTreeListing.h"
#include "controller/rc/API.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "util/RemotePath.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Detail texts of dryRunDelete, one for each kind of refusal that batchopts::deletionRefusal
// reports.
const QString kDryRunRootRefused = u"Refusing to delete at the root of the remote: the path is empty"_s;
const QString kDryRunAboveRootRefused = u"Refusing to delete above the root of the remote: the path climbs out of it"_s;

// The arguments the runner's transfer options give on rclone's command line.
QStringList transferArgs(const BatchDryRun::Params &params, const QString &configPath)
{
    // parseDryRunResponse depends on the last three arguments: it reads JSON records, and at log
    // level NOTICE rclone would drop its statistics, which it logs at INFO unless told otherwise.
    // With --retries=1 rclone makes a single attempt, whatever retry count the step has.
    QStringList args { u"--transfers="_s + QString::number(batchopts::intParam(params, u"_transfers"_s, 4)),
                       u"--multi-thread-streams=4"_s,
                       u"--checkers="_s + QString::number(batchopts::intParam(params, u"_checkers"_s, 8)),
                       u"--retries=1"_s,
                       u"--use-json-log=true"_s,
                       u"--log-level=NOTICE"_s,
                       u"--stats-log-level=NOTICE"_s };
    // Without this argument rclone looks for its configuration file by its own rules.
    if (!configPath.isEmpty())
        args << u"--config="_s + configPath;
    if (batchopts::checksumSwitch(params))
        args << u"--checksum"_s;
    // Each rule becomes its own --exclude argument; a step without rules adds none.
    for (const QString &rule : batchopts::buildExcludeRules(params).value_or(QStringList()))
        args << u"--exclude="_s + rule;
    return args;
}

} // namespace

// Gives fixed names that do not depend on the language of the interface. The empty string is
// returned only for a value that none of the cases covers.
QString dryRunStatusName(DryRunStatus status)
{
    switch (status) {
    case DryRunStatus::pending:
        return u"pending"_s;
    case DryRunStatus::running:
        return u"running"_s;
    case DryRunStatus::success:
        return u"success"_s;
    case DryRunStatus::warning:
        return u"warning"_s;
    case DryRunStatus::failed:
        return u"failed"_s;
    case DryRunStatus::skipped:
        return u"skipped"_s;
    }
    return QString();
}

// Fills results with one placeholder per step before anything runs, so that startDryRun can use
// results.at(i) for each index of m_steps.
BatchDryRun::BatchDryRun(QList<BatchStep> steps, ViewRef view, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_view(std::move(view))
{
    for (const BatchStep &step : std::as_const(m_steps)) {
        DryRunStepResult result;
        result.id = step.id;
        // The name is taken as typed here, variables included; the result from dryRunStep later
        // replaces it with the resolved one.
        result.name = step.parameters.value(u"_name"_s);
        if (result.name.isEmpty())
            result.name = BatchCatalogue::stepTypeName(step.type, l10n());
        result.type = step.type;
        result.summary = u"Waiting..."_s;
        results.append(result);
    }
}

// Looks the texts up through the view on each call instead of keeping them. The lookup must give
// an object, because the pointer is dereferenced at once.
const AppLocalizations &BatchDryRun::l10n() const
{
    return *AppLocalizations::of(m_view.view());
}

// Builds a failed result with a single detail line and no statistics. The duration stays unset
// here, as startDryRun measures it for each result.
DryRunStepResult BatchDryRun::failed(const QString &id, const QString &name, BatchStepType type, const QString &summary,
                                     const QString &detail) const
{
    return { id, name, type, DryRunStatus::failed, summary, { detail }, {}, {} };
}

// Runs the steps strictly one after another; the next begins only when the result of the current
// one is stored. The status failed is the only one that can end the loop early, and only under the
// stop policy, so a warning lets the preview go on.
QCoro::Task<> BatchDryRun::startDryRun()
{
    isRunning = true;
    startTime = QDateTime::currentDateTime();
    Q_EMIT changed();
    for (int i = 0; i < m_steps.size(); ++i) {
        // Cancelling is noticed only between steps: the step in progress finishes and its result
        // is kept. Steps not reached keep their placeholder, and the code after the loop still
        // ends the run.
        if (isCancelled)
            break;
        currentStepIndex = i;
        selectedStepIndex = i;
        // Starts from the stored entry so that id, name and type survive, and clears what an
        // earlier run may have left in it.
        DryRunStepResult running = results.at(i);
        running.status = DryRunStatus::running;
        running.summary = l10n().batchDryRunRunning();
        running.details.clear();
        running.stats.clear();
        running.duration = {};
        results[i] = running;
        Q_EMIT changed();
        // Comes after changed, when results and both indexes already describe the running step.
        Q_EMIT stepStarted(i);

        QElapsedTimer timer;
        timer.start();
        DryRunStepResult result = co_await dryRunStep(m_steps.at(i));
        // Nanoseconds become whole microseconds: 2,500,900 ns gives 2500. The time includes
        // waiting for listings and for rclone.
        result.duration = std::chrono::microseconds(timer.nsecsElapsed() / 1000);
        // The view may have gone away during the wait. The coroutine then ends at once, without
        // storing the result or emitting a signal. A dry run started without a view has nothing to
        // lose and goes on.
        if (!m_view.isNone() && !m_view.mounted())
            co_return;
        results[i] = result;
        Q_EMIT changed();
        // The policy is read from the parameters as stored in the job, before any variable is
        // resolved.
        if (result.status == DryRunStatus::failed
            && batchopts::errorPolicy(m_steps.at(i).parameters) == batchopts::ErrorPolicy::stop) {
            // If step 1 of steps 0 to 4 fails, steps 2, 3 and 4 are marked here. They would
            // otherwise keep their waiting text after the run has ended.
            for (int j = i + 1; j < results.size(); ++j) {
                DryRunStepResult skipped = results.at(j);
                skipped.status = DryRunStatus::skipped;
                skipped.summary = l10n().batchDryRunSkippedPrevFailed();
                skipped.details.clear();
                skipped.stats.clear();
                skipped.duration = {};
                results[j] = skipped;
                Q_EMIT changed();
            }
            break;
        }
    }
    // Repeats the test for a loop that ended without passing the one above, as with an empty job
    // or a cancel before the first step.
    if (!m_view.isNone() && !m_view.mounted())
        co_return;
    isRunning = false;
    endTime = QDateTime::currentDateTime();
    Q_EMIT changed();
}

// Resolves the parameters once, so that the handlers work with final texts. The step is taken by
// value because the coroutine can be suspended, and a reference might not outlive the wait.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunStep(BatchStep step)
{
    // This context is new and holds no step results. System variables are therefore replaced,
    // while references to step outputs stay as written and are found below. execution_start gives
    // the moment this step's preview began.
    const BatchContext context;
    Params params;
    for (auto it = step.parameters.begin(); it != step.parameters.end(); ++it)
        params.insert(it.key(), VariableResolver::resolve(it.value(), context));
    QString name = params.value(u"_name"_s);
    if (name.isEmpty())
        name = BatchCatalogue::stepTypeName(step.type, l10n());
    // Gathers each reference once, in order of first appearance, over all parameters including the
    // name and the options. A single one is enough to keep the step from its handler, since a path
    // that still contains braces would make the preview meaningless.
    QStringList unresolved;
    for (const QString &value : std::as_const(params)) {
        for (const QString &reference : VariableResolver::stepReferences(value)) {
            if (!unresolved.contains(reference))
                unresolved << reference;
        }
    }
    if (!unresolved.isEmpty())
        co_return dryRunWithUnresolvedVars(step.id, name, step.type, params, unresolved);

    // copy, copyFolder, sync and move share one handler and differ in the operation passed to it.
    // A rename has its own handler, which does not call rclone, and copyFile needs one because its
    // destination may be a folder or a file name.
    switch (step.type) {
    case BatchStepType::mkdir:
        co_return dryRunMkdir(step.id, name, params);
    case BatchStepType::copy:
    case BatchStepType::copyFolder:
        co_return co_await dryRunCopyOrSync(step.id, name, step.type, params, u"copy"_s);
    case BatchStepType::copyFile:
        co_return co_await dryRunCopyFiles(step.id, name, params);
    case BatchStepType::sync:
        co_return co_await dryRunCopyOrSync(step.id, name, step.type, params, u"sync"_s);
    case BatchStepType::check:
        co_return co_await dryRunCheck(step.id, name, params);
    case BatchStepType::move:
        co_return co_await dryRunCopyOrSync(step.id, name, step.type, params, u"move"_s);
    case BatchStepType::rename:
        co_return dryRunRename(step.id, name, params);
    case BatchStepType::delete_:
    case BatchStepType::deleteFile:
    case BatchStepType::purge:
        co_return co_await dryRunDelete(step.id, name, step.type, params);
    case BatchStepType::rmdirs:
        co_return dryRunRmdirs(step.id, name, params);
    case BatchStepType::filelist:
        co_return dryRunFilelist(step.id, name, params);
    case BatchStepType::sleep:
        co_return dryRunSleep(step.id, name, params);
    }
    // Reached only for a type that none of the cases handles; the step then fails instead of
    // passing as previewed.
    co_return failed(step.id, name, step.type, l10n().batchDryRunError(u"Unknown step type"_s),
                     l10n().batchDryRunException(u"Unknown step type"_s));
}

// Previous steps produce no real outputs in a dry run, so such a step cannot be previewed. The
// status is warning and not failed, which keeps the stop policy from skipping the steps after it.
DryRunStepResult BatchDryRun::dryRunWithUnresolvedVars(const QString &id, const QString &name, BatchStepType type,
                                                       const Params &params, const QStringList &unresolved) const
{
    QStringList details { l10n().batchDryRunUsesOutputVars(), QString() };
    for (const QString &reference : unresolved)
        details << u"  "_s + reference;
    details << QString() << l10n().batchDryRunResolvedParams();
    for (auto it = params.begin(); it != params.end(); ++it) {
        // Keys that begin with an underscore, such as _name or _transfers, are settings of the
        // step and are left out, as are empty values.
        if (!it.key().startsWith(u'_') && !it.value().isEmpty())
            details << u"  "_s + it.key() + u": "_s + it.value();
    }
    return { id, name, type, DryRunStatus::warning, l10n().batchDryRunSkippedUsesVars(), details, {}, {} };
}

// Compares the two folders for real, as comparing is all that a check step does. Equal folders
// give success, differences give warning, and a comparison that could not be made gives failed.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunCheck(QString id, QString name, Params params)
{
    if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
        co_return failed(id, name, BatchStepType::check, l10n().batchDryRunMissingRequiredParams(),
                         l10n().batchDryRunSrcDstRequired());
    // These two texts serve only the messages; the comparison receives each remote and path
    // separately.
    const QString src = makeFsString(params.value(u"src_remote"_s), params.value(u"src_path"_s)).fs;
    const QString dst = makeFsString(params.value(u"dst_remote"_s), params.value(u"dst_path"_s)).fs;
    const BatchComparison comparison
        = co_await compareBatchFolders(params.value(u"src_remote"_s), params.value(u"src_path"_s),
                                       params.value(u"dst_remote"_s), params.value(u"dst_path"_s));
    if (!comparison.ok) {
        // No comparison is no proof that the folders match.
        co_return failed(id, name, BatchStepType::check, l10n().batchDryRunCheckFailed(comparison.error),
                         l10n().batchDryRunErrorComparison(comparison.error));
    }
    const QStringList &missingOnSrc = comparison.missingOnSrc;
    const QStringList &missingOnDst = comparison.missingOnDst;
    // The order is missing on the source, missing on the destination, then differing. With 2, 1
    // and 3 entries the difference count is 6.
    const QStringList paths = missingOnSrc + missingOnDst + comparison.differ;
    // The keys, with status added below, are the output names that VariableResolver offers for a
    // check step, apart from is_success. Differing files appear in the count and in the details
    // but have no list of their own.
    QVariantMap stats { { u"difference_count"_s, qint64(paths.size()) },
                        { u"missing_on_src"_s, missingOnSrc.join(u", "_s) },
                        { u"missing_on_dst"_s, missingOnDst.join(u", "_s) },
                        { u"src_path"_s, params.value(u"src_path"_s) },
                        { u"dst_path"_s, params.value(u"dst_path"_s) } };
    if (paths.isEmpty()) {
        stats.insert(u"status"_s, u"ok"_s);
        co_return DryRunStepResult { id,
                                     name,
                                     BatchStepType::check,
                                     DryRunStatus::success,
                                     l10n().batchDryRunSourceDestMatch(),
                                     { l10n().batchDryRunNoDifferences(src, dst) },
                                     stats,
                                     {} };
    }
    stats.insert(u"status"_s, u"different"_s);
    QStringList details { l10n().batchDryRunFoundDifferences(paths.size()), u"  "_s + l10n().batchDryRunSource(src),
                          u"  "_s + l10n().batchDryRunDest(dst), QString() };
    // Shows at most 25 paths to keep the details short: with 40 differences, 25 are listed and the
    // line after them speaks of 15 more.
    for (qsizetype i = 0; i < std::min<qsizetype>(paths.size(), 25); ++i)
        details << u"  "_s + paths.at(i);
    if (paths.size() > 25)
        details << u"  "_s + l10n().batchDryRunAndMore(paths.size() - 25);
    // Found differences are a valid answer, so they give a warning and do not set off the stop
    // policy.
    co_return DryRunStepResult { id,
                                 name,
                                 BatchStepType::check,
                                 DryRunStatus::warning,
                                 l10n().batchDryRunDifferencesFound(paths.size()),
                                 details,
                                 stats,
                                 {} };
}

// Describes the rename from its parameters alone. rclone is not asked, so success says that the
// step is complete and not refused, and does not say that the source exists.
DryRunStepResult BatchDryRun::dryRunRename(const QString &id, const QString &name, const Params &params) const
{
    if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
        return failed(id, name, BatchStepType::rename, l10n().batchDryRunMissingRequiredParams(),
                      l10n().batchDryRunSrcDstRequired());
    // A rename runs as a move of its source.
    if (const std::optional<batchopts::TransferRefusal> refusal = batchopts::transferRefusal(u"move"_s, params))
        return failed(id, name, BatchStepType::rename, refusal->message, refusal->message);
    // The new name is what follows the last slash: docs/new.txt gives new.txt, and a path without
    // a slash is used whole.
    const QString dstPath = params.value(u"dst_path"_s);
    return { id,
             name,
             BatchStepType::rename,
             DryRunStatus::success,
             l10n().batchDryRunWouldRenameMove(),
             { l10n().batchDryRunFrom(formatRemotePath(params.value(u"src_remote"_s), params.value(u"src_path"_s))),
               l10n().batchDryRunTo(formatRemotePath(params.value(u"dst_remote"_s), dstPath)) },
             { { u"old_path"_s, params.value(u"src_path"_s) },
               { u"new_path"_s, dstPath },
               { u"target_name"_s, dstPath.section(u'/', -1) } },
             {} };
}

// Names the folder to sweep without looking for empty folders in it. An empty path passes the
// first test, because only the remote is required there, and is left to stepRefusal to judge.
DryRunStepResult BatchDryRun::dryRunRmdirs(const QString &id, const QString &name, const Params &params) const
{
    if (params.value(u"remote"_s).isEmpty())
        return failed(id, name, BatchStepType::rmdirs, l10n().batchDryRunMissingRequiredParams(),
                      l10n().batchDryRunRemoteRequired());
    // The run refuses a sweep from the root: the dry run says so rather than promise it.
    if (const std::optional<QString> refusal = batchopts::stepRefusal(BatchStepType::rmdirs, params))
        return failed(id, name, BatchStepType::rmdirs, *refusal, *refusal);
    // The runner's default: the folder itself goes too when it ends up empty.
    const bool leaveRoot = params.value(u"leave_root"_s, u"false"_s).toLower() == u"true"_s;
    const QString path = formatRemotePath(params.value(u"remote"_s), params.value(u"path"_s));
    return { id,
             name,
             BatchStepType::rmdirs,
             DryRunStatus::success,
             l10n().batchDryRunWouldRemoveEmptyDirs(),
             { l10n().batchDryRunTarget(path), l10n().batchDryRunLeaveRoot(leaveRoot ? u"true"_s : u"false"_s),
               l10n().batchDryRunOnlyEmptyDirsRemoved() },
             { { u"path"_s, path }, { u"leave_root"_s, leaveRoot } },
             {} };
}

// Needs a path as well as a remote, unlike the list and the sweep of empty folders. Whether the
// folder already exists is not looked up.
DryRunStepResult BatchDryRun::dryRunMkdir(const QString &id, const QString &name, const Params &params) const
{
    if (params.value(u"remote"_s).isEmpty() || params.value(u"path"_s).isEmpty())
        return failed(id, name, BatchStepType::mkdir, l10n().batchDryRunMissingRequiredParams(),
                      l10n().batchDryRunRemotePathRequired());
    const QString path = formatRemotePath(params.value(u"remote"_s), params.value(u"path"_s));
    return { id,
             name,
             BatchStepType::mkdir,
             DryRunStatus::success,
             l10n().batchDryRunWouldCreateDir(),
             { l10n().batchDryRunTarget(path) },
             { { u"action"_s, u"create"_s }, { u"path"_s, path } },
             {} };
}

// Reports where and with which pattern the step would list, without listing anything, so no file
// count or size appears in the statistics.
DryRunStepResult BatchDryRun::dryRunFilelist(const QString &id, const QString &name, const Params &params) const
{
    if (params.value(u"remote"_s).isEmpty())
        return failed(id, name, BatchStepType::filelist, l10n().batchDryRunMissingRequiredParams(),
                      l10n().batchDryRunRemoteRequired());
    // The star stands in only when the parameter is absent; a pattern stored as an empty text
    // stays empty.
    const QString pattern = params.value(u"pattern"_s, u"*"_s);
    const QString path = formatRemotePath(params.value(u"remote"_s), params.value(u"path"_s));
    return { id,
             name,
             BatchStepType::filelist,
             DryRunStatus::success,
             l10n().batchDryRunWouldListFiles(),
             { l10n().batchDryRunTarget(path), l10n().batchDryRunPattern(pattern), l10n().batchDryRunReadOnlyOp() },
             { { u"path"_s, path }, { u"pattern"_s, pattern } },
             {} };
}

// Returns at once and reports the duration in place of waiting for it.
DryRunStepResult BatchDryRun::dryRunSleep(const QString &id, const QString &name, const Params &params) const
{
    const int seconds = batchopts::intParam(params, u"sleep_seconds"_s, 10);
    return { id,
             name,
             BatchStepType::sleep,
             DryRunStatus::success,
             l10n().batchDryRunWouldSleep(seconds),
             { l10n().batchDryRunSleepDuration(seconds), l10n().batchDryRunNoApiCalls() },
             { { u"sleep_seconds"_s, qint64(seconds) } },
             {} };
}

// Runs the rclone command named by operation and lets parseDryRunResponse read the log. type is
// kept beside it because copy and copyFolder share one operation, and the result must carry the
// step's own type. The parameters are copies, since they are still used after the first wait.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunCopyOrSync(QString id, QString name, BatchStepType type, Params params,
                                                            QString operation)
{
    if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
        co_return failed(id, name, type, l10n().batchDryRunMissingSrcDst(), l10n().batchDryRunSrcDstRequired());
    // The run refuses a root where the step deletes; the preview says so before asking rclone anything.
    if (const std::optional<batchopts::TransferRefusal> refusal = batchopts::transferRefusal(operation, params))
        co_return failed(id, name, type, refusal->message, refusal->message);
    // Both ends are whole folders, each given to rclone as one file-system text.
    const QString src = makeFsString(params.value(u"src_remote"_s), params.value(u"src_path"_s)).fs;
    const QString dst = makeFsString(params.value(u"dst_remote"_s), params.value(u"dst_path"_s)).fs;
    const QString configPath = co_await API::getConfigPath();
    QStringList args = transferArgs(params, configPath);
    // Empty source folders belong to the transfer. A move also removes the source folders it
    // leaves empty, hence the extra flag for that operation alone.
    args << u"--create-empty-src-dirs"_s;
    if (operation == u"move"_s)
        args << u"--delete-empty-src-dirs"_s;
    // The same options the runner sends with the job; the request leaves out those that would write or
    // run for real.
    args << batchopts::commandLineFlags(batchopts::buildExtraConfig(params));
    // Whatever is neither sync nor move is grouped as copy, which covers both copy types.
    const JobGroupType group = operation == u"sync"_s ? JobGroupType::sync
        : operation == u"move"_s                      ? JobGroupType::move
                                                      : JobGroupType::copy;
    const QStringList ends { src, dst };
    const CoreCommandResult answer = co_await API::runDryRunWithCoreCommand(operation, ends, args, group, m_view);
    // Only a command that was not sent fails here. One that ran is judged by its log, where an
    // error record or blank output leads to a failed result.
    if (answer.notSent)
        co_return failed(id, name, type, l10n().batchDryRunError(answer.error), answer.error);
    co_return parseDryRunResponse(id, name, type, answer.output, src, dst, operation);
}

// Previews the copy of a single file, or hands a path with a wildcard to the handler for several
// files. For one file the complete destination path is worked out first, because copyto takes its
// second argument as the name of the copy and not as a folder to put it in.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunCopyFiles(QString id, QString name, Params params)
{
    if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
        co_return failed(id, name, BatchStepType::copyFile, l10n().batchDryRunMissingSrcDst(),
                         l10n().batchDryRunSrcDstRequired());
    if (batchopts::containsWildcard(params.value(u"src_path"_s)))
        co_return co_await dryRunCopyFilesWithWildcard(id, name, params);
    // The runner copies the one file to the path below: into an existing folder under its own name.
    const QString srcPath = params.value(u"src_path"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    const QString dstParam = params.value(u"dst_path"_s);
    // A destination that does not look like a file is taken as a folder without asking the remote.
    bool intoFolder = !batchopts::looksLikeFile(dstParam);
    if (!intoFolder) {
        // A folder can have a name that looks like a file, such as backup.old, so the remote
        // decides. No entry, or an entry that is a file, leaves the path as the exact target.
        const FsAndPath where = getFsPath(dstRemote, dstParam);
        const std::optional<FileItem> existing = co_await API::checkFolderExists(where.fs, where.path);
        intoFolder = existing && existing->IsDir;
    }
    const QString dstPath = intoFolder ? batchopts::joinPath(dstParam, batchopts::lastComponent(srcPath)) : dstParam;
    const QString src = makeFsString(params.value(u"src_remote"_s), srcPath).fs;
    const QString dst = makeFsString(dstRemote, dstPath).fs;
    const QString configPath = co_await API::getConfigPath();
    const QStringList args = transferArgs(params, configPath);
    const QStringList ends { src, dst };
    // The command is copyto, yet the result names the operation as copy, which is what the step
    // means to the user.
    const CoreCommandResult answer
        = co_await API::runDryRunWithCoreCommand(u"copyto"_s, ends, args, JobGroupType::copy, m_view);
    if (answer.notSent)
        co_return failed(id, name, BatchStepType::copyFile, l10n().batchDryRunError(answer.error), answer.error);
    co_return parseDryRunResponse(id, name, BatchStepType::copyFile, answer.output, src, dst, u"copy"_s);
}

// Lists the source and matches the names itself instead of running an rclone command. Files are
// not compared with the destination, so a match counts as a file to copy even if the same file is
// already there.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunCopyFilesWithWildcard(QString id, QString name, Params params)
{
    const QString srcRemote = params.value(u"src_remote"_s);
    const auto [base, pattern] = batchopts::parseWildcardPath(params.value(u"src_path"_s));
    const FsAndPath where = getFsPath(srcRemote, base);
    const bool recursive = pattern.contains(u"**"_s);
    // The runner's own walk and match, so that the preview names the files the run copies, in its order.
    const ListingResult listing = co_await listBatchTree(where.fs, where.path, recursive);
    if (!listing.ok)
        co_return failed(id, name, BatchStepType::copyFile, l10n().batchDryRunErrorListingFiles(listing.error),
                         l10n().batchDryRunFailedToListFiles(listing.error));
    QList<FileItem> matched;
    qint64 total = 0;
    for (const WildcardMatch &match : matchWildcard(listing.items, where.path, pattern)) {
        matched << match.item;
        // rclone gives -1 as the size of a file whose size is unknown; counting it as 0 keeps it
        // from lowering the total. Sizes 100, -1 and 50 add up to 150.
        total += std::max<qint64>(match.item.Size, 0);
    }
    QStringList details {
        l10n().batchDryRunSource(formatRemotePath(srcRemote, base)), l10n().batchDryRunPattern(pattern),
        l10n().batchDryRunDest(formatRemotePath(params.value(u"dst_remote"_s), params.value(u"dst_path"_s))),
        l10n().batchDryRunMatchedFiles(matched.size())
    };
    if (!matched.isEmpty()) {
        details << QString();
        // Lists at most 10 files: with 14 matches, 10 are named and 4 are only counted. The total
        // and the statistics still cover all of them.
        for (qsizetype i = 0; i < std::min<qsizetype>(matched.size(), 10); ++i)
            details << u"  "_s + matched.at(i).Name + u" ("_s + FileSizeFormatter::batchFileSize(matched.at(i).Size)
                    + u")"_s;
        if (matched.size() > 10)
            details << u"  "_s + l10n().batchDryRunAndMore(matched.size() - 10);
    }
    // A pattern that matches nothing gives a warning, not a failure, so the stop policy does not
    // end the preview here.
    co_return DryRunStepResult { id,
                                 name,
                                 BatchStepType::copyFile,
                                 matched.isEmpty() ? DryRunStatus::warning : DryRunStatus::success,
                                 matched.isEmpty() ? l10n().batchDryRunNoFilesMatching()
                                                   : l10n().batchDryRunWouldCopyFiles(
                                                       matched.size(), FileSizeFormatter::batchFileSize(total)),
                                 details,
                                 { { u"files_transferred"_s, qint64(matched.size()) },
                                   { u"total_size"_s, total },
                                   { u"dst_path"_s, params.value(u"dst_path"_s) } },
                                 {} };
}

// Previews delete, deleteFile and purge. The place is settled and checked for refusal before
// anything is sent, then the matching rclone command runs with its own arguments. A log is read by
// parseDryRunResponse, and without one the result is built here.
QCoro::Task<DryRunStepResult> BatchDryRun::dryRunDelete(QString id, QString name, BatchStepType type, Params params)
{
    const bool purge = type == BatchStepType::purge;
    // A deleteFile step is reported with the type delete_; only purge keeps its own.
    const BatchStepType resultType = purge ? BatchStepType::purge : BatchStepType::delete_;
    // The same places the runner takes: a delete step also reads src_remote and src_path.
    const bool filesOf = type == BatchStepType::delete_;
    // The two fallbacks differ. src_remote counts only when remote is absent, while src_path wins
    // whenever it is present. A delete step with remote a, src_remote b, path x and src_path y
    // therefore targets a and y.
    const QString remote
        = filesOf && !params.contains(u"remote"_s) ? params.value(u"src_remote"_s) : params.value(u"remote"_s);
    const QString path
        = filesOf && params.contains(u"src_path"_s) ? params.value(u"src_path"_s) : params.value(u"path"_s);
    // A delete step may pass with an empty path, which deletionRefusal then judges; the other two
    // types need a path already here.
    if (remote.isEmpty() || (!filesOf && path.isEmpty()))
        co_return failed(id, name, resultType, l10n().batchDryRunMissingRequiredParams(),
                         l10n().batchDryRunRemotePathRequired());
    const DeletionTarget deletion = deletionTarget(remote, path);
    // This must stay ahead of the command below, so that a refused place is not handed to rclone
    // at all. The summary is the same for both refusals, and the detail tells them apart.
    switch (batchopts::deletionRefusal(params, remote, path)) {
    case batchopts::DeletionRefusal::none:
        break;
    case batchopts::DeletionRefusal::root:
        co_return failed(id, name, resultType, l10n().batchDryRunMissingRequiredParams(), kDryRunRootRefused);
    case batchopts::DeletionRefusal::aboveRoot:
        co_return failed(id, name, resultType, l10n().batchDryRunMissingRequiredParams(), kDryRunAboveRootRefused);
    }
    const QString label = purge ? l10n().batchDryRunPurge() : l10n().delete_();
    const FsAndPath where = deletion.where;
    const QString target = where.fs + where.path;
    const QString configPath = co_await API::getConfigPath();
    // Does not use transferArgs, since a deletion transfers nothing, but asks for the same JSON
    // log and levels because the same parser reads it.
    QStringList args { u"--use-json-log=true"_s, u"--log-level=NOTICE"_s, u"--stats-log-level=NOTICE"_s };
    if (!configPath.isEmpty())
        args << u"--config="_s + configPath;
    QString command = u"delete"_s;
    if (purge) {
        command = u"purge"_s;
    } else if (type == BatchStepType::deleteFile) {
        command = u"deletefile"_s;
    } else {
        // Checkers, exclude rules and further options go only with the plain delete, which selects
        // among the files below its target. purge and deletefile act on exactly the place they are
        // given.
        args << u"--checkers="_s + QString::number(batchopts::intParam(params, u"_checkers"_s, 8));
        for (const QString &rule : batchopts::buildExcludeRules(params).value_or(QStringList()))
            args << u"--exclude="_s + rule;
        // The runner's delete applies the step's filters and limits; "--rmdirs" does not reach it.
        batchopts::OptionList options = batchopts::buildExtraConfig(params);
        options.removeIf([](const auto &entry) { return entry.first == u"rmdirs"_s; });
        args << batchopts::commandLineFlags(options);
    }
    const QStringList targets { target };
    const CoreCommandResult answer
        = co_await API::runDryRunWithCoreCommand(command, targets, args, JobGroupType::delete_, m_view);
    // Output is read even when the command did not succeed, since its error records explain more
    // than a bare failure. The destination is empty because a deletion has none.
    if (!answer.output.isEmpty())
        co_return parseDryRunResponse(id, name, resultType, answer.output, target, QString(), label.toLower());
    const QString shown = formatRemotePath(remote, path);
    // Without output nothing confirms what would be deleted, so even a command that succeeded
    // gives a warning. A failed one gives failed, with its error as the last detail.
    co_return DryRunStepResult { id,
                                 name,
                                 resultType,
                                 answer.ok ? DryRunStatus::warning : DryRunStatus::failed,
                                 l10n().batchDryRunWouldOp(label, shown),
                                 { l10n().batchDryRunOpTarget(label, shown),
                                   answer.ok ? l10n().batchDryRunNoResponseReturned()
                                             : l10n().batchDryRunError(answer.error) },
                                 { { u"action"_s, label.toLower() }, { u"path"_s, shown } },
                                 {} };
}

// Reads the JSON log of an rclone dry run. Counts come from the statistics records where there are
// some, otherwise from the individual messages about skipped operations. Any error record makes
// the step failed, whatever the counts say.
DryRunStepResult BatchDryRun::parseDryRunResponse(const QString &id, const QString &name, BatchStepType type,
                                                  const QString &answer, const QString &source,
                                                  const QString &destination, const QString &operation) const
{
    // Blank output is a failure and not a sign that nothing needs to change, because it shows no
    // evidence either way.
    if (answer.trimmed().isEmpty())
        return failed(id, name, type, l10n().batchDryRunNoResponse(), l10n().batchDryRunNoOutput());
    qint64 bytes = 0, transfers = 0, totalTransfers = 0, deletedDirs = 0, deletes = 0, totalChecks = 0;
    double elapsed = 0;
    bool sawStats = false;
    bool error = false;
    // Without a statistics record the skipped operations are counted one by one.
    qint64 skippedTransfers = 0, skippedDeletes = 0, skippedDirs = 0, skippedBytes = 0, otherChanges = 0;
    QStringList messages;
    for (const QString &piece : extractJsonStrings(answer)) {
        // A piece that does not parse as a JSON object is passed over, so stray text does not
        // spoil the rest of the log.
        const QJsonDocument document = QJsonDocument::fromJson(piece.toUtf8());
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        if (object.contains(u"level"_s)) {
            if (object.contains(u"msg"_s)) {
                const QString message = object.value(u"msg"_s).toString();
                // A record about a file is shown with its name: object a.txt and message "Skipped
                // copy" give "a.txt: Skipped copy".
                messages << (object.contains(u"object"_s) ? object.value(u"object"_s).toString() + u": "_s + message
                                                          : message);
            }
            if (object.value(u"level"_s).toString() == u"error"_s)
                error = true;
            const QString skipped = object.value(u"skipped"_s).toString();
            // In a dry run the skipped field names the operation that rclone would have carried
            // out. Copies and moves, on the server or not, count alike as transfers and add their
            // size; a record without a size adds 0.
            if (skipped == u"copy"_s || skipped == u"move"_s || skipped == u"server side copy"_s
                || skipped == u"server side move"_s) {
                ++skippedTransfers;
                skippedBytes += object.value(u"size"_s).toInteger();
            } else if (skipped == u"delete"_s) {
                ++skippedDeletes;
            } else if (skipped == u"remove directory"_s) {
                ++skippedDirs;
            } else if (object.value(u"msg"_s).toString().startsWith(u"Skipped "_s)) {
                // Changes the statistics do not count, such as a whole folder moved on the server.
                ++otherChanges;
            }
        }
        // Tested apart from the level, since one record can carry both. The figures are running
        // totals, so each record replaces the one before: 3 transfers and later 7 mean 7, not 10.
        if (object.value(u"stats"_s).isObject()) {
            const QJsonObject stats = object.value(u"stats"_s).toObject();
            sawStats = true;
            bytes = stats.value(u"bytes"_s).toInteger();
            transfers = stats.value(u"transfers"_s).toInteger();
            totalTransfers = stats.value(u"totalTransfers"_s).toInteger();
            deletedDirs = stats.value(u"deletedDirs"_s).toInteger();
            deletes = stats.value(u"deletes"_s).toInteger();
            totalChecks = stats.value(u"totalChecks"_s).toInteger();
            elapsed = stats.value(u"elapsedTime"_s).toDouble();
        }
    }
    // Three copy records of 10 bytes and one delete record give 3 transfers, 30 bytes and 1
    // deletion. Checks and elapsed time cannot be derived from messages and stay 0. When
    // statistics were seen, the counted messages are dropped so that nothing counts twice.
    if (!sawStats) {
        transfers = totalTransfers = skippedTransfers;
        bytes = skippedBytes;
        deletes = skippedDeletes;
        deletedDirs = skippedDirs;
    }
    QString summary;
    if (error) {
        summary = l10n().batchDryRunErrorDuringDryRun();
    } else {
        // Only counts above zero are named; with none left, the summary says that no changes are
        // needed.
        QStringList parts;
        if (transfers > 0)
            parts << l10n().batchDryRunFilesShort(QString::number(transfers));
        if (bytes > 0)
            parts << FileSizeFormatter::batchBytes(bytes);
        if (deletes > 0)
            parts << l10n().batchDryRunDeletesShort(QString::number(deletes));
        if (deletedDirs > 0)
            parts << l10n().batchDryRunDirsToDeleteShort(deletedDirs);
        if (otherChanges > 0)
            parts << l10n().batchDryRunOtherChangesShort(otherChanges);
        summary = parts.isEmpty() ? l10n().batchDryRunNoChangesNeeded() : parts.join(u" · "_s);
    }
    // Here warning means that the step would change something and success that it would not. bytes
    // does not take part in the choice, and failed comes first because an error makes the counts
    // unreliable.
    const DryRunStatus status = error                                           ? DryRunStatus::failed
        : (transfers > 0 || deletes > 0 || deletedDirs > 0 || otherChanges > 0) ? DryRunStatus::warning
                                                                                : DryRunStatus::success;
    // The figures are listed even after an error, followed by the log messages that explain it.
    // Elapsed time is shown with two decimals, so 1.239 reads 1.24.
    QStringList details { l10n().batchDryRunSource(source),
                          l10n().batchDryRunDest(destination),
                          l10n().batchDryRunOperation(operation),
                          QString(),
                          l10n().batchDryRunStatistics(),
                          l10n().batchDryRunFilesToTransfer(QString::number(transfers),
                                                            QString::number(totalTransfers)),
                          l10n().batchDryRunBytesToTransfer(FileSizeFormatter::batchBytes(bytes)),
                          l10n().batchDryRunDeletesCount(QString::number(deletes)),
                          l10n().batchDryRunDeletedDirsCount(deletedDirs),
                          l10n().batchDryRunChecksCount(totalChecks),
                          l10n().batchDryRunElapsed(QString::number(elapsed, 'f', 2)) };
    if (!messages.isEmpty())
        details << QString() << l10n().batchDryRunDetails() << messages;
    // Holds the raw numbers behind the formatted details; totalTransfers is stored under the key
    // totalFiles.
    const QVariantMap stats {
        { u"bytes"_s, bytes },        { u"transfers"_s, transfers },     { u"totalFiles"_s, totalTransfers },
        { u"deletes"_s, deletes },    { u"deletedDirs"_s, deletedDirs }, { u"totalChecks"_s, totalChecks },
        { u"elapsedTime"_s, elapsed }
    };
    return { id, name, type, status, summary, details, stats, {} };
}

// Joins a remote and a path for display; the places sent to rclone are built by makeFsString,
// getFsPath and deletionTarget. The path is neither trimmed nor stripped of a leading slash: loc
// and /data give loc:/data. Without a remote the path stands alone.
QString BatchDryRun::formatRemotePath(const QString &remote, const QString &path)
{
    if (remote.isEmpty())
        return path;
    QString text = remote;
    // A colon is added unless one is already at the end or in second place, as in a drive root:
    // loc becomes loc:, while loc: and C:/ stay as they are.
    if (!text.endsWith(u':') && !(text.size() > 1 && text.at(1) == u':'))
        text += u':';
    return text + path;
}
