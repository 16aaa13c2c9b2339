/*
 * Adds the filter icon and the remove mark to the rows of the exclusion tree and turns a click on
 * the mark into a removal. Painting and click handling both take the mark's place from
 * removeRect(), so what is drawn and what reacts stay the same area. The node behind an index
 * decides whether a row has a mark.
 */
#include "view/filters/FilterRemoveDelegate.h"

#include "model/FilterTreeNode.h"
#include "view/components/AppIcons.h"
#include "view/filters/FilterTreeModel.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

FilterRemoveDelegate::FilterRemoveDelegate(FilterTreeModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QRect FilterRemoveDelegate::removeRect(const QRect &cell)
{
    // For a cell at 0,0 of 200 by 20, right() is 199 and the centre's y is 9, so the mark starts
    // at 179,1 and covers x 179 to 194.
    return QRect(cell.right() - markSize - 4, cell.center().y() - markSize / 2, markSize, markSize);
}

void FilterRemoveDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base fills the option first; the lines below build on its palette and would be
    // overwritten if they came before it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_model->nodeAt(index))
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    const QColor colour = option->palette.color(QPalette::Text);
    // The icon is made anew only when the text colour differs from the last one, for example after
    // a change of palette.
    if (m_filterIcon.isNull() || m_filterIconColour != colour) {
        m_filterIcon = AppIcons::icon(u"filter"_s, colour);
        m_filterIconColour = colour;
    }
    option->icon = m_filterIcon;
    option->decorationSize = QSize(iconSize, iconSize);
}

void FilterRemoveDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const FilterTreeNode *node = m_model->nodeAt(index);
    if (!node || !node->isRemovable)
        return;
    const QColor colour = m_removeColour.isValid() ? m_removeColour : option.palette.color(QPalette::Text);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(removeRect(option.rect), AppIcons::pixmap(u"remove_circle"_s, markSize, colour, ratio));
}

bool FilterRemoveDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const FilterTreeNode *node = m_model->nodeAt(index);
    // The removal happens on release. Returning true keeps that release from the base class, which
    // could otherwise treat it as a click on the row; node and index are not used after the
    // removal.
    if (node && node->isRemovable && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (removeRect(option.rect).contains(mouse->position().toPoint())) {
            m_model->remove(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
