#pragma once

#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/FolderCompareController.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/settings/SettingsController.h"
#include "support/SettledWait.h"
#include "support/ViewTestWorld.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/SyncFolderCompareDlg.h"

#include <QObject>
#include <QString>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What a test of the compare window waits for and reads back: the window's queues emptied between
// tests, a world made ready for it, a compare from start to end, and the row of a file by its name.
namespace comparewindow {

inline constexpr int kCompareWaitMs = 60000;

// The queues the compare window follows, empty again: no transfer, deletion, job status, statistics or
// filter of an earlier test.
inline void resetQueues()
{
    TransferItemsNotifier::instance().reset();
    CompareDeleteItemNotifier::instance().reset();
    JobStatusNotifier::instance().reset();
    CoreStatsNotifier::instance().reset();
    FilterSettingsNotifier::instance().reset();
}

// A fresh world made ready for the compare window: the queues empty, the filter settings kept in the
// world's preferences, and no notice when a comparison completes.
inline void prepare(ViewTestWorld &world)
{
    resetQueues();
    FilterSettingsNotifier::instance().setStore(&world.preferences());
    SettingsController::instance().updateShowComparisonCompleted(false);
}

// Where the window and the queues it follows stand, for the message of a wait that ran out or gave up.
inline QString stateReport(SyncFolderCompareDlg &dialog)
{
    const TransferItemsInfo &copies = TransferItemsNotifier::instance().state();
    return u"compare: "_s + dialog.controller().progressReport() + u"\ncopy state "_s
        + QString::number(int(dialog.transferState())) + u" ("_s + QString::number(copies.totalCompleteCount)
        + u" of "_s + QString::number(copies.totalCount) + u" copies done, "_s + QString::number(copies.totalErrorCount)
        + u" failed), deletions "_s
        + (CompareDeleteItemNotifier::instance().state().isLoading ? u"under way"_s : u"none under way"_s)
        + u", jobs "_s + (JobStatusNotifier::instance().hasRunningJobs() ? u"running"_s : u"none running"_s)
        + u", status line \""_s + dialog.statusMessage() + u"\""_s;
}

// Whether every copy the queue was given has ended, well or not: the window's copy state can change no more
// than its finish.
inline bool copiesOver()
{
    const TransferItemsInfo &copies = TransferItemsNotifier::instance().state();
    return copies.totalCompleteCount == copies.totalCount;
}

// Whether nothing is under way that could still change the window's rows: no compare, no copy between its start
// and its finish, no deletion, no job followed. A wait for a row that the window has settled without showing
// ends here (support/SettledWait.h).
inline bool settled(SyncFolderCompareDlg &dialog)
{
    const CompareTransferState copy = dialog.transferState();
    return !dialog.controller().isComparing()
        && (copy == CompareTransferState::none || copy == CompareTransferState::finish) && copiesOver()
        && !CompareDeleteItemNotifier::instance().state().isLoading && !JobStatusNotifier::instance().hasRunningJobs();
}

// Whether a compare of the window started and then ended, after the action (none: the window was just
// shown, and no event handled since). The start comes after the first frame; then rows arrive until the walk
// ends. The end is heard from the moment the wait begins: a compare of a few files may start and end inside
// one pass of the event loop, between two looks at isComparing(), and on a busy machine even inside the
// action (a start runs as far as its listings, and those may be back before it looks). A wait that runs out
// says which part it was and where the window stood.
template<typename Action> inline bool waitCompared(SyncFolderCompareDlg &dialog, Action action)
{
    FolderCompareController &controller = dialog.controller();
    bool over = false;
    QObject watching;
    QObject::connect(&controller, &FolderCompareController::comparisonFinished, &watching, [&over] { over = true; });
    QObject::connect(&controller, &FolderCompareController::comparisonFailed, &watching, [&over] { over = true; });
    action();
    const auto waitFor = [&dialog](const auto &condition, const char *what) {
        if (QTest::qWaitFor(condition, kCompareWaitMs))
            return true;
        qWarning("%s not seen within %d ms\n%s", what, kCompareWaitMs, qPrintable(stateReport(dialog)));
        return false;
    };
    return waitFor([&] { return controller.isComparing() || over; }, "The start of the comparison")
        && waitFor([&] { return !controller.isComparing(); }, "The end of the comparison");
}

inline bool waitCompared(SyncFolderCompareDlg &dialog)
{
    return waitCompared(dialog, [] {});
}

// Whether the window's Reload started a compare that then ended.
inline bool reloadCompared(SyncFolderCompareDlg &dialog)
{
    return waitCompared(dialog, [&dialog] { dialog.reload(); });
}

// The row position of the file row whose left (else right) entry has that name; -1 when none shows.
inline int positionOf(SyncFolderCompareDlg &dialog, const QString &name)
{
    CompareRowsModel &model = dialog.model();
    for (int position = 0; position < model.rowCount(); ++position) {
        const CompareItem *row = model.rowAt(position);
        const std::optional<CompactFileItem> &entry = row->fromItem ? row->fromItem : row->toItem;
        if (entry && entry->Name == name && !row->isDir)
            return position;
    }
    return -1;
}

} // namespace comparewindow
