/*
 * Copies iCloud photos to an rclone remote as one recorded run. runICloudSyncJob checks the
 * preconditions, opens the history row, has collectICloudFiles fill a CopyPlan and answers its
 * caller as soon as copyLoop is launched. copyLoop then works alone from that plan: for each file
 * it awaits downloadPhoto, names the target with destinationPath, submits the rclone copy and
 * awaits its outcome. Once the row is open, a listing failure and the ends of copyLoop go through
 * completeRecord, which closes it.
 */
#include "controller/jobs/ICloudJobRun.h"

#include "controller/icloud/ICloudProvider.h"
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/RunRecord.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/RemotePath.h"

#include "lumafold/HttpClient.h"
#include "lumafold/ICloudDownloadService.h"
#include "lumafold/PhotosService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace icloudjob {

namespace {

// Drops leading, trailing and doubled slashes, so "/Photos//Trip/" and "Photos/Trip" compare
// equal; a path of slashes alone becomes empty.
QString normalisedFolder(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// "IMG_0001.JPG" of another asset becomes "IMG_0001 (<record name>).JPG".
QString distinctName(const QString &path, const QString &recordName)
{
    // A slash in a record name would otherwise add a folder level to the destination: "AB/1+c" is
    // written as "AB_1_c".
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
    QString tag = recordName;
    tag.replace(unsafe, u"_"_s);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts as the start of an extension only inside the last path part and not as its
    // first character. For "a.b/IMG" and ".hidden" the tag therefore goes at the very end.
    const qsizetype cut = dot > slash + 1 ? dot : path.size();
    return path.left(cut) + u" ("_s + tag + u')' + path.mid(cut);
}

struct RunRecord
{
    Job job;
    qint64 historyId = -1;
    QDateTime started;
};

QCoro::Task<> completeRecord(RunRecord record, bool failed, qint64 files, qint64 bytes, QString failure)
{
    runrecord::RunEnd end;
    end.failed = failed;
    // Counted from before the row was opened, so the time spent listing the library is included.
    end.elapsedSeconds = record.started.secsTo(Clock::instance().now());
    end.files = files;
    end.bytes = bytes;
    end.failure = std::move(failure);
    co_await runrecord::complete(record.historyId, record.job.get(Job::id), end);
}

// What one copy job of the run is followed with.
struct CopyFollow
{
    qint64 rcloneJobId = 0;
    QString refreshFolder;
    QString source;
    QString destination;
    bool visible = true;
    QString jobName;
};

// Follows the copy to its end through the job service. True when it ended a success by the service's rule.
QCoro::Task<bool> waitForCopy(CopyFollow copy)
{
    JobStatusFetchOptions options;
    options.dstRemote = copy.destination;
    options.jobGroupVisible = copy.visible;
    options.jobName = copy.jobName;
    const QStringList refresh { copy.refreshFolder };
    const JobHandle handle
        = co_await JobService::follow(copy.rcloneJobId, refresh, JobGroupType::copy, copy.source, std::move(options));
    // No time limit: a large video to a slow destination may take hours, and the local file it reads
    // stays until rclone is done with it.
    const JobOutcome outcome = co_await JobService::outcome(handle);
    // The caller only learns success or not; the log is where a copy that was given up can be told
    // from one that failed.
    if (outcome.end == JobOutcome::End::givenUp)
        appLogError(u"iCloud copy job "_s + QString::number(copy.rcloneJobId) + u" was given up"_s);
    co_return outcome.success;
}

// Held by value throughout, because copyLoop goes on after the frame of runICloudSyncJob that
// filled it is gone.
struct CopyPlan
{
    RunRecord record;
    QList<FileItem> files;
    QString sourceFolder;
    QString dstRemote;
    QString dstPath;
    QString refreshFolder;
    bool visible = true;
};

// Handles one photo at a time and deletes its local file after the copy has ended, so the
// selection need not fit on the local disk at once. Each exit awaits completeRecord first; a new
// early return must do the same or the history row stays open.
QCoro::Task<> copyLoop(CopyPlan plan)
{
    // Asked again although the caller checked it: opening the row and listing the library both
    // suspended, and the session may have ended meanwhile.
    const std::shared_ptr<PhotosService> service = ICloudProvider::instance().photosService();
    if (!service) {
        const QString failure = u"Failure detail: "_s + AppLocalizations::of(nullptr)->icloudRunSignInEnded();
        co_await completeRecord(plan.record, true, 0, 0, failure);
        co_return;
    }
    // The folder and whatever is left in it are deleted when this object goes out of scope, so it
    // has to live until the last copy has ended.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(u"vantrel-icloud-XXXXXX"_s));
    if (!folder.isValid()) {
        const QString failure
            = u"Failure detail: "_s + AppLocalizations::of(nullptr)->icloudRunNoDownloadFolder(folder.errorString());
        co_await completeRecord(plan.record, true, 0, 0, failure);
        co_return;
    }
    const QString title = plan.record.job.get(Job::title).value_or(QString());
    const qsizetype total = plan.files.size();
    qint64 processed = 0;
    qint64 bytes = 0;
    qint64 errors = 0;
    QSet<QString> destinations;

    for (qsizetype i = 0; i < plan.files.size(); ++i) {
        // The reference stays valid across the awaits below because plan lives in this coroutine's
        // frame and its list is not changed.
        const FileItem &file = plan.files[i];
        if (!file.ID || file.ID->isEmpty())
            continue;
        // One local name per asset: photos of one name never meet in the run's folder.
        const QString localName = QString::number(i);
        const QString localPath = folder.filePath(localName);
        const bool downloaded = co_await downloadPhoto(*file.ID, localPath);
        if (!downloaded) {
            ++errors;
            continue;
        }

        QString destination = destinationPath(file.Path, plan.sourceFolder, plan.dstPath);
        // The first photo keeps the plain name and a later one with the same destination gets its
        // record name added. A name is claimed only after a successful download, and stays claimed
        // even if the copy then fails.
        if (destinations.contains(destination))
            destination = distinctName(destination, *file.ID);
        destinations.insert(destination);

        const qint64 jobId = co_await API::copyLocalFileJob(QDir::toNativeSeparators(folder.path()), localName,
                                                            plan.dstRemote, destination, JobGroupType::copy, ViewRef());
        ++processed;
        // A negative id means there is no job to follow, so nothing is reading the local file and
        // it can go at once.
        if (jobId < 0) {
            ++errors;
            QFile::remove(localPath);
            continue;
        }
        CopyFollow copy;
        copy.rcloneJobId = jobId;
        copy.refreshFolder = plan.refreshFolder;
        // rclone's own source is just an index such as "7", so the job is followed under the
        // photo's name instead.
        copy.source = u"iCloud Photos: "_s + file.Name;
        copy.destination = plan.dstRemote + u':' + destination;
        copy.visible = plan.visible;
        copy.jobName = title + u" ("_s + QString::number(processed) + u'/' + QString::number(total) + u')';
        const bool copied = co_await waitForCopy(std::move(copy));
        if (!copied)
            ++errors;
        bytes += file.Size;
        QFile::remove(localPath);
    }
    const QString noFailure;
    // One error is enough to mark the run failed, though the remaining files were still tried. An
    // empty list ends as a success with zero files.
    co_await completeRecord(plan.record, errors > 0, processed, bytes, noFailure);
}

} // namespace

QCoro::Task<bool> photosReady()
{
    if (ICloudProvider::instance().photosService())
        co_return true;
    co_return co_await ICloudProvider::instance().restoreICloudSession();
}

QCoro::Task<bool> downloadPhoto(QString recordName, QString targetPath,
                                std::function<void(qint64 received, qint64 total)> progress)
{
    const std::shared_ptr<PhotosService> service = ICloudProvider::instance().photosService();
    if (!service)
        co_return false;
    const DbResult<std::optional<PhotoAsset>> asset
        = co_await ICloudPhotoCacheDb::instance().getAssetByRecordName(recordName);
    // Two separate misses: the query itself failed, or it succeeded and found no such photo.
    if (!asset || !asset.value())
        co_return false;
    // Through the provider: a sign-in that has lapsed since the run began is restored for the lookup.
    const ICloudResult<QString> url = co_await ICloudProvider::instance().downloadUrl(*asset.value());
    if (!valueOf(url))
        co_return false;
    ICloudDownloadService downloads(std::make_shared<lumafold::HttpClient>(true));
    const ICloudResult<QString> downloaded = co_await downloads.downloadFile(*valueOf(url), targetPath, progress);
    co_return valueOf(downloaded) != nullptr;
}

// With source "Photos" and destination "backup", "Photos/Trip/a.jpg" becomes "backup/Trip/a.jpg".
// A path outside the source folder is kept whole.
QString destinationPath(const QString &libraryPath, const QString &sourceFolder, const QString &destinationFolder)
{
    QString path = normalisedFolder(libraryPath);
    const QString source = normalisedFolder(sourceFolder);
    // The added slash keeps source "Trip" from matching "Trip 2/a.jpg".
    if (!source.isEmpty() && path.startsWith(source + u'/'))
        path = path.mid(source.size() + 1);
    // Not normalised like the other two: a leading slash makes a local path absolute and must
    // survive.
    const QString destination = destinationFolder;
    if (destination.isEmpty())
        return path;
    return destination.endsWith(u'/') ? QString(destination + path) : QString(destination + u'/' + path);
}

// The adapter and the list are borrowed across suspensions, so the caller must keep both alive
// until the task ends. The first folder that fails stops the walk, leaving the files found so far
// in the list.
QCoro::Task<DbStatus> collectICloudFiles(const ICloudRemoteAdapter &adapter, QString folder, QList<FileItem> *files)
{
    const DbResult<QList<FileItem>> items = co_await adapter.listDirectory(folder);
    if (!items)
        co_return statusOf(items);
    for (const FileItem &item : items.value()) {
        if (item.IsDir) {
            const DbStatus below = co_await collectICloudFiles(adapter, item.Path, files);
            if (!below)
                co_return below;
        } else {
            files->append(item);
        }
    }
    co_return DbDone {};
}

QCoro::Task<RunJobAnswer> runICloudSyncJob(Job job, RunExecution execution)
{
    // A run that cannot begin says why to whoever pressed Run; nothing is written for it.
    const QString title = job.get(Job::title).value_or(QString());
    const std::shared_ptr<ICloudRemoteAdapter> adapter = ICloudRemoteAdapter::current();
    if (!adapter) {
        appLogError(u"Job \""_s + title + u"\" cannot be run: iCloud Photos is not signed in"_s);
        co_return RunJobAnswer { RunStart::notPrepared, AppLocalizations::of(nullptr)->icloudRunNotSignedIn() };
    }
    ICloudProvider &provider = ICloudProvider::instance();
    // The outcome of the restore is judged by asking for the service again, not by the returned
    // value.
    if (!provider.photosService())
        co_await provider.restoreICloudSession();
    if (!provider.photosService()) {
        appLogError(u"Job \""_s + title + u"\" cannot be run: the iCloud Photos sign-in ended"_s);
        co_return RunJobAnswer { RunStart::notPrepared, AppLocalizations::of(nullptr)->icloudRunSignInEnded() };
    }
    const QString dstRemote = job.get(Job::dstRemote).value_or(QString());
    if (dstRemote.isEmpty()) {
        appLogError(u"Job \""_s + title + u"\" cannot be run: it has no destination"_s);
        co_return RunJobAnswer { RunStart::notPrepared, AppLocalizations::of(nullptr)->runEndMissing() };
    }

    RunRecord record;
    record.job = job;
    record.started = Clock::instance().now();
    const runrecord::Opened opened = co_await runrecord::open(job, execution, record.started);
    if (!opened.ok())
        co_return RunJobAnswer { RunStart::notRecorded, opened.error };
    record.historyId = opened.historyId;

    CopyPlan plan;
    plan.record = record;
    plan.sourceFolder = job.get(Job::srcPath).value_or(QString());
    // Awaited before answering, so that a library that cannot be listed is reported to the caller
    // as well as in the row.
    const DbStatus listed = co_await collectICloudFiles(*adapter, plan.sourceFolder, &plan.files);
    if (!listed) {
        const QString reason = AppLocalizations::of(nullptr)->icloudRunLibraryNotListed(listed.error());
        const QString failure = u"Failure detail: "_s + reason;
        appLogError(u"Job \""_s + title + u"\": "_s + failure);
        co_await completeRecord(record, true, 0, 0, failure);
        co_return RunJobAnswer { RunStart::refused, reason };
    }
    plan.dstRemote = dstRemote;
    plan.dstPath = job.get(Job::dstPath).value_or(QString());
    const FsString dst = makeFsString(plan.dstRemote, plan.dstPath);
    // A local destination is refreshed under a "/:" prefix: "/data" becomes "/:/data".
    plan.refreshFolder = dst.isLocal ? QString(u"/:"_s + dst.fs) : dst.fs;
    plan.visible = SettingsController::instance().state().showSyncJobs;
    // Deliberately not awaited: the caller gets its answer while the copies go on. A failure from
    // here on shows in the history row, not in the answer.
    copyLoop(std::move(plan));
    co_return RunJobAnswer { RunStart::started, {} };
}

} // namespace icloudjob
