#pragma once

#include <QStyledItemDelegate>

class FilterTreeModel;

// Draws a remove mark at the right end of a user pattern's row of the exclusion tree; a click on it
// removes that very row.
class FilterRemoveDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int markSize = 16;

    FilterRemoveDelegate(FilterTreeModel *model, QObject *parent);

    // Where the mark of a row drawn in cell sits.
    static QRect removeRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    FilterTreeModel *m_model;
};
