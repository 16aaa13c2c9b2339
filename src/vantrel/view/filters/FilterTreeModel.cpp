/*
 * Presents the exclusion tree to Qt's views and passes edits on to it. The tree owns the nodes; an
 * index carries a bare node pointer, so it is valid only while that node lives. Each structural
 * change therefore runs between the matching begin and end calls, and changed check marks are
 * announced by marksChanged(). Edits by the user end in treeEdited(), while rebuild() announces
 * nothing but a reset, so loading a configuration does not count as an edit.
 */
#include "view/filters/FilterTreeModel.h"

#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/FilterTree.h"

namespace {

// A built-in category shows its name in the interface language; the tree and what is stored keep the
// English name, and a pattern shows as it is.
QString categoryDisplayName(const QObject *context, const QString &name)
{
    const AppLocalizations *texts = AppLocalizations::of(context);
    if (name == u"Music")
        return texts->filterCategoryMusic();
    if (name == u"Video")
        return texts->filterCategoryVideo();
    if (name == u"Image")
        return texts->filterCategoryImage();
    if (name == u"Document")
        return texts->filterCategoryDocument();
    if (name == FilterTree::othersName)
        return texts->filterCategoryOthers();
    return name;
}

} // namespace

FilterTreeModel::FilterTreeModel(FilterTree *tree, QObject *parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
{
    // The category rows read their names anew in the new language.
    connect(&InterfaceLanguage::instance(), &InterfaceLanguage::languageChanged, this, [this] {
        // Only the top rows are announced, since only categories have translated names. Without
        // rows there is no last index to name.
        if (const int rows = rowCount())
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, 0), { Qt::DisplayRole, Qt::ToolTipRole });
    });
}

FilterTreeNode *FilterTreeModel::nodeAt(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<FilterTreeNode *>(index.internalPointer()) : nullptr;
}

// Finds the row by searching the siblings for the very node, not for its name, so two nodes with
// equal names stay apart. The search costs time in proportion to the number of siblings.
QModelIndex FilterTreeModel::indexOf(const FilterTreeNode *node) const
{
    if (!node)
        return {};
    const FilterTreeNode *parentNode = m_tree->parentOf(node);
    const FilterTreeNodes &siblings = parentNode ? parentNode->children : m_tree->roots();
    for (std::size_t row = 0; row < siblings.size(); ++row) {
        // createIndex() takes a non-const pointer; the cast changes nothing in the node.
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, const_cast<FilterTreeNode *>(node));
    }
    return {};
}

QModelIndex FilterTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const FilterTreeNodes &siblings = parent.isValid() ? nodeAt(parent)->children : m_tree->roots();
    if (row >= int(siblings.size()))
        return {};
    return createIndex(row, 0, siblings[std::size_t(row)].get());
}

QModelIndex FilterTreeModel::parent(const QModelIndex &child) const
{
    // A category has no parent node, and indexOf() turns null into an invalid index, which is how
    // Qt marks a top-level row.
    return indexOf(m_tree->parentOf(nodeAt(child)));
}

int FilterTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? nodeAt(parent)->children.size() : m_tree->roots().size());
}

int FilterTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FilterTreeModel::data(const QModelIndex &index, int role) const
{
    const FilterTreeNode *node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Only a top-level row is translated, so a user pattern named Music is shown as typed.
        return index.parent().isValid() ? node->name : categoryDisplayName(this, node->name);
    case Qt::CheckStateRole:
        // Tested before isChecked, so the partial state wins whatever that flag holds.
        if (node->isIndeterminate)
            return Qt::PartiallyChecked;
        return node->isChecked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FilterTreeModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    // Whatever state the view proposes, a click means the toggle: an indeterminate category becomes
    // checked, as a checked one becomes unchecked.
    if (role != Qt::CheckStateRole || !nodeAt(index))
        return false;
    toggle(index);
    return true;
}

Qt::ItemFlags FilterTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void FilterTreeModel::toggle(const QModelIndex &index)
{
    FilterTreeNode *node = nodeAt(index);
    if (!node)
        return;
    filtertree::toggle(m_tree->roots(), *node);
    // One toggle can change the marks of the parent and the children as well, so all marks are
    // announced rather than this row alone.
    marksChanged();
    Q_EMIT treeEdited();
}

bool FilterTreeModel::remove(const QModelIndex &index)
{
    FilterTreeNode *node = nodeAt(index);
    FilterTreeNode *parentNode = m_tree->parentOf(node);
    if (!node || !node->isRemovable || !parentNode)
        return false;
    // Must come before the node leaves the tree, because the views still look at the old rows
    // during this call.
    beginRemoveRows(index.parent(), index.row(), index.row());
    filtertree::removeChild(*parentNode, node);
    endRemoveRows();
    Q_EMIT treeEdited();
    return true;
}

QModelIndex FilterTreeModel::addUserPattern(const QString &text, bool checked)
{
    FilterTreeNode &others = m_tree->others();
    const QModelIndex othersIndex = indexOf(&others);
    // The new row is announced at the end of the children, so the tree has to append the pattern
    // there.
    const int row = int(others.children.size());
    // Refusal has to come before beginInsertRows(): a row once announced must really be added.
    if (!m_tree->acceptsUserPattern(text))
        return {};
    beginInsertRows(othersIndex, row, row);
    FilterTreeNode *added = m_tree->addUserPattern(text, checked);
    endInsertRows();
    // The marks of "Others" follow its new pattern.
    marksChanged();
    Q_EMIT treeEdited();
    return indexOf(added);
}

void FilterTreeModel::rebuild(const std::function<void()> &rebuild)
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void FilterTreeModel::marksChanged()
{
    const FilterTreeNodes &roots = m_tree->roots();
    if (roots.empty())
        return;
    const QList<int> roles { Qt::CheckStateRole };
    Q_EMIT dataChanged(index(0, 0), index(int(roots.size()) - 1, 0), roles);
    // A dataChanged range must lie under one parent, so each category with children gets its own
    // signal. Two categories with 3 and 0 children give two signals: one for the categories, one
    // for the three patterns.
    for (std::size_t row = 0; row < roots.size(); ++row) {
        const int count = int(roots[row]->children.size());
        if (count == 0)
            continue;
        const QModelIndex parentIndex = index(int(row), 0);
        Q_EMIT dataChanged(index(0, 0, parentIndex), index(count - 1, 0, parentIndex), roles);
    }
}
