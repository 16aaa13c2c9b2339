#pragma once

#include <QAbstractItemModel>

#include <functional>

class FilterTree;
struct FilterTreeNode;

// The exclusion tree as an item model of one column: each row's internal pointer is its node, so rows
// keep their identity (and the view its expansion state) across changes. The check mark is tri-state:
// partly checked when the node is indeterminate. Setting a check mark runs the tree's toggle; removal
// goes by the node itself. The tree outlives the model's use of it; reset() after it was rebuilt.
class FilterTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FilterTreeModel(FilterTree *tree, QObject *parent = nullptr);

    FilterTreeNode *nodeAt(const QModelIndex &index) const;
    QModelIndex indexOf(const FilterTreeNode *node) const;

    // The click on a row's check mark (the toggle of the tree).
    void toggle(const QModelIndex &index);
    // Takes the row's node out of its parent; false when it is no removable pattern.
    bool remove(const QModelIndex &index);
    // A pattern the user typed, added under "Others" checked or not; the index of the new row, invalid
    // when refused.
    QModelIndex addUserPattern(const QString &text, bool checked = false);
    // Rebuilds the tree through rebuild, the rows announced anew around it.
    void rebuild(const std::function<void()> &rebuild);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // A check mark, a removal or an added pattern changed what the page would write.
    void treeEdited();

private:
    void marksChanged();

    FilterTree *m_tree;
};
