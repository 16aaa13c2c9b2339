#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// One system metadata name of a backend, as rclone describes it in "MetadataInfo".
struct MetadataItem
{
    std::optional<QString> help;
    std::optional<QString> type;
    std::optional<QString> example;

    bool operator==(const MetadataItem &) const = default;

    // Each of "Help", "Type" and "Example" must be a text or null; otherwise nothing is answered.
    static std::optional<MetadataItem> fromJson(const QJsonValue &value);
};

// rclone's "MetadataInfo" block of an "operations/fsinfo" answer. The application only checks it;
// it keeps nothing of it.
struct MetadataInfo
{
    std::optional<QMap<QString, MetadataItem>> system;
    std::optional<QString> help;

    bool operator==(const MetadataInfo &) const = default;

    // "System", when present and not null, must be an object of metadata items; "Help" a text or null.
    static std::optional<MetadataInfo> fromJson(const QJsonValue &value);
};
