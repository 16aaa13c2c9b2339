#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

// A pass-through holder that reports its child's size: after the first layout and after every layout
// that changes the size, once, on the next turn of the event loop (after the frame). onUnmount runs
// when the holder goes. The callbacks are those it was made with.
class MeasurableWidget : public QWidget
{
    Q_OBJECT

public:
    // Takes over child.
    MeasurableWidget(QWidget *child, std::function<void(QSize)> onChange, std::function<void()> onUnmount = {},
                     QWidget *parent = nullptr);
    ~MeasurableWidget() override;

    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void measure();

    QWidget *m_child;
    std::function<void(QSize)> m_onChange;
    std::function<void()> m_onUnmount;
    std::optional<QSize> m_last;
};
