#include "db/DatabaseRelocation.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "util/AppLog.h"
#include "util/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace {

struct RelocationState
{
    std::optional<QString> code;
    std::optional<QString> message;
    QString backupPath;
};

RelocationState &relocation()
{
    static RelocationState s;
    return s;
}

// The files that belong to a database besides the main file: a rollback journal or a write-ahead log
// may hold committed data that the main file does not have yet.
const QStringList kCompanions = { u"-journal"_s, u"-wal"_s };

struct FileError
{
    QString text;
    int code = 0;
};

FileError fileError(const QString &what, const std::error_code &error)
{
    return { what + u": "_s + QString::fromStdString(error.message()) + u" (errno = "_s + QString::number(error.value())
                 + u")"_s,
             error.value() };
}

QString codeFor(const FileError &error)
{
    static const QRegularExpression windowsDenied(u"errno = 5\\b"_s);
    if (error.text.contains(u"Access is denied"_s) || windowsDenied.match(error.text).hasMatch())
        return u"permission_denied"_s;
    if (error.code == EACCES || error.code == EPERM || error.code == EROFS)
        return u"permission_denied"_s;
    return u"unknown_error"_s;
}

bool fail(const QString &prefix, const FileError &error)
{
    relocation().code = codeFor(error);
    relocation().message = prefix + error.text;
    appLogError(*relocation().message);
    return false;
}

QString normalised(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

std::filesystem::path relocationFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

// Renames the file; where that fails (another file system, another drive) copies it and deletes the
// source. A copy whose source cannot be deleted stays at the destination. A copy that failed half-way
// is deleted: a later relocation to that folder would take it for a database already there.
std::optional<FileError> moveFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(relocationFsPath(from), relocationFsPath(to), error);
    if (!error)
        return std::nullopt;
    std::filesystem::copy_file(relocationFsPath(from), relocationFsPath(to),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        const FileError failed = fileError(u"Cannot copy '"_s + from + u"' to '"_s + to + u"'"_s, error);
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(to), ignored);
        return failed;
    }
    std::filesystem::remove(relocationFsPath(from), error);
    if (error)
        return fileError(u"Cannot delete '"_s + from + u"'"_s, error);
    return std::nullopt;
}

// Runs on the database worker, which is idle while the handle is closed.
std::optional<FileError> moveDatabaseFiles(const QString &source, const QString &destination)
{
    QStringList moved;
    for (const QString &suffix : kCompanions) {
        if (!QFileInfo::exists(source + suffix))
            continue;
        if (const auto error = moveFile(source + suffix, destination + suffix)) {
            for (const QString &back : moved)
                moveFile(destination + back, source + back);
            return error;
        }
        moved << suffix;
    }
    if (const auto error = moveFile(source, destination)) {
        for (const QString &back : moved)
            moveFile(destination + back, source + back);
        return error;
    }
    return std::nullopt;
}

// A name beside the database file that no file has yet: "vantrel.db.backup-<date>-<time>", with a
// number after it when that is taken too (companions included).
QString freeBackupPath(const QString &database)
{
    const QString base = database + u".backup-"_s + Clock::instance().now().toString(u"yyyyMMdd-HHmmss"_s);
    const auto taken = [](const QString &path) {
        if (QFileInfo::exists(path))
            return true;
        for (const QString &suffix : kCompanions) {
            if (QFileInfo::exists(path + suffix))
                return true;
        }
        return false;
    };
    QString path = base;
    for (int number = 2; taken(path); ++number)
        path = base + u'-' + QString::number(number);
    return path;
}

// Renames the database found in the new folder to the backup name, companions first; on failure puts
// back what was renamed. Rename only: the backup lies in the same folder.
std::optional<FileError> setAsideDatabase(const QString &database, const QString &backup)
{
    QStringList renamed;
    const auto undo = [&] {
        for (const QString &suffix : std::as_const(renamed)) {
            std::error_code ignored;
            std::filesystem::rename(relocationFsPath(backup + suffix), relocationFsPath(database + suffix), ignored);
        }
    };
    QStringList suffixes = kCompanions;
    suffixes << QString();
    for (const QString &suffix : std::as_const(suffixes)) {
        if (!QFileInfo::exists(database + suffix))
            continue;
        std::error_code error;
        std::filesystem::rename(relocationFsPath(database + suffix), relocationFsPath(backup + suffix), error);
        if (error) {
            undo();
            return fileError(u"Cannot rename '"_s + database + suffix + u"' to '"_s + backup + suffix + u"'"_s, error);
        }
        renamed << suffix;
    }
    return std::nullopt;
}

std::optional<FileError> makeRelocationFolder(const QString &folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(relocationFsPath(folder), error))
        return std::nullopt;
    std::filesystem::create_directories(relocationFsPath(folder), error);
    if (!error && std::filesystem::is_directory(relocationFsPath(folder), error))
        return std::nullopt;
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    return fileError(u"Cannot create folder '"_s + folder + u"'"_s, error);
}

} // namespace

std::optional<QString> relocationErrorCode()
{
    return relocation().code;
}

std::optional<QString> relocationErrorMessage()
{
    return relocation().message;
}

QString relocationDestinationFile(const QString &newFolder)
{
    return QDir(newFolder.trimmed()).filePath(Database::fileName());
}

QString relocationBackupPath()
{
    return relocation().backupPath;
}

QCoro::Task<bool> isFolderWritable(QString folder)
{
    const QString path
        = QDir(folder).filePath(u".vantrel_write_test_"_s + QString::number(Clock::instance().nowMsecs()) + u".tmp"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return false;
    const bool written = file.write("test") == 4;
    file.close();
    const bool removed = QFile::remove(path);
    co_return written &&removed;
}

QCoro::Task<bool> relocateDatabaseTo(QString newFolder, ExistingDatabase existing)
{
    DatabasePtr handle = currentDatabaseHandle();
    const QString currentFolder
        = handle && !handle->filePath().isEmpty() ? QFileInfo(handle->filePath()).absolutePath() : databaseFolder();
    const QString folder = newFolder.trimmed();
    if (folder.isEmpty())
        co_return true;
    if (normalised(folder) == normalised(currentFolder))
        co_return true;

    if (const std::optional<FileError> folderError = makeRelocationFolder(folder))
        co_return fail(u"Failed to relocate database: "_s, *folderError);

    const bool writable = co_await isFolderWritable(folder);
    if (!writable) {
        relocation().code = u"permission_denied"_s;
        relocation().message = u"Destination folder is not writable: "_s + folder;
        appLogError(*relocation().message);
        co_return false;
    }

    const QString source = QDir(currentFolder).filePath(Database::fileName());
    const QString destination = QDir(folder).filePath(Database::fileName());

    // Another database in the new folder would take the place of every job, run and schedule the user
    // sees: nothing switches until the user has said which file to keep.
    const bool destinationExists = QFileInfo::exists(destination);
    if (destinationExists && existing == ExistingDatabase::ask) {
        relocation().code = u"destination_exists"_s;
        relocation().message = u"Destination folder already holds a database: "_s + destination;
        appLogInfo(*relocation().message);
        co_return false;
    }

    // Other operations of this process wait from here until the file is in its place.
    DatabaseExclusiveUse exclusive;

    if (handle) {
        const DbStatus closed = co_await handle->close();
        if (!closed)
            appLogError(u"Failed closing DB before relocation: "_s + closed.error());
        dropDatabaseHandle();
        handle.reset();
    }

    if (destinationExists && existing == ExistingDatabase::replace) {
        const QString backup = freeBackupPath(destination);
        std::function<std::optional<FileError>()> job = [source, destination, backup]() -> std::optional<FileError> {
            if (const auto error = setAsideDatabase(destination, backup))
                return error;
            if (!QFileInfo::exists(source))
                return std::nullopt;
            if (const auto error = moveDatabaseFiles(source, destination)) {
                // The folder gets its own database back: a failed replacement changes nothing.
                setAsideDatabase(backup, destination);
                return error;
            }
            return std::nullopt;
        };
        const std::optional<FileError> moveError = co_await dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
        if (moveError)
            co_return fail(u"Failed to move database file: "_s, *moveError);
        relocation().backupPath = backup;
        appLogInfo(u"The database found in '"_s + folder + u"' was kept as '"_s + backup + u"'"_s);
        appLogInfo(u"Database relocated to '"_s + folder + u"'"_s);
    } else if (destinationExists) {
        appLogInfo(u"Destination DB already exists; skipping file move."_s);
    } else if (QFileInfo::exists(source)) {
        std::function<std::optional<FileError>()> job
            = [source, destination] { return moveDatabaseFiles(source, destination); };
        const std::optional<FileError> moveError = co_await dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
        if (moveError)
            co_return fail(u"Failed to move database file: "_s, *moveError);
        appLogInfo(u"Database relocated to '"_s + folder + u"'"_s);
    } else {
        appLogInfo(u"No existing database file to relocate."_s);
    }

    if (!writeDatabaseFolderPreference(folder))
        co_return fail(u"Failed to relocate database: "_s, { u"Cannot store the database folder"_s, 0 });
    exclusive.release();
    const DbResult<DatabasePtr> reopened = co_await database();
    if (!reopened)
        co_return fail(u"Failed to relocate database: "_s, { reopened.error(), 0 });
    co_return true;
}

QCoro::Task<DbStatus> deleteDatabase(QString folder)
{
    DatabaseExclusiveUse exclusive;
    // Taken before the handle goes: the preference may no longer name the folder the file is in, and
    // resolving it anew would store a folder again.
    const QString path = [&folder] {
        if (const DatabasePtr open = currentDatabaseHandle(); open && !open->filePath().isEmpty())
            return open->filePath();
        return QDir(folder.isEmpty() ? currentDatabaseFolder() : folder).filePath(Database::fileName());
    }();
    if (DatabasePtr handle = currentDatabaseHandle()) {
        std::function<DbResult<DbDone>(QSqlDatabase &)> empty = [](QSqlDatabase &db) -> DbStatus {
            // Outside the transaction: SQLite ignores this pragma inside one.
            sql::exec(db, u"PRAGMA foreign_keys = OFF"_s);
            const DbStatus emptied = sql::inTransaction<DbDone>(db, [&db]() -> DbStatus {
                for (const QString &table :
                     { u"job"_s, u"history"_s, u"mounts"_s, u"JobGroupInfo"_s, u"TransferredItem"_s, u"batch_job"_s,
                       u"batch_job_history"_s, u"filter_preset"_s }) {
                    const DbResult<int> deleted = sql::exec(db, u"DELETE FROM "_s + table);
                    if (!deleted)
                        return statusOf(deleted);
                }
                return DbDone {};
            });
            sql::exec(db, u"PRAGMA foreign_keys = ON"_s);
            return emptied;
        };
        const DbStatus emptied = co_await handle->run<DbDone>(std::move(empty));
        if (!emptied)
            co_return emptied;
        const DbStatus closed = co_await handle->close();
        if (!closed)
            appLogError(u"Failed to close database: "_s + closed.error());
        dropDatabaseHandle();
    }

    if (QFileInfo::exists(path)) {
        // A journal or log that stays behind would be taken for part of the next database file, so
        // its failure must not hide behind the main file's success.
        for (const QString &suffix : kCompanions) {
            std::error_code error;
            std::filesystem::remove(relocationFsPath(path + suffix), error);
            if (error)
                appLogError(u"Failed to reset database: "_s
                            + fileError(u"Cannot delete '"_s + path + suffix + u"'"_s, error).text);
        }
        std::error_code error;
        std::filesystem::remove(relocationFsPath(path), error);
        if (error)
            appLogError(u"Failed to reset database: "_s + fileError(u"Cannot delete '"_s + path + u"'"_s, error).text);
        else
            appLogInfo(u"Database reset: removed "_s + path);
    }
    co_return DbDone {};
}
