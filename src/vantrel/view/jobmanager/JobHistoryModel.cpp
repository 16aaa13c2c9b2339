/*
 * Table model over the runs of one job, fed either with a complete list or page by page from the
 * database. m_rows keeps the runs in the order they were loaded and m_order maps each shown row to
 * its place there; the two must have the same length. For a complete list a sort is worked out on
 * a worker thread and replaces m_order, while in paged mode the database sorts and reading starts
 * again from the first page. Each replacement, first read and sort raises m_sortSequence, and the
 * coroutines compare it after waiting to drop outdated answers.
 */
#include "view/jobmanager/JobHistoryModel.h"

#include "controller/jobs/JobManagerRules.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QDateTime>
#include <QFont>

#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <utility>

#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;

// The type belongs to the job, not to a run, so the job type column shows the same word in each
// row.
JobHistoryModel::JobHistoryModel(qint64 type, QObject *parent)
    : QAbstractTableModel(parent)
    , m_jobType(type)
{
}

// Converts full history rows to the slimmer runs the model keeps. The job id is remembered once
// for the model, and rows() puts it back.
void JobHistoryModel::setRows(const QList<History> &rows)
{
    QList<HistoryRun> runs;
    runs.reserve(rows.size());
    for (const History &row : rows) {
        runs.append(HistoryRun::of(row));
        // The last row that has an id decides; with an empty list or no ids the earlier id stays.
        m_jobId = row.get(History::jobId).value_or(m_jobId);
    }
    setRuns(std::move(runs));
}

// Switches to the unpaged mode. Raising the sequence makes reads and sorts still under way drop
// their answers, which would otherwise overwrite these rows. The order starts as 0, 1, 2 and so
// on, which shows the rows as given.
void JobHistoryModel::setRuns(QList<HistoryRun> runs)
{
    beginResetModel();
    ++m_sortSequence;
    m_paged = false;
    m_fetching = false;
    m_rows = std::move(runs);
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    endResetModel();
}

// Switches to paged mode and sets job and range for the first page and those after it. The order
// in m_query is left alone, so a sort chosen earlier also holds for the new range. The result is
// true only when this read's rows were put in place.
QCoro::Task<bool> JobHistoryModel::readRuns(qint64 jobId, std::optional<QDateTime> start, std::optional<QDateTime> end,
                                            qsizetype atLeast)
{
    m_paged = true;
    m_jobId = jobId;
    m_query.jobId = jobId;
    m_query.start = std::move(start);
    m_query.end = std::move(end);
    co_return co_await readFirstRows(atLeast);
}

// Starts the history again from its beginning in the order m_query holds. It gives false when the
// read failed, a newer one overtook it or the model is gone; in the first two cases the rows stay
// as they were. At least one full page is asked for, however small atLeast is.
QCoro::Task<bool> JobHistoryModel::readFirstRows(qsizetype atLeast)
{
    // Reads may overlap; the one issued last wins, so an older answer never covers a newer range or order.
    const quint64 sequence = ++m_sortSequence;
    // No page follows the rows shown until the first ones of the new read are in: it would go on from a
    // place in the old order (or, before any read, start over).
    m_fetching = true;
    QPointer<JobHistoryModel> self(this);
    // The first rows come without a count: counting a long history reads all of it, and the table does not
    // need the number to go on (a short page is the end).
    const DbResult<HistoryRunPage> page
        = co_await History::getRunsPage(m_query, std::nullopt, std::max<qsizetype>(atLeast, kPageSize));
    // An overtaken read leaves m_fetching alone, since the flag now belongs to the newer read.
    if (!self || sequence != m_sortSequence)
        co_return false;
    m_fetching = false;
    if (!page)
        co_return false;
    beginResetModel();
    // The old rows are taken out rather than overwritten, so that their release can be moved off
    // this thread below.
    QList<HistoryRun> replaced = std::exchange(m_rows, page.value().runs);
    m_last = page.value().last;
    m_atEnd = page.value().end;
    // -1 stands for a total not known yet. When the first read already reached the end, the loaded
    // rows are the total and no count is started.
    m_total = m_atEnd ? m_rows.size() : -1;
    // The rows arrive already sorted by the database, so the order is again plain 0, 1, 2.
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    endResetModel();
    // A sort or a new range after a long scroll replaces many rows: they are freed on a worker, so the
    // window shows the new ones without waiting for that.
    if (replaced.size() > kPageSize)
        QThreadPool::globalInstance()->start([rows = std::move(replaced)]() mutable { rows = {}; });
    if (!m_atEnd)
        QCoro::connect(readCount(sequence), this, [] {});
    co_return true;
}

// Fills in the total while the rows are already on show. The answer is dropped when a newer read
// has begun, and also when paging reached the end first, because the number of loaded rows is then
// exact. A failed count leaves the total at -1.
QCoro::Task<> JobHistoryModel::readCount(quint64 sequence)
{
    QPointer<JobHistoryModel> self(this);
    const DbResult<qint64> total = co_await History::countRuns(m_query);
    if (self && sequence == m_sortSequence && total && !m_atEnd)
        m_total = total.value();
}

// Views ask this while scrolling. It is false for a complete list, during a read and after the
// last page; a valid parent has no rows, as the table is flat.
bool JobHistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return m_paged && !parent.isValid() && !m_fetching && !m_atEnd;
}

// The flag is raised before the read starts, so a view asking again meanwhile does not load the
// same page twice. The sequence is passed on without being raised, because a page continues the
// current read and does not replace it.
void JobHistoryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    QCoro::connect(readPage(m_sortSequence, m_last), this, [] {});
}

QCoro::Task<> JobHistoryModel::readPage(quint64 sequence, std::optional<HistoryRunCursor> after)
{
    QPointer<JobHistoryModel> self(this);
    DbResult<HistoryRunPage> page = co_await History::getRunsPage(m_query, std::move(after), kPageSize);
    // A newer read or sort has replaced the rows meanwhile: its own pages follow.
    if (!self || sequence != m_sortSequence)
        co_return;
    // Cleared before the failure check, so that a page that could not be read can be asked for
    // again from the same cursor.
    m_fetching = false;
    if (!page)
        co_return;
    QList<HistoryRun> &runs = page.value().runs;
    m_atEnd = page.value().end;
    // An empty page must not reach beginInsertRows, whose last row would come before its first.
    // The cursor then also stays where it was.
    if (!runs.isEmpty()) {
        m_last = page.value().last;
        // New rows go to the end: with 200 loaded and 50 arriving, rows 200 to 249 are announced,
        // and m_order gains exactly those numbers.
        const int first = int(m_rows.size());
        beginInsertRows({}, first, int(first + runs.size() - 1));
        // The page's runs are moved in, and the order grows in one step: the rows already loaded stay put.
        m_order.resize(first + runs.size());
        std::iota(m_order.begin() + first, m_order.end(), first);
        m_rows.append(std::move(runs));
        endInsertRows();
    }
    // At the end the loaded rows give the exact total, whatever the count said or still will say.
    if (m_atEnd)
        m_total = m_rows.size();
}

// Gives the loaded runs in the order shown, not the order loaded. In paged mode that covers just
// the pages read so far.
QList<History> JobHistoryModel::rows() const
{
    QList<History> shown;
    shown.reserve(m_rows.size());
    for (const int index : m_order)
        shown.append(m_rows.at(index).toHistory(m_jobId));
    return shown;
}

// Counts loaded rows only; the view learns of further ones through canFetchMore.
int JobHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::count);
}

// Uses one fixed format, independent of the locale. An absent or unreadable time gives the
// not-available text.
QString JobHistoryModel::startTimeText(const HistoryRun &row)
{
    const std::optional<QString> &text = row.startTime;
    const QDateTime time = text ? QDateTime::fromString(*text, Qt::ISODateWithMs) : QDateTime();
    return time.isValid() ? time.toString(u"yyyy-MM-dd HH:mm:ss"_s) : AppLocalizations::of(nullptr)->notAvailable();
}

// An absent size or duration goes into the calculation as zero.
QString JobHistoryModel::speedText(const HistoryRun &row)
{
    return FileSizeFormatter::averageSpeed(row.numBytes.value_or(0), double(row.elapsedTime.value_or(0)));
}

// Takes the raw stored number, so a value matching none of the listed types is possible and reads
// as unknown.
QString JobHistoryModel::jobTypeWord(qint64 type)
{
    const AppLocalizations *texts = AppLocalizations::of(nullptr);
    switch (JobTypeCode(type)) {
    case JobTypeCode::delete_:
        return texts->delete_();
    case JobTypeCode::rename:
        return texts->rename();
    case JobTypeCode::move:
        return texts->move();
    case JobTypeCode::newFolder:
        return texts->newFolder();
    case JobTypeCode::sync:
        return texts->sync();
    case JobTypeCode::bisync:
        return texts->jobTypeBisync();
    case JobTypeCode::copy:
        return texts->copy();
    default:
        return texts->unknown();
    }
}

QString JobHistoryModel::statusText(const std::optional<QString> &stored, const AppLocalizations *texts)
{
    // The stored words are the runner's; the user reads them in the interface language.
    switch (runStatusOf(stored)) {
    case RunStatus::completed:
        return texts->completed();
    case RunStatus::error:
        return texts->error();
    case RunStatus::running:
        return texts->running();
    case RunStatus::unknown:
        return texts->unknown();
    case RunStatus::unrecognised:
        break;
    }
    // Reached only for a status word the runner's set does not include; it is shown as stored so
    // that the information is not lost.
    return stored.value_or(QString());
}

// Absent numbers read as zero. The delete column falls to the default and has no text, as its icon
// comes from data().
QString JobHistoryModel::cellText(const HistoryRun &row, int column) const
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    switch (column) {
    case executionType:
        // Every value other than manual, including an absent one that is not read as manual, is
        // shown as scheduled.
        return runExecutionOf(row.executionType) == RunExecution::manual ? l10n->manual() : l10n->scheduled();
    case startTime:
        return startTimeText(row);
    case timeSpent: {
        const std::optional<qint64> elapsed = row.elapsedTime;
        return elapsed ? jobmanager::formatDuration(*elapsed) : u"0"_s;
    }
    case status:
        return statusText(row.status, l10n);
    case totalSize:
        return FileSizeFormatter::readableFileSize(double(row.numBytes.value_or(0)));
    case speed:
        return speedText(row);
    case files:
        return QString::number(row.numFiles.value_or(0));
    case jobType:
        return jobTypeWord(m_jobType);
    default:
        return {};
    }
}

QVariant JobHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The view's row goes through m_order first. Reading m_rows directly would return the wrong
    // run after a sort on the worker.
    const HistoryRun &row = m_rows.at(m_order.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::TextAlignmentRole:
        // Compares positions in the column enum: the columns up to startTime are left-aligned and
        // the later ones centred, so moving a column there changes its alignment.
        return index.column() <= startTime ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    case Qt::FontRole:
        // Tests the stored status and not the displayed word, which changes with the interface
        // language.
        if (index.column() == status && runStatusOf(row.status) == RunStatus::error) {
            QFont font;
            font.setUnderline(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == deleteRow)
            return AppIcons::icon(u"delete"_s, AppTheme::current().error);
        return {};
    case Qt::ToolTipRole:
        return index.column() == deleteRow ? QVariant(AppLocalizations::of(this)->delete_()) : QVariant();
    default:
        return {};
    }
}

QVariant JobHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const AppLocalizations *l10n = AppLocalizations::of(this);
    switch (section) {
    case executionType:
        return l10n->executionType();
    case startTime:
        return l10n->startTime();
    case timeSpent:
        return l10n->timeSpent();
    case status:
        return l10n->status();
    case totalSize:
        return l10n->totalSize();
    case speed:
        return l10n->speed();
    case files:
        return l10n->files();
    case jobType:
        return l10n->jobType();
    case deleteRow:
        return l10n->delete_();
    default:
        return {};
    }
}

namespace {

// The order of the rows by one column's stored values; runs on a worker over a shared copy of the rows.
QList<int> jobHistorySortOrder(const QList<HistoryRun> &rows, int column, bool ascending)
{
    // One sort key per run: a column fills either number or text and leaves the other at its
    // default. index remembers where the run stood before sorting.
    struct Keyed
    {
        qint64 number;
        QString text;
        int index;
    };
    QList<Keyed> keys;
    keys.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryRun &row = rows.at(i);
        Keyed key { 0, {}, i };
        switch (column) {
        case JobHistoryModel::executionType:
            key.number = row.executionType.value_or(0);
            break;
        case JobHistoryModel::startTime:
            // Times are compared as text, which for ISO texts of the same form and zone is also
            // their order in time.
            key.text = row.startTime.value_or(QString());
            break;
        case JobHistoryModel::timeSpent:
            key.number = row.elapsedTime.value_or(0);
            break;
        case JobHistoryModel::status:
            key.text = row.status.value_or(QString());
            break;
        case JobHistoryModel::totalSize:
            key.number = row.numBytes.value_or(0);
            break;
        case JobHistoryModel::speed: {
            const qint64 elapsed = row.elapsedTime.value_or(0);
            // Whole bytes per second, so 1000 bytes in 3 seconds count as 333. Runs without a
            // positive duration get 0, which avoids dividing by zero.
            key.number = elapsed > 0 ? row.numBytes.value_or(0) / elapsed : 0;
            break;
        }
        case JobHistoryModel::files:
            key.number = row.numFiles.value_or(0);
            break;
        default:
            break;
        }
        keys.append(std::move(key));
    }
    // Numbers decide only when both texts are empty; otherwise the texts are compared, and an
    // empty one comes first when ascending. The sort is stable and descending tests c > 0 instead
    // of reversing the result, so equal runs keep their loaded order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [ascending](const Keyed &a, const Keyed &b) {
        const int c = a.text.isEmpty() && b.text.isEmpty() ? (a.number < b.number       ? -1
                                                                  : a.number > b.number ? 1
                                                                                        : 0)
                                                           : a.text.compare(b.text);
        return ascending ? c < 0 : c > 0;
    });
    // Position in the result is the shown row, the value is the place in rows: sizes 30, 10, 20
    // sorted ascending give 1, 2, 0.
    QList<int> order;
    order.reserve(keys.size());
    for (const Keyed &key : keys)
        order.append(key.index);
    return order;
}

} // namespace

namespace {

// Translates a column into the order the database query understands; a column without one of its
// own keeps the stored order.
HistoryRunOrder jobHistoryRunOrder(int column)
{
    switch (column) {
    case JobHistoryModel::executionType:
        return HistoryRunOrder::executionType;
    case JobHistoryModel::startTime:
        return HistoryRunOrder::startTime;
    case JobHistoryModel::timeSpent:
        return HistoryRunOrder::elapsedTime;
    case JobHistoryModel::status:
        return HistoryRunOrder::status;
    case JobHistoryModel::totalSize:
        return HistoryRunOrder::numBytes;
    case JobHistoryModel::speed:
        return HistoryRunOrder::speed;
    case JobHistoryModel::files:
        return HistoryRunOrder::numFiles;
    default:
        return HistoryRunOrder::stored;
    }
}

} // namespace

void JobHistoryModel::sort(int column, Qt::SortOrder order)
{
    // Columns without a sortable value are ignored: the delete column has none, and the job type
    // is the same in each row. A view may also pass -1 for no sort column.
    if (column < 0 || column >= deleteRow || column == jobType)
        return;
    if (m_paged) {
        // The database orders the whole history; the view starts again from the first page of that order.
        m_query.order = jobHistoryRunOrder(column);
        m_query.ascending = order == Qt::AscendingOrder;
        // sorted() is emitted only once the new first page is in place. A failed or overtaken read
        // emits nothing.
        QCoro::connect(readFirstRows(kPageSize), this, [this](bool shown) {
            if (shown)
                Q_EMIT sorted();
        });
        return;
    }
    const quint64 sequence = ++m_sortSequence;
    // QList shares its data until one side changes, so this copy is cheap and the worker keeps its
    // own unchanged rows even if the model replaces m_rows meanwhile.
    const QList<HistoryRun> rows = m_rows;
    const bool ascending = order == Qt::AscendingOrder;
    QFuture<QList<int>> future
        = QtConcurrent::run([rows, column, ascending] { return jobHistorySortOrder(rows, column, ascending); });
    QCoro::connect(applySortOrder(std::move(future), sequence), this, [] {});
}

// Waits for the worker's order and puts it in place. The sequence check drops an order made for
// other rows, and the size check keeps m_order and m_rows the same length, on which data()
// depends.
QCoro::Task<> JobHistoryModel::applySortOrder(QFuture<QList<int>> future, quint64 sequence)
{
    QPointer<JobHistoryModel> self(this);
    QList<int> sorted = co_await future;
    // A newer sort or a new read has replaced the rows meanwhile.
    if (!self || sequence != m_sortSequence || sorted.size() != m_rows.size())
        co_return;
    // Only m_order changes between the two signals; the runs themselves do not move. The hint
    // tells views that just the order of rows is affected.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_order = std::move(sorted);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The explicit this is needed because the local list named sorted hides the signal of the same
    // name.
    Q_EMIT this->sorted();
}
