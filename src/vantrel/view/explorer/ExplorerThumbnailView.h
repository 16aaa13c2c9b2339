#pragma once

#include "model/FileItem.h"
#include "model/MenuAction.h"
#include "model/RemoteItem.h"
#include "view/explorer/ExplorerHandlers.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>
#include <optional>

// What the tab's view hands the thumbnail grid of an iCloud Photos tab.
struct ExplorerThumbnailConfig
{
    RemoteItem selectedRemoteItem;
    FileItem selectedFolder;
    int panelIndex = 0;
    ExplorerHandlers handlers; // uses onFolderSelected, onDelete, onPaste, onReload, onDrop
};

// The thumbnail grid that replaces the file list of an iCloud Photos tab in thumbnail mode.
class ExplorerThumbnailView : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerThumbnailView(ExplorerThumbnailConfig config, QWidget *parent = nullptr);
    ~ExplorerThumbnailView() override;

    void setFolder(const FileItem &folder);
    // Clears the selection and lists again when the shown folder has this path; otherwise nothing.
    void reloadRequired(const QString &path);
    // Another remote or folder from the tab: the selection and thumbnails go and the folder is listed.
    void setRemoteAndFolder(const RemoteItem &remote, const FileItem &folder);

    // What the grid shows, for the tab and for checks.
    FileItem currentFolder() const;
    QList<FileItem> items() const;
    // Seen by tests: the grid paints its cells, their selection and the listing's and the thumbnails'
    // loading on one canvas, with no item model or child widget to read them from.
    QList<FileItem> selectedItems() const;
    bool isLoading() const;
    bool isLoadingThumbnails() const;
    // Thumbnail files by record name.
    QHash<QString, QString> thumbnailFiles() const;
    std::optional<int> lastClickedIndex() const;
    QString summaryText() const;
    // The gestures on cell number index (the Ctrl and Shift state is the window's).
    void tapCell(int index);
    void doubleTapCell(int index);
    // The context menu's entries (with their texts) for a right click on the cell, or on empty space
    // with -1; it changes the selection as the click does.
    QList<QPair<MenuAction, QString>> secondaryTapCell(int index);
    void runMenuAction(MenuAction action);
    // The cell's rectangle in the grid's scrolled content.
    QRectF cellRect(int index) const;

protected:
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class ThumbnailGridCanvas;

    void loadChildren();
    void startThumbnails();
    void rebuild();
    void handleCopyRequest();
    QList<FileItem> menuTargets(int index) const;
    void showContextMenu(const QPoint &globalPos, int index);

    struct Private;
    std::unique_ptr<Private> d;
};

// The cells' geometry for a grid of the given width: cells of at most 160 px, 6 px apart, 8 px around
// the grid, width to height 0.85.
struct ThumbnailGridGeometry
{
    int columns = 1;
    qreal cellWidth = 0;
    qreal cellHeight = 0;

    static ThumbnailGridGeometry forWidth(qreal width);
};

// The thumbnail grid's context menu entries: download, cut, copy, paste, delete, as the targets and
// the remote allow.
QList<MenuAction> thumbnailMenuActions(bool targeted, bool iCloud, bool local, bool clipboardHasItems);
