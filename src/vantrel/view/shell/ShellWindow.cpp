#include "view/shell/ShellWindow.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/RunHandover.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/WindowControl.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommServer.h"
#include "view/components/CustomDialog.h"
#include "view/components/SharedDialogs.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellRules.h"
#include "view/shell/ShellTray.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace shellwindow {

namespace {

const QString trayWarnedKey = u"tray_already_warned"_s;
// True once the window that started minimised for want of a tray has said why; later starts say nothing.
const QString noTrayWarnedKey = u"no_tray_already_warned"_s;
int s_nextWindowId = 1;
// How often the quit looks whether the extra windows told to end have closed their links.
constexpr int windowEndPollMs = 50;

// Tells when a piece of work has finished; a wait on it can give up after a time.
class Finish : public QObject
{
    Q_OBJECT
public:
    bool finished = false;
Q_SIGNALS:
    void done();
};

// Runs the work and waits for it at most ms; answers whether it finished in time. The work goes on
// after a time-out, on its own.
QCoro::Task<bool> finishesWithin(std::function<QCoro::Task<>()> work, int ms)
{
    auto finish = std::make_shared<Finish>();
    auto run = [](std::function<QCoro::Task<>()> job, std::shared_ptr<Finish> finishing) -> QCoro::Task<> {
        co_await job();
        finishing->finished = true;
        Q_EMIT finishing->done();
    };
    run(std::move(work), finish);
    if (!finish->finished)
        co_await qCoro(finish.get(), &Finish::done, std::chrono::milliseconds(std::max(ms, 0)));
    co_return finish->finished;
}

void applyOptions(QWidget *window, const QSize &minimum)
{
    // The frameless flags come from the window control; here the size rules and the title.
    window->setMinimumSize(minimum);
    window->setWindowTitle(u"Vantrel"_s);
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized())
        window->showNormal();
}

// Says once, on the window that started minimised, why it is not in the tray.
QCoro::Task<> startedMinimizedNotice(QPointer<QWidget> window, QSettings *preferences)
{
    if (!window || preferences->value(noTrayWarnedKey, false).toBool())
        co_return;
    // Remembered before the notice is answered: a start that ends with the notice still open has said it.
    PreferenceStore::write(*preferences, noTrayWarnedKey, true);
    const AppLocalizations *texts = AppLocalizations::of(window);
    const QList<ButtonAction> actions { ButtonAction::closing(texts->ok(), true) };
    // Made in a statement of its own: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    QCoro::Task<bool> notice = showChoiceDialog(texts->startMinimized(), texts->startMinimizedWithoutTray(), actions);
    co_await std::move(notice);
}

void showOrHide(QWidget *window, QSettings &preferences, bool startHidden)
{
    if (startHidden && trayAvailable()) {
        window->hide();
        return;
    }
    if (startHidden) {
        // Without a tray nothing could bring a hidden window back: the window starts minimised to the task
        // bar instead, and says why once the start has run its course.
        appLogWarning(u"Start minimized: the desktop has no system tray, the window starts minimized"_s);
        window->showMinimized();
        QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window), settings = &preferences] {
            startedMinimizedNotice(guard, settings);
        });
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QList<QRectF> displayAreas()
{
    QList<QRectF> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << QRectF(screen->availableGeometry());
    return areas;
}

void saveWindowPositionAndSizeToPrefs(QWidget *window, QSettings &preferences)
{
    if (!window)
        return;
    const QRect geometry = window->geometry();
    // In the toolkit's pixels of the window's own screen; the least size stored is no more than its free area.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSizeF room = screen ? QSizeF(screen->availableSize()) : QSizeF();
    PreferenceStore::write(preferences, shellrules::displayConfigurationId(displayAreas()),
                           shellrules::placementValue(QRectF(geometry), room));
}

bool restoreWindowPositionAndSizeFromPrefs(QWidget *window, QSettings &preferences, bool startHidden)
{
    const QString stored = preferences.value(shellrules::displayConfigurationId(displayAreas())).toString();
    // No minimum and no first size larger than the screen's free area: on a small or scaled screen (1280 x 800
    // at 125 % is 1024 x 640) the window would reach past the screen's edges, unable to shrink or maximise.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableSize() : QSize(1024, 768);
    if (const std::optional<QRectF> placement = shellrules::parseWindowInfo(stored)) {
        applyOptions(window, QSize(800, 600).boundedTo(room));
        // Cut to the free area of the screen it lies on at every start: a placement stored larger than the
        // screen (by an earlier version, or before the scale changed) would put the window's edges off it.
        const QScreen *on = QGuiApplication::screenAt(placement->center().toPoint());
        if (!on)
            on = screen;
        const QRect rect = on ? shellrules::fitPlacement(*placement, on->availableGeometry()) : placement->toRect();
        window->resize(rect.size());
        window->move(rect.topLeft());
        showOrHide(window, preferences, startHidden);
        return true;
    }
    const QSize first = QSize(1024, 768).boundedTo(room);
    applyOptions(window, first);
    window->resize(first);
    if (Global::windowId == 0 && screen) {
        // Centred, its frame kept inside the free area.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(placeOnScreen(frame, screen));
    }
    showOrHide(window, preferences, startHidden);
    return false;
}

QCoro::Task<bool> isLastWindow()
{
    if (Global::windowId == 0)
        co_return Global::commServer().getClients().isEmpty();
    const CommResponse answer = co_await Global::commClient().sendMessageAndReceiveResponse();
    co_return answer.ok() && answer.text.trimmed() == u"1"_s;
}

QCoro::Task<bool> trayNotice(QWidget *context, QSettings &preferences, bool canShowTray)
{
    QPointer<QWidget> guard(context);
    // Without a tray host the application does not stay in the background (closing the main window quits
    // it), so there is nothing to tell.
    if (!canShowTray || preferences.value(trayWarnedKey, false).toBool())
        co_return true;
    const bool last = co_await isLastWindow();
    if (!last || !guard)
        co_return true;
    const AppLocalizations *texts = AppLocalizations::of(guard);
    const QString message = texts->runInBackgroundNotice();
    const QList<ButtonAction> actions { ButtonAction::closing(texts->ok(), true) };
    // Made in a statement of its own: GCC 12 may destroy the temporaries of a co_await's full expression twice.
    QCoro::Task<bool> notice = showChoiceDialog(texts->appRunningInBackgroundTitle(), message, actions);
    co_await std::move(notice);
    PreferenceStore::write(preferences, trayWarnedKey, true);
    co_return true;
}

QCoro::Task<> closeWindow(QWidget *window, QSettings *preferences)
{
    UsageDataCollector::instance().logEvent(
        u"on_close_window"_s, { { u"isMainWindow"_s, Global::windowId == 0 }, { u"forceDestroy"_s, false } });
    if (Global::windowId != 0) {
        // The runs this window follows go on in the shared rclone: the main window takes them over, limits and
        // all, once it hears this window close.
        co_await runhandover::handOver();
        // The end of the event loop tells the main window ("child_closing:<id>") and ends the process.
        // exit(), not quit(): quit() would ask this window to close again.
        if (endEventLoop)
            endEventLoop(0);
        else
            QCoreApplication::exit(0);
        co_return;
    }
    // Without a tray host nothing could bring a hidden window back and nothing would offer Exit: closing
    // the main window quits, the way the tray's Exit does (with its question when jobs run).
    if (!trayAvailable()) {
        quitApp(preferences);
        co_return;
    }
    QCoro::connect(ShellTray::instance().setupTray(MainPage::instance(), preferences), &ShellTray::instance(), [] {});
    if (window)
        window->hide();
    if (Global::appLockActive)
        Global::lockedInTray = true;
}

bool trayAvailable()
{
    return trayHostAvailable ? trayHostAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

QStringList clientWindowArguments(int windowId, quint16 commPort)
{
    return { u"--client-window-standalone"_s, QString::number(windowId), QString::number(commPort) };
}

QProcessEnvironment clientWindowEnvironment(const QString &commKey)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(Global::commKeyVariable, commKey);
    return environment;
}

int createClientWindow()
{
    const int id = s_nextWindowId++;
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = clientWindowArguments(id, Global::commPort);
    // The key goes through the environment, which only this account can read; a command line every account can.
    const QProcessEnvironment environment = clientWindowEnvironment(Global::commClientAuthKey);
    bool started = false;
    if (launchProcess) {
        started = launchProcess(program, arguments, environment);
    } else {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        started = process.startDetached();
    }
    if (!started) {
        // The key stays out of the log.
        appLogError(u"Error launching window (--client-window-standalone): the process could not be started"_s);
        return -1;
    }
    return id;
}

void resetNextWindowId()
{
    s_nextWindowId = 1;
}

QuitSteps defaultQuitSteps(QWidget *context)
{
    QPointer<QWidget> guard(context);
    QuitSteps steps;
    steps.hasRunningJobs = [] { return JobStatusNotifier::instance().hasRunningJobs(); };
    steps.clients = [] { return Global::commServer().getClients(); };
    steps.askHasJobsRunning = [](int client) { return Global::commServer().sendMessageAndReceiveResponse(client); };
    steps.broadcast = [](const QString &text) { Global::commServer().broadcastMessage(text); };
    steps.sendUsageData = []() -> QCoro::Task<> { co_await UsageDataCollector::instance().sendDataOnClose(); };
    steps.confirm = [guard](QString message) -> QCoro::Task<bool> {
        const AppLocalizations *texts = AppLocalizations::of(guard);
        const QList<ButtonAction> actions { ButtonAction::closing(texts->ok(), true),
                                            ButtonAction::closing(texts->cancel(), false) };
        QCoro::Task<bool> question = showChoiceDialog(texts->appRunningInBackgroundTitle(), message, actions);
        const bool confirmed = co_await std::move(question);
        co_return confirmed;
    };
    // A run rclone did not stop goes on until rclone is ended: that comes first then.
    steps.recordInterruptedRuns = []() -> QCoro::Task<> {
        co_await JobStatusNotifier::instance().interruptAll(
            []() -> QCoro::Task<> { co_await EmbeddedRcloneManager::instance().kill(); });
    };
    steps.handOverRuns = []() -> QCoro::Task<> { co_await runhandover::handOver(); };
    steps.killRclone = []() -> QCoro::Task<> { co_await EmbeddedRcloneManager::instance().kill(); };
    steps.exit = [] { QCoreApplication::exit(0); };
    return steps;
}

QCoro::Task<bool> processMainAppQuit(QuitSteps steps, QSettings *preferences)
{
    UsageDataCollector::instance().logEvent(u"on_process_main_app_quit"_s, {});
    // The upload gets a few seconds; the quit goes on without it.
    if (steps.sendUsageData) {
        const bool uploaded = co_await finishesWithin(steps.sendUsageData, steps.uploadTimeoutMs);
        if (!uploaded)
            appLogWarning(u"The usage statistics were not uploaded before quitting (time-out)"_s);
    }
    const bool killRclone = preferences->value(u"vtrel.killRcloneWithApp"_s, true).toBool();
    const QList<int> clients = steps.clients ? steps.clients() : QList<int>();
    bool jobsRunning = steps.hasRunningJobs && steps.hasRunningJobs();

    // Each extra window is asked in turn and has a few seconds to answer: one that does not answer
    // in time counts as running no jobs. Those that run jobs, and those not asked once one does, may have
    // runs to record when told to end.
    QList<int> mayRecord;
    for (int client : clients) {
        if (jobsRunning || !steps.askHasJobsRunning) {
            mayRecord << client;
            continue;
        }
        auto answer = std::make_shared<CommResponse>(CommResponse::failure(u"no answer"_s));
        auto ask
            = [ask = steps.askHasJobsRunning, client, answer]() -> QCoro::Task<> { *answer = co_await ask(client); };
        const bool answered = co_await finishesWithin(ask, steps.answerTimeoutMs);
        if (!answered) {
            appLogError(u"Quit: window "_s + QString::number(client) + u" did not answer in time"_s);
            continue;
        }
        if (!answer->ok()) {
            appLogError(u"Quit: asking window "_s + QString::number(client) + u" failed: "_s + answer->error);
            continue;
        }
        jobsRunning = answer->text.trimmed() == u"yes"_s;
        if (jobsRunning)
            mayRecord << client;
    }

    if (jobsRunning && steps.confirm) {
        const QString message = killRclone ? AppLocalizations::of(nullptr)->confirmQuitAppAndCancelAllActiveTransfers()
                                           : AppLocalizations::of(nullptr)->confirmCloseAppWhenJobsRunning();
        const bool confirmed = co_await steps.confirm(message);
        if (!confirmed)
            co_return true;
    }
    if (steps.broadcast)
        steps.broadcast(QLatin1StringView(CommMessage::terminate));
    QElapsedTimer sinceTerminate;
    sinceTerminate.start();
    // The runs this process follows: cancelled, they are stopped, recorded with what they did and their limits
    // given back; kept, they go on with their limits, and the next start follows them to their end.
    if (killRclone && steps.recordInterruptedRuns) {
        const bool recorded = co_await finishesWithin(steps.recordInterruptedRuns, steps.recordTimeoutMs);
        if (!recorded)
            appLogWarning(u"Quit: the interrupted runs were not all recorded in time"_s);
    } else if (!killRclone && steps.handOverRuns) {
        const bool handedOver = co_await finishesWithin(steps.handOverRuns, steps.recordTimeoutMs);
        if (!handedOver)
            appLogWarning(u"Quit: the runs that go on were not all written down in time"_s);
    }
    // Each extra window stops and records its own runs in the shared rclone before its link closes: rclone is
    // ended once they have, or once they had their time.
    if (killRclone && steps.clients && !mayRecord.isEmpty()) {
        const auto stillOpen = [&steps, &mayRecord] {
            const QList<int> open = steps.clients();
            return std::any_of(mayRecord.begin(), mayRecord.end(),
                               [&open](int client) { return open.contains(client); });
        };
        while (stillOpen() && sinceTerminate.elapsed() < steps.windowsEndTimeoutMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(windowEndPollMs));
        if (stillOpen())
            appLogWarning(u"Quit: an extra window did not record its runs in time"_s);
    }
    if (killRclone && steps.killRclone)
        co_await steps.killRclone();
    if (steps.exit)
        steps.exit();
    co_return false;
}

void quitApp(QSettings *preferences)
{
    processMainAppQuit(defaultQuitSteps(MainPage::instance()), preferences);
}

} // namespace shellwindow

#include "ShellWindow.moc"
