#pragma once

#include "db/History.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QList>

#include <qcoro/qcorotask.h>

class AppLocalizations;

// The runs of one saved job as the history table shows them: nine columns (execution type, start, time
// spent, status, total size, speed, files, job type, delete). Cell texts are made when a cell is drawn,
// so a table of many runs costs one HistoryRun per loaded row. The delete column does not sort.
//
// Read from the database (readRuns), the model holds one page of runs at first and reads the next page
// when the view asks for more (canFetchMore/fetchMore); the database sorts and filters the whole history,
// so an order or a date range always covers every run, not only the loaded ones. Given its rows directly
// (setRows), it sorts them on a worker instead. Either way the rows stay as they are until the new order
// is applied at once (sorted()), so a long history never stalls the window. UI thread only.
class JobHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { executionType, startTime, timeSpent, status, totalSize, speed, files, jobType, deleteRow, count };
    // Runs read at once, at the start and on each fetchMore.
    static constexpr int kPageSize = 256;

    explicit JobHistoryModel(qint64 jobType, QObject *parent = nullptr);

    // Seen by tests: rows given straight to the model, with no database read, so that its cells and order
    // are checked on a small fixture and a paged read is compared with a reference.
    void setRows(const QList<History> &rows);
    void setRuns(QList<HistoryRun> runs);
    // Reads the first rows of the job's runs in the range, in the order in force, at least atLeast of
    // them (a re-read keeps what was loaded). True once they are shown; false when the read failed or a
    // newer read or sort replaced it.
    QCoro::Task<bool> readRuns(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end,
                               qsizetype atLeast = 0);
    // The rows in the order shown (the loaded ones).
    QList<History> rows() const;
    History row(int index) const { return m_rows.at(m_order.at(index)).toHistory(m_jobId); }
    const HistoryRun &run(int index) const { return m_rows.at(m_order.at(index)); }
    // Seen by tests: the count includes the runs not loaded yet, which no row shows. The runs the read
    // finds, loaded or not: counted after the first rows are shown, the loaded ones until the count is in.
    qint64 totalRuns() const { return m_paged ? std::max<qint64>(m_total, m_rows.size()) : m_rows.size(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The texts of a run's cells, as shown.
    static QString startTimeText(const HistoryRun &row);
    static QString speedText(const HistoryRun &row);
    static QString jobTypeWord(qint64 type);
    // A run's stored status as the table shows it: a status it knows in the interface language, any other
    // stored text as it stands.
    static QString statusText(const std::optional<QString> &stored, const AppLocalizations *texts);

Q_SIGNALS:
    // A sort's order has been applied.
    void sorted();

private:
    QCoro::Task<> applySortOrder(QFuture<QList<int>> future, quint64 sequence);
    QCoro::Task<bool> readFirstRows(qsizetype count);
    QCoro::Task<> readPage(quint64 sequence, std::optional<HistoryRunCursor> after);
    QCoro::Task<> readCount(quint64 sequence);
    QString cellText(const HistoryRun &row, int column) const;

    qint64 m_jobType;
    QList<HistoryRun> m_rows;
    qint64 m_jobId = -1;
    // Shown row -> index in m_rows.
    QList<int> m_order;
    quint64 m_sortSequence = 0;
    // Read from the database: the query in force, the runs it finds (-1 until counted), where the next
    // page goes on, whether the last run is loaded and whether a page is on its way.
    bool m_paged = false;
    HistoryRunQuery m_query;
    qint64 m_total = -1;
    std::optional<HistoryRunCursor> m_last;
    bool m_atEnd = false;
    bool m_fetching = false;
};
