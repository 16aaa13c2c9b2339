/*
 * Supplies the colours, labels and small painted widgets that the batch run windows share. The
 * colours are worked out from the theme passed in, so a caller has to ask again and set them anew
 * when the theme changes. BatchStatusMark and BatchTintedFrame only store what they are given and
 * repaint; their painting reads nothing but those fields and the widget's size.
 */
#include "view/batch/monitor/BatchRunMarks.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QColor batchSuccessColour(const AppTheme &theme)
{
    return theme.isDark() ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

QColor batchWarningColour(const AppTheme &theme)
{
    return theme.isDark() ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xEF, 0x6C, 0x00);
}

QColor batchOutlineColour(const AppTheme &theme)
{
    return withAlpha(theme.onSurface, 128);
}

QColor batchMutedTextColour(const AppTheme &theme)
{
    return withAlpha(theme.onSurface, 170);
}

QLabel *batchRunLabel(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so that markup characters in a job's title or an error message show as they are.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Qt accepts only pixel sizes above zero; with zero or less the label keeps the size it has.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

void setBatchTextColour(QWidget *widget, const QColor &colour)
{
    // Starts from the widget's own palette so that its other roles stay. Labels draw with
    // WindowText and text views with Text, hence both.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void batchAnimateScroll(QScrollBar *bar, int target, int durationMs)
{
    // No start value is set, so the movement begins where the bar stands. The bar is the parent,
    // so the animation cannot outlive it; otherwise it deletes itself when it stops.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The maximum is read now: with a maximum of 640 a target of 900 ends at 640, even if the
    // content grows during the movement.
    animation->setEndValue(std::clamp(target, 0, bar->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

BatchStatusMark::BatchStatusMark(int size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    // The line is an eighth of the size but at least 2 wide: 16 gives 2, 32 gives 4, and 8 gives 2
    // instead of 1.
    m_spinner = new BusyIndicator(size, std::max(2, size / 8), this);
    m_spinner->hide();
}

void BatchStatusMark::setMark(Kind kind, const QColor &colour)
{
    m_kind = kind;
    m_colour = colour;
    m_spinner->setVisible(kind == Kind::spinner);
    update();
}

void BatchStatusMark::paintEvent(QPaintEvent *)
{
    // The child widget draws the spinner; anything painted here would show behind it.
    if (m_kind == Kind::spinner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = width();
    // The pen is 2 wide and reaches 1 beyond the outline, so an inset of 1.5 keeps the ring inside
    // the widget.
    const QRectF box(1.5, 1.5, side - 3, side - 3);
    const qreal ratio = devicePixelRatioF();
    switch (m_kind) {
    case Kind::emptyCircle:
        painter.setPen(QPen(m_colour, 2));
        painter.drawEllipse(box);
        break;
    case Kind::checkCircle: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(box);
        // For a mark of 16 the check is 11 wide and starts at 2.5 on both axes, which centres it.
        const int inner = int(side * 0.7);
        // The check has to stand out from its disc. The dark theme's green has a lightness of 164
        // and gets a black check, the light theme's green has 85 and gets a white one.
        const QColor onColour = m_colour.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
        painter.drawPixmap(QPointF((side - inner) / 2, (side - inner) / 2),
                           AppIcons::pixmap(u"check"_s, inner, onColour, ratio));
        break;
    }
    case Kind::playCircle: {
        painter.setPen(QPen(m_colour, 2));
        painter.drawEllipse(box);
        QPainterPath triangle;
        // The points are shares of the side, so the triangle scales with the mark; its centre of
        // mass lies at about half the width and looks centred in the ring.
        triangle.moveTo(side * 0.40, side * 0.30);
        triangle.lineTo(side * 0.72, side * 0.50);
        triangle.lineTo(side * 0.40, side * 0.70);
        triangle.closeSubpath();
        painter.fillPath(triangle, m_colour);
        break;
    }
    case Kind::error:
        painter.drawPixmap(0, 0, AppIcons::pixmap(u"error"_s, int(side), m_colour, ratio));
        break;
    case Kind::warning:
        painter.drawPixmap(0, 0, AppIcons::pixmap(u"warning"_s, int(side), m_colour, ratio));
        break;
    case Kind::skip:
        painter.drawPixmap(0, 0, AppIcons::pixmap(u"chevron_right"_s, int(side), m_colour, ratio));
        painter.setPen(QPen(m_colour, 2));
        // The upright bar to the right of the chevron turns it into a skip sign.
        painter.drawLine(QPointF(side * 0.78, side * 0.28), QPointF(side * 0.78, side * 0.72));
        break;
    case Kind::spinner:
        break;
    }
}

BatchTintedFrame::BatchTintedFrame(QWidget *parent)
    : QWidget(parent)
{
}

void BatchTintedFrame::setColours(const QColor &fill, const QColor &border, const QColor &leftBar)
{
    m_fill = fill;
    m_border = border;
    // Replaced on every call, so leaving out leftBar removes a bar that was set before.
    m_leftBar = leftBar;
    update();
}

void BatchTintedFrame::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void BatchTintedFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1-wide border falls on whole pixels and is not cut off at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_border.isValid() ? QPen(m_border, 1) : QPen(Qt::NoPen));
    painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (m_leftBar.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_leftBar);
        // Stops 4 short of the top and bottom, clear of the rounded corners: a row 40 high gets a
        // bar 32 high.
        painter.drawRoundedRect(QRectF(0, 4, 3, height() - 8), 1.5, 1.5);
    }
}
