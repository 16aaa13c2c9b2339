#pragma once

#include <QString>

// One rclone command of the list that "rclone help" prints, with its one-line description.
struct RcloneCommand
{
    QString name;
    QString description;

    bool operator==(const RcloneCommand &) const = default;
};
