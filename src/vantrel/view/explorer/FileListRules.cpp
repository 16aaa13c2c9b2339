/*
 * Turns a folder listing and a few state values into plain results a view can show: a row order,
 * summary counts, a row leading up, date texts, menu entries and items built from dropped paths.
 * The functions share no changing state and take their input by const reference, so each result
 * depends on the arguments, apart from the local time zone and the file system lookups made for a
 * drop. Summarizing is the one combined pass: it finds repeated names, counts the entries, then
 * asks for the order. Orders are lists of indexes, so the listing itself is never rearranged.
 */
#include "view/explorer/FileListRules.h"

#include "model/RemoteItem.h"
#include "util/RemotePath.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace filelist {

namespace {

// A listing of three entries gives {0, 1, 2}; an empty one gives an empty order.
std::vector<int> identityOrder(qsizetype count)
{
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

// Sorts indexes rather than items, so each comparator receives two positions and looks the entries
// up. Starting from the listing's own order is what lets the stable algorithms keep ties in that
// order.
std::vector<int> orderListing(const QList<FileItem> &items, std::optional<Column> column, Qt::SortOrder direction)
{
    std::vector<int> order = identityOrder(items.size());
    const bool descending = direction == Qt::DescendingOrder;
    auto byName = [&items](int a, int b) { return items[a].Name < items[b].Name; };
    // The direction plays no part here: without a column, names ascend within both groups.
    if (!column) {
        // Most remotes answer in name order already: folders are moved ahead and each group is sorted only
        // when it is not in order yet, which keeps a large folder's first rows from waiting on a sort.
        const auto files
            = std::stable_partition(order.begin(), order.end(), [&items](int i) { return items[i].IsDir; });
        // The partition point splits the order into folders and files. For b (folder), c (file), a
        // (folder) the partition gives 0, 2, 1; the folders b, a are then sorted, so the result is
        // 2, 0, 1.
        for (auto [from, to] : { std::pair(order.begin(), files), std::pair(files, order.end()) }) {
            if (!std::is_sorted(from, to, byName))
                std::stable_sort(from, to, byName);
        }
        return order;
    }
    switch (*column) {
    case Column::name:
        // Descending swaps the arguments instead of reversing the result, so equal names still
        // keep the listing's order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return descending ? byName(b, a) : byName(a, b); });
        break;
    case Column::dateModified:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // This compares texts, not times, so it follows the clock only where the texts share
            // one format and zone.
            return descending ? items[b].ModTime < items[a].ModTime : items[a].ModTime < items[b].ModTime;
        });
        break;
    case Column::size:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return descending ? items[b].Size < items[a].Size : items[a].Size < items[b].Size;
        });
        break;
    case Column::type:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // The kind is decided before the direction is looked at, which keeps folders on top in
            // a descending sort too.
            if (items[a].IsDir != items[b].IsDir)
                return items[a].IsDir;
            return descending ? items[b].MimeType < items[a].MimeType : items[a].MimeType < items[b].MimeType;
        });
        break;
    case Column::count_:
        break;
    }
    return order;
}

QList<FileItem> findDuplicateNames(const QList<FileItem> &items)
{
    QList<FileItem> repeated;
    const auto byName = [](const FileItem &a, const FileItem &b) { return a.Name < b.Name; };
    // A listing already in name order is handled by comparing neighbours, without building a hash
    // of all names.
    if (std::is_sorted(items.begin(), items.end(), byName)) {
        // Equal names stand side by side, the first of each run first in the listing.
        for (qsizetype i = 0; i + 1 < items.size(); ++i) {
            // For a, a, a, b only index 0 is taken: index 1 also equals its successor, but its
            // predecessor has the same name. The test for i == 0 must come first, as it guards the
            // access to i - 1.
            if (items[i].Name == items[i + 1].Name && (i == 0 || items[i - 1].Name != items[i].Name))
                repeated.append(items[i]);
        }
        return repeated;
    }
    QHash<QString, int> counts;
    counts.reserve(items.size());
    for (const FileItem &item : items)
        ++counts[item.Name];
    // The second pass walks the listing rather than the hash, whose iteration order is arbitrary,
    // so the result follows the listing.
    for (const FileItem &item : items) {
        int &count = counts[item.Name];
        // A count set to 0 marks a name already taken into the result.
        if (count >= 2) {
            repeated.append(item);
            count = 0;
        }
    }
    return repeated;
}

ListingSummary summarizeListing(const QList<FileItem> &items, std::optional<Column> column, Qt::SortOrder direction)
{
    ListingSummary summary;
    summary.duplicateNames = findDuplicateNames(items);
    for (const FileItem &item : items) {
        if (item.IsDir) {
            ++summary.numFolders;
        } else {
            ++summary.numFiles;
            // Only files add to the total; a folder's -1 would lower it.
            summary.totalSize += item.Size;
        }
    }
    summary.order = orderListing(items, column, direction);
    return summary;
}

FileItem makeParentRow(const FileItem &folder, const QString &remoteStartPath)
{
    FileItem row;
    row.ID = QString();
    row.IsDir = true;
    // Every folder but the root has its way up, wherever it lies from the root's path.
    const bool below = !folder.Path.isEmpty() && folder.Path != remoteStartPath;
    row.Name = below ? u".."_s : u"."_s;
    const QString parent = getParentPath(folder.Path);
    // The top of a remote is written as an empty path, so both root spellings are turned into
    // that.
    row.Path = parent == u"/"_s || parent == u"."_s ? QString() : parent;
    row.Size = -1;
    row.Remote = folder.Remote;
    row.remoteItem = folder.remoteItem;
    return row;
}

bool isParentRowName(const QString &name)
{
    return name == u".."_s || name == u"."_s;
}

QString extensionOf(const QString &name)
{
    // The last dot decides: "a.tar.gz" gives "gz", ".profile" gives "profile", and a name ending
    // in a dot gives an empty text.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

QString dateModifiedText(const QString &modTime)
{
    if (modTime.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(modTime, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(modTime, Qt::ISODate);
    if (!time.isValid()) {
        // rclone writes up to nine fraction digits, which Qt does not read: keep the milliseconds.
        static const QRegularExpression fraction(u"\\.(\\d{3})\\d+"_s);
        QString trimmed = modTime;
        // Digits past the third are cut, not rounded: "12.123456789Z" becomes "12.123Z". The zone
        // suffix stays, so the conversion to local time below still starts from the right instant.
        trimmed.replace(fraction, u".\\1"_s);
        time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(u"MM/dd/yyyy HH:mm"_s);
}

QList<MenuEntry> menuEntries(const MenuContext &c)
{
    const int n = c.selectedCount;
    // A clicked item counts as a target even when nothing is selected.
    const bool targeted = c.clickedItem.has_value() || n >= 1;
    const bool iCloud = c.remoteType == kICloudRemoteType;
    QList<MenuEntry> entries;
    if (targeted && !c.isLocal)
        entries << MenuEntry::download;
    if (!c.isLocal && !iCloud)
        entries << MenuEntry::upload;
    if (targeted && !iCloud)
        entries << MenuEntry::cut;
    if (targeted)
        entries << MenuEntry::copy;
    if (c.clipboardCount > 0 && !iCloud)
        entries << MenuEntry::paste;
    if (targeted && !iCloud)
        entries << MenuEntry::remove;
    // Renaming needs one definite item: the clicked one, however many are selected, or else a
    // selection of exactly one.
    if (!iCloud && (c.clickedItem.has_value() || n == 1))
        entries << MenuEntry::rename;
    if (!iCloud)
        entries << MenuEntry::newFolder;
    if (c.isLocal && c.clickedItem.has_value())
        entries << MenuEntry::openInFileManager;
    if (c.clickedItem && c.clickedItem->IsDir)
        entries << MenuEntry::getSize;
    // The link belongs to an item: the empty space has none to ask for.
    if (c.firstRootHasPublicLink && c.clickedItem.has_value())
        entries << MenuEntry::getPublicLink;
    // Reload has no condition, so the menu is never empty.
    entries << MenuEntry::reload;
    return entries;
}

QString localModTimeText(const QDateTime &time)
{
    // Zero-padded fields running from year to millisecond make these texts sort by local clock
    // time when compared as plain strings, as the date column does.
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

QList<FileItem> desktopDropItems(const QList<DroppedPath> &paths, const FileItem &currentFolder)
{
    QList<FileItem> items;
    if (paths.isEmpty())
        return items;
    // Splits a path into its root and the rest: "C:/Users/me/a.txt" gives "C:/" and
    // "Users/me/a.txt", "/home/me/a.txt" gives "/" and "home/me/a.txt". A path with neither root
    // keeps an empty drive.
    auto splitRoot = [](const QString &path) -> std::pair<QString, QString> {
        const QString posix = convertToPosixPath(path);
        // A drive root ("C:/") or the POSIX root.
        if (posix.size() >= 3 && posix.at(1) == u':' && posix.at(2) == u'/')
            return { posix.left(3), posix.mid(3) };
        if (posix.startsWith(u'/'))
            return { u"/"_s, posix.mid(1) };
        return { QString(), posix };
    };
    // Files may come from several folders (a search result, a file manager's recent files): each item
    // keeps its own drive and folder. Items of one folder share one parent.
    QHash<QString, std::shared_ptr<const FileItem>> parents;
    for (const DroppedPath &dropped : paths) {
        const auto [drive, rest] = splitRoot(dropped.path);
        const qsizetype lastSlash = rest.lastIndexOf(u'/');
        const QString parentPath = lastSlash < 0 ? QString() : rest.left(lastSlash);
        // Without a slash lastSlash is -1, so this starts at 0 and takes the whole rest as the
        // name.
        const QString name = rest.mid(lastSlash + 1);
        // The key joins drive and folder, so equal folders on two drives get separate parents. A
        // new key starts with a null pointer, filled below through this reference; nothing else is
        // inserted while the reference is in use.
        std::shared_ptr<const FileItem> &parent = parents[drive + u'\n' + parentPath];
        if (!parent) {
            auto made = std::make_shared<FileItem>();
            made->IsDir = true;
            made->Path = parentPath;
            made->Size = -1;
            made->Remote = drive;
            made->remoteItem = currentFolder.remoteItem;
            parent = made;
        }
        const QFileInfo info(dropped.path); // follows links
        FileItem item;
        item.IsDir = info.isDir();
        if (item.IsDir) {
            item.Size = 0;
        } else {
            // The argument of value_or is evaluated first, so the file's own time is read even
            // when the drop carries one. Folders skip this branch and get no time here.
            item.ModTime = localModTimeText(dropped.modified.value_or(info.lastModified()));
            item.Size = dropped.size.value_or(info.size());
        }
        // An item directly under the root gets just its name, so no path starts with a slash:
        // "C:/a.txt" becomes "a.txt".
        item.Path = parentPath.isEmpty() ? name : parentPath + u'/' + name;
        // The ID does not include the drive: "C:/a.txt" and "D:/a.txt" both get "a.txt", and only
        // Remote tells them apart.
        item.ID = item.Path;
        item.Name = name;
        item.Remote = drive;
        item.parent = parent;
        item.remoteItem = currentFolder.remoteItem;
        items.append(item);
    }
    return items;
}

} // namespace filelist
