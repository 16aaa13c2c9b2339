#pragma once

#include "db/Job.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

// One picture of the icon row under a job's name: a remote's picture (a resource path) or one of the
// application's icons (a name for AppIcons), at a size in logical pixels.
struct JobRowIcon
{
    QString remotePicture;
    QString appIcon;
    int size = 0;

    bool operator==(const JobRowIcon &) const = default;
};

// Draws the cells of the job manager's list that carry pictures: the name cells (the recurring-event
// icon of a scheduled job or batch job, the title, and under it the job's icon row or the batch job's
// step count) and the history cells; every icon is one of the application's own. It also says which
// control of a cell a point hits, so that the window can tell a click on a control from one that
// selects the row.
class JobManagerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int recurringIconSize = 20;
    static constexpr int historyIconSize = 24;
    static constexpr int remoteIconSize = 24;

    enum class Control { none, recurring, scheduleText };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The icons under a job's name, left to right, by its type; remotes are looked up among the
    // configured ones.
    static QList<JobRowIcon> jobIcons(const Job &job);
    // Where a control lies in its cell (the recurring-event icon of a name cell, the underlined text of
    // a scheduled job's schedule cell); empty when the cell has no such control.
    static QRect controlRect(const QModelIndex &index, const QRect &cell, Control control);
    // The control of the cell under the point, none when the point hits none.
    static Control controlAt(const QModelIndex &index, const QRect &cell, const QPoint &point);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintName(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
