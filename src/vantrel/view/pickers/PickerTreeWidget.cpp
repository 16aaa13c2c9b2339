/*
 * Mirrors a PickerFolderTree in a QTreeWidget by rebuilding the rows whenever the tree reports a
 * change. User actions go the other way: expanding or collapsing a row calls the tree, whose
 * changed() signal leads back to redraw(). The m_redrawing flag breaks that circle, since
 * rebuilding also expands rows and moves the current one. The chosen folder is set from outside
 * through setSelectedPath; a click or an arrow key just reports a folder.
 */
#include "view/pickers/PickerTreeWidget.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/pickers/PickerFolderTree.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each row carries its folder's path under this role; the path is the key into m_items and m_rows.
constexpr int kPickerTreePathRole = Qt::UserRole + 1;

class PickerTreeRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(PickerTreeWidget::rowHeight);
        return size;
    }
};

} // namespace

PickerTreeWidget::PickerTreeWidget(PickerFolderTree *tree, int indentation, QWidget *parent)
    : QTreeWidget(parent)
    , m_tree(tree)
{
    setObjectName(u"folderTree"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(indentation);
    // The view may measure one row and use its height for the rest, which holds because the
    // delegate gives them one fixed height.
    setUniformRowHeights(true);
    setItemDelegate(new PickerTreeRowDelegate(this));
    // Makes the scroll bar count in pixels, the unit scrollToOffset takes.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    // The highlight is painted by addRow from m_selectedPath, not by Qt's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    // The arrows walk the folders (Right opens one, Left closes it); the folder walked to is the chosen one.
    setFocusPolicy(Qt::StrongFocus);

    useThemeColours(this);
    connect(m_tree, &PickerFolderTree::changed, this, &PickerTreeWidget::redraw);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *row) {
        if (m_redrawing)
            return;
        // The path is copied out of the row first: the calls below emit changed(), and the redraw
        // that follows deletes the row.
        const QString path = row->data(0, kPickerTreePathRole).toString();
        // A folder being listed does not count as listed yet, so without this test a second
        // listing would start.
        if (m_tree->isLoading(path))
            return;
        if (!m_tree->isListed(path))
            m_tree->loadChildren(m_items.value(path));
        else
            m_tree->setExpanded(path, true);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *row) {
        if (!m_redrawing)
            m_tree->setExpanded(row->data(0, kPickerTreePathRole).toString(), false);
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PickerTreeWidget::scrollOnToTheOffset);
    // These two signals come from the user's handling of the bar; setValue() in
    // scrollOnToTheOffset emits neither, so the pending offset does not cancel itself.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &PickerTreeWidget::stopScrolling);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &PickerTreeWidget::stopScrolling);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row) {
        Q_EMIT folderClicked(m_items.value(row->data(0, kPickerTreePathRole).toString()));
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) {
        // Clearing the rows passes a null row, and redraw() sets the current row itself; neither
        // is a choice by the user.
        if (m_redrawing || !row)
            return;
        const QString path = row->data(0, kPickerTreePathRole).toString();
        if (m_selectedPath && *m_selectedPath == path)
            return;
        Q_EMIT folderClicked(m_items.value(path));
    });
    redraw();
}

void PickerTreeWidget::useThemeColours(QAbstractItemView *view)
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::AlternateBase, theme.surfaceContainer);
    palette.setColor(QPalette::Text, theme.onSurface);
    palette.setColor(QPalette::WindowText, theme.onSurface);
    view->setPalette(palette);
}

void PickerTreeWidget::setSelectedPath(const std::optional<QString> &path)
{
    // Besides saving a rebuild, this lets an owner answer folderClicked with the same path without
    // starting a new round.
    if (path == m_selectedPath)
        return;
    m_selectedPath = path;
    redraw();
}

void PickerTreeWidget::scrollToOffset(int offset)
{
    m_scrollTarget = offset;
    scrollOnToTheOffset();
}

void PickerTreeWidget::stopScrolling()
{
    m_scrollTarget.reset();
}

void PickerTreeWidget::scrollOnToTheOffset()
{
    if (!m_scrollTarget)
        return;
    verticalScrollBar()->setValue(*m_scrollTarget);
    // setValue() clamps to the range. With a target of 240 and a maximum of 100 the bar stops at
    // 100 and the target is kept; once the maximum grows to 300, rangeChanged calls this again and
    // 240 is reached.
    if (verticalScrollBar()->value() == *m_scrollTarget)
        m_scrollTarget.reset();
}

void PickerTreeWidget::mousePressEvent(QMouseEvent *event)
{
    stopScrolling();
    QTreeWidget::mousePressEvent(event);
}

void PickerTreeWidget::wheelEvent(QWheelEvent *event)
{
    stopScrolling();
    QTreeWidget::wheelEvent(event);
}

QTreeWidgetItem *PickerTreeWidget::rowOf(const QString &path) const
{
    return m_rows.value(path);
}

void PickerTreeWidget::redraw()
{
    m_redrawing = true;
    // The scroll position and the current path are read before clear(), which deletes the rows
    // they come from.
    const int scrolled = verticalScrollBar()->value();
    const QString current = currentItem() ? currentItem()->data(0, kPickerTreePathRole).toString() : QString();
    clear();
    m_items.clear();
    // The map holds plain pointers to rows that clear() has just deleted, so it must be emptied
    // with them.
    m_rows.clear();
    if (!m_tree->root().Remote) {
        // The early return has to lower the flag too, or later expanding and collapsing would be
        // ignored.
        m_redrawing = false;
        return;
    }
    addRow(nullptr, m_tree->root());
    // The keyboard goes on from the chosen folder (else from where it was).
    QTreeWidgetItem *again = m_selectedPath ? m_rows.value(*m_selectedPath) : nullptr;
    if (!again && !current.isNull())
        again = m_rows.value(current);
    if (again)
        setCurrentItem(again, 0, QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(scrolled);
    m_redrawing = false;
}

// Adds a folder's row and, by recursion, rows for the cached listings below it, collapsed or not;
// the expansion state decides what is seen.
QTreeWidgetItem *PickerTreeWidget::addRow(QTreeWidgetItem *parentRow, const FileItem &folder)
{
    const AppTheme &theme = AppTheme::current();
    auto *row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(this);
    m_items.insert(folder.Path, folder);
    m_rows.insert(folder.Path, row);
    row->setData(0, kPickerTreePathRole, folder.Path);
    row->setText(0, folder.Name);
    row->setToolTip(0, folder.Name);
    row->setIcon(0, AppIcons::icon(u"folder"_s, theme.primary));
    if (m_selectedPath && *m_selectedPath == folder.Path) {
        row->setBackground(0, theme.secondary);
        row->setForeground(0, theme.onSecondary);
    }
    const bool loading = m_tree->isLoading(folder.Path);
    const bool listed = m_tree->isListed(folder.Path);
    const QList<FileItem> children = m_tree->children(folder.Path);
    if (loading) {
        // The ellipsis stands for the listing in progress; the expander waits for it.
        row->setText(0, folder.Name + u" \u2026"_s);
        row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    } else if (!listed) {
        // An unlisted folder has no child rows yet, so the expander is forced on; opening it is
        // what starts the listing.
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    for (const FileItem &child : children)
        addRow(row, child);
    // A folder marked expanded but not listed stays shut, so that opening it still triggers its
    // listing.
    row->setExpanded(listed && m_tree->isExpanded(folder.Path));
    return row;
}
