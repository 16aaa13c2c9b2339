#pragma once

#include "model/TransferJob.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

struct AppTheme;
class TransferTableModel;

// Paints the cells of the transfer table that are more than text: the expand button, the job cell
// (type and name), the status box with its explanation (and the Retry link of a failed job), the
// progress bar with its size and file lines, and the cancel button. Rows are 52 high, striped, with the
// row under the pointer highlighted; colours come from the theme. Painting only, no widgets per row.
class TransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 52;

    explicit TransferRowDelegate(TransferTableModel *model, QObject *parent = nullptr);

    void setHoveredRow(const QModelIndex &index) { m_hovered = index; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Loads ahead what painting the rows needs (fonts derived from the view's, the status pictures), so
    // that the first rows of a job do not stall the interface.
    void prepare(const QFont &font, qreal devicePixelRatio) const;

    // Where the status label and the Retry link lie within a status cell of the given rectangle; the link is as
    // wide as its text in the interface language needs, in the view's font.
    static QRect statusBoxRect(const QRect &cell);
    static QRect retryLinkRect(const QRect &cell, const QFont &viewFont);

    // The job cell's second line: the name (or "#" and the id), cut to 17 characters and "..." when it
    // has 21 or more.
    static QString jobNameLine(const QString &text);
    // The bar colour of a status.
    static QColor barColour(int status);
    // A row's background: striped by its place on screen (stripe: its top over the row height), other under
    // the pointer.
    static QColor rowBackground(const AppTheme &theme, int stripe, bool hovered);
    // The progress bar's empty track on a row of that background.
    static QColor trackColour(const AppTheme &theme, const QColor &rowBackground);
    // The status picture of a row (12 by 12 in the status box).
    static QPixmap statusIcon(TransferJobStatus status);

private:
    enum FontRole { regular, small, bold, medium, fontRoleCount_ };
    // A text laid out once for its font, box width and flags.
    struct TextKey
    {
        QString text;
        int width = 0;
        int flags = 0;
        FontRole font = regular;
        bool operator==(const TextKey &) const = default;
        friend size_t qHash(const TextKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.width, key.flags, int(key.font));
        }
    };

    // A drawn shape (a button, the status box, a bar) kept as a picture: the rows repaint every second,
    // and smoothing the same curves again costs more than copying their pixels.
    struct ShapeKey
    {
        int kind = 0;
        QSize size;
        QRgb colour = 0;
        qreal devicePixelRatio = 1;
        bool operator==(const ShapeKey &) const = default;
        friend size_t qHash(const ShapeKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.kind, key.size.width(), key.size.height(), key.colour, key.devicePixelRatio);
        }
    };

    void useFonts(const QFont &base) const;
    // Draws a shape that drawShape(painter) would paint within bounds, from a picture kept for its key.
    template<typename DrawShape>
    void drawKeptShape(QPainter *painter, const QRect &bounds, int kind, const QColor &colour,
                       DrawShape drawShape) const;
    const QPixmap &scaledStatusIcon(TransferJobStatus status, qreal devicePixelRatio) const;
    // Draws the text in the box as drawText() with these flags would (Qt::TextWordWrap wraps it; elide
    // cuts a line that does not fit), from a layout kept between paints.
    void drawText(QPainter *painter, const QRect &box, int flags, const QString &text, FontRole font,
                  Qt::TextElideMode elide = Qt::ElideNone) const;

    TransferTableModel *m_model;
    QPersistentModelIndex m_hovered;
    // Rows repaint every second with mostly the same texts: their fonts and layouts are kept, and
    // forgotten when the font changes or too many pile up.
    mutable bool m_fontsSet = false;
    mutable QFont m_base;
    mutable QFont m_fonts[fontRoleCount_];
    mutable QHash<TextKey, QStaticText> m_texts;
    mutable QPixmap m_scaledIcons[6];
    mutable QHash<ShapeKey, QPixmap> m_shapes;
};
