#pragma once

#include <QPointer>
#include <QWidget>

// A tooltip for a small button, shown a delay after the pointer enters it, in the window's top-most
// layer: a box in inverse-surface (radius 6, padding 8 x 4) with the message in the small body style
// in on-inverse-surface, its bottom centre 8 pixels above the button's top centre. Clicks pass through
// it; it goes as soon as the pointer leaves the button or the button goes.
//
// Each entry starts one wait (on the application Clock); a wait that ends shows the tooltip only when
// the pointer is still over the button and none is shown, so leaving before the delay shows nothing,
// and leaving and entering again shows it when the first wait ends.
class RootOverlayHoverTooltip : public QWidget
{
    Q_OBJECT

public:
    // Takes over child.
    RootOverlayHoverTooltip(QWidget *child, const QString &message, int delayMs, QWidget *parent = nullptr);
    ~RootOverlayHoverTooltip() override;

    QWidget *child() const { return m_child; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void startShowing();
    void showTooltip();
    void hideTooltip();
    void place();

    QWidget *m_child;
    QString m_message;
    int m_delayMs;
    bool m_hovering = false;
    QPointer<QWidget> m_entry;
};
