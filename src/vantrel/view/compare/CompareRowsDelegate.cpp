/*
 * Draws a cell from its model roles in paint(), which takes the text's layout from a cache that
 * laidOut() fills on demand. Entries are keyed by text and width, so equal texts in equally wide
 * cells share one layout. The cache is mutable state behind const methods, and it is emptied when
 * the font changes or when it is full.
 */
#include "view/compare/CompareRowsDelegate.h"

#include <QPainter>
#include <QPixmap>

QString CompareRowsDelegate::fittedText(const QFontMetrics &metrics, const QString &text, int width)
{
    if (width <= 0)
        return {};
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// The returned reference points into the hash and holds only until the next call, which may clear
// or grow it.
const QStaticText &CompareRowsDelegate::laidOut(const QStyleOptionViewItem &option, const QString &text,
                                                int width) const
{
    // A new font (theme, language, zoom) lays every text out anew.
    if (option.font != m_font) {
        // The key holds no font, so old entries would otherwise be found again with the wrong
        // layout.
        m_texts.clear();
        m_font = option.font;
    }
    Key key { text, width };
    if (const auto found = m_texts.constFind(key); found != m_texts.constEnd())
        return *found;
    // Checked only after a miss, so a text already kept never empties the store.
    if (m_texts.size() >= keptTexts)
        m_texts.clear();
    QStaticText laid(fittedText(option.fontMetrics, text, width));
    // Keeps text that looks like markup from being rendered as rich text.
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), option.font);
    return *m_texts.insert(std::move(key), std::move(laid));
}

void CompareRowsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(cell, background.value<QBrush>());

    int left = cell.left() + margin;
    const QVariant decoration = index.data(Qt::DecorationRole);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (decoration.isValid()) {
        const QPixmap picture = decoration.value<QPixmap>();
        if (!picture.isNull()) {
            const QSize size = picture.deviceIndependentSize().toSize();
            // A picture alone (the verdict mark) sits in the middle of its cell.
            const int x = text.isEmpty() ? cell.left() + (cell.width() - size.width()) / 2 : left;
            painter->drawPixmap(QPoint(x, cell.top() + (cell.height() - size.height()) / 2), picture);
            left = x + size.width() + margin;
        }
    }
    if (text.isEmpty())
        return;
    // QRect::right() is the last pixel inside, hence the + 1: a cell at 0, 100 wide, with a 16
    // wide icon has left at 22 and 75 for text.
    const int width = cell.right() + 1 - margin - left;
    if (width <= 0)
        return;
    const QStaticText &laid = laidOut(option, text, width);
    const QSizeF size = laid.size();
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const qreal x = alignment & Qt::AlignRight ? cell.right() + 1 - margin - size.width() : left;
    const qreal y = cell.top() + (cell.height() - size.height()) / 2;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.isValid() ? foreground.value<QColor>() : option.palette.color(QPalette::Text));
    // Must match the font the layout was prepared with, or drawing would lay the text out again.
    painter->setFont(option.font);
    painter->drawStaticText(QPointF(x, y), laid);
}
