#pragma once

#include <QString>

// One active rclone mount, as "mount/listmounts" reports it.
struct MountPoint
{
    QString fs;
    QString mountPoint;

    bool operator==(const MountPoint &) const = default;
};
