#include "app/AppEntry.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobService.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "db/Database.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/ConnectionInfo.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/Global.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kFileSize = 16 * 1024;
// The variable that hands a window process of this test its part: where the database and the runs kept on disk
// are, the rclone it runs on, the saved job, and the main window's link when it is an extra window.
constexpr char kPlanVariable[] = "VANTREL_TEST_RUN_PLAN";

// The rclone as the application's own embedded one: the runs on it are kept with its connection, and a start
// gives back the limit left on it.
void useAsEmbedded(const QString &address, const QString &user, const QString &password)
{
    ConnectionInfo info;
    info.displayName = ConnectionInfo::kEmbeddedDisplayName;
    info.remoteAddress = address.endsWith(u'/') ? address.chopped(1) : address;
    info.userName = user;
    info.password = password;
    info.useAccount = true;
    info.isInternal = true;
    runTask(ConnectionController::instance().setInternalConnection(info));
    ConnectionController::instance().setSelectedConnectionOnly(info);
}

// A window process of this test: it runs the saved job on the rclone the plan names and goes on until it is
// killed, as an application window does. With a link in the plan it is an extra window of the main window there.
int runWindowProcess(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QJsonObject plan = QJsonDocument::fromJson(qgetenv(kPlanVariable)).object();
    TestWorld world;
    if (!world.isReady())
        return 2;
    const QString databaseFolder = plan[u"database"_s].toString();
    setDatabaseFolderPreference({ [databaseFolder] { return databaseFolder; }, [](const QString &) { return false; } });
    runhandover::setFolder(plan[u"runs"_s].toString());
    useAsEmbedded(plan[u"address"_s].toString(), plan[u"user"_s].toString(), plan[u"password"_s].toString());
    std::unique_ptr<CommClient> link;
    if (plan.contains(u"linkPort"_s)) {
        Global::windowId = 1;
        link = std::make_unique<CommClient>(u"127.0.0.1"_s, quint16(plan[u"linkPort"_s].toInt()), 0);
        link->setWindowId(1);
        runTask(link->connect(plan[u"linkKey"_s].toString()), 10000);
    }
    const auto saved = runTask(Job::get(plan[u"job"_s].toInteger()));
    if (!saved || !*saved)
        return 3;
    runJob(saved->value(), ViewRef());
    return app.exec();
}

// The saved job's one run as its History row holds it.
History runOf(qint64 jobId)
{
    const auto runs = runTask(History::getHistoryOfJob(jobId));
    return runs && *runs && runs->value().size() == 1 ? runs->value().first() : History();
}

QStringList keptFiles(const QString &folder)
{
    return QDir(folder).entryList({ u"*.live"_s }, QDir::Files);
}

// A source of `files` files of one fill and an empty destination, for a limited copy between them.
void makeCopyFolders(TestDir &dir, int files, char fill)
{
    for (int i = 1; i <= files; ++i)
        dir.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(kFileSize, fill));
    dir.createDir(u"dst"_s);
}

} // namespace

// Runs that end in ways the application did not choose: stopped in rclone by anyone, the window that ran them
// killed, the application killed as it asks rclone for the run, and killed with its rclone. Each is recorded once,
// with what the disk and rclone show (or no figure, said), and no limit stays in rclone that no run holds.
class tst_OutsideEnds : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<QTemporaryDir> m_runs;

private Q_SLOTS:
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        m_runs = std::make_unique<QTemporaryDir>();
        runhandover::setFolder(m_runs->path());
        JobBandwidth::instance().reset();
    }
    void cleanup()
    {
        runhandover::setFolder(QString());
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        m_world.reset();
    }

    void stoppedRunRecordsWhatItDid_data()
    {
        QTest::addColumn<bool>("cancelledHere");
        // The web forwarding, chat control and rclone's own clients all send rclone's job/stop.
        QTest::newRow("rclone's job/stop") << false;
        QTest::newRow("the transfer tab's cancel") << true;
    }
    // A run stopped part way is recorded as failed with the files that arrived whole, as rclone counts them for
    // the job's group, not with what the job set out to copy; its limit is given back.
    void stoppedRunRecordsWhatItDid()
    {
        QFETCH(bool, cancelledHere);
        constexpr int files = 40;
        TestDir dir;
        makeCopyFolders(dir, files, 's');
        const auto landed = [&dir] { return qint64(QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size()); };
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        useAsEmbedded(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        const auto group = [] {
            const QList<JobGroupInfoPtr> groups = JobGroupManager::instance().allJobGroupInfos();
            return groups.size() == 1 ? groups.first() : JobGroupInfoPtr();
        };
        QTRY_VERIFY_WITH_TIMEOUT(group() && group()->transfers >= 3, testtime::scaledMs(30000));
        // rclone's job, whose statistics group ("job/<id>") the run's group is.
        const qint64 rcloneJobId = group()->jobGroupId.section(u'/', 1).toLongLong();
        QVERIFY2(rcloneJobId > 0, qPrintable(group()->jobGroupId));
        if (cancelledHere) {
            QCOMPARE(runTask(JobService::cancel(group()), 10000), std::optional<bool>(true));
        } else {
            rclone.call(u"job/stop"_s, { { u"jobid"_s, rcloneJobId } });
        }
        QTRY_VERIFY_WITH_TIMEOUT(runOf(jobId).get(History::status) != std::optional<QString>(u"running"_s),
                                 testtime::scaledMs(30000));

        const History run = runOf(jobId);
        QVERIFY2(run.get(History::status) == u"error"_s,
                 qPrintable(run.get(History::status).value_or(QString()) + u" "_s
                            + QString::number(run.get(History::numFiles).value_or(-1)) + u" job "_s
                            + QString::number(rcloneJobId)));
        const qint64 recorded = run.get(History::numFiles).value_or(-1);
        const qint64 counted = rclone.call(u"core/stats"_s, { { u"group"_s, u"job/%1"_s.arg(rcloneJobId) } })
                                   .value(u"transfers"_s)
                                   .toInteger();
        QCOMPARE(recorded, counted);
        QVERIFY2(recorded >= 3 && recorded < files, qPrintable(QString::number(recorded)));
        // The files the stop cut short may lie on the disk: one per parallel transfer (4) at most.
        QVERIFY2(landed() >= recorded && landed() <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(landed()).arg(recorded)));
        const qint64 bytes = run.get(History::numBytes).value_or(-1);
        QVERIFY2(bytes >= recorded * kFileSize && bytes <= landed() * kFileSize, qPrintable(QString::number(bytes)));
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s,
                                  testtime::scaledMs(30000));
    }

    // An extra window killed outright while its limited run goes on, the main window running: the main window
    // learns of it from its link's end, takes the run over once the window's process is gone, follows it to its
    // end and records it, then gives the limit back.
    void killedExtraWindowsRunIsTakenOver()
    {
        constexpr int files = 40;
        TestDir dir;
        makeCopyFolders(dir, files, 'k');
        const auto landed = [&dir] { return qint64(QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size()); };
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        useAsEmbedded(rclone.address(), rclone.user(), rclone.password());
        const Job job = savedjobs::limitedCopy(rclone.aliasFor(dir), u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);

        // The main window's link, wired as the application wires it.
        CommServer server(0);
        server.setAuthKey(u"windowkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        followClosedWindows(server);
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        QProcess window;
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPlanVariable),
                           QString::fromUtf8(QJsonDocument(QJsonObject {
                                                               { u"database"_s, m_world->databaseFolder() },
                                                               { u"runs"_s, m_runs->path() },
                                                               { u"address"_s, rclone.address() },
                                                               { u"user"_s, rclone.user() },
                                                               { u"password"_s, rclone.password() },
                                                               { u"job"_s, jobId },
                                                               { u"linkPort"_s, int(server.port()) },
                                                               { u"linkKey"_s, u"windowkey"_s },
                                                           })
                                                 .toJson(QJsonDocument::Compact)));
        window.setProcessEnvironment(environment);
        window.start(QCoreApplication::applicationFilePath(), { u"--window-process"_s });
        QVERIFY(loggedIn.wait(testtime::scaledMs(30000)));
        QTRY_VERIFY_WITH_TIMEOUT(landed() >= 2 && !keptFiles(m_runs->path()).isEmpty(), testtime::scaledMs(30000));
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"64Ki"_s,
                                  testtime::scaledMs(30000));
        QVERIFY(landed() < files);
        window.kill();
        QVERIFY(window.waitForFinished(10000));

        QTRY_COMPARE_WITH_TIMEOUT(runOf(jobId).get(History::status), std::optional<QString>(u"completed"_s),
                                  testtime::scaledMs(60000));
        QCOMPARE(runOf(jobId).get(History::numFiles), std::optional<qint64>(files));
        QCOMPARE(runOf(jobId).get(History::numBytes), std::optional<qint64>(qint64(files) * kFileSize));
        QCOMPARE(landed(), qint64(files));
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s,
                                  testtime::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 30000);
    }

    void killedAsTheRunIsAskedFor_data()
    {
        QTest::addColumn<int>("killAfterMs");
        QTest::addColumn<bool>("withItsRclone");
        for (const int ms : { 0, 10, 25, 50, 100 })
            QTest::addRow("killed %d ms after the run is kept", ms) << ms << false;
        QTest::newRow("killed with its rclone 1.5 s in") << 1500 << true;
    }
    // The application killed in the first moments of a run, before or after rclone took it, and the next start:
    // the run was kept on disk from its request, so it is never left "unknown". Taken over, it is followed to
    // its end, or recorded as not started when rclone never had it; killed with its rclone, nobody can tell what
    // it did, and its figures are none, saying so, not 0. The limit is given back once no run holds it.
    void killedAsTheRunIsAskedFor()
    {
        QFETCH(int, killAfterMs);
        QFETCH(bool, withItsRclone);
        constexpr int files = 12;
        TestDir dir;
        makeCopyFolders(dir, files, 'r');
        const auto landed = [&dir] { return qint64(QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size()); };
        auto rclone = std::make_unique<RcloneDaemon>();
        QVERIFY2(rclone->start(), rclone->output().constData());
        const Job job = savedjobs::limitedCopy(rclone->aliasFor(dir), u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);

        QProcess window;
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPlanVariable),
                           QString::fromUtf8(QJsonDocument(QJsonObject {
                                                               { u"database"_s, m_world->databaseFolder() },
                                                               { u"runs"_s, m_runs->path() },
                                                               { u"address"_s, rclone->address() },
                                                               { u"user"_s, rclone->user() },
                                                               { u"password"_s, rclone->password() },
                                                               { u"job"_s, jobId },
                                                           })
                                                 .toJson(QJsonDocument::Compact)));
        window.setProcessEnvironment(environment);
        window.start(QCoreApplication::applicationFilePath(), { u"--window-process"_s });
        QVERIFY(window.waitForStarted(10000));
        // Watched closely, without the event loop: the moment the run is kept is the moment it is asked for.
        QElapsedTimer waited;
        waited.start();
        while (keptFiles(m_runs->path()).isEmpty() && waited.elapsed() < testtime::scaledMs(30000)) {
            // Time passes on purpose: a fifth of a millisecond between looks, so the kill comes when it is meant to.
            QThread::usleep(200);
        }
        QVERIFY(!keptFiles(m_runs->path()).isEmpty());
        // Time passes on purpose: the kill comes this long after the request, whatever the process does meanwhile.
        QThread::usleep(ulong(killAfterMs) * 1000);
        ::kill(pid_t(window.processId()), SIGKILL);
        QVERIFY(window.waitForFinished(10000));
        if (withItsRclone) {
            rclone->stop();
            rclone = std::make_unique<RcloneDaemon>();
            QVERIFY2(rclone->start(), rclone->output().constData());
        }

        // The next start, as the application makes it once its rclone answers.
        useAsEmbedded(rclone->address(), rclone->user(), rclone->password());
        runTask(History::resetAllJobStatuses(runhandover::pendingHistoryIds()));
        QVERIFY2(runOf(jobId).get(History::status) == u"running"_s,
                 qPrintable(runOf(jobId).get(History::status).value_or(u"(none)"_s) + u" kept: "_s
                            + keptFiles(m_runs->path()).join(u' ')));
        runTask(runhandover::takeOverAtStart(QString()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(runOf(jobId).get(History::status) != std::optional<QString>(u"running"_s),
                                 testtime::scaledMs(60000));
        const History run = runOf(jobId);
        const QString failure = run.get(History::failureDetails).value_or(QString());
        const AppLocalizations *l10n = AppLocalizations::of(nullptr);
        if (withItsRclone) {
            QCOMPARE(run.get(History::status), std::optional<QString>(u"error"_s));
            QVERIFY2(failure.contains(l10n->runFiguresUnknown()), qPrintable(failure));
            QCOMPARE(run.get(History::numFiles), std::nullopt);
            QCOMPARE(run.get(History::numBytes), std::nullopt);
        } else if (run.get(History::status) == u"completed"_s) {
            // rclone had the run: followed to its end, with its figures.
            QCOMPARE(run.get(History::numFiles), std::optional<qint64>(files));
            QCOMPARE(run.get(History::numBytes), std::optional<qint64>(qint64(files) * kFileSize));
            QCOMPARE(landed(), qint64(files));
        } else {
            // Killed before the request left: rclone never had it, and the record says so.
            QCOMPARE(run.get(History::status), std::optional<QString>(u"error"_s));
            QVERIFY2(failure.contains(l10n->runRequestUnanswered()), qPrintable(failure));
            QCOMPARE(run.get(History::numFiles), std::nullopt);
            QCOMPARE(landed(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rclone->call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s,
                                  testtime::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 30000);
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--window-process") == 0)
        return runWindowProcess(argc, argv);
    QApplication app(argc, argv);
    tst_OutsideEnds test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OutsideEnds.moc"
