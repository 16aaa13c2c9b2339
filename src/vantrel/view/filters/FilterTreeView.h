#pragma once

#include <QTreeView>

// The exclusion tree's view: a node with children shows a downward arrow while it is open and a
// rightward chevron while it is closed, in the rows' text colour; a node without children shows none.
// A click on the mark opens or closes the node, as in any tree view.
class FilterTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int markSize = 16;

    explicit FilterTreeView(QWidget *parent = nullptr);

    // The icon name of the mark a row shows; empty for a node without children.
    QString expandMarkOf(const QModelIndex &index) const;

protected:
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
};
