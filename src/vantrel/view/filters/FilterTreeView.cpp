/*
 * Draws the open and closed marks of the exclusion tree in place of the style's own branches.
 * drawBranches() asks expandMarkOf() for the icon and draws nothing when the name is empty.
 */
#include "view/filters/FilterTreeView.h"

#include "view/components/AppIcons.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

FilterTreeView::FilterTreeView(QWidget *parent)
    : QTreeView(parent)
{
}

QString FilterTreeView::expandMarkOf(const QModelIndex &index) const
{
    if (!model() || !model()->hasChildren(index))
        return {};
    return isExpanded(index) ? u"arrow_down"_s : u"chevron_right"_s;
}

void FilterTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    const QString mark = expandMarkOf(index);
    if (mark.isEmpty())
        return;
    // The mark sits in the last indentation step before the row, where the tree view takes its clicks.
    const int step = indentation();
    // With a step of 20 and rect.right() at 39, the cell covers x 20 to 39, its centre is 29 and
    // the mark covers 22 to 37, two pixels from either side.
    const QRect cell(rect.right() - step + 1, rect.top(), step, rect.height());
    const QRect place(cell.center().x() - markSize / 2 + 1, cell.center().y() - markSize / 2 + 1, markSize, markSize);
    const QColor colour = palette().color(QPalette::Text);
    painter->drawPixmap(place, AppIcons::pixmap(mark, markSize, colour, devicePixelRatioF()));
}
