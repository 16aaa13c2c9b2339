/*
 * Shows and edits the web server's settings, and starts or stops the server from them. Input goes
 * to SettingsController first; applyConfigAndStart() then reads the stored values back and hands
 * them to the WebServer singleton, so storing has to come before starting. The handlers end in
 * refresh(), which derives the status, notice and visible controls from the stored settings and
 * the running server together; only the user name, which none of these show, skips it. The
 * server's running notifier leads to refresh() as well.
 */
#include "view/settings/WebServerSettings.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/secure/AppLockPassword.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/settings/SettingsCommon.h"
#include "web_server/WebServer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed colours for the states that should stand out; the other states take their colour from the
// current theme in refresh().
const QColor webRunningGreen(0x4C, 0xAF, 0x50);
const QColor webRemoteOrange(0xFF, 0x98, 0x00);

void webColour(QLabel *label, const QColor &colour)
{
    // Starts from the label's own palette and replaces only the text role, so its other colours
    // stay as they are.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

// A small line whose colour carries a state (running, remote access): not a caption, whose colour the
// theme fixes.
QLabel *webStateLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont small = label->font();
    // A font of 10 points becomes 9. This needs a font sized in points, since pointSizeF() is -1
    // for one sized in pixels.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    label->setContentsMargins(24, 0, 0, 0);
    return label;
}

QLabel *webFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing the format, so a text that looks like markup is shown
    // as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

bool WebServerSettings::applyConfigAndStart()
{
    const SettingsState &state = SettingsController::instance().state();
    WebServer &server = WebServer::instance();
    // The values are matched by position: enabled, port, user name, password, remote access.
    // Swapping the two strings or the two flags would still compile.
    server.setConfig({ state.webServerEnabled, state.webServerPort, state.webServerUsername, state.webServerPassword,
                       state.webServerAllowRemoteAccess });
    // The new configuration has to be set before this call, so that the restart uses it.
    return server.restart();
}

WebServerSettings::WebServerSettings(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"WebServerSettings"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const SettingsState &state = SettingsController::instance().state();

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_enabled = new QCheckBox(texts->webServerEnable(), content);
    m_enabled->setObjectName(u"webServerEnabled"_s);
    m_enabled->setChecked(state.webServerEnabled);
    // The signal is clicked, not toggled: it comes only from the user, so the setChecked() calls
    // here and in refresh() do not start or stop the server.
    connect(m_enabled, &QCheckBox::clicked, this, &WebServerSettings::onEnabledToggled);
    column->addWidget(m_enabled);
    m_status = webStateLine(content);
    m_status->setObjectName(u"webServerStatus"_s);
    column->addWidget(m_status);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    m_port = new QLineEdit(QString::number(state.webServerPort), content);
    m_port->setObjectName(u"webServerPort"_s);
    m_port->setFixedWidth(100);
    // Lets in digits only and allows an empty field while typing. It sets no upper limit on the
    // number.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_port));
    connect(m_port, &QLineEdit::textEdited, this, &WebServerSettings::onPortEdited);
    fields->addWidget(webFieldLabel(texts->webServerPortLabel(), content), 0, 0);
    fields->addWidget(m_port, 0, 1, Qt::AlignLeft);

    m_username = new QLineEdit(state.webServerUsername, content);
    m_username->setObjectName(u"webServerUsername"_s);
    m_username->setFixedWidth(200);
    // Stored at each edit without a refresh(), since nothing that refresh() shows depends on the
    // user name.
    connect(m_username, &QLineEdit::textEdited, this,
            [](const QString &text) { SettingsController::instance().updateWebServerUsername(text); });
    fields->addWidget(webFieldLabel(texts->webServerUsernameLabel(), content), 1, 0);
    fields->addWidget(m_username, 1, 1, Qt::AlignLeft);

    // A password that a login has already turned into its digest is not shown: the digest is no password.
    const bool digestStored = AppLockPassword::isHashed(state.webServerPassword);
    m_password = new QLineEdit(digestStored ? QString() : state.webServerPassword, content);
    m_password->setObjectName(u"webServerPassword"_s);
    m_password->setFixedWidth(200);
    if (digestStored)
        m_password->setPlaceholderText(texts->webServerPasswordSaved());
    // textEdited fires only for the user's own edits, so a stored digest is left alone until
    // something is typed. The refresh() is needed because the notice depends on whether the
    // password is empty.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) {
        SettingsController::instance().updateWebServerPassword(text);
        refresh();
    });
    m_eye = new QToolButton(content);
    m_eye->setObjectName(u"eyeButton"_s);
    m_eye->setProperty("role", u"iconButton"_s);
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setCursor(Qt::PointingHandCursor);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        updatePasswordEcho();
    });
    // Sets the first echo mode and icon from m_passwordHidden; both the field and the button must
    // exist before this call.
    updatePasswordEcho();
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(4);
    passwordRow->addWidget(m_password);
    passwordRow->addWidget(m_eye);
    passwordRow->addStretch(1);
    fields->addWidget(webFieldLabel(texts->webServerPasswordLabel(), content), 2, 0);
    fields->addLayout(passwordRow, 2, 1);
    fields->setColumnStretch(1, 1);
    column->addLayout(fields);

    m_remote = new QCheckBox(texts->webServerAllowRemoteAccess(), content);
    m_remote->setObjectName(u"webServerAllowRemoteAccess"_s);
    m_remote->setChecked(state.webServerAllowRemoteAccess);
    connect(m_remote, &QCheckBox::clicked, this, &WebServerSettings::onRemoteAccessToggled);
    column->addWidget(m_remote);
    m_remoteNote = webStateLine(content);
    m_remoteNote->setObjectName(u"webServerRemoteNote"_s);
    column->addWidget(m_remoteNote);

    m_notice = SettingsCommon::caption({}, content);
    m_notice->setObjectName(u"webServerNotice"_s);
    column->addWidget(m_notice);

    m_restart = new QPushButton(AppIcons::icon(u"refresh"_s, AppTheme::current().primary), texts->webServerRestart(),
                                content);
    m_restart->setObjectName(u"webServerRestart"_s);
    m_restart->setCursor(Qt::PointingHandCursor);
    connect(m_restart, &QPushButton::clicked, this, [this] {
        // The returned result is not needed here: refresh() asks the server itself whether it
        // runs.
        applyConfigAndStart();
        refresh();
    });
    column->addWidget(m_restart, 0, Qt::AlignLeft);

    m_webUi = SettingsCommon::caption({}, content);
    m_webUi->setObjectName(u"webServerWebUi"_s);
    column->addWidget(m_webUi);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        new TitledBorderContainer(content, texts->webServerTitle(), texts->webServerSubtitle(), true, this));

    // The server may stop or start elsewhere (start-up, a failed restart): the status follows it.
    connect(&WebServer::instance().runningNotifier(), &WebServerRunningNotifier::changed, this,
            &WebServerSettings::refresh);
    // Gives the status, remote note, notice and web interface line their first texts and
    // visibility. It must stay after the creation of every control it uses.
    refresh();
}

void WebServerSettings::onEnabledToggled(bool on)
{
    // Stored first, because applyConfigAndStart() takes the enabled flag from the settings and not
    // from the check box.
    SettingsController::instance().updateWebServerEnabled(on);
    if (on)
        applyConfigAndStart();
    else
        WebServer::instance().stop();
    refresh();
}

void WebServerSettings::onRemoteAccessToggled(bool on)
{
    SettingsController::instance().updateWebServerAllowRemoteAccess(on);
    // While the server is switched off the choice is only stored; the next applyConfigAndStart()
    // picks it up.
    if (SettingsController::instance().state().webServerEnabled)
        applyConfigAndStart();
    refresh();
}

void WebServerSettings::onPortEdited(const QString &text)
{
    bool ok = false;
    // Conversion fails for an empty text and for a number too large for an int, such as
    // 99999999999. Each edit counts, so typing 8080 into an empty field passes on 8, 80, 808 and
    // then 8080.
    const int port = text.toInt(&ok);
    // An emptied field stores nothing: the server keeps the port it has.
    if (ok)
        SettingsController::instance().updateWebServerPort(port);
    refresh();
}

void WebServerSettings::updatePasswordEcho()
{
    m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(
        AppIcons::icon(m_passwordHidden ? u"visibility_off"_s : u"visibility"_s, AppTheme::current().onSurface));
}

// Brings the section in line with the settings and the server. It leaves the port, user name and
// password fields alone, so a call in the middle of typing does not disturb the text or the
// cursor.
void WebServerSettings::refresh()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const SettingsState &state = SettingsController::instance().state();
    const WebServer &server = WebServer::instance();
    const bool running = server.isRunning();
    const AppTheme &theme = AppTheme::current();

    m_enabled->setChecked(state.webServerEnabled);
    m_remote->setChecked(state.webServerAllowRemoteAccess);
    // The port the server really listens on: a new one typed since counts only after a restart.
    m_status->setText(running ? texts->webServerRunningOnPort(server.serverPort()) : texts->webServerStopped());
    webColour(m_status, running ? webRunningGreen : theme.onSurfaceVariant);
    m_remoteNote->setText(state.webServerAllowRemoteAccess ? texts->webServerRemoteOn() : texts->webServerRemoteOff());
    webColour(m_remoteNote, state.webServerAllowRemoteAccess ? webRemoteOrange : theme.onSurfaceVariant);

    // The first matching case wins. The missing password comes first because it explains a stopped
    // server better than the general last case. With the server listening on 8080 and 9000 stored,
    // the status still names 8080 and the notice names 9000. Switched off and stopped, the notice
    // stays empty and is hidden.
    QString notice;
    if (state.webServerEnabled && state.webServerPassword.isEmpty())
        notice = texts->webServerPasswordRequired();
    else if (running && server.serverPort() != state.webServerPort)
        notice = texts->webServerPortAfterRestart(state.webServerPort);
    else if (state.webServerEnabled && !running)
        notice = texts->webServerNotStarted();
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());

    // Depends on the setting, not on the running server, so the button is also there to try again
    // after a failed start.
    m_restart->setVisible(state.webServerEnabled);
    if (running) {
        // The folder is optional and is read only after the test; without one the line says that
        // the web interface was not found.
        const std::optional<QString> folder = WebServer::instance().staticFilesPath();
        m_webUi->setText(folder ? texts->webServerWebUi(*folder) : texts->webServerWebUiNotFound());
    }
    // The text is set only while the server runs, so hiding the line otherwise keeps an outdated
    // folder from showing.
    m_webUi->setVisible(running);
}
