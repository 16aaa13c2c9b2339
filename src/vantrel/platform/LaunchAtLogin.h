#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// One command for a Windows tool: the program and its argument list (never a shell string).
struct ToolCommand
{
    QString program;
    QStringList arguments;

    bool operator==(const ToolCommand &) const = default;
};

// The Windows form of launch at login: a value under the user's Run key of the registry, read
// and written with reg.exe. Plain functions so that they are tested everywhere.
namespace WindowsLaunchAtLogin {
inline constexpr char runKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The command line the Run value holds: the quoted native path, then each argument quoted.
QString runValue(const QString &appPath, const QStringList &arguments);
ToolCommand enableCommand(const QString &appName, const QString &appPath, const QStringList &arguments);
ToolCommand disableCommand(const QString &appName);
ToolCommand queryCommand(const QString &appName);
// Whether reg's query output holds the value appName with exactly the expected command line.
bool parseQueryOutput(const QString &output, const QString &appName, const QString &expectedValue);
} // namespace WindowsLaunchAtLogin

// The XDG form: a desktop entry in $XDG_CONFIG_HOME/autostart.
namespace XdgLaunchAtLogin {
QString autostartFilePath(const QString &appName);
// The desktop entry, with Exec quoted by the desktop-entry quoting rules so that
// no path or argument can change what is run.
QByteArray desktopEntry(const QString &appName, const QString &appPath, const QStringList &arguments);
QString quoteExecArgument(const QString &argument);
// Whether an autostart entry starts appPath with the arguments at login: not switched off, and its Exec
// line the one desktopEntry writes for them.
bool entryStartsProgram(const QByteArray &entry, const QString &appName, const QString &appPath,
                        const QStringList &arguments);
// The entry with a TryExec line for appPath before its Exec line, when it has none; every other line as it was,
// so the user's own additions (a start delay, a comment) stay.
QByteArray withTryExec(const QByteArray &entry, const QString &appPath);
} // namespace XdgLaunchAtLogin

// Registration of the application to start at the user's login, for the system this runs on.
// Set up once by the start order; the settings page enables and disables the entry.
class LaunchAtLogin
{
public:
    static LaunchAtLogin &instance();

    void setup(const QString &appName, const QString &appPath, const QStringList &arguments = {});
    bool isSetUp() const { return !m_appName.isEmpty(); }
    QCoro::Task<bool> enable();
    QCoro::Task<bool> disable();
    QCoro::Task<bool> isEnabled();
    // An enabled XDG entry of an earlier version, which lacks TryExec, gets that line and keeps all of its own;
    // any other entry is left as it is. False only when a rewrite failed.
    QCoro::Task<bool> renew();

private:
    LaunchAtLogin() = default;
    QString m_appName;
    QString m_appPath;
    QStringList m_arguments;
};
