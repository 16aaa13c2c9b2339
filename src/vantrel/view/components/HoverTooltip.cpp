/*
 * Wraps a child widget and shows a message box above it once the pointer has stayed for the delay.
 * Entering starts a wait, and showTooltip() runs from its end if the hover flag still stands. The
 * box is a child of the top-level window, so the parents of the button do not clip it, and place()
 * has to map the button's position into window coordinates. An event filter on the window calls
 * place() again when the window changes; leaving or destruction deletes the box.
 */
#include "view/components/HoverTooltip.h"

#include "util/Clock.h"
#include "view/components/AppTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int gapAbove = 8;

// The tooltip box; mouse events pass through it.
class TooltipBox : public QWidget
{
public:
    TooltipBox(const QString &message, QWidget *parent)
        : QWidget(parent)
        , m_message(message)
    {
        setObjectName(u"hoverTooltip"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        const TextStyle style = AppTheme::current().textTheme.bodySmall;
        f.setPixelSize(style.pixelSize);
        f.setWeight(QFont::Weight(style.weight));
        setFont(f);
        // Must follow setFont(), since sizeHint() measures with the widget's current font.
        resize(sizeHint());
    }

    QString message() const { return m_message; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Eight pixels left and right, four above and below, and one spare pixel of width: a 100 x
        // 16 text gives 117 x 24.
        return QSize(metrics.horizontalAdvance(m_message) + 16 + 1, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, theme.inverseSurface);
        painter.setPen(theme.onInverseSurface);
        painter.drawText(rect(), Qt::AlignCenter, m_message);
    }

private:
    QString m_message;
};

} // namespace

RootOverlayHoverTooltip::RootOverlayHoverTooltip(QWidget *child, const QString &message, int delayMs, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_message(message)
    , m_delayMs(delayMs)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
    setAttribute(Qt::WA_Hover);
}

RootOverlayHoverTooltip::~RootOverlayHoverTooltip()
{
    // The box belongs to the window, not to this widget, and would stay on screen without this.
    hideTooltip();
}

void RootOverlayHoverTooltip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    startShowing();
}

void RootOverlayHoverTooltip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    hideTooltip();
}

bool RootOverlayHoverTooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (m_entry && watched == window() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}

void RootOverlayHoverTooltip::startShowing()
{
    Clock::instance().singleShot(m_delayMs, this, [this] {
        // With a delay of 500 ms, entering at 0, leaving at 200 and entering at 300 shows the box
        // at 500; the second wait ends at 800, finds m_entry set and does nothing.
        if (m_hovering && !m_entry && isVisible())
            showTooltip();
    });
}

void RootOverlayHoverTooltip::showTooltip()
{
    QWidget *top = window();
    if (!top)
        return;
    m_entry = new TooltipBox(m_message, top);
    // Qt keeps one registration per filter object, so installing it at each showing does not
    // multiply the calls.
    top->installEventFilter(this);
    place();
    m_entry->raise();
    m_entry->setVisible(true);
}

void RootOverlayHoverTooltip::hideTooltip()
{
    // The pointer is already null if the window went first and deleted its children.
    if (m_entry)
        delete m_entry.data();
    m_entry = nullptr;
}

void RootOverlayHoverTooltip::place()
{
    if (!m_entry)
        return;
    const QPoint topCentre = mapTo(window(), QPoint(width() / 2, 0));
    const QSize size = m_entry->sizeHint();
    // A button 40 wide at (100, 50) with a 117 x 24 box: the top centre is (120, 50), so the box
    // goes to (62, 18).
    m_entry->setGeometry(topCentre.x() - size.width() / 2, topCentre.y() - gapAbove - size.height(), size.width(),
                         size.height());
}
