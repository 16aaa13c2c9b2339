#pragma once

#include "db/Job.h"
#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// The views and operations the job manager reaches that other views provide: the job editor, the
// remote folder and file pickers, and the job export and import files. Each is installed at the GUI
// wiring point by the view that provides it; until then the manager's action reports that it is not
// available (the editor and pickers open nothing, an export or import fails with its error alert).
struct JobManagerHooks
{
    // The job editor: add (no job) or edit a saved job, with the editor's type (7 sync, 9 copy, 5 move);
    // onSaved runs after the editor has saved.
    static inline std::function<void(QWidget *context, std::optional<Job> job, int type, std::function<void()> onSaved)>
        showJobEditor;
    // A folder of a remote; none when the user chose nothing.
    static inline std::function<QCoro::Task<std::optional<FileItem>>(QWidget *context, QString title)> pickRemoteFolder;
    // A ".json" file of a remote; none when the user chose nothing.
    static inline std::function<QCoro::Task<std::optional<FileItem>>(QWidget *context, QString title)>
        pickRemoteJsonFile;
    // Every saved job written into the system's temporary folder under the name; the file's path, or an
    // empty text on failure.
    static inline std::function<QCoro::Task<QString>(QList<Job> jobs, QString fileName)> exportJobsToTempFile;
    // The jobs of an exported file inserted as new jobs; false when the file cannot be imported.
    static inline std::function<QCoro::Task<bool>(QString path)> importJobsFromFile;

    static void reset()
    {
        showJobEditor = {};
        pickRemoteFolder = {};
        pickRemoteJsonFile = {};
        exportJobsToTempFile = {};
        importJobsFromFile = {};
    }
};
