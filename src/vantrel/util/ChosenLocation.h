#pragma once

#include "util/RemotePath.h"

#include <QList>
#include <QString>

// The place the user chose for one side of a view: a compare window's compared folder on its remote, an
// explorer tab's remote at its root. Whatever a view deletes, moves away or overwrites must lie inside the
// place of the side it shows it on; a path that names another side's file, a parent, or the place itself
// is refused, however it was made.
struct ChosenLocation
{
    QString remote;
    QString path;

    bool operator==(const ChosenLocation &) const = default;
};

// Where a path lies against a chosen place. Both are judged as rclone resolves them (getFsPath's file system,
// then "..", ".", doubled and trailing "/" resolved), by file system and path alike; only whole segments
// match ("back" holds nothing of "backup/x").
//
// Symbolic links are not followed: a path is judged as the text rclone's local backend is given, which it
// cleans as text too (a "link/.." is the folder holding the link) and hands to the system, which follows a
// link on the way. A link inside a place is an entry of that place, where rclone lists it (without following
// it) and changes it. The Local Disk tab's place is its whole file system, which holds whatever a link leads
// to, so a folder is reached by its real path and a link's path alike; a chosen folder reached through a
// link is judged by the path it was chosen by.
enum class LocationReach { inside, itself, outside };
LocationReach locationReach(const ChosenLocation &within, const QString &remote, const QString &path, PathStyle style);
LocationReach locationReach(const ChosenLocation &within, const QString &remote, const QString &path);

// Whether the path lies strictly inside one of the places.
bool liesInside(const QList<ChosenLocation> &within, const QString &remote, const QString &path);

// "remote:path" of the place, as log lines and messages name it.
QString locationText(const ChosenLocation &location);
