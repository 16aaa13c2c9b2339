/*
 * Draws a button that fades between an icon and a boxed label as the pointer comes and goes.
 * hoverChanged() runs an animation towards 1 or 0, each of its values lands in m_fade and asks for
 * a repaint, and paintEvent() turns m_fade into two opacities that add up to 1.
 */
#include "view/components/CustomIconTextButton.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace {

constexpr int buttonIconSize = 22;
constexpr int buttonLabelPaddingX = 6;

} // namespace

CustomIconTextButton::CustomIconTextButton(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                                           QWidget *parent)
    : HoverWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_onPressed(std::move(onPressed))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(fadeMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fade = value.toReal();
        update();
    });
}

QFont CustomIconTextButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QSize CustomIconTextButton::sizeHint() const
{
    // A label 40 wide gives 40 + 12 + 2 + 16 = 70; a very short one still leaves the 38 the icon
    // needs.
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(m_label) + 2 * buttonLabelPaddingX + 2 + 16;
    return QSize(qMax(labelWidth, buttonIconSize + 16), fixedHeight);
}

void CustomIconTextButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Halfway both parts are drawn, at 0.25 the icon with 0.75 and the label with 0.25; at either
    // end one is skipped.
    if (m_fade < 1) {
        painter.setOpacity(1 - m_fade);
        const QPixmap pixmap = AppIcons::tinted(m_icon, buttonIconSize, theme.icon, devicePixelRatioF());
        painter.drawPixmap((width() - buttonIconSize) / 2, (height() - buttonIconSize) / 2, pixmap);
    }
    if (m_fade > 0) {
        painter.setOpacity(m_fade);
        const QFont font = labelFont();
        const int textWidth = QFontMetrics(font).horizontalAdvance(m_label) + 2 * buttonLabelPaddingX;
        const int boxHeight = QFontMetrics(font).height() + 2 + 8;
        // In a button narrower than the label the box stays inside: 80 of text in a width of 60
        // gives a box from 0.5 to 59.5.
        const QRectF box(qMax(0.5, (width() - textWidth) / 2.0), (height() - boxHeight) / 2.0,
                         qMin<qreal>(textWidth, width() - 1), boxHeight);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, theme.onPrimary);
        painter.setPen(QPen(theme.onSurface, 1));
        painter.drawPath(path);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, m_label);
    }
}

void CustomIconTextButton::hoverChanged()
{
    m_animation->stop();
    // Starts from the present fade, not from an end, so a pointer that leaves halfway causes no
    // jump.
    m_animation->setStartValue(m_fade);
    m_animation->setEndValue(isHovered() ? 1.0 : 0.0);
    m_animation->start();
}

void CustomIconTextButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isClickRelease(event) || !m_onPressed)
        return;
    // The copy keeps the function alive while it runs, even if it deletes this button and
    // m_onPressed with it.
    const auto onPressed = m_onPressed;
    onPressed();
}
