#pragma once

#include "db/BatchJob.h"
#include "model/ConnectionInfo.h"
#include "view/batch/BatchStepTabContent.h"

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// A run or dry run the workspace asks for: the steps as they stand (unsaved edits included) under a
// title, the connection in use, and the saved batch job it belongs to. job carries no id: a run never
// writes the workspace's title or steps into a saved row. With savedJobId the run is recorded in that
// job's history and stamps that job's last execution, nothing more; without it the run leaves no row.
struct BatchRunRequest
{
    BatchJob job;
    std::optional<qint64> savedJobId;
    std::optional<ConnectionInfo> connection;
    bool dryRun = false;
};

// Where the batch workspace reaches views that other areas build. Installed at the GUI wiring point; an
// empty slot falls back to its neutral stand-in below. UI thread only.
struct BatchWorkspaceHooks
{
    // The content of the step editor's tab; the workspace shows it and takes its stepEdited.
    static inline std::function<BatchStepTabContent *(QWidget *parent)> makeTabContent;
    // Opens the execution monitor (run) or the dry-run dialog and completes when it closes.
    static inline std::function<QCoro::Task<>(QWidget *context, BatchRunRequest request)> runBatch;

    static void reset()
    {
        makeTabContent = {};
        runBatch = {};
    }
};

namespace BatchWorkspaceStandIns {

// A tab content that only names the step and its tab, so the workspace runs before the step editor.
BatchStepTabContent *makePlaceholderTabContent(QWidget *parent);

// Runs the request with the batch engine without a window: a run with BatchJobRunner (recording its
// history row for savedJobId), a dry run with BatchDryRun; the outcome goes to report. Completes when
// the run ends.
QCoro::Task<bool> runHeadless(QWidget *context, BatchRunRequest request, std::function<void(QString)> report);

} // namespace BatchWorkspaceStandIns
