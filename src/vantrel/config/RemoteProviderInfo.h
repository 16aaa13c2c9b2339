#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tab of the new-remote catalogue that a provider belongs to. Unknown marks the generic rows made for
// backends the table does not list.
enum class RemoteCategory { Virtual, Servers, Personal, Business, S3Compatible, Unknown };

// "virtual", "servers", "personal", "business", "s3_compatible", "unknown".
QString remoteCategoryName(RemoteCategory category);

// One storage offer of the new-remote catalogue: which rclone backend it is made with, how to find it again
// from a remote's configuration (name), and how the remote form presents it.
struct RemoteProviderInfo
{
    QString displayName;
    // The rclone backend, spelled as rclone's own catalogue names it ("s3", "google cloud storage").
    QString baseProvider;
    // The key: rclone's "provider" value for S3 vendors ("AWS"), otherwise a lower-case key.
    QString name;
    RemoteCategory category = RemoteCategory::Unknown;
    // Options the form shows first, in this order; "option=value" fixes the option to that value.
    QStringList necessaryOptions;
    // Set up with rclone's interactive configuration in a console rather than the option form.
    bool isCLIType = false;
    bool allOptionsAdvanced = false;
    // Options whose value names another remote and a path in it.
    QStringList remoteRefOptions;

    bool operator==(const RemoteProviderInfo &) const = default;
};

// The built-in provider table in the catalogue's order. Built on first use, never changed afterwards, so it
// may be read from any thread.
const QList<RemoteProviderInfo> &remoteProviderInfoList();

// The row whose name is exactly `name`; otherwise a generic row of category Unknown whose display name,
// base provider and name are all `name`.
RemoteProviderInfo getRemoteProviderInfoByName(const QString &name);

// The display name of the row whose name is exactly `name`; otherwise `name` itself.
QString getDisplayNameRemoteProviderInfoList(const QString &name);
