#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

// What the dialog seams (MessageBox, FilePicker) share, so that views can be tested without clicking.
// Normally each seam shows a real dialog. In test mode none is shown: each takes the next answer a
// test queued, and one that finds none reports itself to the test's handler and gets the answer of a
// dialog closed without a choice, so nothing waits for a click that never comes. UI thread only.
namespace dialogseam {

// Seen by tests: only a test runs without real dialogs. Turns test mode on with the handler of dialogs
// that find no answer (or an answer that does not fit them); an empty function turns it off. Either way
// every queued answer is dropped.
void setTestMode(std::function<void(const QString &problem)> onUnanswered);

bool isTestMode();
// Called by a seam whose dialog finds no fitting answer in test mode.
void reportUnanswered(const QString &problem);

// Opens the dialog (open(): modal to its window, no nested event loop) and waits until it finishes.
// Answers false when it went away first (deleted with its parent); the caller deletes it otherwise.
// In test mode the dialog is not shown: the next queued DialogAction acts on it instead, on the next
// turn of the event loop; a dialog that finds no action, or that an action leaves open, reports
// itself to the test and is rejected (closed without a choice).
QCoro::Task<bool> openAndWait(QDialog *dialog);

// Opens the dialog through openAndWait and, when the user accepted it, answers what read takes from it
// before the dialog is deleted; none when it was closed otherwise or went away first.
template<typename Dialog, typename Read>
auto openForAnswer(QPointer<Dialog> dialog, Read read)
    -> QCoro::Task<std::optional<std::invoke_result_t<Read, Dialog &>>>
{
    const bool finished = co_await openAndWait(dialog);
    if (!finished || !dialog)
        co_return std::nullopt;
    std::optional<std::invoke_result_t<Read, Dialog &>> answer;
    if (dialog->result() == QDialog::Accepted)
        answer = read(*dialog);
    dialog->deleteLater();
    co_return answer;
}

// What the user does in a dialog of our own (the shared dialogs of view/components/SharedDialogs.h and
// every other QDialog opened through openAndWait) in test mode. It may look at the dialog first.
using DialogAction = std::function<void(QDialog *dialog)>;
// Seen by tests: test mode shows no dialog, so what the user does in it is queued beforehand, and the
// dialogs opened (their object names, oldest first) and the actions no dialog took are read afterwards.
// press clicks the button (any QAbstractButton) whose object name or text is given; dismiss closes the
// dialog from outside (a tap beside it, Escape), as a dismissible dialog allows.
void queueDialogAction(DialogAction action);
int pendingDialogActions();
QList<QString> openedDialogs();
DialogAction press(const QString &objectNameOrText);
DialogAction dismiss();
// Sets the check box whose object name or text is given, then runs next.
DialogAction check(const QString &objectNameOrText, DialogAction next);

} // namespace dialogseam
