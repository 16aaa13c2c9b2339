/*
 * Draws list cells without keeping any state: hover, row selection and the select-all state are
 * asked of the FileListModel at each paint. The geometry of the name cell lives in two static
 * functions that paint() itself uses, so a pointer position tested against them meets the same box
 * and label that were drawn. Cells of a model that is not a FileListModel fall back to plain
 * elided text, with no hover, check box or icon.
 */
#include "view/explorer/FileListDelegate.h"

#include "view/components/AppTheme.h"
#include "view/explorer/FileListModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Grey 500, the fill of a ticked box.
const QColor kTickedFill(0x9E, 0x9E, 0x9E);

void paintCheckBox(QPainter *painter, const QRectF &box, FileListModel::SelectAllState state, const AppTheme &theme)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the 1.5 wide pen, which reaches 0.75 beyond the
    // outline; a 16 pixel box is drawn 14 wide.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    if (state == FileListModel::SelectAllState::clear) {
        painter->setPen(QPen(theme.onSurface, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(inner, 2, 2);
    } else {
        painter->setPen(QPen(theme.onSurface, 1.5));
        painter->setBrush(kTickedFill);
        painter->drawRoundedRect(inner, 2, 2);
        painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (state == FileListModel::SelectAllState::ticked) {
            // drawPath() also fills an open path with the current brush. That brush is still the
            // box's own grey, so only the white stroke shows.
            QPainterPath tick;
            tick.moveTo(inner.left() + inner.width() * 0.22, inner.top() + inner.height() * 0.52);
            tick.lineTo(inner.left() + inner.width() * 0.42, inner.top() + inner.height() * 0.72);
            tick.lineTo(inner.left() + inner.width() * 0.78, inner.top() + inner.height() * 0.30);
            painter->drawPath(tick);
        } else {
            const qreal y = inner.center().y();
            painter->drawLine(QPointF(inner.left() + 3, y), QPointF(inner.right() - 3, y));
        }
    }
    painter->restore();
}

} // namespace

QRect FileListDelegate::checkBoxRect(const QRect &cell)
{
    return QRect(cell.left() + padding, cell.top() + (cell.height() - checkBoxSize) / 2, checkBoxSize, checkBoxSize);
}

QRect FileListDelegate::nameLabelRect(const QRect &cell, const QFontMetrics &metrics, const QString &name)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a cell starting at 0 the box
    // covers 8 to 23 and the label starts at 32.
    const int left = checkBoxRect(cell).right() + 1 + padding;
    // The 8 covers the 2 pixels paint() leaves before the icon and 6 after the name. A narrow
    // column limits the label to the cell, and the max below keeps the width from going negative.
    const int width = std::min(iconSize + iconGap + metrics.horizontalAdvance(name) + 8, cell.right() - left);
    return QRect(left, cell.top() + 4, std::max(0, width), cell.height() - 8);
}

void FileListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppTheme &theme = AppTheme::current();
    const auto *model = qobject_cast<const FileListModel *>(index.model());
    painter->save();
    if (model && model->hoveredRow() == index.row())
        painter->fillRect(option.rect, withAlpha(theme.onSurface, 24));
    painter->setPen(theme.onSurface);
    painter->setFont(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() == int(filelist::Column::name) && model) {
        const QRect box = checkBoxRect(option.rect);
        const bool parentRow = index.row() == 0;
        FileListModel::SelectAllState state;
        // Row 0 has no selection of its own: its box sums up the whole listing and may be mixed.
        if (parentRow)
            state = model->selectAllState();
        else
            state = model->isRowSelected(index.row()) ? FileListModel::SelectAllState::ticked
                                                      : FileListModel::SelectAllState::clear;
        paintCheckBox(painter, box, state, theme);
        const QRect label = nameLabelRect(option.rect, option.fontMetrics, text);
        if (!parentRow && model->isRowSelected(index.row())) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(theme.primary, 100));
            painter->drawRoundedRect(label, 4, 4);
            // The highlight was drawn with no pen; without this the name would not show.
            painter->setPen(theme.onSurface);
        }
        const QIcon icon = index.data(FileListModel::IconRole).value<QIcon>();
        const QRect iconRect(label.left() + 2, option.rect.top() + (option.rect.height() - iconSize) / 2, iconSize,
                             iconSize);
        icon.paint(painter, iconRect);
        const QRect textRect(iconRect.right() + 1 + iconGap, option.rect.top(),
                             option.rect.right() - iconRect.right() - iconGap - padding, option.rect.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    } else {
        const QRect textRect = option.rect.adjusted(padding, 0, -padding, 0);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(textRect, alignment, option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height is the same whatever the font or content; only the width comes from the base
    // class.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
}
