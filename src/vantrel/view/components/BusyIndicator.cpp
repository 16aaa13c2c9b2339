/*
 * Draws a turning arc in a theme colour: an endless animation sets the angle and each new value
 * asks for a repaint. The show event starts or resumes the animation and the hide event pauses it,
 * so a hidden indicator causes no repaints and goes on from the angle it had.
 */
#include "view/components/BusyIndicator.h"

#include "view/components/AppTheme.h"

#include <QPainter>
#include <QVariantAnimation>

BusyIndicator::BusyIndicator(int size, int stroke, QWidget *parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
    , m_stroke(stroke)
{
    setFixedSize(size, size);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1200);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    if (m_spin->state() == QAbstractAnimation::Paused)
        m_spin->resume();
    else if (m_spin->state() == QAbstractAnimation::Stopped)
        m_spin->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    if (m_spin->state() == QAbstractAnimation::Running)
        m_spin->pause();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.isDark() ? theme.secondary : theme.primary, m_stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = m_stroke;
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock; the minus turns the
    // arc clockwise. At 90 it starts at -1440, six o'clock.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}
