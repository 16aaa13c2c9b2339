/*
 * Opens a dialog and suspends the calling coroutine until the dialog finishes or is destroyed. In
 * test mode the dialog is not opened; an action queued beforehand plays the user's part. The
 * handler given to setTestMode doubles as the mode flag, and it shares process-wide state with the
 * action queue and the list of opened names. Since setTestMode empties that state, a test calls it
 * before it queues actions, one for each dialog it expects, in the order they open.
 */
#include "view/components/DialogSeam.h"

#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <deque>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

std::function<void(const QString &)> &unansweredHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

std::deque<dialogseam::DialogAction> &dialogActions()
{
    static std::deque<dialogseam::DialogAction> queue;
    return queue;
}

QList<QString> &openedNames()
{
    static QList<QString> names;
    return names;
}

// Searches nested children too and takes the first match. Texts must match exactly, including a
// mnemonic's ampersand.
QAbstractButton *findButton(QDialog *dialog, const QString &objectNameOrText)
{
    const auto buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->objectName() == objectNameOrText || button->text() == objectNameOrText)
            return button;
    }
    return nullptr;
}

// Outlives the dialog it watches, so the waiting coroutine resumes also when the dialog is deleted
// under it (QCoro's signal wait does not resume once its sender is gone).
class DialogWaiter : public QObject
{
    Q_OBJECT

public:
    explicit DialogWaiter(QDialog *dialog)
    {
        // Accepting and rejecting both end with true; the caller tells them apart by the dialog's
        // result.
        connect(dialog, &QDialog::finished, this, [this] { Q_EMIT ended(true); });
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(false); });
    }

Q_SIGNALS:
    void ended(bool finished);
};

} // namespace

namespace dialogseam {

void setTestMode(std::function<void(const QString &problem)> onUnanswered)
{
    // An empty handler switches test mode off; leftovers are cleared either way.
    unansweredHandler() = std::move(onUnanswered);
    dialogActions().clear();
    openedNames().clear();
    MessageBox::clearTestAnswers();
    FilePicker::clearTestResults();
}

bool isTestMode()
{
    return bool(unansweredHandler());
}

void reportUnanswered(const QString &problem)
{
    if (const auto &handler = unansweredHandler())
        handler(problem);
}

// Answers false when the dialog was destroyed before it finished. A finished dialog is not deleted
// here; that is left to the caller.
QCoro::Task<bool> openAndWait(QDialog *dialog)
{
    const auto waiter = std::make_unique<DialogWaiter>(dialog);
    if (isTestMode()) {
        openedNames().append(dialog->objectName());
        // The action is taken now, not when it runs, so a second dialog opened by the first one's
        // action gets the next in the queue.
        DialogAction action;
        if (!dialogActions().empty()) {
            action = std::move(dialogActions().front());
            dialogActions().pop_front();
        }
        // After this coroutine waits, so that the dialog's end is heard.
        QPointer<QDialog> guard(dialog);
        // The dialog is not shown in test mode, so its visibility cannot tell whether it ended.
        // The flag is shared because the action may delete the dialog.
        auto done = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, dialog, [done] { *done = true; });
        // With the dialog as context the timer does not fire once the dialog is gone, so guard is
        // set on entry. The name is copied first because the action may delete its owner.
        QTimer::singleShot(0, dialog, [guard, done, action = std::move(action)] {
            const QString name = guard->objectName();
            if (!action) {
                reportUnanswered(u"A dialog found no action: "_s + name);
            } else {
                action(guard);
                if (guard && !*done)
                    reportUnanswered(u"The action queued for the dialog "_s + name + u" left it open"_s);
            }
            // Rejecting a dialog still open lets the waiting coroutine resume instead of hanging
            // the test.
            if (guard && !*done)
                guard->reject();
        });
    } else {
        dialog->open();
    }
    const std::optional<bool> finished = co_await qCoro(waiter.get(), &DialogWaiter::ended);
    co_return finished.value_or(false);
}

void queueDialogAction(DialogAction action)
{
    dialogActions().push_back(std::move(action));
}

int pendingDialogActions()
{
    return int(dialogActions().size());
}

QList<QString> openedDialogs()
{
    return openedNames();
}

DialogAction press(const QString &objectNameOrText)
{
    return [objectNameOrText](QDialog *dialog) {
        QAbstractButton *button = findButton(dialog, objectNameOrText);
        if (!button) {
            reportUnanswered(u"The dialog "_s + dialog->objectName() + u" has no button "_s + objectNameOrText);
            return;
        }
        // A disabled button ignores click(), so the dialog stays open and openAndWait reports it.
        button->click();
    };
}

DialogAction dismiss()
{
    return [](QDialog *dialog) { dialog->reject(); };
}

DialogAction check(const QString &objectNameOrText, DialogAction next)
{
    // When the box is missing, next does not run, and the dialog left open is reported as well. A
    // box already ticked stays ticked.
    return [objectNameOrText, next = std::move(next)](QDialog *dialog) {
        auto *box = qobject_cast<QCheckBox *>(findButton(dialog, objectNameOrText));
        if (!box) {
            reportUnanswered(u"The dialog "_s + dialog->objectName() + u" has no check box "_s + objectNameOrText);
            return;
        }
        box->setChecked(true);
        if (next)
            next(dialog);
    };
}

} // namespace dialogseam

#include "DialogSeam.moc"
