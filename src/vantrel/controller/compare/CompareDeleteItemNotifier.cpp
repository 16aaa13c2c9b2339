#include "controller/compare/CompareDeleteItemNotifier.h"

#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobService.h"
#include "controller/rc/API.h"
#include "util/RemotePath.h"

#include <QPointer>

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
    // compared folder (or a root), whatever a row claims to be.
    QList<FileItem> items;
    bool refused = false;
    const QList<ChosenLocation> side { within };
    for (const FileItem &item : std::as_const(givenItems)) {
        if (item.IsDir)
            continue;
        if (const std::optional<FileItem> admitted = FileOperation::admitChange(view, item, u"deleting"_s, side))
            items.append(*admitted);
        else
            refused = true;
    }
    qint64 jobId = -1;
    JobHandle handle;
    QString refresh;
    ++m_requestsUnderWay;
    if (!items.isEmpty()) {
        const QString remote = items.first().Remote.value_or(QString());
        const QString folder = getParentPath(items.first().Path);
        refresh = remote + u":"_s + folder;
        if (items.size() == 1) {
            jobId = co_await API::deleteSingleFileJob(remote, items.first().Path, view);
        } else {
            DeleteJobOptions options;
            QStringList files;
            for (const FileItem &item : std::as_const(items))
                files << item.Path;
            options.files = files;
            jobId = co_await API::deleteJob(remote, folder, view, options);
        }
        if (jobId >= 0 && generation == m_generation) {
            const QStringList paths { refresh };
            handle = co_await JobService::follow(jobId, paths, JobGroupType::delete_,
                                                 remote + u":"_s + items.first().Path);
        }
    }
    --m_requestsUnderWay;
    if (generation != m_generation)
        co_return;
    if (handle.id <= 0) {
        // Refused (reported by the request itself), or no job to follow: the row stays, marked failed.
        CompareDeleteItemState failed = m_state;
        failed.failedRows.append({ row, QString(), isLeftSide,
                                   items.isEmpty() && !refused ? CompareDeleteFailure::Reason::nothingToDelete
                                                               : CompareDeleteFailure::Reason::refused });
        setState(std::move(failed));
        endLoadingWhenIdle();
        co_return;
    }
    m_deleteItemList.append({ handle, row, isLeftSide });
    // The end publishes itself: JobEnd signals it, whatever else the loop is doing.
    connect(handle.end.get(), &JobEnd::ended, this, [this, generation] {
        if (m_following && generation == m_generation)
            publishEnded();
    });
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
        if (!entry.handle.end || !entry.handle.end->done())
            return false;
        const JobOutcome &outcome = entry.handle.end->outcome();
        if (outcome.success)
            deleted.append({ entry.row, entry.isLeftSide });
        else
            failed.append({ entry.row, outcome.error, entry.isLeftSide, CompareDeleteFailure::Reason::failed });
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
        if (entry.handle.end)
            disconnect(entry.handle.end.get(), nullptr, this, nullptr);
    }
    m_deleteItemList.clear();
    m_requestsUnderWay = 0;
    m_state = {};
}
