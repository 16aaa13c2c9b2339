#pragma once

#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/settings/SettingsController.h"
#include "support/ViewTestWorld.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/SyncFolderCompareDlg.h"

#include <QString>
#include <QTest>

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

// Whether a compare of the window started and then ended. The start comes after the first frame; then
// rows arrive until the walk ends.
inline bool waitCompared(SyncFolderCompareDlg &dialog)
{
    return QTest::qWaitFor([&dialog] { return dialog.controller().isComparing(); }, kCompareWaitMs)
        && QTest::qWaitFor([&dialog] { return !dialog.controller().isComparing(); }, kCompareWaitMs);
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
