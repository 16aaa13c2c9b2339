/*
 * Draws a menu entry, a rounded bar with an icon and a label centred as one group, and runs a
 * callback on a click. At each paint the colours are worked out again from the current theme and
 * the caller's own choices, so a change of theme needs only a repaint. The size hint and the
 * painting share the constants below, and a label too long for the real width is shortened while
 * painting.
 */
#include "view/components/CustomMainMenuButton.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int menuOuterSpace = 10;
constexpr int menuPaddingX = 10;
constexpr int menuPaddingY = 2;
constexpr int menuIconSize = 20;
constexpr int menuGap = 8;
constexpr int menuRadius = 8;

} // namespace

CustomMainMenuButton::CustomMainMenuButton(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                                           bool rotateIcon, const Colours &colours, QWidget *parent)
    : HoverWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_onPressed(std::move(onPressed))
    , m_rotateIcon(rotateIcon)
    , m_colours(colours)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CustomMainMenuButton::Resolved CustomMainMenuButton::colours(const AppTheme &theme, const Colours &given)
{
    const bool dark = theme.isDark();
    Resolved resolved;
    // Each colour is settled by itself: one the caller gave wins, and the others still follow the
    // light or dark theme.
    resolved.text = given.text.value_or(dark ? theme.onPrimary : theme.onSecondary);
    resolved.hoverText = given.hoverText.value_or(dark ? theme.onInverseSurface : theme.onPrimary);
    resolved.background = given.background.value_or(dark ? theme.surfaceBright : withAlpha(theme.onSurface, 20));
    // Mostly see-through, as paintEvent() lays it over the background on hover instead of
    // replacing it.
    resolved.overlay = given.overlay.value_or(withAlpha(theme.onSurface, dark ? 120 : 80));
    return resolved;
}

QFont CustomMainMenuButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    return f;
}

QSize CustomMainMenuButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const int width = 2 * menuPaddingX + menuIconSize + menuGap + metrics.horizontalAdvance(m_label) + 2;
    // With text no higher than the icon this is 20 + 4 + 12 = 36, and 56 with the outer space
    // above and below.
    const int buttonHeight = qMax(menuIconSize, metrics.height()) + 2 * menuPaddingY + 12;
    return QSize(width, buttonHeight + 2 * menuOuterSpace);
}

void CustomMainMenuButton::paintEvent(QPaintEvent *)
{
    const Resolved resolved = colours(AppTheme::current(), m_colours);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outer space belongs to the widget but stays unpainted, which keeps stacked entries
    // apart: of 56 in height, 36 are filled.
    const QRectF button = QRectF(rect()).adjusted(0, menuOuterSpace, 0, -menuOuterSpace);
    QPainterPath path;
    path.addRoundedRect(button, menuRadius, menuRadius);
    painter.fillPath(path, resolved.background);
    if (isHovered())
        painter.fillPath(path, resolved.overlay);

    const QColor colour = isHovered() ? resolved.hoverText : resolved.text;
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    // A width of 150 leaves 150 - 20 - 20 - 8 = 102 for the label; qMax below keeps a very narrow
    // button from passing a negative width.
    const int available = int(button.width()) - 2 * menuPaddingX - menuIconSize - menuGap;
    const QString label = metrics.elidedText(m_label, Qt::ElideRight, qMax(0, available));
    const int contentWidth = menuIconSize + menuGap + metrics.horizontalAdvance(label);
    // Centred, but never closer to the left edge than the padding: with a label 100 wide in 150,
    // the group of 128 starts at 11.
    const qreal left = button.left() + qMax<qreal>(menuPaddingX, (button.width() - contentWidth) / 2);
    const qreal iconTop = button.center().y() - menuIconSize / 2.0;

    const QPixmap icon = AppIcons::tinted(m_icon, menuIconSize, colour, devicePixelRatioF());
    painter.save();
    // The origin moves to the icon's centre so that the quarter turn leaves it in place; restore()
    // then keeps the label from turning too.
    painter.translate(left + menuIconSize / 2.0, iconTop + menuIconSize / 2.0);
    if (m_rotateIcon)
        painter.rotate(90);
    painter.drawPixmap(QPointF(-menuIconSize / 2.0, -menuIconSize / 2.0), icon);
    painter.restore();

    painter.setFont(font);
    painter.setPen(colour);
    // The extra pixel gives the measured width some slack, so the last letter is not cut off.
    painter.drawText(
        QRectF(left + menuIconSize + menuGap, button.top(), metrics.horizontalAdvance(label) + 1, button.height()),
        Qt::AlignVCenter | Qt::AlignLeft, label);
}

void CustomMainMenuButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isClickRelease(event) || !m_onPressed)
        return;
    // Runs a copy, which outlives this button should the callback delete it.
    const auto onPressed = m_onPressed;
    onPressed();
}
