#pragma once

#include "model/FileItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The plain rules of the explorer's file list, apart from any widget: how a listing is ordered and
// counted, which names repeat, the parent row, the context menu's entries and the items of a drop from
// the desktop.

namespace filelist {

enum class Column { name, dateModified, size, type, count_ };

// A listing ready to show: the entries in their display order (as indexes into the listing) and the
// counts of the summary row. Made off the UI thread for large listings.
struct ListingSummary
{
    std::vector<int> order;
    QList<FileItem> duplicateNames;
    int numFiles = 0;
    int numFolders = 0;
    qint64 totalSize = 0;
};

// The display order of the entries: without a sort column folders first, each group by name in code-unit
// order; with one, by that column (name: mixed, by code units; date: the ModTime texts; size: as integers,
// folders carry -1; type: folders before files in both directions, then the MIME type). Stable: equal
// entries keep the listing's order.
std::vector<int> orderListing(const QList<FileItem> &items, std::optional<Column> column = std::nullopt,
                              Qt::SortOrder direction = Qt::AscendingOrder);

// The first entry of every name (exact, letter case counts) that two or more entries share, in listing order.
QList<FileItem> findDuplicateNames(const QList<FileItem> &items);

// Counts, duplicate names and the order (orderListing) of the listing.
ListingSummary summarizeListing(const QList<FileItem> &items, std::optional<Column> column = std::nullopt,
                                Qt::SortOrder direction = Qt::AscendingOrder);

// The first row of the list: "." at the root of the tab (the top of the remote, or the folder a root stands
// for), ".." in every other folder.
FileItem makeParentRow(const FileItem &folder, const QString &remoteStartPath);

bool isParentRowName(const QString &name);

// The text after the last "." of a name, or the whole name when it has none.
QString extensionOf(const QString &name);
// The date column's text: local time as "MM/dd/yyyy HH:mm"; empty when ModTime is empty or no date.
QString dateModifiedText(const QString &modTime);

// What the context menu offers.
enum class MenuEntry {
    download,
    upload,
    cut,
    copy,
    paste,
    remove,
    rename,
    newFolder,
    openInFileManager,
    getSize,
    getPublicLink,
    reload,
};

struct MenuContext
{
    int selectedCount = 0;
    std::optional<FileItem> clickedItem; // none on empty space
    QString remoteType; // the shown folder's remote type
    bool isLocal = false; // the shown folder is on a local disk
    int clipboardCount = 0;
    bool firstRootHasPublicLink = false;
};

// The entries in their order. iCloud Photos is read-only: nothing there adds or changes files.
QList<MenuEntry> menuEntries(const MenuContext &context);

// One path dropped from the desktop, with what the drop itself tells of it.
struct DroppedPath
{
    QString path; // as the system gives it ("C:\Users\me\a.txt" or "/home/me/a.txt")
    std::optional<QDateTime> modified;
    std::optional<qint64> size;
};

// The items of a desktop drop: each on its own drive ("/" or "C:/") as Remote with the path below it and
// its own folder as parent, wherever the files came from; the kind, time and size read from the file
// system where the drop does not carry them.
QList<FileItem> desktopDropItems(const QList<DroppedPath> &paths, const FileItem &currentFolder);

// The ModTime text of a local file: "yyyy-MM-dd HH:mm:ss.zzz" in local time.
QString localModTimeText(const QDateTime &time);

} // namespace filelist
