#include "controller/compare/TransferItemsNotifier.h"

#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobService.h"
#include "util/Clock.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bytes an item shows as copied: what the statistics report, never beyond its size (none for a size
// the remote does not report).
qint64 receivedBytes(qint64 bytes, qint64 size)
{
    if (size <= 0)
        return 0;
    return std::clamp<qint64>(bytes, 0, size);
}

} // namespace

bool AsyncLock::Waiter::await_ready() const noexcept
{
    if (lock->m_locked)
        return false;
    lock->m_locked = true;
    return true;
}

void AsyncLock::Waiter::await_suspend(std::coroutine_handle<> handle)
{
    lock->m_waiters.push_back(handle);
}

QCoro::Task<> AsyncLock::lock()
{
    co_await Waiter { this };
}

void AsyncLock::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock stays held: it passes to the first waiter.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

TransferItemsNotifier &TransferItemsNotifier::instance()
{
    static TransferItemsNotifier notifier;
    return notifier;
}

TransferItemsNotifier::TransferItemsNotifier()
{
    m_speed.start(Clock::instance().now());
}

void TransferItemsNotifier::setState(TransferItemsInfo state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

TransferItemsInfo TransferItemsNotifier::withTotals(QList<TransferItem> items, bool feedSpeed)
{
    TransferItemsInfo info;
    info.totalCount = m_state.totalCount;
    info.totalSpeed = m_state.totalSpeed;
    for (const TransferItem &item : items) {
        info.totalCompleteCount += item.isCompleted ? 1 : 0;
        info.totalErrorCount += item.isSuccess ? 0 : 1;
        info.totalReceivedSize += item.receivedByte;
        info.totalSize += item.size;
    }
    info.transferItems = std::move(items);
    if (feedSpeed) {
        m_speed.update(info.totalReceivedSize);
        info.totalSpeed = m_speed.currentSpeed();
    }
    return info;
}

void TransferItemsNotifier::updateItem(quint64 serial, const std::function<void(TransferItem &)> &change)
{
    QList<TransferItem> items = m_state.transferItems;
    for (TransferItem &item : items) {
        if (item.serial == serial)
            change(item);
    }
    setState(withTotals(std::move(items), false));
}

QCoro::Task<> TransferItemsNotifier::addTransferItem(ViewRef view, TransferItem item)
{
    m_view = view;
    startCoreStatsListener();
    item.serial = ++m_nextSerial;
    TransferItemsInfo next = m_state;
    next.transferItems.append(item);
    next.totalCount += 1;
    next.totalSize += item.size;
    setState(std::move(next));
    m_pendingQueue.push_back(std::move(item));
    co_await processQueue();
}

QCoro::Task<> TransferItemsNotifier::processQueue()
{
    if (m_isCancelling || m_view.isNone())
        co_return;
    co_await m_queueLock.lock();
    while (m_running.size() < maxRunningJobs && !m_pendingQueue.empty() && !viewGone() && !m_isCancelling) {
        TransferItem item = std::move(m_pendingQueue.front());
        m_pendingQueue.pop_front();
        co_await startFileTransfer(std::move(item));
    }
    m_queueLock.unlock();
}

QCoro::Task<> TransferItemsNotifier::startFileTransfer(TransferItem item)
{
    if (m_running.size() >= maxRunningJobs || m_isCancelling || viewGone())
        co_return;
    const quint64 generation = m_generation;
    const bool toRight = item.item->type == FileComparisonType::copyToRight;
    const FileItem &source = toRight ? item.item->leftItem : item.item->rightItem;
    const FileItem &target = toRight ? item.item->rightItem : item.item->leftItem;
    const ChosenLocation &targetWithin = toRight ? item.item->rightWithin : item.item->leftWithin;
    // The file operations' one copy, recorded as the explorer's file copies are: the folder that held the
    // file and its name, and the receiving folder, each where it lies on its own side.
    // (The lists are made before the co_await: GCC 12 cannot take braced lists inside one.)
    QList<FileItem> sources { source };
    QList<ChosenLocation> places { targetWithin };
    const QList<JobHandle> started
        = co_await FileOperation::copyItems(m_view, std::move(sources), target, std::move(places));
    const JobHandle handle = started.isEmpty() ? JobHandle() : started.first();
    if (generation != m_generation)
        co_return; // cleared meanwhile
    if (handle.id <= 0) {
        // rclone refused the copy (reported by the request itself) or gave no job to follow: the item ends
        // as failed, so that the run can end.
        updateItem(item.serial, [](TransferItem &entry) {
            entry.isCompleted = true;
            entry.isSuccess = false;
        });
        co_return;
    }
    const qint64 jobId = handle.id;
    const RunKey run = handle.run;
    m_running.insert(run);
    updateItem(item.serial, [jobId, run](TransferItem &entry) {
        entry.jobid = jobId;
        entry.run = run;
    });
    QCoro::connect(monitorTransferCompletion(handle, generation), this, [] {});
}

QCoro::Task<> TransferItemsNotifier::monitorTransferCompletion(JobHandle handle, quint64 generation)
{
    const RunKey run = handle.run;
    // The monitor follows the job to its end, or gives it up when rclone cannot be asked about it several
    // times in a row; either way the item ends.
    const JobOutcome outcome = co_await JobService::outcome(handle);
    if (m_cancelled.contains(run) || m_isCancelling) {
        m_running.remove(run);
        m_cancelled.remove(run);
        co_return;
    }
    if (viewGone())
        co_return;
    if (generation == m_generation) {
        QList<TransferItem> items = m_state.transferItems;
        for (TransferItem &item : items) {
            if (!item.isCompleted && item.run == run) {
                item.isCompleted = true;
                item.receivedByte = std::max<qint64>(item.size, 0);
                item.isSuccess = outcome.success;
            }
        }
        setState(withTotals(std::move(items), true));
    }
    m_running.remove(run);
    m_cancelled.remove(run);
    co_await processQueue();
}

void TransferItemsNotifier::startCoreStatsListener()
{
    if (m_isCancelling || m_statsSubscription)
        return;
    m_statsSubscription
        = connect(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed, this, [this] { updateTransferItems(); });
}

void TransferItemsNotifier::stopCoreStatsListener()
{
    disconnect(m_statsSubscription);
    m_statsSubscription = {};
}

void TransferItemsNotifier::updateTransferItems()
{
    if (m_isCancelling || viewGone())
        return;
    const QList<JobStatsItemJobId> &stats = CoreStatsNotifier::instance().state();
    QList<TransferItem> items = m_state.transferItems;
    for (TransferItem &item : items) {
        if (item.isCompleted || item.jobid <= 0)
            continue;
        // The statistics of this copy's run, not of a run of that id on another connection.
        const auto entry = std::find_if(stats.begin(), stats.end(),
                                        [&item](const JobStatsItemJobId &stat) { return stat.run == item.run; });
        if (entry == stats.end())
            continue;
        item.receivedByte = receivedBytes(entry->stats.bytes.value_or(0), item.size);
    }
    setState(withTotals(std::move(items), true));
}

QCoro::Task<> TransferItemsNotifier::cancelTransferring()
{
    m_isCancelling = true;
    stopCoreStatsListener();
    co_await m_queueLock.lock();
    // Waiting items never start; started ones are stopped, each once.
    const QList<TransferItem> open = m_state.transferItems;
    for (const TransferItem &item : open) {
        if (item.isCancelled || item.isCompleted)
            continue;
        if (item.jobid > 0) {
            co_await JobService::stop(item.run);
            m_cancelled.insert(item.run);
        }
    }
    m_pendingQueue.clear();
    m_running.clear();
    QList<TransferItem> items = m_state.transferItems;
    for (TransferItem &item : items) {
        if (item.isCompleted)
            continue;
        item.isCompleted = true;
        item.isSuccess = false;
        item.isCancelled = true;
    }
    setState(withTotals(std::move(items), false));
    m_queueLock.unlock();
    m_isCancelling = false;
    startCoreStatsListener();
}

void TransferItemsNotifier::clearTransferItems()
{
    ++m_generation;
    setState({});
    m_pendingQueue.clear();
    m_running.clear();
    m_cancelled.clear();
    m_speed.start(Clock::instance().now());
}

void TransferItemsNotifier::reset()
{
    clearTransferItems();
    stopCoreStatsListener();
    m_view = ViewRef();
    m_isCancelling = false;
}
