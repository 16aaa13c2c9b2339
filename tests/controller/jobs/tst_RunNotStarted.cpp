/*
 * Presses Run on saved jobs that cannot start and checks what the user is told and what is left
 * behind. A test inserts a job with runNotStartedJob, passes it to runSyncAndShowSnackBar, then
 * reads the outcome from the calls recorded by the UI, the requests recorded by a fake rclone
 * server and the History rows. init points the connection at that server; the test for a stopped
 * rclone selects a dead address instead. The interface language is shared by the whole process, so
 * tests set it before the run and cleanup puts it back.
 */
#include "controller/jobs/JobRunner.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Marks a job whose configJson is left unset, which a QString test column could not tell apart
// from an empty text.
const QString kNoConfiguration = u"<none>"_s;

// Saves a job and returns it with its database id, or with -1 when the insert failed. The title is
// fixed because the expected messages name it.
Job runNotStartedJob(qint64 type, const QString &srcRemote, const QString &srcPath, const QString &dstRemote,
                     const QString &dstPath, const QString &config)
{
    Job job;
    job.set(Job::title, u"Nightly"_s);
    job.set(Job::type, type);
    job.set(Job::srcRemote, srcRemote);
    job.set(Job::srcPath, srcPath);
    job.set(Job::dstRemote, dstRemote);
    job.set(Job::dstPath, dstPath);
    if (config != kNoConfiguration)
        job.set(Job::configJson, config);
    // The empty name is what the "new folder without a name" row is refused for.
    job.set(Job::createFolderName, QString());
    job.set(Job::connectionName, u"Test"_s);
    // The id exists only after the insert, and the tests look up the History rows by it.
    const qint64 id = runTask(Job::insert(job))->valueOr(-1);
    job.set(Job::id, id);
    return job;
}

// The requests that would change something at rclone: every job-starting call of the runner.
QStringList changingRequests(const FakeHttpServer &rclone)
{
    QStringList paths;
    for (const FakeHttpServer::Request &request : rclone.requests()) {
        // Reading calls such as /core/version are left out, so a run may ask whether rclone
        // answers and still count as having changed nothing.
        if (request.path.startsWith(u"/sync/"_s) || request.path.startsWith(u"/operations/"_s))
            paths << request.path;
    }
    return paths;
}

} // namespace

// A Run pressed on a saved job that does not start says why in the window where it was pressed, in the
// interface language: a job that cannot be prepared (nothing sent, no History row), and a job whose rclone
// is not running (its History row and the dialog say so plainly).
class tst_RunNotStarted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every data row, so each row starts with no recorded messages or requests and the
    // exact counts below hold.
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        // rclone here is a recording stand-in: a refusal that failed would reach it, never a real remote.
        m_rclone = std::make_unique<FakeHttpServer>();
        QVERIFY(m_rclone->listen());
        m_rclone->setResponse(u"/core/version"_s, FakeHttpServer::Response::fromJson({ { u"version"_s, u"v1"_s } }));
        selectConnection(m_rclone->baseUrl());
    }
    void cleanup()
    {
        // Runs also after a failed check has left the test early, so a German or Japanese row
        // cannot change the texts of the next test.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        m_rclone.reset();
        m_world.reset();
    }

    // The values of a row follow the order of the columns. Apart from the type they are all
    // strings, so two swapped ones would compile and load without complaint. As the row names
    // tell, 3 is delete, 4 rename, 5 move, 6 new folder, 7 sync, 8 bisync and 9 copy.
    void cannotBePrepared_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("srcRemote");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("dstRemote");
        QTest::addColumn<QString>("dstPath");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("said");
        // A default configuration is readable, so rows that use it are refused for their ends or
        // folder name alone.
        const QString config = JobConfig().toText();
        const QString atRoot = u"Job Nightly was not started: at gdrive:, the root of its remote or above it, it would "
                               "delete or move away everything; open the job and choose a folder."_s;
        const QString unreadable
            = u"Job Nightly was not started: its settings are missing or cannot be read; open the job and save it again."_s;
        const QString endMissing
            = u"Job Nightly was not started: its source or destination is missing; open the job and choose both."_s;
        QTest::newRow("sync into a remote's root")
            << qint64(7) << u"local"_s << u"src"_s << u"gdrive"_s << QString() << config << u"en"_s << atRoot;
        // The message names the place as it was saved, remote, colon and path: "gdrive" and
        // "../up" give gdrive:../up. For a delete the endangered end is the source.
        QTest::newRow("delete above a remote's root")
            << qint64(3) << u"gdrive"_s << u"../up"_s << QString() << QString() << config << u"en"_s
            << u"Job Nightly was not started: at gdrive:../up, the root of its remote or above it, it would delete or "
               "move away everything; open the job and choose a folder."_s;
        QTest::newRow("rename from a remote's root")
            << qint64(4) << u"gdrive"_s << u"/"_s << u"gdrive"_s << u"b"_s << config << u"en"_s
            << u"Job Nightly was not started: at gdrive:/, the root of its remote or above it, it would delete or move "
               "away everything; open the job and choose a folder."_s;
        QTest::newRow("copy without configuration") << qint64(9) << u"local"_s << u"src"_s << u"gdrive"_s << u"dst"_s
                                                    << kNoConfiguration << u"en"_s << unreadable;
        // Valid JSON is not enough: a text where a number belongs is refused here, and a number
        // out of range (0 transfers) in the next row.
        QTest::newRow("sync with a number of the wrong kind")
            << qint64(7) << u"local"_s << u"src"_s << u"gdrive"_s << u"dst"_s << u"{\"transfers\":\"many\"}"_s
            << u"en"_s << unreadable;
        QTest::newRow("bisync with no transfer slot") << qint64(8) << u"local"_s << u"src"_s << u"gdrive"_s << u"dst"_s
                                                      << u"{\"transfers\":0}"_s << u"en"_s << unreadable;
        QTest::newRow("delete with text that is no JSON")
            << qint64(3) << u"gdrive"_s << u"old"_s << QString() << QString() << u"{"_s << u"en"_s << unreadable;
        QTest::newRow("move without destination")
            << qint64(5) << u"local"_s << u"src"_s << QString() << u"dst"_s << config << u"en"_s << endMissing;
        // An empty destination path counts as a missing end for a rename, while for the sync above
        // it means the remote's root.
        QTest::newRow("rename without destination path")
            << qint64(4) << u"gdrive"_s << u"a"_s << u"gdrive"_s << QString() << config << u"en"_s << endMissing;
        QTest::newRow("new folder without a name")
            << qint64(6) << u"gdrive"_s << u"src"_s << u"gdrive"_s << u"dst"_s << config << u"en"_s
            << u"Job Nightly was not started: the name of the folder it creates is empty."_s;
        QTest::newRow("German: copy without destination")
            << qint64(9) << u"local"_s << u"src"_s << QString() << u"dst"_s << config << u"de"_s
            << u"Job Nightly wurde nicht gestartet: seine Quelle oder sein Ziel fehlt; öffne den Job und wähle beide."_s;
        QTest::newRow("Japanese: sync into a remote's root")
            << qint64(7) << u"local"_s << u"src"_s << u"gdrive"_s << QString() << config << u"ja"_s
            << u"ジョブ Nightly は開始されませんでした: リモートのルートまたはその上にあたる gdrive: で、すべてを削除または移動してしまいます。ジョブを開いてフォルダーを選んでください。"_s;
    }
    // Said in the window Run was pressed in; the window stays open, nothing reaches rclone and no run is recorded
    // (a run that never began has no History row).
    void cannotBePrepared()
    {
        QFETCH(qint64, type);
        QFETCH(QString, srcRemote);
        QFETCH(QString, srcPath);
        QFETCH(QString, dstRemote);
        QFETCH(QString, dstPath);
        QFETCH(QString, config);
        QFETCH(QString, locale);
        QFETCH(QString, said);
        InterfaceLanguage::instance().setLocale(locale);
        const Job job = runNotStartedJob(type, srcRemote, srcPath, dstRemote, dstPath, config);
        // A plain QObject is enough as the window, since only its identity is compared.
        QObject window;

        // Checks that the call came to its end, not that the job started.
        QVERIFY(runTask(runSyncAndShowSnackBar(ViewRef(&window), ViewRef(&window), job, QList<Job> {})));

        const RecordingCoreUi &ui = m_world->coreUi();
        QCOMPARE(ui.windowSnackBars.size(), 1);
        QCOMPARE(ui.windowSnackBars.first().first, &window);
        QCOMPARE(ui.windowSnackBars.first().second, said);
        QVERIFY(ui.closedRoutes.isEmpty());
        QVERIFY(ui.snackBars.isEmpty());
        QCOMPARE(changingRequests(*m_rclone), QStringList());
        QCOMPARE(runTask(History::getHistoryOfJob(*job.get(Job::id)))->value().size(), 0);
    }

    // A parent and its extra destination that both cannot run are both named, one line each.
    void parentAndChildBothSaid()
    {
        // The two jobs fail for different reasons, settings here and destination below, so each
        // line can be traced to its own job.
        const Job parent = runNotStartedJob(9, u"local"_s, u"src"_s, u"gdrive"_s, u"dst"_s, kNoConfiguration);
        Job child = runNotStartedJob(7, u"local"_s, u"src"_s, u"gdrive"_s, QString(), JobConfig().toText());
        // Renamed after the insert, so the saved row still says Nightly and the message has to use
        // the job passed in.
        child.set(Job::title, u"Extra"_s);
        QObject window;
        QVERIFY(runTask(runSyncAndShowSnackBar(ViewRef(&window), ViewRef(&window), parent, QList<Job> { child })));
        const RecordingCoreUi &ui = m_world->coreUi();
        QCOMPARE(ui.windowSnackBars.size(), 1);
        // The parent's line comes first. Only the beginnings are compared, as cannotBePrepared
        // checks the full sentences.
        const QStringList lines = ui.windowSnackBars.first().second.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(u"Job Nightly was not started: its settings"_s), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(u"Job Extra was not started: at gdrive:,"_s), qPrintable(lines[1]));
        QCOMPARE(changingRequests(*m_rclone), QStringList());
    }

    // notRunning is the bare reason, shown alone in the dialog and stored in History; said is the
    // window's whole sentence around it.
    void rcloneNotRunning_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("notRunning");
        QTest::addColumn<QString>("said");
        QTest::newRow("English") << u"en"_s << u"rclone is not running"_s
                                 << u"Job Nightly was not started: rclone is not running."_s;
        QTest::newRow("German") << u"de"_s << u"rclone läuft nicht"_s
                                << u"Job Nightly wurde nicht gestartet: rclone läuft nicht."_s;
        QTest::newRow("Japanese") << u"ja"_s << u"rclone は実行されていません"_s
                                  << u"ジョブ Nightly は開始されませんでした: rclone は実行されていません。"_s;
    }
    // Nothing listens at the connection's address: the run's History row, the network dialog and the window say
    // that rclone is not running, not that it refused the job or that a connection was refused.
    void rcloneNotRunning()
    {
        QFETCH(QString, locale);
        QFETCH(QString, notRunning);
        QFETCH(QString, said);
        // Listening without a port number lets the system pick a free one. It is read before
        // close(), after which serverPort() returns 0, and then nobody answers there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        selectConnection(u"http://127.0.0.1:"_s + QString::number(port));
        InterfaceLanguage::instance().setLocale(locale);
        // This job is complete and readable, so only the unreachable rclone can stop it.
        const Job job = runNotStartedJob(9, u"local"_s, u"src"_s, u"gdrive"_s, u"dst"_s, JobConfig().toText());
        QObject window;

        QVERIFY(runTask(runSyncAndShowSnackBar(ViewRef(&window), ViewRef(&window), job, QList<Job> {})));

        const auto rows = runTask(History::getHistoryOfJob(*job.get(Job::id)))->value();
        // Unlike a job that cannot be prepared, this run did begin, so it leaves one row.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().get(History::status), std::optional<QString>(u"error"_s));
        // The prefix stays English in every locale and only the reason is translated: the German
        // row stores "Failure detail: rclone läuft nicht".
        QCOMPARE(rows.first().get(History::failureDetails), std::optional<QString>(u"Failure detail: "_s + notRunning));
        RecordingCoreUi &ui = m_world->coreUi();
        QCOMPARE(ui.networkErrors.size(), 1);
        QCOMPARE(ui.networkErrors.first().message, notRunning);
        ui.closeNetworkErrorDialog();
        QCOMPARE(ui.windowSnackBars.size(), 1);
        QCOMPARE(ui.windowSnackBars.first().second, said);
        QVERIFY(ui.closedRoutes.isEmpty());
    }

private:
    // Declared first, so the world is destroyed after the server, the same order as in cleanup.
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeHttpServer> m_rclone;
};

QTEST_MAIN(tst_RunNotStarted)
#include "tst_RunNotStarted.moc"
