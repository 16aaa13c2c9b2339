#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QList>
#include <memory>
#include <QWidget>

// What the tab's view hands the folder tree when it makes it.
struct ExplorerTreeConfig
{
    QList<RemoteItem> rootRemoteItems; // the tab's roots; the first decides the menu's remote tests
    QList<FileItem> rootFolders;       // one folder per root, built by the view
    FileItem selectedFolder;
    int rootVersion = 0;
    int panelIndex = 0;
    ExplorerHandlers handlers; // onFolderSelected is the view's tree-side selection
};

// The folder tree of one explorer tab.
class ExplorerTreeView : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerTreeView(ExplorerTreeConfig config, QWidget *parent = nullptr);
    ~ExplorerTreeView() override;

    // New roots from the view (a local volume came or went); taken only when the version changed.
    void setRoots(const QList<FileItem> &rootFolders, int rootVersion);
    // The list or the path row chose a folder: the tree follows, expanding down to it.
    void folderSelected(const FileItem &folder);
    // Marks the node with this path for a fresh listing.
    void reloadRequired(const QString &path);
    // Forgets the local roots' cached subfolders and takes the roots again.
    void refreshTreeView();
    void scrollToTop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
