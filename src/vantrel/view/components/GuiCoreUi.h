#pragma once

#include "util/CoreUi.h"

#include <QObject>

// The GUI's CoreUi: the network-error, too-many-open-files and Dropbox dot-file dialogs of
// view/components/SharedDialogs.h, opened through the dialog seam on the caller's view (the main page
// without one), the main page's snack bar, the closing of the dialog a job was run from, and the pickers of
// uploads and downloads (view/components/FilePicker.h, modal to the same view). CoreUi's
// static functions keep one of each kind open, whoever asks.
// Installed once at the GUI wiring point (installGuiHooks).
class GuiCoreUi final : public CoreUi
{
public:
    void openNetworkErrorDialog(const ViewRef &ref, const QString &title, const QString &message,
                                std::function<void()> closed) override;
    void openTooManyOpenFilesDialog(std::function<void()> closed) override;
    void openDropboxDotFileDialog(const ViewRef &ref, const QString &lastError, std::function<void()> closed) override;
    void showSnackBar(const QString &text, int durationMs) override;
    void showSnackBarIn(const ViewRef &context, const QString &text, int durationMs) override;
    void closeTopRoute(const ViewRef &context) override;
    QCoro::Task<QList<PickedFile>> pickFiles(ViewRef ref, QString startFolder) override;
    QCoro::Task<QString> pickFolder(ViewRef ref) override;
};

// Shows the global alert (controller/state/AlertNotifier.h): whenever it is raised, after the
// current frame, its text in the notice dialog on the main page with rclone's colour codes as colours,
// and clears it as soon as the dialog is open, so each alert shows once. Lives as long as its parent.
class GlobalAlertPresenter : public QObject
{
    Q_OBJECT

public:
    explicit GlobalAlertPresenter(QObject *parent = nullptr);

private:
    void present();

    bool m_scheduled = false;
};
