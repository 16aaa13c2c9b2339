#pragma once

#include "model/TransferringItem.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

// rclone's statistics of one group ("core/stats"). Every field may be absent; the default value (all
// absent) is what a failed statistics query answers. A value.
struct StatsItem
{
    std::optional<qint64> bytes;
    std::optional<qint64> checks;
    std::optional<qint64> deletedDirs;
    std::optional<qint64> deletes;
    std::optional<double> elapsedTime;
    std::optional<qint64> errors;
    std::optional<qint64> eta;
    std::optional<bool> fatalError;
    std::optional<qint64> renames;
    std::optional<bool> retryError;
    std::optional<qint64> serverSideCopies;
    std::optional<qint64> serverSideCopyBytes;
    std::optional<qint64> serverSideMoveBytes;
    std::optional<qint64> serverSideMoves;
    std::optional<double> speed;
    std::optional<qint64> totalBytes;
    std::optional<qint64> totalChecks;
    std::optional<qint64> totalTransfers;
    std::optional<double> transferTime;
    std::optional<QList<TransferringItem>> transferring;
    std::optional<qint64> transfers;
    std::optional<QString> lastError;

    static std::optional<StatsItem> fromJson(const QJsonObject &json, QString *error = nullptr);
    QString toString() const;
    // Seen by tests: the record written back, to compare it whole with what rclone sent; the application
    // only reads these records. Every key in field order, absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const StatsItem &) const = default;
};

size_t qHash(const StatsItem &item, size_t seed = 0);
