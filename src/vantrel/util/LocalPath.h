#pragma once

#include <QString>

#include <optional>

// A local file path split into the root rclone takes as its file system and the path below it.
struct LocalRootAndPath
{
    QString root; // "/" or a drive root such as "C:/"
    QString rest; // below the root, without a leading "/"

    bool operator==(const LocalRootAndPath &) const = default;
};

// Splits an absolute local path: a drive path ("C:/x", "c:\x", "C:", "\" counting as "/") has its drive
// root, a POSIX path ("/tmp/x"; "/a\b" a name holding a backslash) the root "/". A relative or empty path
// has no root and gives none.
std::optional<LocalRootAndPath> splitLocalRoot(const QString &path);

// A name that came from elsewhere (a remote listing, a photo library) reduced to one path component
// that is safe to create in a local folder on any system: separators, control characters and the
// characters Windows refuses become "_", trailing dots and spaces go, Windows device names get a
// leading "_", and the result is at most 255 UTF-8 bytes. An empty result, "." and ".." give "_".
QString safePathComponent(const QString &name);
