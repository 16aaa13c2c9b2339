/*
 * Serves a comparison's rows to a table view through a map from line position to row index, so
 * hidden rows have no line. The map is either replaced as a whole inside a model reset, or grown
 * at its end while a comparison runs, with fresh rows noted first and inserted later in one step.
 * Drawing goes from position to row to that row's left or right entry. Two kinds of number meet
 * here and must not be mixed: the selection holds positions, while the deletion notes are keyed by
 * row index.
 */
#include "view/compare/CompareRowsModel.h"

#include "util/FileSizeFormatter.h"
#include "util/MemoryTuning.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QDateTime>
#include <QHash>
#include <QPainter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMarkSize = 20;

QString compareRowsDateText(const QString &modTime)
{
    QDateTime time = QDateTime::fromString(modTime, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(modTime, Qt::ISODate);
    // A text that neither format can read gives an empty cell, and the caller keeps that empty
    // result too, so it is not parsed again on the next draw.
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(u"MM/dd/yyyy HH:mm"_s);
}

// The date column's text, kept for the times drawn lately: reading an ISO time and writing it in local
// time is most of a line's drawing, and the lines in view, drawn again on every scroll step, share few
// times. UI thread only.
QString compareRowsDate(const QString &modTime)
{
    if (modTime.isEmpty())
        return {};
    static QHash<QString, QString> recent;
    if (const auto found = recent.constFind(modTime); found != recent.constEnd())
        return *found;
    // Bounds the memory: at 4096 different times the whole table is dropped and fills again from
    // the lines being drawn.
    if (recent.size() >= 4096)
        recent.clear();
    const QString text = compareRowsDateText(modTime);
    recent.insert(modTime, text);
    return text;
}

// The mark as a small picture: a coloured disc with a white sign.
QPixmap compareRowsPaintMark(const QColor &disc, const QString &sign)
{
    QPixmap picture(kMarkSize, kMarkSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(1, 1, kMarkSize - 2, kMarkSize - 2));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kMarkSize, kMarkSize), Qt::AlignCenter, sign);
    return picture;
}

} // namespace

CompareRowsModel::CompareRowsModel(const QList<CompareItem> *rows, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(rows)
{
    rebuild();
}

int CompareRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

int CompareRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnCount_);
}

const CompareItem *CompareRowsModel::rowAt(int position) const
{
    if (position < 0 || position >= m_visible.size())
        return nullptr;
    const int index = m_visible[position];
    // The row list can shrink before the map is renewed, so a held index is checked against the
    // present size. The pointer goes into the list and holds only until the list changes.
    return index < m_rows->size() ? &(*m_rows)[index] : nullptr;
}

QVariant CompareRowsModel::data(const QModelIndex &index, int role) const
{
    const CompareItem *row = rowAt(index.row());
    if (!row)
        return {};
    const int column = index.column();
    const bool left = column < mark;
    const std::optional<CompactFileItem> &entry = left ? row->fromItem : row->toItem;
    // Both sides share the numbers 0 name, 1 size, 2 date: column 5 is 5 - 4 = 1, the right size.
    // The mark column comes out as -1 and so matches none of them.
    const int field = left ? column : column - rightName;
    const AppTheme &theme = AppTheme::current();
    // A failed deletion's note, on the side it failed and in the name's cell.
    const QString *failure = nullptr;
    if (field == 0 && column != mark && entry) {
        const QHash<int, QString> &failures = left ? m_leftFailures : m_rightFailures;
        if (!failures.isEmpty()) {
            const auto found = failures.constFind(m_visible[index.row()]);
            if (found != failures.constEnd())
                failure = &found.value();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (column == mark || !entry)
            return {};
        if (failure)
            return QString(entry->Name + (role == Qt::DisplayRole ? u"  \u2014  "_s : u"\n"_s) + *failure);
        if (field == 0)
            return entry->Name;
        if (entry->IsDir)
            return {};
        if (field == 1)
            return FileSizeFormatter::readableFileSize(double(entry->Size));
        return compareRowsDate(entry->ModTime);
    case Qt::DecorationRole:
        if (column == mark)
            return markFor(*row);
        if (field == 0 && entry && entry->IsDir) {
            // Drawn once: painting an icon per folder line would hold up the scrolling.
            static const QPixmap folder = AppIcons::pixmap(u"folder"_s, 18, QColor(0xFF, 0xB3, 0x00));
            return folder;
        }
        return {};
    case Qt::ForegroundRole:
        if (failure)
            return theme.error;
        if (entry && entry->IsDir)
            return withAlpha(theme.onSurface, 170);
        return {};
    case Qt::BackgroundRole:
        if (m_selected.contains(index.row()))
            return QColor(33, 150, 243, 90);
        if (row->isDir)
            return withAlpha(theme.onSurface, 14);
        return {};
    case Qt::TextAlignmentRole:
        if (field == 1 && column != mark)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

void CompareRowsModel::rebuild()
{
    beginResetModel();
    m_visible.clear();
    // While a comparison runs, its rows are appended here a batch at a time: given pages of their own from
    // the start, the positions grow by remapping them instead of being copied, and faulted in, at each doubling.
    m_visible.reserve(std::max(m_rows->size(), qsizetype(memorytuning::ownPagesElements(sizeof(int)))));
    for (int i = 0; i < m_rows->size(); ++i) {
        if ((*m_rows)[i].visible)
            m_visible.append(i);
    }
    // Counts hidden rows too: it says how far the list has been read, not how many lines are
    // shown.
    m_taken = int(m_rows->size());
    forgetNotedRows();
    endResetModel();
}

// The caller's list has to be ascending and cover the whole row list: all present rows count as
// taken afterwards, so appendRows will not look at one that was left out, and setDeletionFailure
// finds rows in it by binary search.
void CompareRowsModel::setVisible(QList<int> visible)
{
    beginResetModel();
    m_visible = std::move(visible);
    m_taken = int(m_rows->size());
    forgetNotedRows();
    endResetModel();
}

void CompareRowsModel::forgetNotedRows()
{
    m_noted = m_taken;
    m_notedVisible.clear();
}

void CompareRowsModel::noteNewRows()
{
    if (m_rows->size() < m_taken)
        return; // started again: appendNewRows rebuilds
    const int end = int(m_rows->size());
    // Starts past both what is taken and what is noted: with 100 taken, 150 noted and 180 rows, it
    // reads 150 to 179. The view is told nothing yet.
    for (int i = std::max(m_noted, m_taken); i < end; ++i) {
        if ((*m_rows)[i].visible)
            m_notedVisible.append(i);
    }
    m_noted = std::max(m_noted, end);
}

void CompareRowsModel::appendRows(int first, int count)
{
    const int end = int(std::min<qsizetype>(qsizetype(first) + count, m_rows->size()));
    const int from = std::max(first, m_taken);
    // The rows noted already are not read again: their visible ones come from the notes, and notes of rows
    // before `from` are dropped.
    const int scanFrom = std::max(from, std::min(m_noted, end));
    // With 100 taken, 150 noted and end 180, rows 100 to 149 come from the notes and 150 to 179
    // are read. With end 120, only the notes for 100 to 119 are used and the later ones stay for
    // the next call. The binary search relies on the notes being ascending.
    const auto notesBegin = std::lower_bound(m_notedVisible.cbegin(), m_notedVisible.cend(), from);
    const auto notesPast = std::lower_bound(notesBegin, m_notedVisible.cend(), scanFrom);
    QList<int> added;
    added.reserve(qsizetype(notesPast - notesBegin) + std::max(0, end - scanFrom));
    added.append(QList<int>(notesBegin, notesPast));
    // Done after the copy above, since removing invalidates the iterators.
    m_notedVisible.remove(0, notesPast - m_notedVisible.cbegin());
    for (int i = scanFrom; i < end; ++i) {
        if ((*m_rows)[i].visible)
            added.append(i);
    }
    // Moved on even when nothing new is visible, so hidden rows are not read again; neither mark
    // goes back.
    m_taken = std::max(m_taken, end);
    m_noted = std::max(m_noted, m_taken);
    if (added.isEmpty())
        return;
    // Announced before m_visible grows, as Qt requires, and the last row is inclusive: 10 lines
    // and 3 new ones give 10 to 12. An empty insertion has no valid range, hence the return above.
    beginInsertRows({}, int(m_visible.size()), int(m_visible.size() + added.size()) - 1);
    m_visible.append(added);
    endInsertRows();
}

void CompareRowsModel::appendNewRows()
{
    // Fewer rows than it took: the comparison started again, and the positions it holds are gone.
    if (m_rows->size() < m_taken) {
        rebuild();
        return;
    }
    if (m_taken < m_rows->size())
        appendRows(m_taken, int(m_rows->size()) - m_taken);
}

void CompareRowsModel::refreshPositions(const QList<int> &positions)
{
    for (const int position : positions) {
        if (position >= 0 && position < m_visible.size())
            Q_EMIT dataChanged(index(position, 0), index(position, columnCount_ - 1));
    }
}

void CompareRowsModel::setSelected(const QList<int> &positions)
{
    QSet<int> next(positions.begin(), positions.end());
    QSet<int> changed = next;
    changed.unite(m_selected);
    // What remains is the lines whose state flips: from {1, 2} to {2, 3} the union is {1, 2, 3},
    // and dropping the shared 2 leaves 1 and 3 to redraw.
    for (const int position : std::as_const(m_selected)) {
        if (next.contains(position))
            changed.remove(position);
    }
    // Set before the signals, because a view may ask for the new background as soon as it gets
    // one.
    m_selected = std::move(next);
    if (changed.size() > 64) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), { Qt::BackgroundRole });
        return;
    }
    for (const int position : std::as_const(changed)) {
        if (position >= 0 && position < m_visible.size())
            Q_EMIT dataChanged(index(position, 0), index(position, columnCount_ - 1), { Qt::BackgroundRole });
    }
}

void CompareRowsModel::setDeletionFailure(int rowIndex, bool left, const QString &note)
{
    (left ? m_leftFailures : m_rightFailures).insert(rowIndex, note);
    // Finds the row's line in the ascending map. A hidden row keeps its note without a signal, and
    // shows it once it becomes visible.
    const auto found = std::lower_bound(m_visible.cbegin(), m_visible.cend(), rowIndex);
    if (found != m_visible.cend() && *found == rowIndex) {
        const int position = int(found - m_visible.cbegin());
        Q_EMIT dataChanged(index(position, 0), index(position, columnCount_ - 1));
    }
}

void CompareRowsModel::clearDeletionFailure(int rowIndex, bool left)
{
    (left ? m_leftFailures : m_rightFailures).remove(rowIndex);
}

void CompareRowsModel::clearDeletionFailures()
{
    m_leftFailures.clear();
    m_rightFailures.clear();
}

QString CompareRowsModel::deletionFailure(int rowIndex, bool left) const
{
    return (left ? m_leftFailures : m_rightFailures).value(rowIndex);
}

// Builds a new table instead of shifting keys in place, where a moved key could land on one not
// yet moved. Notes on 4, 7 and 9 with row 7 removed become 4 and 8. The visible map is not
// touched, so it has to be renewed separately.
void CompareRowsModel::rowRemoved(int rowIndex)
{
    for (QHash<int, QString> *failures : { &m_leftFailures, &m_rightFailures }) {
        if (failures->isEmpty())
            continue;
        QHash<int, QString> moved;
        for (auto it = failures->cbegin(); it != failures->cend(); ++it) {
            if (it.key() != rowIndex)
                moved.insert(it.key() > rowIndex ? it.key() - 1 : it.key(), it.value());
        }
        *failures = std::move(moved);
    }
}

QPixmap CompareRowsModel::markFor(const CompareItem &row)
{
    if (!row.type || row.isDir || *row.type == FileComparisonType::none)
        return {};
    return markPicture(*row.type, row.error);
}

QPixmap CompareRowsModel::markPicture(FileComparisonType type, bool error)
{
    static QHash<int, QPixmap> cache;
    // Two keys per type: a type of value 3 gives 6 without an error and 7 with one.
    const int key = int(type) * 2 + (error ? 1 : 0);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QPixmap picture;
    // Only the two copy types turn into the red sign; equal and notEqual keep their own picture
    // even with the error flag.
    if (error && (type == FileComparisonType::copyToRight || type == FileComparisonType::copyToLeft))
        picture = compareRowsPaintMark(QColor(0xE5, 0x39, 0x35), u"!"_s);
    else if (type == FileComparisonType::copyToRight)
        picture = compareRowsPaintMark(QColor(0x1E, 0x88, 0xE5), u"\u2192"_s);
    else if (type == FileComparisonType::copyToLeft)
        picture = compareRowsPaintMark(QColor(0x8E, 0x24, 0xAA), u"\u2190"_s);
    else if (type == FileComparisonType::equal)
        picture = compareRowsPaintMark(QColor(0x43, 0xA0, 0x47), u"="_s);
    else if (type == FileComparisonType::notEqual)
        picture = compareRowsPaintMark(QColor(0xFB, 0x8C, 0x00), u"\u2260"_s);
    cache.insert(key, picture);
    return picture;
}
