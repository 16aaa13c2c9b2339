#pragma once

#include "controller/jobs/RunRecord.h"
#include "db/DbResult.h"
#include "db/Job.h"
#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class ICloudRemoteAdapter;

// Saved Sync, Bisync and Copy jobs whose source is the iCloud Photos remote. The library is no rclone
// remote, so such a run lists the photos below the job's source folder, downloads each into a folder of
// the run's own and hands it to rclone as one "operations/copyfile" job, one file after the other, each
// waited for until it ends. Whatever the job's type, nothing at the destination is deleted. Photos that
// would land on one destination name (same name, same folder, other asset) get distinct names. The run's
// folder is removed at its end; its History row ends "completed" or "error", never stays "running".
// UI thread.
namespace icloudjob {

// Starts the run: started once its copy loop runs; refused when the library is not available, the job has
// no destination remote, or the library cannot be listed (then the opened row ends "error"); not recorded
// when its row cannot be written (nothing is copied).
QCoro::Task<RunJobAnswer> runICloudSyncJob(Job job, RunExecution execution);

// Appends every file below the folder to files, depth first in listing order.
QCoro::Task<DbStatus> collectICloudFiles(const ICloudRemoteAdapter &adapter, QString folder, QList<FileItem> *files);

// Where a library file goes below the destination path: its path with the source folder dropped.
QString destinationPath(const QString &libraryPath, const QString &sourceFolder, const QString &destinationFolder);

// Whether the photo service can be used, restoring the saved session once when it is not there yet.
QCoro::Task<bool> photosReady();

// Downloads the photo of the record name (looked up in the photo cache, its address asked from the photo
// service) to the local file; false when the photo is not cached, has no address or the download failed.
// progress gets the bytes so far and the total (-1 when unknown).
QCoro::Task<bool> downloadPhoto(QString recordName, QString targetPath,
                                std::function<void(qint64 received, qint64 total)> progress = {});

} // namespace icloudjob
