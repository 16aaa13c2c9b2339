#pragma once

#include "model/FileItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The folders of an explorer tab's tree: the tab's roots and, below each, the subfolders listed so far.
// Listings are cached per folder for the life of the model (keyed by remote and path), fetched only on
// demand and never twice for opening and closing a node. The nodes mirror the cache: a new listing of
// a folder replaces its child nodes (which start collapsed) and forgets the cached listings below
// subfolders that are gone.
//
// The model keeps each node's expansion itself, so that revealing a folder can be computed without a
// view; the tree view follows expandRequested() and reports the user's toggles with setExpanded().
// UI thread only. Loads are coroutines that may outlive a load of another folder; after every wait they
// find their node again by remote and path.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        LoadingRole = Qt::UserRole + 1, // bool: its subfolders are being listed
        CachedRole, // bool: its subfolders are cached
        SelectedRole, // bool: the tab's selected folder
    };

    // How a listing ended, for the view's failure message.
    using LoadFailed = std::function<void(const QString &error)>;

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // The identity of a folder: its remote and its path, apart (a remote's name is never part of a path).
    static QString cacheKey(const FileItem &folder);
    static QString cacheKey(const QString &remote, const QString &path);

    void setRoots(const QList<FileItem> &roots);
    QList<FileItem> roots() const;
    void setSelectedFolder(const FileItem &folder);
    const FileItem &selectedFolder() const { return m_selected; }
    void setLoadFailedHandler(LoadFailed handler) { m_loadFailed = std::move(handler); }

    // Lists the folder's subfolders into the cache. With a cached listing and force false nothing
    // happens at all. updateState marks the folder as loading meanwhile; expand opens its node after.
    QCoro::Task<> loadTreeChildren(FileItem folder, bool expand = true, bool force = false, bool updateState = true);

    // Seen by tests: the cache of listings and the folders being listed, which the rows do not show for a
    // collapsed node or one dropped from the tree. The cached subfolders of the folder (empty when it was
    // never listed), whether it is cached, every cache key, and whether the folder at path is being listed.
    QList<FileItem> cachedChildren(const FileItem &folder) const;
    bool isCached(const FileItem &folder) const;
    QStringList cacheKeys() const;
    bool isLoading(const QString &path) const { return m_loadingPaths.contains(path); }

    // Whether any folder is being listed: the tree's spinner turns only then.
    bool isLoadingAny() const { return !m_loadingPaths.isEmpty(); }

    // Rows the node of the folder and its visible descendants take (1 for a collapsed node).
    int numberOfExpandedNodes(const FileItem &folder) const;
    // The row of target below parent (0 for parent's first child), listing and opening the folders on
    // the way down; -1 when a folder on the way could not be listed.
    QCoro::Task<int> indexOf(FileItem parent, FileItem target);
    // Opens the tree down to the folder; the folder's row counted from the top of the tree, less one for
    // a folder below a root (that folder lands one row below the top). None when a folder on the way
    // could not be listed.
    QCoro::Task<std::optional<int>> expandToFolder(FileItem folder);

    // Marks the first node (breadth first) with this path, on any remote, for a fresh listing.
    void reloadRequired(const QString &path);
    // Seen by tests: marks the node of this remote and path for a fresh listing; the application marks by
    // path alone.
    void reloadRequired(const QString &remote, const QString &path);

    bool isExpanded(const FileItem &folder) const;
    void setExpanded(const QModelIndex &index, bool expanded);
    QModelIndex indexOfFolder(const FileItem &folder) const;
    FileItem itemAt(const QModelIndex &index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // The model opened a node (a load with expand, a reveal); the view shows it open.
    void expandRequested(const QModelIndex &index);
    // A folder began or ended being listed (isLoadingAny may have changed).
    void loadingChanged();

private:
    struct Node
    {
        FileItem item;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool expanded = false;
    };

    // Visits the nodes breadth first; stops at and returns the first for which visit is true.
    Node *walk(const std::function<bool(Node *)> &visit) const;
    Node *findNode(const QString &key) const;
    Node *findNode(const FileItem &folder) const { return findNode(cacheKey(folder)); }
    QModelIndex indexOfNode(const Node *node) const;
    int rowOf(const Node *node) const;
    void buildChildren(Node *node);
    void replaceChildren(Node *node);
    void expandNode(Node *node);
    void pruneBelow(const FileItem &vanished);
    void markDirty(Node *node);
    bool isVisible(const Node *node) const;
    void reloadDirty(Node *node);
    void setLoading(const QString &path, bool loading);
    int expandedRows(const Node *node) const;

    std::vector<std::unique_ptr<Node>> m_roots;
    QHash<QString, QList<FileItem>> m_cache;
    QSet<QString> m_loadingPaths;
    FileItem m_selected;
    LoadFailed m_loadFailed;
};
