#pragma once

#include "db/Record.h"

#include <qcoro/qcorotask.h>

// A saved mount configuration with its last known state (table "mounts"). The operations never
// pass a failure on: the insert answers -1, the queries an empty list or none, the changes nothing.
class Mount : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<QString> rcloneInfo { 1, "rcloneInfo" };
    static constexpr Field<QString> remoteName { 2, "remoteName" };
    static constexpr Field<QString> remotePath { 3, "remotePath" };
    static constexpr Field<QString> mountPoint { 4, "mountPoint" };
    static constexpr Field<QString> mountCmdType { 5, "mountCmdType" };
    static constexpr Field<QString> volumeName { 6, "volumeName" };
    static constexpr Field<qint64> networkMode { 7, "networkMode" };
    static constexpr Field<qint64> allowOther { 8, "allowOther" };
    static constexpr Field<qint64> allowNonEmpty { 9, "allowNonEmpty" };
    static constexpr Field<QString> vfsCacheMode { 10, "vfsCacheMode" };
    static constexpr Field<QString> vfsCacheMaxSize { 11, "vfsCacheMaxSize" };
    static constexpr Field<QString> vfsCacheMaxAge { 12, "vfsCacheMaxAge" };
    static constexpr Field<QString> vfsDirCacheTime { 13, "vfsDirCacheTime" };
    static constexpr Field<QString> cacheDir { 14, "cacheDir" };
    static constexpr Field<QString> customFlags { 15, "customFlags" };
    static constexpr Field<QString> mountOptJson { 16, "mountOptJson" };
    static constexpr Field<QString> vfsOptJson { 17, "vfsOptJson" };
    static constexpr Field<qint64> readOnly { 18, "readOnly" };
    static constexpr Field<QString> vfsFilePerms { 19, "vfsFilePerms" };
    static constexpr Field<QString> vfsDirPerms { 20, "vfsDirPerms" };
    static constexpr Field<QString> status { 21, "status" };
    static constexpr Field<QString> lastError { 22, "lastError" };
    static constexpr Field<qint64> autoMount { 23, "autoMount" };

    static constexpr FieldSpec fieldList[]
        = { id,          rcloneInfo,  remoteName,    remotePath,   mountPoint,      mountCmdType,   volumeName,
            networkMode, allowOther,  allowNonEmpty, vfsCacheMode, vfsCacheMaxSize, vfsCacheMaxAge, vfsDirCacheTime,
            cacheDir,    customFlags, mountOptJson,  vfsOptJson,   readOnly,        vfsFilePerms,   vfsDirPerms,
            status,      lastError,   autoMount };
    static_assert(fieldsInOrder(fieldList));

    // Every field unset except status, which starts "configured".
    Mount();
    QString toString() const;

    static QCoro::Task<qint64> insert(Mount mount);
    // Both answer whether the database took the change (a refusal is also logged).
    static QCoro::Task<DbStatus> update(Mount mount);
    static QCoro::Task<DbStatus> remove(qint64 mountId);
    static QCoro::Task<QList<Mount>> getAll();
    static QCoro::Task<std::optional<Mount>> getMount(qint64 mountId);
    // The rows saved under the connection name oldName take newName (the connection was renamed).
    static QCoro::Task<DbStatus> updateConnectionName(QString oldName, QString newName);
    static QCoro::Task<std::optional<Mount>> findByMountConfig(QString rcloneInfo, QString remoteName,
                                                               QString remotePath, QString mountPoint);
    // Writes the status; lastError becomes the details when given, NULL for a status other than
    // "error" without details, and keeps its value for "error" without details.
    static QCoro::Task<> updateStatus(qint64 mountId, QString status, std::optional<QString> errorDetails = {});
};
