#include "controller/compare/CompareDeleteItemNotifier.h"

#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobService.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

CompareDeleteItemNotifier &CompareDeleteItemNotifier::instance()
{
    static CompareDeleteItemNotifier notifier;
    return notifier;
}

void CompareDeleteItemNotifier::setState(CompareDeleteItemState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

QCoro::Task<> CompareDeleteItemNotifier::deleteRowFiles(ViewRef view, QList<FileItem> givenItems, CompareRowKey row,
                                                        bool isLeftSide, ChosenLocation within)
{
    const quint64 generation = m_generation;
    CompareDeleteItemState loading = m_state;
    loading.isLoading = true;
    loading.isLeftSide = isLeftSide;
    setState(std::move(loading));

    // Only files are deleted from the compare view; folder rows never are. Nor anything outside the side's
    // compared folder (or a root), whatever a row claims to be: the deletion's gate refuses it.
    QList<FileItem> files;
    for (const FileItem &item : std::as_const(givenItems)) {
        if (!item.IsDir)
            files.append(item);
    }
    QList<JobHandle> handles;
    QList<ChosenLocation> side { within };
    ++m_requestsUnderWay;
    if (!files.isEmpty())
        handles = co_await FileOperation::deleteItems(view, files, std::move(side));
    --m_requestsUnderWay;
    if (generation != m_generation)
        co_return;
    const bool allStarted = !handles.isEmpty()
        && std::all_of(handles.begin(), handles.end(),
                       [](const JobHandle &handle) { return handle.id > 0 && handle.followed(); });
    if (!allStarted) {
        // Refused (reported by the request itself), or no job to follow: the row stays, marked failed. The
        // jobs of its other files that did start run on, followed by the job monitor.
        CompareDeleteItemState failed = m_state;
        failed.failedRows.append({ row, QString(), isLeftSide,
                                   files.isEmpty() ? CompareDeleteFailure::Reason::nothingToDelete
                                                   : CompareDeleteFailure::Reason::refused });
        setState(std::move(failed));
        endLoadingWhenIdle();
        co_return;
    }
    m_deleteItemList.append({ handles, row, isLeftSide });
    // The end publishes itself: JobEnd signals it, whatever else the loop is doing.
    for (const JobHandle &handle : std::as_const(handles)) {
        connect(handle.end.get(), &JobEnd::ended, this, [this, generation] {
            if (m_following && generation == m_generation)
                publishEnded();
        });
    }
    startFollowing();
}

void CompareDeleteItemNotifier::startFollowing()
{
    m_following = true;
    // Ends seen while nobody followed, and a job that ended before it was added.
    publishEnded();
}

void CompareDeleteItemNotifier::publishEnded()
{
    QList<CompareDeleteDone> deleted;
    QList<CompareDeleteFailure> failed;
    m_deleteItemList.removeIf([&deleted, &failed](const DeleteItemsInfo &entry) {
        // A row's files may take several jobs (one per folder): it is done once every one has ended, and
        // deleted only when every one succeeded.
        const JobOutcome *unsuccessful = nullptr;
        for (const JobHandle &handle : entry.handles) {
            if (!handle.end || !handle.end->done())
                return false;
            if (!unsuccessful && !handle.end->outcome().success)
                unsuccessful = &handle.end->outcome();
        }
        if (!unsuccessful)
            deleted.append({ entry.row, entry.isLeftSide });
        else
            failed.append({ entry.row, unsuccessful->error, entry.isLeftSide, CompareDeleteFailure::Reason::failed });
        return true;
    });
    if (!deleted.isEmpty() || !failed.isEmpty()) {
        CompareDeleteItemState next = m_state;
        next.completedRows.append(deleted);
        next.failedRows.append(failed);
        setState(std::move(next));
    }
    endLoadingWhenIdle();
}

void CompareDeleteItemNotifier::endLoadingWhenIdle()
{
    if (m_deleteItemList.isEmpty() && m_requestsUnderWay == 0)
        stopFollowing();
}

void CompareDeleteItemNotifier::stopFollowing()
{
    m_following = false;
    if (m_state.isLoading) {
        CompareDeleteItemState next = m_state;
        next.isLoading = false;
        setState(std::move(next));
    }
}

void CompareDeleteItemNotifier::clearRow(const CompareRowKey &row)
{
    CompareDeleteItemState next = m_state;
    next.completedRows.removeIf([&row](const CompareDeleteDone &done) { return done.row == row; });
    next.failedRows.removeIf([&row](const CompareDeleteFailure &failure) { return failure.row == row; });
    setState(std::move(next));
}

void CompareDeleteItemNotifier::reset()
{
    ++m_generation;
    stopFollowing();
    for (const DeleteItemsInfo &entry : std::as_const(m_deleteItemList)) {
        for (const JobHandle &handle : entry.handles) {
            if (handle.end)
                disconnect(handle.end.get(), nullptr, this, nullptr);
        }
    }
    m_deleteItemList.clear();
    m_requestsUnderWay = 0;
    m_state = {};
}
