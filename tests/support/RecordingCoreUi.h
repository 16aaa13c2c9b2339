#pragma once

#include "util/CoreUi.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// A CoreUi for tests: records what the core asked to show, keeps the dialogs "open" until the test
// closes them, and installs itself for its lifetime.
class RecordingCoreUi : public CoreUi
{
public:
    struct NetworkError
    {
        QString title;
        QString message;
    };

    RecordingCoreUi() { CoreUi::install(this); }
    ~RecordingCoreUi() override { CoreUi::install(nullptr); }

    void openNetworkErrorDialog(const ViewRef &, const QString &title, const QString &message,
                                std::function<void()> closed) override
    {
        networkErrors.append({ title, message });
        m_closeNetworkError = std::move(closed);
    }

    void openTooManyOpenFilesDialog(std::function<void()> closed) override
    {
        ++tooManyOpenFiles;
        m_closeTooManyOpenFiles = std::move(closed);
    }

    void openDropboxDotFileDialog(const ViewRef &, const QString &lastError, std::function<void()> closed) override
    {
        dropboxDotFileErrors.append(lastError);
        m_closeDropbox = std::move(closed);
    }

    void showSnackBar(const QString &text, int) override { snackBars.append(text); }
    void showSnackBarIn(const ViewRef &context, const QString &text, int) override
    {
        windowSnackBars.append({ context.view(), text });
    }
    void closeTopRoute(const ViewRef &context) override { closedRoutes.append(context.view()); }
    // The pickers answer what the test put in filesToPick and folderToPick (nothing by default).
    QCoro::Task<QList<PickedFile>> pickFiles(ViewRef, QString) override
    {
        ++filePickers;
        QList<PickedFile> picked;
        for (const QString &path : std::as_const(filesToPick))
            picked.append(PickedFile { path, std::nullopt });
        co_return picked;
    }
    QCoro::Task<QString> pickFolder(ViewRef) override
    {
        ++folderPickers;
        co_return folderToPick;
    }

    // The user closes the dialog that is open.
    void closeNetworkErrorDialog()
    {
        if (m_closeNetworkError)
            std::exchange(m_closeNetworkError, {})();
    }
    void closeTooManyOpenFilesDialog()
    {
        if (m_closeTooManyOpenFiles)
            std::exchange(m_closeTooManyOpenFiles, {})();
    }

    void closeDropboxDotFileDialog()
    {
        if (m_closeDropbox)
            std::exchange(m_closeDropbox, {})();
    }

    QList<NetworkError> networkErrors;
    QList<QString> dropboxDotFileErrors;
    int tooManyOpenFiles = 0;
    QStringList snackBars;
    // The failures shown in a view's window, with the view.
    QList<std::pair<QObject *, QString>> windowSnackBars;
    QList<QObject *> closedRoutes;
    QStringList filesToPick;
    QString folderToPick;
    int filePickers = 0;
    int folderPickers = 0;

private:
    std::function<void()> m_closeNetworkError;
    std::function<void()> m_closeTooManyOpenFiles;
    std::function<void()> m_closeDropbox;
};
