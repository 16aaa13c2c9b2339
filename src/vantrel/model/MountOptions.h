#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

// rclone's mount and VFS option blocks ("mount" and "vfs" of "options/get") as the application models
// them: a few options it shows and edits, and every other key of each block kept unread, with the value
// rclone reported, so that it travels back to rclone unchanged. rclone versions write values in
// different forms (numbers, texts, booleans): each modelled value is read through a coercion with a
// fixed fallback, so reading never fails. Plain value types; a copy shares nothing with its source.
//
// The texts a dialog edits are the dialog's own: these records hold values only.

// Coercions of the options model.
namespace mountoptions {

// An integer unchanged; another number cut toward zero; a text read as a decimal or 0x-hexadecimal
// integer, blanks around it ignored; anything else (and a text that does not read, such as rclone's
// "5m0s") the fallback.
qint64 _asInt(const QJsonValue &value, qint64 fallback);
// A boolean unchanged; a number true unless zero; a text true when, trimmed and lower-cased, it is
// "true" or "1"; anything else false.
bool _asBool(const QJsonValue &value);
// "" for null or absent; otherwise the value's text form.
QString _asString(const QJsonValue &value);
// An object copied; anything else an empty object.
QJsonObject _asMap(const QJsonValue &value);

// The cache modes rclone offers, in its order.
QStringList cacheModeNames();
// rclone's "CacheMode" as a text: 0..3 name the modes, a text is taken over unchanged, anything else
// (another number, a boolean, absent) is "writes".
QString cacheModeOf(const QJsonValue &value);

} // namespace mountoptions

// rclone's mount block.
struct MountOption
{
    bool allowOther = false; // "AllowOther"
    QString volumeName; // "VolumeName"
    bool networkMode = false; // "NetworkMode"
    QJsonObject extraOptions; // every other key of the block

    static MountOption fromJson(const QJsonObject &block);
    static MountOption copy(const MountOption &source) { return source; }
    // The block without the keys this record models; the given block is not changed.
    static QJsonObject extractExtraOptions(const QJsonObject &block);
    // The map to save and send: the extra options, then "AllowOther", "VolumeName" and "NetworkMode" with
    // the given values (a given value replaces an extra key of the same name in its place).
    nlohmann::ordered_json buildOptionMap(bool allowOther, bool networkMode, const QString &volumeName) const;

    bool operator==(const MountOption &) const = default;
};

// rclone's VFS block.
struct VFSOption
{
    static constexpr qint64 defaultDirCacheTime = 300000000000LL; // 5 minutes, in nanoseconds
    static constexpr qint64 defaultCacheMaxAge = 3600000000000LL; // 1 hour, in nanoseconds
    static constexpr qint64 defaultCacheMaxSize = -1; // no limit
    static constexpr qint64 defaultDirPerms = 0777;
    static constexpr qint64 defaultFilePerms = 0666;

    bool readOnly = false; // "ReadOnly"
    qint64 dirCacheTime = defaultDirCacheTime; // "DirCacheTime", nanoseconds
    QString cacheMode = QStringLiteral("writes"); // "CacheMode"
    qint64 cacheMaxAge = defaultCacheMaxAge; // "CacheMaxAge", nanoseconds
    qint64 cacheMaxSize = defaultCacheMaxSize; // "CacheMaxSize", bytes
    qint64 dirPerms = defaultDirPerms; // "DirPerms", permission bits
    qint64 filePerms = defaultFilePerms; // "FilePerms", permission bits
    QJsonObject extraOptions; // every other key of the block

    static VFSOption fromJson(const QJsonObject &block);
    static VFSOption copy(const VFSOption &source) { return source; }
    static QJsonObject extractExtraOptions(const QJsonObject &block);
    // The extra options, then "ReadOnly", "DirCacheTime", "CacheMode", "CacheMaxAge", "CacheMaxSize",
    // "DirPerms" and "FilePerms" with the given values, numbers as JSON integers.
    nlohmann::ordered_json buildOptionMap(qint64 cacheMaxAge, qint64 cacheMaxSize, const QString &cacheMode,
                                          qint64 dirCacheTime, qint64 dirPerms, qint64 filePerms, bool readOnly) const;

    bool operator==(const VFSOption &) const = default;
};

// What a new mount starts from: the selected rclone's option blocks and the mount types it supports.
struct MountOptions
{
    MountOption mountOption;
    VFSOption vfsOption;
    QStringList mountTypes; // in rclone's order
    QString selectedMountType;
    QStringList cacheModes = mountoptions::cacheModeNames();
    QString selectedCacheMode;

    // From rclone's merged answer: its "mount" and "vfs" blocks and "mountTypes" (a list of texts; any
    // other value gives none). Every other block is ignored. An empty answer gives every fallback.
    static MountOptions fromJson(const QJsonObject &answer);
    // A copy whose offered cache modes are the fixed four again.
    static MountOptions copy(const MountOptions &source);

    bool operator==(const MountOptions &) const = default;
};
