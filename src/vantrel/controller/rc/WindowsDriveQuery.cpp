// The drive list of the machine where the selected connection's rclone runs. Its declarations stand with the
// drive type in platform/WindowsDrive.h; an external connection's drives are asked of rclone, so the query
// lives here, above the platform layer, beside the remote-control client it calls.
#include "controller/rc/API.h"
#include "model/DiskUsage.h"
#include "platform/WindowsDrive.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QList<WindowsDrive>> WindowsDrive::getDrives(bool isInternal)
{
    if (!isInternal)
        co_return co_await getDrivesOfExternalConnection();
#ifdef Q_OS_WIN
    co_return co_await getDrivesWithWindowsTools([](const QString &root) { return QDir(root).exists(); });
#else
    co_return getMountedVolumes();
#endif
}

// Asked of rclone letter by letter, one after another: a letter the machine lacks costs one refusal,
// which API::getDiskUsage logs.
QCoro::Task<QList<WindowsDrive>> WindowsDrive::getDrivesOfExternalConnection()
{
    QList<WindowsDrive> drives;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString name = QString(QChar(letter)) + u':';
        const std::optional<DiskUsage> usage = co_await API::getDiskUsage(name);
        if (!usage)
            continue;
        WindowsDrive drive { name, std::nullopt };
        if (usage->info().contains(u"Free"_s))
            drive.freeSpace = usage->info().value(u"Free"_s);
        drives.append(drive);
    }
    co_return drives;
}
