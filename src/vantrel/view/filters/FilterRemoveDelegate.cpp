#include "view/filters/FilterRemoveDelegate.h"

#include "model/FilterTreeNode.h"
#include "view/filters/FilterTreeModel.h"

#include <QMouseEvent>
#include <QPainter>

FilterRemoveDelegate::FilterRemoveDelegate(FilterTreeModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QRect FilterRemoveDelegate::removeRect(const QRect &cell)
{
    return QRect(cell.right() - markSize - 4, cell.center().y() - markSize / 2, markSize, markSize);
}

void FilterRemoveDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const FilterTreeNode *node = m_model->nodeAt(index);
    if (!node || !node->isRemovable)
        return;
    const QRect mark = removeRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(option.palette.color(QPalette::Text), 1.5);
    painter->setPen(pen);
    painter->drawEllipse(mark.adjusted(1, 1, -1, -1));
    painter->drawLine(QPointF(mark.left() + 4.5, mark.center().y() + 0.5),
                      QPointF(mark.right() - 3.5, mark.center().y() + 0.5));
    painter->restore();
}

bool FilterRemoveDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const FilterTreeNode *node = m_model->nodeAt(index);
    if (node && node->isRemovable && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (removeRect(option.rect).contains(mouse->position().toPoint())) {
            m_model->remove(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
