/*
 * Holds the state of a lazily loaded folder tree, keyed by folder path, and works out which row a
 * folder occupies on screen. loadChildren marks a folder as loading, awaits the lister and hands
 * the result to setListing, which caches it and expands the folder. The row search and the row
 * count read the same cached listings and expansion set, so their numbers agree with each other.
 */
#include "view/pickers/PickerFolderTree.h"

#include "controller/rc/API.h"
#include "controller/remotes/LocalCloudFolders.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

FileItem pickerRootItem(const QString &remoteName)
{
    FileItem root;
    root.ID = QString();
    root.IsDir = true;
    root.Name = u"/"_s;
    root.Path = QString();
    root.Size = -1;
    root.Remote = remoteName;
    return root;
}

PickerFolderTree::PickerFolderTree(QObject *parent)
    : QObject(parent)
    , m_lister([](FileItem folder) -> QCoro::Task<QList<FileItem>> {
        QList<FileItem> listing = co_await API::fetchChildFileItems(folder, true);
        injectLocalCloudFolders(listing, folder);
        co_return listing;
    })
{
}

void PickerFolderTree::reset(const QString &remoteName)
{
    m_root = pickerRootItem(remoteName);
    m_listings.clear();
    m_loading.clear();
    m_expanded.clear();
    // Listings still awaited keep the old number and are dropped by loadChildren when they finish.
    ++m_generation;
    Q_EMIT changed();
}

void PickerFolderTree::setExpanded(const QString &path, bool expanded)
{
    // An unchanged state emits nothing, which spares listeners a needless redraw.
    if (expanded == m_expanded.contains(path))
        return;
    if (expanded)
        m_expanded.insert(path);
    else
        m_expanded.remove(path);
    Q_EMIT changed();
}

void PickerFolderTree::setListing(const QString &path, const QList<FileItem> &subfolders)
{
    // The three sets change before the one signal, so a listener does not see a folder both listed
    // and loading.
    m_listings.insert(path, subfolders);
    m_loading.remove(path);
    m_expanded.insert(path);
    Q_EMIT changed();
}

QCoro::Task<> PickerFolderTree::loadChildren(FileItem folder)
{
    if (m_listings.contains(folder.Path))
        co_return;
    QPointer<PickerFolderTree> self(this);
    const int generation = m_generation;
    m_loading.insert(folder.Path);
    Q_EMIT changed();
    QList<FileItem> listing = co_await m_lister(folder);
    // The pointer is tested first: reading m_generation goes through this, which may be gone after
    // the wait.
    if (!self || generation != m_generation)
        co_return;
    setListing(folder.Path, listing);
}

std::optional<FileItem> PickerFolderTree::childNamed(const QString &folderPath, const QString &name) const
{
    const auto found = m_listings.constFind(folderPath);
    if (found == m_listings.constEnd())
        return std::nullopt;
    for (const FileItem &child : *found) {
        if (child.Name == name)
            return child;
    }
    return std::nullopt;
}

// Walks the rows depth first, in listing order. With A (expanded, holding x and y) followed by B,
// the target y is found at 1 inside A; the counter is already 1 past A itself, so the answer is 2.
// For B, A's two rows are added and the answer is 3.
std::optional<int> PickerFolderTree::findVisibleNodeIndex(const FileItem &folder, const FileItem &target) const
{
    const auto listing = m_listings.constFind(folder.Path);
    if (listing == m_listings.constEnd() || !m_expanded.contains(folder.Path))
        return std::nullopt;
    int counter = 0;
    for (const FileItem &child : *listing) {
        if (child.Path == target.Path)
            return counter;
        ++counter;
        if (!m_expanded.contains(child.Path))
            continue;
        // A name that begins another ("data" and "database") is no proof the target lies inside: when the
        // search finds nothing there, the folder's rows still count.
        if (target.Path.startsWith(child.Path)) {
            if (const std::optional<int> inside = findVisibleNodeIndex(child, target))
                return counter + *inside;
        }
        counter += countAllVisibleDescendants(child);
    }
    return std::nullopt;
}

int PickerFolderTree::countAllVisibleDescendants(const FileItem &folder) const
{
    if (!m_expanded.contains(folder.Path))
        return 0;
    // An expanded folder without a cached listing yields an empty list here and so counts 0.
    const QList<FileItem> listing = m_listings.value(folder.Path);
    int count = int(listing.size());
    for (const FileItem &child : listing)
        count += countAllVisibleDescendants(child);
    return count;
}
