#pragma once

#include "db/Job.h"

#include <QList>

#include <functional>

class QWidget;

// The views above the job editor that it opens: the dry-run dialog and the job manager (both in the job
// manager's area, which opens the editor). Installed at the GUI wiring point (installGuiHooks); until then
// the editor's buttons open nothing. UI thread only.
struct JobEditorHooks
{
    static inline std::function<void(QWidget *context, Job main, QList<Job> extras)> openDryRun;
    static inline std::function<void(QWidget *context, qint64 jobId)> showJobManager;

    // Seen by tests: the hooks emptied between tests, with every other hook of the views.
    static void reset()
    {
        openDryRun = {};
        showJobManager = {};
    }
};
