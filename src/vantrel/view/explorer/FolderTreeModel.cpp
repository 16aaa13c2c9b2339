/*
 * Serves a folder tree to a Qt view from two structures kept in step: a hash of listings by remote
 * and path, and a tree of nodes built from it. A load writes its listing into the hash first, then
 * rebuilds the child nodes from there, then opens the node if asked. Loads suspend while the
 * listing is fetched and nodes may be destroyed meanwhile, so they are looked up by key afterwards
 * instead of being held by pointer. A dirty mark on a node postpones its new listing until its row
 * can be seen.
 */
#include "view/explorer/FolderTreeModel.h"

#include "controller/rc/API.h"
#include "controller/remotes/LocalCloudFolders.h"
#include "l10n/AppLocalizations.h"
#include "model/RemoteItem.h"
#include "util/RemotePath.h"
#include "view/explorer/ExplorerPanelRules.h"

#include <QTimer>

#include <deque>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether path lies below folder (not the folder itself). "Photos2024" is not below "Photos".
bool isBelow(const QString &path, const QString &folder)
{
    // The empty path is a remote's root, so any path that is not empty lies below it.
    if (folder.isEmpty())
        return !path.isEmpty();
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

bool sameRemoteItem(const FileItem &a, const FileItem &b)
{
    // Two items without a remote item count as equal, one with and one without do not. Past this
    // test both can be dereferenced.
    if (!a.remoteItem || !b.remoteItem)
        return !a.remoteItem && !b.remoteItem;
    return *a.remoteItem == *b.remoteItem;
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

FolderTreeModel::~FolderTreeModel() = default;

QString FolderTreeModel::cacheKey(const QString &remote, const QString &path)
{
    // A remote's name never holds a ":" (a local root such as "C:/" ends in ":/"), so remote and path
    // cannot run into each other the way "Photos" and "Photos2024" would without a separator.
    return remote + u':' + path;
}

QString FolderTreeModel::cacheKey(const FileItem &folder)
{
    return cacheKey(remoteOf(folder), folder.Path);
}

// ---- Roots and nodes ----

void FolderTreeModel::setRoots(const QList<FileItem> &roots)
{
    // Model indexes carry raw Node pointers, and clearing the roots destroys the nodes, so views
    // must drop their indexes through a full reset. The listings in m_cache survive it, and
    // buildChildren brings them back as collapsed nodes.
    beginResetModel();
    m_roots.clear();
    for (const FileItem &root : roots) {
        auto node = std::make_unique<Node>();
        node->item = root;
        buildChildren(node.get());
        m_roots.push_back(std::move(node));
    }
    endResetModel();
}

QList<FileItem> FolderTreeModel::roots() const
{
    QList<FileItem> list;
    for (const auto &root : m_roots)
        list.append(root->item);
    return list;
}

void FolderTreeModel::setSelectedFolder(const FileItem &folder)
{
    // Looked up before m_selected is overwritten, as the old row could not be found afterwards.
    // Both signals come after the assignment because data() compares against m_selected when the
    // view asks again.
    const QModelIndex old = indexOfFolder(m_selected);
    m_selected = folder;
    if (old.isValid())
        Q_EMIT dataChanged(old, old, { SelectedRole });
    const QModelIndex now = indexOfFolder(folder);
    if (now.isValid())
        Q_EMIT dataChanged(now, now, { SelectedRole });
}

// The child nodes of a node from the cache, and theirs below them (a folder listed earlier keeps its
// listing when its parent is listed again).
void FolderTreeModel::buildChildren(Node *node)
{
    // Recurses along the cached listings and ends at folders that have none or an empty one. It
    // sends no row signals, so callers run it inside a reset or on a node no view knows.
    node->children.clear();
    const auto cached = m_cache.constFind(cacheKey(node->item));
    if (cached == m_cache.constEnd())
        return;
    for (const FileItem &item : *cached) {
        auto child = std::make_unique<Node>();
        child->item = item;
        child->parent = node;
        buildChildren(child.get());
        node->children.push_back(std::move(child));
    }
}

void FolderTreeModel::replaceChildren(Node *node)
{
    // Swaps the children in two steps, a removal and an insertion, each announced to the views.
    // The row ranges are inclusive: three children are rows 0 to 2. An empty side is skipped,
    // since 0 to -1 is not a valid range.
    const QModelIndex index = indexOfNode(node);
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    std::vector<std::unique_ptr<Node>> fresh;
    {
        // The new subtree grows under a temporary node, so rowCount() keeps its old answer until
        // beginInsertRows has been sent.
        Node scratch;
        scratch.item = node->item;
        buildChildren(&scratch);
        fresh = std::move(scratch.children);
    }
    if (!fresh.empty()) {
        beginInsertRows(index, 0, int(fresh.size()) - 1);
        for (auto &child : fresh) {
            // Until here the parent pointer leads to the scratch node, which is already destroyed.
            // Deeper nodes need no change: moving a unique_ptr leaves the node it owns at the same
            // address.
            child->parent = node;
            node->children.push_back(std::move(child));
        }
        endInsertRows();
    }
    // The chevron follows whether the listing is empty.
    Q_EMIT dataChanged(index, index, { CachedRole, LoadingRole });
}

// The queue holds raw pointers, so visit must not add or remove nodes while the walk runs.
FolderTreeModel::Node *FolderTreeModel::walk(const std::function<bool(Node *)> &visit) const
{
    std::deque<Node *> queue;
    for (const auto &root : m_roots)
        queue.push_back(root.get());
    while (!queue.empty()) {
        Node *node = queue.front();
        queue.pop_front();
        if (visit(node))
            return node;
        for (const auto &child : node->children)
            queue.push_back(child.get());
    }
    return nullptr;
}

// Compares keys node by node, so the cost grows with the tree. With two nodes of the same key the
// one nearest the roots is found.
FolderTreeModel::Node *FolderTreeModel::findNode(const QString &key) const
{
    return walk([&key](Node *node) { return cacheKey(node->item) == key; });
}

// Rows are searched for rather than stored in the nodes, so replacing children leaves no numbers
// to correct.
int FolderTreeModel::rowOf(const Node *node) const
{
    const auto &siblings = node->parent ? node->parent->children : m_roots;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node)
            return int(i);
    }
    return -1;
}

// A null node gives the invalid index. parent() relies on this for roots, whose parent pointer is
// null.
QModelIndex FolderTreeModel::indexOfNode(const Node *node) const
{
    if (!node)
        return {};
    const int row = rowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<Node *>(node));
}

QModelIndex FolderTreeModel::indexOfFolder(const FileItem &folder) const
{
    return indexOfNode(findNode(folder));
}

FileItem FolderTreeModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return static_cast<const Node *>(index.internalPointer())->item;
}

// ---- Expansion ----

bool FolderTreeModel::isExpanded(const FileItem &folder) const
{
    const Node *node = findNode(folder);
    return node && node->expanded;
}

// Records a toggle without emitting expandRequested. Opening brings the children on screen, so
// those marked dirty while hidden are listed now.
void FolderTreeModel::setExpanded(const QModelIndex &index, bool expanded)
{
    if (!index.isValid())
        return;
    Node *node = static_cast<Node *>(index.internalPointer());
    node->expanded = expanded;
    if (expanded) {
        for (const auto &child : node->children)
            reloadDirty(child.get());
    }
}

// The flag is set before the signal, so a slot already sees the node as open. Should a slot call
// setExpanded in turn, the loop below finds the dirty marks cleared and starts no second load.
void FolderTreeModel::expandNode(Node *node)
{
    node->expanded = true;
    const QModelIndex index = indexOfNode(node);
    if (index.isValid())
        Q_EMIT expandRequested(index);
    for (const auto &child : node->children)
        reloadDirty(child.get());
}

// Counts the node itself plus its open descendants. A node with three children, the second open
// with two closed children of its own, gives 1 + 1 + 3 + 1 = 6.
int FolderTreeModel::expandedRows(const Node *node) const
{
    int rows = 1;
    if (node->expanded && m_cache.contains(cacheKey(node->item))) {
        for (const auto &child : node->children)
            rows += expandedRows(child.get());
    }
    return rows;
}

int FolderTreeModel::numberOfExpandedNodes(const FileItem &folder) const
{
    const Node *node = findNode(folder);
    return node ? expandedRows(node) : 1;
}

// ---- Cache ----

bool FolderTreeModel::isCached(const FileItem &folder) const
{
    return m_cache.contains(cacheKey(folder));
}

// Never listed and listed without subfolders both give an empty list here; isCached() tells them
// apart.
QList<FileItem> FolderTreeModel::cachedChildren(const FileItem &folder) const
{
    return m_cache.value(cacheKey(folder));
}

QStringList FolderTreeModel::cacheKeys() const
{
    // QHash returns its keys in no fixed order; sorting makes the result repeatable.
    QStringList keys = m_cache.keys();
    keys.sort();
    return keys;
}

// Drops the listing of the vanished folder and those at any depth below it, on its remote alone.
// The whole hash is scanned, as its keys have no order that would group a subtree.
void FolderTreeModel::pruneBelow(const FileItem &vanished)
{
    const QString prefix = remoteOf(vanished) + u':';
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const QString &key = it.key();
        const bool sameRemote = key.startsWith(prefix);
        const QString path = sameRemote ? key.mid(prefix.size()) : QString();
        if (sameRemote && (path == vanished.Path || isBelow(path, vanished.Path)))
            it = m_cache.erase(it);
        else
            ++it;
    }
}

void FolderTreeModel::setLoading(const QString &path, bool loading)
{
    // The set changes before the signals go out, because data() reads it when the view asks again.
    if (loading)
        m_loadingPaths.insert(path);
    else
        m_loadingPaths.remove(path);
    // Every node with that path shows the mark (the set holds paths alone).
    walk([this, &path](Node *node) {
        if (node->item.Path == path) {
            const QModelIndex index = indexOfNode(node);
            Q_EMIT dataChanged(index, index, { LoadingRole });
        }
        // Returning false keeps the walk going, so nodes on other remotes with the same path are
        // reached too.
        return false;
    });
    Q_EMIT loadingChanged();
}

QCoro::Task<> FolderTreeModel::loadTreeChildren(FileItem folder, bool expand, bool force, bool updateState)
{
    // The folder is taken by value: callers pass the item of a node that may be destroyed during
    // the wait, and the coroutine needs its own copy.
    const QString key = cacheKey(folder);
    const bool hadEntry = m_cache.contains(key);
    if (hadEntry && !force)
        co_return;
    // The model can be deleted while the listing is fetched. No member may be touched after the
    // wait until this pointer has been tested.
    QPointer<FolderTreeModel> self(this);
    if (updateState)
        setLoading(folder.Path, true);

    ListingResult result = co_await API::fetchChildFileItemsResult(folder, true);
    if (!self)
        co_return;
    if (!result.ok) {
        // The cache keeps what it had; the view says why.
        if (m_loadFailed)
            m_loadFailed(result.error);
    } else {
        QList<FileItem> children = std::move(result.items);
        // Runs before the comparison and the insertion, so its changes to the list count in both.
        injectLocalCloudFolders(children, folder);
        if (const auto old = m_cache.constFind(key); old != m_cache.constEnd()) {
            QSet<QString> kept;
            for (const FileItem &child : std::as_const(children))
                kept.insert(child.Path);
            // A copy, because pruneBelow erases from m_cache and the iterator behind old may not
            // survive that.
            const QList<FileItem> previous = *old;
            for (const FileItem &child : previous) {
                if (!kept.contains(child.Path))
                    pruneBelow(child);
            }
        }
        // Must come before replaceChildren, which builds the nodes from the cache. When the node
        // is gone by now the listing still stays cached for a later rebuild.
        m_cache.insert(key, children);
        if (Node *node = findNode(key)) {
            replaceChildren(node);
            if (expand)
                expandNode(node);
        }
    }
    // Reached after a failed listing too, so the loading mark does not stay behind.
    if (updateState || m_loadingPaths.contains(folder.Path))
        setLoading(folder.Path, false);
}

// ---- Reveal ----

QCoro::Task<int> FolderTreeModel::indexOf(FileItem parent, FileItem target)
{
    QPointer<FolderTreeModel> self(this);
    co_await loadTreeChildren(parent, true, false, false);
    // The load returns no result of its own; a listing missing from the cache is how its failure
    // shows here.
    if (!self || !m_cache.contains(cacheKey(parent)))
        co_return -1;
    Node *parentNode = findNode(parent);
    // A folder on the way is opened even when its listing was cached while it was closed.
    if (parentNode && !parentNode->expanded && m_cache.contains(cacheKey(parent)))
        expandNode(parentNode);
    // A copy in the coroutine's frame, so the loop and its child reference stay valid across the
    // wait below, whatever happens to the cache.
    const QList<FileItem> children = m_cache.value(cacheKey(parent));
    // Counts the visible rows of open siblings above the target. With A open and holding two
    // closed children, B after it has i = 1 and extra = 3 - 1 = 2, so its row is 3: A, its two
    // children, then B.
    int extra = 0;
    for (int i = 0; i < children.size(); ++i) {
        const FileItem &child = children[i];
        if (child.Path == target.Path)
            co_return i + extra;
        if (isBelow(target.Path, child.Path)) {
            // Goes one level down. The first child of that B gives below = 0, and 1 + 0 + 2 + 1 =
            // 4 is the row right after B. No member is read after this wait, so no check of self
            // is needed.
            const int below = co_await indexOf(child, target);
            co_return below < 0 ? -1 : i + below + extra + 1;
        }
        if (isExpanded(child))
            extra += numberOfExpandedNodes(child) - 1;
    }
    // A target that is not in the listing gets the row just past the last visible one.
    co_return int(children.size()) + extra;
}

QCoro::Task<std::optional<int>> FolderTreeModel::expandToFolder(FileItem folder)
{
    if (m_roots.empty())
        co_return std::nullopt;
    QPointer<FolderTreeModel> self(this);
    // The first root stands in when no root shares the folder's remote item.
    FileItem root = m_roots.front()->item;
    for (const auto &node : m_roots) {
        if (sameRemoteItem(node->item, folder)) {
            root = node->item;
            break;
        }
    }
    // Adds up the visible rows of the roots above. If the first root is open with three closed
    // children it takes 4 rows; the first child of the second root then gives 4 + 0 = 4, one less
    // than its place in the view.
    int row = 0;
    for (const auto &node : m_roots) {
        if (remoteOf(node->item) == remoteOf(root))
            break;
        row += expandedRows(node.get());
    }
    if (root.Path != folder.Path) {
        const int below = co_await indexOf(root, folder);
        // Stops without scrolling when a folder on the way could not be listed.
        if (!self || below < 0)
            co_return std::nullopt;
        row += below;
    }
    co_return row;
}

// ---- Reload requests ----

bool FolderTreeModel::isVisible(const Node *node) const
{
    // The node's own flag plays no part, since a closed node still has a visible row. Roots have
    // no parent and are always visible.
    for (const Node *up = node->parent; up; up = up->parent) {
        if (!up->expanded)
            return false;
    }
    return true;
}

void FolderTreeModel::markDirty(Node *node)
{
    node->item.Dirty = true;
    const QModelIndex index = indexOfNode(node);
    Q_EMIT dataChanged(index, index);
    // Listed again once its row is on screen: now, or when its parent opens.
    if (isVisible(node)) {
        const QString key = cacheKey(node->item);
        // Runs from the event loop and captures the key, since the node may be replaced before
        // then. Several marks in one turn lead to one load: the first call clears the flag and the
        // others return.
        QTimer::singleShot(0, this, [this, key] {
            if (Node *found = findNode(key))
                reloadDirty(found);
        });
    }
}

void FolderTreeModel::reloadDirty(Node *node)
{
    if (!node->item.Dirty)
        return;
    // Cleared before the load starts, so a second call during the wait does not list the folder
    // again. The load is forced, because a dirty folder may well be cached, and it runs without
    // the loading mark.
    node->item.Dirty = false;
    loadTreeChildren(node->item, false, true, false);
}

void FolderTreeModel::reloadRequired(const QString &path)
{
    if (Node *node = walk([&path](Node *candidate) { return candidate->item.Path == path; }))
        markDirty(node);
}

void FolderTreeModel::reloadRequired(const QString &remote, const QString &path)
{
    if (Node *node = findNode(cacheKey(remote, path)))
        markDirty(node);
}

// ---- QAbstractItemModel ----

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto &list = parent.isValid() ? static_cast<Node *>(parent.internalPointer())->children : m_roots;
    if (row >= int(list.size()))
        return {};
    // The Node pointer travels in the index and is valid as long as the node lives; that is why
    // removals are announced to the views.
    return createIndex(row, 0, list[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Node *node = static_cast<const Node *>(child.internalPointer());
    return indexOfNode(node->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    return int(static_cast<const Node *>(parent.internalPointer())->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Can be true while rowCount() is 0, as for a folder not listed yet.
bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    const Node *node = static_cast<const Node *>(parent.internalPointer());
    // Never listed: it may have subfolders (the chevron offers a listing); listed: it has them or not.
    const auto cached = m_cache.constFind(cacheKey(node->item));
    return cached == m_cache.constEnd() || !cached->isEmpty();
}

// The invisible root has nothing to fetch, since roots arrive through setRoots. A folder marked as
// loading is refused, so repeated requests from the view do not start parallel loads.
bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return false;
    const Node *node = static_cast<const Node *>(parent.internalPointer());
    return !m_cache.contains(cacheKey(node->item)) && !m_loadingPaths.contains(node->item.Path);
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs to its end without
// being awaited.
void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // The expand button of a folder never listed: listed, marked meanwhile, opened after.
    loadTreeChildren(itemAt(parent), true, false, true);
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = static_cast<const Node *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        // A local root is named in the language in force, also after a switch.
        if (!node->parent && node->item.DisplayName) {
            if (const std::optional<QString> local = explorerrules::relabelledLocalRoot(
                    *node->item.DisplayName, node->item.Remote.value_or(QString()), *AppLocalizations::of(this)))
                return *local;
        }
        // Reached by subfolders, and by roots for which no new label was returned.
        return node->item.DisplayName.value_or(node->item.Name);
    case LoadingRole:
        return m_loadingPaths.contains(node->item.Path);
    case CachedRole:
        return m_cache.contains(cacheKey(node->item));
    case SelectedRole:
        return remoteOf(node->item) == remoteOf(m_selected) && node->item.Path == m_selected.Path;
    default:
        return {};
    }
}

// The invalid index stands for the empty area of the view, which takes drops as well. Rows are not
// selectable for Qt; the chosen folder is shown through SelectedRole.
Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
