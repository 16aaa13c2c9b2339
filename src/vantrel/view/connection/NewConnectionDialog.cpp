/*
 * Fills a form from a working copy of a connection, tests it against the server and then stores
 * it. The widgets hold the typed values; workingConnection() lays them over m_working, and both
 * testConnection() and save() read the connection through it. A passed test sets m_testPassed and
 * writes its result into m_working. save() refuses until that flag is set, then checks the name
 * and either edits through ConnectionController or awaits the save callback. Both are coroutines
 * that the dialog may not outlive, so they check a QPointer before going on to use its members
 * after a request.
 */
#include "view/connection/NewConnectionDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "controller/rc/RcloneProbe.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "util/ViewRef.h"
#include "view/components/MessageBox.h"
#include "view/components/SharedDialogs.h"
#include "view/connection/ConnectionRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QLineEdit *newConnectionField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

QLabel *newConnectionErrorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // A QLabel paints its text with the WindowText role, so the colour is set there on a copy of
    // the label's own palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xd3, 0x2f, 0x2f));
    label->setPalette(palette);
    return label;
}

void newConnectionLog(const QString &event)
{
    UsageDataCollector::instance().logEvent(event);
}

} // namespace

// m_working is built from m_editing and not from the parameter, which has been moved from by then,
// so m_editing must stay declared before m_working. The widgets are filled before their signals
// are connected, and updateTexts() runs only once they exist, because it and updateHints() use
// them without null checks.
NewConnectionDialog::NewConnectionDialog(SaveCallback save, std::optional<ConnectionInfo> editing, QWidget *parent)
    : QDialog(parent)
    , m_save(std::move(save))
    , m_editing(std::move(editing))
    , m_working(m_editing ? ConnectionInfo::copy(*m_editing) : ConnectionInfo())
{
    setObjectName(u"NewConnectionDialog"_s);
    setModal(true);
    setMinimumWidth(400);
    auto *outer = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(u"title"_s);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title, 1);
    auto *close = new QPushButton(u"✕"_s, this);
    close->setObjectName(u"closeButton"_s);
    close->setFlat(true);
    // The call is virtual and reaches the override below, so this button also asks before typed
    // values are dropped.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setSpacing(6);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    m_displayName = newConnectionField(u"displayName"_s, form);
    m_displayNameError = newConnectionErrorLabel(u"displayNameError"_s, form);
    m_address = newConnectionField(u"remoteAddress"_s, form);
    m_addressError = newConnectionErrorLabel(u"remoteAddressError"_s, form);
    column->addWidget(m_displayName);
    column->addWidget(m_displayNameError);
    column->addSpacing(14);
    column->addWidget(m_address);
    column->addWidget(m_addressError);
    column->addSpacing(14);
    m_useAccount = new QCheckBox(form);
    m_useAccount->setObjectName(u"useAccount"_s);
    m_disableSsl = new QCheckBox(form);
    m_disableSsl->setObjectName(u"disableSSLVerification"_s);
    column->addWidget(m_useAccount);
    column->addWidget(m_disableSsl);
    m_warning = new QLabel(form);
    m_warning->setObjectName(u"securityWarning"_s);
    m_warning->setWordWrap(true);
    QPalette warningPalette = m_warning->palette();
    warningPalette.setColor(QPalette::WindowText, QColor(0xe6, 0x7e, 0x22));
    m_warning->setPalette(warningPalette);
    column->addWidget(m_warning);
    // The account fields share one widget with their error labels, so updateHints() can hide them
    // together. Hiding keeps their texts, and workingConnection() still copies them.
    m_accountBox = new QWidget(form);
    auto *account = new QVBoxLayout(m_accountBox);
    account->setContentsMargins(0, 14, 0, 0);
    m_userName = newConnectionField(u"userName"_s, m_accountBox);
    m_userNameError = newConnectionErrorLabel(u"userNameError"_s, m_accountBox);
    m_password = newConnectionField(u"password"_s, m_accountBox);
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordError = newConnectionErrorLabel(u"passwordError"_s, m_accountBox);
    account->addWidget(m_userName);
    account->addWidget(m_userNameError);
    account->addSpacing(14);
    account->addWidget(m_password);
    account->addWidget(m_passwordError);
    column->addWidget(m_accountBox);
    column->addSpacing(14);
    auto *buttons = new QHBoxLayout;
    m_test = new QPushButton(form);
    m_test->setObjectName(u"testConnection"_s);
    m_saveButton = new QPushButton(form);
    m_saveButton->setObjectName(u"save"_s);
    buttons->addStretch(1);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    m_displayName->setText(m_working.displayName);
    m_address->setText(m_working.remoteAddress);
    m_userName->setText(m_working.userName);
    m_password->setText(m_working.password);
    m_useAccount->setChecked(m_working.useAccount);
    m_disableSsl->setChecked(m_working.disableSSLVerification);
    // Taken after the fields are filled and read back from the widgets, so reject() later compares
    // like with like.
    m_startValues = fieldValues();

    for (QLineEdit *field : { m_displayName, m_address, m_userName, m_password }) {
        // textEdited comes only from the user's input, so a text set by code does not mark a field
        // as touched. textChanged, connected below, comes for both, so either kind of change takes
        // back a passed test.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (!m_touched.contains(field))
                m_touched << field;
            updateHints();
        });
        connect(field, &QLineEdit::textChanged, this, [this] {
            // A passed test speaks for the values it was made with only.
            m_testPassed = false;
            updateHints();
        });
    }
    connect(m_useAccount, &QCheckBox::toggled, this, [this](bool on) {
        m_working.useAccount = on;
        updateHints();
    });
    connect(m_disableSsl, &QCheckBox::toggled, this, [this](bool on) {
        m_working.disableSSLVerification = on;
        updateHints();
    });
    const auto touchAll = [this] {
        m_allTouched = true;
        updateHints();
    };
    // Qt runs slots in the order they were connected, so the hints for empty fields show before
    // the test or the save starts.
    connect(m_test, &QPushButton::clicked, this, touchAll);
    connect(m_saveButton, &QPushButton::clicked, this, touchAll);
    connect(m_test, &QPushButton::clicked, this, [this] { QCoro::connect(testConnection(), this, [] {}); });
    // The constructor's parameter is also called save, so the method has to be named through this.
    // A slot cannot await, so the task is handed to QCoro::connect with an empty callback.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(this->save(), this, [] {}); });
    updateTexts();
    resize(400, 520);
}

void NewConnectionDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QDialog::changeEvent(event);
}

// Ends with updateHints(), since the hints and warnings are translated texts too and would
// otherwise stay in the former language.
void NewConnectionDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(m_editing ? texts->editConnection() : texts->newConnection());
    m_displayName->setPlaceholderText(texts->displayName());
    m_address->setPlaceholderText(texts->remoteAddress());
    m_userName->setPlaceholderText(texts->userName());
    m_password->setPlaceholderText(texts->password());
    m_useAccount->setText(texts->thisConnectionUsesAnAccount());
    m_disableSsl->setText(texts->disableSSLVerification());
    m_test->setText(texts->testConnection());
    m_saveButton->setText(texts->save());
    updateHints();
}

// Derives the hints, the account box and the warnings from the widgets' present state, so it can
// run after any change. In a new form no hint shows at first; typing "a" into a field and deleting
// it brings up that field's hint, and pressing test or save brings up the hint of each empty
// field.
void NewConnectionDialog::updateHints()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString required = texts->thisFieldIsRequired();
    const auto hint = [&](QLabel *label, QLineEdit *field) {
        const bool missing = field->text().isEmpty() && (m_allTouched || m_touched.contains(field));
        label->setText(missing ? required : QString());
        label->setVisible(missing);
    };
    hint(m_displayNameError, m_displayName);
    hint(m_addressError, m_address);
    hint(m_userNameError, m_userName);
    hint(m_passwordError, m_password);
    m_accountBox->setVisible(m_useAccount->isChecked());
    // The warnings only inform: neither testConnection() nor save() looks at them. When both
    // apply, a blank line separates them.
    const connectionrules::SecurityWarnings warnings
        = connectionrules::securityWarnings(m_address->text(), m_useAccount->isChecked(), m_disableSsl->isChecked());
    QStringList lines;
    if (warnings.plainHttpLogin)
        lines << texts->connectionPlainHttpWarning();
    if (warnings.certificateUnchecked)
        lines << texts->connectionCertificateUncheckedWarning();
    m_warning->setText(lines.join(u"\n\n"_s));
    m_warning->setVisible(!lines.isEmpty());
}

// Starts from m_working and not from an empty connection, so what the form does not show, such as
// what a passed test wrote there, is carried into the saved connection.
ConnectionInfo NewConnectionDialog::workingConnection() const
{
    ConnectionInfo connection = ConnectionInfo::copy(m_working);
    connection.displayName = m_displayName->text();
    connection.remoteAddress = m_address->text();
    connection.userName = m_userName->text();
    connection.password = m_password->text();
    connection.useAccount = m_useAccount->isChecked();
    connection.disableSSLVerification = m_disableSsl->isChecked();
    return connection;
}

// Runs in up to two steps: for a connection with an account it first asks how the server requests
// a login, and only then sends the version request with the connection. Each way out hides the
// loading dialog before a message is shown.
QCoro::Task<> NewConnectionDialog::testConnection()
{
    QPointer<NewConnectionDialog> self(this);
    newConnectionLog(u"click_test_connection"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString title = texts->connectionTest();
    const QString passedText = texts->successfullyConnected();
    const QString failedText = texts->failedToConnect();
    // The values are copied once, so the login probe, the version request and the message text
    // speak of the same connection even if a field changes meanwhile.
    ConnectionInfo probed = workingConnection();
    const QString notRclone = texts->connectionNoRcloneLogin(probed.remoteAddress);
    showLoadingDialog();
    // The login goes only to a server that asks for it the way rclone does. Nothing listening gets the
    // probe's own message below.
    auto login = rcloneprobe::LoginRequest::rcloneLogin;
    // Without an account this step is skipped and login keeps its starting value, which passes the
    // check below.
    if (probed.useAccount)
        login = co_await rcloneprobe::loginRequest(probed.remoteAddress, probed.disableSSLVerification);
    // The loading dialog is hidden even when this dialog is gone, or it would stay up with nobody
    // left to close it.
    if (!self) {
        hideLoadingDialog();
        co_return;
    }
    if (login == rcloneprobe::LoginRequest::otherAnswer || login == rcloneprobe::LoginRequest::noAnswer) {
        hideLoadingDialog();
        m_testPassed = false;
        // Chosen before the co_await: GCC 12 mishandles a conditional inside a co_await's full expression.
        const QString message = login == rcloneprobe::LoginRequest::otherAnswer ? notRclone : failedText;
        co_await showMessageDialog(title, message);
        co_return;
    }
    const GetVersionResult result = co_await API::getVersion(probed, ViewRef(this));
    // Hidden before the check of self, for the same reason as above.
    hideLoadingDialog();
    if (!self)
        co_return;
    if (result.connected()) {
        m_testPassed = true;
        // Goes into m_working and not into probed, which is a local copy and ends with this
        // coroutine.
        result.applyTo(m_working);
        co_await showMessageDialog(title, passedText);
        co_return;
    }
    m_testPassed = false;
    // rclone's refusal in the user's words; its own answer is quoted, not shown as the whole message.
    QString failure = result.message.value_or(failedText);
    // With success set, 401 gives the text about the login, and another code, say 403, gives the
    // refusal text with that code and the trimmed answer. Without success the result's own message
    // stands, or the general text if it has none.
    if (result.success && result.statusCode == 401)
        failure = texts->connectionTestUnauthorized();
    else if (result.success)
        failure = texts->connectionTestRefused(result.statusCode, result.answer.trimmed());
    co_await showMessageDialog(title, failure);
}

// The checks run from cheap to costly and each failure shows its message and leaves the dialog
// open with its values. Since m_testPassed starts false, an edit that changes nothing but the name
// needs a passed test as well.
QCoro::Task<> NewConnectionDialog::save()
{
    QPointer<NewConnectionDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString title = texts->saveError();
    if (!m_testPassed) {
        co_await showMessageDialog(title, texts->testConnectionMustBeSuccessful());
        co_return;
    }
    // What is checked here is what gets stored: the copy is not read again from the fields after a
    // wait.
    const ConnectionInfo connection = workingConnection();
    if (connection.displayName.isEmpty()) {
        co_await showMessageDialog(title, texts->displayNameRequired());
        co_return;
    }
    ConnectionController &controller = ConnectionController::instance();
    // Stays empty for a new connection, so no name is exempt from the duplicate check.
    const std::optional<QString> originalName
        = m_editing ? std::optional<QString>(m_editing->displayName) : std::nullopt;
    if (connectionrules::isDuplicateDisplayName(connection.displayName, controller.connections(),
                                                controller.internalConnection(), originalName)) {
        co_await showMessageDialog(title, texts->displayNameExists());
        co_return;
    }
    const QString notFound = texts->connectionToEditNotFound(m_editing ? m_editing->displayName : QString());
    if (m_editing) {
        // The connection is handed over as it was when the dialog opened, together with its new
        // values. False means there was nothing to replace, and the dialog then stays open.
        const bool edited = co_await controller.editConnection(*m_editing, connection);
        if (!self)
            co_return;
        if (!edited) {
            co_await showMessageDialog(title, notFound);
            co_return;
        }
    } else {
        // Calling an empty std::function throws, so a dialog made without a callback simply closes
        // as accepted.
        if (m_save)
            co_await m_save(connection);
        if (!self)
            co_return;
    }
    // accept() does not pass through reject(), so the saved values raise no question about
    // dropping them.
    accept();
}

// The choices become "0" or "1", so one list comparison covers texts and boxes alike. The order
// has to be the same at each call, which holds because both sides come from here.
QStringList NewConnectionDialog::fieldValues() const
{
    return { m_displayName->text(),
             m_address->text(),
             m_userName->text(),
             m_password->text(),
             QString::number(m_useAccount->isChecked()),
             QString::number(m_disableSsl->isChecked()) };
}

// Compares with the opening values and not with a changed flag: a name altered from "Home" to
// "Home2" and back again closes without a question.
void NewConnectionDialog::reject()
{
    // Values typed and not saved are dropped only when the user says so.
    if (!m_startValues.isEmpty() && fieldValues() != m_startValues) {
        MessageBox::askToDropEdits(this, AppLocalizations::of(this)->formDiscardUnsavedChanges(), [this] {
            // Empty start values turn the check off, so a further reject() goes straight through.
            // The base method is named explicitly, as the virtual call would come back to this
            // override.
            m_startValues.clear();
            QDialog::reject();
        });
        return;
    }
    QDialog::reject();
}
