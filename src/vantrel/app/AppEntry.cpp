#include "app/AppEntry.h"

#include "app/DisplayLoss.h"
#include "app/GuiHooks.h"
#include "app/QtWindowControl.h"
#include "app/Vantrel.h"
#include "controller/SubsystemHooks.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/rc/API.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "controller/scheduler/TaskScheduler.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/GetVersionResult.h"
#include "platform/LaunchAtLogin.h"
#include "platform/SingleInstance.h"
#include "platform/UpdateChecker.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/MemoryTuning.h"
#include "util/PreferenceStore.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"
#include "util/secure/AppLock.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogCentring.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellTimedTasks.h"
#include "view/shell/ShellTray.h"
#include "view/shell/ShellWindow.h"
#include "web_server/WebServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString clientWindowSwitch = u"--client-window-standalone"_s;
const QString clearPreferencesSwitch = u"--clear-preferences"_s;
const QString passwordCommandSwitch = u"--password-command"_s;
const QStringList helpSwitches { u"--help"_s, u"-h"_s };

// A word for whoever started the program from a terminal; the application log has it too.
void tellTerminal(const QString &text)
{
    const QByteArray line = u"vantrel: "_s.toLocal8Bit() + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
// The product's service endpoint (update feed); empty sends nothing.
const QString serviceEndpointKey = u"vtrel.serviceEndpoint"_s;
constexpr int updateCheckIntervalSeconds = 86400;
constexpr qint64 timedStartDelayMs = 5000;
// By then the start is over, the timed steps included: what it freed goes back to the system.
constexpr qint64 startSettledMs = 6000;
constexpr int activateTimeoutMs = 3000;
// The longest the last steps may take: rclone lists, gives back and, where one is in use, detaches its
// mounts (each step bounded) before it is ended; past this the process ends and leaves rclone running.
constexpr int lastStepsLimitMs = 15000;
// The longest the start order lets its later steps wait for the window's first paint.
constexpr int firstPaintWaitMs = 1000;

int s_signalPipe[2] = { -1, -1 };
// Set once the event loop has ended: a start still under way stops at its next step instead of
// making windows while the process ends.
bool s_stopping = false;

// A first SIGTERM, SIGINT or SIGHUP ends the process as the quit does. A further one while that runs changes
// nothing: the quit is bounded by its own limits, and ending at once would leave the runs it stops and records
// unrecorded.
bool s_signalled = false;

// Set once the quit that a signal or the loss of the display began has done its steps.
bool s_endDone = false;
// The longest the loss of the display waits for the quit's steps, each bounded by the quit itself.
constexpr int displayLossQuitLimitMs = 60000;

// The end that nobody is asked about (a signal, the display gone): the quit's own path.
QCoro::Task<> endAsTheQuitDoes()
{
    if (Global::windowId != 0) {
        // An extra window ends as when it is closed: its runs go on in the shared rclone.
        co_await runhandover::handOver();
        s_endDone = true;
        QCoreApplication::exit(0);
        co_return;
    }
    shellwindow::QuitSteps steps = shellwindow::defaultQuitSteps(MainPage::instance());
    // Nobody is asked: the signal is the decision (a logout, a shutdown, a service manager).
    steps.confirm = {};
    co_await shellwindow::processMainAppQuit(std::move(steps), &PreferenceStore::instance());
    s_endDone = true;
}

QCoro::Task<> endOnSignal()
{
    if (std::exchange(s_signalled, true) || s_stopping) {
        appLogInfo(u"Signal received while ending: the runs are recorded first"_s);
        co_return;
    }
    appLogInfo(u"Ending on a signal"_s);
    co_await endAsTheQuitDoes();
}

// Turns the event loop until done() or the limit has passed. Unlike QEventLoop::exec, it also turns once the
// application's own loop has been told to end, which is where the loss of the display ends the process.
void turnUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    // Wakes the wait now and then, so that the limit and done() are seen without an event of their own.
    QTimer wake;
    wake.start(100);
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void onTerminateSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the terminal or the session that started it has gone) end the process through
// the ordinary stop, not in the middle of a write.
void installTerminateHandler()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(s_signalPipe[0], &byte, 1);
        // The quit's own path, not quit(): quit() first asks the windows to close, and the main window's
        // close only hides it in the tray.
        endOnSignal();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The startup token the launcher gave this process: Wayland's XDG_ACTIVATION_TOKEN, else X11's
// DESKTOP_STARTUP_ID. Read before the platform plugin starts, which takes DESKTOP_STARTUP_ID out of the
// environment for its own first window.
QString s_launchToken;

QString launchTokenFromEnvironment()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

// A second start wakes the running instance and ends: the port the running one stored, else the default.
// The launcher's startup token goes with it: this process shows no window that would end its startup
// notification, the running instance does.
QCoro::Task<> activateCurrentApp(QSettings *preferences, QString launchToken)
{
    bool ok = false;
    const uint stored = preferences->value(u"serverPort"_s).toUInt(&ok);
    const quint16 port = ok && stored > 0 && stored <= 65535 ? quint16(stored) : Global::commPort;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    auto coSocket = qCoro(&socket);
    const bool connected = co_await coSocket.waitForConnected(activateTimeoutMs);
    if (!connected) {
        appLogError(u"Failed to connect to server: "_s + socket.errorString());
        co_return;
    }
    if (!launchToken.isEmpty())
        socket.write(CommMessage::encode(QLatin1StringView(CommMessage::activationTokenPrefix) + launchToken));
    socket.write(CommMessage::encode(QLatin1StringView(CommMessage::activateApp)));
    const auto written = co_await coSocket.waitForBytesWritten(activateTimeoutMs);
    Q_UNUSED(written)
    socket.disconnectFromHost();
}

QCoro::Task<> initLaunchAtStartup(QSettings *preferences)
{
    auto &launcher = LaunchAtLogin::instance();
    launcher.setup(u"Vantrel"_s, QCoreApplication::applicationFilePath());
    const bool enabled = co_await launcher.isEnabled();
    if (enabled) {
        const bool renewed = co_await launcher.renew();
        if (!renewed)
            appLogError(u"Could not write the login item again"_s);
    }
    PreferenceStore::write(*preferences, u"vtrel.launchAtLogin"_s, enabled);
    SettingsController::instance().updateLaunchAtLogin(enabled);
}

// Every window process uploads its own usage events to the product's service endpoint (none when empty).
void setUsageEndpoint(QSettings *preferences)
{
    UsageDataCollector::instance().setServiceEndpoint(preferences->value(serviceEndpointKey).toString());
}

void setAutoUpdater(QSettings *preferences)
{
    auto &checker = UpdateChecker::instance();
    checker.setCurrentVersion(Global::appVersion);
    checker.setFeedURL(UpdateChecker::feedUrlFor(preferences->value(serviceEndpointKey).toString()));
    checker.setScheduledCheckInterval(updateCheckIntervalSeconds);
}

void startCommLink(const StartArguments &arguments, QSettings *preferences)
{
    if (arguments.isMainWindow()) {
        CommServer &server = Global::commServer();
        server.setAuthKey(Global::commClientAuthKey);
        // Extra windows and a second instance must find the port really bound, not the default.
        QObject::connect(&server, &CommServer::listening, qApp, [preferences](quint16 port) {
            Global::commPort = port;
            PreferenceStore::write(*preferences, u"serverPort"_s, int(port));
        });
        followClosedWindows(server);
        server.start();
        return;
    }
    CommClient &client = Global::commClient();
    client.setWindowId(arguments.windowId);
    client.setExitHandler([](int code) { exitApp(code); });
    QObject::connect(&client, &CommClient::gaveUp, qApp, [] {
        auto *alert = new QMessageBox(QMessageBox::NoIcon, u"Error"_s,
                                      u"Failed to connect to the main window. Please restart the application."_s,
                                      QMessageBox::Ok, QApplication::activeWindow());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
    client.connect(Global::commClientAuthKey);
}

void positionMainWindow(Vantrel *root)
{
    root->windowControl()->applyWindowOptions(QSize(800, 600), Global::windowId == 0);
    shellwindow::restoreWindowPositionAndSizeFromPrefs(root, *root->preferences(),
                                                       SettingsController::instance().state().startMinimized);
}

// A file the benchmarks and tests wait for, written whole or not at all: they read it as soon as it is there.
void writeMarkerFile(const QString &path, const char *text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}

// The window comes before rclone: the root is made, wired and placed while the start order still
// waits for the embedded rclone, so the first frame waits on nothing but the window itself.
Vantrel *showRootWindow(QSettings *preferences)
{
    auto *root = new Vantrel(preferences);
    installGuiHooks(root);
    // The start-up benchmark learns of the first frame through a file it names.
    if (const QString marker = qEnvironmentVariable("VANTREL_FIRST_FRAME_FILE"); !marker.isEmpty()) {
        QObject::connect(root, &Vantrel::firstPaint, root, [marker] { writeMarkerFile(marker, "shown\n"); });
    }
    positionMainWindow(root);
    return root;
}

// The main page in the root made before: it probes the connection that the start order registered.
void runMainApp(Vantrel *root, QSettings *preferences)
{
    UsageDataCollector::instance().logEvent(u"run_main_app"_s, {});
    auto *page = new MainPage(preferences);
    root->setHomePage(page);
    page->start();
    if (Global::windowId == 0) {
        root->runAfterFrame([page, preferences] { shelltasks::startMainPageTimedTasks(page, preferences); });
    }
    // The start-up benchmark learns of the main page's connected layout through a file it names.
    if (const QString marker = qEnvironmentVariable("VANTREL_CONNECTED_FILE"); !marker.isEmpty()) {
        QObject::connect(page, &MainPage::connectionChecked, root, [root, marker](bool connected) {
            // Written once the connected page has been painted.
            root->runAfterFrame(
                [marker, connected] { writeMarkerFile(marker, connected ? "connected\n" : "no connection\n"); });
            root->update();
        });
    }
    if (Global::windowId == 0) {
        Clock::instance().singleShot(timedStartDelayMs, root, [] {
            TaskScheduler::instance().startScheduler();
            startWebServerIfEnabled(SettingsController::instance().state());
        });
    }
    Clock::instance().singleShot(startSettledMs, root, [] { memorytuning::releaseFreedMemory(); });
}

// "Embedded Rclone" at the loopback port with the remote-control login, registered (and selected
// unless the user chose another) before the UI starts.
QCoro::Task<> setInternalConnection(EmbeddedRcloneManager &manager)
{
    const ConnectionInfo info = co_await manager.internalConnectionInfo();
    co_await ConnectionController::instance().setInternalConnection(info);
}

// The saved connections, then the embedded rclone started or adopted.
QCoro::Task<> initEmbeddedRclone(QSettings *preferences)
{
    co_await ConnectionController::instance().init(preferences);
    const RcloneSettings rclone = loadRcloneSettings(*preferences);
    EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
    const RcloneStartResponse response
        = co_await manager.start(rclone.configPath, rclone.globalFlags, rclone.logFilePath, rclone.rclonePath,
                                 rclone.logEnabled, rclone.logLevel);
    if (!response.success) {
        // A program that could not run at all has been named in the log by the manager already.
        if (manager.programProblem().kind == RcloneProgramProblem::Kind::none)
            appLogError(response.message);
        co_return;
    }
    appLogInfo(u"Local Rclone started at port = "_s + QString::number(manager.port()));
    co_await setInternalConnection(manager);
}

// Where the embedded rclone's program and configuration are, for the settings; asked once the main page
// is under way, which does not need them.
QCoro::Task<> recordRcloneLocations()
{
    EmbeddedRcloneManager &manager = EmbeddedRcloneManager::instance();
    if (manager.port() == -1)
        co_return;
    // rclone's own answer is the configuration in use, also when none was set.
    const QString configPath = co_await API::getConfigPath();
    if (s_stopping)
        co_return;
    if (!configPath.isEmpty())
        SettingsController::instance().updateLocalRcloneConfigLocation(configPath);
    // A location the user set stays as typed (the start has said which program runs instead of a missing
    // one); an empty one is filled in with the program in use.
    if (SettingsController::instance().state().localRcloneLocation.trimmed().isEmpty())
        SettingsController::instance().updateLocalRcloneLocation(manager.rcloneExecutablePath());
}

// What a window process does when its event loop ends.
void stopWindow(const StartArguments &arguments)
{
    if (arguments.isMainWindow()) {
        Global::commServer().broadcastMessage(QLatin1StringView(CommMessage::terminate));
    } else {
        Global::commClient().sendMessage(QLatin1StringView(CommMessage::childClosingPrefix)
                                         + QString::number(arguments.windowId));
    }
}

// The last steps of a window process once its event loop has ended, and its end.
[[noreturn]] void finishProcess(const StartArguments &arguments, int code)
{
    s_stopping = true;
    stopWindow(arguments);
    // The last steps wait on the event loop, for a few seconds at most: the embedded rclone's end, and the
    // database, whose worker must not be mid-statement when the process goes.
    const bool killRclone = arguments.isMainWindow() && SettingsController::instance().state().killRcloneWithApp;
    auto done = std::make_shared<bool>(false);
    auto finish = [](bool kill, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        // An rclone whose start is under way is ended either way: nothing has recorded it for the
        // next run to adopt.
        if (kill)
            co_await EmbeddedRcloneManager::instance().kill();
        else
            co_await EmbeddedRcloneManager::instance().cancelStart();
        // A window that never used the database leaves it unopened; an opening under way is
        // awaited and closed like an open one.
        if (isDatabaseInUse()) {
            const DbResult<DatabasePtr> db = co_await database();
            if (db)
                co_await db.value()->close();
        }
        *finished = true;
    };
    finish(killRclone, done);
    turnUntil([&done] { return *done; }, lastStepsLimitMs);
    TrayHooks::unlockPrompt = {};
    exitApp(code);
}

// The arguments this process started with, for an end that comes from outside its event loop.
std::optional<StartArguments> s_arguments;

// The display is gone (a logout, the X server ended) and the event loop reads it no more: the application ends
// as on a signal, the quit's steps within their bounds, then its last steps; it never returns to the toolkit.
void endOnDisplayLoss()
{
    // Already in its last steps: the toolkit ends the process as it would.
    if (s_stopping || !s_arguments)
        return;
    // A quit that a signal began is waited for; otherwise the quit starts here.
    if (!std::exchange(s_signalled, true))
        endAsTheQuitDoes();
    turnUntil([] { return s_endDone; }, displayLossQuitLimitMs);
    finishProcess(*s_arguments, 1);
}

QCoro::Task<> startOrder(StartArguments arguments, QStringList rawArguments)
{
    // Step 2: one main window per user.
    QSettings *preferences = &PreferenceStore::instance();
    if (checksSingleInstance(arguments) && !SingleInstance::isFirstInstance()) {
        co_await activateCurrentApp(preferences, s_launchToken);
        exitApp(0);
    }

    // Step 3: window control comes with the root; the version shows in the title.
    Global::appVersion = QCoreApplication::applicationVersion();
    registerAppFonts();
    keepFocusInModalDialogs();
    centreDialogsOverTheirWindow();

    // Step 4: stores, app lock, settings.
    SecureSharedPreferences *secure = co_await SecureSharedPreferences::getInstance();
    if (s_stopping)
        co_return;
    Global::securePreferences = secure;
    Global::appLockActive = co_await AppLock::isActive(secure);
    if (!Global::appLockActive)
        Global::lockedInTray = false;
    SettingsController &settings = SettingsController::instance(preferences, secure);
    QObject::connect(&settings, &SettingsController::languageSwitchRequested, qApp,
                     [](const QLocale &locale) { InterfaceLanguage::instance().setLocale(locale); });
    co_await settings.loadSettings();
    if (s_stopping)
        co_return;
    if (rawArguments.value(0) == clearPreferencesSwitch) {
        preferences->clear();
        preferences->sync();
        // The secure storage keeps its key for this run: the file must go on naming that key, or
        // what this run stores is unreadable at the next start.
        if (!secure->restoreKeyRecord())
            appLogError(u"Could not write the key record of the secure storage back after clearing the preferences"_s);
    }

    // The window and its placement, shown while the steps below and rclone's start go on.
    QPointer<Vantrel> root = showRootWindow(preferences);
    // The steps below run on this loop without a pause of their own: the shown window paints first.
    if (root && root->isVisible()) {
        co_await qCoro(root.data(), &Vantrel::firstPaint, std::chrono::milliseconds(firstPaintWaitMs));
        if (s_stopping)
            co_return;
    }

    // Step 5: comm link, launch at login, update check.
    startCommLink(arguments, preferences);
    setUsageEndpoint(preferences);
    if (arguments.isMainWindow()) {
        initLaunchAtStartup(preferences);
        setAutoUpdater(preferences);
    }

    // Step 6: runs an earlier process left "running" end as "unknown", but those it handed over, which go on
    // in rclone; this also opens the database.
    if (arguments.isMainWindow())
        History::resetAllJobStatuses(runhandover::pendingHistoryIds());

    // Step 7: connections and the embedded rclone; a failure is logged and the start goes on.
    EmbeddedRcloneManager::instance().setRestartsAfterEnd(arguments.isMainWindow());
    co_await initEmbeddedRclone(preferences);
    if (s_stopping || !root)
        co_return;

    // Step 8.
    startSynologyDiscoveryIfWanted(*preferences);

    // Step 9: the main page, once the internal connection is registered.
    runMainApp(root, preferences);
    recordRcloneLocations();
    // The transfer list gets the groups saved by earlier runs.
    co_await CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase();
    // The runs an earlier process left going on in rclone are followed to their end, or recorded with what
    // was last seen of them when rclone no longer runs them.
    if (arguments.isMainWindow() && !s_stopping)
        runhandover::takeOverAtStart(loadRcloneSettings(*preferences).globalFlags);
}

} // namespace

std::optional<StartArguments> parseStartArguments(const QStringList &arguments, QString *error)
{
    StartArguments parsed;
    const QString first = arguments.value(0);
    if (first == clientWindowSwitch) {
        if (arguments.size() < 3) {
            if (error)
                *error = u"Too few arguments for an extra window"_s;
            return std::nullopt;
        }
        bool idOk = false;
        bool portOk = false;
        parsed.windowId = arguments[1].toInt(&idOk, 10);
        const uint port = arguments[2].toUInt(&portOk, 10);
        if (!idOk || parsed.windowId < 1 || !portOk || port == 0 || port > 65535) {
            if (error)
                *error = u"The window id and the comm port of an extra window must be decimal numbers"_s;
            return std::nullopt;
        }
        parsed.commPort = quint16(port);
        return parsed;
    }
    parsed.clearPreferences = first == clearPreferencesSwitch;
    parsed.skipSingleInstance = first == passwordCommandSwitch;
    parsed.showHelp = helpSwitches.contains(first);
    return parsed;
}

QString commandLineHelp()
{
    return u"Usage: vantrel [--clear-preferences | --password-command] [Qt options]\n"
           "Manage files on cloud and network storage with rclone.\n"
           "\n"
           "Only the first argument is read.\n"
           "  --clear-preferences   empty the stored preferences once this start has loaded them\n"
           "  --password-command    start without asking whether a main window runs already\n"
           "  --help, -h            print this help and end\n"
           "The options of the Qt toolkit, such as -platform <name> and -style <name>, are taken as well.\n"
           "See vantrel(1).\n"_s;
}

void setApplicationIdentity()
{
    // The name keeps the folders of the settings and data (~/.config/Vantrel) and the X11 window class.
    QGuiApplication::setApplicationName(u"Vantrel"_s);
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
    // Every window carries the program's icon, for task switchers and docks that read it from the window
    // (_NET_WM_ICON) rather than from the desktop entry.
    QGuiApplication::setWindowIcon(QIcon(u":/assets/images/app_icon.svg"_s));
}

bool checksSingleInstance(const StartArguments &arguments)
{
    return arguments.isMainWindow() && !arguments.skipSingleInstance;
}

void startSynologyDiscoveryIfWanted(const QSettings &preferences)
{
    // NAS discovery runs beside the start; nothing waits for it.
    if (preferences.value(u"vtrel.autoDetectSynologyNAS"_s, true).toBool())
        SynologyDiscoveryService::instance().startDiscovery();
}

void followClosedWindows(CommServer &server)
{
    // A closed extra window has handed its runs over: this window follows them on.
    QObject::connect(&server, &CommServer::childClosing, qApp, [](int) { runhandover::takeOver(); });
    // One that ended without saying so (killed) left its runs kept on disk: they are taken over once it is gone.
    QObject::connect(&server, &CommServer::windowLinkClosed, qApp, [](int) { runhandover::takeOverAfterWindowEnd(); });
}

void startWebServerIfEnabled(const SettingsState &settings)
{
    if (!settings.webServerEnabled || settings.webServerPassword.isEmpty())
        return;
    WebServer &server = WebServer::instance();
    server.setConfig(WebServerConfig { true, settings.webServerPort, settings.webServerUsername,
                                       settings.webServerPassword, settings.webServerAllowRemoteAccess });
    server.start();
}

int vantrelMain(int argc, char *argv[])
{
    memorytuning::limitAllocatorArenas();
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);

    // Step 1: which window this process is. The key stays out of the log.
    QString error;
    const std::optional<StartArguments> arguments = parseStartArguments(rawArguments, &error);
    if (!arguments) {
        appLogError(error);
        tellTerminal(error);
        exitApp(1);
    }
    if (arguments->showHelp) {
        const QByteArray help = commandLineHelp().toLocal8Bit();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        std::fflush(stdout);
        exitApp(0);
    }
    Global::windowId = arguments->windowId;
    if (arguments->commPort)
        Global::commPort = *arguments->commPort;
    // An extra window's key comes through its environment (and leaves it at once), never its command line.
    const QString handedKey = Global::takeCommKeyFromEnvironment();
    if (!arguments->isMainWindow() && handedKey.isEmpty()) {
        const QString noKey = u"No comm key for an extra window in "_s + Global::commKeyVariable;
        appLogError(noKey);
        tellTerminal(noKey);
        exitApp(1);
    }
    Global::commClientAuthKey = arguments->isMainWindow() ? Global::makeCommClientAuthKey() : handedKey;
    appLogInfo(u"windowId = "_s + QString::number(Global::windowId));

    s_launchToken = launchTokenFromEnvironment();
    QApplication app(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminateHandler();
    s_arguments = *arguments;
    displayloss::install(endOnDisplayLoss);
    installSubsystemHooks();

    startOrder(*arguments, rawArguments);
    const int code = app.exec();
    finishProcess(*arguments, code);
}
