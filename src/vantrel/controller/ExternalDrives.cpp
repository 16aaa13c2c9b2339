#include "controller/ApiRequest.h"
#include "model/DiskUsage.h"
#include "platform/WindowsDrive.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// rclone's "core/du" for one directory of the selected connection's machine; none on any failure.
QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir)
{
    const QJsonObject body { { u"dir"_s, dir } };
    const ApiResponse response = co_await ApiRequest::post(u"core/du"_s, body);
    if (!response.ok())
        co_return std::nullopt;
    QString error;
    const auto object = ApiRequest::decodeObject(response.body, &error);
    if (!object)
        co_return std::nullopt;
    co_return DiskUsage::fromJson(*object);
}

} // namespace

// Asked of rclone letter by letter, one after another: a letter the machine lacks costs one refusal.
QCoro::Task<QList<WindowsDrive>> WindowsDrive::getDrivesOfExternalConnection()
{
    QList<WindowsDrive> drives;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString name = QString(QChar(letter)) + u':';
        const std::optional<DiskUsage> usage = co_await getDiskUsage(name);
        if (!usage)
            continue;
        WindowsDrive drive { name, std::nullopt };
        if (usage->info().contains(u"Free"_s))
            drive.freeSpace = usage->info().value(u"Free"_s);
        drives.append(drive);
    }
    co_return drives;
}
