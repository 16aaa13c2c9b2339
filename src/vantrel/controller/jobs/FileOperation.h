#pragma once

#include "controller/jobs/JobService.h"
#include "model/FileItem.h"
#include "model/JobGroupInfo.h"
#include "util/ChosenLocation.h"
#include "util/RemotePath.h"
#include "util/ViewRef.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The file operations as rclone jobs: copy, move, delete, new folder, rename, uploads and downloads, the
// iCloud Photos transfers and the retry of a job group; the explorer's, and the compare window's copies
// and deletions, which follow the handles answered. Every operation that changes
// files starts an asynchronous rclone job through API and registers each accepted job with the job
// monitor (JobStatusNotifier), naming the folders ("remote:path") to list again when it ends.
//
// What a registration keeps is what a retry needs, also for a group loaded back from the database:
// a file job keeps the folder that held the file as its source (srcRemote), the file's name as srcPath
// and the receiving folder as its destination (a download or rename: the destination file); a folder
// job keeps the folder itself as its source, no srcPath, and the folder's own destination. A deletion
// of several files keeps only their folder and is never retried.
//
// Whatever an operation deletes, moves away or overwrites passes admitChange first: within names the places
// the user chose for the side the view shows the items on (an explorer tab's roots; a compared folder), and
// an item outside them, or one of them itself, is refused before rclone hears of it.
//
// Static operations only, all on the UI thread; the jobs outlive the calls. ref is the caller's view
// (API uses it for the API call log and the error dialogs).
class FileOperation
{
public:
    FileOperation() = delete;

    // The one copy of the explorer and the compare window: one job per item, started without waiting for
    // the others, a folder through "sync/copy", a file through "operations/copyfile"; items out of the
    // iCloud Photos library are downloaded first and copied from there. What lands in the target (it may
    // overwrite a namesake) must lie inside targetWithin. Answers a handle per item the gate refused (id -1,
    // nothing followed), then one per request sent, in order (id below 0 when rclone refused it); a photo
    // that could not be fetched sends none.
    static QCoro::Task<QList<JobHandle>> copyItems(ViewRef ref, QList<FileItem> items, FileItem target,
                                                   QList<ChosenLocation> targetWithin);
    // The same answering the id of the last request sent (-1 for none).
    static QCoro::Task<qint64> copyFileItems(ViewRef ref, QList<FileItem> items, FileItem target,
                                             QList<ChosenLocation> targetWithin);
    // Like copying; a moved folder's emptied source folder is removed when its job ends, and the
    // source folder is listed again after the job that answered last. Each item must lie inside
    // sourceWithin.
    static QCoro::Task<> moveFileItems(ViewRef ref, QList<FileItem> items, FileItem target,
                                       QList<ChosenLocation> sourceWithin, QList<ChosenLocation> targetWithin);
    // The one deletion of the explorer and the compare window. Each item is deleted where it lies, on its
    // own remote and in its own folder, and must lie inside within: each folder purged, a file alone
    // deleted by itself, several files of one folder by one job (exactly those files). Answers a handle
    // per item the gate refused (id -1, nothing followed), then one per request sent, in order (id below 0
    // when rclone refused it).
    static QCoro::Task<QList<JobHandle>> deleteItems(ViewRef ref, QList<FileItem> items, QList<ChosenLocation> within);
    // The same answering the id of the last request sent (-1 for none).
    static QCoro::Task<qint64> deleteFileItems(ViewRef ref, QList<FileItem> items, QList<ChosenLocation> within);
    // Nothing is created in the read-only iCloud Photos library.
    static QCoro::Task<> createDirectory(ViewRef ref, FileItem folder, QString name);
    // On a bucket store (s3, swift) a renamed folder is created first and the old one removed when
    // the job ends.
    static QCoro::Task<> renameFileItem(ViewRef ref, FileItem item, QString newName, QList<ChosenLocation> within);

    // The one gate of every deletion, move source and overwrite that a view asks for: the item with its
    // path as rclone resolves it, or none when it would take its remote's root or a place above it, or
    // lies outside the places within (or is one of them). A refusal is logged and shown to the user;
    // verb names the operation in the log line ("deleting").
    static std::optional<FileItem> admitChange(const ViewRef &ref, const FileItem &item, const QString &verb,
                                               const QList<ChosenLocation> &within);

    // Files picked by the user copied into the folder (registered while vtrel.showUploadJobs is on).
    // Nothing is uploaded to the read-only iCloud Photos library (no picker opens).
    static QCoro::Task<> uploadFilesLocalRclone(ViewRef ref, FileItem currentFolder);
    // The items copied into the default download folder, or a picked one (registered while
    // vtrel.showDownloadJobs is on). Local names are made safe (safePathComponent).
    static QCoro::Task<> downloadFilesLocalRclone(ViewRef ref, QList<FileItem> items);
    // The inner steps of the two, for a known folder.
    static QCoro::Task<> upload(ViewRef ref, QList<FileItem> items, FileItem currentFolder);
    static QCoro::Task<> download(ViewRef ref, QList<FileItem> items, QString localFolder);

    // One file copied and waited for (not monitored). The local path is absolute: "/tmp/x.json" or
    // "C:\x.json". copyRemoteFileToLocal answers 0 on success, -1 on failure; copyLocalFileToRemote
    // answers whether the copy succeeded.
    static QCoro::Task<qint64> copyRemoteFileToLocal(ViewRef ref, FileItem item, QString localPath);
    static QCoro::Task<bool> copyLocalFileToRemote(ViewRef ref, QString localPath, FileItem folder);

    // What a retry came to: whether a job was started, and why not when it declined, in the interface
    // language (empty when it started, or when rclone's refusal has been reported already).
    struct RetryAnswer
    {
        bool started = false;
        QString declined;
    };
    // Starts a finished or failed group again: a saved job's group runs the saved job on the connection its run
    // went to (declined once that connection is gone; a group loaded back knows none and runs on the selected
    // one); any other sends the
    // request its first run sent (group->request) again as it is, to the connection it went to, after the
    // gates of a first run (the root rule, and that what it takes away or writes over lies where the request
    // names it), holding the first run's bandwidth limit, and is followed as the first run was. A group
    // without a known request (loaded back from the database, a photo copy from a temporary file) and a
    // deletion of several files decline.
    static QCoro::Task<RetryAnswer> retry(ViewRef ref, JobGroupInfoPtr group);
    // Seen by tests: the same answering whether a job was started, where the reason does not matter.
    static QCoro::Task<bool> retryJob(ViewRef ref, JobGroupInfoPtr group);

    // A registered text split into the remote's name without a colon (or "/" or a drive root), as the API's
    // fs arguments take it, and the path.
    static FsAndPath splitFsPathForApi(const QString &text);

    // The source text of iCloud Photos copies, followed by the photo's name.
    static QString iCloudSourcePrefix();

private:
    static QCoro::Task<QList<JobHandle>> copyFromICloud(ViewRef ref, QList<FileItem> items, FileItem target);
    static QCoro::Task<> downloadICloudFiles(ViewRef ref, QList<FileItem> items, QString localFolder);
};
