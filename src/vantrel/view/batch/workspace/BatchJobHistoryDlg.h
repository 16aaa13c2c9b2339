#pragma once

#include "db/BatchJob.h"
#include "db/BatchJobHistory.h"

#include <QDate>
#include <QDialog>

#include <optional>

#include <qcoro/qcorotask.h>

class DatePickerField;
class QLabel;
class QStackedWidget;
class QTableWidget;

// The recorded runs of one saved batch job, newest first, narrowed to a date range: each run's start,
// time spent, status, steps, failed step, log; one run or all of them can be deleted after a question.
// A failed load ends the spinner and says why.
class BatchJobHistoryDlg : public QDialog
{
    Q_OBJECT

public:
    explicit BatchJobHistoryDlg(BatchJob job, QWidget *parent = nullptr);

    static BatchJobHistoryDlg *showDialog(QWidget *context, BatchJob job);

    QCoro::Task<> loadHistory();
    // Sets the range (either end may stay open) and reloads.
    QCoro::Task<> setRange(std::optional<QDate> from, std::optional<QDate> to);
    QCoro::Task<> deleteRun(qint64 runId);
    QCoro::Task<> deleteAll();

    const QList<BatchJobHistory> &rows() const { return m_rows; }

    // A run's execution log with a copy button, and its error details; both open over this dialog.
    QDialog *showLog(const BatchJobHistory &run);
    QDialog *showErrorDetails(const BatchJobHistory &run);
    // Sorts by a column; the log and delete columns do not sort.
    void sortByColumn(int column, Qt::SortOrder order);

private:
    void showRows();
    void onHeaderClicked(int column);

    BatchJob m_job;
    QList<BatchJobHistory> m_rows;
    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    int m_loadSerial = 0;
    // The column and order of the last sort; none keeps the load's order, newest first.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QStackedWidget *m_stack = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_message = nullptr;
    DatePickerField *m_fromField = nullptr;
    DatePickerField *m_toField = nullptr;
};
