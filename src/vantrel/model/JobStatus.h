#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

// The state of one rclone job ("job/status"). "id" is required.
struct JobStatus
{
    qint64 id = 0;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<bool> finished;
    std::optional<bool> success;
    std::optional<QString> error;
    std::optional<QString> group;
    std::optional<QJsonObject> output;

    static std::optional<JobStatus> fromJson(const QJsonObject &json, QString *error = nullptr);
    // Seen by tests: every key in field order, absent values as null, so a read answer is compared whole.
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const JobStatus &) const = default;
};

size_t qHash(const JobStatus &status, size_t seed = 0);
