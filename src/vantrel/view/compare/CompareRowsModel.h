#pragma once

#include "model/CompareItem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>

// The compare window's rows as a table: the left entry (name, size, date), the verdict mark and the right
// entry, one line per visible row of the comparison. It reads the comparison's own row list and keeps
// only the indexes of the visible rows, so a comparison of 100,000 rows costs one integer per row here
// and the view makes nothing for rows out of sight. Selected positions are drawn highlighted.
// UI thread only; the row list outlives the model.
class CompareRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { leftName, leftSize, leftDate, mark, rightName, rightSize, rightDate, columnCount_ };

    explicit CompareRowsModel(const QList<CompareItem> *rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The row indexes (into the comparison's rows) of the visible rows, ascending.
    const QList<int> &visible() const { return m_visible; }
    // The comparison row at a row position; nullptr out of range.
    const CompareItem *rowAt(int position) const;
    // The visible rows anew from the flags (after a deletion, a new start).
    void rebuild();
    // The visible rows as worked out by the caller: row indexes, ascending.
    void setVisible(QList<int> visible);
    // Rows [first, first + count) were appended to the comparison; rows it has taken already are skipped.
    void appendRows(int first, int count);
    // Takes the rows appended to the comparison since the model last looked at them.
    void appendNewRows();
    // Notes which of the rows appended since the last call are visible, while they are fresh in memory; the
    // next appendNewRows shows them without reading them again.
    void noteNewRows();
    // The rows at these positions changed (a copy's outcome).
    void refreshPositions(const QList<int> &positions);

    void setSelected(const QList<int> &positions);

    // The note a row shows on one side when the deletion of its file there failed (the reason, as the
    // user reads it): drawn beside the name, in the error colour. Keyed by row index.
    void setDeletionFailure(int rowIndex, bool left, const QString &note);
    void clearDeletionFailure(int rowIndex, bool left);
    void clearDeletionFailures();
    // Seen by tests: the note a failed deletion leaves on a row, which only its tooltip paints
    QString deletionFailure(int rowIndex, bool left) const;
    // The row at that index was taken out of the comparison: the notes of the rows after it move up.
    void rowRemoved(int rowIndex);

    // The verdict mark of a row (20 x 20), null for folder rows.
    static QPixmap markFor(const CompareItem &row);
    static QPixmap markPicture(FileComparisonType type, bool error);

private:
    void forgetNotedRows();

    const QList<CompareItem> *m_rows;
    QList<int> m_visible;
    // The comparison's rows the model has looked at: [0, m_taken).
    int m_taken = 0;
    // Rows [m_taken, m_noted) already looked at by noteNewRows, and the visible ones among them.
    int m_noted = 0;
    QList<int> m_notedVisible;
    QSet<int> m_selected;
    QHash<int, QString> m_leftFailures;
    QHash<int, QString> m_rightFailures;
};
