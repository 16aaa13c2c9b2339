#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

// A small bordered button with an icon (and, in CustomContainerIconButton, a label) that lights up in
// primary while the pointer is over it: padding 12 x 5, a 1-pixel border of on-surface at alpha 100,
// corner radius 11; surface-bright normally, primary with on-primary content while hovered, surface
// at alpha 100 with on-surface at alpha 100 content when disabled.
//
// Only a button with an on-tap callback reacts to the pointer: it calls on-hover(true) and lights up
// when the pointer enters (also when disabled, though the colours stay disabled), on-hover(false) when
// it leaves. A tap on an enabled button calls on-tap and clears the highlight until the pointer leaves
// and enters again; a disabled one ignores taps.
class CustomIconButton : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QIcon icon;
        std::function<void()> onTap;
        std::function<void(bool entered)> onHover;
        bool disabled = false;
    };

    explicit CustomIconButton(const Options &options, QWidget *parent = nullptr);

    // The colours in force now.
    QColor backgroundColour() const;
    QColor contentColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // label empty: the icon alone.
    CustomIconButton(const Options &options, const QString &label, bool iconFirst, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    Options m_options;
    QString m_label;
    bool m_iconFirst = true;
    bool m_hovered = false;
    bool m_pressed = false;
};

// CustomIconButton with a label (size 13, weight 700) beside the icon, 5 pixels apart: the icon first
// when iconFirst is set, else after the label.
class CustomContainerIconButton : public CustomIconButton
{
    Q_OBJECT

public:
    CustomContainerIconButton(const Options &options, const QString &label, bool iconFirst = true,
                              QWidget *parent = nullptr);
};
