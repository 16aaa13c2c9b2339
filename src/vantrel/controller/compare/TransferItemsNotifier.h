#pragma once

#include "model/CompareItem.h"
#include "model/FileItem.h"
#include "model/FileOperationType.h"
#include "model/RunKey.h"
#include "model/SpeedCalculator.h"
#include "util/ChosenLocation.h"
#include "util/ViewRef.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

struct JobHandle;

// The two sides of one copy of the compare view: the source file and, on the other side, an item naming
// the folder the file is copied into (its remote the destination remote).
// The compared folders of both sides travel with it: what the copy writes (and may overwrite) must lie
// inside the destination side's (FileOperation::admitChange).
struct CompareTransferItem
{
    FileItem leftItem;
    FileItem rightItem;
    FileComparisonType type = FileComparisonType::copyToRight;
    ChosenLocation leftWithin;
    ChosenLocation rightWithin;
};

// One queued copy. row names the compared row it came from, so the outcome finds its row again however
// the rows have moved since.
struct TransferItem
{
    qint64 jobid = 0;
    // The copy's run: its connection with jobid. Another connection's rclone numbers its jobs too.
    RunKey run;
    std::shared_ptr<const CompareTransferItem> item;
    CompareRowKey row;
    bool isCompleted = false;
    bool isSuccess = true;
    bool isCancelled = false;
    qint64 receivedByte = 0;
    // The source's size as listed; -1 when the remote does not report it.
    qint64 size = -1;
    FileOperationType operationType = FileOperationType::copyToRight;
    // Given by the queue when the item is added; tells items apart.
    quint64 serial = 0;

    bool operator==(const TransferItem &) const = default;
};

// The copy run as the status view reads it.
struct TransferItemsInfo
{
    QList<TransferItem> transferItems;
    double totalSpeed = 0;
    qint64 totalCount = 0;
    qint64 totalCompleteCount = 0;
    qint64 totalSize = 0;
    qint64 totalReceivedSize = 0;
    qint64 totalErrorCount = 0;

    bool operator==(const TransferItemsInfo &) const = default;
};

// A lock for coroutines on one thread: lock() completes once no other holder has it. unlock() hands the
// lock to the first waiter, which resumes from the event loop (never inside unlock()).
class AsyncLock : public QObject
{
public:
    QCoro::Task<> lock();
    void unlock();

private:
    struct Waiter
    {
        AsyncLock *lock;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept { }
    };

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

// The compare view's copy queue: runs at most maxRunningJobs rclone copy jobs at once, in the order the
// items were added, each started by the file operations' one copy (FileOperation::copyItems) and followed
// through the job service to its end, takes the bytes copied so far from
// the job monitor's live statistics, and can cancel everything it started. Every item ends completed:
// copied, failed (refused by rclone, ended with an error, or given up by the monitor when rclone could not
// be asked about it) or cancelled.
//
// Outlives the compare view: while the view is gone no item starts and the followers end. Process-wide,
// made on first use, never destroyed. UI thread only.
class TransferItemsNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRunningJobs = 4;

    static TransferItemsNotifier &instance();

    const TransferItemsInfo &state() const { return m_state; }

    // Queues one item (its serial is given here) and starts what the limit allows.
    QCoro::Task<> addTransferItem(ViewRef view, TransferItem item);
    // Stops every started job and ends every open item as cancelled.
    QCoro::Task<> cancelTransferring();
    // Empties the state and the queue and restarts the speed measurement.
    void clearTransferItems();

    // Seen by tests: how many copies run at once, which the window does not show while the queue holds them
    int runningCount() const { return int(m_running.size()); }

    // Forgets everything, the view included; followers still running end at their next pass. For tests.
    void reset();

Q_SIGNALS:
    void changed();

private:
    TransferItemsNotifier();
    void setState(TransferItemsInfo state);
    bool viewGone() const { return !m_view.mounted(); }
    QCoro::Task<> processQueue();
    QCoro::Task<> startFileTransfer(TransferItem item);
    QCoro::Task<> monitorTransferCompletion(JobHandle handle, quint64 generation);
    void startCoreStatsListener();
    void stopCoreStatsListener();
    void updateTransferItems();
    // The list with the totals recomputed over it; totalCount and totalSpeed as given.
    TransferItemsInfo withTotals(QList<TransferItem> items, bool feedSpeed);
    void updateItem(quint64 serial, const std::function<void(TransferItem &)> &change);

    TransferItemsInfo m_state;
    ViewRef m_view;
    SpeedCalculator m_speed { 3 };
    QMetaObject::Connection m_statsSubscription;
    bool m_isCancelling = false;
    QSet<RunKey> m_cancelled;
    std::deque<TransferItem> m_pendingQueue;
    QSet<RunKey> m_running;
    AsyncLock m_queueLock;
    quint64 m_nextSerial = 0;
    quint64 m_generation = 0;
};
