#pragma once

#include "db/Job.h"
#include "util/ViewRef.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// What rclone's JSON log of one dry run says: the last statistics and every message.
struct DryRunResult
{
    // A log line at level "error", or a piece of output that is not JSON.
    bool error = false;
    qint64 bytes = 0;
    qint64 transfers = 0;
    qint64 totalFiles = 0;
    qint64 deletes = 0;
    qint64 deletedDirs = 0;
    double elapsedTime = 0;
    // "object:message" per log line with a message.
    QStringList logDetails;
    // The messages alone, in order (they may hold colour codes).
    QStringList messages;
};

// One job's entry in the dry run's result list.
struct DryRunEntry
{
    enum class Kind { result, deletePreview, renamePreview, newFolderPreview };
    Kind kind = Kind::result;
    QString srcFs;
    QString dstFs;
    QString folderName;
    bool autoGenerateName = false;
    DryRunResult result;
};

// The end of one job's dry run: its entry, or the failure that stops the whole dry run (with rclone's
// messages, when it gave any).
struct DryRunOutcome
{
    std::optional<DryRunEntry> entry;
    QString failure;
    QStringList messages;
};

namespace jobdryrun {

// Reads rclone's output (JSON log records, in order).
DryRunResult collectDryRunResult(const QString &output);
// Dry-runs one job: Delete, Rename and New Folder are described without asking rclone; the others run
// the command the runner would run, as a dry run. A request that fails, a log with an error, or a job
// that cannot be prepared is a failure, never a job with nothing to do.
QCoro::Task<DryRunOutcome> dryRunJob(Job job, ViewRef ref);

} // namespace jobdryrun
