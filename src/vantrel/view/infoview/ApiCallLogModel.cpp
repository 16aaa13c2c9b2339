/*
 * Presents the notifier's list of API calls as a table without keeping a copy: row counts and
 * cells are read from that list at the moment a view asks. The notifier's signals for added,
 * dropped and cleared entries are turned into the row notices that views need. One flag, set by
 * sorting, gives the direction of the rows, and the row numbers in these notices and in data()
 * follow it. The column titles are empty until retranslate() has run, which also supplies the
 * context for the message texts.
 */
#include "view/infoview/ApiCallLogModel.h"

#include "controller/rc/APICallLogNotifier.h"
#include "l10n/AppLocalizations.h"

using namespace Qt::Literals::StringLiterals;

ApiCallLogModel::ApiCallLogModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    APICallLogNotifier &log = APICallLogNotifier::instance();
    connect(&log, &APICallLogNotifier::entryAdded, this, [this] {
        // The entry is in the list already: oldest first, it is the last row.
        const int at = m_oldestFirst ? int(APICallLogNotifier::instance().state().size()) - 1 : 0;
        beginInsertRows({}, at, at);
        endInsertRows();
    });
    connect(&log, &APICallLogNotifier::oldestDropped, this, [this](int count) {
        // The entries are gone already; the rows that showed them go now.
        const int total = int(APICallLogNotifier::instance().state().size()) + count;
        // With 100 entries left after 5 were dropped, total is 105: newest first, rows 100 to 104
        // go; oldest first, rows 0 to 4.
        const int first = m_oldestFirst ? 0 : total - count;
        beginRemoveRows({}, first, first + count - 1);
        endRemoveRows();
    });
    connect(&log, &APICallLogNotifier::cleared, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

QString ApiCallLogModel::timeText(const QDateTime &time)
{
    return time.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

// The list keeps its newest entry at position 0. With 10 entries shown oldest first, row 0 maps to
// position 9. The result is not bounded here, so callers check it.
int ApiCallLogModel::entryIndex(int row) const
{
    const int size = int(APICallLogNotifier::instance().state().size());
    return m_oldestFirst ? size - 1 - row : row;
}

int ApiCallLogModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(APICallLogNotifier::instance().state().size());
}

int ApiCallLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ApiCallLogModel::data(const QModelIndex &index, int role) const
{
    const QList<APICallLog> &entries = APICallLogNotifier::instance().state();
    const int at = entryIndex(index.row());
    // An invalid index has row -1, which maps to -1 or to the list's size, so it falls outside the
    // list in both directions.
    if (!index.isValid() || at < 0 || at >= entries.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(index.column() == detailsColumn || index.column() == timeColumn ? Qt::AlignVCenter | Qt::AlignLeft
                                                                                   : Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const APICallLog &entry = entries.at(at);
    // These two columns repeat their cell text as the tooltip, so text cut off by a narrow column
    // can still be read.
    if (role == Qt::ToolTipRole && index.column() != messageColumn && index.column() != detailsColumn)
        return {};
    switch (index.column()) {
    case timeColumn:
        return timeText(entry.time);
    case eventTypeColumn:
        return entry.eventType;
    case jobTypeColumn:
        return entry.jobGroupType;
    case messageColumn: {
        const AppLocalizations *texts = AppLocalizations::of(m_context);
        switch (entry.status) {
        case OperationStatus::success:
            return texts->operationSuccess(entry.jobGroupType);
        case OperationStatus::failed:
            return texts->operationFail(entry.jobGroupType);
        case OperationStatus::exception:
            return texts->operationError(entry.jobGroupType);
        case OperationStatus::started:
            return texts->operationStarted(entry.jobGroupType);
        }
        return {};
    }
    case detailsColumn:
        return entry.details;
    default:
        return {};
    }
}

QVariant ApiCallLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// Compares no times: it relies on the list's own order and just flips the direction in which rows
// are mapped. Other columns are ignored. The reset is needed because nearly every row now stands
// for another entry.
void ApiCallLogModel::sort(int column, Qt::SortOrder order)
{
    if (column != timeColumn)
        return;
    const bool oldestFirst = order == Qt::AscendingOrder;
    if (oldestFirst == m_oldestFirst)
        return;
    beginResetModel();
    m_oldestFirst = oldestFirst;
    endResetModel();
}

void ApiCallLogModel::retranslate(const QObject *context)
{
    // Kept as a plain pointer and used by data() later, so the context must stay alive as long as
    // cells are read.
    m_context = context;
    const AppLocalizations *texts = AppLocalizations::of(context);
    // The order must match the Column enum, since headerData() looks titles up by section number.
    m_titles = { texts->time(), texts->eventType(), texts->jobType(), texts->message(), texts->details() };
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    // Of the cells, just the messages are built from translated texts, so the other columns need
    // no repaint.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, messageColumn), index(rowCount() - 1, messageColumn));
}
