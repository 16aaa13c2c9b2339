#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the explorer's writes find on this machine's own disk, asked of the disk itself rather than of rclone's
// listing. rclone lists a local folder without its links (it follows none while listing), yet opens a link
// like any name while it writes: a copy onto a name that is a link writes into what the link points to, and
// one onto a dangling link creates its target elsewhere. So before a copy, move, upload, rename or new folder
// lands on the local disk, the names where it lands are looked at here (without following links).
//
// Only a place on the local disk ("/" or a drive root) of an rclone that runs on this machine (the embedded
// one, or one on a loopback address) is looked at: elsewhere this machine's disk is not the one rclone writes.
// UI thread (it asks the selected connection); the file-system parts are safe from any thread.
namespace locallanding {

// Whether the rclone of the selected connection runs on this machine, so that its local disk is this one.
bool rcloneWritesThisDisk();

// The absolute path of the item on this machine's disk, where rclone writes this machine's disk; none
// otherwise.
std::optional<QString> diskPathOf(const FileItem &item);

// A link found where something would land.
struct LandingLink
{
    // Relative to the receiving folder ("sub", or "sub/inner" below a folder that is merged).
    QString name;
    QString path;
    QString target; // what the link points to, as an absolute path
    bool dangling = false;
};

// The links at the names where the items would land in the folder: each item's own name, and, for a folder
// that lands on an existing folder (a copy merges into it), the links below that folder at names the source
// also holds (every link there when the source is not on this disk). Empty when the folder is not on this
// machine's disk. At most `limit` entries of a merged folder are looked at.
QList<LandingLink> linksWhereItemsLand(const QList<FileItem> &items, const FileItem &folder, int limit = 100000);

// The same for names given directly (an upload's files, a new name).
QList<LandingLink> linksAtNames(const QString &folderPath, const QStringList &names);

// Whether a name exists in the folder on this machine's disk in any form (a link, dangling or not, included);
// none when the folder is not on this machine's disk.
std::optional<bool> nameExists(const FileItem &folder, const QString &name);

// Whether the folder is the item itself or lies below it, judged where both lead on this machine's disk
// (links followed; the same object under another name counts). False when either is not on this disk, or
// where they lead cannot be told.
bool placesIntoItself(const FileItem &item, const FileItem &folder);

// The entries that remain in a folder on this machine's disk, links included, relative to it and sorted; at
// most `limit`. Folders that hold nothing are left out (they are no loss).
QStringList entriesLeftIn(const QString &path, int limit = 20);

} // namespace locallanding
