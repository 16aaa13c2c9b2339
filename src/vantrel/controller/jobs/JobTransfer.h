#pragma once

#include "db/DbResult.h"
#include "db/Job.h"
#include "model/FileItem.h"
#include "util/ViewRef.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class AppLocalizations;

#include <qcoro/qcorotask.h>

// The export file of saved jobs: one compact JSON array of job records with the 18 fields of Job, and
// its import as new rows with new ids, children linked to their parents again through those ids.

// "rclone_jobs_" and the local time (ISO form, ":" and "." as "-", "T" as "_") and ".json".
QString defaultJobExportName(const QDateTime &now);

// Writes the jobs into a folder of the system's temporary folder that only this user can enter, under
// the file name reduced to its last component (the default name when that is empty). Answers the file's
// path, or an empty text when writing failed.
QString exportJobsToTempFile(const QList<Job> &jobs, const QString &fileName);

// A job of an import file whose custom flags can run a program or move where rclone reads its
// configuration and writes its files, or whose remotes, paths or flag values hold on-the-fly remotes or
// connection strings (which may run programs or send stored passwords elsewhere, whatever their options).
struct RiskyImportFlags
{
    QString title;
    // The flags as rclone gets them ("--name", "--name=value"), then the on-the-fly remotes and connection
    // strings as written.
    QStringList flags;

    bool operator==(const RiskyImportFlags &) const = default;
};

// The flags of a custom-flag text that run programs or redirect rclone's own files, as rclone gets them.
QStringList riskyCustomFlags(const QString &customFlags);

// The items of a job that an import of it names for review: its risky custom flags as rclone gets them, and
// the on-the-fly remotes and connection strings of its places and of its configuration text.
QStringList riskyItemsOf(const Job &job);

// The question an import asks about such jobs: each job, and under it each item with what it does.
QString jobImportReviewText(const AppLocalizations &l10n, const QList<RiskyImportFlags> &risky);

// Asked before anything is stored when the file holds such flags; true imports them as they are.
using ConfirmRiskyImport = std::function<QCoro::Task<bool>(QList<RiskyImportFlags>)>;

// Reads an export file and inserts its jobs in one transaction: parents and single jobs first (a
// title that is taken gets " (1)", " (2)", ...), then child jobs with their parent's new id, then the
// parents' lists of their new children. Imported schedules are switched off, so that nothing fires
// before the user has looked at the jobs. A file that cannot be read, holds a value of the wrong kind,
// or whose risky flags are not confirmed stores nothing. Answers the inserted jobs with their new ids.
QCoro::Task<DbResult<QList<Job>>> importJobsFromFile(QString path, ConfirmRiskyImport confirm);

// The folder of the application's data folder, entered by this user only, that holds an import file copied
// from a remote while it is read.
QString jobImportFolder();

// Imports the export file a remote holds: rclone copies it into jobImportFolder(), where it is the owner's alone,
// importJobsFromFile reads it, and the copy is removed however the import ends. The jobs' flags may carry
// passwords, so no copy is left for anyone to read. A copy that fails stores nothing.
QCoro::Task<DbResult<QList<Job>>> importJobsFromRemoteFile(ViewRef ref, FileItem file, ConfirmRiskyImport confirm);
