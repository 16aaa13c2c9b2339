/*
 * Places layout items from left to right and starts a new line where the next one would cross the
 * right edge. One routine, arrange, both measures and places, so the height reported for a width
 * is the height that setGeometry fills. Items belong to the layout until takeAt hands them out.
 */
#include "view/batch/editor/BatchChipFlowLayout.h"

#include <QWidget>

BatchChipFlowLayout::BatchChipFlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

BatchChipFlowLayout::~BatchChipFlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void BatchChipFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int BatchChipFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *BatchChipFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *BatchChipFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations BatchChipFlowLayout::expandingDirections() const
{
    return {};
}

bool BatchChipFlowLayout::hasHeightForWidth() const
{
    return true;
}

int BatchChipFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize BatchChipFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

QSize BatchChipFlowLayout::sizeHint() const
{
    return minimumSize();
}

void BatchChipFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int BatchChipFlowLayout::arrange(const QRect &rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line stays there even when it is too wide. QRect::right() is one
        // less than x + width, hence the + 1: in 100 pixels, a chip of 60 and a gap of 6 leave
        // room for exactly 34.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}
