#pragma once

#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

class FilterTreeModel;

// Draws a row of the exclusion tree with the filter icon before its name, and a remove mark (a minus
// sign in a circle) at the right end of a user pattern's row; a click on the mark removes that very row.
class FilterRemoveDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int markSize = 16;

    FilterRemoveDelegate(FilterTreeModel *model, QObject *parent);

    // Where the mark of a row drawn in cell sits.
    static QRect removeRect(const QRect &cell);

    static constexpr int iconSize = 16;

    // The remove mark's colour; unset: the row's text colour.
    void setRemoveColour(const QColor &colour) { m_removeColour = colour; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    FilterTreeModel *m_model;
    QColor m_removeColour;
    // The filter icon drawn in the colour it was last asked for: rows repaint often.
    mutable QIcon m_filterIcon;
    mutable QColor m_filterIconColour;
};
