#include "controller/jobs/RunRecord.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "support/DbTestEnv.h"
#include "support/ManualClock.h"
#include "util/AppLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// What a user with jobs and a history must find after every move of their database, whatever came in
// its way: a folder reached by two names, a typed path, a full or read-only disk, a file that is no
// database, a run still going on, or the application ending at any step of the move.

namespace {

QString keptDbIn(const QString &folder)
{
    return QDir(folder).filePath(u"vantrel.db"_s);
}

bool keptAddJob(const QString &title)
{
    Job job;
    job.set(Job::title, title);
    const auto id = runTask(Job::insert(job));
    if (!id || !id->ok())
        return false;
    History run;
    run.set(History::jobId, id->value());
    run.set(History::status, u"completed"_s);
    run.set(History::numFiles, qint64(1));
    const auto recorded = runTask(History::insertRow(run));
    return recorded && recorded->ok();
}

QStringList keptJobTitles()
{
    QStringList titles;
    const auto jobs = runTask(Job::getAll());
    if (!jobs || !jobs->ok())
        return { u"<failed>"_s };
    for (const Job &job : jobs->value())
        titles << job.get(Job::title, QString());
    return titles;
}

int keptRunCount()
{
    const auto runs = runTask(History::getAll());
    return runs && runs->ok() ? int(runs->value().size()) : -1;
}

QString keptTitlesIn(const QString &file)
{
    RawDb raw(file);
    return raw.scalar(u"SELECT group_concat(title, ',') FROM job"_s).toString();
}

// The bytes and the mode of a file, to tell that nothing changed it.
QPair<QByteArray, QFileDevice::Permissions> keptBytesAndMode(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return { file.readAll(), file.permissions() };
}

QStringList keptEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A small tmpfs of the test's own, so that a full or read-only file system is real; unmounted with the
// object, also when the case fails half-way.
class KeptTmpfs
{
public:
    KeptTmpfs(const QString &where, const QByteArray &options)
        : m_where(where)
    {
        QDir().mkpath(where);
        m_mounted = ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~KeptTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
    }
    KeptTmpfs(const KeptTmpfs &) = delete;
    KeptTmpfs &operator=(const KeptTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(m_where).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system until only `leave` bytes are free.
    bool fill(qint64 leave)
    {
        struct statvfs info
        {
        };
        if (::statvfs(QFile::encodeName(m_where).constData(), &info) != 0)
            return false;
        const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
        QFile filler(QDir(m_where).filePath(u"filler"_s));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        for (qint64 written = 0; written + block.size() <= free - leave;) {
            const qint64 put = filler.write(block);
            if (put <= 0)
                break;
            written += put;
        }
        return filler.flush();
    }

private:
    QString m_where;
    bool m_mounted = false;
};

QString keptReadFile(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// The child: moves the database as the settings page does and ends itself at the step it is told.
int keptRelocationChild()
{
    QStandardPaths::setTestModeEnabled(true);
    dbtest::folderPreferenceInFile(qEnvironmentVariable("KEPT_PREFERENCE"));
    const QString killAt = qEnvironmentVariable("KEPT_KILL_AT");
    setRelocationStepHook([killAt](const QString &step) {
        if (step == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    const ExistingDatabase answer
        = qEnvironmentVariable("KEPT_ANSWER") == u"replace"_s ? ExistingDatabase::replace : ExistingDatabase::ask;
    const auto moved = runTask(relocateDatabaseTo(qEnvironmentVariable("KEPT_TO"), answer), 20000);
    // Reaching here means the step never came: the parent reports it.
    return moved && *moved ? 3 : 4;
}

} // namespace

class tst_DatabaseKept : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbTestEnv> m_env;

    // A database with the given jobs (each with one run) in that folder; the shared handle stays open.
    bool makeDatabase(const QString &folder, const QStringList &titles)
    {
        DbTestEnv::closeDatabase();
        m_env->folderPreference() = folder;
        const auto opened = runTask(database());
        if (!opened || !opened->ok())
            return false;
        for (const QString &title : titles) {
            if (!keptAddJob(title))
                return false;
        }
        return true;
    }

    // The database this process uses is the one in that folder, with every job and run it held, and the
    // preference names it.
    void expectKeptIn(const QString &folder, const QStringList &titles)
    {
        const auto db = runTask(database());
        QVERIFY(db && db->ok());
        QCOMPARE(db->value()->filePath(), keptDbIn(folder));
        QCOMPARE(keptJobTitles(), titles);
        QCOMPARE(keptRunCount(), int(titles.size()));
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<DbTestEnv>();
        AppLogger::instance().clear();
        takeDatabaseNotices();
        setRelocationStepHook({});
    }
    void cleanup()
    {
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    // Choosing the folder the database is in, by another name, is no move: in particular "replace" must
    // not set the user's own file aside and open an empty one.
    void sameFolderByTwoNamesKeepsTheDatabase_data()
    {
        QTest::addColumn<bool>("currentThroughLink");
        QTest::addColumn<int>("answer");
        QTest::newRow("current is the link, target chosen, replace") << true << int(ExistingDatabase::replace);
        QTest::newRow("current is the target, link chosen, replace") << false << int(ExistingDatabase::replace);
        QTest::newRow("current is the link, target chosen, ask") << true << int(ExistingDatabase::ask);
        QTest::newRow("current is the target, link chosen, use") << false << int(ExistingDatabase::use);
    }

    void sameFolderByTwoNamesKeepsTheDatabase()
    {
        QFETCH(bool, currentThroughLink);
        QFETCH(int, answer);
        const QString target = m_env->home().createDir(u"target"_s);
        const QString link = m_env->home().createLink(u"lnk"_s, target);
        const QString current = currentThroughLink ? link : target;
        const QString chosen = currentThroughLink ? target : link;
        QVERIFY(makeDatabase(current, { u"Nightly"_s }));
        const DatabasePtr handle = currentDatabaseHandle();

        QCOMPARE(runTask(relocateDatabaseTo(chosen, ExistingDatabase(answer))), std::optional<bool>(true));
        QCOMPARE(currentDatabaseHandle().get(), handle.get());
        QCOMPARE(keptEntries(target), QStringList { u"vantrel.db"_s });
        QCOMPARE(m_env->folderPreference(), current);
        expectKeptIn(current, { u"Nightly"_s });
    }

    // "~" is the home folder; a relative folder is refused with its reason and creates nothing.
    void typedFolderIsMadeAbsoluteOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // below the home folder; empty: refused
        QTest::newRow("home-relative") << u"~/vantrel-db"_s << u"vantrel-db"_s;
        QTest::newRow("home-relative, padded and with a trailing slash") << u"  ~/deeper/db/ "_s << u"deeper/db"_s;
        QTest::newRow("relative") << u"reldb"_s << QString();
        QTest::newRow("dot-relative") << u"./reldb"_s << QString();
        QTest::newRow("tilde of another user is relative") << u"~someone/db"_s << QString();
    }

    void typedFolderIsMadeAbsoluteOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        // The working folder is where a relative path would land.
        const QString working = m_env->home().createDir(u"working"_s);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working));
        const auto moved = runTask(relocateDatabaseTo(typed));
        QDir::setCurrent(previous);

        QCOMPARE(keptEntries(working), QStringList());
        QCOMPARE(QDir(working).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        if (expected.isEmpty()) {
            QCOMPARE(moved, std::optional<bool>(false));
            QCOMPARE(relocationErrorCode(), std::optional<QString>(u"not_absolute"_s));
            QCOMPARE(m_env->folderPreference(), from);
            expectKeptIn(from, { u"Nightly"_s });
            return;
        }
        QCOMPARE(moved, std::optional<bool>(true));
        const QString absolute = QDir(m_env->home().path()).filePath(expected);
        QCOMPARE(m_env->folderPreference(), absolute);
        QCOMPARE(absoluteDatabaseFolder(typed), std::optional<QString>(absolute));
        expectKeptIn(absolute, { u"Nightly"_s });
    }

    // A file in the way that holds nothing (a copy or a creation cut short) is no database to offer.
    void emptyLeftoverIsNoDatabase()
    {
        const QString from = m_env->home().createDir(u"from"_s);
        const QString to = m_env->home().createDir(u"to"_s);
        m_env->home().createFile(u"to/vantrel.db"_s, QByteArray());
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        QCOMPARE(runTask(relocateDatabaseTo(to)), std::optional<bool>(true));
        QCOMPARE(m_env->folderPreference(), to);
        expectKeptIn(to, { u"Nightly"_s });
    }

    // "Use the one found there" opens only a database of ours (an empty one too). Anything else (another
    // program's SQLite file, a newer version's, no database at all) is refused with the reason and left byte
    // for byte and mode for mode; the preference is never written and the database in use opens again.
    void foundFileIsUsedOnlyWhenItIsOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: the file is ours and is used
        QTest::newRow("another program's SQLite file") << u"foreign"_s << u"the table 'notes'"_s;
        QTest::newRow("plain text") << u"text"_s << u"no SQLite database"_s;
        QTest::newRow("a newer version's database") << u"newer"_s << u"newer version"_s;
        QTest::newRow("tables but no schema version") << u"unversioned"_s << u"no schema version"_s;
        QTest::newRow("ours") << u"ours"_s << QString();
        QTest::newRow("an empty SQLite database") << u"empty"_s << QString();
    }

    void foundFileIsUsedOnlyWhenItIsOurs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString to = m_env->home().createDir(u"to"_s);
        const QString found = keptDbIn(to);
        if (kind == u"ours"_s || kind == u"newer"_s) {
            QVERIFY(makeDatabase(to, { u"found there"_s }));
            DbTestEnv::closeDatabase();
            if (kind == u"newer"_s)
                QVERIFY(RawDb(found).exec(u"PRAGMA user_version = 99"_s));
        } else if (kind == u"text"_s) {
            m_env->home().createFile(u"to/vantrel.db"_s, QByteArray(8192, 'n'));
        } else {
            RawDb raw(found);
            if (kind == u"foreign"_s) {
                QVERIFY(raw.exec(u"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"_s));
                QVERIFY(raw.exec(u"INSERT INTO notes (body) VALUES ('buy milk')"_s));
            } else if (kind == u"unversioned"_s) {
                QVERIFY(raw.exec(u"CREATE TABLE job (id INTEGER PRIMARY KEY)"_s));
            } else {
                QVERIFY(raw.exec(u"CREATE TABLE scratch (x)"_s));
                QVERIFY(raw.exec(u"DROP TABLE scratch"_s));
            }
        }
        QVERIFY(QFile::setPermissions(
            found, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const auto before = keptBytesAndMode(found);
        QVERIFY(!before.first.isEmpty());
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));

        QCOMPARE(runTask(relocateDatabaseTo(to)), std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(u"destination_exists"_s));
        const auto used = runTask(relocateDatabaseTo(to, ExistingDatabase::use));
        if (reason.isEmpty()) {
            QCOMPARE(used, std::optional<bool>(true));
            QCOMPARE(m_env->folderPreference(), to);
            expectKeptIn(to, kind == u"ours"_s ? QStringList { u"found there"_s } : QStringList());
            DbTestEnv::closeDatabase();
            QCOMPARE(keptTitlesIn(keptDbIn(from)), u"Nightly"_s);
            return;
        }
        QCOMPARE(used, std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(u"not_our_database"_s));
        QVERIFY2(relocationErrorMessage().value_or(QString()).contains(reason),
                 qPrintable(relocationErrorMessage().value_or(QString())));
        QCOMPARE(m_env->folderPreference(), from);
        QCOMPARE(currentDatabaseHandle()->filePath(), keptDbIn(from));
        expectKeptIn(from, { u"Nightly"_s });
        QCOMPARE(keptEntries(to), QStringList { u"vantrel.db"_s });
        QCOMPARE(keptBytesAndMode(found), before);
    }

    // A database file that is a link moves as the file it leads to: the new folder gets the database itself,
    // and neither the link nor the file stays behind to be opened as an empty database.
    void linkedDatabaseMovesAsTheFileItLeadsTo_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("relative link beside it") << true << false;
        QTest::newRow("link to another folder") << false << false;
        QTest::newRow("relative link, to another file system") << true << true;
    }

    void linkedDatabaseMovesAsTheFileItLeadsTo()
    {
        QFETCH(bool, relative);
        QFETCH(bool, acrossFileSystems);
        std::unique_ptr<QTemporaryDir> shm;
        const QString to = dbtest::moveTarget(m_env->home().path(), acrossFileSystems, shm);
        if (to.isEmpty())
            QSKIP("no other file system at /dev/shm");
        const QString from = m_env->home().createDir(u"from"_s);
        const QString elsewhere = m_env->home().createDir(u"elsewhere"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        DbTestEnv::closeDatabase();
        const QString target
            = relative ? QDir(from).filePath(u"vantrel-2026.db"_s) : QDir(elsewhere).filePath(u"kept.db"_s);
        QVERIFY(QFile::rename(keptDbIn(from), target));
        QVERIFY(QFile::link(relative ? u"vantrel-2026.db"_s : target, keptDbIn(from)));
        expectKeptIn(from, { u"Nightly"_s });

        QCOMPARE(runTask(relocateDatabaseTo(to)), std::optional<bool>(true));
        QCOMPARE(m_env->folderPreference(), to);
        expectKeptIn(to, { u"Nightly"_s });
        QVERIFY(!QFileInfo(keptDbIn(to)).isSymLink());
        QCOMPARE(keptEntries(from), QStringList());
        QVERIFY(!QFileInfo(keptDbIn(from)).isSymLink());
        QCOMPARE(keptEntries(elsewhere), QStringList());
    }

    // A stored folder that is not there at start (deleted, or on a drive that is not plugged in while its
    // mount point stays) is said and kept, and nothing is made in its place.
    void missingStoredFolderIsToldAndKept_data()
    {
        QTest::addColumn<bool>("unmounted");
        QTest::newRow("folder deleted") << false;
        QTest::newRow("drive unmounted, mount point stays") << true;
    }

    void missingStoredFolderIsToldAndKept()
    {
        QFETCH(bool, unmounted);
        const QString drive = m_env->home().createDir(u"usb"_s);
        const QString folder = QDir(drive).filePath(u"vdb"_s);
        std::unique_ptr<KeptTmpfs> disk;
        if (unmounted) {
            disk = std::make_unique<KeptTmpfs>(drive, "size=4m");
            if (!disk->mounted())
                QSKIP("a tmpfs cannot be mounted here (needs root)");
        }
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(makeDatabase(folder, { u"Nightly"_s }));
        DbTestEnv::closeDatabase();
        if (unmounted)
            disk.reset();
        else
            QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFileInfo(drive).isDir());

        const auto db = runTask(database());
        QVERIFY(db && !db->ok());
        QVERIFY2(db->error().contains(u"cannot be reached"_s), qPrintable(db->error()));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(m_env->folderPreference(), folder);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!QFileInfo::exists(keptDbIn(documents)));
        QVERIFY(!QFileInfo::exists(keptDbIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))));
    }

    // The folders a move makes are the owner's alone, as the application's own folder is.
    void foldersAMoveMakesAreOwnerOnly()
    {
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        const QString to = m_env->home().filePath(u"new/a/b"_s);
        QCOMPARE(runTask(relocateDatabaseTo(to)), std::optional<bool>(true));
        for (const QString &made : { u"new"_s, u"new/a"_s, u"new/a/b"_s }) {
            struct stat info
            {
            };
            QCOMPARE(::stat(QFile::encodeName(m_env->home().filePath(made)).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
        expectKeptIn(to, { u"Nightly"_s });
    }

    // A real full or read-only file system: each is reported as what it is, and nothing is lost.
    void fullOrReadOnlyFileSystemKeepsTheDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("full during the copy")
            << u"full-copy"_s << u"disk_full"_s << u"Failed to move database file: Cannot copy"_s;
        QTest::newRow("full already") << u"full"_s << u"disk_full"_s << u"Destination folder is full: "_s;
        QTest::newRow("full already, folder to make")
            << u"full-new"_s << u"disk_full"_s << u"Destination folder is full: "_s;
        QTest::newRow("read-only, folder there")
            << u"read-only"_s << u"permission_denied"_s << u"Destination folder is not writable: "_s;
        QTest::newRow("read-only, folder to make")
            << u"read-only-new"_s << u"permission_denied"_s << u"Failed to relocate database: Cannot create folder"_s;
    }

    void fullOrReadOnlyFileSystemKeepsTheDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        QVERIFY(QFileInfo(keptDbIn(from)).size() > 16384);
        KeptTmpfs disk(m_env->home().filePath(u"disk"_s), "size=512k,mode=0755");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        QString to = QDir(m_env->home().filePath(u"disk"_s)).filePath(u"db"_s);
        const bool folderToMake = kind.endsWith(u"-new"_s);
        if (!folderToMake)
            QVERIFY(QDir().mkpath(to));
        if (kind == u"full-copy"_s)
            QVERIFY(disk.fill(12288));
        else if (kind.startsWith(u"full"_s))
            QVERIFY(disk.fill(0));
        else
            QVERIFY(disk.makeReadOnly());

        QCOMPARE(runTask(relocateDatabaseTo(to)), std::optional<bool>(false));
        QVERIFY2(relocationErrorCode() == code, qPrintable(relocationErrorMessage().value_or(QString())));
        QVERIFY2(relocationErrorMessage().value_or(QString()).startsWith(message),
                 qPrintable(relocationErrorMessage().value_or(QString())));
        QCOMPARE(keptEntries(to), QStringList());
        // A folder the failed move made does not stay behind empty.
        QCOMPARE(QFileInfo::exists(to), !folderToMake);
        QCOMPARE(m_env->folderPreference(), from);
        expectKeptIn(from, { u"Nightly"_s });
    }

    // A replacement whose move fails after the database found there was set aside comes back with that
    // failure and gives the folder its own database back.
    void failedReplaceGivesTheFoundDatabaseBack()
    {
        const QString found = m_env->home().createDir(u"found"_s);
        QVERIFY(makeDatabase(found, { u"found there"_s }));
        DbTestEnv::closeDatabase();
        const QString small = m_env->home().filePath(u"small"_s);
        KeptTmpfs disk(small, "size=1m");
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        QVERIFY(QFile::copy(keptDbIn(found), keptDbIn(small)));
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        QCOMPARE(runTask(relocateDatabaseTo(small)), std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(u"destination_exists"_s));
        // The copy into the folder fails half-way, after the database found there was set aside: the file
        // system there fills up.
        QVERIFY(disk.fill(8192));

        QCOMPARE(runTask(relocateDatabaseTo(small, ExistingDatabase::replace)), std::optional<bool>(false));
        QVERIFY2(relocationErrorCode() == u"disk_full"_s, qPrintable(relocationErrorMessage().value_or(QString())));
        QVERIFY2(
            relocationErrorMessage().value_or(QString()).startsWith(u"Failed to move database file: Cannot copy"_s),
            qPrintable(relocationErrorMessage().value_or(QString())));
        QCOMPARE(keptEntries(small), (QStringList { u"filler"_s, u"vantrel.db"_s }));
        QCOMPARE(keptTitlesIn(keptDbIn(small)), u"found there"_s);
        QCOMPARE(m_env->folderPreference(), from);
        expectKeptIn(from, { u"Nightly"_s });
    }

    // A run in flight keeps its database: the move is refused until the run is completed, and its end is
    // written into the file it began in, never over a row of the other file.
    void runInFlightCompletesWhereItStarted()
    {
        const QString other = m_env->home().createDir(u"other"_s);
        QVERIFY(makeDatabase(other, { u"Other job"_s }));
        {
            RawDb raw(keptDbIn(other));
            // Row 2 there has the number the run below gets here.
            QVERIFY(raw.exec(u"INSERT INTO history (jobId, status, numFiles) VALUES (1, 'error', 0)"_s));
            QVERIFY(raw.exec(u"UPDATE history SET status = 'error', numFiles = 0"_s));
        }
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        const auto saved = runTask(Job::get(1));
        QVERIFY(saved && saved->ok());
        const Job job = saved->value();

        const auto opened = runTask(runrecord::open(job, RunExecution::manual, QDateTime::currentDateTime()));
        QVERIFY(opened && opened->ok());
        QCOMPARE(opened->historyId, 2);
        QCOMPARE(RunsInDatabase::count(), 1);
        QCOMPARE(runTask(relocateDatabaseTo(other, ExistingDatabase::use)), std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(u"runs_in_flight"_s));
        QCOMPARE(m_env->folderPreference(), from);

        runrecord::RunEnd end;
        end.files = 1;
        end.bytes = 3'000'000;
        QVERIFY(runTask(runrecord::complete(opened->historyId, job.get(Job::id), end)));
        QCOMPARE(RunsInDatabase::count(), 0);
        QCOMPARE(runTask(relocateDatabaseTo(other, ExistingDatabase::use)), std::optional<bool>(true));
        DbTestEnv::closeDatabase();

        RawDb mine(keptDbIn(from));
        QCOMPARE(mine.scalar(u"SELECT status FROM history WHERE id = ?"_s, { opened->historyId }).toString(),
                 u"completed"_s);
        QCOMPARE(mine.scalar(u"SELECT numBytes FROM history WHERE id = ?"_s, { opened->historyId }).toLongLong(),
                 3'000'000);
        QVERIFY(!mine.scalar(u"SELECT lastExecution FROM job WHERE id = 1"_s).isNull());
        RawDb theirs(keptDbIn(other));
        QCOMPARE(theirs.column(u"SELECT status FROM history ORDER BY id"_s), (QVariantList { u"error"_s, u"error"_s }));
        QCOMPARE(theirs.scalar(u"SELECT sum(numFiles) FROM history"_s).toInt(), 0);
        QVERIFY(theirs.scalar(u"SELECT lastExecution FROM job"_s).isNull());
    }

    // A stored folder that cannot be reached at start is said, kept, and not replaced by another.
    void unreachableFolderAtStartIsToldAndKept()
    {
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s }));
        DbTestEnv::closeDatabase();
        const QString blocker = m_env->home().createFile(u"plain"_s, "x");
        m_env->folderPreference() = blocker + u"/db"_s;
        const auto db = runTask(database());
        QVERIFY(db && !db->ok());
        QVERIFY2(db->error().contains(blocker + u"/db' cannot be reached"_s), qPrintable(db->error()));
        QCOMPARE(m_env->folderPreference(), blocker + u"/db"_s);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!QFileInfo::exists(keptDbIn(documents)));
        QVERIFY(!QFileInfo::exists(keptDbIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))));
        // Choosing the folder again, once it can be reached, finds the database where it was.
        m_env->folderPreference() = from;
        expectKeptIn(from, { u"Nightly"_s });
    }

    // A move cut short whose file is in neither folder at the next start (the new one on a drive not
    // mounted now): the start says so and makes no empty database in the old folder.
    void interruptedMoveToAFolderGoneMakesNoNewDatabase()
    {
        const QString from = m_env->home().createDir(u"from"_s);
        const QString gone = m_env->home().filePath(u"unmounted/db"_s);
        m_env->home().createFile(u"from/vantrel.db.moving"_s, (gone + u"\n\n"_s).toUtf8());
        m_env->folderPreference() = from;
        const auto db = runTask(database());
        QVERIFY(db && !db->ok());
        QVERIFY2(db->error().contains(u"is in neither folder"_s), qPrintable(db->error()));
        QCOMPARE(keptEntries(from), QStringList { u"vantrel.db.moving"_s });
        QCOMPARE(m_env->folderPreference(), from);
    }

    // The application ends (SIGKILL) at each step of a move; the next start finds the database, the
    // preference names it, and the user is told what the start did.
    void killedAtEachStepOfTheMove_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("endsInNewFolder");
        QTest::addColumn<QString>("notice"); // "finished", "undone" or empty
        QTest::addColumn<bool>("throughLink"); // "vantrel.db" is a relative link to the database file
        QTest::newRow("marked") << u"marked"_s << false << false << false << u"undone"_s << false;
        QTest::newRow("renamed") << u"moved"_s << false << false << true << u"finished"_s << false;
        QTest::newRow("opened, before the preference")
            << u"opened"_s << false << false << true << u"finished"_s << false;
        QTest::newRow("preference stored") << u"stored"_s << false << false << true << QString() << false;
        QTest::newRow("copy written, not yet renamed") << u"copied"_s << true << false << false << u"undone"_s << false;
        QTest::newRow("copy renamed, source still there")
            << u"moved"_s << true << false << false << u"undone"_s << false;
        QTest::newRow("copied and opened") << u"opened"_s << true << false << true << u"finished"_s << false;
        QTest::newRow("replace: found one set aside")
            << u"set aside"_s << false << true << false << u"undone"_s << false;
        QTest::newRow("replace: moved in") << u"moved"_s << false << true << true << u"finished"_s << false;
        QTest::newRow("replace: stored") << u"stored"_s << false << true << true << QString() << false;
        QTest::newRow("replace across file systems: copy renamed, source still there")
            << u"moved"_s << true << true << false << u"undone"_s << false;
        QTest::newRow("link: marked") << u"marked"_s << false << false << false << u"undone"_s << true;
        QTest::newRow("link: renamed") << u"moved"_s << false << false << true << u"finished"_s << true;
        QTest::newRow("link: copy renamed, source still there")
            << u"moved"_s << true << false << false << u"undone"_s << true;
    }

    void killedAtEachStepOfTheMove()
    {
        QFETCH(QString, step);
        QFETCH(bool, acrossFileSystems);
        QFETCH(bool, replace);
        QFETCH(bool, endsInNewFolder);
        QFETCH(QString, notice);
        QFETCH(bool, throughLink);
        std::unique_ptr<QTemporaryDir> shm;
        const QString to = dbtest::moveTarget(m_env->home().path(), acrossFileSystems, shm);
        if (to.isEmpty())
            QSKIP("no other file system at /dev/shm");
        if (acrossFileSystems)
            QVERIFY(QDir().mkpath(to));
        if (replace) {
            QVERIFY(QDir().mkpath(to));
            QVERIFY(makeDatabase(to, { u"found there"_s }));
        }
        const QString from = m_env->home().createDir(u"from"_s);
        QVERIFY(makeDatabase(from, { u"Nightly"_s, u"Weekly"_s }));
        DbTestEnv::closeDatabase();
        if (throughLink) {
            QVERIFY(QFile::rename(keptDbIn(from), QDir(from).filePath(u"vantrel-2026.db"_s)));
            QVERIFY(QFile::link(u"vantrel-2026.db"_s, keptDbIn(from)));
        }
        const QString preference = m_env->home().createFile(u"preference"_s, from.toUtf8());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_env->home().path());
        environment.insert(u"KEPT_CHILD"_s, u"1"_s);
        environment.insert(u"KEPT_PREFERENCE"_s, preference);
        environment.insert(u"KEPT_KILL_AT"_s, step);
        environment.insert(u"KEPT_TO"_s, to);
        environment.insert(u"KEPT_ANSWER"_s, replace ? u"replace"_s : u"ask"_s);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(child.waitForFinished(30000), "the moving process did not end");
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 qPrintable(u"the move never reached step "_s + step + u", exit code "_s
                            + QString::number(child.exitCode())));

        // The next start.
        dbtest::folderPreferenceInFile(preference);
        const QString used = endsInNewFolder ? to : from;
        expectKeptIn(used, { u"Nightly"_s, u"Weekly"_s });
        QCOMPARE(keptReadFile(preference), used);
        // No part of a copy is left to be taken for a database, and the database found there is kept.
        for (const QString &name : keptEntries(to))
            QVERIFY2(!name.endsWith(u".part"_s), qPrintable(name));
        const QStringList backups = QDir(to).entryList({ u"vantrel.db.backup-*"_s }, QDir::Files);
        if (replace) {
            if (endsInNewFolder) {
                QCOMPARE(backups.size(), 1);
                QCOMPARE(keptTitlesIn(QDir(to).filePath(backups.first())), u"found there"_s);
            } else {
                QCOMPARE(backups, QStringList());
                QCOMPARE(keptTitlesIn(keptDbIn(to)), u"found there"_s);
            }
        } else if (!endsInNewFolder) {
            // A complete copy left in the new folder would be offered as "a database already there".
            QCOMPARE(keptEntries(to), QStringList());
        }
        if (endsInNewFolder) {
            // Neither the link nor the file it led to stays behind.
            QCOMPARE(keptEntries(from), QStringList());
            QVERIFY(!QFileInfo(keptDbIn(from)).isSymLink());
        }
        const QStringList notices = takeDatabaseNotices();
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        QStringList expected;
        if (notice == u"finished"_s)
            expected << texts->databaseMoveFinished(from, to);
        else if (notice == u"undone"_s)
            expected << texts->databaseMoveUndone(to, from);
        // Where the replaced database was kept is said, also when the start finished the move.
        if (notice == u"finished"_s && replace)
            expected << texts->databaseReplacedKeptAs(QDir(to).filePath(backups.value(0)));
        QCOMPARE(notices, expected);
        if (!notice.isEmpty())
            QVERIFY(!QFileInfo::exists(QDir(from).filePath(u"vantrel.db.moving"_s)));
        // A later move finds nothing half-done in the way.
        DbTestEnv::closeDatabase();
        const QString again = m_env->home().filePath(u"again"_s);
        QCOMPARE(runTask(relocateDatabaseTo(again)), std::optional<bool>(true));
        expectKeptIn(again, { u"Nightly"_s, u"Weekly"_s });
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KEPT_CHILD"))
        return keptRelocationChild();
    tst_DatabaseKept test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DatabaseKept.moc"
