#pragma once

#include "model/FileItem.h"
#include "view/explorer/FileListRules.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

class QTimer;

// The rows of the explorer's file list and its selection. Row 0 is the parent row ("." or ".."); the
// listing's items follow in display order, kept as a permutation over the listing so that sorting
// moves integers, not items. The selection is a list of listing indexes in the order they were
// selected, with a flag per item for the look-up. UI thread only.
//
// A large listing is ordered again by a worker: a header click must not hold the interface for the tenths of a
// second that sorting a million names takes. Until the worker is done the rows keep their order; a newer sort
// or listing replaces a sort still running.
//
// A large listing also reaches the view in slices of rows appended in display order, a few per turn of the
// event loop: the view keeps a record per row, and making a million of them at once holds the interface for
// tenths of a second. The first slice is a few screens; each later one is sized by the time the one before took,
// so that none holds the interface for long on a busy machine either. The listing itself, its order and its
// selection are whole from the start; only the rows the view has been given grow (rowCount()). A new listing
// drops the slices of the one before.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // const FileItem *, as quintptr
        SelectedRole,
        ParentRowRole,
        IconRole,
    };

    // What a plain row tap did beyond the selection.
    enum class TapResult { none, goUp };
    // The select-all box on the parent row.
    enum class SelectAllState { clear, mixed, ticked };

    explicit FileListModel(QObject *parent = nullptr);

    // A new listing with its display order made beforehand for sortColumn() (summarizeListing). The selection is
    // kept by item identity (remote and path) when keepSelection is set, else emptied.
    void setListing(FileItem parentRow, QList<FileItem> items, std::vector<int> order, bool keepSelection);
    // Rows of the listing are still to be appended.
    bool isTakingRows() const { return m_shown < int(m_order.size()); }
    // Orders the shown rows again without listing anew; the selection and the parent row stay. Listings of
    // offThreadSortFrom() entries or more are ordered by a worker, and rowsSorted() tells when they show so.
    void sortRows(std::optional<filelist::Column> column, Qt::SortOrder direction);
    // Seen by tests: the sizes at which a listing is sorted by a worker and shown in slices, so that a test
    // builds a listing just large enough, and whether a worker's sort is still running, which no row shows.
    // The rows a listing shows at once; the others follow in slices of kMinSliceRows to kMaxSliceRows.
    static int offThreadSortFrom() { return kOffThreadSortFrom; }
    static int firstRows() { return kFirstRows; }
    static int largestSlice() { return kMaxSliceRows; }
    bool isSorting() const { return m_sorting; }

    std::optional<filelist::Column> sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    const FileItem &itemAt(int row) const;
    // The rows in display order, the parent row first.
    QList<FileItem> rows() const;

    // ---- selection ----
    QList<FileItem> selectedItems() const;
    int selectedCount() const { return int(m_selection.size()); }
    bool isRowSelected(int row) const;
    void clearSelection();
    // A tap on a row with the keys held then.
    TapResult tapRow(int row, bool ctrl, bool shift);
    // The row's own check box.
    void setRowChecked(int row, bool checked);
    SelectAllState selectAllState() const;
    void toggleSelectAll();
    // Replaces the selection with these rows, in row order (the rubber band).
    void selectRows(const QList<int> &rows);

    // Name, Date Modified, Size, Type, and the type text of a folder.
    void setHeaderTitles(const QStringList &titles);
    void setHoveredRow(int row);
    int hoveredRow() const { return m_hovered; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // The rows show the order of the last sortRows().
    void rowsSorted();

private:
    static constexpr int kOffThreadSortFrom = 20000;
    static constexpr int kFirstRows = 4096;
    static constexpr int kMinSliceRows = 1024;
    static constexpr int kMaxSliceRows = 32768;
    // A slice aims at this much time; slices are appended until kSliceBudgetMs of a turn of the event loop is
    // spent.
    static constexpr qint64 kSliceTargetNs = 1'000'000;
    static constexpr int kSliceBudgetMs = 4;

    void applyOrder(std::vector<int> order);
    void takeRows();
    int listingIndex(int row) const { return m_order[size_t(row - 1)]; }
    void select(int listingIndex);
    void unselect(int listingIndex);
    void selectionTouched();

    FileItem m_parentRow;
    QList<FileItem> m_items;
    std::vector<int> m_order;
    int m_shown = 0; // the listing's rows the view has been given: the first of m_order
    int m_sliceRows = kMinSliceRows; // the size of the next slice
    QTimer *m_intake = nullptr; // appends the next slices
    std::vector<int> m_selection; // listing indexes, in selection order
    std::vector<char> m_selected; // per listing index; made at the first selection
    std::optional<int> m_anchor;
    std::optional<filelist::Column> m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QStringList m_headers;
    int m_hovered = -1;
    bool m_hasRows = false;
    bool m_sorting = false;
    quint64 m_sortGeneration = 0; // a sort's result applies only while this has not moved on
};
