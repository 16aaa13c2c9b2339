/*
 * Collects the configuration file, the rclone program and the process environment from which a
 * terminal shell's launch is composed. prepareTerminalLaunch() awaits the two detections one after
 * the other and hands their results to the platform functions. Each detection tries its sources in
 * a fixed order and logs the path it settled on.
 */
#include "controller/TerminalSetup.h"

#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/mounts/MountService.h"
#include "controller/rc/API.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"

#include <QFileInfo>
#include <QProcessEnvironment>

using namespace Qt::Literals::StringLiterals;

namespace terminalsetup {

QCoro::Task<QString> detectRcloneBinaryPath()
{
    const QString saved = loadRcloneSettings(PreferenceStore::instance()).rclonePath.trimmed();
    QString path = co_await EmbeddedRcloneManager::getRcloneExecutablePath(saved);
    if (path.isEmpty()) {
        // A bare program name leaves it to the shell to find rclone on its search path.
        path = platform::currentTerminalSystem() == platform::TerminalSystem::windows ? u"rclone.exe"_s : u"rclone"_s;
        appLogError(u"detectRcloneBinaryPath failed: no rclone found"_s);
    }
    appLog(u"debug"_s, u"detectRcloneBinaryPath: resolved path = "_s + path);
    co_return path;
}

QCoro::Task<QString> detectRcloneConfig(QString home)
{
    const QString reported = co_await API::getConfigPath();
    // The path comes from the rclone that answers the call, so it counts only if it names a file
    // on this machine.
    if (!reported.isEmpty() && QFileInfo(reported).isFile()) {
        appLog(u"debug"_s, u"Using config path from rclone rc: "_s + reported);
        co_return reported;
    }
    const QString saved = loadRcloneSettings(PreferenceStore::instance()).configPath.trimmed();
    if (!saved.isEmpty() && QFileInfo(saved).isFile()) {
        appLog(u"debug"_s, u"Using saved config path: "_s + saved);
        co_return saved;
    }
    // Unlike the two sources before it, this path is returned without a check that the file
    // exists.
    const QString fallback = platform::defaultRcloneConfigPath(home, platform::currentTerminalSystem());
    appLog(u"debug"_s, u"Using fallback config path: "_s + fallback);
    co_return fallback;
}

QCoro::Task<platform::TerminalLaunch> prepareTerminalLaunch()
{
    const QString home = detectHomeDir();
    const QString configPath = co_await detectRcloneConfig(home);
    const QString executable = co_await detectRcloneBinaryPath();
    QMap<QString, QString> base;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The composed environment starts from all the variables of this process, copied into the map
    // type that terminalEnvironment() is given.
    for (const QString &key : environment.keys())
        base.insert(key, environment.value(key));
    const platform::TerminalSystem system = platform::currentTerminalSystem();
    const platform::TerminalSetup setup { home, configPath, executable };
    co_return platform::terminalLaunch(platform::terminalEnvironment(base, setup, system), system);
}

} // namespace terminalsetup
