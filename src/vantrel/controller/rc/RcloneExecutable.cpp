#include "controller/rc/RcloneExecutable.h"

#include "platform/PackagedProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace rcloneexecutable {

QString configuredPath(QSettings &preferences)
{
    return preferences.value(u"vtrel.rcloneLocation"_s).toString();
}

QString resolve(const QString &savedPath)
{
    if (!savedPath.isEmpty() && QFileInfo(savedPath).isFile())
        return savedPath;
    const QString beside = besideApplication();
#ifdef Q_OS_LINUX
    // Linux installs rclone as a package; the search path is where it lives.
    if (!QFileInfo(beside).isFile()) {
        const QString onPath = QStandardPaths::findExecutable(u"rclone"_s);
        if (!onPath.isEmpty())
            return onPath;
    }
#endif
    return beside;
}

QString besideApplication()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + u"/rclone.exe"_s;
#else
    return QCoreApplication::applicationDirPath() + u"/rclone"_s;
#endif
}

bool isUpdatedBySystem(const QString &executable)
{
#ifdef Q_OS_WIN
    // There the update runs elevated: a program in the system's folders is updated as well.
    Q_UNUSED(executable);
    return false;
#else
    if (!QFileInfo(executable).isFile())
        return false;
    return platform::isOwnedBySystemPackage(executable) || !platform::canReplaceProgram(executable);
#endif
}

} // namespace rcloneexecutable
