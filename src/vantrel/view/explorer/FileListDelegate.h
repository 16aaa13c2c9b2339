#pragma once

#include <QStyledItemDelegate>

// Paints the cells of the explorer's file list: the row under the pointer, the name cell's check box,
// icon and name (on the primary colour while selected), the other cells' text, all in the theme's
// colours.
class FileListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;
    static constexpr int padding = 8;
    static constexpr int checkBoxSize = 16;
    static constexpr int iconSize = 20;
    static constexpr int iconGap = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the check box of a name cell lies.
    static QRect checkBoxRect(const QRect &cell);
    // The icon and the name of a name cell: the part a drag starts from.
    static QRect nameLabelRect(const QRect &cell, const QFontMetrics &metrics, const QString &name);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
