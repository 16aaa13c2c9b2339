/*
 * Paints one list row from an image and a label, taking the pointer state from HoverWidget.
 * labelFont() serves both sizeHint() and paintEvent(), so the width asked for is measured in the
 * weight that is drawn. HoverWidget repaints on each change of state, and the font and colour are
 * worked out afresh in that paint instead of being stored.
 */
#include "view/components/HoverItemContent.h"

#include "view/components/AppTheme.h"

#include <QPainter>

namespace {

constexpr int padding = 12;
constexpr int imageBox = 25;
constexpr int hoverGap = 8;

} // namespace

HoverableItemContent::HoverableItemContent(const QPixmap &image, const QString &label, QWidget *parent)
    : HoverWidget(parent)
    , m_image(image)
    , m_label(label)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont HoverableItemContent::labelFont() const
{
    QFont f = font();
    f.setWeight(isHovered() ? QFont::Medium : QFont::Normal);
    return f;
}

QColor HoverableItemContent::labelColour() const
{
    const AppTheme &theme = AppTheme::current();
    return isHovered() ? theme.onSurface : withAlpha(theme.onSurface, 150);
}

QSize HoverableItemContent::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 100 pixels wide in a 16-pixel line gives 24 + 25 + 8 + 100 = 157 by 24 + 25 = 49.
    return QSize(2 * padding + imageBox + hoverGap + metrics.horizontalAdvance(m_label),
                 2 * padding + qMax(imageBox, metrics.height()));
}

void HoverableItemContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int top = (height() - imageBox) / 2;
    if (!m_image.isNull()) {
        // Keeps the proportions and centres the shorter side: a 100 x 40 image becomes 25 x 10 and
        // sits 7 pixels below the box's top.
        const QSize size = m_image.deviceIndependentSize().toSize().scaled(imageBox, imageBox, Qt::KeepAspectRatio);
        painter.drawPixmap(
            QRect(QPoint(padding + (imageBox - size.width()) / 2, top + (imageBox - size.height()) / 2), size),
            m_image);
    }
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(labelColour());
    const QRect area(padding + imageBox + hoverGap, 0, width() - 2 * padding - imageBox - hoverGap, height());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_label, Qt::ElideRight, area.width()));
}
