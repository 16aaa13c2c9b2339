#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The modal password dialog of the app lock. It closes with Accepted once the typed password
// verifies, and with Rejected on Exit (the caller then ends the process). Its texts, and the confirmation of a
// reset, follow the interface language. The checks and the reset
// themselves come in as operations, so the dialog works the same over real or test stores.
class AppLockPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    struct Operations
    {
        // Whether the typed text is the app-lock password.
        std::function<QCoro::Task<bool>(QString)> verify;
        // Erases the application's data; answers false when a step failed, having logged why.
        std::function<QCoro::Task<bool>()> reset;
        // Asks whether to reset; answers the user's choice.
        std::function<QCoro::Task<bool>(QWidget *)> confirmReset;
        // Ends the process after a reset.
        std::function<void(int)> exit;
    };

    explicit AppLockPasswordDialog(Operations operations, QWidget *parent = nullptr);

    bool isBusy() const { return m_isVerifying || m_isResetting; }

    QString errorText() const;

    QCoro::Task<> verifyPassword();
    QCoro::Task<> handleResetPressed();

    // The confirmation of a reset in the interface language, shown over parent.
    static QCoro::Task<bool> showResetConfirmation(QWidget *parent);

    // The window's own close ends in here too: refused while busy, since the caller treats it as
    // Exit and would end the process halfway through a check or a reset.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QCoro::Task<> performReset();
    void updateBusy();
    void setErrorText(const QString &text);

    Operations m_operations;
    QLabel *m_title = nullptr;
    QLabel *m_resetting = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_resetRow = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QPushButton *m_unlockButton = nullptr;
    bool m_isVerifying = false;
    bool m_isResetting = false;
    // The last check refused the typed password: its error is shown.
    bool m_wrongPassword = false;
};
