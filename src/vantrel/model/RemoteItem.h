#pragma once

#include "model/RemoteFsInfo.h"

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The remote type of the iCloud Photos library.
inline constexpr QLatin1StringView kICloudRemoteType { "lumafold" };

// One storage root: a remote configured in rclone, a local file-system root ("/" or a drive root such
// as "C:/", type "local"), or the iCloud Photos library (name and type "lumafold"). A plain value.
// The icon is not held here: the core never touches images; views take it from the remote's type.
struct RemoteItem
{
    RemoteItem() = default;
    RemoteItem(QString name, QString type)
        : remoteName(std::move(name))
        , remoteType(std::move(type))
    {
    }

    QString remoteName;
    QString remoteType;
    bool isLocal = false;
    QString path;
    std::optional<QString> provider;
    std::optional<QVariantMap> options;
    std::optional<QString> displayName;
    std::optional<RemoteFsInfo> fsInfo;

    static RemoteItem createSynthetic(const QString &displayName);

    // The value of one of rclone's options of the remote; an invalid QVariant when absent.
    QVariant getOption(const QString &name) const;

    // A flag of the remote's features; nothing while the features are unknown or lack the flag.
    std::optional<bool> getFeature(const QString &name) const;
    // The hash types of the remote; empty while unknown.
    QStringList getHashes() const;

    QString toString() const;

    // Equality covers name, type, path, local flag and provider; options and display name do not count.
    friend bool operator==(const RemoteItem &a, const RemoteItem &b)
    {
        return a.remoteName == b.remoteName && a.remoteType == b.remoteType && a.path == b.path
            && a.isLocal == b.isLocal && a.provider == b.provider;
    }
};

size_t qHash(const RemoteItem &item, size_t seed = 0);
