#pragma once

#include "model/JobGroupInfo.h"
#include "model/TransferJob.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

// The rows of the transfer table as a tree: one top-level row per shown job group (the transfer list's
// order), its files beneath it while it is expanded. Rows are updated in place: a changed group
// updates its own row and file rows (changed cells only, files added or removed at the end); a group
// that comes into the list (a job starts) has its row inserted and one that leaves it has its row
// removed, the other rows staying as they are; the model is reset only when the order of the groups it
// keeps changes. UI thread only.
class TransferTableModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column {
        expandColumn,
        jobColumn,
        sourceColumn,
        destinationColumn,
        statusColumn,
        progressColumn,
        percentageColumn,
        timeLeftColumn,
        speedColumn,
        cancelColumn,
        columnCount_
    };
    enum Role { RowRole = Qt::UserRole + 1, StatusRole };

    explicit TransferTableModel(QObject *parent = nullptr);

    // The filter the shown groups pass (set before refreshAll()).
    void setFilter(TransfersFilter filter) { m_filter = filter; }
    TransfersFilter filter() const { return m_filter; }
    // Reads the transfer list again.
    void refreshAll();
    // Updates the rows of one group.
    void refreshGroup(const QString &jobGroupId);

    // The row and its status at an index; null for an invalid index.
    const TransferJob *rowAt(const QModelIndex &index) const;
    const TransferJobStatusInfo *statusAt(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Header titles (the view sets them from the catalogue).
    void setHeaderTitles(const QStringList &titles);

private:
    struct Entry
    {
        // The file rows' internal id: it stays with the group while rows are inserted or removed above it.
        quintptr id = 0;
        JobGroupInfoPtr group;
        TransferJob job;
        TransferJobStatusInfo jobStatus;
        QList<TransferJob> files;
        QList<TransferJobStatusInfo> fileStatus;
    };

    QList<JobGroupInfoPtr> shownGroups() const;
    Entry entryFor(const JobGroupInfoPtr &group) const;
    void updateEntry(int row, Entry fresh);
    // The row of the group whose file rows have the internal id; -1 when it is gone.
    int rowOfId(quintptr id) const { return m_rowOfId.value(id, -1); }
    void indexRows();

    QList<Entry> m_entries;
    QHash<quintptr, int> m_rowOfId;
    quintptr m_lastId = 0;
    TransfersFilter m_filter = TransfersFilter::all;
    QStringList m_titles;
};
