#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the compare window's cells from the row model's roles: the row's background, the folder icon or
// the verdict mark, and the cell's text on one line, cut with "…" where the cell is too narrow.
//
// A cell's text is laid out once for its width and kept: the stock delegate lays each text out twice on
// every paint, which made the whole list's repaint after a toggle or a batch of new rows the largest cost
// of the window. UI thread only.
class CompareRowsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The gap at a cell's edges and between its icon and its text.
    static constexpr int margin = 3;
    // Laid-out texts kept; past it the store starts again.
    static constexpr int keptTexts = 4096;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The text as drawn in a cell of that width: whole, or cut with "…" to fit it.
    static QString fittedText(const QFontMetrics &metrics, const QString &text, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Key
    {
        QString text;
        int width = 0;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

    const QStaticText &laidOut(const QStyleOptionViewItem &option, const QString &text, int width) const;

    mutable QHash<Key, QStaticText> m_texts;
    mutable QFont m_font;
};
