/*
 * Mirrors the notifier's job groups as a two-level Qt model and turns their changes into row and
 * column signals, so that views keep their place. refreshAll() compares the shown groups with
 * m_entries and removes, inserts or resets rows; it hands the groups it keeps, as refreshGroup()
 * does a single one, to updateEntry(), which compares the old rows with the fresh ones. The
 * lookups read the copies held in m_entries. A file's index carries the id of its group's entry,
 * which m_rowOfId turns into a row, so indexRows() has to follow each change to the top-level
 * rows.
 */
#include "view/infoview/TransferTableModel.h"

#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "l10n/AppLocalizations.h"
#include "model/JobGroupType.h"
#include "view/infoview/TransferTexts.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// The internal id of a group's own row. Entry ids are taken from ++m_lastId and so start at 1,
// which keeps a file row from being mistaken for a top-level one.
constexpr quintptr topLevel = 0;

// The columns a changed row must repaint. While a job runs only its figures move (status, progress,
// percentage, time left, speed); the name, source and buttons change when the row itself does.
std::pair<int, int> changedColumns(const TransferJob &before, const TransferJob &after)
{
    // The tests run from the leftmost column to the right, and the first that holds sets where the
    // range starts. If only the speed moved in a copy job, the range is 4 to 8; if its source
    // changed too, it is 2 to 8.
    int first = TransferTableModel::statusColumn;
    if (before.isChild != after.isChild || before.isExpanded != after.isExpanded || before.jobType != after.jobType
        || before.jobName != after.jobName || before.jobId != after.jobId || before.jobGroupId != after.jobGroupId)
        first = TransferTableModel::expandColumn;
    else if (before.srcRemotePath != after.srcRemotePath || before.name != after.name)
        first = TransferTableModel::sourceColumn;
    // A deletion's destination names what its group has done so far.
    else if (before.dstRemotePath != after.dstRemotePath || after.jobType == u"Delete"_s)
        first = TransferTableModel::destinationColumn;
    // The cancel cell depends on isFinish, so the range reaches column 9 when that flips, and also
    // when the row itself changed.
    const int last = first == TransferTableModel::expandColumn || before.isFinish != after.isFinish
        ? TransferTableModel::cancelColumn
        : TransferTableModel::speedColumn;
    return { first, last };
}

} // namespace

TransferTableModel::TransferTableModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QList<JobGroupInfoPtr> TransferTableModel::shownGroups() const
{
    QList<JobGroupInfoPtr> groups;
    for (const JobGroupInfoPtr &group : CoreTransferredNotifier::instance().state()) {
        if (transferGroupShown(*group, m_filter))
            groups.append(group);
    }
    return groups;
}

// Builds an entry without touching the model. Its id stays 0: refreshAll() numbers the entries it
// adds, and updateEntry() keeps the number already given.
TransferTableModel::Entry TransferTableModel::entryFor(const JobGroupInfoPtr &group) const
{
    Entry entry;
    entry.group = group;
    QList<TransferJob> rows = buildTransferRows(group);
    if (rows.isEmpty())
        return entry;
    // The first built row is the group's own; taking it out leaves only the files, so a file's
    // place in the list is also its row in the model.
    entry.job = rows.takeFirst();
    entry.jobStatus = transferJobStatusInfo(entry.job);
    if (transferFilesShown(*group)) {
        // files and fileStatus run in parallel, one status per file at the same position. They
        // stay empty while the files are not shown, which gives the group no child rows.
        entry.files = std::move(rows);
        entry.fileStatus.reserve(entry.files.size());
        for (TransferJob &file : entry.files)
            entry.fileStatus.append(transferJobStatusInfo(file));
    }
    return entry;
}

void TransferTableModel::refreshAll()
{
    const QList<JobGroupInfoPtr> groups = shownGroups();
    // Groups are matched by object, not by jobGroupId: a new object with the same id counts as
    // another group, and its row is removed and inserted again.
    QSet<const JobGroupInfo *> shown;
    shown.reserve(groups.size());
    for (const JobGroupInfoPtr &group : groups)
        shown.insert(group.get());
    // The rows of groups no longer shown go, a run of neighbours at a time, the lowest first.
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        if (shown.contains(m_entries.at(row).group.get()))
            continue;
        // With rows A B C D and only A and D still shown, row 2 (C) stretches the run down to 1,
        // rows 1 to 2 go in one step, and the loop goes on at 0. Working upwards from the bottom
        // leaves the rows still to be checked at their old numbers.
        int first = row;
        while (first > 0 && !shown.contains(m_entries.at(first - 1).group.get()))
            --first;
        beginRemoveRows({}, first, row);
        m_entries.remove(first, row - first + 1);
        // The map is rebuilt before the end call, because views react to that signal by asking for
        // parents, and rowOfId() must give the new rows by then.
        indexRows();
        endRemoveRows();
        row = first;
    }
    // The groups kept must be in the list's order; a list sorted anew (groups loaded) is shown afresh.
    qsizetype next = 0;
    // Checks that the kept entries appear in groups in the same sequence, with gaps allowed.
    // Entries A C against groups A B C pass, as B is skipped; entries C A fail, since nothing is
    // left after C in which to find A.
    bool sameOrder = true;
    for (const Entry &entry : std::as_const(m_entries)) {
        while (next < groups.size() && groups.at(next) != entry.group)
            ++next;
        if (next == groups.size()) {
            sameOrder = false;
            break;
        }
        ++next;
    }
    if (!sameOrder) {
        beginResetModel();
        m_entries.clear();
        m_entries.reserve(groups.size());
        for (const JobGroupInfoPtr &group : groups) {
            m_entries.append(entryFor(group));
            // The counter is not set back on a reset, so a file index from before it finds no row
            // instead of landing on another group.
            m_entries.last().id = ++m_lastId;
        }
        indexRows();
        endResetModel();
        return;
    }
    // New groups get rows of their own where the list has them; the kept ones are updated in place.
    for (int i = 0; i < int(groups.size()); ++i) {
        if (i < m_entries.size() && m_entries.at(i).group == groups.at(i)) {
            updateEntry(i, entryFor(groups.at(i)));
            continue;
        }
        // Here the entries before i already match groups, so the new ones run up to the group that
        // the entry at i holds, or to the end. For entries A D and groups A B C D, i is 1 and end
        // becomes 3: B and C are inserted as rows 1 to 2, and the loop goes on with D at 3.
        int end = i;
        while (end < int(groups.size()) && !(i < m_entries.size() && m_entries.at(i).group == groups.at(end)))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int row = i; row < end; ++row) {
            m_entries.insert(row, entryFor(groups.at(row)));
            m_entries[row].id = ++m_lastId;
        }
        indexRows();
        endInsertRows();
        i = end - 1;
    }
}

void TransferTableModel::indexRows()
{
    m_rowOfId.clear();
    m_rowOfId.reserve(m_entries.size());
    for (int row = 0; row < int(m_entries.size()); ++row)
        m_rowOfId.insert(m_entries.at(row).id, row);
}

void TransferTableModel::refreshGroup(const QString &jobGroupId)
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (m_entries.at(i).group->jobGroupId == jobGroupId) {
            // The group is updated in place only while the notifier still lists this same object;
            // otherwise the whole list is compared again.
            if (CoreTransferredNotifier::instance().state().contains(m_entries.at(i).group))
                updateEntry(i, entryFor(m_entries.at(i).group));
            else
                refreshAll();
            return;
        }
    }
    // A group the table does not show yet (a new job, or one that came back after clearing).
    refreshAll();
}

// Brings one entry to the fresh state, first the group's row, then the files both sides have, then
// the difference in length. The fresh id is 0 and must not be copied, or the file rows would lose
// their parent.
void TransferTableModel::updateEntry(int row, Entry fresh)
{
    Entry &entry = m_entries[row];
    const QModelIndex jobIndex = index(row, 0);
    if (!(entry.job == fresh.job) || !(entry.jobStatus == fresh.jobStatus)) {
        // The columns are worked out before the assignment, while the old job is still there to
        // compare with.
        const auto [first, last] = changedColumns(entry.job, fresh.job);
        entry.job = fresh.job;
        entry.jobStatus = fresh.jobStatus;
        Q_EMIT dataChanged(index(row, first), index(row, last));
    }
    const int oldCount = int(entry.files.size());
    const int newCount = int(fresh.files.size());
    const int common = std::min(oldCount, newCount);
    int firstChanged = -1;
    int lastChanged = -1;
    // Both start outside the real columns, so the first changed file sets them through min and
    // max.
    int firstColumn = columnCount_;
    int lastColumn = -1;
    for (int i = 0; i < common; ++i) {
        if (entry.files.at(i) == fresh.files.at(i) && entry.fileStatus.at(i) == fresh.fileStatus.at(i))
            continue;
        const auto [first, last] = changedColumns(entry.files.at(i), fresh.files.at(i));
        firstColumn = std::min(firstColumn, first);
        lastColumn = std::max(lastColumn, last);
        entry.files[i] = fresh.files.at(i);
        entry.fileStatus[i] = fresh.fileStatus.at(i);
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
    }
    // One signal covers all changed files: if files 2 and 5 changed, rows 2 to 5 are reported over
    // the union of their columns, the unchanged ones between them included.
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged, firstColumn, jobIndex), index(lastChanged, lastColumn, jobIndex));
    // Only the tail grows or shrinks. Going from 3 files to 5 inserts rows 3 to 4; collapsing a
    // group with 3 files removes rows 0 to 2.
    if (newCount > oldCount) {
        beginInsertRows(jobIndex, oldCount, newCount - 1);
        entry.files.append(fresh.files.mid(oldCount));
        entry.fileStatus.append(fresh.fileStatus.mid(oldCount));
        endInsertRows();
    } else if (newCount < oldCount) {
        beginRemoveRows(jobIndex, newCount, oldCount - 1);
        entry.files.resize(newCount);
        entry.fileStatus.resize(newCount);
        endRemoveRows();
    }
}

// The pointer leads into m_entries, so it is good only until the next refresh. The row checks turn
// an index that has outlived its row into null.
const TransferJob *TransferTableModel::rowAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == topLevel)
        return index.row() < m_entries.size() ? &m_entries.at(index.row()).job : nullptr;
    const int parentRow = rowOfId(index.internalId());
    if (parentRow < 0 || index.row() >= m_entries.at(parentRow).files.size())
        return nullptr;
    return &m_entries.at(parentRow).files.at(index.row());
}

const TransferJobStatusInfo *TransferTableModel::statusAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == topLevel)
        return index.row() < m_entries.size() ? &m_entries.at(index.row()).jobStatus : nullptr;
    const int parentRow = rowOfId(index.internalId());
    if (parentRow < 0 || index.row() >= m_entries.at(parentRow).fileStatus.size())
        return nullptr;
    return &m_entries.at(parentRow).fileStatus.at(index.row());
}

QModelIndex TransferTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount_)
        return {};
    if (!parent.isValid())
        return row < m_entries.size() ? createIndex(row, column, topLevel) : QModelIndex();
    if (parent.internalId() != topLevel || parent.row() >= m_entries.size()
        || row >= m_entries.at(parent.row()).files.size())
        return {};
    // The file index holds the entry's id rather than its row, so it still finds its group after
    // rows were inserted or removed above.
    return createIndex(row, column, m_entries.at(parent.row()).id);
}

QModelIndex TransferTableModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == topLevel)
        return {};
    const int row = rowOfId(child.internalId());
    // The parent is given in column 0, the only column for which rowCount() reports children.
    return row < 0 ? QModelIndex() : createIndex(row, 0, topLevel);
}

int TransferTableModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_entries.size());
    if (parent.internalId() != topLevel || parent.column() != 0 || parent.row() >= m_entries.size())
        return 0;
    return int(m_entries.at(parent.row()).files.size());
}

int TransferTableModel::columnCount(const QModelIndex &) const
{
    return columnCount_;
}

QVariant TransferTableModel::data(const QModelIndex &index, int role) const
{
    const TransferJob *row = rowAt(index);
    if (!row)
        return {};
    // Hands out the address rowAt() found, without a copy; whoever reads it must not keep it
    // across a refresh.
    if (role == RowRole)
        return QVariant::fromValue(static_cast<const void *>(row));
    if (role == StatusRole)
        return int(statusAt(index)->status);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const bool withProgress = JobGroupTypes::showProgress(row->jobType);
    switch (index.column()) {
    case jobColumn:
        if (row->isChild)
            return {};
        return row->jobName.isEmpty() ? u"#"_s + QString::number(row->jobId) : row->jobName;
    case sourceColumn:
        return transferPlaceText(AppLocalizations::of(this), row->getSrcRemotePath());
    case destinationColumn:
        // The destination text needs the group as well as the row. rowAt() has already found this
        // row, so the lookup of its group cannot give -1 here.
        return transferPlaceText(
            AppLocalizations::of(this),
            row->getDstRemotePath(
                m_entries.at(index.internalId() == topLevel ? index.row() : rowOfId(index.internalId())).group.get()));
    case statusColumn:
        return transferStatusText(AppLocalizations::of(this), *statusAt(index));
    case percentageColumn:
        return withProgress ? row->displayPercentage() : u"-"_s;
    case timeLeftColumn:
        return withProgress ? row->getRemainingTime(transferJobGroup(*row).get()) : u"-"_s;
    case speedColumn:
        return withProgress ? row->displaySpeed() : u"-"_s;
    case cancelColumn:
        // The cancel button draws no text; its hover tooltip names it.
        if (role == Qt::ToolTipRole && !row->isChild && !row->isFinish)
            return AppLocalizations::of(this)->cancel();
        return {};
    // The expand and progress columns have no text and end here.
    default:
        return {};
    }
}

QVariant TransferTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The whole title as a tooltip: a long translation does not fit a narrow column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TransferTableModel::flags(const QModelIndex &index) const
{
    // Rows are enabled but not selectable or editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TransferTableModel::setHeaderTitles(const QStringList &titles)
{
    m_titles = titles;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}
