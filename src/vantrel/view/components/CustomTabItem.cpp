/*
 * Draws one tab and its optional close button from a set of options fixed at construction; only
 * the icon's turn changes later. Corners and separator follow from comparing the tab's index with
 * the selected index, while colours follow from the selected flag, so the caller must keep the two
 * in agreement. Painting and the placing of the close button share the same padding constants and
 * have to change together. The close button exists only for a closable tab of non-negative width,
 * and the code that uses it tests for null.
 */
#include "view/components/CustomTabItem.h"

#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int tabPaddingX = 10;
constexpr int topRadius = 8;
constexpr int joinRadius = 11;
constexpr int closeSize = 12;
constexpr int iconGap = 3;

// A rectangle with its own radius per corner.
QPainterPath roundedPath(const QRectF &r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    // Runs clockwise from the top left. Each arc's box is twice its radius wide, and the sweep is
    // -90 because Qt counts angles anticlockwise. A zero radius gives an empty box, which adds no
    // arc and leaves a square corner.
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0,
               -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

CustomTabItem::Shape CustomTabItem::shapeFor(int index, int selectedIndex)
{
    // With tab 2 selected, tab 1 rounds its bottom right corner and tab 3 its bottom left. Tabs 1
    // and 4 get a separator; tabs 0, 2 and 3 get none.
    Shape shape;
    shape.bottomLeftRadius = index == selectedIndex + 1 ? joinRadius : 0;
    shape.bottomRightRadius = selectedIndex == index + 1 ? joinRadius : 0;
    shape.separator = index != 0 && index != selectedIndex && index != selectedIndex + 1;
    return shape;
}

CustomTabItem::CustomTabItem(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The early return leaves m_close null, and the explicit hide keeps the tab hidden when its
    // parent is shown.
    if (m_options.width < 0) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setFixedWidth(m_options.width);
    setCursor(Qt::PointingHandCursor);
    if (m_options.closable) {
        m_close = new QToolButton(this);
        m_close->setObjectName(u"tabCloseButton"_s);
        m_close->setProperty("role", u"iconButton"_s);
        m_close->setFixedSize(closeSize, closeSize);
        m_close->setIconSize(QSize(closeSize, closeSize));
        m_close->setCursor(Qt::ArrowCursor);
        updateCloseIcon();
        connect(m_close, &QToolButton::clicked, this, [this] {
            // A copy is called, so the callable survives if the call destroys this tab and its
            // options.
            if (const auto onClose = m_options.onClose)
                onClose();
        });
    }
}

// Unselected tabs need this colour too, as the ground that shows behind their rounded corner.
QColor CustomTabItem::selectedColour() const
{
    const AppTheme &theme = AppTheme::current();
    return theme.isDark() ? theme.secondary : theme.primary;
}

QColor CustomTabItem::tabColour() const
{
    const AppTheme &theme = AppTheme::current();
    if (m_options.selected)
        return selectedColour();
    return theme.isDark() ? theme.primary : theme.secondary;
}

QColor CustomTabItem::textColour() const
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    if (m_options.selected)
        return dark ? theme.onSecondary : theme.onPrimary;
    return dark ? theme.onPrimary : theme.onSecondary;
}

int CustomTabItem::widthToShow(const QString &label, const QFont &font)
{
    // The size must match labelFont(), or the measured width would not fit the painted text.
    QFont f = font;
    f.setPixelSize(12);
    // The last 2 pixels cover the one lost to QRect::right() in paintEvent and leave one to spare.
    // A label 50 wide gives 91, of which painting leaves 51 for the text.
    return 2 * tabPaddingX + 16 + iconGap + QFontMetrics(f).horizontalAdvance(label) + 2;
}

QFont CustomTabItem::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QSize CustomTabItem::sizeHint() const
{
    if (m_options.width < 0)
        return QSize(0, 0);
    // The 16 is the icon's height, counted also without an icon, so that tabs with and without one
    // are equally tall.
    return QSize(m_options.width, qMax(QFontMetrics(labelFont()).height(), 16) + 12);
}

void CustomTabItem::updateCloseIcon()
{
    // The close mark takes the tab's text colour: a fixed black one would vanish on the dark theme's tabs.
    if (m_close)
        m_close->setIcon(AppIcons::icon(u"close"_s, textColour()));
}

void CustomTabItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Painted colours are read afresh at each paint, but the close icon is a finished picture in
    // one colour and has to be made again.
    if (event->type() == QEvent::PaletteChange)
        updateCloseIcon();
}

void CustomTabItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a tab 120 wide the button starts at 98, 2 pixels after the content, which paintEvent ends
    // at 96.
    if (m_close)
        m_close->move(width() - tabPaddingX - closeSize, (height() - closeSize) / 2);
}

void CustomTabItem::paintEvent(QPaintEvent *)
{
    if (m_options.width < 0)
        return;
    const AppTheme &theme = AppTheme::current();
    const Shape s = shape();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // The whole tab is first filled in the selected colour with square bottom corners. The second
    // fill leaves a joined corner uncovered, so the selected tab seems to flow into its neighbour.
    // On the selected tab both fills have the same colour.
    painter.fillPath(roundedPath(area, topRadius, topRadius, 0, 0), selectedColour());
    painter.fillPath(roundedPath(area, topRadius, topRadius, s.bottomRightRadius, s.bottomLeftRadius), tabColour());
    if (s.separator) {
        // Without antialiasing the one-pixel line keeps hard edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(0, 0, 1, height()), theme.surface);
        painter.setRenderHint(QPainter::Antialiasing);
    }

    const int right = width() - tabPaddingX - (m_close ? closeSize + 2 : 0);
    QRect content(tabPaddingX, 0, qMax(0, right - tabPaddingX), height());
    const bool hasIcon = !m_options.icon.isNull();
    const int iconSize = 16;
    if (!m_options.showLabel) {
        // QRect::center() rounds down, which the added 1 makes up for: a tab 40 wide without a
        // close button has content from 10 to 29 and centre 19, so the icon starts at 12 with 12
        // pixels free on either side.
        if (hasIcon)
            drawIcon(painter, content.center().x() - iconSize / 2 + 1, iconSize);
        return;
    }
    int x = content.left();
    if (hasIcon) {
        drawIcon(painter, x, iconSize);
        x += iconSize + iconGap;
    }
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(textColour());
    const QRect labelArea(x, 0, qMax(0, content.right() - x), height());
    painter.drawText(labelArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(m_options.label, Qt::ElideRight, labelArea.width()));
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepting stops the release from going on to the parent widget. A release outside the tab
    // counts as no tap, and the callback is copied for the same reason as the close callback.
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_options.onTap) {
        const auto onTap = m_options.onTap;
        onTap();
    }
}

void CustomTabItem::setIconTurn(qreal degrees)
{
    // qFuzzyCompare is relative and unreliable against zero, the usual upright value, hence the 1
    // added to both sides.
    if (qFuzzyCompare(degrees + 1, m_iconTurn + 1))
        return;
    m_iconTurn = degrees;
    update();
}

void CustomTabItem::drawIcon(QPainter &painter, int x, int size) const
{
    const QPixmap pixmap = m_options.icon.pixmap(QSize(size, size), devicePixelRatioF());
    const int y = (height() - size) / 2;
    if (m_iconTurn == 0) {
        painter.drawPixmap(x, y, pixmap);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the icon's centre before the rotation, and the pixmap is then drawn half
    // its size back, so it turns in place. For x 10, size 16 and height 28 the centre is (18, 14).
    // The restore keeps the label drawn afterwards upright.
    painter.translate(x + size / 2.0, y + size / 2.0);
    painter.rotate(m_iconTurn);
    painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0), pixmap);
    painter.restore();
}
