#include "db/DatabaseRelocation.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

struct RelocationState
{
    std::optional<QString> code;
    std::optional<QString> message;
    QString backupPath;
    int runsOpening = 0;
    QSet<qint64> runsOpen;
    std::function<void(const QString &)> stepHook;
};

RelocationState &relocation()
{
    static RelocationState s;
    return s;
}

void relocationStep(const QString &step)
{
    if (relocation().stepHook)
        relocation().stepHook(step);
}

// The files that belong to a database besides the main file: a rollback journal or a write-ahead log
// may hold committed data that the main file does not have yet.
const QStringList kCompanions = { u"-journal"_s, u"-wal"_s };

// Written into the folder a move leaves before anything is moved, removed once the preference names the
// new folder: the next opening finds it there when the process ended in between. Line 1: the folder moved
// to; line 2: where the database found there was set aside (empty when none was); line 3: the file moved
// when "vantrel.db" there is a link to it (empty when it is the file itself).
const QString kMovingMarker = u"vantrel.db.moving"_s;
// Written into the folder moved to beside the marker (line 1: the folder moved from) and removed with it: a
// move that ended after its preference was stored is found from the new folder, which the next start opens,
// and the marker it left in the old folder is removed there.
const QString kArrivalNote = u"vantrel.db.arriving"_s;
// The tables of the database, in every schema version.
const QStringList kOurTables
    = { u"job"_s,       u"history"_s,           u"mounts"_s,       u"JobGroupInfo"_s, u"TransferredItem"_s,
        u"batch_job"_s, u"batch_job_history"_s, u"filter_preset"_s };
// A copy to another file system is written under this suffix and renamed once complete: a copy cut
// short never carries the name of a database.
const QString kPartSuffix = u".part"_s;

struct FileError
{
    QString text;
    std::error_code code;
};

FileError fileError(const QString &what, const std::error_code &error)
{
    return { what + u": "_s + QString::fromStdString(error.message()) + u" (errno = "_s + QString::number(error.value())
                 + u")"_s,
             error };
}

QString codeFor(const FileError &error)
{
    const std::error_condition condition = error.code.default_error_condition();
    if (condition == std::errc::no_space_on_device || condition == std::errc::file_too_large)
        return u"disk_full"_s;
#ifdef EDQUOT
    if (error.code.category() == std::generic_category() && error.code.value() == EDQUOT)
        return u"disk_full"_s;
#endif
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted
        || condition == std::errc::read_only_file_system)
        return u"permission_denied"_s;
    // SQLite's own words for a write that found no room.
    if (error.text.contains(u"database or disk is full"_s))
        return u"disk_full"_s;
#ifdef Q_OS_WIN
    if (error.text.contains(u"Access is denied"_s))
        return u"permission_denied"_s;
#endif
    return u"unknown_error"_s;
}

bool fail(const QString &prefix, const FileError &error)
{
    relocation().code = codeFor(error);
    relocation().message = prefix + error.text;
    appLogError(*relocation().message);
    return false;
}

bool refuse(const QString &code, const QString &message)
{
    relocation().code = code;
    relocation().message = message;
    appLogError(message);
    return false;
}

std::filesystem::path relocationFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

// The same folder also when reached by two names (a link, a bind mount, letters in another case where the
// file system ignores case).
bool sameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(relocationFsPath(a), relocationFsPath(b), error) && !error;
}

// A file that holds something: an empty one left by a copy or a creation cut short is no database.
bool holdsData(const QString &path)
{
    return QFileInfo(path).size() > 0;
}

bool holdsDatabase(const QString &database)
{
    if (holdsData(database))
        return true;
    for (const QString &suffix : kCompanions) {
        if (holdsData(database + suffix))
            return true;
    }
    return false;
}

// Why the file found in a folder is not a database of ours to open there, or none when it is one (any
// schema version up to ours) or an empty database. Read without writing: opening it the usual way would
// give another program's file our tables and our permissions.
std::optional<QString> foreignDatabaseReason(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"it cannot be read: "_s + file.errorString();
    if (file.read(16) != QByteArray("SQLite format 3", 16))
        return u"it is no SQLite database"_s;
    file.close();
    static int serial = 0;
    const QString name = u"vantrel-found-"_s + QString::number(++serial);
    std::optional<QString> reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (!db.open()) {
            reason = u"it cannot be opened: "_s + db.lastError().text();
        } else {
            const auto readAll = [&db](const QString &statement, QVariantList &values) {
                QSqlQuery query(db);
                if (!query.exec(statement))
                    return false;
                while (query.next())
                    values << query.value(0);
                return true;
            };
            QVariantList version;
            QVariantList tables;
            if (!readAll(u"PRAGMA user_version"_s, version) || version.isEmpty()
                || !readAll(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s,
                            tables)) {
                reason = u"it cannot be read: "_s + db.lastError().text();
            } else {
                const int fileVersion = version.first().toInt();
                QStringList names;
                for (const QVariant &table : std::as_const(tables))
                    names << table.toString();
                const auto foreign = std::find_if(names.cbegin(), names.cend(), [](const QString &table) {
                    return !kOurTables.contains(table, Qt::CaseInsensitive);
                });
                if (fileVersion > Database::schemaVersion)
                    reason = u"a newer version of the application made it (schema "_s + QString::number(fileVersion)
                        + u")"_s;
                else if (foreign != names.cend())
                    reason = u"it holds the table '"_s + *foreign + u"', which is none of ours"_s;
                else if (fileVersion == 0 && !names.isEmpty())
                    reason = u"it holds tables but no schema version"_s;
                else if (fileVersion > 0 && !names.contains(u"job"_s, Qt::CaseInsensitive))
                    reason = u"it holds no job table"_s;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

// Copies the bytes and the permissions, written out to the disk before it answers. By hand: the standard
// library's copy answers "input/output error" for a disk that filled up, and the user must hear "full".
std::error_code copyFileContents(const QString &from, const QString &to)
{
    const auto lastError = [] { return std::error_code(errno ? errno : EIO, std::generic_category()); };
    errno = 0;
    std::FILE *in = std::fopen(QFile::encodeName(from).constData(), "rb");
    if (!in)
        return lastError();
    std::FILE *out = std::fopen(QFile::encodeName(to).constData(), "wb");
    if (!out) {
        const std::error_code failed = lastError();
        std::fclose(in);
        return failed;
    }
    std::error_code failed;
    std::vector<char> buffer(1 << 16);
    while (!failed) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got)
            failed = lastError();
        else if (got < buffer.size() && std::ferror(in))
            failed = lastError();
        else if (got < buffer.size())
            break;
    }
    if (!failed && std::fflush(out) != 0)
        failed = lastError();
#ifdef Q_OS_UNIX
    if (!failed && ::fsync(::fileno(out)) != 0)
        failed = lastError();
#endif
    if (std::fclose(out) != 0 && !failed)
        failed = lastError();
    std::fclose(in);
    if (failed)
        return failed;
    std::error_code ignored;
    std::filesystem::permissions(relocationFsPath(to),
                                 std::filesystem::status(relocationFsPath(from), ignored).permissions(), ignored);
    return {};
}

// Renames the file; where that fails (another file system, another drive) copies it under a part name,
// renames the complete copy and deletes the source. A copy whose source cannot be deleted stays at the
// destination. A copy that failed half-way is deleted.
std::optional<FileError> moveFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(relocationFsPath(from), relocationFsPath(to), error);
    if (!error) {
        relocationStep(u"moved"_s);
        return std::nullopt;
    }
    const QString part = to + kPartSuffix;
    error = copyFileContents(from, part);
    if (error) {
        const FileError failed = fileError(u"Cannot copy '"_s + from + u"' to '"_s + to + u"'"_s, error);
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(part), ignored);
        return failed;
    }
    relocationStep(u"copied"_s);
    std::filesystem::rename(relocationFsPath(part), relocationFsPath(to), error);
    if (error) {
        const FileError failed = fileError(u"Cannot rename '"_s + part + u"' to '"_s + to + u"'"_s, error);
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(part), ignored);
        return failed;
    }
    relocationStep(u"moved"_s);
    std::filesystem::remove(relocationFsPath(from), error);
    if (error)
        return fileError(u"Cannot delete '"_s + from + u"'"_s, error);
    return std::nullopt;
}

// Moves the file and its companions; on failure puts back what was moved. Runs on the database worker,
// which is idle while the handle is closed.
std::optional<FileError> moveDatabaseFiles(const QString &source, const QString &destination)
{
    QStringList moved;
    const auto undo = [&] {
        for (const QString &back : std::as_const(moved))
            moveFile(destination + back, source + back);
    };
    for (const QString &suffix : kCompanions) {
        if (!QFileInfo::exists(source + suffix))
            continue;
        if (const auto error = moveFile(source + suffix, destination + suffix)) {
            undo();
            return error;
        }
        moved << suffix;
    }
    if (const auto error = moveFile(source, destination)) {
        undo();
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

// Renames the database to the other name (in the same folder), companions first; on failure puts back
// what was renamed.
std::optional<FileError> renameDatabase(const QString &database, const QString &backup)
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

// The folders a move made for the database, deepest last: readable by the owner only, as the
// application's own data folder is, and removed again (while empty) when the move fails.
class RelocationFolders
{
public:
    RelocationFolders() = default;
    RelocationFolders(const RelocationFolders &) = delete;
    RelocationFolders &operator=(const RelocationFolders &) = delete;
    ~RelocationFolders()
    {
        if (m_kept)
            return;
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made) {
            std::error_code ignored;
            std::filesystem::remove(*made, ignored);
        }
    }

    std::optional<FileError> make(const QString &folder)
    {
        std::error_code error;
        const std::filesystem::path path = relocationFsPath(folder);
        if (std::filesystem::is_directory(path, error))
            return std::nullopt;
        std::vector<std::filesystem::path> missing;
        for (std::filesystem::path at = path; !at.empty() && !std::filesystem::exists(at, error);
             at = at.parent_path()) {
            missing.insert(missing.begin(), at);
            if (at == at.parent_path())
                break;
        }
        for (const std::filesystem::path &at : missing) {
            if (!std::filesystem::create_directory(at, error) || error)
                break;
            m_made.push_back(at);
            std::filesystem::permissions(at, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                         error);
            error.clear();
        }
        if (!error && std::filesystem::is_directory(path, error))
            return std::nullopt;
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
        return fileError(u"Cannot create folder '"_s + folder + u"'"_s, error);
    }

    // The move succeeded: the folders stay.
    void keep() { m_kept = true; }

private:
    std::vector<std::filesystem::path> m_made;
    bool m_kept = false;
};

// Writes "test" into a new file of the folder and deletes it; the system's error when that fails.
std::optional<FileError> writeProbe(const QString &folder)
{
    const QString path
        = QDir(folder).filePath(u".vantrel_write_test_"_s + QString::number(Clock::instance().nowMsecs()) + u".tmp"_s);
    const QByteArray name = QFile::encodeName(path);
    errno = 0;
    std::FILE *file = std::fopen(name.constData(), "wb");
    if (!file)
        return fileError(u"Cannot write into '"_s + folder + u"'"_s, std::error_code(errno, std::generic_category()));
    bool written = std::fwrite("test", 1, 4, file) == 4;
    written = std::fflush(file) == 0 && written;
    const int writeErrno = errno;
    written = std::fclose(file) == 0 && written;
    const int closeErrno = errno;
    std::error_code removed;
    std::filesystem::remove(relocationFsPath(path), removed);
    if (!written)
        return fileError(u"Cannot write into '"_s + folder + u"'"_s,
                         std::error_code(writeErrno ? writeErrno : closeErrno, std::generic_category()));
    if (removed)
        return fileError(u"Cannot delete '"_s + path + u"'"_s, removed);
    return std::nullopt;
}

QString markerIn(const QString &folder)
{
    return QDir(folder).filePath(kMovingMarker);
}

std::optional<FileError> writeMarker(const QString &folder, const QString &destinationFolder, const QString &backup,
                                     const QString &linkedFile)
{
    QSaveFile file(markerIn(folder));
    if (!file.open(QIODevice::WriteOnly)
        || file.write((destinationFolder + u'\n' + backup + u'\n' + linkedFile + u'\n').toUtf8()) < 0 || !file.commit())
        return FileError { u"Cannot write '"_s + markerIn(folder) + u"': "_s + file.errorString(),
                           std::make_error_code(std::errc::io_error) };
    return std::nullopt;
}

void removeMarker(const QString &folder)
{
    std::error_code ignored;
    std::filesystem::remove(relocationFsPath(markerIn(folder)), ignored);
}

std::optional<FileError> writeArrivalNote(const QString &folder, const QString &sourceFolder)
{
    const QString path = QDir(folder).filePath(kArrivalNote);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((sourceFolder + u'\n').toUtf8()) < 0 || !file.commit())
        return FileError { u"Cannot write '"_s + path + u"': "_s + file.errorString(),
                           std::make_error_code(std::errc::io_error) };
    return std::nullopt;
}

// The marker in the folder moved from and the note in the folder moved to.
void removeMarks(const QString &sourceFolder, const QString &folder)
{
    removeMarker(sourceFolder);
    std::error_code ignored;
    std::filesystem::remove(relocationFsPath(QDir(folder).filePath(kArrivalNote)), ignored);
}

// The first line of a marker or note; empty when there is none.
QString firstLineOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).trimmed();
}

// The opening found a note of a move into this folder while the preference names it: that move ended after
// its preference was stored, and what it left in the folder it came from says nothing any more.
void settleArrival(const QString &folder)
{
    const QString note = QDir(folder).filePath(kArrivalNote);
    if (!QFileInfo::exists(note))
        return;
    const QString sourceFolder = firstLineOf(note);
    if (!sourceFolder.isEmpty() && sameFile(firstLineOf(markerIn(sourceFolder)), folder)) {
        removeMarker(sourceFolder);
        // A link that led to the moved file leads nowhere now.
        const QFileInfo link(QDir(sourceFolder).filePath(Database::fileName()));
        if (link.isSymLink() && !link.exists()) {
            std::error_code ignored;
            std::filesystem::remove(relocationFsPath(link.filePath()), ignored);
        }
        appLogInfo(u"A finished move of the database left a mark in '"_s + sourceFolder + u"'; it was removed"_s);
    }
    std::error_code ignored;
    std::filesystem::remove(relocationFsPath(note), ignored);
}

void removeParts(const QString &database)
{
    QStringList suffixes = kCompanions;
    suffixes << QString();
    for (const QString &suffix : std::as_const(suffixes)) {
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(database + suffix + kPartSuffix), ignored);
    }
}

struct MoveResult
{
    std::optional<FileError> error;
    bool moved = false;
};

// The file steps of a move, on the worker: mark the source folder, set the database found there aside
// (when replacing), move the file in. A failure puts every file back where it was.
MoveResult moveIntoFolder(const QString &sourceFolder, const QString &source, const QString &folder,
                          const QString &backup)
{
    const QString destination = QDir(folder).filePath(Database::fileName());
    const QString linkedFile = source == QDir(sourceFolder).filePath(Database::fileName()) ? QString() : source;
    // A mark left in the new folder by an earlier move out of it that ended after its preference was
    // stored: it no longer says anything.
    removeMarker(folder);
    if (const auto error = writeMarker(sourceFolder, folder, backup, linkedFile))
        return { error, false };
    if (const auto error = writeArrivalNote(folder, sourceFolder)) {
        removeMarker(sourceFolder);
        return { error, false };
    }
    relocationStep(u"marked"_s);
    if (!backup.isEmpty()) {
        if (const auto error = renameDatabase(destination, backup)) {
            removeMarks(sourceFolder, folder);
            return { error, false };
        }
        relocationStep(u"set aside"_s);
    }
    if (const auto error = moveDatabaseFiles(source, destination)) {
        // The folder gets the database found there back: a failed replacement changes nothing.
        if (!backup.isEmpty())
            renameDatabase(backup, destination);
        removeMarks(sourceFolder, folder);
        return { error, false };
    }
    return { std::nullopt, true };
}

// Puts the moved file back where it was and the set-aside one back in its place.
void undoMoveIntoFolder(const QString &sourceFolder, const QString &source, const QString &folder,
                        const QString &backup, bool moved)
{
    const QString destination = QDir(folder).filePath(Database::fileName());
    if (moved) {
        if (const auto error = moveDatabaseFiles(destination, source))
            appLogError(u"Failed to move the database back: "_s + error->text);
    }
    if (!backup.isEmpty() && !QFileInfo::exists(destination))
        renameDatabase(backup, destination);
    removeMarks(sourceFolder, folder);
}

QCoro::Task<std::optional<FileError>> onWorker(std::function<std::optional<FileError>()> job)
{
    co_return co_await dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
}

// Closes the file opened in the new folder and puts every file back where it was before the move.
QCoro::Task<> rollBackMove(QString sourceFolder, QString source, QString folder, QString backup, bool moved)
{
    if (DatabasePtr opened = currentDatabaseHandle()) {
        co_await opened->close();
        dropDatabaseHandle();
    }
    std::function<std::optional<FileError>()> job = [sourceFolder, source, folder, backup, moved] {
        if (moved || !backup.isEmpty())
            undoMoveIntoFolder(sourceFolder, source, folder, backup, moved);
        return std::optional<FileError>();
    };
    co_await onWorker(std::move(job));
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
    return QDir(absoluteDatabaseFolder(newFolder).value_or(newFolder.trimmed())).filePath(Database::fileName());
}

QString relocationBackupPath()
{
    return relocation().backupPath;
}

std::optional<QString> absoluteDatabaseFolder(const QString &typed)
{
    QString folder = typed.trimmed();
    if (folder.isEmpty())
        return QString();
    if (folder == u"~"_s)
        folder = QDir::homePath();
    else if (folder.startsWith(u"~/"_s) || folder.startsWith(u"~\\"_s))
        folder = QDir::homePath() + folder.mid(1);
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    return QDir::cleanPath(folder);
}

void RunsInDatabase::opening()
{
    ++relocation().runsOpening;
}

void RunsInDatabase::opened(qint64 historyId)
{
    relocation().runsOpening = std::max(0, relocation().runsOpening - 1);
    if (historyId > 0)
        relocation().runsOpen.insert(historyId);
}

void RunsInDatabase::adopted(qint64 historyId)
{
    if (historyId > 0)
        relocation().runsOpen.insert(historyId);
}

void RunsInDatabase::completed(qint64 historyId)
{
    relocation().runsOpen.remove(historyId);
}

int RunsInDatabase::count()
{
    return relocation().runsOpening + int(relocation().runsOpen.size());
}

void setRelocationStepHook(std::function<void(const QString &step)> hook)
{
    relocation().stepHook = std::move(hook);
}

QCoro::Task<bool> isFolderWritable(QString folder)
{
    co_return !writeProbe(folder).has_value();
}

DbResult<QString> settleInterruptedRelocation(const QString &folder)
{
    settleArrival(folder);
    QFile marker(markerIn(folder));
    if (!marker.exists())
        return folder;
    QStringList lines;
    if (marker.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(marker.readAll()).split(u'\n');
    marker.close();
    const QString destinationFolder = lines.value(0).trimmed();
    const QString backup = lines.value(1).trimmed();
    const QString linkedFile = lines.value(2).trimmed();
    const QString sourceName = QDir(folder).filePath(Database::fileName());
    const QString source = linkedFile.isEmpty() ? sourceName : linkedFile;
    const QString destination = QDir(destinationFolder).filePath(Database::fileName());
    const AppLocalizations *texts = AppLocalizations::of(nullptr);
    if (destinationFolder.isEmpty() || sameFile(destinationFolder, folder)) {
        removeMarker(folder);
        return folder;
    }
    removeParts(destination);
    if (QFileInfo::exists(source)) {
        // The file had not left (or a complete copy was made but the original stays): the move is undone.
        for (const QString &suffix : kCompanions) {
            if (!QFileInfo::exists(source + suffix) && QFileInfo::exists(destination + suffix))
                moveFile(destination + suffix, source + suffix);
        }
        // A complete copy in the new folder is ours once the database found there (when replacing) was set
        // aside: left there, it would be taken for another database, or keep the one set aside out of its
        // place. Without a replacement only an empty file can have been in its way.
        const bool copyIsOurs = backup.isEmpty() || QFileInfo::exists(backup);
        if (copyIsOurs && QFileInfo::exists(destination) && !sameFile(source, destination)) {
            QStringList suffixes = kCompanions;
            suffixes << QString();
            for (const QString &suffix : std::as_const(suffixes)) {
                std::error_code ignored;
                std::filesystem::remove(relocationFsPath(destination + suffix), ignored);
            }
        }
        if (!backup.isEmpty() && QFileInfo::exists(backup) && !QFileInfo::exists(destination))
            renameDatabase(backup, destination);
        removeMarks(folder, destinationFolder);
        addDatabaseNotice(
            texts->databaseMoveUndone(QDir::toNativeSeparators(destinationFolder), QDir::toNativeSeparators(folder)));
        return folder;
    }
    if (!QFileInfo::exists(destination)) {
        // The file went on its way and is in neither folder now (the new one is not mounted, say): a new
        // empty database here would hide it. The mark stays for the next start.
        return DbResult<QString>::failure(u"A move of the database from '"_s + QDir::toNativeSeparators(folder)
                                          + u"' to '"_s + QDir::toNativeSeparators(destinationFolder)
                                          + u"' was cut short, and the file is in neither folder now. No new "
                                            u"database was made: make that folder reachable and start again."_s);
    }
    // The file is in the new folder: the move is finished.
    for (const QString &suffix : kCompanions) {
        if (QFileInfo::exists(source + suffix) && !QFileInfo::exists(destination + suffix))
            moveFile(source + suffix, destination + suffix);
    }
    if (!linkedFile.isEmpty() && QFileInfo(sourceName).isSymLink()) {
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(sourceName), ignored);
    }
    if (!writeDatabaseFolderPreference(destinationFolder))
        appLogError(u"Cannot store the database folder '"_s + destinationFolder + u"'"_s);
    removeMarks(folder, destinationFolder);
    addDatabaseNotice(
        texts->databaseMoveFinished(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(destinationFolder)));
    if (!backup.isEmpty() && QFileInfo::exists(backup))
        addDatabaseNotice(texts->databaseReplacedKeptAs(QDir::toNativeSeparators(backup)));
    return destinationFolder;
}

QCoro::Task<bool> relocateDatabaseTo(QString newFolder, ExistingDatabase existing)
{
    DatabasePtr handle = currentDatabaseHandle();
    const QString currentFolder
        = handle && !handle->filePath().isEmpty() ? QFileInfo(handle->filePath()).absolutePath() : databaseFolder();
    // The main window's process tells the other holders of the database (its scheduler, the other windows);
    // a move from another window would leave them on the old file.
    if (Global::windowId != 0)
        co_return refuse(u"not_main_window"_s, u"The database is moved from the main window only"_s);
    const std::optional<QString> absolute = absoluteDatabaseFolder(newFolder);
    if (!absolute)
        co_return refuse(u"not_absolute"_s, u"The database folder must be a full path: "_s + newFolder.trimmed());
    const QString folder = *absolute;
    if (folder.isEmpty())
        co_return true;
    if (sameFile(folder, currentFolder))
        co_return true;

    RelocationFolders madeFolders;
    if (const std::optional<FileError> folderError = madeFolders.make(folder))
        co_return fail(u"Failed to relocate database: "_s, *folderError);

    if (const std::optional<FileError> probe = writeProbe(folder)) {
        const bool full = codeFor(*probe) == u"disk_full"_s;
        relocation().code = full ? u"disk_full"_s : u"permission_denied"_s;
        relocation().message
            = (full ? u"Destination folder is full: "_s : u"Destination folder is not writable: "_s) + folder;
        appLogError(*relocation().message + u" ("_s + probe->text + u")"_s);
        co_return false;
    }

    const QString sourceName = QDir(currentFolder).filePath(Database::fileName());
    // A database file that is a link moves as the file it leads to: moving the link would leave it leading
    // nowhere from the new folder, and SQLite would make an empty database where it points.
    const QFileInfo sourceInfo(sourceName);
    const QString source = sourceInfo.isSymLink() ? sourceInfo.canonicalFilePath() : sourceName;
    if (sourceInfo.isSymLink() && source.isEmpty())
        co_return refuse(u"unknown_error"_s,
                         u"Failed to move database file: it is a link that leads to no file: "_s + sourceName);
    const QString destination = QDir(folder).filePath(Database::fileName());
    // The same file reached through another folder (a hard link): nothing to move.
    if (QFileInfo::exists(destination) && sameFile(source, destination))
        co_return true;

    // A run's record completes in the database it was opened in: switching under it would leave it
    // running for ever here and write its end over a row of the other file.
    if (DatabaseHooks::otherWindowsRunning) {
        if (const int windows = co_await DatabaseHooks::otherWindowsRunning(); windows > 0)
            co_return refuse(u"runs_in_flight"_s,
                             u"The database cannot be moved while other windows run jobs: "_s
                                 + QString::number(windows));
    }
    if (const int running = RunsInDatabase::count(); running > 0)
        co_return refuse(u"runs_in_flight"_s,
                         u"The database cannot be moved while runs are in progress: "_s + QString::number(running));

    // Another database in the new folder would take the place of every job, run and schedule the user
    // sees: nothing switches until the user has said which file to keep.
    const bool destinationExists = holdsDatabase(destination);
    if (destinationExists && existing == ExistingDatabase::ask) {
        relocation().code = u"destination_exists"_s;
        relocation().message = u"Destination folder already holds a database: "_s + destination;
        appLogInfo(*relocation().message);
        co_return false;
    }
    // Only a database of ours is opened there: the opening would write our tables into another program's
    // file and make any file the owner's alone.
    if (destinationExists && existing == ExistingDatabase::use) {
        if (const std::optional<QString> reason = foreignDatabaseReason(destination))
            co_return refuse(u"not_our_database"_s,
                             u"The file found there is not a database of this application ("_s + *reason + u"): "_s
                                 + destination);
    }
    const bool replacing = destinationExists && existing == ExistingDatabase::replace;
    const bool sourceExists = QFileInfo::exists(source);
    if (replacing && !sourceExists)
        co_return refuse(u"unknown_error"_s,
                         u"Failed to move database file: the current database file is missing: "_s + source);

    // Other operations of this process wait from here until the file is in its place, and the other window
    // processes stop using it until they hear the move has ended.
    DatabaseExclusiveUse exclusive;
    if (DatabaseHooks::moving)
        DatabaseHooks::moving();
    // Told once the move has ended, after the guard above is given back (declared after it, so destroyed
    // before it): the holders read the database that is open now.
    struct MoveAnnouncement
    {
        bool switched = false;
        ~MoveAnnouncement()
        {
            if (DatabaseHooks::moveEnded)
                DatabaseHooks::moveEnded(switched);
        }
    } announcement;

    if (handle) {
        const DbStatus closed = co_await handle->close();
        if (!closed)
            appLogError(u"Failed closing DB before relocation: "_s + closed.error());
        dropDatabaseHandle();
        handle.reset();
    }

    bool moved = false;
    const QString backup = replacing ? freeBackupPath(destination) : QString();
    if (destinationExists && !replacing) {
        appLogInfo(u"Destination DB already exists; skipping file move."_s);
    } else if (sourceExists) {
        if (QFileInfo::exists(destination))
            appLogInfo(u"An empty file in the way of the database was replaced: "_s + destination);
        auto result = std::make_shared<MoveResult>();
        std::function<std::optional<FileError>()> job = [currentFolder, source, folder, backup, result] {
            *result = moveIntoFolder(currentFolder, source, folder, backup);
            return result->error;
        };
        const std::optional<FileError> moveError = co_await onWorker(std::move(job));
        if (moveError) {
            exclusive.release();
            co_await database();
            co_return fail(u"Failed to move database file: "_s, *moveError);
        }
        moved = result->moved;
        if (replacing)
            appLogInfo(u"The database found in '"_s + folder + u"' was kept as '"_s + backup + u"'"_s);
        appLogInfo(u"Database relocated to '"_s + folder + u"'"_s);
    } else {
        appLogInfo(u"No existing database file to relocate."_s);
    }

    // The preference names the new folder only once its file opened: otherwise everything goes back.
    const DbResult<DatabasePtr> reopened = co_await openDatabaseIn(folder);
    if (!reopened) {
        co_await rollBackMove(currentFolder, source, folder, backup, moved);
        exclusive.release();
        co_await database();
        co_return fail(u"Failed to relocate database: "_s, { reopened.error(), {} });
    }
    relocationStep(u"opened"_s);
    if (!writeDatabaseFolderPreference(folder)) {
        co_await rollBackMove(currentFolder, source, folder, backup, moved);
        exclusive.release();
        co_await database();
        co_return fail(u"Failed to relocate database: "_s, { u"Cannot store the database folder"_s, {} });
    }
    relocationStep(u"stored"_s);
    madeFolders.keep();
    announcement.switched = true;
    // The link led to the file that has moved: it leads nowhere now.
    if (moved && source != sourceName) {
        std::error_code ignored;
        std::filesystem::remove(relocationFsPath(sourceName), ignored);
    }
    removeMarks(currentFolder, folder);
    if (replacing)
        relocation().backupPath = backup;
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
                for (const QString &table : kOurTables) {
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
