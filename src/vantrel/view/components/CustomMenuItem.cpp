/*
 * Paints one menu name from its selected flag, the base class's hover state and the theme in
 * force, and turns a click into a call of the stored callback. Colours are read from the theme at
 * each paint, so nothing has to be rebuilt when it changes. While a mnemonic shows, painting takes
 * a separate path that draws the label uncut with its underline.
 */
#include "view/components/CustomMenuItem.h"

#include "view/components/AppTheme.h"

#include <QMouseEvent>
#include <QPainter>

CustomMenuItem::CustomMenuItem(const QString &label, bool selected, std::function<void()> onTap, int width,
                               QWidget *parent)
    : HoverWidget(parent)
    , m_label(label)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Qt refuses negative sizes, so a negative width counts as zero.
    setFixedWidth(qMax(0, width));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QFont CustomMenuItem::labelFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    return f;
}

QSize CustomMenuItem::sizeHint() const
{
    return QSize(width(), QFontMetrics(labelFont()).height() + 12);
}

QColor CustomMenuItem::backgroundColour() const
{
    const AppTheme &theme = AppTheme::current();
    if (m_selected)
        return theme.surface;
    return isHovered() ? withAlpha(theme.surface, 51) : theme.primary;
}

QColor CustomMenuItem::textColour() const
{
    const AppTheme &theme = AppTheme::current();
    return m_selected ? theme.onSurface : withAlpha(theme.onPrimary, 200);
}

void CustomMenuItem::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    // The hover colour is translucent: over the strip's primary, as the strip shows it.
    if (!m_selected && isHovered())
        painter.fillRect(rect(), theme.primary);
    painter.fillRect(rect(), backgroundColour());
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(textColour());
    // Only the left side is inset, so the centred text sits 2.5 pixels right of the item's middle.
    const QRect area = rect().adjusted(5, 0, 0, 0);
    if (m_mnemonicShown && !m_mnemonic.isNull()) {
        painter.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, paintedLabel());
        return;
    }
    const QString text = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignCenter, text);
}

void CustomMenuItem::setMnemonic(QChar letter, bool shown)
{
    if (letter == m_mnemonic && shown == m_mnemonicShown)
        return;
    m_mnemonic = letter;
    m_mnemonicShown = shown;
    update();
}

QString CustomMenuItem::paintedLabel() const
{
    // Ampersands of the label itself are doubled so that Qt draws them instead of underlining the
    // next letter: "R&D" with D becomes "R&&&D", painted as R&D with the D underlined.
    QString label = m_label;
    label.replace(u'&', QStringLiteral("&&"));
    if (!m_mnemonicShown || m_mnemonic.isNull())
        return m_label;
    const qsizetype at = label.indexOf(m_mnemonic, 0, Qt::CaseInsensitive);
    if (at >= 0)
        return label.insert(at, u'&');
    return label + QStringLiteral("(&") + m_mnemonic + u')';
}

void CustomMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClickRelease(event) && m_onTap) {
        // The local copy keeps the callable alive if the call destroys this item.
        const auto onTap = m_onTap;
        onTap();
    }
}
