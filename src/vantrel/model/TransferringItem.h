#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

// One file in transfer, an element of the "transferring" list of rclone's "core/stats". A value.
struct TransferringItem
{
    std::optional<qint64> bytes;
    std::optional<qint64> eta;
    std::optional<QString> group;
    QString name;
    std::optional<qint64> percentage;
    qint64 size = 0;
    std::optional<double> speed;
    std::optional<double> speedAvg;
    bool isWaiting = false;

    // "name" and "size" are required; a wrong type anywhere answers nothing with the reason in *error.
    static std::optional<TransferringItem> fromJson(const QJsonObject &json, QString *error = nullptr);
    QString toString() const;
    // Seen by tests: the record written back, to compare it whole with what rclone sent; the application
    // only reads these records. Every key in field order, absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const TransferringItem &) const = default;
};

size_t qHash(const TransferringItem &item, size_t seed = 0);
