#pragma once

#include "lumafold/ICloudAuth.h"
#include "lumafold/ICloudResult.h"
#include "lumafold/ICloudSession.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ICloudFirstSync;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SecureSharedPreferences;

// The modal dialog that connects an iCloud Photos library: signs the Apple ID in, asks for a
// two-factor or two-step code when Apple wants one, lets the user keep the password for later
// automatic sign-ins (only where the secure storage's key lives in the system keychain), stores the
// session and runs the first fill of the photo cache with its progress.
//
// Every request runs against a step time-out on the application clock, so the busy state always
// ends; an answer that arrives after its time-out, or after the dialog closed, changes nothing.
// Closing the dialog stops the first sync (what was stored stays); "Run in background" lets it go on.
class ICloudAuthWizard : public QDialog
{
    Q_OBJECT

public:
    enum class Step { appleId = 0, code = 1, session = 2, sync = 3 };

    // How long one request may take before the step gives up (the application clock's milliseconds).
    static constexpr qint64 defaultStepTimeoutMs = 120000;

    explicit ICloudAuthWizard(QWidget *parent = nullptr);
    ~ICloudAuthWizard() override;

    // Opens the wizard modal over the context; true when it finished its sync or was sent to the
    // background, false when the user closed it.
    static QCoro::Task<bool> show(QWidget *context);

    Step step() const { return m_step; }

    // Seen by tests: the sync's counts as figures, which the wizard shows only inside its progress text.
    qint64 synced() const { return m_synced; }
    qint64 total() const { return m_total; }

    void done(int result) override;
    // The close button and Escape: closes, asking first where a sign-in's typed values would be lost.
    void reject() override;

Q_SIGNALS:
    void stateChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildPages();
    void updateTexts();
    void refresh();
    void goTo(Step step);
    void setBusy(bool busy);
    void setError(const QString &text);
    // Starts a request: busy, no error, a time-out that ends it. Answers the request's number.
    int beginRequest();
    bool isCurrent(int request) const { return request == m_request && !m_closed; }
    QString textOf(const lumafold::ICloudError &error) const;

    QCoro::Task<> connectAccount();
    QCoro::Task<> verifyCode();
    QCoro::Task<> requestSms();
    QCoro::Task<> saveSession();
    QCoro::Task<> checkKeychain();
    void startSync();
    void setUpAdapter();
    void finish();
    void runInBackground();

    Step m_step = Step::appleId;
    bool m_busy = false;
    bool m_closed = false;
    QString m_error;
    bool m_smsRequested = false;
    bool m_savePassword = true;
    bool m_keychain = true;
    qint64 m_synced = 0;
    qint64 m_total = -1;
    bool m_syncDone = false;
    int m_request = 0;
    std::shared_ptr<lumafold::ICloudAuth> m_auth;
    std::optional<lumafold::ICloudSession> m_session;
    QList<lumafold::TrustedDevice> m_devices;
    int m_selectedDevice = -1;
    bool m_twoStep = false;
    QPointer<ICloudFirstSync> m_sync;

    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<QWidget *> m_indicators;
    // Step 0
    QLabel *m_prereqTitle = nullptr;
    QLabel *m_prereqLines = nullptr;
    QLabel *m_appleIdLabel = nullptr;
    QLineEdit *m_appleId = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_error0 = nullptr;
    QPushButton *m_connect = nullptr;
    // Step 1
    QLabel *m_codeTitle = nullptr;
    QLabel *m_codeDesc = nullptr;
    QLabel *m_deviceLabel = nullptr;
    QComboBox *m_device = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_sms = nullptr;
    QLabel *m_error1 = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_verify = nullptr;
    // Step 2
    QLabel *m_sessionTitle = nullptr;
    QPushButton *m_saveCard = nullptr;
    QPushButton *m_dontSaveCard = nullptr;
    QLabel *m_keychainNote = nullptr;
    QPushButton *m_next = nullptr;
    // Step 3
    QLabel *m_syncTitle = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_firstTime = nullptr;
    QLabel *m_error3 = nullptr;
    QPushButton *m_background = nullptr;
};
