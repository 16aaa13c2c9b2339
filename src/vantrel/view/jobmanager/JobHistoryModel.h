#pragma once

#include "db/History.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QList>

#include <qcoro/qcorotask.h>

// The runs of one saved job as the history table shows them: nine columns (execution type, start, time
// spent, status, total size, speed, files, job type, delete). Cell texts are made when a cell is drawn,
// so a table of many runs costs one History per row. Sorting compares the stored values, never the
// shown texts, and runs on a worker: the rows stay as they are until the new order is applied at once
// (sorted()), so a long history never stalls the window. The delete column does not sort. UI thread only.
class JobHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { executionType, startTime, timeSpent, status, totalSize, speed, files, jobType, deleteRow, count };

    explicit JobHistoryModel(qint64 jobType, QObject *parent = nullptr);

    void setRows(const QList<History> &rows);
    void setRuns(QList<HistoryRun> runs);
    // The rows in the order shown.
    QList<History> rows() const;
    History row(int index) const { return m_rows.at(m_order.at(index)).toHistory(m_jobId); }
    const HistoryRun &run(int index) const { return m_rows.at(m_order.at(index)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The texts of a run's cells, as shown.
    static QString startTimeText(const HistoryRun &row);
    static QString speedText(const HistoryRun &row);
    static QString jobTypeWord(qint64 type);

Q_SIGNALS:
    // A sort's order has been applied.
    void sorted();

private:
    QCoro::Task<> applySortOrder(QFuture<QList<int>> future, quint64 sequence);
    QString cellText(const HistoryRun &row, int column) const;

    qint64 m_jobType;
    QList<HistoryRun> m_rows;
    qint64 m_jobId = -1;
    // Shown row -> index in m_rows.
    QList<int> m_order;
    quint64 m_sortSequence = 0;
};
