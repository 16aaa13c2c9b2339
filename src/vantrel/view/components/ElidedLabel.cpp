#include "view/components/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    showElided();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(1, lines);
    showElided();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showElided();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showElided();
}

void ElidedLabel::showElided()
{
    const int room = contentsRect().width();
    if (m_maximumLines == 1) {
        setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, room));
        return;
    }
    // Not laid out yet: the whole text, until the label knows its width.
    if (room <= 0) {
        setText(m_fullText);
        return;
    }
    // The lines as they break at this width, given to the label with their breaks so that it does not
    // break them again its own way; the last one allowed takes the rest, shortened.
    QTextLayout layout(m_fullText, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (lines.size() == m_maximumLines - 1) {
            lines << fontMetrics().elidedText(m_fullText.mid(line.textStart()), Qt::ElideRight, room);
            break;
        }
        lines << m_fullText.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(u'\n'));
}
