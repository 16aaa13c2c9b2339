#pragma once

#include "db/DbResult.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QSqlDatabase>

namespace dbdetail {

// Queues a job on the database worker thread (made on first use, kept until the process ends).
void postToWorker(std::function<void()> job);

// Runs job on the worker and answers its value through a future.
template<typename R> QFuture<R> submit(std::function<R()> job)
{
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    postToWorker([promise, job = std::move(job)]() {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

template<typename R> QCoro::Task<R> awaitFuture(QFuture<R> future)
{
    co_return co_await future;
}

// On the worker: the open connection of that name, or the failure "The database is closed".
DbResult<QSqlDatabase> connection(const QString &connectionName);

} // namespace dbdetail

// One open main database: a named SQLite connection that lives on the database worker thread.
// Statements run only on the worker, one job after the other in the order submitted; callers on
// the event loop co_await run(). Handles are shared; after close() every run() answers a failure.
class Database
{
public:
    static constexpr int schemaVersion = 21;
    static QString fileName();

    Database(QString connectionName, QString filePath);

    const QString &connectionName() const { return m_connectionName; }
    const QString &filePath() const { return m_filePath; }

    // Runs fn with this handle's connection on the worker.
    template<typename R> QCoro::Task<DbResult<R>> run(std::function<DbResult<R>(QSqlDatabase &)> fn) const
    {
        std::function<DbResult<R>()> job = [name = m_connectionName, fn = std::move(fn)]() {
            DbResult<QSqlDatabase> db = dbdetail::connection(name);
            if (!db)
                return db.template failureAs<R>();
            return fn(db.value());
        };
        return dbdetail::awaitFuture(dbdetail::submit(std::move(job)));
    }

    // Closes the connection once every job submitted before has run.
    QCoro::Task<DbStatus> close() const;

private:
    QString m_connectionName;
    QString m_filePath;
};

using DatabasePtr = std::shared_ptr<Database>;

namespace dbdetail {

struct OpenOutcome
{
    DatabasePtr handle;
    QStringList warnings;
};

// Opens the file under a new connection of that name on the calling thread, moves a newer file
// aside and brings the schema to the current version in one exclusive transaction; a failure leaves
// the file as it was. The shared handle opens through it on the worker; tests call it on threads of
// their own to play window processes that open one file at once.
DbResult<OpenOutcome> openFile(const QString &path, const QString &connectionName, const QString &stamp);

// Seen by tests: another process's upgrade staged in the one moment it can come between the reading of the version and
// the lock.
// Runs on the opening thread after the file's version was read and before the file is locked for
// its upgrade: the moment another process may upgrade the same file. For tests.
void setBeforeSchemaLock(std::function<void(const QString &connectionName)> hook);

} // namespace dbdetail

// The shared handle of this process, opened on first use; concurrent first callers share one
// opening. Every record operation calls it before each statement and does not keep the handle.
QCoro::Task<DbResult<DatabasePtr>> database();

// Runs fn on the shared handle: database() and then Database::run.
template<typename R> QCoro::Task<DbResult<R>> onDatabase(std::function<DbResult<R>(QSqlDatabase &)> fn)
{
    DbResult<DatabasePtr> db = co_await database();
    if (!db)
        co_return db.template failureAs<R>();
    co_return co_await db.value()->run<R>(std::move(fn));
}

// Opens "vantrel.db" in the database folder at the current schema version. Only database() calls it.
// A stored folder that cannot be reached fails the opening: no other file is opened in its place.
QCoro::Task<DbResult<DatabasePtr>> initDatabase();
// Opens "vantrel.db" in that folder and makes it the shared handle, whatever the preference names. For a
// relocation, which holds DatabaseExclusiveUse and stores the folder only once the file opened.
QCoro::Task<DbResult<DatabasePtr>> openDatabaseIn(QString folder);

// What the layers above hear of a move of this process's database: every holder follows the one file the
// database is now. Filled at core's wiring point (installSubsystemHooks()), emptied by resetSubsystemHooks().
struct DatabaseHooks
{
    // The handle is about to close for a move: the other window processes stop using the file until they
    // hear that the move has ended.
    static inline std::function<void()> moving;
    // The move has ended; switched: the database is another file now (the scheduler reads its tasks from
    // it), else the file is the one it was.
    static inline std::function<void(bool switched)> moveEnded;
    // How many other window processes have runs going on: their records complete in the database they
    // began in, so a move waits until they have ended.
    static inline std::function<QCoro::Task<int>()> otherWindowsRunning;

    // Seen by tests: each case starts from hooks of its own; the application fills them once.
    static void reset()
    {
        moving = {};
        moveEnded = {};
        otherWindowsRunning = {};
    }
};

// In an extra window process: the main window is moving the database. The handle is closed and every
// operation fails with the reason until resumeDatabaseAfterMove(), so that nothing is written into a file
// that is moved away meanwhile.
QCoro::Task<> pauseDatabaseForMove();
// The move has ended: the next operation opens the file the stored folder names now.
QCoro::Task<> resumeDatabaseAfterMove();
// Seen by tests: whether operations are held back by pauseDatabaseForMove().
bool isDatabasePausedForMove();

// What the database layer did on its own that the user must hear of (a database found where a move that
// was cut short had put it): logged, and kept until the main window takes them to show them.
void addDatabaseNotice(const QString &text);
QStringList takeDatabaseNotices();

// The database folder: the stored preference (also when it cannot be reached: no other folder takes the
// place of the user's choice), else the documents folder when an older installation left "vantrel.db"
// there, else the application's support folder (created and then stored).
QCoro::Task<QString> getDatabasePath();
QString databaseFolder();
// Where "vantrel.db" is now, by the same rules, without creating or storing anything: the open
// handle's folder, else the stored preference, else the documents or the support folder.
QString currentDatabaseFolder();

// Where the folder preference ("vtrel.databaseFolder") is read and written: by default the
// preference store (PreferenceStore::instance()) directly, the file the settings use. Tests install
// accessors of their own. write answers false when the value could not be stored.
struct DatabaseFolderPreference
{
    std::function<QString()> read;
    std::function<bool(const QString &)> write;
};
// Seen by tests: the chosen folder kept in the case's own store, not the user's preferences.
void setDatabaseFolderPreference(DatabaseFolderPreference preference);

QString readDatabaseFolderPreference();
bool writeDatabaseFolderPreference(const QString &folder);

// Held by a relocation or reset while it closes, moves or deletes the file: database() callers wait
// until it is released, so that nobody opens the old file meanwhile. The first holder owns it; a
// nested one does nothing.
class DatabaseExclusiveUse
{
public:
    DatabaseExclusiveUse();
    ~DatabaseExclusiveUse();
    DatabaseExclusiveUse(const DatabaseExclusiveUse &) = delete;
    DatabaseExclusiveUse &operator=(const DatabaseExclusiveUse &) = delete;
    void release();

private:
    bool m_owner = false;
};

// The handle as it stands, without opening: none before the first opening and after a drop.
DatabasePtr currentDatabaseHandle();
// Whether the shared handle is open, being opened, or held by a relocation or reset (which may
// open it again), without opening it.
bool isDatabaseInUse();
// Forgets the shared handle (the caller closed it); the next database() opens the file again.
void dropDatabaseHandle();
// Seen by tests: how many openings were started, to tell that one shared opening served several callers.
// How many openings this process has started; tests read it.
int databaseOpeningCount();
