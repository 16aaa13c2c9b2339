#pragma once

#include <QWidget>

class QVariantAnimation;

// A circle that spins without a value, in the theme's accent colour. It turns only while shown: a hidden one
// (a page not on top, a closed overlay) would keep the animation clock waking the process sixty times a second.
class BusyIndicator : public QWidget
{
public:
    // size: the square's side; stroke: the pen's width.
    explicit BusyIndicator(int size = 40, int stroke = 4, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_spin;
    int m_stroke;
    int m_angle = 0;
};
