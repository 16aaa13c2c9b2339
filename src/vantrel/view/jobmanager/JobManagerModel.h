#pragma once

#include "db/BatchJob.h"
#include "db/Job.h"

#include <QAbstractTableModel>
#include <QList>

// The job manager's list: the batch rows, then the job rows, in the order given. Eight columns; texts
// are made when a cell is drawn. UI thread only.
class JobManagerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { expand, name, type, details, schedule, lastExecution, createdAt, history, count };
    // scheduledRole: a job row's schedule is on, or a batch row's scheduleEnabled is 1.
    enum Role { jobIdRole = Qt::UserRole + 1, batchJobIdRole, childRole, scheduledRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<BatchJob> batchRows, QList<Job> jobRows, QList<qint64> expanded);
    bool isBatchRow(int row) const { return row < m_batchRows.size(); }
    const BatchJob &batchJob(int row) const { return m_batchRows.at(row); }
    const Job &job(int row) const { return m_jobRows.at(row - m_batchRows.size()); }
    const QList<Job> &jobRows() const { return m_jobRows; }
    const QList<BatchJob> &batchRows() const { return m_batchRows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A job row's texts.
    static QString typeWord(const QObject *context, qint64 type);
    static QString pathText(const Job &job);
    // Whether the job's configuration turns its schedule on.
    static bool isScheduled(const Job &job);
    static QString scheduleText(const QObject *context, const Job &job, bool *scheduled = nullptr);
    static QString batchDetails(const BatchJob &batchJob);
    static QString batchScheduleText(const QObject *context, const BatchJob &batchJob);

private:
    QVariant jobData(const Job &job, int column, int role) const;
    QVariant batchData(const BatchJob &batchJob, int column, int role) const;

    QList<BatchJob> m_batchRows;
    QList<Job> m_jobRows;
    QList<qint64> m_expanded;
};
