#pragma once

#include "model/FileItem.h"
#include "view/explorer/FileListRules.h"

#include <QPoint>
#include <QTableView>

#include <functional>
#include <optional>

class FileListModel;

// The table of the explorer's file list: row taps and double clicks, check boxes, the rubber band,
// rows as drag sources, and the table as a drop target for items of the explorer's views and for
// files from the desktop. What a gesture leads to beyond the selection goes to the host's callbacks.
class FileListTable : public QTableView
{
    Q_OBJECT

public:
    // The widths of the name, date, size and type columns in a view of that width.
    static QList<int> columnWidthsFor(int available);

    struct Host
    {
        std::function<FileItem()> currentFolder;
        std::function<void(int row)> onTap; // a row tapped (after the selection rules ran)
        std::function<void(int row)> onDoubleTap;
        // A secondary press: on a row's item, or on empty space (none).
        std::function<void(QPoint globalPos, std::optional<int> row)> onSecondaryPress;
        std::function<void(bool dragOver, bool accepted)> onDragState;
        // Items of the explorer's views dropped on a folder, with whether Ctrl was held at the drop.
        std::function<void(const QList<FileItem> &items, const FileItem &target, bool ctrlHeld)> onItemsDropped;
        std::function<void(const QList<filelist::DroppedPath> &paths)> onDesktopDrop;
        std::function<bool()> isTabSelected;
    };

    FileListTable(FileListModel *model, Host host, QWidget *parent = nullptr);

    // The rubber band's corners in the viewport's coordinates while one is drawn.
    std::optional<QRect> rubberBand() const;
    // The rows a band spanning these viewport points covers (the parent row never).
    QList<int> rowsInBand(QPoint start, QPoint end) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startRowDrag(int row);
    // The folder a drag at this viewport point would land in.
    FileItem dropTargetAt(QPoint pos) const;
    void fitNameColumn();
    // The table's background and frame from the theme in force.
    void applyTheme();

    FileListModel *m_model;
    Host m_host;
    bool m_primaryDown = false;
    QPoint m_pressPos;
    int m_pressRow = -1;
    bool m_pressOnName = false;
    bool m_pressHandled = false; // a check box took the press
    bool m_gestureStarted = false; // a drag or a band began: no tap on release
    bool m_boxSelecting = false;
    QPoint m_bandStart; // in content coordinates
    QPoint m_bandEnd;
    bool m_desktopDrag = false;
    bool m_applyingTheme = false;
};
