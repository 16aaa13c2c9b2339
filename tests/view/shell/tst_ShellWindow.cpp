#include "controller/UsageDataCollector.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobBandwidth.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "db/DbJobGroupInfo.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "support/ApiTestSupport.h"
#include "support/AppProcess.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SavedJobs.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"
#include "view/components/DialogSeam.h"
#include "view/shell/ShellTray.h"
#include "view/shell/ShellWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <list>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// An extra window on the real comm link: answers "has_jobs_running" with yes or no, or (silent)
// logs in and never answers.
class FakeWindow
{
public:
    FakeWindow(quint16 port, int windowId, const QString &key, const QString &answer)
    {
        if (answer == u"silent"_s) {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(QHostAddress::LocalHost, port);
            if (m_socket->waitForConnected(5000)) {
                m_socket->write(CommMessage::encode(QLatin1StringView(CommMessage::authKeyPrefix)
                                                    + QString::number(windowId) + u":"_s + key));
                m_socket->flush();
            }
            return;
        }
        m_client = std::make_unique<CommClient>(u"127.0.0.1"_s, port, 0);
        m_client->setWindowId(windowId);
        const bool running = answer == u"yes"_s;
        m_client->setJobsRunningProbe([running] { return running; });
        m_client->setExitHandler([this](int) { terminated = true; });
        runTask(m_client->connect(key), 5000);
    }
    bool terminated = false;

private:
    std::unique_ptr<CommClient> m_client;
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace

class tst_ShellWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Quit with extra windows that answer yes, no or nothing: the confirmation shows only when one
    // runs jobs, a silent window does not hold the quit beyond its limit, and "terminate" goes out.
    void quitAsksTheExtraWindows_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no window") << QStringList {} << false << false << true;
        QTest::newRow("one says no") << QStringList { u"no"_s } << false << false << true;
        QTest::newRow("second says yes, confirmed") << QStringList { u"no"_s, u"yes"_s } << true << true << true;
        QTest::newRow("says yes, cancelled") << QStringList { u"yes"_s } << true << false << false;
        QTest::newRow("silent window counts as no") << QStringList { u"silent"_s } << false << false << true;
        QTest::newRow("silent, then yes") << QStringList { u"silent"_s, u"yes"_s } << true << true << true;
    }
    void quitAsksTheExtraWindows()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, confirmation);
        QFETCH(bool, confirm);
        QFETCH(bool, quits);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        CommServer server(0);
        server.setAuthKey(u"key"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        std::list<FakeWindow> windows;
        for (int i = 0; i < answers.size(); ++i) {
            windows.emplace_back(server.port(), i + 1, u"key"_s, answers.at(i));
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.size(), i + 1, 5000);
        }

        shellwindow::QuitSteps steps;
        steps.clients = [&server] { return server.getClients(); };
        steps.askHasJobsRunning = [&server](int client) { return server.sendMessageAndReceiveResponse(client); };
        steps.broadcast = [&server](const QString &text) { server.broadcastMessage(text); };
        steps.answerTimeoutMs = 1000;
        int confirmations = 0;
        steps.confirm = [&](QString) -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirm;
        };
        bool exited = false;
        steps.exit = [&exited] { exited = true; };
        steps.killRclone = []() -> QCoro::Task<> { co_return; };
        clearLogs();
        const auto abandoned = runTask(shellwindow::processMainAppQuit(steps, &world.preferences()), 15000);
        QVERIFY(abandoned);
        QCOMPARE(*abandoned, !quits);
        QCOMPARE(confirmations, confirmation ? 1 : 0);
        QCOMPARE(exited, quits);
        // A silent window holds the quit for the quit's own limit, not the link's longer one, which would
        // end the question as a failed request.
        const QStringList log = allLogTexts();
        QCOMPARE(log.filter(u"did not answer in time"_s).size(), int(answers.count(u"silent"_s)));
        QCOMPARE(log.filter(u"Quit: asking window"_s).size(), 0);
        if (quits) {
            int index = 0;
            for (const FakeWindow &window : windows) {
                if (answers.at(index++) != u"silent"_s)
                    QTRY_VERIFY(window.terminated);
            }
        } else {
            // Time passes on purpose: no window may be ended.
            QTest::qWait(200);
            for (const FakeWindow &window : windows)
                QVERIFY(!window.terminated);
        }
    }

    // The embedded rclone ends with the application only when the setting says so (absent: on);
    // the confirmation's text follows the same setting.
    void rcloneKilledOnlyWhenSet_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("killed");
        QTest::newRow("on") << QVariant(true) << true;
        QTest::newRow("off") << QVariant(false) << false;
        QTest::newRow("absent") << QVariant() << true;
    }
    void rcloneKilledOnlyWhenSet()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, killed);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        if (setting.isValid())
            world.preferences().setValue(u"vtrel.killRcloneWithApp"_s, setting);
        shellwindow::QuitSteps steps;
        steps.hasRunningJobs = [] { return true; };
        QString message;
        steps.confirm = [&message](QString text) -> QCoro::Task<bool> {
            message = text;
            co_return true;
        };
        bool rcloneKilled = false;
        bool exited = false;
        // Cancelled, the runs are stopped and recorded while rclone still runs; kept, they are handed over to the
        // next start and nothing records them as ended.
        bool runsRecorded = false;
        bool runsHandedOver = false;
        steps.recordInterruptedRuns = [&runsRecorded, &rcloneKilled]() -> QCoro::Task<> {
            runsRecorded = !rcloneKilled;
            co_return;
        };
        steps.handOverRuns = [&runsHandedOver, &rcloneKilled]() -> QCoro::Task<> {
            runsHandedOver = !rcloneKilled;
            co_return;
        };
        steps.killRclone = [&rcloneKilled]() -> QCoro::Task<> {
            rcloneKilled = true;
            co_return;
        };
        steps.exit = [&] {
            QVERIFY(rcloneKilled == killed);
            exited = true;
        };
        QVERIFY(runTask(shellwindow::processMainAppQuit(steps, &world.preferences()), 5000));
        QVERIFY(exited);
        QCOMPARE(runsRecorded, killed);
        QCOMPARE(runsHandedOver, !killed);
        QCOMPARE(rcloneKilled, killed);
        QCOMPARE(message.startsWith(u"Are you sure you want to quit"_s), killed);
    }

    // A usage upload that never ends does not hold the quit.
    void usageUploadIsBounded()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        shellwindow::QuitSteps steps;
        steps.uploadTimeoutMs = 300;
        QObject never;
        bool uploadEnded = false;
        steps.sendUsageData = [&never, &uploadEnded]() -> QCoro::Task<> {
            co_await qCoro(&never, &QObject::objectNameChanged);
            uploadEnded = true;
        };
        bool exited = false;
        steps.exit = [&exited] { exited = true; };
        clearLogs();
        QVERIFY(runTask(shellwindow::processMainAppQuit(steps, &world.preferences()), 5000));
        QVERIFY(exited);
        QCOMPARE(allLogTexts().filter(u"were not uploaded before quitting (time-out)"_s).size(), 1);
        // The upload ends here, before the object it waits on goes: its wake-up is queued to that object.
        never.setObjectName(u"done"_s);
        QTRY_VERIFY(uploadEnded);
    }

    // New Window starts the executable again with the four arguments; the new process logs in with
    // its id and, when it closes, tells the main window "child_closing:<id>", which the server signals (the
    // application takes the window's runs over on that signal).
    void newWindowStartsAnExtraWindowProcess()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        AppHome home;
        CommServer server(0);
        server.setAuthKey(u"secretkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        Global::commPort = server.port();
        Global::commClientAuthKey = u"secretkey"_s;
        shellwindow::resetNextWindowId();
        QList<QStringList> launched;
        std::unique_ptr<AppProcess> extra;
        QStringList keys;
        shellwindow::launchProcess
            = [&](const QString &program, const QStringList &arguments, const QProcessEnvironment &environment) {
                  if (program != QCoreApplication::applicationFilePath())
                      return false;
                  launched << arguments;
                  keys << environment.value(Global::commKeyVariable);
                  if (!extra) {
                      // The extra window starts with what it was given, and nothing of the test's own.
                      home.setEnvironmentValue(Global::commKeyVariable, environment.value(Global::commKeyVariable));
                      extra = std::make_unique<AppProcess>(home, arguments);
                  }
                  return true;
              };
        const auto reset = qScopeGuard([] { shellwindow::launchProcess = {}; });
        QCOMPARE(shellwindow::createClientWindow(), 1);
        QCOMPARE(shellwindow::createClientWindow(), 2);
        QCOMPARE(launched.size(), 2);
        // The key is not on the command line, which every local account can read, but in the environment.
        QCOMPARE(launched.at(0),
                 (QStringList { u"--client-window-standalone"_s, u"1"_s, QString::number(server.port()) }));
        QCOMPARE(launched.at(1).at(1), u"2"_s);
        QCOMPARE(keys, (QStringList { u"secretkey"_s, u"secretkey"_s }));

        QVERIFY(loggedIn.wait(30000));
        QCOMPARE(loggedIn.at(0).at(1).toInt(), 1);
        QSignalSpy closingSignalled(&server, &CommServer::childClosing);
        AppLogger::instance().clear();
        QCOMPARE(extra->terminate(), 0);
        const auto closing = [] {
            for (const AppLogEntry &entry : AppLogger::instance().entries()) {
                if (entry.message == u"Child window 1 is closing"_s)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closing(), 5000);
        // The signal goes out with the line that logs it.
        QCOMPARE(closingSignalled.size(), 1);
        QCOMPARE(closingSignalled.first().at(0).toInt(), 1);
    }

    // A stored placement comes back for the display configuration it was stored under, on a window that
    // starts hidden in the tray when "start minimised" is on (the tray brings it back) and shown otherwise; without a
    // stored placement the window takes 1024 x 768. Either is cut to the screen's free area where that is smaller.
    void storedPlacementWithStartMinimised_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("stored, start minimised") << true << true;
        QTest::newRow("stored, shown") << true << false;
        QTest::newRow("none, start minimised") << false << true;
    }

    void storedPlacementWithStartMinimised()
    {
        QFETCH(bool, stored);
        QFETCH(bool, minimised);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        // A desktop with a tray: without one the window starts minimised instead (tst_FirstStart).
        shellwindow::trayHostAvailable = [] { return true; };
        const auto noTray = qScopeGuard([] { shellwindow::trayHostAvailable = {}; });
        if (stored) {
            QWidget earlier;
            earlier.setGeometry(120, 90, 1200, 900);
            shellwindow::saveWindowPositionAndSizeToPrefs(&earlier, world.preferences());
        }
        QWidget window;
        QCOMPARE(shellwindow::restoreWindowPositionAndSizeFromPrefs(&window, world.preferences(), minimised), stored);
        // A first start's 1024 x 768 and a stored placement alike no larger than the screen's free area (this
        // platform's screen is smaller than both), the stored one moved into it as far as needed.
        const QRect area = window.screen()->availableGeometry();
        QCOMPARE(window.size(), (stored ? QSize(1200, 900) : QSize(1024, 768)).boundedTo(area.size()));
        if (stored) {
            const QPoint at(std::clamp(120, area.left(), area.left() + area.width() - window.width()),
                            std::clamp(90, area.top(), area.top() + area.height() - window.height()));
            QCOMPARE(window.pos(), at);
        }
        QCOMPARE(window.isVisible(), !minimised);
    }

    // Closing the main window hides it in the tray and sets the tray up; where the desktop has no
    // tray host nothing could bring it back or offer Exit, so closing it quits through the tray's Exit.
    void closeMainWindow_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("with a tray") << true;
        QTest::newRow("no tray host") << false;
    }
    void closeMainWindow()
    {
        QFETCH(bool, trayAvailable);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        shellwindow::trayHostAvailable = [trayAvailable] { return trayAvailable; };
        QSignalSpy trayMenus(&ShellTray::instance(), &ShellTray::menuBuilt);
        const auto reset = qScopeGuard([] { shellwindow::trayHostAvailable = {}; });
        // A job runs, so the quit sequence asks first; the answer Cancel keeps the test process.
        QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(7, {}, JobGroupType::copy, u"src"_s)));
        const auto noJobs = qScopeGuard([] { JobStatusNotifier::instance().reset(); });
        int quitQuestions = 0;
        if (!trayAvailable) {
            dialogseam::queueDialogAction([&quitQuestions](QDialog *dialog) {
                ++quitQuestions;
                dialogseam::press(u"choiceButton1"_s)(dialog);
            });
        }
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        UsageDataCollector::instance().resetForTest();
        runTask(shellwindow::closeWindow(&window, &world.preferences()), 5000);
        QJsonObject closeEvent;
        for (const QByteArray &record : UsageDataCollector::instance().bufferedEvents()) {
            const QJsonObject event = QJsonDocument::fromJson(record).object();
            if (event.value(u"event"_s).toString() == u"on_close_window"_s)
                closeEvent = event.value(u"parameters"_s).toObject();
        }
        QCOMPARE(closeEvent, QJsonObject({ { u"isMainWindow"_s, true }, { u"forceDestroy"_s, false } }));
        // The tray is set up: its menu is built.
        if (trayAvailable)
            QTRY_COMPARE(trayMenus.size(), 1);
        else
            QCOMPARE(trayMenus.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(quitQuestions, trayAvailable ? 0 : 1, 10000);
        QCOMPARE(dialogseam::openedDialogs().size(), trayAvailable ? 0 : 1);
        // Without a tray the window stays as it is until the quit ends the process (or the user keeps it).
        QCOMPARE(window.isVisible(), !trayAvailable);
        QVERIFY(!window.isMinimized());
    }

    // An extra window closed by its user while its limited run goes on in the shared rclone: nothing quit, so
    // nothing records the run as ended and its limit stays; the main window, told of the close, takes the run
    // over and follows it to its real end, and gives the limit back only then.
    void closedExtraWindowHandsItsRunsOver()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        QTemporaryDir handover;
        runhandover::setFolder(handover.path());
        JobBandwidth::instance().reset();
        TestDir dir;
        constexpr int files = 40;
        for (int i = 1; i <= files; ++i)
            dir.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(16 * 1024, 'z'));
        dir.createDir(u"dst"_s);
        const auto landed = [&dir] { return QDir(dir.filePath(u"dst"_s)).entryList(QDir::Files).size(); };
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);
        const Job job = savedjobs::limitedCopy(fs, u"64k"_s);
        const qint64 jobId = job.get(Job::id).value_or(-1);
        QVERIFY(jobId > 0);
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(true));
        const auto status = [jobId] {
            const auto runs = runTask(History::getHistoryOfJob(jobId));
            return runs && *runs && runs->value().size() == 1 ? runs->value().first() : History();
        };
        // A run that nothing follows any more changes neither its files nor its record.
        const auto nothingFollowed = [] { return !JobStatusNotifier::instance().hasRunningJobs(); };
        const auto report = [&] {
            return u"record \"%1\", %2 files landed, the monitor follows %3 runs"_s
                .arg(status().get(History::status).value_or(QString()))
                .arg(landed())
                .arg(nothingFollowed() ? u"no"_s : u"some"_s);
        };
        SETTLED_TRY_VERIFY(u"two files landed"_s, landed() >= 2, nothingFollowed(), report(), 60000);

        const int windowId = Global::windowId;
        Global::windowId = 1;
        std::optional<int> endedWith;
        std::optional<bool> runningAtEnd;
        shellwindow::endEventLoop = [&endedWith, &runningAtEnd](int code) {
            endedWith = code;
            runningAtEnd = JobStatusNotifier::instance().hasRunningJobs();
        };
        const auto restore = qScopeGuard([windowId] {
            Global::windowId = windowId;
            shellwindow::endEventLoop = {};
            runhandover::setFolder(QString());
        });
        QWidget window;
        runTask(shellwindow::closeWindow(&window, &world.preferences()), 10000);
        QCOMPARE(endedWith, std::optional<int>(0));
        QCOMPARE(runningAtEnd, std::optional<bool>(false));
        QCOMPARE(status().get(History::status), std::optional<QString>(u"running"_s));
        QCOMPARE(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"64Ki"_s);
        QVERIFY(landed() < files);
        const auto saved = runTask(DbJobGroupInfo::getAll());
        QVERIFY(saved && *saved);
        QVERIFY(saved->value().isEmpty());

        // The main window hears "child_closing:" and takes the run over, as a process of its own would.
        resetTransferMonitor();
        JobBandwidth::instance().reset();
        QVERIFY(runTask(runhandover::takeOver(), 30000));
        SETTLED_TRY_COMPARE_TEXT(u"the taken-over run's record"_s, status().get(History::status).value_or(QString()),
                                 u"completed"_s, nothingFollowed(), report(), 60000);
        QCOMPARE(status().get(History::numFiles), std::optional<qint64>(files));
        QCOMPARE(landed(), files);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 30000);
    }

    // The notice that the application keeps running shows once, and only when this is the last
    // window; without a tray host the application does not keep running, and nothing is shown.
    void trayNoticeOnce_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("with a tray") << true;
        QTest::newRow("no tray host") << false;
    }
    void trayNoticeOnce()
    {
        QFETCH(bool, trayAvailable);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        QWidget context;
        QString message;
        // Without a tray no dialog may come: one would find no answer and fail the test.
        if (trayAvailable) {
            dialogseam::queueDialogAction([&message](QDialog *dialog) {
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    message += label->text();
                dialogseam::press(u"choiceButton0"_s)(dialog);
            });
        }
        QVERIFY(*runTask(shellwindow::trayNotice(&context, world.preferences(), trayAvailable), 5000));
        QCOMPARE(dialogseam::openedDialogs().size(), trayAvailable ? 1 : 0);
        QCOMPARE(message.contains(u"system tray"_s), trayAvailable);
        QCOMPARE(message.contains(u"background"_s), trayAvailable);
        QCOMPARE(world.preferences().value(u"tray_already_warned"_s).toBool(), trayAvailable);
        // Later closes show nothing.
        QVERIFY(*runTask(shellwindow::trayNotice(&context, world.preferences(), trayAvailable), 5000));
        QCOMPARE(dialogseam::openedDialogs().size(), trayAvailable ? 1 : 0);
    }
};

QTEST_MAIN(tst_ShellWindow)
#include "tst_ShellWindow.moc"
