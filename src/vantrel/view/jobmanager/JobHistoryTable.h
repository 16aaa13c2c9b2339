#pragma once

#include "db/Job.h"

#include <QDateTime>
#include <QObject>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class JobHistoryModel;
class QTableView;

// The date range shared by the history window and its tables; neither end: no filter.
struct DateRange
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool operator==(const DateRange &) const = default;
};

// Holds the window's range and notifies on every change, also to an equal value (Delete all reloads).
class DateRangeNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const DateRange &value() const { return m_value; }
    void setValue(DateRange value)
    {
        m_value = std::move(value);
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    DateRange m_value;
};

// The runs of one saved job (JobHistoryTabContent): a table over JobHistoryModel that reads the job's
// runs for the range in force and again on every change of the range. A tap on an "error" status opens
// its details; the delete column's icon removes a run once the user has confirmed it.
class JobHistoryTable : public QWidget
{
    Q_OBJECT
public:
    JobHistoryTable(Job job, DateRangeNotifier *range, QWidget *parent = nullptr);

    // Reads the first runs for the range in force (at least as many as are loaded when keepLoaded); the
    // read issued last shows. The table reads more as it scrolls.
    QCoro::Task<> readHistory(bool keepLoaded = false);
    // Opens the error details of a run (also when it has none to show).
    void showErrorDetails(int row);

    // The column widths in a view of that width: each column as wide as it wants and never narrower than
    // its heading needs (least). Where they do not all fit, the columns give up what they want beyond their
    // least, each in proportion; where room is left, the start time column takes it. Only where even the
    // least widths do not fit does the table scroll sideways.
    static QList<int> columnWidthsFor(int available, const QList<int> &wanted, const QList<int> &least);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A read has put its rows into the model.
    void rowsRead();

private:
    void onClicked(const QModelIndex &index);
    void fitColumns();
    QCoro::Task<> deleteRow(qint64 historyId);

    Job m_job;
    DateRangeNotifier *m_range;
    JobHistoryModel *m_model;
    QTableView *m_view;
};
