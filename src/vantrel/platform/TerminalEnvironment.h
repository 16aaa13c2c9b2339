#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What the terminal tab starts and with which environment, so that rclone typed there is the rclone
// and the configuration the application uses. Plain functions: each system's form is built and
// tested everywhere; which one is used is chosen at run time.
namespace platform {

enum class TerminalSystem { windows, posix };

// What the composition needs to know, found by the caller.
struct TerminalSetup
{
    QString home; // the user's home folder
    QString configPath; // rclone's configuration file ("" leaves RCLONE_CONFIG as it is)
    QString rcloneExecutable; // the rclone the application uses; a bare "rclone" or "rclone.exe" adds nothing
};

struct TerminalLaunch
{
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;

    bool operator==(const TerminalLaunch &) const = default;
};

// The shell's environment: the process's environment with the home folder (Windows: USERPROFILE,
// HOMEDRIVE as its first two characters and HOMEPATH as the rest; elsewhere HOME), RCLONE_CONFIG,
// and, for an rclone given by its path, that path as RCLONE_PATH and its folder appended to PATH
// (on Windows a differently cased "Path" is the same variable and keeps its name). Elsewhere the
// terminal type the screen model understands is set as well.
QMap<QString, QString> terminalEnvironment(QMap<QString, QString> base, const TerminalSetup &setup,
                                           TerminalSystem system);

// rclone's own default configuration file below a home folder.
QString defaultRcloneConfigPath(const QString &home, TerminalSystem system);

// Windows: the command shell, "cmd.exe" without arguments, in a console of its own.
TerminalLaunch windowsConsoleLaunch(const QMap<QString, QString> &environment);
// Elsewhere: the system shell, /bin/sh.
TerminalLaunch unixShellLaunch(const QMap<QString, QString> &environment);

TerminalSystem currentTerminalSystem();
TerminalLaunch terminalLaunch(const QMap<QString, QString> &environment, TerminalSystem system);

} // namespace platform
