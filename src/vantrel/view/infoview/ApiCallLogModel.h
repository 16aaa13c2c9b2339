#pragma once

#include <QAbstractTableModel>

// The API call log as a table of five columns (time, event type, job type, message, details), newest
// first (or oldest first once sorted so by the time column). Follows APICallLogNotifier row by row: a
// new entry inserts one row, the bound removes the oldest rows, clearing resets. UI thread only.
class ApiCallLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { timeColumn, eventTypeColumn, jobTypeColumn, messageColumn, detailsColumn, columnCount_ };

    explicit ApiCallLogModel(QObject *parent = nullptr);

    // "yyyy-MM-dd HH:mm:ss.zzz".
    static QString timeText(const QDateTime &time);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void retranslate(const QObject *context);

private:
    int entryIndex(int row) const;

    bool m_oldestFirst = false;
    QStringList m_titles;
    const QObject *m_context = nullptr;
};
