#pragma once

#include <QWidget>

class QMouseEvent;

// A painted control that follows the pointer: isHovered() is true while the pointer is over it, and each
// change repaints it (or does what hoverChanged() says instead).
class HoverWidget : public QWidget
{
public:
    using QWidget::QWidget;

    bool isHovered() const { return m_hovered; }

protected:
    // After the pointer entered or left; repaints.
    virtual void hoverChanged();
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // Accepts the release and answers whether it ends a left click inside the control.
    bool isClickRelease(QMouseEvent *event) const;

private:
    bool m_hovered = false;
};
