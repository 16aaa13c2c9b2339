/*
 * Keeps one child in a margin-free layout and compares its size with the last one seen on each
 * show and on each resize while visible. A difference is stored at once, but the callback runs
 * from a zero timer.
 */
#include "view/components/MeasurableWidget.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

MeasurableWidget::MeasurableWidget(QWidget *child, std::function<void(QSize)> onChange, std::function<void()> onUnmount,
                                   QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_onChange(std::move(onChange))
    , m_onUnmount(std::move(onUnmount))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
}

MeasurableWidget::~MeasurableWidget()
{
    if (m_onUnmount)
        m_onUnmount();
}

void MeasurableWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    measure();
}

void MeasurableWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        measure();
}

void MeasurableWidget::measure()
{
    const QSize size = m_child ? m_child->size() : QSize();
    if (m_last == size)
        return;
    m_last = size;
    // With this as the timer's context, a report still pending when the holder is destroyed is
    // dropped.
    QTimer::singleShot(0, this, [this, size] {
        if (m_onChange)
            m_onChange(size);
    });
}
