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
    // What the date, size and type columns need to show their texts and headings whole.
    struct ColumnNeeds
    {
        int date = 143;
        int size = 121;
        int type = 99;
    };
    // The widths of the name, date, size and type columns in a view of that width: the date, size and type
    // columns as wide as they need, the name what they leave (its long names end in "…"). Where that would
    // leave the name too narrow to read, the type column gives way first and lies past the view's edge (the
    // table scrolls sideways to it); narrower still, the name keeps its least width and the table scrolls.
    static QList<int> columnWidthsFor(int available, const ColumnNeeds &needs);
    // The least width of the name column.
    static constexpr int leastNameWidth = 120;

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
    // The needs of the date, size and type columns in the table's fonts and the headings' language.
    ColumnNeeds columnNeeds() const;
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
