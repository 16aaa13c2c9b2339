#pragma once

#include "util/ViewRef.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One file the user picked for an upload: its absolute path and the size the picker reported.
struct PickedFile
{
    QString path;
    std::optional<qint64> size;
};

// How the core asks the GUI to show something. The GUI installs its implementation at start; tests
// install a recording one (tests/support/RecordingCoreUi.h); without one nothing is shown.
// The rule of one dialog of a kind at a time lives in the static functions below, not in the
// implementations; rules that read a setting stay with the callers, so that util includes nothing
// above it. Further kinds join as virtuals; the global alert is
// controller/state/AlertNotifier.h.
class CoreUi
{
public:
    virtual ~CoreUi();

    static CoreUi &instance();
    // Installs an implementation (not owned); nullptr restores the silent one.
    static void install(CoreUi *ui);

    // Shows the modal network-error dialog. The implementation calls closed() once the dialog is gone
    // (and turns the setting off itself when the user chooses not to see it again).
    virtual void openNetworkErrorDialog(const ViewRef &ref, const QString &title, const QString &message,
                                        std::function<void()> closed)
        = 0;
    // Shows the modal dialog about the system's limit of open files in the main page's context.
    virtual void openTooManyOpenFilesDialog(std::function<void()> closed) = 0;
    // Shows the dialog that offers to exclude dot-files from uploads to Dropbox, with rclone's last
    // error. The implementation turns the setting on itself when the user accepts. Without an
    // implementation of its own it closes at once.
    virtual void openDropboxDotFileDialog(const ViewRef &ref, const QString &lastError, std::function<void()> closed);
    // A snack bar on the main page, shown for durationMs. Without an implementation of its own, nothing.
    virtual void showSnackBar(const QString &text, int durationMs);
    // A snack bar in the window of the view, as a failure, shown for durationMs: where the user pressed
    // what did not happen. Without an implementation of its own, nothing.
    virtual void showSnackBarIn(const ViewRef &context, const QString &text, int durationMs);
    // Closes the dialog the view belongs to (a view on the root window closes nothing), as a job run from
    // a dialog does. Without an implementation of its own, nothing.
    virtual void closeTopRoute(const ViewRef &context);
    // The system's picker for files to upload, modal to the view's window, starting in the folder (empty:
    // the picker's default). Without an implementation of its own, nothing is picked.
    virtual QCoro::Task<QList<PickedFile>> pickFiles(ViewRef ref, QString startFolder);
    // The system's folder picker for downloads, modal to the view's window; empty when cancelled. Without
    // an implementation of its own, no folder.
    virtual QCoro::Task<QString> pickFolder(ViewRef ref);

    // The network-error dialog, unless one is already open. The caller checks the setting
    // that turns it off.
    static void showNetworkErrorDialog(const ViewRef &ref, const QString &message,
                                       const QString &title = QStringLiteral("Network Error"));
    // The too-many-open-files dialog, unless there is no main page or one is already open.
    static void showTooManyOpenFilesDialog();
    // The Dropbox dot-file dialog, unless one is already open. The caller checks the setting
    // (controller/DialogRules.h does both).
    static void showDropboxDotFileDialog(const ViewRef &ref, const QString &lastError);

    // Seen by tests: whether one of the shared dialogs still shows, which decides if another one opens; the dialogs are
    // made by the view, out of the caller's reach.
    static bool isNetworkErrorDialogOpen();
    static bool isTooManyOpenFilesDialogOpen();
    static bool isDropboxDotFileDialogOpen();
};
