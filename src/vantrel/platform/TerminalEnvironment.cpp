/*
 * Builds the environment and the start command of a terminal as plain values. terminalEnvironment
 * changes its own copy of the base map and takes the target system as a parameter, so the Windows
 * form can be built on any machine; terminalLaunch then pairs a finished map with that system's
 * shell. Only currentTerminalSystem depends on the platform of the build.
 */
#include "platform/TerminalEnvironment.h"

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// The folder of an executable path, by the separators of the system the path belongs to.
QString parentFolder(const QString &path, TerminalSystem system)
{
    // Windows accepts both separators, so the later one counts: "C:/tools\rclone.exe" gives
    // "C:/tools". Elsewhere a backslash is an ordinary character of a file name.
    const qsizetype slash = system == TerminalSystem::windows
        ? std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'))
        : path.lastIndexOf(u'/');
    // A name without a separator has no folder, and the empty result makes terminalEnvironment
    // leave PATH alone.
    if (slash < 0)
        return {};
    // "/rclone" gives "/"; cutting at the slash would leave an empty string, which means no
    // folder.
    if (slash == 0)
        return path.left(1);
    // "C:\rclone.exe" keeps its root: "C:\".
    if (system == TerminalSystem::windows && slash == 2 && path.at(1) == u':')
        return path.left(3);
    return path.left(slash);
}

// The name under which the environment holds PATH: on Windows the case does not matter.
QString pathKey(const QMap<QString, QString> &environment, TerminalSystem system)
{
    if (system == TerminalSystem::windows) {
        // The map's keys are case-sensitive, so inserting "PATH" beside an inherited "Path" would
        // make two entries of one variable.
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            if (it.key().compare(u"PATH"_s, Qt::CaseInsensitive) == 0)
                return it.key();
        }
    }
    return u"PATH"_s;
}

} // namespace

QMap<QString, QString> terminalEnvironment(QMap<QString, QString> base, const TerminalSetup &setup,
                                           TerminalSystem system)
{
    if (system == TerminalSystem::windows) {
        base.insert(u"USERPROFILE"_s, setup.home);
        // "C:\Users\me" is split into "C:" and "\Users\me".
        base.insert(u"HOMEDRIVE"_s, setup.home.left(2));
        base.insert(u"HOMEPATH"_s, setup.home.mid(2));
    } else {
        // An empty home keeps the inherited HOME.
        if (!setup.home.isEmpty())
            base.insert(u"HOME"_s, setup.home);
        base.insert(u"TERM"_s, u"xterm-256color"_s);
    }
    if (!setup.configPath.isEmpty())
        base.insert(u"RCLONE_CONFIG"_s, setup.configPath);

    const QString &executable = setup.rcloneExecutable;
    if (!executable.isEmpty() && executable != u"rclone"_s && executable != u"rclone.exe"_s) {
        const QString folder = parentFolder(executable, system);
        if (!folder.isEmpty()) {
            const QString key = pathKey(base, system);
            const QString separator = system == TerminalSystem::windows ? u";"_s : u":"_s;
            const QString existing = base.value(key);
            // Without a PATH the folder stands alone: a leading separator would add an empty
            // entry, which POSIX shells read as the current folder.
            base.insert(key, existing.isEmpty() ? folder : existing + separator + folder);
        }
        base.insert(u"RCLONE_PATH"_s, executable);
    }
    return base;
}

QString defaultRcloneConfigPath(const QString &home, TerminalSystem system)
{
    if (system == TerminalSystem::windows)
        return home + u"\\AppData\\Roaming\\rclone\\rclone.conf"_s;
    return home + u"/.config/rclone/rclone.conf"_s;
}

TerminalLaunch windowsConsoleLaunch(const QMap<QString, QString> &environment)
{
    return TerminalLaunch { u"cmd.exe"_s, {}, environment };
}

TerminalLaunch unixShellLaunch(const QMap<QString, QString> &environment)
{
    return TerminalLaunch { u"/bin/sh"_s, {}, environment };
}

TerminalSystem currentTerminalSystem()
{
#ifdef Q_OS_WIN
    return TerminalSystem::windows;
#else
    return TerminalSystem::posix;
#endif
}

TerminalLaunch terminalLaunch(const QMap<QString, QString> &environment, TerminalSystem system)
{
    return system == TerminalSystem::windows ? windowsConsoleLaunch(environment) : unixShellLaunch(environment);
}

} // namespace platform
