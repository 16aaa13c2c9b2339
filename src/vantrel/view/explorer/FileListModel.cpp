/*
 * Turns one folder listing into table rows and keeps their selection. A listing enters through
 * setListing() already ordered; m_order maps rows to items (row r shows m_items[m_order[r - 1]]),
 * and m_shown says how many of them the view knows, which takeRows() raises from a timer until all
 * are in. The selection is held by listing index, so a sort replaces m_order and leaves it alone.
 * m_sortGeneration ties a worker's result to the sort that asked for it; a new sort and a new
 * listing both move it on.
 */
#include "view/explorer/FileListModel.h"

#include "controller/rc/ApiRequest.h"
#include "util/FileSizeFormatter.h"
#include "view/components/FileDisplay.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using filelist::Column;

namespace {

// The icons are drawn once per kind: scrolling through a large folder paints them again and again.
QIcon cachedIcon(const FileItem &item)
{
    static QHash<int, QIcon> icons;
    const FileIconKind kind = getDisplayIconData(item);
    auto it = icons.constFind(int(kind));
    if (it == icons.constEnd())
        it = icons.insert(int(kind), getDisplayIcon(item));
    return *it;
}

} // namespace

FileListModel::FileListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_intake(new QTimer(this))
    , m_headers { u"Name"_s, u"Date Modified"_s, u"Size"_s, u"Type"_s }
{
    // Single shot at interval 0: takeRows() runs once when the event loop comes round and starts
    // the timer again itself, so input is handled between two turns.
    m_intake->setSingleShot(true);
    m_intake->setInterval(0);
    connect(m_intake, &QTimer::timeout, this, &FileListModel::takeRows);
}

void FileListModel::setListing(FileItem parentRow, QList<FileItem> items, std::vector<int> order, bool keepSelection)
{
    // Gathered before m_items is exchanged, as m_selection holds indexes into the old listing.
    QSet<QString> keep;
    if (keepSelection) {
        for (int index : m_selection)
            keep.insert(m_items[index].Path);
    }
    // A sort still running was made for the listing shown so far.
    ++m_sortGeneration;
    // Cleared here because the outdated sort returns without touching the flag.
    m_sorting = false;
    beginResetModel();
    m_parentRow = std::move(parentRow);
    // Freeing a large listing takes tens of milliseconds: a worker does it when this held its last reference.
    ApiRequest::decodingPool().start([old = std::exchange(m_items, std::move(items))]() mutable { old = {}; });
    m_order = std::move(order);
    // With 10000 items the view gets 4096 now, so rowCount() is 4097 with the parent row, and 5904
    // follow in slices.
    m_shown = std::min(int(m_order.size()), kFirstRows);
    m_sliceRows = kMinSliceRows;
    m_selection.clear();
    // A million flags are a megabyte the interface would wait for: they are made when something is selected.
    m_selected = {};
    if (!keepSelection)
        m_anchor.reset();
    m_hasRows = true;
    m_hovered = -1;
    if (!keep.isEmpty()) {
        // Walking m_order puts the kept selection in display order and reaches rows not yet
        // appended. No signal is needed inside the reset.
        for (int index : m_order) {
            if (keep.contains(m_items[index].Path))
                select(index);
        }
    }
    endResetModel();
    if (isTakingRows())
        m_intake->start();
    else
        m_intake->stop();
}

void FileListModel::takeRows()
{
    QElapsedTimer spent;
    spent.start();
    // The budget is checked between slices, so the last one may run past it.
    while (isTakingRows() && spent.elapsed() < kSliceBudgetMs) {
        const int count = std::min(int(m_order.size()) - m_shown, m_sliceRows);
        const qint64 start = spent.nsecsElapsed();
        // Listing position p is row p + 1. With 4096 shown and a slice of 1024, rows 4097 to 5120
        // are announced.
        beginInsertRows({}, m_shown + 1, m_shown + count);
        m_shown += count;
        endInsertRows();
        // The next slice takes about kSliceTargetNs at the pace of this one, growing at most twofold: a slice that
        // was waited out by other work on the machine makes the next smaller.
        const qint64 took = std::max<qint64>(spent.nsecsElapsed() - start, 1);
        const qint64 paced = qint64(count) * kSliceTargetNs / took;
        // 1024 rows in 0.25 ms pace to 4096, but doubling caps the next slice at 2048; 1024 rows
        // in 4 ms pace to 256, raised to 1024.
        m_sliceRows = int(std::clamp<qint64>(paced, kMinSliceRows, std::min(2 * m_sliceRows, kMaxSliceRows)));
    }
    if (isTakingRows())
        m_intake->start();
}

void FileListModel::sortRows(std::optional<Column> column, Qt::SortOrder direction)
{
    m_sortColumn = column;
    m_sortOrder = direction;
    const quint64 generation = ++m_sortGeneration;
    // Before the first listing the column and direction are only noted, for the caller that orders
    // that listing.
    if (!m_hasRows) {
        m_sorting = false;
        return;
    }
    // Small listings are sorted within the call, so rowsSorted() is emitted before sortRows()
    // returns.
    if (m_items.size() < kOffThreadSortFrom) {
        m_sorting = false;
        applyOrder(filelist::orderListing(m_items, column, direction));
        return;
    }
    m_sorting = true;
    // The worker reads its own reference to the listing, which nothing changes in place.
    QtConcurrent::run(&ApiRequest::decodingPool(), [items = m_items, column, direction] {
        return filelist::orderListing(items, column, direction);
    }).then(this, [this, generation](std::vector<int> order) {
        // This runs in the model's own thread, so the counter needs no lock. An outdated order
        // could index past the end of a newer, shorter listing; m_sorting now belongs to the newer
        // request and is left as it is.
        if (generation != m_sortGeneration)
            return;
        m_sorting = false;
        applyOrder(std::move(order));
    });
}

void FileListModel::applyOrder(std::vector<int> order)
{
    // The number of rows stays the same: the view now shows the first m_shown entries of the new
    // order.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_order = std::move(order);
    // Rows are addressed by position only, so no persistent index needs moving.
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT rowsSorted();
}

const FileItem &FileListModel::itemAt(int row) const
{
    return row == 0 ? m_parentRow : m_items[listingIndex(row)];
}

QList<FileItem> FileListModel::rows() const
{
    // Holds only the rows given to the view so far, unlike selectedItems(), which can include
    // items still to be appended.
    QList<FileItem> rows;
    if (!m_hasRows)
        return rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        rows.append(itemAt(row));
    return rows;
}

QList<FileItem> FileListModel::selectedItems() const
{
    QList<FileItem> items;
    items.reserve(qsizetype(m_selection.size()));
    for (int index : m_selection)
        items.append(m_items[index]);
    return items;
}

bool FileListModel::isRowSelected(int row) const
{
    return row > 0 && row < rowCount() && !m_selected.empty() && m_selected[size_t(listingIndex(row))];
}

void FileListModel::select(int index)
{
    // The flags keep m_selection free of duplicates, which selectAllState() relies on when it
    // compares sizes. Callers signal the change themselves.
    if (m_selected.empty())
        m_selected.assign(size_t(m_items.size()), 0);
    if (m_selected[size_t(index)])
        return;
    m_selected[size_t(index)] = 1;
    m_selection.push_back(index);
}

void FileListModel::unselect(int index)
{
    if (m_selected.empty() || !m_selected[size_t(index)])
        return;
    m_selected[size_t(index)] = 0;
    // A set flag means the index is in the list, so find() cannot return end() here.
    m_selection.erase(std::find(m_selection.begin(), m_selection.end(), index));
}

void FileListModel::selectionTouched()
{
    // All rows are reported, since the parent row's box changes along with any other.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), { SelectedRole });
}

void FileListModel::clearSelection()
{
    for (int index : m_selection)
        m_selected[size_t(index)] = 0;
    m_selection.clear();
    selectionTouched();
}

FileListModel::TapResult FileListModel::tapRow(int row, bool ctrl, bool shift)
{
    if (row < 0 || row >= rowCount())
        return TapResult::none;
    if (row == 0)
        return m_parentRow.Name == u".."_s ? TapResult::goUp : TapResult::none;
    const int index = listingIndex(row);
    // Ctrl is tested first and wins when both keys are held. It does not move the anchor.
    if (ctrl) {
        if (isRowSelected(row))
            unselect(index);
        else
            select(index);
    } else if (shift) {
        if (!m_anchor || *m_anchor >= rowCount())
            return TapResult::none;
        for (int i : m_selection)
            m_selected[size_t(i)] = 0;
        m_selection.clear();
        // With the anchor at 5, a shift tap on 2 selects rows 2 to 5, and one on 9 then selects 5
        // to 9: only a plain tap sets the anchor.
        const int from = std::max(1, std::min(*m_anchor, row));
        const int to = std::max(*m_anchor, row);
        for (int r = from; r <= to; ++r)
            select(listingIndex(r));
    } else {
        // A plain tap on the only selected row clears the selection.
        if (m_selection.size() == 1 && m_selection.front() == index) {
            clearSelection();
            return TapResult::none;
        }
        for (int i : m_selection)
            m_selected[size_t(i)] = 0;
        m_selection.clear();
        select(index);
        m_anchor = row;
    }
    selectionTouched();
    return TapResult::none;
}

void FileListModel::setRowChecked(int row, bool checked)
{
    if (row <= 0 || row >= rowCount())
        return;
    if (checked)
        select(listingIndex(row));
    else
        unselect(listingIndex(row));
    selectionTouched();
}

FileListModel::SelectAllState FileListModel::selectAllState() const
{
    // Over the whole listing, also the rows still to be appended.
    if (!m_order.empty() && m_selection.size() == m_order.size())
        return SelectAllState::ticked;
    return m_selection.empty() ? SelectAllState::clear : SelectAllState::mixed;
}

void FileListModel::toggleSelectAll()
{
    // Mixed counts as selected: the first toggle clears, and the next one selects the listing.
    if (selectAllState() != SelectAllState::clear) {
        clearSelection();
        return;
    }
    for (int index : m_order) {
        if (!filelist::isParentRowName(m_items[index].Name))
            select(index);
    }
    selectionTouched();
}

void FileListModel::selectRows(const QList<int> &rows)
{
    for (int i : m_selection)
        m_selected[size_t(i)] = 0;
    m_selection.clear();
    // Sorted rows give a selection in row order; row 0, rows out of range and repeats drop out, so
    // 7, 0, 3, 3 selects 3 and 7.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (int row : std::as_const(sorted)) {
        if (row > 0 && row < rowCount())
            select(listingIndex(row));
    }
    selectionTouched();
}

void FileListModel::setHeaderTitles(const QStringList &titles)
{
    m_headers = titles;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void FileListModel::setHoveredRow(int row)
{
    if (row == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = row;
    // Repaints the row left and the row entered; -1 stands for no row, and the old row may lie
    // beyond a shorter listing.
    for (int r : { old, row }) {
        if (r >= 0 && r < rowCount())
            Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // An empty folder still has one row, the parent row; there are none before the first listing.
    return parent.isValid() || !m_hasRows ? 0 : m_shown + 1;
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::count_);
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileItem &item = itemAt(index.row());
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Column::name:
            return item.Name;
        case Column::dateModified:
            return filelist::dateModifiedText(item.ModTime);
        case Column::size:
            return item.IsDir || item.Size < 0 ? QString() : FileSizeFormatter::readableFileSize(double(item.Size));
        case Column::type:
            // The folder text sits after the column titles in m_headers; until setHeaderTitles()
            // supplies it, "Folder" is used.
            if (item.IsDir)
                return item.Name == u".."_s ? QString() : m_headers.value(int(Column::count_), u"Folder"_s);
            // rclone may add parameters ("text/csv; charset=utf-8"); the type is what comes before them.
            return getDisplayFileType(filelist::extensionOf(item.Name), item.MimeType.section(u';', 0, 0).trimmed())
                .value_or(QString());
        case Column::count_:
            break;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Column::size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == Column::type)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case IconRole:
        return column == Column::name ? QVariant(cachedIcon(item)) : QVariant();
    case ItemRole:
        // The pointer leads into the model's own storage and must not be kept past a new listing.
        return QVariant::fromValue(quintptr(&item));
    case SelectedRole:
        return isRowSelected(index.row());
    case ParentRowRole:
        return index.row() == 0;
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_headers.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    // Rows are not selectable for the view: the selection is kept here, not in the view's
    // selection model.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
