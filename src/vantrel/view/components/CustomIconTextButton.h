#pragma once

#include "view/components/HoverWidget.h"

#include <QIcon>

#include <functional>

class QVariantAnimation;

// A button 35 pixels high that shows its icon (size 22, the theme's icon colour) and, while the pointer
// is over it, its label instead (size 12, on-surface on on-primary, a 1-pixel on-surface border),
// cross-fading between the two in 200 ms. A press calls on-pressed either way.
class CustomIconTextButton : public HoverWidget
{
    Q_OBJECT

public:
    static constexpr int fixedHeight = 35;
    static constexpr int fadeMs = 200;

    CustomIconTextButton(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                         QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged() override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    // 0: the icon shows, 1: the label shows.
    qreal m_fade = 0;
    QVariantAnimation *m_animation = nullptr;
};
