#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the application keeps of rclone's "operations/fsinfo" answer for a remote: its features
// (like "PublicLink", "About") and its hash types. Either is absent when rclone did not send it.
struct RemoteFsInfo
{
    std::optional<QMap<QString, bool>> features;
    std::optional<QStringList> hashes;

    bool operator==(const RemoteFsInfo &) const = default;

    // Checks the types of the whole answer; a value of an unexpected type makes the answer unusable
    // and nothing is answered (the remote then has no file-system information).
    static std::optional<RemoteFsInfo> fromJson(const QJsonObject &answer);
};
