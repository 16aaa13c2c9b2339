/*
 * Keeps the hover flag from enter and leave events, setting it before hoverChanged() runs so that
 * an override reads the new state, and tests mouse releases for clicks.
 */
#include "view/components/HoverWidget.h"

#include <QMouseEvent>

void HoverWidget::hoverChanged()
{
    update();
}

void HoverWidget::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    hoverChanged();
}

void HoverWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    hoverChanged();
}

bool HoverWidget::isClickRelease(QMouseEvent *event) const
{
    event->accept();
    return event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
}
