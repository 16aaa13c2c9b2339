#include "view/components/BusyIndicator.h"

#include "view/components/AppTheme.h"

#include <QPainter>
#include <QVariantAnimation>

BusyIndicator::BusyIndicator(int size, int stroke, QWidget *parent)
    : QWidget(parent)
    , m_stroke(stroke)
{
    setFixedSize(size, size);
    auto *spin = new QVariantAnimation(this);
    spin->setStartValue(0);
    spin->setEndValue(360);
    spin->setDuration(1200);
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
    spin->start();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.isDark() ? theme.secondary : theme.primary, m_stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = m_stroke;
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}
