#include "controller/jobs/FileOperation.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/ICloudJobRun.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/LocalLanding.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/RemoteItem.h"
#include "model/RunRequest.h"
#include "util/AppLog.h"
#include "util/CoreUi.h"
#include "util/FileSizeFormatter.h"
#include "util/Global.h"
#include "util/LocalPath.h"
#include "util/RootRefusalReason.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kICloudRemoteType = u"lumafold"_s;

bool isICloudItem(const FileItem &item)
{
    return item.remoteItem && item.remoteItem->remoteType == kICloudRemoteType;
}

// "remote:path", the way folders to refresh are named.
QString remoteText(const QString &remote, const QString &path)
{
    return remote + u":"_s + path;
}

QString fsString(const QString &remote, const QString &path)
{
    return makeFsString(remote, path).fs;
}

// Where an item dropped into the folder lands ("/" and a folder written with its closing slash, as the
// compare window names the top of a side, take the name directly).
QString destinationPath(const FileItem &target, const QString &name)
{
    if (target.Path.isEmpty() || target.Path.endsWith(u'/'))
        return target.Path + name;
    return target.Path + u"/"_s + name;
}

QString parentPathOf(const FileItem &item)
{
    return item.parent ? item.parent->Path : getParentPath(item.Path);
}

// A name appended to a file-system text: directly after ":" or "/", else after a "/".
QString joinFs(const QString &fs, const QString &name)
{
    if (fs.isEmpty() || fs.endsWith(u':') || fs.endsWith(u'/'))
        return fs + name;
    return fs + u"/"_s + name;
}

QString lastSegment(const QString &path)
{
    const QStringList parts = path.split(QRegularExpression(u"[/\\\\]"_s), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Follows the job through the job service, with the one folder to list again when it ends. The explorer's
// operations answer the job id and leave the end to the monitor; the compare window follows the handle.
QCoro::Task<JobHandle> registerJob(qint64 jobId, QString refresh, JobGroupType type, QString srcRemote,
                                   JobStatusFetchOptions options)
{
    QStringList paths { std::move(refresh) };
    co_return co_await JobService::follow(jobId, std::move(paths), type, std::move(srcRemote), std::move(options));
}

// A request rclone answered with no job, or one the gate refused: nothing to follow.
JobHandle nothingToFollow(qint64 id = -1)
{
    JobHandle handle;
    handle.id = id;
    return handle;
}

// The id the explorer's operations answer: that of the last request sent, -1 for none.
qint64 lastId(const QList<JobHandle> &handles)
{
    return handles.isEmpty() ? -1 : handles.last().id;
}

// The same with several folders to list again: a job is registered once, with every folder it changes.
QCoro::Task<> registerJobForFolders(qint64 jobId, QStringList refresh, JobGroupType type, QString srcRemote,
                                    JobStatusFetchOptions options)
{
    co_await JobService::follow(jobId, std::move(refresh), type, std::move(srcRemote), std::move(options));
}

JobStatusFetchOptions fetchOptions(QString dstRemote, QString srcPath, bool isDirectory, bool visible = true)
{
    JobStatusFetchOptions options;
    options.dstRemote = std::move(dstRemote);
    options.srcPath = std::move(srcPath);
    options.isDirectory = isDirectory;
    options.jobGroupVisible = visible;
    return options;
}

// The items by the folder that holds them, in the order each folder first appears.
QList<QList<FileItem>> itemsByFolder(const QList<FileItem> &items)
{
    QStringList folders;
    QList<QList<FileItem>> groups;
    for (const FileItem &item : items) {
        const QString remote = remoteOf(item);
        const QString folder = remote + u'\n' + getFsPath(remote, item.Path).fs + u'\n' + getParentPath(item.Path);
        qsizetype index = folders.indexOf(folder);
        if (index < 0) {
            index = folders.size();
            folders.append(folder);
            groups.append(QList<FileItem>());
        }
        groups[index].append(item);
    }
    return groups;
}

// Where a folder moved to: its remote and path there.
struct MovedTo
{
    QString remote;
    QString path;
};

// Marks the ended run as failed with the reason, keeping a reason it has already (its own error comes first).
void markFailed(const JobGroupInfoPtr &group, const QString &reason)
{
    if (!group)
        return;
    group->errors = std::max<qint64>(group->errors, 1);
    group->errorMessage = group->errorMessage.isEmpty() ? reason : group->errorMessage + u"\n"_s + reason;
    group->touch();
}

// What a move left in its source folder: what this disk holds there (links included, which rclone neither
// lists nor moves), or, elsewhere, what rclone lists there. Empty folders are no loss and are not named.
QCoro::Task<QStringList> leftInSource(QString remote, QString path)
{
    FileItem source;
    source.Remote = remote;
    source.Path = path;
    source.IsDir = true;
    if (const std::optional<QString> onDisk = locallanding::diskPathOf(source))
        co_return locallanding::entriesLeftIn(*onDisk);
    const ListingResult listing = co_await API::fetchChildFileItemsResult(source, false, ListingOptions {});
    QStringList left;
    if (!listing.ok)
        co_return left;
    for (const FileItem &entry : listing.items) {
        if (!entry.IsDir)
            left.append(entry.Name);
    }
    co_return left;
}

// Once a folder's move has ended, removes the source folder the move has emptied (rclone's move leaves the
// folder itself). A move that failed removes nothing: what it did not move stays where it was. A folder that
// still holds something (a link rclone does not move, a file it could not take) is kept, and the run is
// recorded as failed with what was left there. A folder that is gone already is what the move wanted: on
// one disk rclone renames the folder in one step, counts nothing transferred, and the folder has left with
// its files. Such a run takes the files and bytes it moved from where they arrived.
QCoro::Task<> finishFolderMove(QString remote, QString path, MovedTo movedTo, ViewRef ref, JobGroupInfoPtr group)
{
    if (group && group->errors > 0)
        co_return;
    const FsAndPath place = getFsPath(remote, path);
    const std::optional<FileItem> left = co_await API::checkFolderExists(place.fs, place.path);
    if (left) {
        const QStringList remaining = co_await leftInSource(remote, path);
        if (!remaining.isEmpty()) {
            const QString where = remoteText(remote, path);
            markFailed(group,
                       AppLocalizations::of(ref.view())
                           ->moveLeftBehind(remaining.size(), where, remaining.mid(0, 5).join(u", "_s)));
            co_return;
        }
        const qint64 removed = co_await API::deleteEmptyDirectoryJob(place.fs, place.path, ref);
        if (removed < 0)
            markFailed(
                group,
                AppLocalizations::of(ref.view())->moveLeftBehind(1, remoteText(remote, path), lastSegment(path)));
        co_return;
    }
    if (!group || group->errors > 0 || group->transfers > 0 || group->bytes > 0)
        co_return;
    const std::optional<QVariantMap> arrived = co_await API::getSize(movedTo.remote, movedTo.path);
    if (!arrived)
        co_return;
    const qint64 files = arrived->value(u"count"_s).toLongLong();
    const qint64 bytes = arrived->value(u"bytes"_s).toLongLong();
    group->transfers = group->totalTransfers = files;
    group->bytes = group->totalBytes = bytes;
    group->touch();
}

// (The arguments live in the coroutine's frame, not in the callback, which the monitor may drop while the
// removal waits.)
JobFinishedCallback removeEmptiedFolder(QString remote, QString path, MovedTo movedTo, ViewRef ref)
{
    return [remote, path, movedTo, ref](JobGroupInfoPtr group) {
        return finishFolderMove(remote, path, movedTo, ref, std::move(group));
    };
}

// The files a failed copy or move left incomplete where it writes on this disk: a file under its final name
// that this run wrote (changed since the run began) and that is not as large as its source, such as the
// empty file a full disk leaves behind. Each as its path below the destination with both sizes; at most a few.
QStringList incompleteFiles(const QString &destination, const std::optional<QString> &source, qint64 sourceSize,
                            const QDateTime &since)
{
    QStringList found;
    auto judge = [&](const QString &written, const QString &name, qint64 expected) {
        const QFileInfo info(written);
        if (!info.isFile() || info.isSymLink() || expected <= 0 || info.size() >= expected)
            return;
        if (since.isValid() && info.lastModified() < since.addSecs(-2))
            return;
        found << name + u" ("_s + FileSizeFormatter::readableFileSize(double(info.size())) + u" / "_s
                + FileSizeFormatter::readableFileSize(double(expected)) + u")"_s;
    };
    const QFileInfo top(destination);
    if (!top.isDir() || top.isSymLink()) {
        const qint64 expected = source ? QFileInfo(*source).size() : sourceSize;
        judge(destination, top.fileName(), expected);
        return found;
    }
    if (!source)
        return found;
    QDirIterator walk(destination, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    for (int seen = 0; walk.hasNext() && seen < 100000 && found.size() < 5; ++seen) {
        const QString written = walk.next();
        const QString below = QDir(destination).relativeFilePath(written);
        const QFileInfo original(*source + u"/"_s + below);
        if (original.isFile())
            judge(written, below, original.size());
    }
    return found;
}

// Once a copy or move that writes this disk has ended in failure, names in its record what it left
// incomplete under the final names, so that no such file passes for a copy.
void nameIncompleteFilesWhenFailed(JobStatusFetchOptions &options, const FileItem &item, const FileItem &target,
                                   const QString &dstPath, ViewRef ref)
{
    FileItem landing = target;
    landing.Path = dstPath;
    const std::optional<QString> destination = locallanding::diskPathOf(landing);
    if (!destination)
        return;
    const std::optional<QString> source = locallanding::diskPathOf(item);
    const qint64 size = item.Size;
    JobFinishedCallback earlier = std::move(options.onJobFinished);
    options.onJobFinished = [earlier, destination = *destination, source, size, ref](JobGroupInfoPtr group) {
        return [](JobFinishedCallback then, QString at, std::optional<QString> from, qint64 expected, ViewRef view,
                  JobGroupInfoPtr ended) -> QCoro::Task<> {
            if (ended && ended->errors > 0) {
                const QStringList incomplete = incompleteFiles(at, from, expected, ended->startTime);
                if (!incomplete.isEmpty())
                    markFailed(ended, AppLocalizations::of(view.view())->copyLeftIncomplete(incomplete.join(u", "_s)));
            }
            if (then)
                co_await then(ended);
        }(earlier, destination, source, size, ref, std::move(group));
    };
}

QCoro::Task<JobHandle> copyOne(ViewRef ref, FileItem item, FileItem target)
{
    const QString name = item.Name;
    const QString dstPath = destinationPath(target, name);
    const QString remote = remoteOf(item);
    const QString targetRemote = remoteOf(target);
    if (item.IsDir) {
        const QString source = fsString(remote, item.Path);
        const QString destination = fsString(targetRemote, dstPath);
        const qint64 id = co_await API::syncCopyJob(source, destination, JobGroupType::copy, ref);
        if (id < 0)
            co_return nothingToFollow(id);
        JobStatusFetchOptions options = fetchOptions(destination, QString(), true);
        nameIncompleteFilesWhenFailed(options, item, target, dstPath, ref);
        co_return co_await registerJob(id, remoteText(targetRemote, target.Path), JobGroupType::copy, source,
                                       std::move(options));
    }
    const qint64 id
        = co_await API::copyFileJob(remote, item.Path, targetRemote, dstPath, true, JobGroupType::copy, ref);
    if (id < 0)
        co_return nothingToFollow(id);
    JobStatusFetchOptions options = fetchOptions(fsString(targetRemote, target.Path), name, false);
    nameIncompleteFilesWhenFailed(options, item, target, dstPath, ref);
    co_return co_await registerJob(id, remoteText(targetRemote, target.Path), JobGroupType::copy,
                                   fsString(remote, parentPathOf(item)), std::move(options));
}

struct MoveCountdown
{
    int remaining = 0;
};

QCoro::Task<> moveOne(ViewRef ref, FileItem item, FileItem target, std::shared_ptr<MoveCountdown> countdown)
{
    const QString remote = remoteOf(item);
    const QString targetRemote = remoteOf(target);
    const QString dstPath = destinationPath(target, item.Name);
    QString srcRemote;
    JobStatusFetchOptions options;
    qint64 id = -1;
    // What a move takes away is sent where it was judged: a link changed since the gate looked leads nowhere else.
    const JudgedPlace judged
        = judgePlace(remote, item.Path, item.IsDir ? JudgedPlace::Opened::asWhole : JudgedPlace::Opened::asItem);
    if (judged.refusal != RootRefusal::none) {
        appLogError(u"Not moving "_s + remoteText(remote, item.Path) + u": "_s + rootRefusalReason(judged.refusal));
    } else if (item.IsDir) {
        srcRemote = fsString(remote, item.Path);
        options = fetchOptions(fsString(targetRemote, dstPath), QString(), true);
        const QString sent = judged.resolved ? judged.fsText() : srcRemote;
        const JobStartAnswer answer = co_await API::syncMoveJob(sent, options.dstRemote, JobGroupType::move, ref);
        id = answer.id();
    } else {
        srcRemote = fsString(remote, parentPathOf(item));
        options = fetchOptions(fsString(targetRemote, target.Path), item.Name, false);
        const FsAndPath sent = judged.resolved ? judged.where : FsAndPath { remote, item.Path };
        id = co_await API::moveFileJob(sent.fs, sent.path, targetRemote, dstPath, JobGroupType::move, ref);
    }
    // The source folder is listed again once the job that answered last has ended.
    const bool answeredLast = --countdown->remaining == 0;
    if (id > 0) {
        if (item.IsDir) {
            options.onJobFinished = removeEmptiedFolder(remote, item.Path, { targetRemote, dstPath }, ref);
            options.removesEmptiedSource = true;
        }
        nameIncompleteFilesWhenFailed(options, item, target, dstPath, ref);
        QStringList refresh { remoteText(targetRemote, target.Path) };
        if (answeredLast)
            refresh.append(remoteText(remote, getParentPath(item.Path)));
        co_await registerJobForFolders(id, std::move(refresh), JobGroupType::move, srcRemote, std::move(options));
    }
}

// A temporary folder of one photo copy, removed when its job ends.
QString makePrivateTransferFolder()
{
    QTemporaryDir dir(Global::tempFolder() + u"/transfer-XXXXXX"_s);
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    return dir.path();
}

// Whether the item copied or moved into the target lands inside the places chosen for the target's side.
bool landsInside(const ViewRef &ref, const FileItem &item, const FileItem &target,
                 const QList<ChosenLocation> &targetWithin)
{
    FileItem landing;
    landing.Remote = target.Remote;
    // A photo lands under its name made safe, as copyFromICloud names it.
    landing.Path = destinationPath(target, isICloudItem(item) ? safePathComponent(item.Name) : item.Name);
    return FileOperation::admitChange(ref, landing, u"overwriting"_s, targetWithin).has_value();
}

// Deletes one admitted item: a folder purged, a file deleted alone. Its row names the item itself: naming
// the folder that held a file would read as if the folder had gone.
QCoro::Task<JobHandle> deleteOne(ViewRef ref, FileItem item)
{
    const QString remote = remoteOf(item);
    // Sent where it was judged: a link changed since the gate looked leads nowhere else.
    const JudgedPlace judged = judgePlace(remote, item.Path, JudgedPlace::Opened::asItem);
    if (judged.refusal != RootRefusal::none) {
        appLogError(u"Not deleting "_s + remoteText(remote, item.Path) + u": "_s + rootRefusalReason(judged.refusal));
        co_return nothingToFollow(-1);
    }
    const FsAndPath place = judged.where;
    qint64 id = -1;
    if (item.IsDir)
        id = co_await API::purgeJob(place.fs, place.path, ref);
    else
        id = co_await API::deleteSingleFileJob(place.fs, place.path, ref);
    if (id <= 0)
        co_return nothingToFollow(id);
    const QString refresh = remoteText(remote, getParentPath(item.Path));
    const QString deleted = fsString(remote, item.Path);
    // Made before the co_await: GCC 12 destroys the temporaries of a conditional inside one twice.
    const QString name = item.IsDir ? QString() : item.Name;
    co_return co_await registerJob(id, refresh, JobGroupType::delete_, deleted,
                                   fetchOptions(deleted, name, item.IsDir));
}

// Creates the folder name inside folder, its row naming the new folder and the folder that holds it listed
// again. The job id (below 0 when rclone refused it).
QCoro::Task<qint64> createOne(ViewRef ref, FileItem folder, QString name)
{
    const QString remote = remoteOf(folder);
    const FsAndPath place = getFsPath(remote, folder.Path);
    const QString newPath = place.path.isEmpty() ? name : joinFs(place.path, name);
    const qint64 id = co_await API::createDirectoryJob(place.fs, newPath, JobGroupType::newFolder, ref, true);
    if (id < 0)
        co_return id;
    const QString parent = getParentPath(newPath);
    const QString created = joinFs(fsString(remote, parent), name);
    co_await registerJob(id, remoteText(remote, parent), JobGroupType::newFolder, created,
                         fetchOptions(created, QString(), false));
    co_return id;
}

// Deletes admitted items of one folder: each folder purged, several files by one job (exactly those files,
// its row naming their folder).
QCoro::Task<QList<JobHandle>> deleteInOneFolder(ViewRef ref, QList<FileItem> items)
{
    QList<JobHandle> handles;
    QList<FileItem> files;
    std::vector<QCoro::Task<JobHandle>> purges;
    for (const FileItem &item : std::as_const(items)) {
        if (item.IsDir)
            purges.push_back(deleteOne(ref, item));
        else
            files.append(item);
    }
    for (QCoro::Task<JobHandle> &purge : purges)
        handles.append(co_await purge);
    if (files.size() == 1)
        handles.append(co_await deleteOne(ref, files.first()));
    if (files.size() <= 1)
        co_return handles;
    const FileItem &first = files.first();
    const QString remote = remoteOf(first);
    const QString parent = getParentPath(first.Path);
    const QString folder = fsString(remote, parent);
    // The folder is opened as a whole: a local one is sent where it leads now, the files named inside it.
    // (Each file was admitted by itself; the folder may well be a root, where the files are still deleted.)
    const JudgedPlace judged = judgePlace(remote, parent, JudgedPlace::Opened::asWhole);
    const FsAndPath where = judged.resolved ? judged.where : getFsPath(remote, parent);
    DeleteJobOptions options;
    QStringList paths;
    for (const FileItem &file : std::as_const(files))
        paths.append(file.Path.mid(parent.size()));
    options.files = paths;
    const qint64 id = co_await API::deleteJob(where.fs, where.path, ref, options);
    if (id <= 0) {
        handles.append(nothingToFollow(id));
        co_return handles;
    }
    handles.append(co_await registerJob(id, remoteText(remote, parent), JobGroupType::delete_, folder,
                                        fetchOptions(folder, QString(), false)));
    co_return handles;
}

} // namespace

QString FileOperation::iCloudSourcePrefix()
{
    return u"iCloud Photos: "_s;
}

// ---- The gate ----

std::optional<FileItem> FileOperation::admitChange(const ViewRef &ref, const FileItem &item, const QString &verb,
                                                   const QList<ChosenLocation> &within)
{
    const QString remote = remoteOf(item);
    const QString place = remoteText(remote, item.Path);
    const RootRefusal refusal = rootRefusal(remote, item.Path);
    if (refusal != RootRefusal::none) {
        appLogError(u"Not "_s + verb + u" "_s + place + u": "_s + rootRefusalReason(refusal));
        return std::nullopt;
    }
    if (!liesInside(within, remote, item.Path)) {
        QStringList places;
        for (const ChosenLocation &location : within)
            places << locationText(location);
        const QString chosen = places.isEmpty() ? u"(no place)"_s : places.join(u", "_s);
        appLogError(u"Not "_s + verb + u" "_s + place + u": it lies outside "_s + chosen
                    + u", the place chosen for its side"_s);
        const AppLocalizations *texts = AppLocalizations::of(ref.view());
        CoreUi::instance().showSnackBar(texts->changeOutsideChosenPlace(place, chosen), 5000);
        return std::nullopt;
    }
    FileItem admitted = item;
    admitted.Path = normaliseRemotePath(item.Path).path;
    return admitted;
}

// ---- Copy, move, delete, new folder, rename ----

QCoro::Task<QList<JobHandle>> FileOperation::copyItems(ViewRef ref, QList<FileItem> givenItems, FileItem target,
                                                       QList<ChosenLocation> targetWithin)
{
    // A copy overwrites a namesake where it lands.
    QList<JobHandle> handles;
    QList<FileItem> items;
    for (const FileItem &item : std::as_const(givenItems)) {
        if (landsInside(ref, item, target, targetWithin))
            items.append(item);
        else
            handles.append(nothingToFollow());
    }
    if (items.isEmpty())
        co_return handles;
    if (isICloudItem(items.first()) && !isICloudItem(target)) {
        handles.append(co_await copyFromICloud(ref, std::move(items), std::move(target)));
        co_return handles;
    }
    // Every job is requested before any answer is awaited.
    std::vector<QCoro::Task<JobHandle>> starts;
    starts.reserve(size_t(items.size()));
    for (const FileItem &item : std::as_const(items))
        starts.push_back(copyOne(ref, item, target));
    for (QCoro::Task<JobHandle> &start : starts)
        handles.append(co_await start);
    co_return handles;
}

QCoro::Task<qint64> FileOperation::copyFileItems(ViewRef ref, QList<FileItem> items, FileItem target,
                                                 QList<ChosenLocation> targetWithin)
{
    co_return lastId(co_await copyItems(ref, std::move(items), std::move(target), std::move(targetWithin)));
}

QCoro::Task<> FileOperation::moveFileItems(ViewRef ref, QList<FileItem> givenItems, FileItem target,
                                           QList<ChosenLocation> sourceWithin, QList<ChosenLocation> targetWithin)
{
    // A move removes what it moved from its source, and overwrites a namesake where it lands.
    QList<FileItem> items;
    for (const FileItem &item : std::as_const(givenItems)) {
        const std::optional<FileItem> checked = admitChange(ref, item, u"moving"_s, sourceWithin);
        if (checked && landsInside(ref, *checked, target, targetWithin))
            items.append(*checked);
    }
    auto countdown = std::make_shared<MoveCountdown>();
    countdown->remaining = int(items.size());
    std::vector<QCoro::Task<>> starts;
    starts.reserve(size_t(items.size()));
    for (const FileItem &item : std::as_const(items))
        starts.push_back(moveOne(ref, item, target, countdown));
    for (QCoro::Task<> &start : starts)
        co_await start;
}

QCoro::Task<QList<JobHandle>> FileOperation::deleteItems(ViewRef ref, QList<FileItem> items,
                                                         QList<ChosenLocation> within)
{
    QList<JobHandle> handles;
    QList<FileItem> deletable;
    for (const FileItem &item : std::as_const(items)) {
        if (const std::optional<FileItem> checked = admitChange(ref, item, u"deleting"_s, within))
            deletable.append(*checked);
        else
            handles.append(nothingToFollow());
    }
    // The files of one request are named relative to one folder, where a file of another folder would
    // match a namesake: each item is deleted in its own folder, on its own remote.
    for (const QList<FileItem> &inOneFolder : itemsByFolder(deletable))
        handles.append(co_await deleteInOneFolder(ref, inOneFolder));
    co_return handles;
}

QCoro::Task<qint64> FileOperation::deleteFileItems(ViewRef ref, QList<FileItem> items, QList<ChosenLocation> within)
{
    co_return lastId(co_await deleteItems(ref, std::move(items), std::move(within)));
}

QCoro::Task<> FileOperation::createDirectory(ViewRef ref, FileItem folder, QString name)
{
    // The iCloud Photos library is read-only: nothing is created there.
    if (isICloudItem(folder))
        co_return;
    co_await createOne(ref, std::move(folder), std::move(name));
}

QCoro::Task<> FileOperation::renameFileItem(ViewRef ref, FileItem givenItem, QString newName,
                                            QList<ChosenLocation> within)
{
    // A rename moves the item: the root of a remote has no name to change and is never moved.
    const std::optional<FileItem> checked = admitChange(ref, givenItem, u"renaming"_s, within);
    if (!checked)
        co_return;
    const FileItem item = *checked;
    const QString remote = remoteOf(item);
    const std::optional<RemoteItem> remoteItem = FetchRemoteList::instance().getRemoteItem(remote);
    const bool bucketStore = remoteItem && (remoteItem->remoteType == u"s3"_s || remoteItem->remoteType == u"swift"_s);
    const QString parent = getParentPath(item.Path);
    const QString newPath = parent.isEmpty() ? newName : parent + u"/"_s + newName;
    const QString source = fsString(remote, item.Path);
    const QString destination = fsString(remote, newPath);
    qint64 id = -1;
    if (item.IsDir) {
        // A bucket store has no empty folders of its own: the new one must exist before the move.
        if (bucketStore)
            co_await API::createDirectoryJob(remote + u":"_s, newPath, JobGroupType::rename, ref, false);
        const JobStartAnswer answer = co_await API::syncMoveJob(source, destination, JobGroupType::rename, ref);
        id = answer.id();
    } else {
        id = co_await API::moveFileJob(remote, item.Path, remote, newPath, JobGroupType::rename, ref);
    }
    if (id < 0)
        co_return;
    JobStatusFetchOptions options = fetchOptions(destination, QString(), item.IsDir);
    if (item.IsDir && bucketStore) {
        options.onJobFinished = removeEmptiedFolder(remote, item.Path, { remote, newPath }, ref);
        options.removesEmptiedSource = true;
    }
    co_await registerJob(id, remoteText(remote, parent), JobGroupType::rename, source, std::move(options));
}

// ---- Uploads and downloads ----

QCoro::Task<> FileOperation::uploadFilesLocalRclone(ViewRef ref, FileItem currentFolder)
{
    if (isICloudItem(currentFolder))
        co_return;
    const QString configured = SettingsController::instance().state().defaultUploadFolder;
    const QString startFolder = !configured.isEmpty() && QFileInfo(configured).isDir() ? configured : QString();
    const QList<PickedFile> picked = co_await CoreUi::instance().pickFiles(ref, startFolder);
    if (picked.isEmpty())
        co_return;
    QList<FileItem> items;
    for (const PickedFile &file : picked) {
        FileItem item;
        item.IsDir = false;
        // The picked path is local to this computer: both separators count.
        item.Name = lastSegment(file.path);
        item.Path = file.path;
        item.Size = file.size.value_or(QFileInfo(file.path).size());
        item.Remote = u"local"_s;
        items.append(item);
    }
    co_await upload(ref, items, currentFolder);
}

QCoro::Task<> FileOperation::upload(ViewRef ref, QList<FileItem> items, FileItem currentFolder)
{
    // The iCloud Photos library is read-only: nothing is uploaded there.
    if (isICloudItem(currentFolder))
        co_return;
    const QString folderRemote = remoteOf(currentFolder);
    // rclone writes through a link it does not list: a file is not uploaded onto a name of this disk's
    // folder that is a link.
    QStringList names;
    for (const FileItem &item : std::as_const(items))
        names << item.Name;
    QSet<QString> ontoLinks;
    if (const std::optional<QString> folderOnDisk = locallanding::diskPathOf(currentFolder)) {
        for (const locallanding::LandingLink &link : locallanding::linksAtNames(*folderOnDisk, names)) {
            ontoLinks.insert(link.name);
            CoreUi::instance().showSnackBarIn(ref, AppLocalizations::of(ref.view())->uploadOntoLink(link.name), 5000);
        }
    }
    std::vector<QCoro::Task<>> starts;
    for (const FileItem &item : std::as_const(items)) {
        if (item.IsDir || ontoLinks.contains(item.Name))
            continue;
        starts.push_back([](ViewRef viewRef, FileItem file, FileItem target, QString targetRemote) -> QCoro::Task<> {
            const QString path = convertToPosixPath(file.Path);
            const QString dstPath = target.Path + u"/"_s + file.Name;
            const qint64 id
                = co_await API::copyFileJob(u"/"_s, path, targetRemote, dstPath, true, JobGroupType::upload, viewRef);
            if (id < 0 || !SettingsController::instance().state().showUploadJobs)
                co_return;
            QString localFolder = convertToPosixPath(QFileInfo(path).path());
            if (localFolder == u"/"_s || localFolder == u"."_s)
                localFolder.clear();
            co_await registerJob(id, remoteText(targetRemote, target.Path), JobGroupType::upload, localFolder,
                                 fetchOptions(fsString(targetRemote, target.Path), file.Name, false));
        }(ref, item, currentFolder, folderRemote));
    }
    for (QCoro::Task<> &start : starts)
        co_await start;
}

QCoro::Task<> FileOperation::downloadFilesLocalRclone(ViewRef ref, QList<FileItem> items)
{
    QString folder = SettingsController::instance().state().defaultDownloadFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = co_await CoreUi::instance().pickFolder(ref);
        if (folder.isEmpty())
            co_return;
    }
    co_await download(ref, std::move(items), folder);
}

QCoro::Task<> FileOperation::download(ViewRef ref, QList<FileItem> items, QString localFolder)
{
    if (!items.isEmpty() && isICloudItem(items.first())) {
        co_await downloadICloudFiles(ref, std::move(items), std::move(localFolder));
        co_return;
    }
    const QString folder = convertToPosixPath(localFolder);
    QSet<QString> ontoLinks;
    if (locallanding::rcloneWritesThisDisk()) {
        QStringList names;
        for (const FileItem &item : std::as_const(items))
            names << safePathComponent(item.Name);
        for (const locallanding::LandingLink &link : locallanding::linksAtNames(folder, names)) {
            ontoLinks.insert(link.name);
            CoreUi::instance().showSnackBarIn(ref, AppLocalizations::of(ref.view())->uploadOntoLink(link.name), 5000);
        }
    }
    std::vector<QCoro::Task<>> starts;
    for (const FileItem &item : std::as_const(items)) {
        if (ontoLinks.contains(safePathComponent(item.Name)))
            continue;
        starts.push_back([](ViewRef viewRef, FileItem entry, QString targetFolder) -> QCoro::Task<> {
            const QString remote = remoteOf(entry);
            // The name comes from the remote: it must stay one entry inside the chosen folder.
            const QString local = joinFs(targetFolder, safePathComponent(entry.Name));
            qint64 id = -1;
            QString srcRemote;
            JobStatusFetchOptions options;
            if (entry.IsDir) {
                srcRemote = fsString(remote, entry.Path);
                options = fetchOptions(local, QString(), true);
                id = co_await API::syncCopyJob(srcRemote, local, JobGroupType::download, viewRef);
            } else {
                srcRemote = fsString(remote, parentPathOf(entry));
                options = fetchOptions(local, entry.Name, false);
                id = co_await API::copyFileJob(remote, entry.Path, u"/"_s, local, true, JobGroupType::download,
                                               viewRef);
            }
            if (id < 0 || !SettingsController::instance().state().showDownloadJobs)
                co_return;
            co_await registerJob(id, u"/:"_s + targetFolder, JobGroupType::download, srcRemote, std::move(options));
        }(ref, item, folder));
    }
    for (QCoro::Task<> &start : starts)
        co_await start;
}

// ---- iCloud Photos ----

QCoro::Task<QList<JobHandle>> FileOperation::copyFromICloud(ViewRef ref, QList<FileItem> items, FileItem target)
{
    const bool photosReady = co_await icloudjob::photosReady();
    if (!photosReady)
        co_return {};
    const QString targetRemote = remoteOf(target);
    QList<JobHandle> started;
    for (const FileItem &item : std::as_const(items)) {
        if (item.IsDir || !item.ID || item.ID->isEmpty())
            continue;
        const QString name = safePathComponent(item.Name);
        // Each photo waits in a folder of its own, so photos of the same name never meet; the folder
        // goes when the copy has ended.
        const QString folder = makePrivateTransferFolder();
        if (folder.isEmpty()) {
            appLogError(u"Could not create a temporary folder for an iCloud Photos copy"_s);
            continue;
        }
        const QString localPath = folder + u"/"_s + name;
        const bool downloaded = co_await icloudjob::downloadPhoto(*item.ID, localPath);
        if (!downloaded) {
            QDir(folder).removeRecursively();
            continue;
        }
        const QString dstPath = destinationPath(target, name);
        const qint64 id
            = co_await API::copyFileJob(u"/"_s, localPath, targetRemote, dstPath, true, JobGroupType::copy, ref);
        if (id < 0) {
            QDir(folder).removeRecursively();
            continue;
        }
        JobStatusFetchOptions options = fetchOptions(remoteText(targetRemote, dstPath), QString(), false);
        options.onJobFinished = [folder](JobGroupInfoPtr) -> QCoro::Task<> {
            QDir(folder).removeRecursively();
            co_return;
        };
        started.append(co_await registerJob(id, remoteText(targetRemote, target.Path), JobGroupType::copy,
                                            iCloudSourcePrefix() + item.Name, std::move(options)));
    }
    co_return started;
}

QCoro::Task<> FileOperation::downloadICloudFiles(ViewRef, QList<FileItem> items, QString localFolder)
{
    const bool photosReady = co_await icloudjob::photosReady();
    if (!photosReady)
        co_return;
    for (const FileItem &item : std::as_const(items)) {
        if (item.IsDir || !item.ID || item.ID->isEmpty())
            continue;
        const QString target = joinFs(localFolder, safePathComponent(item.Name));
        co_await icloudjob::downloadPhoto(*item.ID, target);
    }
}

// ---- Single-file copies of the job file's import and export ----

QCoro::Task<qint64> FileOperation::copyRemoteFileToLocal(ViewRef ref, FileItem item, QString localPath)
{
    const std::optional<LocalRootAndPath> local = splitLocalRoot(localPath);
    if (!local || local->rest.isEmpty()) {
        appLogError(u"Cannot copy to the local path \""_s + localPath + u"\": not an absolute file path"_s);
        co_return -1;
    }
    co_return co_await API::copyFileJob(remoteOf(item), item.Path, local->root, local->rest, false, JobGroupType::copy,
                                        ref);
}

QCoro::Task<bool> FileOperation::copyLocalFileToRemote(ViewRef ref, QString localPath, FileItem folder)
{
    const std::optional<LocalRootAndPath> local = splitLocalRoot(localPath);
    if (!local || local->rest.isEmpty()) {
        appLogError(u"Cannot copy the local path \""_s + localPath + u"\": not an absolute file path"_s);
        co_return false;
    }
    const QString dstPath = folder.Path + u"/"_s + lastSegment(local->rest);
    const qint64 answer = co_await API::copyFileJob(local->root, local->rest, remoteOf(folder), dstPath, false,
                                                    JobGroupType::copy, ref);
    co_return answer == 0;
}

// ---- Retry ----

FsAndPath FileOperation::splitFsPathForApi(const QString &text)
{
    if (text.startsWith(u'/'))
        return { u"/"_s, text.mid(1) };
    if (const std::optional<LocalRootAndPath> drive = splitLocalRoot(text); drive && drive->root != u"/"_s)
        return { drive->root, drive->rest };
    if (const FsAndPath place = rclonePlace(text); !place.fs.isEmpty() && !isLocalFs(place.fs))
        return place;
    for (const RemoteItem &remote : FetchRemoteList::instance().remoteItemList()) {
        const QString &name = remote.remoteName;
        if (!name.isEmpty() && text.startsWith(name) && name.size() < text.size()) {
            QString rest = text.mid(name.size());
            if (rest.startsWith(u'/'))
                rest.remove(0, 1);
            return { name, rest };
        }
    }
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 1)
        return { text.left(slash), text.mid(slash + 1) };
    return { text, QString() };
}

namespace {

// A place a request names by a file system and a path inside it ("srcFs" with "srcRemote"), as one text.
QString retryPlaceOf(const QJsonObject &body, const QString &fsKey, const QString &pathKey = {})
{
    const QString fs = body.value(fsKey).toString();
    const QString path = pathKey.isEmpty() ? QString() : body.value(pathKey).toString();
    return path.isEmpty() ? fs : joinFs(fs, path);
}

// The places a request changes when it is sent again: where it deletes or moves away from, and where it
// writes over what is there. None for a request a retry does not know to judge.
struct RetryEnds
{
    QStringList removes;
    QStringList overwrites;
};
std::optional<RetryEnds> retryEndsOf(const RunRequest &request)
{
    const QJsonObject &body = request.body;
    const QString &endpoint = request.endpoint;
    if (endpoint == u"sync/copy"_s)
        return RetryEnds { {}, { retryPlaceOf(body, u"dstFs"_s) } };
    // A sync deletes at its destination whatever its source lacks; a two-way sync at both ends.
    if (endpoint == u"sync/sync"_s)
        return RetryEnds { { retryPlaceOf(body, u"dstFs"_s) }, {} };
    if (endpoint == u"sync/bisync"_s)
        return RetryEnds { { retryPlaceOf(body, u"path1"_s), retryPlaceOf(body, u"path2"_s) }, {} };
    if (endpoint == u"sync/move"_s)
        return RetryEnds { { retryPlaceOf(body, u"srcFs"_s) }, { retryPlaceOf(body, u"dstFs"_s) } };
    if (endpoint == u"operations/copyfile"_s)
        return RetryEnds { {}, { retryPlaceOf(body, u"dstFs"_s, u"dstRemote"_s) } };
    if (endpoint == u"operations/movefile"_s)
        return RetryEnds { { retryPlaceOf(body, u"srcFs"_s, u"srcRemote"_s) },
                           { retryPlaceOf(body, u"dstFs"_s, u"dstRemote"_s) } };
    if (endpoint == u"operations/purge"_s || endpoint == u"operations/deletefile"_s)
        return RetryEnds { { retryPlaceOf(body, u"fs"_s, u"remote"_s) }, {} };
    if (endpoint == u"operations/mkdir"_s)
        return RetryEnds {};
    return std::nullopt;
}

// Why a retry may not change the place, in the interface language; none when it may. It takes away or
// writes over exactly what its request names, inside the folder that holds it: a text that resolves
// elsewhere, or to a root or above, is refused, as the first run's gate refused it. Writing onto a remote's
// root is allowed (the root rule is for what deletes there); the machine's own "/" or a drive root is not.
std::optional<QString> retryRefusalAt(const ViewRef &ref, const QString &place, bool removes)
{
    const FsAndPath parts = FileOperation::splitFsPathForApi(place);
    if (!removes && !isLocalFs(parts.fs) && rootRefusal(parts.fs, parts.path) == RootRefusal::root)
        return std::nullopt;
    FileItem item;
    item.Remote = parts.fs;
    item.Path = parts.path;
    const QList<ChosenLocation> within { { parts.fs, getParentPath(normaliseRemotePath(parts.path).path) } };
    const QString verb = removes ? u"retrying the removal from"_s : u"retrying the copy to"_s;
    if (FileOperation::admitChange(ref, item, verb, within))
        return std::nullopt;
    return AppLocalizations::of(ref.view())->retryPlaceRefused(place);
}

// The end of a retried run, as its first run ended: the source folder a folder move emptied is removed, then
// the limit it held is given back. (The values live in the coroutine's frame, not in the callback, which the
// monitor may drop while this waits.)
// The folder is asked about and removed through the selected connection: only while that is still the one the
// run went to.
QCoro::Task<> finishRetriedRun(std::optional<quint64> hold, std::optional<FsAndPath> emptied, MovedTo movedTo,
                               std::optional<ConnectionInfo> connection, ViewRef ref, JobGroupInfoPtr group)
{
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    const bool sameConnection = connection && selected && selected->displayName == connection->displayName
        && selected->remoteAddress == connection->remoteAddress;
    if (emptied && sameConnection)
        co_await finishFolderMove(emptied->fs, emptied->path, movedTo, ref, group);
    else if (emptied)
        appLogWarning(u"The emptied folder "_s + emptied->fs + u":"_s + emptied->path
                      + u" of a retried move is left: another connection is selected now"_s);
    if (hold)
        co_await JobBandwidth::instance().release(*hold);
}

FileOperation::RetryAnswer retryDeclined(QString why)
{
    appLogWarning(u"Retry declined: "_s + why);
    return { false, std::move(why) };
}

} // namespace

QCoro::Task<bool> FileOperation::retryJob(ViewRef ref, JobGroupInfoPtr group)
{
    const RetryAnswer answer = co_await retry(std::move(ref), std::move(group));
    co_return answer.started;
}

QCoro::Task<FileOperation::RetryAnswer> FileOperation::retry(ViewRef ref, JobGroupInfoPtr group)
{
    if (!group)
        co_return RetryAnswer {};
    const AppLocalizations *texts = AppLocalizations::of(ref.view());
    if (group->jobManagerJobId && *group->jobManagerJobId > 0) {
        // The saved job runs again on the connection its run went to, whatever is selected now, and never on
        // another one: each connection's rclone has its own remotes and numbers its own jobs. A group loaded
        // back from the database knows no run: it runs on the selected connection, as it always did.
        std::optional<ConnectionInfo> connection;
        if (const std::optional<RunKey> &run = group->run(); run && !run->connection.isEmpty()) {
            connection = ConnectionController::instance().connectionOfRun(*run);
            if (!connection)
                co_return retryDeclined(texts->retryConnectionGone(run->connectionName()));
        }
        const DbResult<Job> job = co_await Job::get(*group->jobManagerJobId);
        if (!job.ok() || !job.value().get(Job::id))
            co_return RetryAnswer {};
        const bool started = co_await runJob(job.value(), ref, RunExecution::manual, false, std::move(connection));
        co_return RetryAnswer { started, {} };
    }
    // A photo copy started from a temporary file that no longer exists.
    if (group->srcRemote.startsWith(iCloudSourcePrefix()))
        co_return retryDeclined(texts->retryPhotoCopyGone());
    // Never a request rebuilt from the group's texts: it would lose the options and filters of the first run.
    if (!group->request)
        co_return retryDeclined(texts->retryRequestUnknown());
    // Copied first: the group may take another request while this one is sent.
    const RunRequest request = *group->request;
    // A deletion of several files is never repeated, as before the request was kept.
    if (request.endpoint == u"operations/delete"_s)
        co_return retryDeclined(texts->retrySeveralDeleted());
    const std::optional<RetryEnds> ends = retryEndsOf(request);
    if (!ends)
        co_return retryDeclined(texts->retryRequestUnknown());
    for (const QString &place : ends->removes) {
        if (const std::optional<QString> why = retryRefusalAt(ref, place, true))
            co_return retryDeclined(*why);
    }
    for (const QString &place : ends->overwrites) {
        if (const std::optional<QString> why = retryRefusalAt(ref, place, false))
            co_return retryDeclined(*why);
    }

    // The limit the first run held is held again, on its connection, while the retry runs.
    std::optional<quint64> hold;
    if (request.bandwidthLimit) {
        const JobBandwidth::HoldAnswer held
            = co_await JobBandwidth::instance().hold(request.connection, *request.bandwidthLimit);
        if (!held.id)
            co_return retryDeclined(
                AppLocalizations::of(ref.view())->runBandwidthRefused(*request.bandwidthLimit, held.error));
        hold = held.id;
    }
    const JobStartAnswer answer = co_await API::resendJob(request, ref);
    const qint64 id = answer.id();
    if (id <= 0) {
        if (hold)
            co_await JobBandwidth::instance().release(*hold);
        // rclone has reported a refusal itself (the API call log); an answer without a job ran at once.
        co_return RetryAnswer { id == 0, {} };
    }
    // Followed as the first run was, on its connection: the same folders listed again and the same texts,
    // so that the new group can be retried in turn.
    JobStatusFetchOptions options
        = fetchOptions(request.dstRemote, request.srcPath, request.isDirectory, request.visible);
    options.connection = request.connection;
    options.jobName = request.jobName;
    options.bandwidthLimit = request.bandwidthLimit;
    std::optional<FsAndPath> emptied;
    MovedTo movedTo;
    if (request.removesEmptiedSource) {
        emptied = FileOperation::splitFsPathForApi(retryPlaceOf(request.body, u"srcFs"_s));
        const FsAndPath to = FileOperation::splitFsPathForApi(retryPlaceOf(request.body, u"dstFs"_s));
        movedTo = MovedTo { to.fs, to.path };
    }
    if (hold || emptied) {
        options.onJobFinished = [hold, emptied, movedTo, connection = request.connection, ref](JobGroupInfoPtr ended) {
            return finishRetriedRun(hold, emptied, movedTo, connection, ref, std::move(ended));
        };
    }
    co_await registerJobForFolders(id, request.refresh, request.type, request.source, std::move(options));
    co_return RetryAnswer { true, {} };
}
