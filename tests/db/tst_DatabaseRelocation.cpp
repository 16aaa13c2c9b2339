/*
 * Exercises moving and resetting the application's SQLite database file, and checks what each
 * operation leaves behind: files on disk, the stored folder preference, the current handle, the
 * rows and the log. A typical test opens a database in a folder, adds a job through the ordinary
 * Job calls, runs relocateDatabaseTo() or deleteDatabase() to its end with runTask(), then reads
 * the titles back through whatever database is current by then. The logger, the current handle and
 * the last relocation's error and backup path are reached through global calls, so a check
 * reflects the latest operation. init() and cleanup() therefore give each run a new environment
 * and a cleared log.
 */
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "db/Job.h"
#include "support/DbTestEnv.h"
#include "support/ManualClock.h"
#include "util/AppLog.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The level must match exactly, the message only from its start, so a caller can leave off a tail
// that varies, such as a path or a system error text. Entries pile up until the log is cleared, so
// a negated check covers everything since the last clear().
bool logHas(const QString &level, const QString &prefix)
{
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        if (entry.level == level && entry.message.startsWith(prefix))
            return true;
    }
    return false;
}

// Names no handle: the row goes into whichever database is current, which some tests rely on after
// changing the folder preference. Both checks are needed, as the task may give no result at all or
// give one that carries a database error.
bool addJob(const QString &title)
{
    Job job;
    job.set(Job::title, title);
    const auto id = runTask(Job::insert(job));
    return id && id->ok();
}

QStringList jobTitles()
{
    QStringList titles;
    const auto jobs = runTask(Job::getAll());
    // A marker title instead of an empty list, so that a failed query cannot pass for an empty
    // table where a test expects no rows.
    if (!jobs || !jobs->ok())
        return { u"<failed>"_s };
    for (const Job &job : jobs->value())
        titles << job.get(Job::title, QString());
    return titles;
}

// True when the handle still answers statements.
bool answers(const DatabasePtr &handle)
{
    // The probe ignores the connection and returns 1, so its success depends on no table or row,
    // only on the handle still running the work it is given.
    std::function<DbResult<int>(QSqlDatabase &)> probe = [](QSqlDatabase &) { return DbResult<int>(1); };
    const auto result = runTask(handle->run<int>(probe));
    return result && result->ok();
}

// Two paths with the same device number lie on one file system, where a rename is enough to move a
// file. The path has to exist: a failed stat gives dev_t(-1), and two failures would compare equal
// and make the caller skip its test.
dev_t deviceOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

QString dbIn(const QString &folder)
{
    return QDir(folder).filePath(u"vantrel.db"_s);
}

// While it lives, no file of this process may grow past the given size: a write beyond it fails
// with EFBIG, as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Comes before the limit is lowered, because the default action of SIGXFSZ ends the
        // process at the first write beyond the limit.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limited = m_old;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        // The short circuit matters: after a failed getrlimit m_old is still all zeros, and
        // applying it would set the hard limit to zero too, which an ordinary user cannot undo.
        m_active = m_active && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the old limit returns while the signal is still ignored, then
        // the old handler. If the limit was never set, there is nothing to restore but the
        // handler.
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit when it is destroyed, while the other object still counts on
    // it.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// Lets the enum serve as a test data column for addColumn and QFETCH. It has to stand in the
// global namespace and before the first such use.
Q_DECLARE_METATYPE(ExistingDatabase)

class tst_DatabaseRelocation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbTestEnv> m_env;

private Q_SLOTS:
    // Qt Test calls this before every test function and, for functions with data, before every
    // row. The log is cleared last, so entries written while the environment was being built do
    // not count.
    void init()
    {
        m_env = std::make_unique<DbTestEnv>();
        AppLogger::instance().clear();
    }
    // Runs after failed and skipped tests too. The database is closed first, so that no handle is
    // still open when the environment is destroyed.
    void cleanup()
    {
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    void unchangedFolderTouchesNothing_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("blank");
        // With blank false the suffix is appended to the current folder; with blank true it is the
        // whole argument. A folder /a thus becomes /a, /a/ or /a/./, three spellings of one place,
        // while the last two rows pass an empty string and three spaces.
        QTest::newRow("same folder") << QString() << false;
        QTest::newRow("trailing separator") << u"/"_s << false;
        QTest::newRow("dot segment") << u"/./"_s << false;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("blank") << u"   "_s << true;
    }

    void unchangedFolderTouchesNothing()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, blank);
        const DatabasePtr handle = m_env->openFresh(u"same"_s);
        QVERIFY(handle);
        const QString folder = m_env->folderPreference();

        QVERIFY(runTask(relocateDatabaseTo(blank ? suffix : folder + suffix)).value_or(false));
        // Compares the objects, not the paths: closing the database and opening it again in the
        // same folder would give the same path but be caught here.
        QCOMPARE(currentDatabaseHandle().get(), handle.get());
        QVERIFY(answers(handle));
        QCOMPARE(m_env->folderPreference(), folder);
        QVERIFY(AppLogger::instance().entries().isEmpty());
    }

    void movesFileAndReopens()
    {
        QVERIFY(m_env->openFresh(u"from"_s));
        QVERIFY(addJob(u"Nightly"_s));
        const QString from = m_env->folderPreference();
        // None of the three levels has been created, so the relocation has to make the whole chain
        // of folders itself.
        const QString to = m_env->home().filePath(u"new/nested/place"_s);

        QVERIFY(runTask(relocateDatabaseTo(to)).value_or(false));
        QVERIFY(!QFileInfo::exists(dbIn(from)));
        QVERIFY(QFileInfo::exists(dbIn(to)));
        QCOMPARE(m_env->folderPreference(), to);
        // A successful move ends with the database open at the new place. This also guards the
        // dereference in the next check.
        QVERIFY(currentDatabaseHandle());
        QCOMPARE(currentDatabaseHandle()->filePath(), dbIn(to));
        QCOMPARE(jobTitles(), QStringList { u"Nightly"_s });
        QVERIFY(logHas(u"info"_s, u"Database relocated to '"_s + to + u"'"_s));
    }

    // A save started while the file is on its way waits for it and lands in the new place.
    void operationsDuringRelocationWait()
    {
        QVERIFY(m_env->openFresh(u"busy"_s));
        const QString from = m_env->folderPreference();
        const QString to = m_env->home().filePath(u"busy-new"_s);
        // Both tasks exist before either is awaited. The relocation is awaited first and the
        // insert after it, so the row has to turn up in the database opened at the new place.
        auto relocation = relocateDatabaseTo(to);
        Job job;
        job.set(Job::title, u"During the move"_s);
        auto insert = Job::insert(job);
        QVERIFY(runTask(std::move(relocation)).value_or(false));
        const auto inserted = runTask(std::move(insert));
        QVERIFY(inserted && inserted->ok());
        QCOMPARE(currentDatabaseHandle()->filePath(), dbIn(to));
        QCOMPARE(jobTitles(), QStringList { u"During the move"_s });
        QVERIFY(!QFileInfo::exists(dbIn(from)));
    }

    // Rows that live only in the write-ahead log of a database left open elsewhere must travel with
    // the file, by rename on one file system and by copy across two.
    void writeAheadLogTravelsWithFile_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void writeAheadLogTravelsWithFile()
    {
        QFETCH(bool, acrossFileSystems);
        // Declared outside the if block because the temporary folder is deleted with this object
        // and must last until the end of the test.
        std::unique_ptr<QTemporaryDir> shm;
        QString source = m_env->home().createDir(u"wal-source"_s);
        if (acrossFileSystems) {
            if (!QFileInfo(u"/dev/shm"_s).isWritable())
                QSKIP("no /dev/shm");
            shm = std::make_unique<QTemporaryDir>(u"/dev/shm/vantrel-test-XXXXXX"_s);
            QVERIFY(shm->isValid());
            source = shm->path();
        }
        const QString destination = m_env->home().filePath(u"wal-destination"_s);
        // Asks about the home folder rather than the destination, which does not exist yet and
        // would make stat fail. Without two file systems a plain rename would do, and the copy
        // path would go untested.
        if (acrossFileSystems && deviceOf(source) == deviceOf(m_env->home().path()))
            QSKIP("/dev/shm and the temporary folder share one file system");

        // A v21 file with one row committed to its log only, copied while its writer still had it open.
        QVERIFY(m_env->openFresh(u"wal-build"_s));
        // The first opening only serves to create the tables; the application's handle must be
        // gone before the raw writer takes over the file.
        DbTestEnv::closeDatabase();
        const QString built = dbIn(m_env->folderPreference());
        {
            RawDb writer(built);
            QVERIFY(writer.exec(u"PRAGMA journal_mode=WAL"_s));
            // SQLite would otherwise move the log's content into the main file by itself once the
            // log grew large enough.
            QVERIFY(writer.exec(u"PRAGMA wal_autocheckpoint=0"_s));
            QVERIFY(writer.exec(u"INSERT INTO job (title) VALUES ('In the log')"_s));
            QVERIFY(QFileInfo(built + u"-wal"_s).size() > 0);
            // Must happen inside this block: when the last connection closes, SQLite folds the log
            // into the main file and deletes it, and the row would no longer live in the log
            // alone.
            QVERIFY(QFile::copy(built, dbIn(source)));
            QVERIFY(QFile::copy(built + u"-wal"_s, dbIn(source) + u"-wal"_s));
        }
        // No handle is open at this point, so the relocation can learn where the source lies only
        // from the preference.
        m_env->folderPreference() = source;

        QVERIFY(runTask(relocateDatabaseTo(destination)).value_or(false));
        QVERIFY(!QFileInfo::exists(dbIn(source)));
        QVERIFY(!QFileInfo::exists(dbIn(source) + u"-wal"_s));
        // The main file was copied without this row, so seeing it proves that the log's content
        // arrived as well.
        QCOMPARE(jobTitles(), QStringList { u"In the log"_s });
    }

    // A copy across file systems that fails half-way (here: the file may not grow, as on a full disk)
    // must not leave its part behind, or the next relocation to that folder adopts it as a database.
    void failedCopyLeavesNoPartialDestination()
    {
        if (!QFileInfo(u"/dev/shm"_s).isWritable())
            QSKIP("no /dev/shm");
        QTemporaryDir shm(u"/dev/shm/vantrel-test-XXXXXX"_s);
        QVERIFY(shm.isValid());
        const QString destination = m_env->home().filePath(u"full-disk"_s);
        if (deviceOf(shm.path()) == deviceOf(m_env->home().path()))
            QSKIP("/dev/shm and the temporary folder share one file system");

        // With nothing open and the preference changed, the following insert makes the application
        // open its database in the /dev/shm folder.
        DbTestEnv::closeDatabase();
        m_env->folderPreference() = shm.path();
        QVERIFY(addJob(u"Survives"_s));
        // The source has to be larger than the limit set below, or the copy would fit and nothing
        // would fail.
        QVERIFY(QFileInfo(dbIn(shm.path())).size() > 8192);

        // Declared outside the block so that the limit is lifted before the checks run. An early
        // return from QVERIFY inside the block lifts it as well, through the destructor.
        std::optional<bool> moved;
        {
            // The first 8192 bytes can still be written and the next write fails, so the copy
            // breaks off with a part already on disk. Reading the source is not affected.
            FileSizeLimit limit(8192);
            QVERIFY(limit.active());
            moved = runTask(relocateDatabaseTo(destination));
        }
        // Compared as an optional because value_or(false) could not tell a relocation that
        // reported failure from a task that gave no result.
        QCOMPARE(moved, std::optional<bool>(false));
        QVERIFY2(
            relocationErrorMessage().value_or(QString()).startsWith(u"Failed to move database file: Cannot copy"_s),
            qPrintable(relocationErrorMessage().value_or(QString())));
        QVERIFY(!QFileInfo::exists(dbIn(destination)));
        QVERIFY(QFileInfo::exists(dbIn(shm.path())));
        QCOMPARE(m_env->folderPreference(), shm.path());

        // Clears what the failed attempt logged, so the checks below speak of the second attempt
        // alone. It goes to the same folder, now without the limit, where a leftover part would be
        // taken for an existing database.
        AppLogger::instance().clear();
        QVERIFY(runTask(relocateDatabaseTo(destination)).value_or(false));
        QVERIFY(!logHas(u"info"_s, u"Destination DB already exists"_s));
        QVERIFY(logHas(u"info"_s, u"Database relocated to '"_s + destination + u"'"_s));
        QCOMPARE(jobTitles(), QStringList { u"Survives"_s });
    }

    // A folder that holds another database: without an answer nothing switches (the handle, the file
    // and the preference stay); each answer does what it says, and no file is ever lost.
    void existingDestinationWaitsForTheAnswer_data()
    {
        QTest::addColumn<ExistingDatabase>("answer");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("titlesAfter");
        QTest::newRow("no answer") << ExistingDatabase::ask << false << QStringList { u"in source"_s };
        QTest::newRow("use the one found there")
            << ExistingDatabase::use << true << QStringList { u"in destination"_s };
        QTest::newRow("replace it, keeping it as a backup")
            << ExistingDatabase::replace << true << QStringList { u"in source"_s };
    }

    void existingDestinationWaitsForTheAnswer()
    {
        QFETCH(ExistingDatabase, answer);
        QFETCH(bool, moved);
        QFETCH(QStringList, titlesAfter);
        // The destination's database is built first because each openFresh() replaces the current
        // one; the source must be opened last to be the database that gets relocated.
        QVERIFY(m_env->openFresh(u"found"_s));
        QVERIFY(addJob(u"in destination"_s));
        const QString destination = m_env->folderPreference();
        const DatabasePtr handle = m_env->openFresh(u"current"_s);
        QVERIFY(handle);
        QVERIFY(addJob(u"in source"_s));
        const QString source = m_env->folderPreference();

        QCOMPARE(runTask(relocateDatabaseTo(destination, answer)), std::optional<bool>(moved));
        QCOMPARE(jobTitles(), titlesAfter);
        QCOMPARE(m_env->folderPreference(), moved ? destination : source);
        QVERIFY(QFileInfo::exists(dbIn(destination)));
        switch (answer) {
        case ExistingDatabase::ask:
            QCOMPARE(relocationErrorCode(), std::optional<QString>(u"destination_exists"_s));
            QCOMPARE(relocationErrorMessage(),
                     std::optional<QString>(u"Destination folder already holds a database: "_s + dbIn(destination)));
            QCOMPARE(currentDatabaseHandle().get(), handle.get());
            QVERIFY(answers(handle));
            QVERIFY(QFileInfo::exists(dbIn(source)));
            QVERIFY(!logHas(u"info"_s, u"Destination DB already exists"_s));
            break;
        case ExistingDatabase::use:
            // Using the found database moves nothing, so the old file stays where it was and both
            // databases still exist.
            QVERIFY(QFileInfo::exists(dbIn(source)));
            QVERIFY(logHas(u"info"_s, u"Destination DB already exists; skipping file move."_s));
            break;
        case ExistingDatabase::replace: {
            QVERIFY(!QFileInfo::exists(dbIn(source)));
            const QString backup = relocationBackupPath();
            QCOMPARE(QFileInfo(backup).absolutePath(), destination);
            QVERIFY2(QFileInfo(backup).fileName().startsWith(u"vantrel.db.backup-"_s), qPrintable(backup));
            // Opens the backup directly, leaving the current database alone. The backup must hold
            // the destination's former row, not the one that moved in.
            RawDb kept(backup);
            QCOMPARE(kept.scalar(u"SELECT title FROM job"_s).toString(), u"in destination"_s);
            QVERIFY(logHas(u"info"_s, u"The database found in '"_s + destination + u"' was kept as '"_s + backup));
            break;
        }
        }
    }

    // A second replacement in the same second finds a backup of that name already: it keeps both.
    void replacingTwiceKeepsEveryBackup()
    {
        // The clock stands still, so both rounds derive the same time stamp for the backup name
        // and are bound to collide.
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
        QVERIFY(m_env->openFresh(u"twice"_s));
        QVERIFY(addJob(u"first"_s));
        const QString destination = m_env->folderPreference();
        QStringList backups;
        for (const QString &title : { u"second"_s, u"third"_s }) {
            // Each round starts from a new source folder, while the destination holds the result
            // of the round before: first is replaced by second, then second by third.
            QVERIFY(m_env->openFresh(u"from-"_s + title));
            QVERIFY(addJob(title));
            QVERIFY(runTask(relocateDatabaseTo(destination, ExistingDatabase::replace)).value_or(false));
            QCOMPARE(jobTitles(), QStringList { title });
            backups << relocationBackupPath();
        }
        // The first backup gets the plain time stamp; the second finds that name taken and gets -2
        // appended. The first must hold the title first and the other one second, which shows that
        // neither was overwritten.
        QCOMPARE(backups,
                 (QStringList { dbIn(destination) + u".backup-20260301-093000"_s,
                                dbIn(destination) + u".backup-20260301-093000-2"_s }));
        QCOMPARE(RawDb(backups[0]).scalar(u"SELECT title FROM job"_s).toString(), u"first"_s);
        QCOMPARE(RawDb(backups[1]).scalar(u"SELECT title FROM job"_s).toString(), u"second"_s);
    }

    void unusableDestinationFails_data()
    {
        QTest::addColumn<QString>("destination"); // "@file" stands for a path below a regular file
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The expected messages stop at the colon, since what follows depends on the path or the
        // system.
        QTest::newRow("below a regular file") << u"@file"_s << u"unknown_error"_s << u"Failed to relocate database: "_s;
        QTest::newRow("existing folder nobody may write")
            << u"@readonly"_s << u"permission_denied"_s << u"Destination folder is not writable: "_s;
    }

    void unusableDestinationFails()
    {
        QFETCH(QString, destination);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const DatabasePtr handle = m_env->openFresh(u"stays"_s);
        QVERIFY(handle);
        const QString folder = m_env->folderPreference();
        // The data function runs before init() has built an environment, so the rows carry markers
        // that are turned into real paths here.
        if (destination == u"@file"_s) {
            // No folder can be created beneath a regular file, whatever the user's rights, so this
            // row needs no skip for root.
            destination = m_env->home().createFile(u"plain"_s, "x") + u"/db"_s;
        } else {
            // A folder of the test's own without write permission; root writes there all the same.
            destination = m_env->home().createDir(u"readonly"_s);
            // The owner may list and enter the folder but create nothing in it.
            QVERIFY(QFile::setPermissions(destination, QFile::ReadOwner | QFile::ExeOwner));
            // A probe that gives no result counts as writable and also skips, because the failure
            // expected below would not be certain.
            if (runTask(isFolderWritable(destination)).value_or(true))
                QSKIP("this user writes into a read-only folder (root)");
        }

        QCOMPARE(runTask(relocateDatabaseTo(destination)), std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(code));
        QVERIFY2(relocationErrorMessage().value_or(QString()).startsWith(message),
                 qPrintable(relocationErrorMessage().value_or(QString())));
        QVERIFY(logHas(u"error"_s, message));
        // A refused move must leave everything as it was: the same handle, still working, the same
        // preference and the file in its old place.
        QCOMPARE(currentDatabaseHandle().get(), handle.get());
        QVERIFY(answers(handle));
        QCOMPARE(m_env->folderPreference(), folder);
        QVERIFY(QFileInfo::exists(dbIn(folder)));
    }

    void noFileYetStoresFolderAndCreatesDatabase()
    {
        DbTestEnv::closeDatabase();
        // The folder exists but holds no database, and none is open, so there is nothing to move.
        // The relocation still has to succeed, store the new folder and create an empty database
        // there.
        m_env->folderPreference() = m_env->home().createDir(u"empty"_s);
        const QString destination = m_env->home().filePath(u"fresh"_s);
        QVERIFY(runTask(relocateDatabaseTo(destination)).value_or(false));
        QVERIFY(logHas(u"info"_s, u"No existing database file to relocate."_s));
        QCOMPARE(m_env->folderPreference(), destination);
        QVERIFY(QFileInfo::exists(dbIn(destination)));
        QCOMPARE(jobTitles(), QStringList());
    }

    void resetLeavesNoRowsAndNoFile()
    {
        QVERIFY(m_env->openFresh(u"reset"_s));
        QVERIFY(addJob(u"gone"_s));
        // Puts one row into each of seven further tables; with the job added above, all eight
        // tables checked at the end start out filled.
        std::function<DbResult<int>(QSqlDatabase &)> fill = [](QSqlDatabase &db) -> DbResult<int> {
            QSqlQuery q(db);
            // Order matters: JobGroupInfo and batch_job get their row with id 1 before the rows of
            // TransferredItem and batch_job_history that refer to it.
            for (const char *statement :
                 { "INSERT INTO history (jobId) VALUES (1)", "INSERT INTO mounts (remoteName) VALUES ('r')",
                   "INSERT INTO JobGroupInfo (id, sessionId, jobGroupIdString, startTime) VALUES (1, 's', 'g', 't')",
                   "INSERT INTO TransferredItem (jobGroupInfoId) VALUES (1)",
                   "INSERT INTO batch_job (id, title) VALUES (1, 'b')",
                   "INSERT INTO batch_job_history (batchJobId) VALUES (1)",
                   "INSERT INTO filter_preset (name) VALUES ('p')" }) {
                // Stops at the first statement that fails and passes its error text on, so the
                // check on the result fails rather than leaving a table silently empty.
                if (!q.exec(QString::fromLatin1(statement)))
                    return DbResult<int>::failure(q.lastError().text());
            }
            return 0;
        };
        QVERIFY(runTask(currentDatabaseHandle()->run<int>(fill))->ok());
        const QString path = dbIn(m_env->folderPreference());
        // A second name for the file keeps its content readable after the reset deletes it.
        const QString link = path + u".link"_s;
        // A hard link shares the file's content, so deleting the original name leaves it readable
        // through this one. Both names must lie on one file system, hence the same folder.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

        const auto reset = runTask(deleteDatabase());
        QVERIFY(reset && reset->ok());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!currentDatabaseHandle());
        QVERIFY(logHas(u"info"_s, u"Database reset: removed "_s + path));
        RawDb kept(link);
        // Zero rows everywhere shows that the reset emptied the tables before it deleted the file.
        // SQLite looks for a log under the name it was given, here the link's, so the deletions
        // must have reached the main file itself.
        for (const QString &table : { u"job"_s, u"history"_s, u"mounts"_s, u"JobGroupInfo"_s, u"TransferredItem"_s,
                                      u"batch_job"_s, u"batch_job_history"_s, u"filter_preset"_s })
            QCOMPARE(kept.scalar(u"SELECT count(*) FROM "_s + table).toInt(), 0);
    }

    // A journal or log that cannot be deleted is reported even when the main file goes.
    void resetReportsEveryFileItCannotDelete_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("rollback journal") << u"-journal"_s;
        QTest::newRow("write-ahead log") << u"-wal"_s;
    }

    void resetReportsEveryFileItCannotDelete()
    {
        QFETCH(QString, suffix);
        // The suffix in the name gives the two rows separate databases.
        QVERIFY(m_env->openFresh(u"stuck"_s + suffix));
        DbTestEnv::closeDatabase();
        const QString path = dbIn(m_env->folderPreference());
        // A folder with content in the companion's place cannot be deleted, even by root.
        QVERIFY(QDir().mkpath(path + suffix + u"/inside"_s));

        // The reset counts as successful once the main file is gone; the companion that stayed
        // behind shows only as an error entry in the log.
        QVERIFY(runTask(deleteDatabase())->ok());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(logHas(u"info"_s, u"Database reset: removed "_s + path));
        QVERIFY(logHas(u"error"_s, u"Failed to reset database: Cannot delete '"_s + path + suffix + u"'"_s));
    }

    void resetWithoutHandleDeletesFile()
    {
        QVERIFY(m_env->openFresh(u"closed"_s));
        DbTestEnv::closeDatabase();
        // With no open handle to ask, the reset has to find the file through the folder
        // preference.
        const QString path = dbIn(m_env->folderPreference());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(runTask(deleteDatabase())->ok());
        QVERIFY(!QFileInfo::exists(path));
    }
};

// Supplies main() with an application object that needs no display. The generated moc code is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DatabaseRelocation)
#include "tst_DatabaseRelocation.moc"
