/*
 * Draws a bordered button by hand and turns a left press and release inside it into a call of the
 * tap callback. The enter and leave events keep the hover flag, the two colour methods derive the
 * colours from it and from the disabled option, and paintEvent() uses the result for background,
 * icon and label. The size hint and the painting share the same constants and the same label font,
 * so they must change together.
 */
#include "view/components/CustomIconButton.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr int paddingX = 12;
constexpr int paddingY = 5;
constexpr int iconSize = 20;
constexpr int gap = 5;
constexpr int radius = 11;

} // namespace

CustomIconButton::CustomIconButton(const Options &options, QWidget *parent)
    : CustomIconButton(options, QString(), true, parent)
{
}

CustomIconButton::CustomIconButton(const Options &options, const QString &label, bool iconFirst, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_label(label)
    , m_iconFirst(iconFirst)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The cursor is chosen once, here, since the options do not change after construction.
    if (m_options.onTap && !m_options.disabled)
        setCursor(Qt::PointingHandCursor);
}

QFont CustomIconButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    return f;
}

QSize CustomIconButton::sizeHint() const
{
    int width = iconSize;
    int height = iconSize;
    if (!m_label.isEmpty()) {
        const QFontMetrics metrics(labelFont());
        width += gap + metrics.horizontalAdvance(m_label);
        height = qMax(height, metrics.height());
    }
    // An icon alone needs 20 + 24 + 2 = 46 by 20 + 10 + 2 = 32; a label 50 wide makes that 101
    // wide.
    return QSize(width + 2 * paddingX + 2, height + 2 * paddingY + 2);
}

QColor CustomIconButton::backgroundColour() const
{
    const AppTheme &theme = AppTheme::current();
    // Tested before the hover flag, which is also set on a disabled button that has a tap
    // callback.
    if (m_options.disabled)
        return withAlpha(theme.surface, 100);
    return m_hovered ? theme.primary : theme.surfaceBright;
}

QColor CustomIconButton::contentColour() const
{
    const AppTheme &theme = AppTheme::current();
    if (m_options.disabled)
        return withAlpha(theme.onSurface, 100);
    return m_hovered ? theme.onPrimary : theme.onSurface;
}

void CustomIconButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, backgroundColour());
    painter.setPen(QPen(withAlpha(theme.onSurface, 100), 1));
    painter.drawPath(path);

    const QColor colour = contentColour();
    const QPixmap icon = AppIcons::tinted(m_options.icon, iconSize, colour, devicePixelRatioF());
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelWidth = m_label.isEmpty() ? 0 : metrics.horizontalAdvance(m_label);
    const int contentWidth = iconSize + (m_label.isEmpty() ? 0 : gap + labelWidth);
    // Centres the content in the real width: in a button 101 wide, 20 + 5 + 50 = 75 of content
    // starts at 13.
    int x = (width() - contentWidth) / 2;
    const int iconTop = (height() - iconSize) / 2;
    // Both lambdas draw at x and then move it past their own part and the gap, so the order of the
    // calls is the order on the screen.
    auto drawIcon = [&] {
        painter.drawPixmap(x, iconTop, icon);
        x += iconSize + gap;
    };
    auto drawLabel = [&] {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        x += labelWidth + gap;
    };
    // Without a label the icon is drawn alone, whatever m_iconFirst says.
    if (m_label.isEmpty() || m_iconFirst) {
        drawIcon();
        if (!m_label.isEmpty())
            drawLabel();
    } else {
        drawLabel();
        drawIcon();
    }
}

void CustomIconButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_options.onTap)
        return;
    if (m_options.onHover)
        m_options.onHover(true);
    m_hovered = true;
    update();
}

void CustomIconButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_options.onTap)
        return;
    if (m_options.onHover)
        m_options.onHover(false);
    m_hovered = false;
    update();
}

void CustomIconButton::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the flag, so a right press while the left is held calls the
    // tap off.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CustomIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the button is no tap, which lets the user drag off it to change their
    // mind.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (!tapped || m_options.disabled || !m_options.onTap)
        return;
    // The callback may delete this button (closing its dialog): call a copy and look before touching it.
    const QPointer<CustomIconButton> guard(this);
    const auto onTap = m_options.onTap;
    onTap();
    if (!guard)
        return;
    // The pointer may still be over the button, so the flag is cleared by hand; the next enter
    // event sets it again.
    m_hovered = false;
    update();
}

// Just passes the label to the protected base constructor; size, painting and taps are the base
// class's work.
CustomContainerIconButton::CustomContainerIconButton(const Options &options, const QString &label, bool iconFirst,
                                                     QWidget *parent)
    : CustomIconButton(options, label, iconFirst, parent)
{
}
