#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The process entry of every window: the main window (window id 0) or an extra window started
// with "--client-window-standalone <id> <port> <key>". Runs the start order and the event loop;
// never returns except through exitApp.
int vantrelMain(int argc, char *argv[]);

// What the command line says (the arguments after the executable).
struct StartArguments
{
    int windowId = 0;
    // The main window's comm port on an extra window's command line.
    std::optional<quint16> commPort;
    // The comm key given to an extra window. A secret: never logged.
    QString key;
    bool clearPreferences = false;
    bool skipSingleInstance = false;

    bool isMainWindow() const { return windowId == 0; }
};

// Reads the command line; nothing (with the reason) when an extra window's arguments are missing
// or are not decimal numbers (the process then ends with code 1).
std::optional<StartArguments> parseStartArguments(const QStringList &arguments, QString *error = nullptr);
