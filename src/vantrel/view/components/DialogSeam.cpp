#include "view/components/DialogSeam.h"

#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

std::function<void(const QString &)> &unansweredHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

// Outlives the dialog it watches, so the waiting coroutine resumes also when the dialog is deleted
// under it (QCoro's signal wait does not resume once its sender is gone).
class DialogWaiter : public QObject
{
    Q_OBJECT

public:
    explicit DialogWaiter(QDialog *dialog)
    {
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
    unansweredHandler() = std::move(onUnanswered);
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

QCoro::Task<bool> openAndWait(QDialog *dialog)
{
    const auto waiter = std::make_unique<DialogWaiter>(dialog);
    dialog->open();
    const std::optional<bool> finished = co_await qCoro(waiter.get(), &DialogWaiter::ended);
    co_return finished.value_or(false);
}

} // namespace dialogseam

#include "DialogSeam.moc"
