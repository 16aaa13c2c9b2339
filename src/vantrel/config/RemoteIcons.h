#pragma once

#include <QHash>
#include <QString>

// Which picture stands for a remote. Pictures live in the application's resources under
// ":/assets/images/remote_icons/"; the tables hold file names inside that folder, and the lookups answer
// full resource paths, never an empty one: the local-disk picture stands in for anything unknown.
// The tables are built on first use and never change, so everything here may be called from any thread.
class RemoteIcons
{
public:
    // rclone backend type (lower case) to file; "local" is everyone's fallback.
    static const QHash<QString, QString> &typeIcons();
    // S3 and Koofr vendor, by the display name of its provider-table row, to file.
    static const QHash<QString, QString> &providerIcons();

    static QString resourcePath(const QString &fileName);
    static QString localIconPath();

    // The picture of one remote. `provider` is its "provider" option, null or empty when it has none.
    static QString iconPath(const QString &remoteName, const QString &remoteType, bool isLocal,
                            const QString &provider);
    // The picture of a backend type name, for views that know a type but have no remote.
    static QString iconPathForType(const QString &typeName);
};
