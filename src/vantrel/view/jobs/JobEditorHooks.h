#pragma once

#include "controller/jobs/JobEditorState.h"
#include "db/Job.h"

#include <QList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// The parts of the job editor that other views provide: the filter and schedule pages, the folder
// picker, the dry-run dialog and the job manager. Each view installs its slot at the GUI wiring point
// (installGuiHooks); until then a page shows a neutral placeholder and the dialogs open "Feature Coming
// Soon". A page builder reads and changes the editor's state and calls changed() after each change that
// the rest of the editor shows. UI thread only.
struct JobEditorHooks
{
    using PageBuilder = std::function<QWidget *(QWidget *parent, JobEditorState &state, std::function<void()> changed)>;
    static inline PageBuilder makeFilterPage;
    static inline PageBuilder makeSchedulePage;
    // True when the schedule of the state may be saved; shows its own warning when not.
    static inline std::function<QCoro::Task<bool>(QWidget *context, JobEditorState *state)> validateSchedule;
    // A folder of a remote, from the given remote and folder (none given: the picker's own start);
    // nothing when the user cancels.
    static inline std::function<QCoro::Task<std::optional<EditorLocation>>(QWidget *context, QString remote,
                                                                           QString path)>
        pickFolder;
    static inline std::function<void(QWidget *context, Job main, QList<Job> extras)> openDryRun;
    static inline std::function<void(QWidget *context, qint64 jobId)> showJobManager;

    static void reset()
    {
        makeFilterPage = {};
        makeSchedulePage = {};
        validateSchedule = {};
        pickFolder = {};
        openDryRun = {};
        showJobManager = {};
    }
};
