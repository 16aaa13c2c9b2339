#pragma once

#include "model/FileItem.h"
#include "model/MenuAction.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QEasingCurve>
#include <QList>
#include <QPair>
#include <QWidget>
#include <memory>

#include <optional>

#include <qcoro/qcorotask.h>

class FolderTreeModel;
class QTreeView;
struct FolderTreeMenuContext;

// What the tab's view hands the folder tree when it makes it.
struct ExplorerTreeConfig
{
    QList<RemoteItem> rootRemoteItems; // the tab's roots; the first decides the menu's remote tests
    QList<FileItem> rootFolders; // one folder per root, built by the view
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
    // Seen by tests: marks the node of this remote and path for a fresh listing (a tab with several roots may
    // show the same path on two remotes); the application marks by path alone.
    void reloadRequired(const QString &remote, const QString &path);
    void scrollToTop();

    // The tree's folders, for the tab and for checks.
    FolderTreeModel *model() const;
    // The colour of the frame: transparent, or green / red while a drag hovers or items wait for a paste.
    QColor frameColour() const;
    // The context menu's entries for a node, in order, with their texts.
    QList<QPair<MenuAction, QString>> menuEntries(const FileItem &item) const;
    void runMenuAction(MenuAction action, const FileItem &item);

protected:
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class FolderTreeWidget;

    void tapped(const FileItem &item);
    void dropped(const QList<FileItem> &items, const FileItem &target, bool ctrlHeld);
    void setDragState(bool over, bool acceptable, const std::optional<FileItem> &target);
    QCoro::Task<> expandToFolder(FileItem folder);
    void animateScroll(int offset, int durationMs, QEasingCurve curve);
    void handleClipboardRequest();
    FolderTreeMenuContext menuContext(const FileItem &item) const;
    QString menuText(MenuAction action, qsizetype clipboardCount) const;
    void showPopupMenu(const QPoint &globalPos, const FileItem &item);
    void showSnackBar(const QString &text);
    void placeSnackBar();
    void applyColours();

    struct Private;
    std::unique_ptr<Private> d;
};
