#include "controller/API.h"
#include "model/DiskUsage.h"
#include "platform/WindowsDrive.h"

using namespace Qt::Literals::StringLiterals;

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
