#pragma once

#include "model/TransferJob.h"

#include <QPixmap>
#include <QStyledItemDelegate>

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

    // Where the status label and the Retry link lie within a status cell of the given rectangle.
    static QRect statusBoxRect(const QRect &cell);
    static QRect retryLinkRect(const QRect &cell);

    // The job cell's second line: the name (or "#" and the id), cut to 17 characters and "..." when it
    // has 21 or more.
    static QString jobNameLine(const QString &text);
    // The bar colour of a status.
    static QColor barColour(int status);
    // The status picture of a row (12 by 12 in the status box).
    static QPixmap statusIcon(TransferJobStatus status);

private:
    TransferTableModel *m_model;
    QPersistentModelIndex m_hovered;
};
