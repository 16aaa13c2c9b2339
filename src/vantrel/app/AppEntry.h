#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class CommServer;
class QSettings;
struct SettingsState;

// The process entry of every window: the main window (window id 0) or an extra window started
// with "--client-window-standalone <id> <port>" and the comm key in its environment (Global::commKeyVariable).
// Runs the start order and the event loop;
// never returns except through exitApp.
int vantrelMain(int argc, char *argv[]);

// What the command line says (the arguments after the executable).
struct StartArguments
{
    int windowId = 0;
    // The main window's comm port on an extra window's command line.
    std::optional<quint16> commPort;
    bool clearPreferences = false;
    bool skipSingleInstance = false;
    // "--help" or "-h": the switches are printed and nothing starts.
    bool showHelp = false;

    bool isMainWindow() const { return windowId == 0; }
};

// Reads the command line; nothing (with the reason) when an extra window's arguments are missing
// or are not decimal numbers (the process then ends with code 1).
std::optional<StartArguments> parseStartArguments(const QStringList &arguments, QString *error = nullptr);

// What "vantrel --help" prints: the switches the manual page lists, one a line.
QString commandLineHelp();

// The application's name, its version and its application id, which names its desktop entry and its metainfo
// and is the window's application id under Wayland; and the icon every window carries. After the application
// object is made.
void setApplicationIdentity();

// The start order's steps that the command line and the settings can leave out.
// Step 2: whether this process asks if a main window runs already; not an extra window, and not a
// start with "--password-command".
bool checksSingleInstance(const StartArguments &arguments);
// Step 8: NAS discovery, unless "vtrel.autoDetectSynologyNAS" reads false (absent starts it).
void startSynologyDiscoveryIfWanted(const QSettings &preferences);
// Five seconds after the UI (main window): the web server, when it is enabled and has a password.
void startWebServerIfEnabled(const SettingsState &settings);
// Step 5 (main window): an extra window that closes has handed its runs over; this window takes them over
// each time one says so ("child_closing:").
void followClosedWindows(CommServer &server);
