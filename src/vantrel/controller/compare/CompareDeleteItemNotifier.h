#pragma once

#include "controller/jobs/JobService.h"
#include "model/CompareItem.h"
#include "model/FileItem.h"
#include "util/ChosenLocation.h"
#include "util/ViewRef.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// A deletion that rclone carried out: the row and the side its file was deleted on.
struct CompareDeleteDone
{
    CompareRowKey row;
    bool isLeftSide = true;

    bool operator==(const CompareDeleteDone &) const = default;
};

// A deletion that did not happen: the row, the side it was asked for and the reason, which the view words:
// nothing was given to delete, the request was refused (rclone's refusal went to the call log), or the job
// ended with an error (error: rclone's, empty when it named none).
struct CompareDeleteFailure
{
    enum class Reason { nothingToDelete, refused, failed };

    CompareRowKey row;
    QString error;
    bool isLeftSide = true;
    Reason reason = Reason::failed;

    bool operator==(const CompareDeleteFailure &) const = default;
};

// The deletions of the compare view as the view reads them. Rows are named by their keys, so an outcome
// finds its row however the rows have moved since the request.
struct CompareDeleteItemState
{
    // Deletions were requested and some are still followed.
    bool isLoading = false;
    // Rows whose file rclone deleted, each with its own side, in the order they were seen finished; the
    // view takes each out with clearRow once applied.
    QList<CompareDeleteDone> completedRows;
    // Rows whose deletion was refused or ended with an error.
    QList<CompareDeleteFailure> failedRows;
    // The side of the latest request; the outcomes carry their own.
    bool isLeftSide = true;

    bool operator==(const CompareDeleteItemState &) const = default;
};

// Deletes, on one side, the files of the compare view's selected rows through the file operations' one
// deletion (FileOperation::deleteItems), and publishes a row's end as soon as the job service signals it.
// A row is reported once, as deleted only when every job of its files succeeded, otherwise as failed.
//
// Outlives the compare view. Process-wide, made on first use, never destroyed. UI thread only.
class CompareDeleteItemNotifier : public QObject
{
    Q_OBJECT

public:
    static CompareDeleteItemNotifier &instance();

    const CompareDeleteItemState &state() const { return m_state; }

    // Starts the deletion of the row's files on the given side, each where it lies (one file: a single-file
    // job; several of one folder: one job over that folder) and follows it. Each file must lie inside within,
    // the compared folder of that side (FileOperation::admitChange). A request refused for any of its files
    // is published as failed at once.
    QCoro::Task<> deleteRowFiles(ViewRef view, QList<FileItem> items, CompareRowKey row, bool isLeftSide,
                                 ChosenLocation within);
    // Stops publishing ends (the jobs go on) and ends the loading state; the ends seen meanwhile are
    // published with the next deletion.
    void stopFollowing();
    // Takes the row out of the published outcomes.
    void clearRow(const CompareRowKey &row);

    // Seen by tests: how many rows' deletions are still followed; the window shows only their end
    int pendingCount() const { return int(m_deleteItemList.size()); }

    // Forgets everything; a request still under way ends without publishing. For tests.
    void reset();

Q_SIGNALS:
    void changed();

private:
    struct DeleteItemsInfo
    {
        QList<JobHandle> handles;
        CompareRowKey row;
        bool isLeftSide = true;
    };

    CompareDeleteItemNotifier() = default;
    void setState(CompareDeleteItemState state);
    void startFollowing();
    // Publishes the followed deletions whose job has ended, each once.
    void publishEnded();
    void endLoadingWhenIdle();

    CompareDeleteItemState m_state;
    QList<DeleteItemsInfo> m_deleteItemList;
    int m_requestsUnderWay = 0;
    bool m_following = false;
    quint64 m_generation = 0;
};
