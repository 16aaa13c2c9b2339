#include "db/Database.h"

#include "db/DatabaseRelocation.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFolderKey = u"vtrel.databaseFolder"_s;
const QString kConnectionPrefix = u"vantrel-main-"_s;

void removeConnection(const QString &name);

// The worker thread and the object whose event queue runs the jobs. Never destroyed: the handle
// lives until the process ends. The thread is stopped when the application object goes away, so
// that no thread is left running at exit.
class DbWorker
{
public:
    static DbWorker &instance()
    {
        static DbWorker *worker = new DbWorker;
        return *worker;
    }

    void post(std::function<void()> job)
    {
        QMetaObject::invokeMethod(m_receiver, std::move(job), Qt::QueuedConnection);
    }

private:
    DbWorker()
    {
        m_thread = new QThread;
        m_thread->setObjectName(u"vantrel-db"_s);
        m_receiver = new QObject;
        m_receiver->moveToThread(m_thread);
        m_thread->start();
        qAddPostRoutine([] {
            DbWorker &worker = DbWorker::instance();
            // Connections belong to the worker thread: close them there before it ends.
            QMetaObject::invokeMethod(
                worker.m_receiver,
                [] {
                    for (const QString &name : QSqlDatabase::connectionNames()) {
                        if (name.startsWith(kConnectionPrefix))
                            removeConnection(name);
                    }
                },
                Qt::BlockingQueuedConnection);
            worker.m_thread->quit();
            worker.m_thread->wait();
        });
    }

    QThread *m_thread = nullptr;
    QObject *m_receiver = nullptr;
};

struct HandleState
{
    DatabasePtr handle;
    std::optional<QFuture<DbResult<DatabasePtr>>> pending;
    quint64 pendingGeneration = 0;
    int openings = 0;
    int connectionSerial = 0;
    DatabaseFolderPreference preference;
    // Set while a relocation or reset owns the handle.
    std::shared_ptr<QPromise<DbDone>> exclusive;
    // What the openings had to tell the user, until the main window shows it.
    QStringList notices;
    // Set in an extra window while the main window moves the database.
    bool pausedForMove = false;
    // The file the handle opened, as the file system knows it: an extra window finds out so that the
    // main window moved or replaced it, also when nobody told it.
    std::optional<std::pair<quint64, quint64>> handleFile;
};

HandleState &state()
{
    static HandleState s;
    return s;
}

QString osErrorText(const std::error_code &error)
{
    return QString::fromStdString(error.message()) + u" (errno = "_s + QString::number(error.value()) + u")"_s;
}

// The device and inode of the file the path leads to; none when there is none (or on a system without).
std::optional<std::pair<quint64, quint64>> databaseFileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(info.st_dev), quint64(info.st_ino));
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

void holdHandle(const DatabasePtr &handle)
{
    state().handle = handle;
    state().handleFile = databaseFileIdentity(handle->filePath());
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The database holds job definitions (remote paths, flags, filters) and the transfer history: its file, the
// journal files SQLite makes beside it and a folder made for it are the owner's alone.
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr std::filesystem::perms kOwnerOnlyFolder = std::filesystem::perms::owner_all;

void keepFolderOwnerOnly(const std::filesystem::path &path)
{
    std::error_code error;
    std::filesystem::permissions(path, kOwnerOnlyFolder, std::filesystem::perm_options::replace, error);
}

// Creates the folder with its parents, the folder itself readable by the owner only; answers the error text,
// empty on success. A folder that is there already keeps its permissions (the user may have chosen one they
// share).
QString makeFolder(const QString &folder)
{
    std::error_code error;
    const std::filesystem::path path(folder.toStdString());
    if (std::filesystem::is_directory(path, error))
        return {};
    std::filesystem::create_directories(path, error);
    if (!error && std::filesystem::is_directory(path, error)) {
        keepFolderOwnerOnly(path);
        return {};
    }
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    return osErrorText(error);
}

void removeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A newer build wrote this file. Its records are not ours to drop: the file goes aside as a
// dated backup (with its journal files) and a fresh database takes its place.
DbResult<QString> moveNewerFileAside(const QString &path, int version, const QString &stamp)
{
    const QString backup = path + u".v"_s + QString::number(version) + u"-"_s + stamp + u".bak"_s;
    for (const QString &suffix : { u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s }) {
        if (!QFileInfo::exists(path + suffix))
            continue;
        std::error_code error;
        std::filesystem::rename(QString(path + suffix).toStdString(), QString(backup + suffix).toStdString(), error);
        if (error)
            return DbResult<QString>::failure(u"Cannot move the newer database file aside: "_s + osErrorText(error));
    }
    return backup;
}

DbResult<int> readUserVersion(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const DbStatus status = sql::query(q, u"PRAGMA user_version"_s);
    if (!status)
        return status.failureAs<int>();
    return q.next() ? q.value(0).toInt() : 0;
}

// Makes the database file readable by its owner only before SQLite opens it: a new one is made so (an empty
// file is an empty database), an existing one is tightened, and so is every file named after it beside it (its
// journal files, the copies set aside: "vantrel.db.v3-<date>.bak", "vantrel.db.backup-<date>"), which an
// earlier version may have left readable by all. SQLite gives the journal files it makes later the main file's
// permissions. The application's own data folder, which an earlier version made readable by all, becomes its
// owner's alone too.
void keepDatabaseOwnerOnly(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile))
            file.close();
    }
    const QFileInfo database(path);
    const QString name = database.fileName();
    const QStringList companions = database.dir().entryList({ name + u"*"_s }, QDir::Files | QDir::Hidden);
    for (const QString &companion : companions) {
        const QChar next = companion.size() > name.size() ? companion.at(name.size()) : QChar();
        if (companion != name && next != u'.' && next != u'-')
            continue;
        QFile file(database.dir().filePath(companion));
        if ((file.permissions()
             & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser))
            != QFileDevice::Permissions())
            file.setPermissions(kOwnerOnlyFile);
    }
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (QFileInfo(dataFolder).isDir())
        keepFolderOwnerOnly(std::filesystem::path(dataFolder.toStdString()));
}

DbResult<DatabasePtr> openConnection(const QString &path, const QString &name)
{
    keepDatabaseOwnerOnly(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return DbResult<DatabasePtr>::failure(u"Cannot open database '"_s + path + u"': "_s + error);
    }
    const DbStatus configured = schema::onConfigure(db);
    if (!configured) {
        db = QSqlDatabase();
        removeConnection(name);
        return configured.failureAs<DatabasePtr>();
    }
    return std::make_shared<Database>(name, path);
}

std::function<void(const QString &)> &beforeSchemaLock()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

namespace dbdetail {

void setBeforeSchemaLock(std::function<void(const QString &connectionName)> hook)
{
    beforeSchemaLock() = std::move(hook);
}

DbResult<OpenOutcome> openFile(const QString &path, const QString &name, const QString &stamp)
{
    OpenOutcome outcome;
    DbResult<DatabasePtr> opened = openConnection(path, name);
    if (!opened)
        return opened.failureAs<OpenOutcome>();

    QSqlDatabase db = QSqlDatabase::database(name, false);
    DbResult<int> version = readUserVersion(db);
    if (!version) {
        db = QSqlDatabase();
        removeConnection(name);
        return version.failureAs<OpenOutcome>();
    }
    if (version.value() > Database::schemaVersion) {
        db = QSqlDatabase();
        removeConnection(name);
        const DbResult<QString> backup = moveNewerFileAside(path, version.value(), stamp);
        if (!backup)
            return backup.failureAs<OpenOutcome>();
        outcome.warnings << u"Database file of newer version "_s + QString::number(version.value())
                + u" moved aside to '"_s + backup.value() + u"'; a new database is created."_s;
        opened = openConnection(path, name);
        if (!opened)
            return opened.failureAs<OpenOutcome>();
        db = QSqlDatabase::database(name, false);
        version = 0;
    }

    if (version.value() != Database::schemaVersion) {
        auto fail = [&](const QString &error) {
            sql::exec(db, u"ROLLBACK"_s);
            db = QSqlDatabase();
            removeConnection(name);
            return DbResult<OpenOutcome>::failure(error);
        };
        if (beforeSchemaLock())
            beforeSchemaLock()(name);
        const DbResult<int> begun = sql::exec(db, u"BEGIN EXCLUSIVE TRANSACTION"_s);
        if (!begun) {
            db = QSqlDatabase();
            removeConnection(name);
            return begun.failureAs<OpenOutcome>();
        }
        // Another window process may have opened the same old file at the same moment and upgraded
        // it while this one waited for the lock: only the version under the lock counts.
        const DbResult<int> locked = readUserVersion(db);
        if (!locked)
            return fail(locked.error());
        if (locked.value() > Database::schemaVersion)
            return fail(u"The database file was replaced by one of newer version "_s + QString::number(locked.value())
                        + u" while it was opened"_s);
        if (locked.value() != Database::schemaVersion) {
            const DbStatus steps = locked.value() == 0 ? schema::onCreate(db, Database::schemaVersion)
                                                       : schema::onUpgrade(db, locked.value(), Database::schemaVersion);
            if (!steps)
                return fail(steps.error());
            const DbResult<int> stamped
                = sql::exec(db, u"PRAGMA user_version = "_s + QString::number(Database::schemaVersion));
            if (!stamped)
                return fail(stamped.error());
        }
        const DbResult<int> committed = sql::exec(db, u"COMMIT"_s);
        if (!committed)
            return fail(committed.error());
    }
    // Without them everything else still works; only a failed job group cannot be saved.
    const DbStatus columns = schema::ensureColumns(db);
    if (!columns)
        outcome.warnings << u"The database's newer columns were not added: "_s + columns.error();
    // A file without the history's indexes still works, only slower: a failure is a warning.
    const DbStatus indexed = schema::ensureIndexes(db);
    if (!indexed)
        outcome.warnings << u"The history's indexes were not made: "_s + indexed.error();
    outcome.handle = opened.value();
    return outcome;
}

void postToWorker(std::function<void()> job)
{
    DbWorker::instance().post(std::move(job));
}

DbResult<QSqlDatabase> connection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return DbResult<QSqlDatabase>::failure(u"The database is closed"_s);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        return DbResult<QSqlDatabase>::failure(u"The database is closed"_s);
    return db;
}

} // namespace dbdetail

QString Database::fileName()
{
    return u"vantrel.db"_s;
}

Database::Database(QString connectionName, QString filePath)
    : m_connectionName(std::move(connectionName))
    , m_filePath(std::move(filePath))
{
}

QCoro::Task<DbStatus> Database::close() const
{
    std::function<DbStatus()> job = [name = m_connectionName]() -> DbStatus {
        if (!QSqlDatabase::contains(name))
            return DbDone {};
        removeConnection(name);
        return DbDone {};
    };
    return dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
}

void setDatabaseFolderPreference(DatabaseFolderPreference preference)
{
    state().preference = std::move(preference);
}

QString readDatabaseFolderPreference()
{
    if (state().preference.read)
        return state().preference.read();
    return PreferenceStore::instance().value(kFolderKey).toString();
}

bool writeDatabaseFolderPreference(const QString &folder)
{
    if (state().preference.write)
        return state().preference.write(folder);
    return PreferenceStore::write(PreferenceStore::instance(), kFolderKey, folder);
}

QString databaseFolder()
{
    const QString stored = readDatabaseFolderPreference().trimmed();
    if (!stored.isEmpty()) {
        // A folder that cannot be reached (a drive not mounted, the folder deleted, access taken away) is
        // still the user's choice: no other folder takes its place, and it is not made again, or a new empty
        // database (on the disk below the drive's mount point) would hide their jobs.
        if (!QFileInfo(stored).isDir())
            appLogError(u"The database folder '"_s + stored + u"' cannot be reached"_s);
        return stored;
    }

    QString folder = documentsFolder();
    if (!QFileInfo::exists(QDir(folder).filePath(Database::fileName()))) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString error = makeFolder(folder);
        if (!error.isEmpty())
            appLogError(u"Failed to access/create database folder '"_s + folder + u"': "_s + error);
        // The application's own data folder, whoever made it first.
        else
            keepFolderOwnerOnly(std::filesystem::path(folder.toStdString()));
    }
    writeDatabaseFolderPreference(folder);
    return folder;
}

QString currentDatabaseFolder()
{
    if (const DatabasePtr handle = currentDatabaseHandle(); handle && !handle->filePath().isEmpty())
        return QFileInfo(handle->filePath()).absolutePath();
    const QString stored = readDatabaseFolderPreference().trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString documents = documentsFolder();
    if (QFileInfo::exists(QDir(documents).filePath(Database::fileName())))
        return documents;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QCoro::Task<QString> getDatabasePath()
{
    co_return databaseFolder();
}

namespace {

QCoro::Task<DbResult<DatabasePtr>> openDatabaseFile(QString path)
{
    const QString name = kConnectionPrefix + QString::number(++state().connectionSerial);
    const QString stamp = Clock::instance().now().toString(u"yyyyMMdd-HHmmss"_s);
    std::function<DbResult<dbdetail::OpenOutcome>()> job
        = [path, name, stamp]() { return dbdetail::openFile(path, name, stamp); };
    const DbResult<dbdetail::OpenOutcome> outcome = co_await dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
    if (!outcome) {
        appLogError(u"Failed to open database: "_s + outcome.error());
        co_return outcome.failureAs<DatabasePtr>();
    }
    for (const QString &warning : outcome.value().warnings)
        appLogWarning(warning);
    co_return DbResult<DatabasePtr>(outcome.value().handle);
}

} // namespace

QCoro::Task<DbResult<DatabasePtr>> initDatabase()
{
    // Another process (the main window's move) may have stored another folder since this one read it.
    if (Global::windowId != 0 && !state().preference.read)
        PreferenceStore::instance().sync();
    QString folder = co_await getDatabasePath();
    if (!QFileInfo(folder).isDir()) {
        co_return DbResult<DatabasePtr>::failure(
            u"The database folder '"_s + QDir::toNativeSeparators(folder)
            + u"' cannot be reached. No other database was opened in its place: make the folder reachable and "
              u"start again, or choose another database folder in the settings."_s);
    }
    // A move that was cut short (the application ended half-way) may have left the file in the folder
    // it was moving to. The main window's process settles it: the others may start while it still moves.
    if (Global::windowId == 0) {
        const DbResult<QString> settled = settleInterruptedRelocation(folder);
        if (!settled) {
            appLogError(u"Failed to open database: "_s + settled.error());
            co_return settled.failureAs<DatabasePtr>();
        }
        folder = settled.value();
    } else if (const QString file = QDir(folder).filePath(Database::fileName()); !QFileInfo::exists(file)) {
        // Only the main window's process makes a database: a file missing here was moved or removed since,
        // and an empty one in its place would take every write of this window.
        co_return DbResult<DatabasePtr>::failure(u"The database file '"_s + QDir::toNativeSeparators(file)
                                                 + u"' is not there: close this window and open it again"_s);
    }
    co_return co_await openDatabaseFile(QDir(folder).filePath(Database::fileName()));
}

QCoro::Task<DbResult<DatabasePtr>> openDatabaseIn(QString folder)
{
    DbResult<DatabasePtr> opened = co_await openDatabaseFile(QDir(folder).filePath(Database::fileName()));
    if (opened) {
        HandleState &s = state();
        holdHandle(opened.value());
        s.pending.reset();
        ++s.pendingGeneration;
    }
    co_return opened;
}

void addDatabaseNotice(const QString &text)
{
    appLogWarning(text);
    state().notices << text;
}

QStringList takeDatabaseNotices()
{
    return std::exchange(state().notices, {});
}

QCoro::Task<DbResult<DatabasePtr>> database()
{
    HandleState &s = state();
    while (s.exclusive) {
        QFuture<DbDone> released = s.exclusive->future();
        co_await released;
    }
    if (s.pausedForMove)
        co_return DbResult<DatabasePtr>::failure(
            u"The main window is moving the database; this window uses it again once the move has ended"_s);
    // An extra window's handle on a file that is no longer the one at its path (moved away, deleted, another
    // put in its place) writes nowhere the user will look: it opens what the stored folder names now.
    if (s.handle && Global::windowId != 0 && databaseFileIdentity(s.handle->filePath()) != s.handleFile) {
        appLogWarning(u"The database file changed under this window; it is opened again: "_s + s.handle->filePath());
        const DatabasePtr stale = s.handle;
        dropDatabaseHandle();
        co_await stale->close();
    }
    // Always a copy: QCoro's return_value moves from an lvalue of another type than the result.
    if (s.handle)
        co_return DbResult<DatabasePtr>(s.handle);
    if (s.pending) {
        QFuture<DbResult<DatabasePtr>> pending = *s.pending;
        co_return co_await pending;
    }

    ++s.openings;
    const quint64 generation = ++s.pendingGeneration;
    auto promise = std::make_shared<QPromise<DbResult<DatabasePtr>>>();
    promise->start();
    QFuture<DbResult<DatabasePtr>> pending = promise->future();
    s.pending = pending;
    // The opening settles the shared state itself, so that it completes even when no caller is left
    // to resume. It may finish before this call reaches its co_await.
    auto settle
        = [](std::shared_ptr<QPromise<DbResult<DatabasePtr>>> opening, quint64 openingGeneration) -> QCoro::Task<> {
        DbResult<DatabasePtr> result = co_await initDatabase();
        HandleState &shared = state();
        if (shared.pendingGeneration == openingGeneration) {
            shared.pending.reset();
            if (result)
                holdHandle(result.value());
        }
        opening->addResult(result);
        opening->finish();
    };
    settle(promise, generation);
    co_return co_await pending;
}

DatabaseExclusiveUse::DatabaseExclusiveUse()
{
    HandleState &s = state();
    if (s.exclusive)
        return;
    s.exclusive = std::make_shared<QPromise<DbDone>>();
    s.exclusive->start();
    m_owner = true;
}

DatabaseExclusiveUse::~DatabaseExclusiveUse()
{
    release();
}

void DatabaseExclusiveUse::release()
{
    if (!m_owner)
        return;
    m_owner = false;
    std::shared_ptr<QPromise<DbDone>> promise = std::move(state().exclusive);
    state().exclusive.reset();
    promise->addResult(DbDone {});
    promise->finish();
}

DatabasePtr currentDatabaseHandle()
{
    return state().handle;
}

bool isDatabaseInUse()
{
    const HandleState &s = state();
    return s.handle || s.pending || s.exclusive;
}

namespace {

// Forgets the handle at once, so that the next operation opens the file anew, and closes it once the
// operations queued before have run.
QCoro::Task<> closeHandleForMove(bool paused)
{
    state().pausedForMove = paused;
    if (DatabasePtr handle = currentDatabaseHandle()) {
        dropDatabaseHandle();
        co_await handle->close();
    }
}

} // namespace

QCoro::Task<> pauseDatabaseForMove()
{
    return closeHandleForMove(true);
}

QCoro::Task<> resumeDatabaseAfterMove()
{
    return closeHandleForMove(false);
}

bool isDatabasePausedForMove()
{
    return state().pausedForMove;
}

void dropDatabaseHandle()
{
    HandleState &s = state();
    s.handle.reset();
    s.handleFile.reset();
    s.pending.reset();
    ++s.pendingGeneration;
}

int databaseOpeningCount()
{
    return state().openings;
}
