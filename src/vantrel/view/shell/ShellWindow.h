#pragma once

#include "util/comm/CommPendingAnswer.h"

#include <QList>
#include <QProcessEnvironment>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;
class QWidget;

// The window functions of the shell: the main window's placement per arrangement of displays, the
// close of a window after the one-time notice that the application keeps running, extra windows as
// processes of the same executable, and the quit sequence of the main window.
namespace shellwindow {

// The visible areas of the system's displays, in the system's order.
QList<QRectF> displayAreas();
// Stores the window's placement under the key of the current displays (main window only).
void saveWindowPositionAndSizeToPrefs(QWidget *window, QSettings &preferences);
// Applies the stored placement for the current displays, else the default; answers whether a
// stored one was applied. Hides the window instead of showing it when startHidden is set; where the desktop
// has no tray, shows it minimised instead and says why once.
bool restoreWindowPositionAndSizeFromPrefs(QWidget *window, QSettings &preferences, bool startHidden);

// Whether this window is the last one shown: in the main window, no extra window is connected; in
// an extra window, the main window counts one visible window.
QCoro::Task<bool> isLastWindow();
// Shows the notice that the application keeps running in the tray, once ("tray_already_warned"),
// when this is the last window. canShowTray false (no tray host on this desktop): nothing is shown,
// since closing the main window then quits. Answers true.
QCoro::Task<bool> trayNotice(QWidget *context, QSettings &preferences, bool canShowTray);
// Closes this window: the main window hides (the tray icon set up first, the app lock armed), or,
// where the desktop has no tray, starts the quit sequence as the tray's Exit does; an extra
// window records the runs it follows as interrupted, as a quit does, then ends its process (which tells
// the main window "child_closing:<id>").
QCoro::Task<> closeWindow(QWidget *window, QSettings *preferences);
// How a closed extra window ends its event loop (QCoreApplication::exit unless a test sets one).
inline std::function<void(int code)> endEventLoop;
// Whether the desktop shows tray icons (the system's answer unless a test sets one).
inline std::function<bool()> trayHostAvailable;
bool trayAvailable();

// The arguments that start an extra window: "--client-window-standalone <id> <port>".
QStringList clientWindowArguments(int windowId, quint16 commPort);
// The environment it starts with: this process's, with the comm key in Global::commKeyVariable.
QProcessEnvironment clientWindowEnvironment(const QString &commKey);
// Starts the next extra window (ids from 1 upward in this process); answers its id, or -1 when the
// process could not be started (logged).
int createClientWindow();
// How extra windows are started; tests replace it. Answers whether the process started.
inline std::function<bool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)>
    launchProcess;
// Seen by tests: the ids count up for the whole process; each test starts again from 1.
void resetNextWindowId();

// What the quit sequence needs from the world; each has a default.
struct QuitSteps
{
    // Jobs running in this process.
    std::function<bool()> hasRunningJobs;
    // The connected extra windows and the question to one of them.
    std::function<QList<int>()> clients;
    std::function<QCoro::Task<CommResponse>(int client)> askHasJobsRunning;
    std::function<void(const QString &)> broadcast;
    // The final upload of the usage statistics.
    std::function<QCoro::Task<>()> sendUsageData;
    // The confirmation when jobs run: answers true to quit.
    std::function<QCoro::Task<bool>(QString message)> confirm;
    // The quit that cancels every transfer: stops the runs still followed, records them as interrupted by the
    // quit and gives their limits back, before rclone is ended.
    std::function<QCoro::Task<>()> recordInterruptedRuns;
    // The quit that keeps rclone running: the runs go on, written down for the next start to follow them.
    std::function<QCoro::Task<>()> handOverRuns;
    std::function<QCoro::Task<>()> killRclone;
    std::function<void()> exit;
    // Limits: the usage upload, and the answer of each extra window.
    int uploadTimeoutMs = 3000;
    int answerTimeoutMs = 2000;
    // The stop and recording of the interrupted runs (each stop waits for rclone's end of its job).
    int recordTimeoutMs = 15000;
    // From "terminate" on, how long the quit that ends rclone waits for the extra windows that may run jobs to
    // record theirs and close their links (each has the comm link's recordTimeoutMs for its runs).
    int windowsEndTimeoutMs = 17000;
};
// The steps of the running application.
QuitSteps defaultQuitSteps(QWidget *context);
// The quit sequence; answers true when it was abandoned (the user kept the application).
QCoro::Task<bool> processMainAppQuit(QuitSteps steps, QSettings *preferences);
// The quit sequence of the running application (the tray's Exit), with the main page as its context.
void quitApp(QSettings *preferences);

} // namespace shellwindow
