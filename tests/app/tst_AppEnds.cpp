#include "app/AppEntry.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "controller/rc/ApiRequest.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/ConnectionInfo.h"
#include "model/JobConfig.h"
#include "support/ApiTestSupport.h"
#include "support/AppProcess.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"
#include "view/shell/ShellWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// 40 files of 16 KiB: ten seconds at the run's own 64 KiB/s.
constexpr int kFiles = 40;
constexpr int kFileSize = 16 * 1024;
// From the start of the application to the first files of the run its next whole minute starts.
constexpr int kScheduledRunLandsMs = 180000;

// The main window stores the port it bound once its comm server listens, and the internal connection once
// its rclone answers: the start has passed the embedded rclone then.
bool waitUntilStarted(const AppHome &home, int timeoutMs = 30000)
{
    return QTest::qWaitFor(
        [&home] {
            return home.preference(u"serverPort"_s).toInt() > 0 && home.preference(u"internalConnection"_s).isValid();
        },
        testtime::scaledMs(timeoutMs));
}

// A home whose database lies in a folder of its own, made by a first start of the application, with a saved
// Copy of 40 files limited to 64 KiB/s that the application starts on its own at the next full minute.
class LimitedCopyHome
{
public:
    explicit LimitedCopyHome(bool killRcloneWithApp)
    {
        m_file = m_home.path() + u"/db/vantrel.db"_s;
        QDir().mkpath(m_home.path() + u"/db"_s);
        m_home.writePreferences("vtrel.databaseFolder=" + m_home.path().toUtf8() + "/db\nvtrel.rcloneGlobalFlags=\n"
                                + "vtrel.killRcloneWithApp=" + (killRcloneWithApp ? "true" : "false") + "\n");
        for (int i = 1; i <= kFiles; ++i)
            m_files.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(kFileSize, 's'));
        m_files.createDir(u"dst"_s);
    }
    ~LimitedCopyHome()
    {
        // Whatever way the case ends, no rclone of its home outlives it.
        for (qint64 pid : rclonesOf(m_home))
            ::kill(pid_t(pid), SIGKILL);
    }
    LimitedCopyHome(const LimitedCopyHome &) = delete;
    LimitedCopyHome &operator=(const LimitedCopyHome &) = delete;

    // The first start makes the database; then the saved job goes in.
    bool prepare()
    {
        {
            AppProcess first(m_home, {});
            if (!waitUntilStarted(m_home)) {
                qWarning("The first start did not come up");
                return false;
            }
            if (!QTest::qWaitFor([this] { return rows(u"PRAGMA user_version"_s).value(0).value(0).toInt() > 0; },
                                 testtime::scaledMs(20000))) {
                qWarning("The first start made no database");
                return false;
            }
            if (const int code = first.terminate(); code != 0) {
                qWarning("The first start ended with %d", code);
                return false;
            }
        }
        return setScheduled(true) && rows(u"SELECT COUNT(*) FROM job"_s).value(0).value(0).toInt() == 1;
    }
    // The saved job, scheduled every minute or not at all.
    bool setScheduled(bool scheduled)
    {
        JobConfig config;
        config.customFlags = u"--bwlimit 64k"_s;
        config.enableScheduling = scheduled;
        rows(u"DELETE FROM job"_s);
        rows(u"INSERT INTO job (id, title, type, srcRemote, srcPath, dstRemote, dstPath, configJson, connectionName) "
             u"VALUES (1, 'Limited copy', 9, '/', '%1', '/', '%2', '%3', '%4')"_s.arg(
                 m_files.filePath(u"src"_s).mid(1), m_files.filePath(u"dst"_s).mid(1), config.toText(),
                 ConnectionInfo::kEmbeddedDisplayName));
        return true;
    }
    QList<QVariantList> rows(const QString &statement)
    {
        return sqlRowsOf(m_file, statement, u"rows%1"_s.arg(++m_connections));
    }
    qsizetype landed() const { return QDir(m_files.filePath(u"dst"_s)).entryList(QDir::Files).size(); }
    const AppHome &home() const { return m_home; }
    // The next start runs with this variable set.
    void setEnvironmentValue(const QString &name, const QString &value) { m_home.setEnvironmentValue(name, value); }

private:
    AppHome m_home;
    TestDir m_files;
    QString m_file;
    int m_connections = 0;
};

// rclone's limit as it reads it, asked at the target.
QString bandwidthAt(const RcTarget &target)
{
    const auto answer = runTask(ApiRequest::post(target, u"core/bwlimit"_s, QJsonObject()), 10000);
    if (!answer || !answer->ok())
        return QString();
    return QJsonDocument::fromJson(answer->body).object().value(u"rate"_s).toString();
}

} // namespace

// The application ended in ways other than the tray's Exit: a hang-up, signals in a row, a kill, a closed extra
// window, the quit while an extra window runs a job. Each run is recorded once, as rclone really ended it, and
// no limit stays in rclone that no run holds.
class tst_AppEnds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void signalsEndRunsAsTheQuitDoes_data()
    {
        QTest::addColumn<QList<int>>("endings");
        QTest::newRow("hang-up") << QList<int> { SIGHUP };
        QTest::newRow("two terminations in a row") << QList<int> { SIGTERM, SIGTERM };
        QTest::newRow("an interrupt, then a hang-up") << QList<int> { SIGINT, SIGHUP };
    }
    // A hang-up (the terminal or the session that started the application has gone) ends it as the quit does,
    // and so do several signals in a row: the limited run is stopped in rclone first and recorded as
    // interrupted with what it did, then rclone ends with the application.
    void signalsEndRunsAsTheQuitDoes()
    {
        QFETCH(QList<int>, endings);
        LimitedCopyHome scene(true);
        QVERIFY(scene.prepare());
        AppProcess app(scene.home(), {});
        QVERIFY(waitUntilStarted(scene.home()));
        // The next full minute starts the run: up to a minute away, then the start and the first files, which a busy
        // machine can take most of another minute for.
        QTRY_VERIFY_WITH_TIMEOUT(scene.landed() >= 6, testtime::scaledMs(kScheduledRunLandsMs));
        QCOMPARE(scene.rows(u"SELECT status FROM history"_s).value(0).value(0).toString(), u"running"_s);
        for (qsizetype i = 0; i < endings.size(); ++i) {
            // The next signal comes while the quit that the first began stops the run, as a second Ctrl+C does
            // (sent at once, the kernel would take the two for one).
            if (i > 0) {
                // Time passes on purpose: the quit must be under way, and not yet done, when the next one comes.
                QTest::qWait(300);
            }
            ::kill(pid_t(app.process().processId()), endings.at(i));
        }
        QCOMPARE(app.waitForExit(30000), 0);
        const qsizetype onDisk = scene.landed();

        const QList<QVariantList> runs = scene.rows(u"SELECT status, numFiles, failureDetails FROM history"_s);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value(0).toString(), u"error"_s);
        QVERIFY2(runs.first().value(2).toString().contains(u"the application was quit during the run"_s),
                 qPrintable(runs.first().value(2).toString()));
        const qint64 recorded = runs.first().value(1).toLongLong();
        QVERIFY2(recorded >= 2 && recorded < kFiles, qPrintable(QString::number(recorded)));
        // The files the stop cut short may lie on the disk: one per parallel transfer (4) at most.
        QVERIFY2(onDisk >= recorded && onDisk <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(onDisk).arg(recorded)));
        QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(scene.home()).isEmpty(), testtime::scaledMs(10000));
        QCOMPARE(scene.landed(), onDisk);
    }

    // The X server ends under the application (a logout): the display's loss is a quit. The limited run is
    // stopped in rclone and recorded as interrupted with what it did, rclone ends with the application ("Stop
    // rclone on App Exit"), and the application ends within the quit's bound, not at once with its run going on.
    void displayLossEndsRunsAsTheQuitDoes()
    {
        // An X server of the case's own, on a display it chooses itself and tells on its output.
        QProcess server;
        server.start(u"Xvfb"_s,
                     { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"800x600x24"_s, u"-nolisten"_s, u"tcp"_s });
        if (!server.waitForStarted(10000))
            QSKIP("Xvfb is not installed");
        const auto endServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), testtime::scaledMs(20000));
        const QString display = u":"_s + QString::fromLatin1(server.readLine().trimmed());
        LimitedCopyHome scene(true);
        QVERIFY(scene.prepare());
        scene.setEnvironmentValue(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        scene.setEnvironmentValue(u"DISPLAY"_s, display);
        AppProcess app(scene.home(), {});
        QVERIFY(waitUntilStarted(scene.home()));
        QTRY_VERIFY_WITH_TIMEOUT(scene.landed() >= 6, testtime::scaledMs(kScheduledRunLandsMs));
        QCOMPARE(scene.rows(u"SELECT status FROM history"_s).value(0).value(0).toString(), u"running"_s);
        QCOMPARE(rclonesOf(scene.home()).size(), 1);

        server.kill();
        QVERIFY(server.waitForFinished(10000));
        // The toolkit's own code for a lost display, once the quit's steps are done.
        QCOMPARE(app.waitForExit(40000), 1);
        const qsizetype onDisk = scene.landed();
        const QList<QVariantList> runs = scene.rows(u"SELECT status, numFiles, failureDetails FROM history"_s);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value(0).toString(), u"error"_s);
        QVERIFY2(runs.first().value(2).toString().contains(u"the application was quit during the run"_s),
                 qPrintable(runs.first().value(2).toString()));
        const qint64 recorded = runs.first().value(1).toLongLong();
        QVERIFY2(recorded >= 2 && recorded < kFiles, qPrintable(QString::number(recorded)));
        QVERIFY2(onDisk >= recorded && onDisk <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(onDisk).arg(recorded)));
        QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(scene.home()).isEmpty(), testtime::scaledMs(10000));
        QCOMPARE(scene.landed(), onDisk);
    }

    // Killed outright, the application records nothing and gives nothing back; rclone, which outlives it, runs on
    // with the run's limit. The run was kept on disk from its start: the next start takes it over, follows it to
    // its end if rclone still runs it, or records what rclone did if it ended meanwhile, with rclone's figures
    // and time, once; the run's limit is given back then (the user's own: none here).
    void killedApplicationsRunIsTakenOverAtTheNextStart_data()
    {
        QTest::addColumn<bool>("endsBeforeTheStart");
        QTest::newRow("still going on at the next start") << false;
        QTest::newRow("ended in rclone before the next start") << true;
    }
    void killedApplicationsRunIsTakenOverAtTheNextStart()
    {
        QFETCH(bool, endsBeforeTheStart);
        LimitedCopyHome scene(true);
        QVERIFY(scene.prepare());
        std::optional<RcTarget> target;
        {
            AppProcess app(scene.home(), {});
            QVERIFY(waitUntilStarted(scene.home()));
            QTRY_VERIFY_WITH_TIMEOUT(scene.landed() >= 4, testtime::scaledMs(kScheduledRunLandsMs));
            const QList<qint64> rclones = rclonesOf(scene.home());
            QCOMPARE(rclones.size(), 1);
            target = appRcloneTarget(scene.home(), rclones.first());
            QVERIFY(target);
            QCOMPARE(bandwidthAt(*target), u"64Ki"_s);
            // Killed once the run is kept on disk (rclone has told its start and its process id).
            const QDir kept(scene.home().dataFolder() + u"/Vantrel/runs-going-on"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!kept.entryList({ u"*.live"_s }, QDir::Files).isEmpty(),
                                     testtime::scaledMs(10000));
            app.process().kill();
            QCOMPARE(app.waitForExit(10000), -1);
        }
        QCOMPARE(bandwidthAt(*target), u"64Ki"_s);
        QCOMPARE(scene.rows(u"SELECT status FROM history"_s).value(0).value(0).toString(), u"running"_s);
        // The next start must not start the job again on its own.
        QVERIFY(scene.setScheduled(false));
        if (endsBeforeTheStart) {
            // rclone runs the job to its end with nobody following it.
            const auto ended = [&scene, &target] {
                if (scene.landed() != kFiles)
                    return false;
                const auto stats = runTask(ApiRequest::post(*target, u"core/stats"_s, QJsonObject()), 10000);
                return stats && stats->ok()
                    && QJsonDocument::fromJson(stats->body).object().value(u"transferring"_s).toArray().isEmpty();
            };
            QTRY_VERIFY_WITH_TIMEOUT(ended(), testtime::scaledMs(60000));
            QCOMPARE(scene.landed(), qsizetype(kFiles));
        }

        {
            AppProcess again(scene.home(), {});
            QVERIFY(waitUntilStarted(scene.home()));
            QTRY_COMPARE_WITH_TIMEOUT(scene.rows(u"SELECT status FROM history"_s).value(0).value(0).toString(),
                                      u"completed"_s, testtime::scaledMs(60000));
            const QList<QVariantList> runs = scene.rows(u"SELECT numFiles, numBytes, elapsedTime FROM history"_s);
            QCOMPARE(runs.size(), 1);
            QCOMPARE(runs.first().value(0).toLongLong(), qint64(kFiles));
            QCOMPARE(runs.first().value(1).toLongLong(), qint64(kFiles) * kFileSize);
            // rclone's own time of the run: 640 KiB at 64 KiB/s, not the take-over's.
            const qint64 seconds = runs.first().value(2).toLongLong();
            QVERIFY2(seconds >= 8 && seconds <= 30, qPrintable(QString::number(seconds)));
            QTRY_COMPARE_WITH_TIMEOUT(bandwidthAt(*target), u"off"_s, testtime::scaledMs(20000));
            QCOMPARE(again.terminate(), 0);
        }
        // Nothing of the run is left on disk to take over again.
        const QDir kept(scene.home().dataFolder() + u"/Vantrel/runs-going-on"_s);
        QCOMPARE(kept.entryList({ u"*.live"_s, u"*.json"_s }, QDir::Files), QStringList());
        const QList<QVariantList> recorded = scene.rows(u"SELECT status, numFiles, elapsedTime FROM history"_s);
        // A further start records nothing twice: the record stays as it is.
        AppProcess third(scene.home(), {});
        // Started once its own rclone answers (the stored address and login become its own).
        QTRY_VERIFY_WITH_TIMEOUT(
            [&scene] {
                const QList<qint64> rclones = rclonesOf(scene.home());
                const std::optional<RcTarget> own
                    = rclones.size() == 1 ? appRcloneTarget(scene.home(), rclones.first()) : std::nullopt;
                return own && bandwidthAt(*own) == u"off"_s;
            }(),
            testtime::scaledMs(30000));
        QCOMPARE(third.terminate(), 0);
        QCOMPARE(scene.rows(u"SELECT status, numFiles, elapsedTime FROM history"_s), recorded);
    }

    // A real extra window closes (here on a signal) while a run it handed over goes on in the shared rclone: it
    // tells the main window, which takes the run over, follows it to its real end and gives its limit back then.
    void closingExtraWindowsRunIsTakenOver()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        QTemporaryDir handover;
        runhandover::setFolder(handover.path());
        JobBandwidth::instance().reset();
        const auto restore = qScopeGuard([] {
            runhandover::setFolder(QString());
            shellwindow::launchProcess = {};
            resetTransferMonitor();
            JobBandwidth::instance().reset();
        });
        TestDir dir;
        for (int i = 1; i <= kFiles; ++i)
            dir.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(kFileSize, 'w'));
        dir.createDir(u"dst"_s);
        const auto landed = [&dir] { return QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size(); };
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(landed() >= 2, testtime::scaledMs(30000));
        const auto status = [jobId] {
            const auto runs = runTask(History::getHistoryOfJob(jobId));
            return runs && *runs && runs->value().size() == 1 ? runs->value().first() : History();
        };
        // What the extra window wrote down when it closed; the main window knows nothing of the run.
        QVERIFY(runTask(runhandover::handOver(), 30000));
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        QCOMPARE(status().get(History::status), std::optional<QString>(u"running"_s));

        // The main window's link, wired as the application wires it, and a real extra window on it.
        AppHome home;
        CommServer server(0);
        server.setAuthKey(u"windowkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        followClosedWindows(server);
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        QSignalSpy closing(&server, &CommServer::childClosing);
        Global::commPort = server.port();
        Global::commClientAuthKey = u"windowkey"_s;
        shellwindow::resetNextWindowId();
        std::unique_ptr<AppProcess> extra;
        shellwindow::launchProcess
            = [&](const QString &, const QStringList &arguments, const QProcessEnvironment &environment) {
                  // The key comes through the environment, as the application gives it.
                  home.setEnvironmentValue(Global::commKeyVariable, environment.value(Global::commKeyVariable));
                  extra = std::make_unique<AppProcess>(home, arguments);
                  return true;
              };
        QCOMPARE(shellwindow::createClientWindow(), 1);
        QVERIFY(loggedIn.wait(testtime::scaledMs(30000)));
        QVERIFY(landed() < kFiles);
        QCOMPARE(extra->terminate(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, testtime::scaledMs(10000));

        QTRY_COMPARE_WITH_TIMEOUT(status().get(History::status), std::optional<QString>(u"completed"_s),
                                  testtime::scaledMs(60000));
        QCOMPARE(status().get(History::numFiles), std::optional<qint64>(kFiles));
        QCOMPARE(landed(), kFiles);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 30000);
    }

    // "Quit and cancel all active transfers" while the run belongs to an extra window: told to end, the window
    // stops its run in rclone and records it before its link closes, and the main window ends rclone only then.
    void quitAndCancelWaitsForTheExtraWindowsRun()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        world.preferences().setValue(u"vtrel.killRcloneWithApp"_s, true);
        TestDir dir;
        for (int i = 1; i <= kFiles; ++i)
            dir.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(kFileSize, 'q'));
        dir.createDir(u"dst"_s);
        const auto landed = [&dir] { return QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size(); };
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());

        // The main window's link, and the extra window whose run this is, ending its runs as the application's
        // extra windows do when told to.
        CommServer server(0);
        server.setAuthKey(u"windowkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        const std::function<QCoro::Task<>()> hook = CommClientHooks::recordInterruptedRuns;
        CommClientHooks::recordInterruptedRuns
            = []() -> QCoro::Task<> { co_await JobStatusNotifier::instance().interruptAll(); };
        const auto restore = qScopeGuard([hook] { CommClientHooks::recordInterruptedRuns = hook; });
        CommClient window(u"127.0.0.1"_s, server.port(), 0);
        window.setWindowId(1);
        window.setJobsRunningProbe([] { return JobStatusNotifier::instance().hasRunningJobs(); });
        std::optional<bool> rcloneRanAtWindowEnd;
        window.setExitHandler([&rcloneRanAtWindowEnd, &rclone](int) { rcloneRanAtWindowEnd = rclone.isRunning(); });
        runTask(window.connect(u"windowkey"_s), 5000);
        QVERIFY(loggedIn.size() == 1 || loggedIn.wait(5000));

        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        // Files whole at the destination, as rclone counts them (the disk shows those still being written too).
        const auto transferred = [] {
            const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
            return groups.size() == 1 ? groups.first()->transfers : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(transferred() >= 3, testtime::scaledMs(30000));

        // The main window runs nothing itself; the quit asks the window, is confirmed, and ends rclone.
        shellwindow::QuitSteps steps;
        steps.hasRunningJobs = [] { return false; };
        steps.clients = [&server] { return server.getClients(); };
        steps.askHasJobsRunning = [&server](int client) { return server.sendMessageAndReceiveResponse(client); };
        steps.broadcast = [&server](const QString &text) { server.broadcastMessage(text); };
        int questions = 0;
        steps.confirm = [&questions](QString) -> QCoro::Task<bool> {
            ++questions;
            co_return true;
        };
        steps.killRclone = [&rclone]() -> QCoro::Task<> {
            rclone.stop();
            co_return;
        };
        bool exited = false;
        steps.exit = [&exited] { exited = true; };
        AppLogger::instance().clear();
        const auto dump = qScopeGuard([] {
            if (QTest::currentTestFailed()) {
                for (const AppLogEntry &entry : AppLogger::instance().entries())
                    qWarning("%s", qPrintable(entry.message));
            }
        });
        QCOMPARE(runTask(shellwindow::processMainAppQuit(steps, &world.preferences()), 40000),
                 std::optional<bool>(false));
        QVERIFY(exited);
        QCOMPARE(questions, 1);
        QCOMPARE(rcloneRanAtWindowEnd, std::optional<bool>(true));
        QVERIFY(!rclone.isRunning());

        const auto runs = runTask(History::getHistoryOfJob(jobId));
        QVERIFY(runs && *runs && runs->value().size() == 1);
        const History run = runs->value().first();
        QCOMPARE(run.get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY2(run.get(History::failureDetails)
                     .value_or(QString())
                     .contains(AppLocalizations::of(nullptr)->runInterruptedByQuit()),
                 qPrintable(run.get(History::failureDetails).value_or(QString())));
        const qint64 recorded = run.get(History::numFiles).value_or(-1);
        QVERIFY2(recorded >= 3 && recorded < kFiles, qPrintable(QString::number(recorded)));
        QVERIFY2(landed() >= recorded && landed() <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(landed()).arg(recorded)));
        resetTransferMonitor();
    }
};

QTEST_MAIN(tst_AppEnds)
#include "tst_AppEnds.moc"
