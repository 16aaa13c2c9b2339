#pragma once

#include <QString>

#include <functional>

class CommClient;
class CommServer;
class SecureSharedPreferences;

// The process-wide values of one window process, read by many parts without being passed around.
// The start order sets windowId and commClientAuthKey first, before anything else reads them; the
// rest is made on first use and kept until the process ends. Everything here is used from the
// process's one event loop; nothing locks it.
class Global
{
public:
    enum class Brightness { light, dark };

    Global() = delete;

    // 0 in the main window, 1 and up in an extra window.
    static inline int windowId = 0;
    // The comm link key: made at each start in the main window, taken from the environment variable
    // commKeyVariable in an extra window (never its command line, which every local account can read).
    // A secret: never write it to the log.
    static inline QString commClientAuthKey;
    // Light until the root view's first build decides; read when rclone's coloured output is shown.
    static inline Brightness brightness = Brightness::light;

    // The comm link's fixed default port; a main window whose port is taken binds a later one.
    static constexpr quint16 defaultCommPort = 45781;
    // The comm link's port: the default in the main window until its server has bound one (then the
    // bound port), the port from the command line in an extra window, the stored "serverPort" in a
    // second instance.
    static inline quint16 commPort = defaultCommPort;
    // This process's comm server (started by the main window only) and comm client (connected by an
    // extra window only), made on first use with commPort.
    static CommServer &commServer();
    static CommClient &commClient();

    // Values the start order reads once.
    // The application's version text, shown after the product name in the window title.
    static inline QString appVersion;
    // The secure storage opened at start; shared by the app lock and the settings.
    static inline SecureSharedPreferences *securePreferences = nullptr;
    // The app lock is on and a password is stored.
    static inline bool appLockActive = false;
    // The main window went to the tray while the lock was active: showing it asks first.
    static inline bool lockedInTray = false;

    // This run's identifier: 8 lower-case hexadecimal digits from a random UUID; new in every process.
    static QString sessionId();
    // A private folder in the system's temporary directory, made on first use and removed by exitApp.
    static QString tempFolder();
    // Whether tempFolder() has been made in this process.
    static bool hasTempFolder();

    // A new comm link key: base-36 text (digits and lower-case letters) from the system's secure source.
    static QString makeCommClientAuthKey();
    // The environment variable through which the main window hands an extra window the comm link key.
    static inline const QString commKeyVariable = QStringLiteral("VANTREL_COMM_KEY");
    // The key handed over in this process's environment, removed from it so that no program this window
    // starts inherits it; empty when none was given.
    static QString takeCommKeyFromEnvironment();

    // The preference key of this window's selected connection.
    static QString selectedConnectionKey();
    // The preference key of an explorer panel's tabs (0 the left, 1 the right panel).
    static QString panelTabsKey(int panelIndex);

private:
    static QString windowKeySuffix();
};

// Ends the process with the code after removing Global::tempFolder() and everything in it; a
// failure to remove it is ignored. Every planned end of a window process goes through here.
[[noreturn]] void exitApp(int code);

// Work exitApp does first, in the order the steps were set (ending the processes this one leads,
// such as the terminal's shell). Setting a step again under its name replaces it. UI thread.
void setExitStep(const QString &name, std::function<void()> step);
