#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "controller/settings/SettingsController.h"
#include "l10n/InterfaceLanguage.h"
#include "support/FakeHttpServer.h"
#include "support/LookShots.h"
#include "support/RunTask.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificate.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/components/SnackBar.h"
#include "view/settings/ChatNotificationsPages.h"
#include "view/settings/EmailNotificationsPage.h"
#include "view/settings/SettingRows.h"
#include "view/settings/WebServerSettings.h"
#include "web_server/WebServer.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fills the settings the way a test case names them: "key=value" pairs for the text settings the pages
// show, plus the switches.
void applySettings(const QStringList &pairs)
{
    SettingsController &settings = SettingsController::instance();
    for (const QString &pair : pairs) {
        const QString key = pair.section(u'=', 0, 0);
        const QString value = pair.section(u'=', 1);
        if (key == u"relay")
            settings.updateEmailServiceType(EmailServiceType::vantrelRelay);
        else if (key == u"host")
            settings.updateSmtpHost(value);
        else if (key == u"port")
            settings.updateSmtpPort(value.toInt());
        else if (key == u"user")
            settings.updateSmtpUsername(value);
        else if (key == u"password")
            settings.updateSmtpPassword(value);
        else if (key == u"from")
            settings.updateSmtpFromAddress(value);
        else if (key == u"to")
            settings.updateNotificationRecipients(value.split(u','));
        else if (key == u"slackApp")
            settings.updateSlackAppToken(value);
        else if (key == u"slackBot")
            settings.updateSlackBotToken(value);
        else if (key == u"slackUser")
            settings.updateSlackUserId(value);
        else if (key == u"discordBot")
            settings.updateDiscordBotToken(value);
        else if (key == u"discordUser")
            settings.updateDiscordUserId(value);
        else if (key == u"discordApp")
            settings.updateDiscordApplicationId(value);
        else if (key == u"telegramToken")
            settings.updateTelegramToken(value);
        else if (key == u"telegramChat")
            settings.updateTelegramChatId(value);
        else
            qFatal("unknown setting in the test table: %s", qPrintable(key));
    }
}

std::unique_ptr<ChatNotificationsPage> makeChatPage(const QString &service)
{
    SettingsController &settings = SettingsController::instance();
    if (service == u"slack") {
        settings.updateSlackNotifyEnabled(true);
        return std::make_unique<SlackNotifications>();
    }
    if (service == u"discord") {
        settings.updateDiscordNotifyEnabled(true);
        return std::make_unique<DiscordNotifications>();
    }
    settings.updateTelegramNotifyEnabled(true);
    return std::make_unique<TelegramNotifications>();
}

// Types into a settings text row as the user does and finishes with Enter.
void typeInto(SettingTextRow *row, const QString &text)
{
    QLineEdit *edit = row->lineEdit();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QStringList chipTexts(QWidget *page)
{
    QStringList texts;
    auto *chips = page->findChild<QWidget *>(u"recipientChips"_s);
    for (QWidget *chip : chips->findChildren<QWidget *>(u"recipientChip"_s, Qt::FindDirectChildrenOnly))
        texts << chip->accessibleName();
    return texts;
}

FakeHttpServer::Response fakeAnswer(int status, const QByteArray &body, int delayMs = 0)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.delayMs = delayMs;
    return response;
}

} // namespace

class tst_NotificationSettingsPages : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    TestCertificate m_certificate;

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void emailTestButtonFollowsTheSettings_data();
    void emailTestButtonFollowsTheSettings();
    void emailSwitchAndServiceChoiceShowTheirSections();
    void recipientChips();
    void emptiedNumberFieldStoresZero_data();
    void emptiedNumberFieldStoresZero();
    void emailTestAgainstLocalServers_data();
    void emailTestAgainstLocalServers();
    void chatTestButtonsFollowTheSettings_data();
    void chatTestButtonsFollowTheSettings();
    void chatTestsAgainstFakeServices_data();
    void chatTestsAgainstFakeServices();
    void tokensAndPasswordsGoToTheSecureStorage();
    void pictures_data();
    void pictures();
};

void tst_NotificationSettingsPages::initTestCase()
{
    m_certificate = TestCertificate::create(m_dir.createDir(u"smtp"_s));
    QVERIFY(m_certificate.isValid());
}

void tst_NotificationSettingsPages::cleanup()
{
    EmailService::setTransport({});
    SlackService::setApiBaseUrl({});
    TelegramService::setApiBaseUrl({});
    DiscordService::setRestBaseUrl(u"https://discord.com/"_s);
    SnackBar::clearShown();
}

void tst_NotificationSettingsPages::emailTestButtonFollowsTheSettings_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("enabled");
    const QStringList smtp { u"host=smtp.example.com"_s, u"port=587"_s,        u"user=me"_s, u"password=pw"_s,
                             u"from=me@example.com"_s,   u"to=a@example.com"_s };
    QTest::newRow("own server, complete") << smtp << true;
    for (const QString &blank : { u"host="_s, u"port=0"_s, u"user="_s, u"password="_s, u"from="_s, u"to="_s })
        QTest::addRow("own server without %s", qPrintable(blank)) << (smtp + QStringList { blank }) << false;
    // A server that takes mail without a login: neither user name nor password.
    QTest::newRow("own server without a login") << (smtp + QStringList { u"user="_s, u"password="_s }) << true;
    QTest::newRow("relay, one recipient, no server") << QStringList { u"relay"_s, u"to=a@example.com"_s } << true;
    QTest::newRow("relay without recipient") << QStringList { u"relay"_s } << false;
}

void tst_NotificationSettingsPages::emailTestButtonFollowsTheSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, enabled);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController::instance().updateNotifyJobCompletion(true);
    EmailNotifications page;
    applySettings(settings);
    auto *button = page.findChild<QPushButton *>(u"sendTestEmail"_s);
    QCOMPARE(button->isEnabled(), enabled);

    // A press that finds the settings incomplete says so and sends nothing.
    if (!enabled) {
        button->setEnabled(true);
        button->click();
        QTRY_COMPARE(SnackBar::shown(),
                     QStringList { u"Please complete SMTP settings and add at least one recipient."_s });
    }
}

void tst_NotificationSettingsPages::emailSwitchAndServiceChoiceShowTheirSections()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    EmailNotifications page;
    page.resize(700, 900);
    page.show();
    auto *smtp = page.findChild<QWidget *>(u"smtpSettings"_s);
    auto *recipients = page.findChild<QLineEdit *>(u"recipientInput"_s);
    QVERIFY(!recipients->isVisible());

    page.findChild<QWidget *>(u"notifyJobCompletion"_s)->findChild<QCheckBox *>()->click();
    QCOMPARE(SettingsController::instance().state().notifyJobCompletion, true);
    QCOMPARE(world.preferences().value(u"vtrel.notifyJobCompletion"_s).toBool(), true);
    QVERIFY(recipients->isVisible());
    QVERIFY(smtp->isVisible());

    page.findChild<QRadioButton *>(u"vantrelRelay"_s)->click();
    QCOMPARE(SettingsController::instance().state().emailServiceType, EmailServiceType::vantrelRelay);
    QVERIFY(!smtp->isVisible());
    page.findChild<QRadioButton *>(u"ownSmtp"_s)->click();
    QVERIFY(smtp->isVisible());
}

void tst_NotificationSettingsPages::recipientChips()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController &settings = SettingsController::instance();
    settings.updateNotifyJobCompletion(true);
    EmailNotifications page;
    page.resize(700, 900);
    page.show();
    auto *input = page.findChild<QLineEdit *>(u"recipientInput"_s);
    auto *add = page.findChild<QToolButton *>(u"addRecipient"_s);

    // Enter takes the text without its blanks.
    QTest::keyClicks(input, u"  b@example.com  "_s);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(settings.state().notificationRecipients, QStringList { u"b@example.com"_s });
    QCOMPARE(input->text(), QString());
    // The add button appends in order.
    QTest::keyClicks(input, u"a@example.com"_s);
    add->click();
    const QStringList both { u"b@example.com"_s, u"a@example.com"_s };
    QCOMPARE(settings.state().notificationRecipients, both);
    QCOMPARE(world.preferences().value(u"vtrel.notificationRecipients"_s).toStringList(), both);
    QCOMPARE(chipTexts(&page), both);
    // The same address again only clears the input; blanks alone do nothing.
    QTest::keyClicks(input, u"a@example.com"_s);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(settings.state().notificationRecipients, both);
    QCOMPARE(input->text(), QString());
    QTest::keyClicks(input, u"   "_s);
    add->click();
    QCOMPARE(settings.state().notificationRecipients, both);

    // A chip's delete button removes that recipient only.
    QWidget *first = page.findChild<QWidget *>(u"recipientChips"_s)
                         ->findChildren<QWidget *>(u"recipientChip"_s, Qt::FindDirectChildrenOnly)
                         .constFirst();
    first->findChild<QToolButton *>(u"removeRecipient"_s)->click();
    QTRY_COMPARE(settings.state().notificationRecipients, QStringList { u"a@example.com"_s });
    QTRY_COMPARE(chipTexts(&page), QStringList { u"a@example.com"_s });
}

void tst_NotificationSettingsPages::emptiedNumberFieldStoresZero_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::newRow("port") << u"smtpPort"_s << u"vtrel.smtpPort"_s;
    QTest::newRow("size") << u"sizeLimit"_s << u"vtrel.notifyOnlyForJobsLargerThan"_s;
}

void tst_NotificationSettingsPages::emptiedNumberFieldStoresZero()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController::instance().updateNotifyJobCompletion(true);
    applySettings({ u"host=smtp.example.com"_s, u"port=587"_s, u"user=me"_s, u"password=pw"_s, u"from=me@example.com"_s,
                    u"to=a@example.com"_s });
    EmailNotifications page;
    page.show();
    auto *row = page.findChild<SettingTextRow *>(field);
    auto *button = page.findChild<QPushButton *>(u"sendTestEmail"_s);
    QVERIFY(button->isEnabled());

    typeInto(row, u"5"_s);
    QCOMPARE(world.preferences().value(key).toInt(), 5);
    typeInto(row, QString());
    QCOMPARE(world.preferences().value(key).toString(), u"0"_s);
    QCOMPARE(row->text(), u"0"_s);
    // Emptied again while 0 is stored: the field still shows 0.
    typeInto(row, QString());
    QCOMPARE(row->text(), u"0"_s);
    QCOMPARE(button->isEnabled(), field != u"smtpPort");
}

void tst_NotificationSettingsPages::emailTestAgainstLocalServers_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("snack");
    QTest::newRow("own server") << false << u"secret"_s << u"Test email sent successfully."_s;
    QTest::newRow("own server, wrong password")
        << false << u"wrong-password"_s
        << u"Failed to send test email: 535: 5.7.8 Authentication credentials invalid"_s;
    QTest::newRow("relay") << true << QString() << u"Test email sent successfully."_s;
    // An empty password stands for a server that takes mail without a login, set up without a user name.
    QTest::newRow("own server without a login") << false << QString() << u"Test email sent successfully."_s;
}

void tst_NotificationSettingsPages::emailTestAgainstLocalServers()
{
    QFETCH(bool, relay);
    QFETCH(QString, password);
    QFETCH(QString, snack);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SmtpTestServer smtp;
    FakeHttpServer relayServer;
    EmailTransport transport;
    if (relay) {
        QVERIFY(relayServer.listen());
        relayServer.setResponse(u"email-relay"_s, fakeAnswer(200, "{}"));
        transport.relayBaseUrl = relayServer.baseUrl();
        applySettings({ u"relay"_s, u"to=first@example.com"_s });
    } else {
        SmtpTestServer::Options options { m_certificate.certificatePath, m_certificate.keyPath };
        options.login = !password.isEmpty();
        QVERIFY(smtp.start(options));
        transport.smtp.caFile = m_certificate.certificatePath;
        applySettings({ u"host=127.0.0.1"_s, u"port="_s + QString::number(smtp.port()),
                        options.login ? u"user=mailer"_s : u"user="_s, u"password="_s + password,
                        u"from=vantrel@example.com"_s, u"to=first@example.com"_s });
    }
    EmailService::setTransport(transport);
    SettingsController::instance().updateNotifyJobCompletion(true);
    EmailNotifications page;
    page.show();
    page.findChild<QPushButton *>(u"sendTestEmail"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown(), QStringList { snack }, 40000);
    if (relay) {
        QCOMPARE(relayServer.requests().size(), 1);
    } else if (password != u"wrong-password"_s) {
        QVERIFY(smtp.waitForMessages(1));
        QCOMPARE(smtp.messages().constFirst().value(u"to"_s).toString(), u"first@example.com"_s);
    }
}

void tst_NotificationSettingsPages::chatTestButtonsFollowTheSettings_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("enabled");
    const QStringList slack { u"slackApp=xapp-1"_s, u"slackBot=xoxb-1"_s, u"slackUser=U1"_s };
    QTest::newRow("slack, complete") << u"slack"_s << slack << true;
    for (const QString &blank : { u"slackApp="_s, u"slackBot="_s, u"slackUser="_s })
        QTest::addRow("slack without %s", qPrintable(blank)) << u"slack"_s << (slack + QStringList { blank }) << false;
    const QStringList discord { u"discordBot=token"_s, u"discordUser=42"_s, u"discordApp=7"_s };
    QTest::newRow("discord, complete") << u"discord"_s << discord << true;
    for (const QString &blank : { u"discordBot="_s, u"discordUser="_s, u"discordApp="_s })
        QTest::addRow("discord without %s", qPrintable(blank))
            << u"discord"_s << (discord + QStringList { blank }) << false;
    QTest::newRow("telegram, empty") << u"telegram"_s << QStringList {} << true;
}

void tst_NotificationSettingsPages::chatTestButtonsFollowTheSettings()
{
    QFETCH(QString, service);
    QFETCH(QStringList, settings);
    QFETCH(bool, enabled);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    std::unique_ptr<ChatNotificationsPage> page = makeChatPage(service);
    page->resize(600, 800);
    page->show();
    applySettings(settings);
    auto *button = page->findChild<QPushButton *>(u"sendTestMessage"_s);
    QCOMPARE(button->isEnabled(), enabled);
    QVERIFY(button->isVisible());

    // Switched off, the page shows only its switch.
    page->findChild<QWidget *>(u"enabled"_s)->findChild<QCheckBox *>()->click();
    QVERIFY(!button->isVisible());
    QVERIFY(!page->findChild<QWidget *>(u"setupGuide"_s)->isVisible());
}

void tst_NotificationSettingsPages::chatTestsAgainstFakeServices_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("secret");

    const QStringList slack { u"slackApp=xapp-app-secret"_s, u"slackBot=xoxb-bot-secret"_s, u"slackUser=U123"_s };
    QTest::newRow("slack, success") << u"slack"_s << slack << u"chat.postMessage"_s << 200
                                    << QByteArray(R"({"ok":true})") << u"Connection Successful! Check your Slack DM."_s
                                    << u"xoxb-bot-secret"_s;
    // A service that quotes the token back does not put it on the screen.
    QTest::newRow("slack, bot token refused")
        << u"slack"_s << slack << u"chat.postMessage"_s << 200
        << QByteArray(R"({"ok":false,"error":"invalid_auth for xoxb-bot-secret"})") << u"invalid_auth for •••"_s
        << u"xoxb-bot-secret"_s;
    const QStringList discord { u"discordBot=discord-secret"_s, u"discordUser=42"_s, u"discordApp=7"_s };
    QTest::newRow("discord, success") << u"discord"_s << discord << u"api/v10/channels/555/messages"_s << 200
                                      << QByteArray("{}") << u"Connection successful! Check your Discord DM."_s
                                      << u"discord-secret"_s;
    QTest::newRow("discord, refused") << u"discord"_s << discord << u"api/v10/channels/555/messages"_s << 401
                                      << QByteArray(R"({"message":"401: Unauthorized discord-secret"})")
                                      << u"401: Unauthorized"_s << u"discord-secret"_s;
    const QStringList telegram { u"telegramToken=123:tg-secret"_s, u"telegramChat=99"_s };
    QTest::newRow("telegram, success") << u"telegram"_s << telegram << u"bot123:tg-secret/sendMessage"_s << 200
                                       << QByteArray(R"({"ok":true})") << u"Telegram test message sent successfully"_s
                                       << u"tg-secret"_s;
    QTest::newRow("telegram, refused")
        << u"telegram"_s << telegram << u"bot123:tg-secret/sendMessage"_s << 400
        << QByteArray(R"({"ok":false,"description":"Bad Request: chat not found for 123:tg-secret"})")
        << u"Telegram send failed:"_s << u"tg-secret"_s;
    QTest::newRow("telegram, blank token")
        << u"telegram"_s << QStringList { u"telegramToken=   "_s, u"telegramChat=99"_s } << QString() << 0
        << QByteArray() << u"Please enter Token / Chat ID first."_s << QString();
}

void tst_NotificationSettingsPages::chatTestsAgainstFakeServices()
{
    QFETCH(QString, service);
    QFETCH(QStringList, settings);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, snack);
    QFETCH(QString, secret);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    FakeHttpServer server;
    QVERIFY(server.listen());
    SlackService::setApiBaseUrl(server.baseUrl());
    TelegramService::setApiBaseUrl(server.baseUrl());
    DiscordService::setRestBaseUrl(server.baseUrl());
    server.setResponse(u"apps.connections.open"_s, fakeAnswer(200, R"({"ok":true,"url":"wss://127.0.0.1:1/socket"})"));
    server.setResponse(u"api/v10/users/@me/channels"_s, fakeAnswer(200, R"({"id":"555"})"));
    if (!path.isEmpty())
        server.setResponse(path, fakeAnswer(status, body, 300));
    server.setResponse(u"api/v10/applications/7/commands"_s, fakeAnswer(200, "[]"));

    std::unique_ptr<ChatNotificationsPage> page = makeChatPage(service);
    applySettings(settings);
    page->show();
    auto *button = page->findChild<QPushButton *>(u"sendTestMessage"_s);
    const QString idleText = button->text();
    button->click();
    if (!path.isEmpty()) {
        // While the answer is on its way the button is busy and a second press sends nothing more.
        QCOMPARE(button->text(), u"Testing..."_s);
        QVERIFY(!button->isEnabled());
        QVERIFY(page->findChild<QWidget *>(u"testSpinner"_s)->isVisible());
        QVERIFY(page->isTesting());
    }
    QTRY_COMPARE_WITH_TIMEOUT(SnackBar::shown().size(), 1, 20000);
    const QString shown = SnackBar::shown().constFirst();
    QVERIFY2(shown.contains(snack), qPrintable(shown));
    if (!secret.isEmpty())
        QVERIFY2(!shown.contains(secret), qPrintable(shown));
    QCOMPARE(button->text(), idleText);
    QVERIFY(button->isEnabled());
    QVERIFY(!page->isTesting());

    int sent = 0;
    for (const FakeHttpServer::Request &request : server.requests())
        sent += request.path.endsWith(path.section(u'/', -1)) ? 1 : 0;
    QCOMPARE(sent, path.isEmpty() ? 0 : 1);
    if (path.isEmpty())
        QVERIFY(server.requests().isEmpty());
    // The Discord page registers the slash commands of its application with the bot token first.
    QStringList registered;
    for (const FakeHttpServer::Request &request : server.requests()) {
        if (request.path.endsWith(u"/commands"_s))
            registered << QString::fromLatin1(request.method) + u' ' + request.path + u' '
                    + QString::fromLatin1(request.headers.value("authorization"));
    }
    const QStringList expectedRegistration = service == u"discord"
        ? QStringList { u"PUT /api/v10/applications/7/commands Bot discord-secret"_s }
        : QStringList {};
    QCOMPARE(registered, expectedRegistration);
}

void tst_NotificationSettingsPages::tokensAndPasswordsGoToTheSecureStorage()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController &settings = SettingsController::instance();
    settings.updateNotifyJobCompletion(true);
    EmailNotifications email;
    SlackNotifications slack;
    DiscordNotifications discord;
    TelegramNotifications telegram;
    const QList<std::pair<QWidget *, QString>> fields {
        { &email, u"smtpPassword"_s },      { &slack, u"slackAppToken"_s },    { &slack, u"slackBotToken"_s },
        { &discord, u"discordBotToken"_s }, { &telegram, u"telegramToken"_s },
    };
    settings.updateSlackNotifyEnabled(true);
    settings.updateDiscordNotifyEnabled(true);
    settings.updateTelegramNotifyEnabled(true);
    for (const auto &[page, name] : fields) {
        auto *row = page->findChild<SettingTextRow *>(name);
        QVERIFY2(row, qPrintable(name));
        QCOMPARE(row->lineEdit()->echoMode(), QLineEdit::Password);
        typeInto(row, u"typed-"_s + name);
    }
    QCOMPARE(settings.state().slackBotToken, u"typed-slackBotToken"_s);
    world.preferences().sync();
    QFile file(world.preferences().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    for (const auto &[page, name] : fields) {
        QVERIFY2(!stored.contains(QByteArray(QByteArray("typed-") + name.toUtf8())), qPrintable(name));
        const QString key = u"vtrel."_s + name;
        QTRY_COMPARE(runTask(world.secure().getString(key), 5000).value_or(std::nullopt), u"typed-"_s + name);
    }
}

void tst_NotificationSettingsPages::pictures_data()
{
    lookshots::addLanguageThemeRows();
}

void tst_NotificationSettingsPages::pictures()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
    if (folder.isEmpty())
        QSKIP("VANTREL_LOOK_SHOTS names no folder");
    QDir().mkpath(folder);
    ViewTestWorld world;
    QVERIFY(world.isReady());
    registerAppFonts();
    InterfaceLanguage::instance().setLocale(language);
    applyAppTheme(
        createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
    SettingsController &settings = SettingsController::instance();
    settings.updateNotifyJobCompletion(true);
    settings.updateSlackNotifyEnabled(true);
    settings.updateDiscordNotifyEnabled(true);
    settings.updateTelegramNotifyEnabled(true);
    settings.updateWebServerEnabled(true);
    applySettings({ u"host=smtp.example.com"_s, u"port=587"_s, u"user=me@example.com"_s, u"password=pw"_s,
                    u"from=me@example.com"_s, u"to=first@example.com,second.recipient@example.org,ops@example.net"_s,
                    u"slackApp=xapp-1"_s, u"slackBot=xoxb-1"_s, u"slackUser=U12345678"_s, u"discordBot=token"_s,
                    u"discordUser=123456789012345678"_s, u"telegramToken=123:abc"_s, u"telegramChat=99"_s });
    const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);
    const auto shoot = [&](QWidget *page, const QString &name) {
        QWidget frame;
        frame.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(16, 16, 16, 16);
        page->setParent(&frame);
        layout->addWidget(page);
        frame.resize(760, 100);
        frame.show();
        frame.resize(760, frame.heightForWidth(760) > 0 ? frame.heightForWidth(760) : frame.sizeHint().height());
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.grab().save(folder + u'/' + name + suffix + u".png"_s));
    };
    shoot(new EmailNotifications, u"email"_s);
    shoot(new SlackNotifications, u"slack"_s);
    shoot(new DiscordNotifications, u"discord"_s);
    shoot(new TelegramNotifications, u"telegram"_s);
    shoot(new WebServerSettings, u"webserver-nopassword"_s);
    settings.updateWebServerPassword(u"pw"_s);
    settings.updateWebServerPort(0 + 18580);
    WebServerSettings::applyConfigAndStart();
    settings.updateWebServerPort(18581);
    shoot(new WebServerSettings, u"webserver-portwaiting"_s);
    WebServer::instance().stop();
    WebServer::instance().setConfig({});
    InterfaceLanguage::instance().setLocale(u"en"_s);
    applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
}

QTEST_MAIN(tst_NotificationSettingsPages)
#include "tst_NotificationSettingsPages.moc"
