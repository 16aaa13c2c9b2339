/*
 * Registers the program to start at login, as a registry value handled through reg on Windows and
 * as an autostart desktop entry elsewhere. The functions of the two namespaces build and parse
 * text; the class methods run the tool or touch the file. setup has to come first, because its
 * name, path and arguments are what enable writes and what isEnabled and renew compare against;
 * before that, the other methods answer without touching the system. An entry counts as enabled
 * only if it starts this same path with these same arguments.
 */
#include "platform/LaunchAtLogin.h"

#include "platform/ElevatedCommand.h"
#include "platform/ToolProcess.h"
#include "util/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int toolTimeoutMs = 10000;

// Runs a tool with a time-out; answers its exit code (-1 when it did not run or timed out) and its output.
QCoro::Task<std::pair<int, QString>> runTool(ToolCommand command)
{
    // The leading :: reaches the three-argument runTool; the plain name would find this
    // one-argument function first and look no further.
    const ToolResult result = co_await ::runTool(command.program, command.arguments, toolTimeoutMs);
    const int code = result.started && !result.timedOut ? result.exitCode : -1;
    co_return std::pair { code, decodeToolOutput(result.standardOutput + result.standardError) };
}

// A value of the string type in a desktop entry, with the file's escapes.
QString escapeEntryString(QString value)
{
    // The backslash has to be doubled first. Done last, it would also double the backslash just
    // added for a line break, and a reader would get a backslash and an n instead.
    return value.replace(u"\\"_s, u"\\\\"_s).replace(u"\n"_s, u"\\n"_s).replace(u"\t"_s, u"\\t"_s);
}

// A function rather than #ifdef blocks in the methods, so both forms are compiled on every system.
bool useWindowsForm()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}
} // namespace

QString WindowsLaunchAtLogin::runValue(const QString &appPath, const QStringList &arguments)
{
    QString nativePath = appPath;
    // Built on every system for the tests, so the separators are turned by hand.
    nativePath.replace(u'/', u'\\');
    QStringList parts { elevatedtools::quotedWindowsCommandLineArgument(nativePath) };
    for (const QString &argument : arguments)
        parts << elevatedtools::quotedWindowsCommandLineArgument(argument);
    return parts.join(u' ');
}

// The whole command line travels as one argument after /d. /f overwrites an existing value without
// asking; without it reg would wait at a prompt until the time-out.
ToolCommand WindowsLaunchAtLogin::enableCommand(const QString &appName, const QString &appPath,
                                                const QStringList &arguments)
{
    return { u"reg"_s,
             { u"add"_s, QLatin1StringView(runKey), u"/v"_s, appName, u"/t"_s, u"REG_SZ"_s, u"/d"_s,
               runValue(appPath, arguments), u"/f"_s } };
}

// /f again keeps reg from asking for confirmation, which nobody could answer here.
ToolCommand WindowsLaunchAtLogin::disableCommand(const QString &appName)
{
    return { u"reg"_s, { u"delete"_s, QLatin1StringView(runKey), u"/v"_s, appName, u"/f"_s } };
}

ToolCommand WindowsLaunchAtLogin::queryCommand(const QString &appName)
{
    return { u"reg"_s, { u"query"_s, QLatin1StringView(runKey), u"/v"_s, appName } };
}

bool WindowsLaunchAtLogin::parseQueryOutput(const QString &output, const QString &appName, const QString &expectedValue)
{
    // A value line reads "    <name>    REG_SZ    <data>"; the name itself may hold blanks.
    static const QString separator = u"    REG_SZ    "_s;
    for (const QString &rawLine : output.split(u'\n')) {
        const QString line = rawLine.trimmed();
        // The bare type name is searched, not the blanks around it. A value of type REG_EXPAND_SZ
        // does not contain it, so such a line is passed over.
        const qsizetype at = line.indexOf(separator.trimmed());
        // Skips lines without the type, such as the key's heading, and lines that start with it,
        // which leave no name.
        if (at <= 0)
            continue;
        const QString name = line.left(at).trimmed();
        const QString data = line.mid(at + separator.trimmed().size()).trimmed();
        // The first line with the right name decides. Case is ignored in both name and data, so a
        // path that differs only in case still counts as the same.
        if (name.compare(appName, Qt::CaseInsensitive) == 0)
            return data.compare(expectedValue, Qt::CaseInsensitive) == 0;
    }
    return false;
}

// The name goes into the file name unchanged, so enable, disable and the checks meet at the same
// file only while the name stays the same.
QString XdgLaunchAtLogin::autostartFilePath(const QString &appName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/"_s + appName
        + u".desktop"_s;
}

// The reserved characters decide whether quotes are needed, but just four of them also get a
// backslash. So a b becomes "a b", $x becomes "\$x", and 100% becomes 100%% without quotes.
QString XdgLaunchAtLogin::quoteExecArgument(const QString &argument)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    QString quoted;
    // An empty argument needs its quotes, or it would vanish when the parts are joined by blanks.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    else
        quoted = argument;
    // Field codes start with "%": a literal one is doubled.
    quoted.replace(u'%', u"%%"_s);
    return quoted;
}

// Exec passes through two layers, quoting first and file escapes second. A path /opt/a$b is quoted
// to "/opt/a\$b" and stands in the file as "/opt/a\\$b"; the session undoes the layers in reverse.
QByteArray XdgLaunchAtLogin::desktopEntry(const QString &appName, const QString &appPath, const QStringList &arguments)
{
    QStringList exec { quoteExecArgument(appPath) };
    for (const QString &argument : arguments)
        exec << quoteExecArgument(argument);
    // Exec is a string of the desktop-entry file: its own escapes come on top of the quoting.
    QString name = appName;
    // A line break would end the Name line and let the rest be read as a line of its own.
    name.replace(u'\n', u' ');
    // TryExec: once the program is gone (the package removed), the session skips the entry instead of
    // starting what is not there.
    const QString entry = u"[Desktop Entry]\nType=Application\nName="_s + name + u"\nTryExec="_s
        + escapeEntryString(appPath) + u"\nExec="_s + escapeEntryString(exec.join(u' '))
        + u"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"_s;
    return entry.toUtf8();
}

bool XdgLaunchAtLogin::entryStartsProgram(const QByteArray &entry, const QString &appName, const QString &appPath,
                                          const QStringList &arguments)
{
    // An entry the user switched off in the desktop's own settings counts as disabled.
    if (entry.contains("\nHidden=true") || entry.contains("\nX-GNOME-Autostart-enabled=false"))
        return false;
    // So does one that starts another copy of the program, such as the one of a build folder written before
    // the program was installed: enabling it again writes this program's path.
    QByteArray expectedExec;
    // The expected line is taken from a freshly built entry, so this check and desktopEntry cannot
    // drift apart in their quoting.
    for (const QByteArray &line : desktopEntry(appName, appPath, arguments).split('\n')) {
        if (line.startsWith("Exec="))
            expectedExec = line;
    }
    // Only the first Exec line is compared, byte for byte. Other lines, such as a missing TryExec
    // or one the user added, do not matter here.
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return line == expectedExec;
    }
    return false;
}

// Returns the very same bytes when there is nothing to add; renew relies on that to see whether a
// write is needed. Splitting and joining at line breaks keeps the other lines and a final break
// intact.
QByteArray XdgLaunchAtLogin::withTryExec(const QByteArray &entry, const QString &appPath)
{
    QList<QByteArray> lines = entry.split('\n');
    qsizetype execAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith("TryExec="))
            return entry;
        // Remembers the first Exec line but reads on, because a TryExec may still follow it.
        if (execAt < 0 && lines.at(i).startsWith("Exec="))
            execAt = i;
    }
    if (execAt < 0)
        return entry;
    // TryExec holds a plain path and no command line, so it gets the file's escapes but no
    // quoting.
    lines.insert(execAt, "TryExec=" + escapeEntryString(appPath).toUtf8());
    return lines.join('\n');
}

// The object is never deleted, so it stays valid while other static objects are destroyed at exit.
LaunchAtLogin &LaunchAtLogin::instance()
{
    static LaunchAtLogin *launcher = new LaunchAtLogin;
    return *launcher;
}

// An empty name leaves isSetUp false, so the object then behaves as if setup had not run.
void LaunchAtLogin::setup(const QString &appName, const QString &appPath, const QStringList &arguments)
{
    m_appName = appName;
    m_appPath = appPath;
    m_arguments = arguments;
}

QCoro::Task<bool> LaunchAtLogin::enable()
{
    if (!isSetUp())
        co_return false;
    if (useWindowsForm()) {
        const ToolCommand command = WindowsLaunchAtLogin::enableCommand(m_appName, m_appPath, m_arguments);
        const auto [code, output] = co_await runTool(command);
        co_return code == 0;
    }
    const QString path = XdgLaunchAtLogin::autostartFilePath(m_appName);
    // QSaveFile does not create folders. A failure here needs no check of its own, since opening
    // the file then fails too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the former entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        appLogError(u"Failed to write the autostart entry: "_s + file.errorString());
        co_return false;
    }
    file.write(XdgLaunchAtLogin::desktopEntry(m_appName, m_appPath, m_arguments));
    // commit also answers false when an earlier write failed, which is why the result of write is
    // not tested.
    co_return file.commit();
}

QCoro::Task<bool> LaunchAtLogin::disable()
{
    if (!isSetUp())
        co_return false;
    if (useWindowsForm()) {
        const ToolCommand command = WindowsLaunchAtLogin::disableCommand(m_appName);
        const auto [code, output] = co_await runTool(command);
        co_return code == 0;
    }
    const QString path = XdgLaunchAtLogin::autostartFilePath(m_appName);
    // A file that is not there counts as disabled, so a second call succeeds as well.
    co_return !QFile::exists(path) || QFile::remove(path);
}

QCoro::Task<bool> LaunchAtLogin::isEnabled()
{
    if (!isSetUp())
        co_return false;
    if (useWindowsForm()) {
        const ToolCommand command = WindowsLaunchAtLogin::queryCommand(m_appName);
        const auto [code, output] = co_await runTool(command);
        // reg ends with a code other than 0 when the value does not exist. When it does exist, its
        // data must still match the command line built from the current path and arguments.
        co_return code == 0
            && WindowsLaunchAtLogin::parseQueryOutput(output, m_appName,
                                                      WindowsLaunchAtLogin::runValue(m_appPath, m_arguments));
    }
    QFile file(XdgLaunchAtLogin::autostartFilePath(m_appName));
    if (!file.open(QIODevice::ReadOnly))
        co_return false;
    co_return XdgLaunchAtLogin::entryStartsProgram(file.readAll(), m_appName, m_appPath, m_arguments);
}

// True covers both "rewritten" and "nothing to do", including a missing or unreadable entry.
QCoro::Task<bool> LaunchAtLogin::renew()
{
    if (!isSetUp() || useWindowsForm())
        co_return true;
    QFile file(XdgLaunchAtLogin::autostartFilePath(m_appName));
    if (!file.open(QIODevice::ReadOnly))
        co_return true;
    const QByteArray entry = file.readAll();
    file.close();
    // Entries that are switched off or start another copy are left alone, so renewing cannot turn
    // them on again.
    if (!XdgLaunchAtLogin::entryStartsProgram(entry, m_appName, m_appPath, m_arguments))
        co_return true;
    const QByteArray renewed = XdgLaunchAtLogin::withTryExec(entry, m_appPath);
    // Once the line is there, later calls end here without writing.
    if (renewed == entry)
        co_return true;
    QSaveFile out(file.fileName());
    if (!out.open(QIODevice::WriteOnly)) {
        appLogError(u"Failed to write the autostart entry: "_s + out.errorString());
        co_return false;
    }
    out.write(renewed);
    co_return out.commit();
}
