#pragma once

#include "model/FileItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The folder tree of the two folder pickers: one root "/" of a remote, the subfolders listed so far
// (by folder path), the folders being listed and which are expanded. Every folder starts collapsed and
// unlisted; a listing, failed or not, is kept, so a folder that cannot be listed shows no subfolders.
// changed() is emitted after every step, so a view can redraw. UI thread only.
class PickerFolderTree : public QObject
{
    Q_OBJECT

public:
    // Lists the subfolders of a folder; the default asks rclone (folders only) and adds the cloud-sync
    // folders that a listing of the user's profile folder lacks.
    using Lister = std::function<QCoro::Task<QList<FileItem>>(FileItem folder)>;

    explicit PickerFolderTree(QObject *parent = nullptr);

    // Starts again on the root "/" of the remote: nothing listed, nothing expanded.
    void reset(const QString &remoteName);

    const FileItem &root() const { return m_root; }
    bool isListed(const QString &path) const { return m_listings.contains(path); }
    bool isLoading(const QString &path) const { return m_loading.contains(path); }
    bool isExpanded(const QString &path) const { return m_expanded.contains(path); }
    // The cached subfolders; empty when not listed.
    QList<FileItem> children(const QString &path) const { return m_listings.value(path); }
    void setExpanded(const QString &path, bool expanded);
    // Stores a listing as a finished listing would (and expands the folder).
    void setListing(const QString &path, const QList<FileItem> &subfolders);

    // Lists the folder unless it is listed already, then expands it. Survives the tree being deleted
    // meanwhile (nothing more happens then).
    QCoro::Task<> loadChildren(FileItem folder);

    // The first listed subfolder of the folder whose name is exactly name.
    std::optional<FileItem> childNamed(const QString &folderPath, const QString &name) const;

    // The row of target among the rows shown below folder (0 is the first one), counting only what the
    // cached listings and the expansion states put on screen; nothing when it is not shown there.
    std::optional<int> findVisibleNodeIndex(const FileItem &folder, const FileItem &target) const;
    // The rows shown below an expanded folder with a non-empty listing; 0 otherwise.
    int countAllVisibleDescendants(const FileItem &folder) const;

Q_SIGNALS:
    void changed();

private:
    FileItem m_root;
    QHash<QString, QList<FileItem>> m_listings;
    QSet<QString> m_loading;
    QSet<QString> m_expanded;
    Lister m_lister;
    // Tells a listing that finishes after a reset() that its answer belongs to another remote.
    int m_generation = 0;
};

// The root item "/" of a remote in the pickers.
FileItem pickerRootItem(const QString &remoteName);
