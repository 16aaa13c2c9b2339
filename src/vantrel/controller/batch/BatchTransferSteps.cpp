// The batch steps that move data between two places: folder copy, sync, move and rename, file copy.
#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/batch/BatchTreeListing.h"
#include "controller/rc/API.h"
#include "util/RemotePath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used by the file copy, which checks its remotes itself; the folder steps and the move take their
// failure text from stepRefusal.
const QString kMissingEnds = u"Missing required parameters: src_remote or dst_remote"_s;

// Gathers the job options that folder copy, sync and move share. The bandwidth limit that
// splitRequestOptions sets apart is not passed on here, as it is no part of a job's own options.
SyncJobOptions syncOptionsOf(const batchopts::Params &params)
{
    SyncJobOptions options;
    // The fallbacks 4 and 8 are also rclone's own defaults, so a step without these parameters, or
    // with a text that is no integer, runs as rclone would by itself.
    options.transfers = batchopts::intParam(params, u"_transfers"_s, 4);
    options.checkers = batchopts::intParam(params, u"_checkers"_s, 8);
    options.checkSum = batchopts::checksumSwitch(params);
    options.excludeRule = batchopts::buildExcludeRules(params);
    const batchopts::RequestOptions request = batchopts::splitRequestOptions(batchopts::buildExtraConfig(params));
    options.extraConfig = request.config;
    // Include rules and the age and size limits travel apart from extraConfig, because rclone
    // applies them only from the request's filter part.
    options.extraFilter = request.filter;
    return options;
}

// rclone says "directory not found" of a missing source folder without naming it: the step's error names it.
QString transferStepError(const QString &error, const QString &source)
{
    // Only the bare message is completed, for instance to "directory not found: gdrive:docs". A
    // longer text passes unchanged, as it may already name the folder.
    if (error.trimmed() == u"directory not found"_s)
        return error.trimmed() + u": "_s + source;
    return error;
}

} // namespace

// Runs a folder copy or a sync in four stages: refuse, start the job, follow it to its end, report
// its counts. The parameters are taken by value because the coroutine suspends and may outlive the
// caller's own objects.
QCoro::Task<BatchStepResult> BatchJobRunner::executeSyncOrCopyFolder(QString stepId, Params params, JobGroupType type)
{
    const QString word = JobGroupTypes::displayWord(type);
    const QString srcRemote = params.value(u"src_remote"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    // The refusal has to come before the first request to rclone, since a sync deletes at its
    // destination. Any type other than sync is judged by the rules of a folder copy.
    if (const std::optional<QString> refusal
        = batchopts::stepRefusal(type == JobGroupType::sync ? BatchStepType::sync : BatchStepType::copyFolder, params))
        co_return BatchStepResult::failure(stepId, *refusal);
    const FsString src = makeFsString(srcRemote, params.value(u"src_path"_s));
    const FsString dst = makeFsString(dstRemote, params.value(u"dst_path"_s));
    const SyncJobOptions options = syncOptionsOf(params);
    qint64 jobId = -1;
    // A sync removes files at its destination, so that end is passed through judgedFsText; a copy
    // deletes nothing and takes the plain text. executeMove does the same with its source.
    if (type == JobGroupType::sync)
        jobId = co_await API::syncSyncJob(src.fs, judgedFsText(dstRemote, params.value(u"dst_path"_s)), type, m_ref,
                                          options);
    else
        jobId = co_await API::syncCopyJob(src.fs, dst.fs, type, m_ref, options);
    // A negative id means that the job did not start. An id of 0 is no failure: there is nothing
    // to follow, and the step succeeds with counts of 0.
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start "_s + word + u" job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    std::optional<JobGroupSummary> group;
    if (jobId > 0) {
        const JobFollow follow {
            { batchopts::refreshTextOf(dst) }, type, src.fs, dst.fs, u"Batch: "_s + word, showSyncJobs(), 86400
        };
        const JobWait wait = co_await followJob(jobId, follow);
        // A job that did not finish in time gives a failure without outputs, whereas one that
        // finished with errors still reports its counts below.
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for "_s + word + u" to complete"_s);
        group = wait.group;
    }
    // The job may finish without a summary. The step then counts as done, and its outputs fall
    // back to 0.
    if (group && group->errors > 0) {
        result.success = false;
        result.error = transferStepError(group->lastError, src.fs);
    }
    result.outputs.insert(u"files_transferred"_s, group ? group->transfers : qint64(0));
    result.outputs.insert(u"total_size"_s, group ? group->totalBytes : qint64(0));
    result.outputs.insert(u"dst_path"_s, params.value(u"dst_path"_s));
    co_return result;
}

// Works like the folder steps, but its outputs are the old and new place instead of counts, so
// that later steps can refer to them.
QCoro::Task<BatchStepResult> BatchJobRunner::executeMove(QString stepId, Params params)
{
    const QString srcRemote = params.value(u"src_remote"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    if (const std::optional<QString> refusal = batchopts::stepRefusal(BatchStepType::move, params))
        co_return BatchStepResult::failure(stepId, *refusal);
    const FsString src = makeFsString(srcRemote, params.value(u"src_path"_s));
    const FsString dst = makeFsString(dstRemote, params.value(u"dst_path"_s));
    // A move takes away from its source what it has moved, so here it is the source that goes
    // through judgedFsText. The call answers a JobStartAnswer, whose id follows the same rule:
    // negative for a failed start, 0 for nothing to follow.
    const JobStartAnswer answer = co_await API::syncMoveJob(judgedFsText(srcRemote, params.value(u"src_path"_s)),
                                                            dst.fs, JobGroupType::move, m_ref, syncOptionsOf(params));
    const qint64 jobId = answer.id();
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start move job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    if (jobId > 0) {
        const JobFollow follow { { batchopts::refreshTextOf(dst) },
                                 JobGroupType::move,
                                 src.fs,
                                 dst.fs,
                                 u"Batch: move"_s,
                                 showSyncJobs(),
                                 86400 };
        const JobWait wait = co_await followJob(jobId, follow);
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for move to complete"_s);
        if (wait.group && wait.group->errors > 0) {
            result.success = false;
            result.error = transferStepError(wait.group->lastError, src.fs);
        }
    }
    const QString dstPath = params.value(u"dst_path"_s);
    result.outputs.insert(u"old_path"_s, params.value(u"src_path"_s));
    result.outputs.insert(u"new_path"_s, dstPath);
    // The part after the last slash: "archive/photos" gives "photos", and a path without a slash
    // is the name itself.
    result.outputs.insert(u"target_name"_s, dstPath.section(u'/', -1));
    co_return result;
}

// Checks the two remotes for both kinds of file copy, then chooses by the source path alone: a
// wildcard there leads to a listing and one job per match, anything else to a single job.
QCoro::Task<BatchStepResult> BatchJobRunner::executeCopyFiles(QString stepId, Params params)
{
    if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
        co_return BatchStepResult::failure(stepId, kMissingEnds);
    if (batchopts::containsWildcard(params.value(u"src_path"_s)))
        co_return co_await executeCopyFilesWithWildcard(stepId, params);
    co_return co_await executeCopyFile(stepId, params);
}

QCoro::Task<BatchStepResult> BatchJobRunner::executeCopyFile(QString stepId, Params params)
{
    const QString srcRemote = params.value(u"src_remote"_s);
    const QString srcPath = params.value(u"src_path"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    const QString dstPathParam = params.value(u"dst_path"_s);
    // A destination that is an existing folder receives the file under its own name, whatever dots
    // the folder's name holds; otherwise a name with an extension names the copy.
    bool intoFolder = !batchopts::looksLikeFile(dstPathParam);
    // The remote is asked only when the destination looks like a file name. Any other destination
    // is taken for a folder without a request.
    if (!intoFolder) {
        const FsAndPath where = getFsPath(dstRemote, dstPathParam);
        const std::optional<FileItem> existing = co_await API::checkFolderExists(where.fs, where.path);
        // No answer counts as no folder, so the destination then names the copy itself.
        intoFolder = existing && existing->IsDir;
    }
    // Copying "in/report.pdf" to "docs" gives "docs/report.pdf"; to "docs/final.pdf", where no
    // folder of that name exists, it gives just that path.
    const QString dstPath
        = intoFolder ? batchopts::joinPath(dstPathParam, batchopts::lastComponent(srcPath)) : dstPathParam;
    const qint64 jobId
        = co_await API::copyFileJob(srcRemote, srcPath, dstRemote, dstPath, true, JobGroupType::copy, m_ref);
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start copy file job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    std::optional<JobGroupSummary> group;
    if (jobId > 0) {
        const FsString dst = makeFsString(dstRemote, dstPath);
        const JobFollow follow { { batchopts::refreshTextOf(dst) },
                                 JobGroupType::copy,
                                 srcRemote + u":"_s + srcPath,
                                 dst.fs,
                                 u"Batch: copy file"_s,
                                 showSyncJobs(),
                                 86400 };
        const JobWait wait = co_await followJob(jobId, follow);
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for copy file to complete"_s);
        group = wait.group;
    }
    if (group && group->errors > 0) {
        result.success = false;
        result.error = group->lastError;
    }
    // Taken from the outcome and not from rclone's transfer count, so a successful step reports 1
    // even if rclone had nothing to transfer.
    result.outputs.insert(u"files_transferred"_s, qint64(result.success ? 1 : 0));
    result.outputs.insert(u"total_size"_s, group ? group->totalBytes : qint64(0));
    // The path as worked out above, with the file name added where the target is a folder, so it
    // can differ from the step's own parameter.
    result.outputs.insert(u"dst_path"_s, dstPath);
    co_return result;
}

// Lists the base folder, matches the pattern against the listing, and copies the matches one after
// another, each awaited before the next. A failed file does not end the loop.
QCoro::Task<BatchStepResult> BatchJobRunner::executeCopyFilesWithWildcard(QString stepId, Params params)
{
    const QString srcRemote = params.value(u"src_remote"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    const QString dstPath = params.value(u"dst_path"_s);
    const auto [base, pattern] = batchopts::parseWildcardPath(params.value(u"src_path"_s));
    const FsAndPath where = getFsPath(srcRemote, base);
    // Only "**" can run across folders, so only then is the listing asked to go down the tree.
    const bool recursive = pattern.contains(u"**"_s);
    const ListingResult listing = co_await listBatchTree(where.fs, where.path, recursive);
    if (!listing.ok)
        co_return BatchStepResult::failure(stepId, u"copyFile failed: cannot list "_s + base + u": "_s + listing.error);
    const QList<WildcardMatch> candidates = matchWildcard(listing.items, where.path, pattern);

    QJsonArray copied;
    qint64 copiedSize = 0;
    std::optional<QString> lastError;
    for (const auto &[item, relative] : std::as_const(candidates)) {
        // Cancelling takes effect between two files. What has been copied stays at the
        // destination, and the failure carries no outputs.
        if (m_cancelled)
            co_return BatchStepResult::failure(stepId, u"Cancelled by user"_s);
        // Below a listed folder, a recursive match keeps its relative path: "a/x.txt" and
        // "b/x.txt" stay two files, where the bare name would let the second replace the first.
        const QString name = recursive && !where.path.isEmpty() ? relative : item.Name;
        const QString target = batchopts::joinPath(dstPath, name);
        const bool fileCopied = co_await copySingleFileSync(srcRemote, item.Path, dstRemote, target);
        if (fileCopied) {
            copied.append(item.Name);
            // rclone gives a size of -1 when it does not know one; counted as 0, it cannot lower
            // the total.
            copiedSize += std::max<qint64>(item.Size, 0);
        } else {
            // Each failure replaces the one before, so the step's error names the last file that
            // failed.
            lastError = u"Failed to copy "_s + item.Name;
        }
    }
    // A copy that left out some of the matched files has not done its work.
    BatchStepResult result { stepId, !lastError, lastError, {} };
    // With five matches and two failures the step fails but still reports 3 here and 5 as
    // matched_count. A pattern without matches sets no error, so the step succeeds with 0 for
    // both.
    result.outputs.insert(u"files_transferred"_s, qint64(copied.size()));
    result.outputs.insert(u"total_size"_s, copiedSize);
    result.outputs.insert(u"dst_path"_s, dstPath);
    result.outputs.insert(u"file_list"_s, QString::fromUtf8(QJsonDocument(copied).toJson(QJsonDocument::Compact)));
    result.outputs.insert(u"matched_count"_s, qint64(candidates.size()));
    co_return result;
}

// Copies one file and waits for its job; true only when the copy is known to be done or there was
// no job to follow. It passes no folder to refresh, and the caller builds the step's result from
// the answers.
QCoro::Task<bool> BatchJobRunner::copySingleFileSync(QString srcRemote, QString srcPath, QString dstRemote,
                                                     QString dstPath)
{
    const qint64 jobId
        = co_await API::copyFileJob(srcRemote, srcPath, dstRemote, dstPath, true, JobGroupType::copy, m_ref);
    if (jobId < 0)
        co_return false;
    if (jobId == 0)
        co_return true;
    const JobFollow follow { {},
                             JobGroupType::copy,
                             srcRemote + u":"_s + srcPath,
                             dstRemote + u":"_s + dstPath,
                             u"Batch: copy file"_s,
                             false,
                             3600 };
    const JobWait wait = co_await followJob(jobId, follow);
    // A wait that ran out counts as a failed copy. A finished job without a summary counts as
    // copied, as in the other steps.
    co_return wait.finished && (!wait.group || wait.group->errors == 0);
}
