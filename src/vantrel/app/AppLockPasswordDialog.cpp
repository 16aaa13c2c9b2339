/*
 * Asks for the app-lock password in a modal dialog that is accepted only after the verify
 * operation answers true; the other ways out are exit, which rejects it, and a confirmed reset of
 * the app. Checking, resetting and exiting are callbacks in Operations, so the dialog itself keeps
 * only widgets and state flags. Clicks and Enter start coroutines on the event loop, so the window
 * goes on painting while an operation runs. A coroutine that changes a flag calls updateBusy()
 * afterwards, because the buttons and the progress row are derived from the flags.
 */
#include "app/AppLockPasswordDialog.h"

#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// After a successful reset the dialog stays up for 1000 ms, one second, before the exit operation
// is called.
constexpr qint64 resetExitDelayMs = 1000;

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("flat", true);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in the password field
    // would then also click one of them, possibly the reset. With it off here and on the unlock
    // button, Enter acts through returnPressed alone.
    button->setAutoDefault(false);
    return button;
}

} // namespace

AppLockPasswordDialog::AppLockPasswordDialog(Operations operations, QWidget *parent)
    : QDialog(parent)
    , m_operations(std::move(operations))
{
    setObjectName(u"appLockPasswordDialog"_s);
    setModal(true);

    m_title = new QLabel(this);
    m_title->setObjectName(u"appLockTitle"_s);
    QLabel *title = m_title;
    title->setProperty(AppTheme::dialogTitleProperty, true);

    m_password = new QLineEdit(this);
    m_password->setObjectName(u"passwordField"_s);
    m_password->setEchoMode(QLineEdit::Password);
    // A label, not a placeholder: it stays visible while the user types.
    m_passwordLabel = new QLabel(this);
    m_passwordLabel->setObjectName(u"passwordLabel"_s);
    m_passwordLabel->setBuddy(m_password);
    m_password->setMinimumWidth(320);
    // The field shows each character as a dot.
    m_password->setProperty("password", true);

    m_error = new QLabel(this);
    m_error->setObjectName(u"errorText"_s);
    m_error->setProperty("role", u"error"_s);
    m_error->hide();

    m_resetRow = new QWidget(this);
    m_resetRow->setObjectName(u"resetRow"_s);
    auto *resetLayout = new QHBoxLayout(m_resetRow);
    resetLayout->setContentsMargins(0, 16, 0, 0);
    resetLayout->setSpacing(12);
    auto *spinner = new QProgressBar(m_resetRow);
    // An empty range (0 to 0) turns the bar into a busy indicator; the reset operation reports
    // only its result, no progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(18, 18);
    spinner->setTextVisible(false);
    resetLayout->addWidget(spinner);
    m_resetting = new QLabel(m_resetRow);
    resetLayout->addWidget(m_resetting);
    resetLayout->addStretch();
    m_resetRow->hide();

    m_resetButton = textButton(QString(), u"resetButton"_s, this);
    // Undoes the flat look from textButton(): "flat" is a declared property of QPushButton, and an
    // invalid QVariant puts it back to its default, false.
    m_resetButton->setProperty("flat", QVariant());
    m_resetButton->setProperty("role", u"dangerText"_s);
    m_exitButton = textButton(QString(), u"exitButton"_s, this);
    m_unlockButton = new QPushButton(this);
    m_unlockButton->setObjectName(u"unlockButton"_s);
    m_unlockButton->setProperty("filled", true);
    m_unlockButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_resetButton);
    buttons->addWidget(m_exitButton);
    buttons->addWidget(m_unlockButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(m_passwordLabel);
    layout->addWidget(m_password);
    layout->addWidget(m_error);
    layout->addWidget(m_resetRow);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(m_password, &QLineEdit::returnPressed, this, [this] { verifyPassword(); });
    connect(m_unlockButton, &QPushButton::clicked, this, [this] { verifyPassword(); });
    connect(m_exitButton, &QPushButton::clicked, this, &AppLockPasswordDialog::reject);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { handleResetPressed(); });
    // The labels and buttons above were made without text. This call fills them and must stay
    // after the last of them, since it uses their pointers.
    retranslate();
    m_password->setFocus();
}

void AppLockPasswordDialog::retranslate()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    setWindowTitle(texts->appLockEnterPassword());
    m_title->setText(texts->appLockEnterPassword());
    m_passwordLabel->setText(texts->appLockPasswordField());
    m_resetting->setText(texts->appLockResetting());
    m_resetButton->setText(texts->appLockResetApp());
    m_exitButton->setText(texts->exit());
    m_unlockButton->setText(texts->appLockUnlock());
    // The message on show is in the former language; the flag, not the old text, tells whether it
    // has to be fetched again.
    if (m_wrongPassword)
        setErrorText(texts->appLockIncorrectPassword());
}

void AppLockPasswordDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

QString AppLockPasswordDialog::errorText() const
{
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

// An empty text hides the label, so that it takes no room in the layout.
void AppLockPasswordDialog::setErrorText(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Derives the widgets' state from the flags, so call it after changing one. The password field
// stays enabled: Enter still reaches verifyPassword(), which returns at once while busy. The
// progress row belongs to the reset alone; a verification shows only disabled buttons.
void AppLockPasswordDialog::updateBusy()
{
    const bool busy = isBusy();
    m_resetButton->setEnabled(!busy);
    m_exitButton->setEnabled(!busy);
    m_unlockButton->setEnabled(!busy);
    m_resetRow->setVisible(m_isResetting);
}

// QDialog's own close handling ends here too, so the window's close button is held back like the
// exit button while an operation runs. accept() does not pass through here, which lets a
// successful verification close the dialog.
void AppLockPasswordDialog::reject()
{
    if (isBusy())
        return;
    QDialog::reject();
}

void AppLockPasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the dialog without a choice; only the buttons decide.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Without a verify operation ok stays false, so the password counts as wrong and the dialog stays
// locked.
QCoro::Task<> AppLockPasswordDialog::verifyPassword()
{
    if (isBusy())
        co_return;
    m_isVerifying = true;
    m_wrongPassword = false;
    setErrorText({});
    updateBusy();
    QPointer<AppLockPasswordDialog> self(this);
    bool ok = false;
    if (m_operations.verify) {
        // The field can still be edited during the wait; this copy fixes what is being verified.
        const QString typed = m_password->text();
        ok = co_await m_operations.verify(typed);
    }
    // The dialog may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (ok) {
        // m_isVerifying stays set, so the buttons are not enabled again while the dialog closes.
        accept();
        co_return;
    }
    m_isVerifying = false;
    m_wrongPassword = true;
    setErrorText(AppLocalizations::of(this)->appLockIncorrectPassword());
    updateBusy();
}

QCoro::Task<> AppLockPasswordDialog::handleResetPressed()
{
    if (isBusy())
        co_return;
    QPointer<AppLockPasswordDialog> self(this);
    // GCC 12 mishandles a temporary task inside a conditional co_await: pick the operation first.
    auto confirm
        = m_operations.confirmReset ? m_operations.confirmReset : &AppLockPasswordDialog::showResetConfirmation;
    // The dialog is not marked as resetting while the question is open; performReset() does that
    // after a yes.
    const bool confirmed = co_await confirm(this);
    if (!self)
        co_return;
    if (!confirmed) {
        // Back to the password: what the user types next goes into the field.
        activateWindow();
        m_password->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    co_await performReset();
}

// Runs without asking again, so the confirmation must come first. A missing reset operation counts
// as a failed one.
QCoro::Task<> AppLockPasswordDialog::performReset()
{
    m_isResetting = true;
    m_wrongPassword = false;
    setErrorText({});
    updateBusy();
    QPointer<AppLockPasswordDialog> self(this);
    bool ok = false;
    if (m_operations.reset)
        ok = co_await m_operations.reset();
    if (ok) {
        // m_isResetting is still set: the progress row stays visible and the buttons disabled
        // until the exit.
        co_await Clock::instance().sleep(resetExitDelayMs);
        if (m_operations.exit)
            m_operations.exit(0);
        co_return;
    }
    // The failed step has logged its own error.
    if (!self)
        co_return;
    // Cleared before the message appears, so the user can try the password or the reset again once
    // it is closed.
    m_isResetting = false;
    updateBusy();
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *failed = new QMessageBox(QMessageBox::NoIcon, texts->appLockResetFailedTitle(),
                                   texts->appLockResetFailedMessage(), QMessageBox::Ok, this);
    failed->setObjectName(u"resetFailedDialog"_s);
    failed->setAttribute(Qt::WA_DeleteOnClose);
    failed->open();
}

// Answers true only for a click on the reset button; cancel, Escape or another way of closing
// leaves the initial false.
QCoro::Task<bool> AppLockPasswordDialog::showResetConfirmation(QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    // The safe answer is the default: Enter, typed after a password out of habit, cancels; so does Escape.
    auto *cancel = new QPushButton(texts->cancel());
    cancel->setObjectName(u"cancelResetButton"_s);
    cancel->setProperty("role", u"textButton"_s);
    cancel->setCursor(Qt::PointingHandCursor);
    auto *reset = new QPushButton(texts->reset());
    reset->setObjectName(u"confirmResetButton"_s);
    reset->setProperty("role", u"dangerFilled"_s);
    // An auto-default button becomes the default when it gets the focus; with it off, cancel keeps
    // that part.
    reset->setAutoDefault(false);
    reset->setCursor(Qt::PointingHandCursor);
    // The application's own frame and colours, in the dark theme as in the light one.
    auto *box = new CustomDialog(CustomDialog::titleLabel(texts->resetAppTitle()),
                                 CustomDialog::messageLabel(texts->resetAppMessage()), { cancel, reset }, std::nullopt,
                                 parent);
    box->setObjectName(u"resetConfirmDialog"_s);
    box->setWindowTitle(texts->resetAppTitle());
    box->setDismissible(false);
    box->setEscapeButtons({ cancel });
    cancel->setDefault(true);
    // Shared by the click handler and this coroutine, as the handler lives as long as its
    // connection. A click on reset sets it before accept(), which emits finished, so the wait
    // below ends with true already stored.
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    QObject::connect(reset, &QPushButton::clicked, box, [box, chosen] {
        *chosen = true;
        box->accept();
    });
    // Deleted after the wait, not on close: QCoro hears the signal queued.
    QPointer<CustomDialog> guard(box);
    box->open();
    box->activateWindow();
    cancel->setFocus();
    co_await qCoro(box, &QDialog::finished);
    // The guard is null when the box has already been deleted, for instance along with its parent.
    if (guard)
        guard->deleteLater();
    co_return *chosen;
}
