/*
 * Shows dialogs, snack bars and pickers for callers that hold at most a ViewRef, using the main
 * page where the reference yields no widget. The open...Dialog methods return without waiting for
 * the user and report the end through closed, while the pickers are awaited by their caller.
 * GlobalAlertPresenter listens to AlertNotifier, gathers changes into one call of present on a
 * later turn of the event loop, and shows the state found then.
 */
#include "view/components/GuiCoreUi.h"

#include "controller/state/AlertNotifier.h"
#include "view/components/AnsiParser.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/FilePicker.h"
#include "view/components/SharedDialogs.h"
#include "view/components/SnackBar.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

// qobject_cast gives null both for a missing view and for one that is not a widget, so either case
// falls back to the main page.
QWidget *contextOf(const ViewRef &ref)
{
    if (auto *view = qobject_cast<QWidget *>(ref.view()))
        return view;
    return shareddialogs::mainPageContext();
}

// Opens the dialog through the seam; calls closed() once it is gone, however it went.
QCoro::Task<> runThenClose(QDialog *dialog, std::function<void()> closed)
{
    // The dialog may be deleted with its parent during the wait, so it must not be touched
    // afterwards without this check.
    QPointer<QDialog> guard(dialog);
    co_await dialogseam::openAndWait(dialog);
    if (guard)
        guard->deleteLater();
    closed();
}

} // namespace

void GuiCoreUi::openNetworkErrorDialog(const ViewRef &ref, const QString &title, const QString &message,
                                       std::function<void()> closed)
{
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it, keeping closed in its own frame.
    runThenClose(shareddialogs::makeNetworkErrorDialog(title, message, contextOf(ref)), std::move(closed));
}

void GuiCoreUi::openTooManyOpenFilesDialog(std::function<void()> closed)
{
    runThenClose(shareddialogs::makeTooManyOpenFilesDialog(shareddialogs::mainPageContext()), std::move(closed));
}

void GuiCoreUi::openDropboxDotFileDialog(const ViewRef &ref, const QString &lastError, std::function<void()> closed)
{
    runThenClose(shareddialogs::makeDropboxDotFileDialog(lastError, contextOf(ref)), std::move(closed));
}

void GuiCoreUi::showSnackBar(const QString &text, int durationMs)
{
    SnackBar::show(shareddialogs::mainPageContext(), text, durationMs);
}

void GuiCoreUi::showSnackBarIn(const ViewRef &context, const QString &text, int durationMs)
{
    SnackBar::show(contextOf(context), text, durationMs, SnackBar::Tone::error);
}

void GuiCoreUi::closeTopRoute(const ViewRef &context)
{
    // No fallback to the main page here, unlike contextOf: without a widget nothing is closed.
    auto *view = qobject_cast<QWidget *>(context.view());
    // Only a dialog is closed: a view on the root window is the window itself.
    if (auto *dialog = view ? qobject_cast<QDialog *>(view->window()) : nullptr)
        dialog->close();
}

QCoro::Task<QList<PickedFile>> GuiCoreUi::pickFiles(ViewRef ref, QString startFolder)
{
    // An empty path means cancelled and becomes an empty list; otherwise the list holds exactly
    // one file.
    const QString path = co_await FilePicker::openFile(contextOf(ref), QString(), startFolder);
    if (path.isEmpty())
        co_return QList<PickedFile> {};
    co_return QList<PickedFile> { PickedFile { path, std::nullopt } };
}

QCoro::Task<QString> GuiCoreUi::pickFolder(ViewRef ref)
{
    co_return co_await FilePicker::pickFolder(contextOf(ref), QString());
}

GlobalAlertPresenter::GlobalAlertPresenter(QObject *parent)
    : QObject(parent)
{
    connect(&AlertNotifier::instance(), &AlertNotifier::changed, this, [this] {
        if (!AlertNotifier::instance().state().show || m_scheduled)
            return;
        // Further changes before present runs schedule nothing more, so a burst of them leads to
        // one dialog.
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { present(); });
    });
}

void GlobalAlertPresenter::present()
{
    // Reset before the early return below, or an alert withdrawn in the meantime would block later
    // ones from being scheduled.
    m_scheduled = false;
    // Read now and not when the signal came, so the latest message is shown. The copy also keeps
    // the message apart from later changes in the notifier.
    const AlertState state = AlertNotifier::instance().state();
    if (!state.show)
        return;
    const AppTheme &theme = AppTheme::current();
    // The text's own colour is the dialog's text colour, not a fixed black that the dark theme hides.
    AnsiParser parser(theme.isDark(), theme.onSecondary, Qt::transparent);
    parser.parse(state.message);
    showRichTextDialog(shareddialogs::mainPageContext(), parser.spans);
    AlertNotifier::instance().clearAlert();
}
