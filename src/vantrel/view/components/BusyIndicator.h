#pragma once

#include <QWidget>

// A circle that spins without a value, in the theme's accent colour.
class BusyIndicator : public QWidget
{
public:
    // size: the square's side; stroke: the pen's width.
    explicit BusyIndicator(int size = 40, int stroke = 4, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_stroke;
    int m_angle = 0;
};
