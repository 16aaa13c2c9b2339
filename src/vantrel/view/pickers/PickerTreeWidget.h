#pragma once

#include "model/FileItem.h"

#include <QTreeWidget>

#include <functional>
#include <optional>

class PickerFolderTree;

// Shows a PickerFolderTree: one row per folder on screen, the selected folder highlighted. Expanding a
// folder that is not listed yet lists it; a folder listed without subfolders shows no expander. A click
// on a row reports that folder. Rows are rowHeight high and indented by the given step.
class PickerTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;

    PickerTreeWidget(PickerFolderTree *tree, int indentation, QWidget *parent = nullptr);

    void setSelectedPath(const std::optional<QString> &path);
    // Paints an item view of the pickers in the theme's surface colours.
    static void useThemeColours(QAbstractItemView *view);
    // Builds the rows again from the tree (keeps the scroll position).
    void redraw();
    // Seen by tests: the row of a folder by its path, where the row shows only the folder's name.
    // The row of a folder, for tests and pictures; nullptr when it is not on screen.
    QTreeWidgetItem *rowOf(const QString &path) const;
    // Scrolls the rows to the offset (in pixels). The view lays its rows out a moment after they change, and
    // until then it cannot scroll past the old ones: the offset is kept and reached as the rows get laid out.
    // The user's own scrolling or click gives it up, and so does stopScrolling().
    void scrollToOffset(int offset);
    void stopScrolling();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

Q_SIGNALS:
    void folderClicked(const FileItem &folder);

private:
    QTreeWidgetItem *addRow(QTreeWidgetItem *parentRow, const FileItem &folder);
    void scrollOnToTheOffset();

    PickerFolderTree *m_tree;
    std::optional<QString> m_selectedPath;
    QHash<QString, FileItem> m_items;
    QHash<QString, QTreeWidgetItem *> m_rows;
    bool m_redrawing = false;
    std::optional<int> m_scrollTarget;
};
