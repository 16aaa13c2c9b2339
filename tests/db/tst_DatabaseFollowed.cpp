#include "controller/scheduler/TaskScheduler.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "db/Job.h"
#include "model/JobConfig.h"
#include "support/DbTestEnv.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// Whoever holds the database besides the settings page follows a move of it: the scheduler reads its tasks
// from the database now open, and an extra window (another process) holds back its writes while the main
// window moves the file and then writes into the file it was moved to, never into one that is no longer
// the database.

namespace {

const QString kFollowKey = u"follow-key"_s;

QString followedDbIn(const QString &folder)
{
    return QDir(folder).filePath(u"vantrel.db"_s);
}

// A job of no connection, scheduled at every minute (every field empty) when scheduled is true.
Job followedJob(const QString &title, bool scheduled)
{
    JobConfig config;
    config.enableScheduling = scheduled;
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, 9);
    job.set(Job::configJson, config.toText());
    job.set(Job::isChildJob, u"false"_s);
    return job;
}

bool followedInsert(const QString &title, bool scheduled = false)
{
    const auto id = runTask(Job::insert(followedJob(title, scheduled)));
    return id && id->ok();
}

QString followedTitlesIn(const QString &file)
{
    RawDb raw(file);
    return raw.scalar(u"SELECT group_concat(title, ',') FROM job ORDER BY id"_s).toString();
}

// The child plays the main window: it serves the link, and once the extra window is logged in it moves the
// database, telling the link as the application's wiring does. Between "moving" and the move it waits until
// the parent has tried its write.
int followedMainWindow()
{
    QStandardPaths::setTestModeEnabled(true);
    dbtest::folderPreferenceInFile(qEnvironmentVariable("FOLLOW_PREFERENCE"));
    const QString marks = qEnvironmentVariable("FOLLOW_SIGNALS");
    CommServer server(0);
    server.setAuthKey(kFollowKey);
    const auto started = runTask(server.start(), 5000);
    if (!started || !*started)
        return 5;
    std::printf("port:%d\n", int(server.port()));
    std::fflush(stdout);
    if (!QTest::qWaitFor([&server] { return !server.getClients().isEmpty(); }, 20000))
        return 6;
    DatabaseHooks::moving = [&server, marks] {
        server.broadcastMessage(QLatin1StringView(CommMessage::databaseMoving));
        static_cast<void>(
            QTest::qWaitFor([marks] { return QFileInfo::exists(QDir(marks).filePath(u"tried"_s)); }, 20000));
    };
    DatabaseHooks::moveEnded
        = [&server](bool) { server.broadcastMessage(QLatin1StringView(CommMessage::databaseMoved)); };
    const ExistingDatabase answer
        = qEnvironmentVariable("FOLLOW_ANSWER") == u"use"_s ? ExistingDatabase::use : ExistingDatabase::ask;
    const auto moved = runTask(relocateDatabaseTo(qEnvironmentVariable("FOLLOW_TO"), answer), 20000);
    if (!moved || !*moved)
        return 7;
    // The link stays until the extra window has heard the end of the move.
    static_cast<void>(QTest::qWaitFor([marks] { return QFileInfo::exists(QDir(marks).filePath(u"done"_s)); }, 20000));
    return 0;
}

} // namespace

class tst_DatabaseFollowed : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestWorld> m_world;

    // A database with the given jobs in that folder, made as the main window makes it; closed again.
    bool makeDatabase(const QString &folder, const QList<std::pair<QString, bool>> &jobs)
    {
        DbTestEnv::closeDatabase();
        if (!QDir().mkpath(folder) || !writeDatabaseFolderPreference(folder))
            return false;
        const auto opened = runTask(database());
        if (!opened || !opened->ok())
            return false;
        for (const auto &[title, scheduled] : jobs) {
            if (!followedInsert(title, scheduled))
                return false;
        }
        DbTestEnv::closeDatabase();
        return true;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        AppLogger::instance().clear();
    }
    void cleanup()
    {
        DbTestEnv::closeDatabase();
        static_cast<void>(runTask(resumeDatabaseAfterMove()));
        m_world.reset();
    }

    // A run's record completes in the database it began in, also in another window: the move waits until
    // no window has jobs running, and only the main window moves the database, as only it tells the others.
    void moveWaitsForTheOtherWindows_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<QString>("otherWindow"); // what the other window answers; empty: none is open
        QTest::addColumn<QString>("code"); // empty: the move is made
        QTest::newRow("another window runs jobs") << 0 << u"yes"_s << u"runs_in_flight"_s;
        QTest::newRow("another window runs none") << 0 << u"no"_s << QString();
        QTest::newRow("asked in an extra window") << 1 << QString() << u"not_main_window"_s;
    }

    void moveWaitsForTheOtherWindows()
    {
        QFETCH(int, windowId);
        QFETCH(QString, otherWindow);
        QFETCH(QString, code);
        const QString from = m_world->dir().filePath(u"from"_s);
        QVERIFY(makeDatabase(from, { { u"Nightly"_s, false } }));
        CommServer server(0);
        server.setAuthKey(kFollowKey);
        QCOMPARE(runTask(server.start(), 5000), std::optional<bool>(true));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        CommClient other(u"localhost"_s, server.port(), 0);
        if (!otherWindow.isEmpty()) {
            other.setWindowId(2);
            other.setJobsRunningProbe([otherWindow] { return otherWindow == u"yes"_s; });
            runTask(other.connect(kFollowKey), 5000);
            QVERIFY(loggedIn.size() > 0 || loggedIn.wait(5000));
        }
        DatabaseHooks::otherWindowsRunning = [&server] { return server.windowsWithJobsRunning(); };
        Global::windowId = windowId;

        const QString to = m_world->dir().filePath(u"to"_s);
        const auto moved = runTask(relocateDatabaseTo(to));
        other.disconnect();
        if (code.isEmpty()) {
            QCOMPARE(moved, std::optional<bool>(true));
            QCOMPARE(followedTitlesIn(followedDbIn(to)), u"Nightly"_s);
            return;
        }
        QCOMPARE(moved, std::optional<bool>(false));
        QCOMPARE(relocationErrorCode(), std::optional<QString>(code));
        QVERIFY(!QFileInfo::exists(to));
        DbTestEnv::closeDatabase();
        QCOMPARE(followedTitlesIn(followedDbIn(from)), u"Nightly"_s);
    }

    // "Use the one found there": the job scheduled in the database left is not run any more, and no run
    // of it is written into the other database's job of the same id.
    void schedulerReadsTheDatabaseNowOpen()
    {
        // The test clock: no minute comes while the case runs, so nothing runs unless the case ticks.
        m_world->clock();
        const QString a = m_world->dir().filePath(u"a"_s);
        const QString x = m_world->dir().filePath(u"x"_s);
        QVERIFY(makeDatabase(x, { { u"Photos"_s, false }, { u"Work docs sync"_s, false } }));
        QVERIFY(makeDatabase(a, { { u"Archive"_s, false }, { u"Every minute"_s, true } }));
        QVERIFY(runTask(database())->ok());
        QSignalSpy started(&TaskScheduler::instance(), &TaskScheduler::started);
        TaskScheduler::instance().rescheduleTasks();
        QVERIFY(started.size() > 0 || started.wait(10000));
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList { u"job:2"_s });

        started.clear();
        QCOMPARE(runTask(relocateDatabaseTo(x, ExistingDatabase::use)), std::optional<bool>(true));
        QVERIFY(started.size() > 0 || started.wait(10000));
        QCOMPARE(TaskScheduler::instance().taskNames(), QStringList());
        TaskScheduler::instance().tickNow();
        DbTestEnv::closeDatabase();
        RawDb other(followedDbIn(x));
        QCOMPARE(other.scalar(u"SELECT count(*) FROM history"_s).toInt(), 0);
        QVERIFY(other.scalar(u"SELECT lastExecution FROM job WHERE id = 2"_s).isNull());
    }

    // The main window (a process of its own) moves the database while this process, an extra window, holds
    // it open: told of the move, this window's writes fail with the reason until the move has ended, and
    // then land in the database now open. The file left behind is never written or made again.
    void extraWindowFollowsTheMove_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("renamed on one file system") << u"rename"_s;
        QTest::newRow("copied to another file system") << u"copy"_s;
        QTest::newRow("use the one found there") << u"use"_s;
    }

    void extraWindowFollowsTheMove()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QTemporaryDir> shm;
        const QString to = dbtest::moveTarget(m_world->dir().path(), kind == u"copy"_s, shm);
        if (to.isEmpty())
            QSKIP("no other file system at /dev/shm");
        const QString preference = m_world->dir().filePath(u"preference"_s);
        dbtest::folderPreferenceInFile(preference);
        if (kind == u"use"_s)
            QVERIFY(makeDatabase(to, { { u"Work docs sync"_s, false } }));
        const QString from = m_world->dir().filePath(u"from"_s);
        QVERIFY(makeDatabase(from, { { u"Nightly"_s, false } }));
        const QString marks = m_world->dir().createDir(u"marks"_s);

        Global::windowId = 1;
        QVERIFY(followedInsert(u"Before"_s));
        QCOMPARE(currentDatabaseHandle()->filePath(), followedDbIn(from));

        QProcess main;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_world->dir().path());
        environment.insert(u"FOLLOW_MAIN"_s, u"1"_s);
        environment.insert(u"FOLLOW_PREFERENCE"_s, preference);
        environment.insert(u"FOLLOW_SIGNALS"_s, marks);
        environment.insert(u"FOLLOW_TO"_s, to);
        environment.insert(u"FOLLOW_ANSWER"_s, kind == u"use"_s ? u"use"_s : u"ask"_s);
        main.setProcessEnvironment(environment);
        main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        main.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(QTest::qWaitFor([&main] { return main.canReadLine() || main.state() == QProcess::NotRunning; }, 20000));
        const QByteArray line = main.readLine().trimmed();
        QVERIFY2(line.startsWith("port:"), line.constData());
        CommClient link(u"localhost"_s, quint16(line.mid(5).toInt()), 0);
        link.setWindowId(1);
        runTask(link.connect(kFollowKey), 5000);
        QVERIFY(link.isConnected());

        QTRY_VERIFY_WITH_TIMEOUT(isDatabasePausedForMove(), 20000);
        QVERIFY(!currentDatabaseHandle());
        const auto held = runTask(Job::insert(followedJob(u"While moving"_s, false)));
        QVERIFY(held && !held->ok());
        QVERIFY2(held->error().contains(u"moving the database"_s), qPrintable(held->error()));
        QVERIFY(QFile(QDir(marks).filePath(u"tried"_s)).open(QIODevice::WriteOnly));

        QTRY_VERIFY_WITH_TIMEOUT(!isDatabasePausedForMove(), 20000);
        QVERIFY(followedInsert(u"After"_s));
        QCOMPARE(currentDatabaseHandle()->filePath(), followedDbIn(to));
        QVERIFY(QFile(QDir(marks).filePath(u"done"_s)).open(QIODevice::WriteOnly));
        QVERIFY(main.waitForFinished(20000));
        QCOMPARE(main.exitCode(), 0);
        link.disconnect();
        DbTestEnv::closeDatabase();

        if (kind == u"use"_s) {
            QCOMPARE(followedTitlesIn(followedDbIn(to)), u"Work docs sync,After"_s);
            QCOMPARE(followedTitlesIn(followedDbIn(from)), u"Nightly,Before"_s);
        } else {
            QCOMPARE(followedTitlesIn(followedDbIn(to)), u"Nightly,Before,After"_s);
            QVERIFY(!QFileInfo::exists(followedDbIn(from)));
        }
    }

    // A main window that ends in the middle of a move (killed) leaves no window held back for ever: with the
    // link, the hold ends, and the window writes into the database the stored folder names.
    void extraWindowHeldBackUntilTheLinkEnds()
    {
        const QString from = m_world->dir().filePath(u"from"_s);
        QVERIFY(makeDatabase(from, { { u"Nightly"_s, false } }));
        Global::windowId = 1;
        auto server = std::make_unique<CommServer>(0);
        server->setAuthKey(kFollowKey);
        QCOMPARE(runTask(server->start(), 5000), std::optional<bool>(true));
        QSignalSpy loggedIn(server.get(), &CommServer::clientLoggedIn);
        CommClient link(u"localhost"_s, server->port(), 0);
        link.setWindowId(1);
        runTask(link.connect(kFollowKey), 5000);
        QVERIFY(loggedIn.size() > 0 || loggedIn.wait(5000));
        server->broadcastMessage(QLatin1StringView(CommMessage::databaseMoving));
        QTRY_VERIFY_WITH_TIMEOUT(isDatabasePausedForMove(), 10000);
        QVERIFY(!runTask(Job::insert(followedJob(u"While moving"_s, false)))->ok());

        server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!isDatabasePausedForMove(), 10000);
        QVERIFY(followedInsert(u"After"_s));
        DbTestEnv::closeDatabase();
        QCOMPARE(followedTitlesIn(followedDbIn(from)), u"Nightly,After"_s);
    }

    // Not told (the link was down), an extra window whose file was moved away or deleted under it does not
    // write into the file it held open, nor make an empty one where it was: it opens what the stored folder
    // names now.
    void extraWindowNotToldFindsTheFileMoved_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("renamed on one file system") << false;
        QTest::newRow("copied to another file system, the old file deleted") << true;
    }

    void extraWindowNotToldFindsTheFileMoved()
    {
        QFETCH(bool, acrossFileSystems);
        std::unique_ptr<QTemporaryDir> shm;
        const QString to = dbtest::moveTarget(m_world->dir().path(), acrossFileSystems, shm);
        if (to.isEmpty())
            QSKIP("no other file system at /dev/shm");
        const QString from = m_world->dir().filePath(u"from"_s);
        QVERIFY(makeDatabase(from, { { u"Nightly"_s, false } }));
        Global::windowId = 1;
        QVERIFY(followedInsert(u"Before"_s));
        // The main window's move, done by hand: this process hears nothing of it.
        QVERIFY(QDir().mkpath(to));
        if (acrossFileSystems) {
            QVERIFY(QFile::copy(followedDbIn(from), followedDbIn(to)));
            QVERIFY(QFile::remove(followedDbIn(from)));
        } else {
            QVERIFY(QFile::rename(followedDbIn(from), followedDbIn(to)));
        }
        QVERIFY(writeDatabaseFolderPreference(to));

        QVERIFY(followedInsert(u"After"_s));
        QCOMPARE(currentDatabaseHandle()->filePath(), followedDbIn(to));
        DbTestEnv::closeDatabase();
        QCOMPARE(followedTitlesIn(followedDbIn(to)), u"Nightly,Before,After"_s);
        QVERIFY(!QFileInfo::exists(followedDbIn(from)));

        // A file that is gone with the stored folder still naming it is said, not made again.
        QVERIFY(QFile::remove(followedDbIn(to)));
        const auto lost = runTask(Job::insert(followedJob(u"Lost"_s, false)));
        QVERIFY(lost && !lost->ok());
        QVERIFY2(lost->error().contains(u"is not there"_s), qPrintable(lost->error()));
        QVERIFY(!QFileInfo::exists(followedDbIn(to)));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("FOLLOW_MAIN"))
        return followedMainWindow();
    tst_DatabaseFollowed test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DatabaseFollowed.moc"
