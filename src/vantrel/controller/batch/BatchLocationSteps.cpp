// The batch steps on one place, or comparing two without changing them: delete, delete file, purge,
// remove empty folders, create folder, file list, check.
#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/batch/BatchTreeListing.h"
#include "controller/rc/API.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/RemotePath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

using batchopts::refreshTextOf;

// Cuts by length alone and does not compare the two texts, so path must begin with base. With base
// "a/b" and path "a/b/c.txt", mid(3) gives "/c.txt" and the loop leaves "c.txt". An empty base
// only loses leading slashes.
QString relativeTo(const QString &base, const QString &path)
{
    QString rest = base.isEmpty() ? path : path.mid(base.size());
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return rest;
}

} // namespace

// Deletes through one rclone job and waits for it up to a day. A failed start, a time-out and
// errors counted by rclone each end as a failed result, which run() then treats by the step's
// error policy.
QCoro::Task<BatchStepResult> BatchJobRunner::executeDeleteFiles(QString stepId, Params params)
{
    // The order of the keys is the one batchStepAsJob uses for this type, so the place guard and
    // the deletion look at the same place. The test is contains(), so a key that is present but
    // empty still wins over the other one.
    const QString remote = params.contains(u"remote"_s) ? params.value(u"remote"_s) : params.value(u"src_remote"_s);
    const QString path = params.contains(u"src_path"_s) ? params.value(u"src_path"_s) : params.value(u"path"_s);
    if (const std::optional<QString> refusal = batchopts::stepRefusal(BatchStepType::delete_, params))
        co_return BatchStepResult::failure(stepId, *refusal);
    // Sent where it was judged: a link changed since leads nowhere else.
    const JudgedPlace target = judgePlace(remote, path, JudgedPlace::Opened::asWhole);
    // The place as the step names it, used for the folder refresh and the monitor's source text;
    // the request itself goes to target.
    const FsString fs = makeFsString(remote, normaliseRemotePath(path).path);
    DeleteJobOptions options;
    options.checkers = batchopts::intParam(params, u"_checkers"_s, 8);
    options.excludeRule = batchopts::buildExcludeRules(params);
    // The split also yields a bandwidth limit, which is not passed on here: _executeStep already
    // holds it with rclone while this step runs.
    const batchopts::RequestOptions request = batchopts::splitRequestOptions(batchopts::buildExtraConfig(params));
    options.extraConfig = request.config;
    options.extraFilter = request.filter;
    const qint64 jobId = co_await API::deleteJob(target.where.fs, target.where.path, m_ref, options);
    // A negative id means that the job did not start. Zero counts as success with nothing to wait
    // for, and only a positive id is followed.
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start delete job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    std::optional<JobGroupSummary> group;
    if (jobId > 0) {
        const JobFollow follow { { refreshTextOf(fs) }, JobGroupType::delete_, fs.fs, QString(),
                                 u"Batch: delete"_s,    showSyncJobs(),        86400 };
        const JobWait wait = co_await followJob(jobId, follow);
        // By now rclone has been asked to stop the job, so a retry of the step is not meant to run
        // beside it.
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for delete to complete"_s);
        group = wait.group;
    }
    // followJob raises errors to at least 1 for a job that finished without success or was
    // cancelled, so this one test covers those cases too. No group means that the job ended well
    // without any figures.
    if (group && group->errors > 0) {
        result.success = false;
        result.error = group->lastError;
    }
    // Outputs are filled in after a failure as well, because run() stores the result before it
    // looks at success and later steps may refer to it. A count of 0 can also mean that no group
    // was reported.
    result.outputs.insert(u"deleted_count"_s, group ? group->transfers : qint64(0));
    result.outputs.insert(u"deleted_path"_s, normaliseRemotePath(path).path);
    co_return result;
}

// One body for two requests: purge chooses the refusal rule, the rclone call and the output key,
// while waiting and error handling are shared.
QCoro::Task<BatchStepResult> BatchJobRunner::executeDeleteOrPurge(QString stepId, Params params, bool purge)
{
    const QString remote = params.value(u"remote"_s);
    const QString path = params.value(u"path"_s);
    if (const std::optional<QString> refusal
        = batchopts::stepRefusal(purge ? BatchStepType::purge : BatchStepType::deleteFile, params))
        co_return BatchStepResult::failure(stepId, *refusal);
    const FsAndPath where = judgePlace(remote, path, JudgedPlace::Opened::asItem).where;
    // A refused single delete is reported as it is: it never widens into a purge of the path.
    qint64 jobId = -1;
    if (purge)
        jobId = co_await API::purgeJob(where.fs, where.path, m_ref);
    else
        jobId = co_await API::deleteSingleFileJob(where.fs, where.path, m_ref);
    const QString word = purge ? u"purge"_s : u"delete"_s;
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start "_s + word + u" job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    if (jobId > 0) {
        // The same joined text serves as the folder to refresh and as the source shown by the
        // monitor.
        const QString followed = where.fs + where.path;
        const JobFollow follow { { followed },        JobGroupType::delete_, followed, QString(),
                                 u"Batch: "_s + word, showSyncJobs(),        7200 };
        const JobWait wait = co_await followJob(jobId, follow);
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for "_s + word + u" to complete"_s);
        // As in executeDeleteFiles, an unsuccessful or cancelled job arrives here with at least
        // one error.
        if (wait.group && wait.group->errors > 0) {
            result.success = false;
            result.error = wait.group->lastError;
        }
    }
    result.outputs.insert(purge ? u"purged_path"_s : u"deleted_path"_s, deletionTarget(remote, path).where.path);
    co_return result;
}

// Lists the tree once, then goes through its folders from the deepest up and removes those that a
// fresh listing shows to be empty. A folder that cannot be listed or removed is passed over and
// does not fail the step.
QCoro::Task<BatchStepResult> BatchJobRunner::executeRmdirs(QString stepId, Params params)
{
    const QString remote = params.value(u"remote"_s);
    // A sweep from the root reaches every empty folder of the remote (of the disk, for a local root): only
    // with allow_root, as every deleting step.
    if (const std::optional<QString> refusal = batchopts::stepRefusal(BatchStepType::rmdirs, params))
        co_return BatchStepResult::failure(stepId, *refusal);
    const bool leaveRoot = params.value(u"leave_root"_s, u"false"_s).toLower() == u"true"_s;
    const FsAndPath where = judgePlace(remote, params.value(u"path"_s), JudgedPlace::Opened::asWhole).where;
    // A tree that cannot be listed ends the step here, before anything has been removed.
    const ListingResult tree = co_await listBatchTree(where.fs, where.path, true);
    if (!tree.ok)
        co_return BatchStepResult::failure(stepId,
                                           u"rmdirs failed: cannot list "_s + where.path + u": "_s + tree.error);
    QStringList folders;
    for (const FileItem &item : tree.items) {
        // A path listed twice is kept once, so it is neither tried nor counted twice.
        if (item.IsDir && !folders.contains(item.Path))
            folders << item.Path;
    }
    // The starting folder is a candidate too, unless the path is empty and so stands for the top
    // of the remote.
    if (!where.path.isEmpty())
        folders << where.path;
    // Empty parts are skipped, so "a/b" and "a/b/" both have depth 2.
    const auto depth = [](const QString &path) { return path.split(u'/', Qt::SkipEmptyParts).size(); };
    // Deepest first, so that a folder holding nothing but empty folders can be found empty when
    // its turn comes: "a/b/c" (3) goes before "a/b" (2) and "a" (1). The other way round, "a"
    // would still hold "b" and be kept.
    std::stable_sort(folders.begin(), folders.end(),
                     [&depth](const QString &a, const QString &b) { return depth(a) > depth(b); });
    qint64 removed = 0;
    for (const QString &folder : std::as_const(folders)) {
        // The remote's root is never removed.
        if (batchopts::isRootPath(folder) || (leaveRoot && folder == where.path))
            continue;
        // Asked anew for each folder, as the first listing knows nothing of the removals since or
        // of files that have arrived. A failed listing does not prove the folder empty, so the
        // folder stays.
        const ListingResult content = co_await API::fetchChildFileItemsResult(batchFolderItem(where.fs, folder), false);
        if (!content.ok || !content.items.isEmpty())
            continue;
        const qint64 jobId = co_await API::deleteEmptyDirectoryJob(where.fs, folder, m_ref);
        // A request that was not accepted is only left out of the count; removed_count may
        // therefore be lower than the number of empty folders found.
        if (jobId >= 0)
            ++removed;
    }
    BatchStepResult result { stepId, true, std::nullopt, {} };
    result.outputs.insert(u"removed_count"_s, removed);
    result.outputs.insert(u"root_path"_s, deletionTarget(remote, params.value(u"path"_s)).where.path);
    co_return result;
}

QCoro::Task<BatchStepResult> BatchJobRunner::executeMkdir(QString stepId, Params params)
{
    const QString remote = params.value(u"remote"_s);
    const QString path = params.value(u"path"_s);
    if (remote.isEmpty() || path.isEmpty())
        co_return BatchStepResult::failure(stepId, u"Missing required parameters: remote or path"_s);
    const FsAndPath where = getFsPath(remote, path);
    // The last part that is not empty: "docs/reports/" gives "reports".
    const QString folderName = where.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    const qint64 jobId = co_await API::createDirectoryJob(where.fs, where.path, JobGroupType::newFolder, m_ref, true);
    if (jobId < 0)
        co_return BatchStepResult::failure(stepId, u"Failed to start mkdir job"_s);
    BatchStepResult result { stepId, true, std::nullopt, {} };
    if (jobId > 0) {
        const QString target = where.fs + where.path;
        // The new folder is given as the destination and the source stays empty, the reverse of
        // the deleting steps. The wait is ten minutes at most.
        const JobFollow follow { { target }, JobGroupType::newFolder,          QString(),
                                 target,     u"Batch: Create "_s + folderName, showSyncJobs(),
                                 600 };
        const JobWait wait = co_await followJob(jobId, follow);
        if (!wait.finished)
            co_return BatchStepResult::failure(stepId, u"Timeout waiting for mkdir to complete"_s);
        if (wait.group && wait.group->errors > 0) {
            result.success = false;
            result.error = wait.group->lastError;
        }
    }
    result.outputs.insert(u"full_path"_s, where.path);
    result.outputs.insert(u"folder_name"_s, folderName);
    // The program's clock in local time, read after the wait; it is not a time reported by the
    // remote.
    result.outputs.insert(u"created_at"_s, Clock::instance().now().toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    co_return result;
}

// Lists the children of one folder and hands the matching names to later steps as outputs. Those
// may fill a path there, but resolveParameters refuses them in an option.
QCoro::Task<BatchStepResult> BatchJobRunner::executeFilelist(QString stepId, Params params)
{
    const QString remote = params.value(u"remote"_s);
    if (remote.isEmpty())
        co_return BatchStepResult::failure(stepId, u"Missing required parameters: remote"_s);
    const QString pattern = params.value(u"pattern"_s, u"*"_s);
    const FsAndPath where = getFsPath(remote, params.value(u"path"_s));
    const ListingResult listing = co_await API::fetchChildFileItemsResult(batchFolderItem(where.fs, where.path), false);
    // An unreadable folder fails the step, so a file_count of 0 means that nothing matched.
    if (!listing.ok)
        co_return BatchStepResult::failure(stepId, u"filelist failed: "_s + listing.error);
    // A missing pattern becomes "*" above, while one saved empty stays empty; both take every
    // item.
    const bool all = pattern.isEmpty() || pattern == u"*"_s;
    // match() finds a hit anywhere in the name, so tying the pattern to the whole name is up to
    // the expression globToRegex returns.
    const QRegularExpression matcher(batchopts::globToRegex(pattern), QRegularExpression::CaseInsensitiveOption);
    QJsonArray names;
    qint64 totalSize = 0;
    for (const FileItem &item : listing.items) {
        if (!all && !matcher.match(item.Name).hasMatch())
            continue;
        names.append(item.Name);
        // Folders that match are in file_count but add no size. A negative size, rclone's mark for
        // an unknown one, counts as 0: 100, -1 and 50 give 150.
        if (!item.IsDir)
            totalSize += std::max<qint64>(item.Size, 0);
    }
    BatchStepResult result { stepId, true, std::nullopt, {} };
    result.outputs.insert(u"file_count"_s, qint64(names.size()));
    // A compact JSON array such as ["a.txt","b.txt"], so a comma or quote inside a name stays
    // unambiguous.
    result.outputs.insert(u"file_list"_s, QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
    result.outputs.insert(u"total_size"_s, totalSize);
    result.outputs.insert(u"pattern"_s, pattern);
    result.outputs.insert(u"remote"_s, where.fs);
    result.outputs.insert(u"path"_s, where.path);
    co_return result;
}

// The strings are taken by value because the coroutine uses them again after its first co_await,
// when a caller's temporaries could be gone.
QCoro::Task<BatchComparison> compareBatchFolders(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath)
{
    BatchComparison comparison;
    const ComparisonResult checked
        = co_await API::fetchComparisonResult(makeFsString(srcRemote, srcPath).fs, makeFsString(dstRemote, dstPath).fs);
    // Whatever made rclone's comparison fail leads to the listings below, with its reason in the
    // log; only a failure there leaves ok false.
    if (checked.ok) {
        for (const CompareItem &item : checked.items) {
            // Both sides must be tested first: an item present on both would otherwise be filed as
            // missing on one.
            if (item.fromItem && item.toItem)
                comparison.differ << item.fromItem->Name;
            else if (item.toItem)
                comparison.missingOnSrc << item.toItem->Name;
            else if (item.fromItem)
                comparison.missingOnDst << item.fromItem->Name;
        }
        comparison.ok = true;
        co_return comparison;
    }
    // rclone without "operations/check" (1.60 has none): compare the two trees by name and size.
    appLogInfo(u"Batch check: rclone's comparison is not available ("_s + checked.error
               + u"); comparing the listings of both folders"_s);
    const FsAndPath src = getFsPath(srcRemote, srcPath);
    const FsAndPath dst = getFsPath(dstRemote, dstPath);
    const ListingResult srcTree = co_await listBatchTree(src.fs, src.path, true);
    const ListingResult dstTree = co_await listBatchTree(dst.fs, dst.path, true);
    // One unread tree would make every file of the other look missing, so there is no partial
    // answer. If both fail, the source's error is the one reported.
    if (!srcTree.ok || !dstTree.ok) {
        comparison.error = !srcTree.ok ? u"cannot list the source: "_s + srcTree.error
                                       : u"cannot list the destination: "_s + dstTree.error;
        co_return comparison;
    }
    // Keyed by the path below each compared folder, so that trees with different starting folders
    // line up. Folders are left out, so an empty folder on one side only is no difference.
    QMap<QString, qint64> srcFiles;
    QMap<QString, qint64> dstFiles;
    for (const FileItem &item : srcTree.items) {
        if (!item.IsDir)
            srcFiles.insert(relativeTo(src.path, item.Path), item.Size);
    }
    for (const FileItem &item : dstTree.items) {
        if (!item.IsDir)
            dstFiles.insert(relativeTo(dst.path, item.Path), item.Size);
    }
    // With a (1 byte) and b (2) in the source and b (3) and c (4) in the destination, c is missing
    // on the source, a is missing on the destination and b differs, so count() gives 3.
    for (auto it = dstFiles.begin(); it != dstFiles.end(); ++it) {
        if (!srcFiles.contains(it.key()))
            comparison.missingOnSrc << it.key();
    }
    for (auto it = srcFiles.begin(); it != srcFiles.end(); ++it) {
        if (!dstFiles.contains(it.key()))
            comparison.missingOnDst << it.key();
        else if (dstFiles.value(it.key()) != it.value())
            comparison.differ << it.key();
    }
    // ok says that the comparison could be made, not that the folders are equal.
    comparison.ok = true;
    co_return comparison;
}

// Differences fail the step, so its error policy decides what follows: stop ends the batch, skip
// goes on, and retry compares again.
QCoro::Task<BatchStepResult> BatchJobRunner::executeCheck(QString stepId, Params params)
{
    const QString srcRemote = params.value(u"src_remote"_s);
    const QString dstRemote = params.value(u"dst_remote"_s);
    // Only the remotes are required; an empty path is passed on as it is.
    if (srcRemote.isEmpty() || dstRemote.isEmpty())
        co_return BatchStepResult::failure(stepId, u"Missing required parameters: src_remote or dst_remote"_s);
    const BatchComparison comparison
        = co_await compareBatchFolders(srcRemote, params.value(u"src_path"_s), dstRemote, params.value(u"dst_path"_s));
    // A comparison that could not be made returns no outputs of its own, unlike one that found
    // differences.
    if (!comparison.ok)
        co_return BatchStepResult::failure(stepId, u"check failed: "_s + comparison.error);
    const qint64 differences = comparison.count();
    BatchStepResult result { stepId, differences == 0, std::nullopt, {} };
    if (differences > 0)
        result.error = u"Found "_s + QString::number(differences) + u" differences"_s;
    // The count includes files that differ, though only the missing ones are named below: one
    // missing on each side and one different give 3 here and one name in each list.
    result.outputs.insert(u"difference_count"_s, differences);
    result.outputs.insert(u"status"_s, differences > 0 ? u"different"_s : u"ok"_s);
    result.outputs.insert(u"missing_on_src"_s, comparison.missingOnSrc.join(u", "_s));
    result.outputs.insert(u"missing_on_dst"_s, comparison.missingOnDst.join(u", "_s));
    result.outputs.insert(u"src_path"_s, params.value(u"src_path"_s));
    result.outputs.insert(u"dst_path"_s, params.value(u"dst_path"_s));
    co_return result;
}
