#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

// One file that rclone has finished with, an element of "core/transferred". Every field may be absent.
struct TransferredItem
{
    std::optional<QString> error;
    std::optional<QString> name;
    std::optional<qint64> size;
    std::optional<qint64> bytes;
    std::optional<bool> checked;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;
    std::optional<QString> group;

    static std::optional<TransferredItem> fromJson(const QJsonObject &json, QString *error = nullptr);
    // Seen by tests: every key in field order, absent values as null, so a read answer is compared whole.
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    // Average speed of the finished file in bytes per second; 0 when it cannot be told or the file took
    // under 0.1 s. A time that is not ISO-8601 sets *ok false (and answers 0).
    double getSpeed(bool *ok = nullptr) const;

    bool operator==(const TransferredItem &) const = default;
};

size_t qHash(const TransferredItem &item, size_t seed = 0);

// Milliseconds since the epoch of an ISO-8601 time as QDateTime reads it (Qt::ISODateWithMs); none when the
// text is not such a time. The form rclone writes is read without the time-zone database.
std::optional<qint64> msecsOfIsoTime(const QString &text);
