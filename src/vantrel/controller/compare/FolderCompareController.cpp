#include "controller/compare/FolderCompareController.h"

#include "controller/compare/CompareRetrievingNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "model/ExcludeRule.h"
#include "model/RemoteItem.h"
#include "util/MemoryTuning.h"
#include "util/RemotePath.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMegabyte = 1048576;
// How long the comparison takes in rows at a stretch before the event loop runs.
constexpr qint64 kRowsSliceMs = 4;
// How far ahead of its rows the row list's room is touched (about 20,000 rows), and how little of that may be
// left before more is asked for: a second or so of a fast walk.
constexpr quintptr kTouchAheadBytes = 8 * 1024 * 1024;
constexpr quintptr kTouchAgainBytes = 4 * 1024 * 1024;
// The address room asked for the row list at the start (about 1.3 million rows). A list that outgrows its room
// is remapped to a larger place, and moving the page tables of hundreds of megabytes held the window for 10 ms
// and more at each doubling; room that is never written takes no memory.
constexpr std::size_t kRowsRoomBytes = std::size_t(512) * 1024 * 1024;

std::optional<QString> remoteNameOf(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    return name.endsWith(u':') ? name.chopped(1) : name;
}

// Of one remote's hashes: crc32 when listed, else the first, else none.
std::optional<QString> preferredHash(const QStringList &hashes)
{
    if (hashes.contains(u"crc32"_s))
        return u"crc32"_s;
    if (hashes.isEmpty())
        return std::nullopt;
    return hashes.first();
}

QList<QPair<int, qint64>> ascending(const QMap<int, qint64> &values)
{
    QList<QPair<int, qint64>> list;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value() > 0)
            list.append({ it.key(), it.value() });
    }
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return list;
}

} // namespace

FolderCompareController::FolderCompareController(const QString &leftRemoteName, QString leftPath,
                                                 const QString &rightRemoteName, QString rightPath, QObject *parent)
    : QObject(parent)
    , m_leftRemoteName(remoteNameOf(leftRemoteName))
    , m_rightRemoteName(rightRemoteName.isEmpty() ? m_leftRemoteName : remoteNameOf(rightRemoteName))
    , m_leftPath(std::move(leftPath))
    , m_rightPath(std::move(rightPath))
    , m_rightUnset(rightRemoteName.isEmpty() && m_rightPath.isEmpty())
{
    m_comparedLeft = { m_leftRemoteName, m_leftPath };
    m_comparedRight = { m_rightRemoteName, m_rightPath };
    m_comparator = std::make_unique<FolderComparator>(m_leftRemoteName.value_or(QString()), m_leftPath,
                                                      m_rightRemoteName.value_or(QString()), m_rightPath);
}

FolderCompareController::~FolderCompareController()
{
    // A walk waiting for a listing finishes that listing and asks for nothing more.
    if (m_walk)
        m_walk->cancel();
}

void FolderCompareController::setLeftRemoteName(const QString &name)
{
    m_leftRemoteName = remoteNameOf(name);
}

void FolderCompareController::setRightRemoteName(const QString &name)
{
    m_rightRemoteName = remoteNameOf(name);
    m_rightUnset = false;
}

void FolderCompareController::setLeftPath(QString path)
{
    m_leftPath = std::move(path);
}

void FolderCompareController::setRightPath(QString path)
{
    m_rightPath = std::move(path);
    m_rightUnset = false;
}

bool FolderCompareController::sidesChanged() const
{
    const CompareSide left { m_leftRemoteName, m_leftPath };
    const CompareSide right { m_rightRemoteName, m_rightPath };
    return m_comparedLeft != left || m_comparedRight != right;
}

void FolderCompareController::resetState()
{
    m_compareItems.clear();
    m_leftFolderCount = m_leftFileCount = m_leftTotalSize = 0;
    m_rightFolderCount = m_rightFileCount = m_rightTotalSize = 0;
    m_leftChangedCount = m_rightChangedCount = 0;
    m_differentCount = m_identicalCount = 0;
    m_currentFolderIndex = 0;
    m_excludedCount = 0;
    m_folderChangedSizes.clear();
    m_folderChangedCounts.clear();
    m_folderSizeList.clear();
    m_folderCountList.clear();
    m_leftExtensionStats.clear();
    m_rightExtensionStats.clear();
    m_hashType.reset();
    m_summary = {};
    m_failure = {};
}

void FolderCompareController::fail(CompareFailureKind kind, QString detail)
{
    m_isComparing = false;
    m_failure = CompareFailure { kind, std::move(detail) };
    Q_EMIT changed();
    Q_EMIT comparisonFailed(m_failure);
}

QCoro::Task<> FolderCompareController::startComparison()
{
    const quint64 generation = ++m_generation;
    // The comparison before this one (stopped, or waiting for a listing) ends without touching this one.
    if (m_walk)
        m_walk->cancel();
    m_walk.reset();
    m_isComparing = true;
    m_startedAt.start();
    m_waitingOn.clear();
    m_isStopRequested = false;
    // The list may move below: nothing may touch its old place.
    m_pageToucher.stop();
    resetState();
    // A new list: one whose first rows were taken out keeps room before them, which its capacity counts too,
    // and the room past the rows would be misjudged.
    m_compareItems = QList<CompareItem>();
    // Rows are appended one level at a time for as long as the walk runs. Their list is given pages of its
    // own from the start, so that it grows by remapping them: a list moved to a larger place would copy,
    // and fault in, tens of megabytes at a stretch on the UI thread. Pages never written cost nothing.
    memorytuning::reserveOwnPages(m_compareItems, kRowsRoomBytes / sizeof(CompareItem));
    touchRowsAhead();
    const QString leftRemote = m_leftRemoteName.value_or(QString());
    const QString rightRemote = m_rightRemoteName.value_or(QString());
    m_comparator->setCancelled(false);
    m_comparator->setRemote(leftRemote, rightRemote);
    m_comparator->setFolderPath(m_leftPath, m_rightPath);
    m_comparedLeft = { m_leftRemoteName, m_leftPath };
    m_comparedRight = { m_rightRemoteName, m_rightPath };
    CompareRetrievingNotifier::instance().clearValue();
    Q_EMIT changed();

    if (leftRemote == rightRemote && m_leftPath == m_rightPath) {
        fail(CompareFailureKind::sameFolder);
        co_return;
    }
    // An empty path would name the root of the remote, or of the whole machine for a local side: a side
    // without a folder is asked for before anything is sized or listed.
    if (!leftHasFolder()) {
        fail(CompareFailureKind::noLeftFolder);
        co_return;
    }
    if (!rightHasFolder()) {
        fail(CompareFailureKind::noRightFolder);
        co_return;
    }
    // Without a remote the walk would take the side as empty and call every file of the other one-sided.
    FetchRemoteList &remotes = FetchRemoteList::instance();
    const std::optional<RemoteItem> leftItem = remotes.resolveRemoteItem(leftRemote);
    const std::optional<RemoteItem> rightItem = remotes.resolveRemoteItem(rightRemote);
    if (!leftItem || !rightItem) {
        fail(CompareFailureKind::remoteNotFound, !leftItem ? leftRemote : rightRemote);
        co_return;
    }

    QPointer<FolderCompareController> self(this);

    // The rules: every category pattern and every ticked custom pattern, once each, then the size limit.
    FilterSettingsNotifier &filters = FilterSettingsNotifier::instance();
    const QList<ExcludeRule> rules = filters.loadFilters();
    m_unreadableRules = filters.unreadableCount();
    QStringList lines;
    QSet<QString> seen;
    for (const ExcludeRule &rule : rules) {
        const bool inForce
            = rule.type == ExcludeRuleType::existRule || (rule.type == ExcludeRuleType::customRule && rule.isChecked);
        const QString line = u"-"_s + rule.rule;
        if (inForce && !seen.contains(line)) {
            seen.insert(line);
            lines << line;
        }
    }
    Limits limits;
    const auto sizeRule = std::find_if(rules.begin(), rules.end(), [](const ExcludeRule &rule) {
        return rule.type == ExcludeRuleType::maxSize && rule.isChecked;
    });
    if (sizeRule != rules.end()) {
        limits.maxSize = sizeRule->size > std::numeric_limits<qint64>::max() / kMegabyte
            ? std::numeric_limits<qint64>::max()
            : sizeRule->size * kMegabyte;
        lines << u"-size:>"_s + QString::number(*limits.maxSize);
    }
    m_filter = RcloneFilter();
    limits.hasRules = !lines.isEmpty();
    if (limits.hasRules) {
        m_filter.clearRules();
        if (const auto error = m_filter.addRules(lines)) {
            fail(CompareFailureKind::badFilterRule, *error);
            co_return;
        }
    }

    if (m_useHashes)
        m_hashType = chooseHashType(*leftItem, *rightItem);

    const std::shared_ptr<CompareWalk> walk = m_comparator->compareFolders(m_leftPath, m_rightPath, m_hashType);
    m_walk = walk;
    bool stopped = false;
    // A subtree's listing comes whole, so the walk may answer many folders in a row without waiting: after
    // a few milliseconds of rows the loop lets the event loop run (paints, input, Stop) before it goes on.
    QElapsedTimer sinceEventLoop;
    sinceEventLoop.start();
    qint64 totalReported = 0;
    while (true) {
        if (sinceEventLoop.elapsed() >= kRowsSliceMs) {
            m_waitingOn = u"a turn of the event loop"_s;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || generation != m_generation)
                co_return;
            sinceEventLoop.restart();
        }
        m_waitingOn = u"the walk"_s;
        std::optional<QList<CompareItem>> rows = co_await walk->next();
        if (!self || generation != m_generation)
            co_return; // closed, or a new comparison has begun
        m_waitingOn.clear();
        // The progress display's total: the files of both trees, counted from the listings as they come
        // rather than by size queries that would walk both trees a second time beside the walk.
        if (const qint64 listed = walk->listedFiles(); listed > totalReported) {
            CompareRetrievingNotifier::instance().addFileCount(listed - totalReported);
            totalReported = listed;
        }
        if (!rows)
            break;
        if (m_isStopRequested) {
            stopped = true;
            break;
        }
        if (limits.hasRules) {
            rows->removeIf([this, &limits](const CompareItem &row) {
                if (!isExcluded(row, limits))
                    return false;
                const bool pair = row.fromItem && row.toItem && row.fromItem->Name == row.toItem->Name;
                m_excludedCount += pair ? 2 : 1;
                return true;
            });
        }
        // A large folder's rows are taken in pieces, each shown before the next is taken.
        for (qsizetype taken = 0; taken < rows->size();) {
            if (sinceEventLoop.elapsed() >= kRowsSliceMs) {
                m_waitingOn = u"a turn of the event loop"_s;
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self || generation != m_generation)
                    co_return;
                m_waitingOn.clear();
                sinceEventLoop.restart();
            }
            if (m_isStopRequested)
                break;
            const qsizetype count = std::min(rowsAtOnce, rows->size() - taken);
            const int first = int(m_compareItems.size());
            // A list that grows past its room moves.
            if (m_compareItems.capacity() - m_compareItems.size() < count)
                m_pageToucher.stop();
            for (qsizetype i = taken; i < taken + count; ++i)
                m_compareItems.append(std::move((*rows)[i]));
            taken += count;
            for (int index = first; index < m_compareItems.size(); ++index)
                countRow(m_compareItems[index], index);
            collectExtensionStats(first);
            touchRowsAhead();
            Q_EMIT rowsAppended(first, int(m_compareItems.size()) - first);
            Q_EMIT changed();
        }
    }
    finish(stopped || m_isStopRequested, walk->failedListings());
}

QString FolderCompareController::progressReport() const
{
    QStringList parts;
    if (!m_startedAt.isValid())
        return u"never started"_s;
    parts << (m_isComparing ? u"comparing"_s : u"not comparing"_s) + u" (start "_s + QString::number(m_generation)
            + u", "_s + QString::number(m_startedAt.elapsed()) + u" ms ago)"_s;
    if (m_isStopRequested)
        parts << u"stop requested"_s;
    parts << QString::number(m_compareItems.size()) + u" rows"_s;
    if (m_failure.kind != CompareFailureKind::none)
        parts << u"refused ("_s + QString::number(int(m_failure.kind)) + u") "_s + m_failure.detail;
    if (m_isComparing && !m_waitingOn.isEmpty())
        parts << u"waiting for "_s + m_waitingOn;
    if (m_walk)
        parts << u"walk: "_s + m_walk->waitingFor();
    return parts.join(u"; "_s);
}

void FolderCompareController::stopComparison()
{
    if (m_walk)
        m_walk->cancel();
    m_comparator->setCancelled(true);
    m_isStopRequested = true;
    m_isComparing = false;
    Q_EMIT changed();
}

bool FolderCompareController::isExcluded(const CompareItem &row, const Limits &limits) const
{
    const CompactFileItem &entry = row.fromItem ? *row.fromItem : *row.toItem;
    if (entry.IsDir)
        return false;
    // The entry's own side gives the base: a text prefix would give the root "photos" to an entry of
    // "photos_backup" and match the rules against "_backup/...".
    const QString &base = row.fromItem ? m_comparedLeft.path : m_comparedRight.path;
    if (m_filter.shouldExclude(entry.Path, base, false))
        return true;
    return limits.maxSize && *limits.maxSize > 0 && entry.Size > *limits.maxSize;
}

void FolderCompareController::recountTotals()
{
    m_leftFolderCount = m_leftFileCount = m_leftTotalSize = 0;
    m_rightFolderCount = m_rightFileCount = m_rightTotalSize = 0;
    for (const CompareItem &row : std::as_const(m_compareItems)) {
        const bool leftDir = row.fromItem && row.fromItem->IsDir;
        const bool rightDir = row.toItem && row.toItem->IsDir;
        if (leftDir || rightDir) {
            m_leftFolderCount += leftDir ? 1 : 0;
            m_rightFolderCount += rightDir ? 1 : 0;
            continue;
        }
        if (row.fromItem) {
            ++m_leftFileCount;
            m_leftTotalSize += row.fromItem->Size;
        }
        if (row.toItem) {
            ++m_rightFileCount;
            m_rightTotalSize += row.toItem->Size;
        }
    }
}

void FolderCompareController::countRow(CompareItem &row, int index)
{
    const bool leftDir = row.fromItem && row.fromItem->IsDir;
    const bool rightDir = row.toItem && row.toItem->IsDir;
    if (leftDir || rightDir) {
        if (leftDir)
            ++m_leftFolderCount;
        if (rightDir)
            ++m_rightFolderCount;
        m_folderChangedCounts[index] = 0;
        m_folderChangedSizes[index] = 0;
        m_currentFolderIndex = index;
    } else if (row.fromItem && !row.toItem) {
        ++m_leftFileCount;
        m_leftTotalSize += row.fromItem->Size;
        // Not known to be missing on the right: no change to count.
        if (!row.unlisted) {
            ++m_leftChangedCount;
            checkChangeFilesInFolder(row.fromItem->Size);
        }
    } else if (!row.fromItem && row.toItem) {
        ++m_rightFileCount;
        m_rightTotalSize += row.toItem->Size;
        if (!row.unlisted) {
            ++m_rightChangedCount;
            checkChangeFilesInFolder(row.toItem->Size);
        }
    } else if (row.fromItem && row.toItem) {
        ++m_leftFileCount;
        m_leftTotalSize += row.fromItem->Size;
        ++m_rightFileCount;
        m_rightTotalSize += row.toItem->Size;
        if (row.type == FileComparisonType::notEqual) {
            checkChangeFilesInFolder(row.fromItem->Size);
            ++m_leftChangedCount;
            ++m_rightChangedCount;
        }
    }

    switch (row.type.value_or(FileComparisonType::none)) {
    case FileComparisonType::copyToRight:
        row.visible = m_toggles.isShowCopyToRight;
        break;
    case FileComparisonType::copyToLeft:
        row.visible = m_toggles.isShowCopyToLeft;
        break;
    case FileComparisonType::equal:
        row.visible = m_toggles.isShowEqual;
        ++m_identicalCount;
        break;
    case FileComparisonType::notEqual:
        row.visible = m_toggles.isShowNotEqual;
        ++m_differentCount;
        break;
    case FileComparisonType::none:
        if (row.error)
            row.visible = m_toggles.isShowError;
        break;
    }
    if (!m_toggles.isShowCopyToRight && !m_toggles.isShowCopyToLeft && !m_toggles.isShowEqual
        && !m_toggles.isShowNotEqual && !m_toggles.isShowError)
        row.visible = true;
}

void FolderCompareController::checkChangeFilesInFolder(qint64 size)
{
    // Files of the compared root itself belong to no folder row.
    if (m_folderChangedCounts.isEmpty())
        return;
    m_folderChangedCounts[m_currentFolderIndex] += 1;
    m_folderChangedSizes[m_currentFolderIndex] += size;
}

void FolderCompareController::finish(bool stopped, const QStringList &failedListings)
{
    // The rows are the window's from now on, to change and take out.
    m_pageToucher.stop();
    m_folderCountList = ascending(m_folderChangedCounts);
    m_folderSizeList = ascending(m_folderChangedSizes);
    m_isComparing = false;
    // Counted as the rows came: a pass over 100,000 rows here would hold the window at the very end.
    const qint64 different = m_differentCount;
    const qint64 identical = m_identicalCount;
    m_summary.leftOnly = m_leftChangedCount - different;
    m_summary.rightOnly = m_rightChangedCount - different;
    m_summary.different = different;
    m_summary.identical = identical;
    m_summary.hashType = m_hashType;
    m_summary.excluded = m_excludedCount;
    m_summary.stopped = stopped;
    m_summary.unreadableRules = m_unreadableRules;
    m_summary.failedListings = failedListings;
    Q_EMIT changed();
    Q_EMIT comparisonFinished(m_summary);
}

void FolderCompareController::touchRowsAhead()
{
    // Only its address: the toucher writes nothing there that could change a row.
    const auto *block = reinterpret_cast<const char *>(m_compareItems.constData());
    if (!block)
        return;
    // The room past the rows: a new list (see startComparison) that is only appended to has none before them.
    const qsizetype room = m_compareItems.capacity() - m_compareItems.size();
    const auto used = quintptr(block + m_compareItems.size() * qsizetype(sizeof(CompareItem)));
    const auto end = used + quintptr(room) * sizeof(CompareItem);
    // A list moved to another block (grown past its room, or started again) begins anew.
    if (block != m_touchedBlock || m_touchedUpTo < used) {
        m_touchedBlock = block;
        m_touchedUpTo = used;
    }
    if (m_touchedUpTo - used >= kTouchAgainBytes || m_touchedUpTo >= end)
        return;
    const quintptr to = std::min(end, used + kTouchAheadBytes);
    if (m_pageToucher.touchLater(reinterpret_cast<void *>(m_touchedUpTo), std::size_t(to - m_touchedUpTo)))
        m_touchedUpTo = to;
}

void FolderCompareController::collectExtensionStats(int first)
{
    // Counted by the extension as written, a view into the name, and folded into extensionOf's lower-case
    // keys after each batch of rows, while they are fresh: a comparison of 100,000 files makes a text per
    // extension and batch, not per file, and its end has no pass over all rows.
    using Counts = QHash<QStringView, qint64>;
    Counts left;
    Counts right;
    const auto count = [](Counts &counts, const QString &name) {
        const qsizetype dot = name.lastIndexOf(u'.');
        ++counts[dot < 0 || dot == name.size() - 1 ? QStringView() : QStringView(name).sliced(dot + 1)];
    };
    for (int index = first; index < m_compareItems.size(); ++index) {
        const CompareItem &row = m_compareItems[index];
        if (row.fromItem && !row.fromItem->IsDir)
            count(left, row.fromItem->Name);
        if (row.toItem && !row.toItem->IsDir)
            count(right, row.toItem->Name);
    }
    const auto fold = [](const Counts &counts, QMap<QString, qint64> &stats) {
        for (auto it = counts.begin(); it != counts.end(); ++it)
            stats[it.key().isNull() ? u"(no ext)"_s : it.key().toString().toLower()] += it.value();
    };
    fold(left, m_leftExtensionStats);
    fold(right, m_rightExtensionStats);
}

int FolderCompareController::rowIndexOf(const CompareRowKey &key) const
{
    for (int index = 0; index < m_compareItems.size(); ++index) {
        if (CompareRowKey::of(m_compareItems[index]) == key)
            return index;
    }
    return -1;
}

int FolderCompareController::rowIndexOfEntry(const CompareRowKey &key, bool left) const
{
    const std::optional<QString> &id = left ? key.leftId : key.rightId;
    if (!id || key.isDir)
        return -1;
    for (int index = 0; index < m_compareItems.size(); ++index) {
        const CompareItem &row = m_compareItems[index];
        const std::optional<CompactFileItem> &entry = left ? row.fromItem : row.toItem;
        if (!row.isDir && entry && entry->ID == *id)
            return index;
    }
    return -1;
}

std::optional<QString> FolderCompareController::chooseHashType(const RemoteItem &left, const RemoteItem &right)
{
    if (left.isLocal && right.isLocal)
        return u"crc32"_s;
    if (left.isLocal)
        return preferredHash(right.getHashes());
    if (right.isLocal)
        return preferredHash(left.getHashes());
    const QStringList leftHashes = left.getHashes();
    const QStringList rightHashes = right.getHashes();
    if (leftHashes.isEmpty() || rightHashes.isEmpty())
        return std::nullopt;
    for (const QString &preferred : { u"crc32"_s, u"md5"_s }) {
        if (leftHashes.contains(preferred) && rightHashes.contains(preferred))
            return preferred;
    }
    for (const QString &hash : leftHashes) {
        if (rightHashes.contains(hash))
            return hash;
    }
    return std::nullopt;
}

QString FolderCompareController::extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return u"(no ext)"_s;
    return name.mid(dot + 1).toLower();
}

QString FolderCompareController::completionMessage(const AppLocalizations &l10n, const CompareSummary &summary)
{
    QString message = l10n.leftRightOnlyFiles(summary.leftOnly, summary.rightOnly) + u"\n"_s
        + l10n.differIdenticalFiles(summary.different, summary.identical);
    if (!summary.hashType)
        message += u"\n\n"_s + l10n.compareHashesNotCompared();
    if (summary.unreadableRules > 0)
        message += u"\n\n"_s + l10n.compareFiltersUnreadable();
    if (!summary.failedListings.isEmpty())
        message += u"\n\n"_s + l10n.compareFoldersNotListed(summary.failedListings.join(u'\n'));
    return message;
}

QString FolderCompareController::failureMessage(const AppLocalizations &l10n, const CompareFailure &failure)
{
    switch (failure.kind) {
    case CompareFailureKind::none:
        return {};
    case CompareFailureKind::sameFolder:
        return l10n.compareSelectRemoteAndPath();
    case CompareFailureKind::remoteNotFound:
        return l10n.compareRemoteNotFound(failure.detail);
    case CompareFailureKind::badFilterRule:
        return failure.detail;
    case CompareFailureKind::noLeftFolder:
        return l10n.compareChooseLeftFolder();
    case CompareFailureKind::noRightFolder:
        return l10n.compareChooseRightFolder();
    }
    return {};
}
