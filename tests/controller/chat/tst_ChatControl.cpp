// The chat control connections against fakes on 127.0.0.1 speaking the services' protocols: Slack's Socket
// Mode and Discord's gateway on a QWebSocketServer, the HTTP endpoints and Telegram's long polls on a
// FakeHttpServer. Waits and back-offs run on the test clock.
#include "controller/chat/ChatCommands.h"
#include "controller/chat/DiscordControlService.h"
#include "controller/chat/DiscordGateway.h"
#include "controller/chat/SlackControlService.h"
#include "controller/chat/TelegramControlService.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "model/SettingsState.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/AppLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A WebSocket server on 127.0.0.1 that records the text frames its clients send.
class FakeSocketServer : public QObject
{
public:
    FakeSocketServer()
        : m_server(u"fake"_s, QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = m_server.nextPendingConnection()) {
                client->setParent(this);
                m_clients << client;
                QObject::connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString &text) {
                    m_received << QJsonDocument::fromJson(text.toUtf8()).object();
                    if (onFrame)
                        onFrame(client, m_received.last());
                });
                if (onConnection)
                    onConnection(client);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(u"ws://127.0.0.1:%1/"_s.arg(m_server.serverPort())); }
    QWebSocket *lastClient() const { return m_clients.isEmpty() ? nullptr : m_clients.last().data(); }
    int connections() const { return int(m_clients.size()); }
    const QList<QJsonObject> &received() const { return m_received; }
    static void sendJson(QWebSocket *client, const QJsonObject &object)
    {
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    std::function<void(QWebSocket *)> onConnection;
    std::function<void(QWebSocket *, const QJsonObject &)> onFrame;

private:
    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QList<QJsonObject> m_received;
};

FakeHttpServer::Response jsonAnswer(const QJsonObject &object, int status = 200)
{
    return FakeHttpServer::Response::fromJson(object, status);
}

} // namespace

class tst_ChatControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeHttpServer> m_http;
    SettingsState m_settings;
    QList<bool> m_connected;
    QList<qint64> m_requestTimes; // clock milliseconds of the watched requests
    QStringList m_started;

    ManualClock &clock() { return m_world->clock(); }
    qint64 nowMs() { return clock().nowMsecs(); }
    ChatControlService::SettingsReader reader()
    {
        return [this] { return m_settings; };
    }
    ChatControlService::ConnectedCallback recorder()
    {
        return [this](bool connected) { m_connected << connected; };
    }
    // Until the loop waits on the clock again (nothing of it in flight on the network).
    bool settle()
    {
        return QTest::qWaitFor([this] { return clock().pendingTimers() > 0; }, 10000);
    }
    // Moves the clock on in steps of a second, letting the loop run between steps.
    bool runFor(qint64 seconds, std::function<bool()> idle = {})
    {
        for (qint64 i = 0; i < seconds; ++i) {
            clock().advance(1000);
            if (!settle() || (idle && !QTest::qWaitFor(idle, 10000)))
                return false;
        }
        return true;
    }
    QList<qint64> gapsInSeconds() const
    {
        QList<qint64> gaps;
        for (qsizetype i = 1; i < m_requestTimes.size(); ++i)
            gaps << (m_requestTimes.at(i) - m_requestTimes.at(i - 1)) / 1000;
        return gaps;
    }
    // A Telegram message of the configured user (500) in the configured chat, sent at the clock's second.
    static QJsonObject telegramMessage(const QString &text, std::optional<qint64> sentAt)
    {
        QJsonObject message { { u"chat"_s, QJsonObject { { u"id"_s, 500 }, { u"type"_s, u"private"_s } } },
                              { u"from"_s, QJsonObject { { u"id"_s, 500 } } },
                              { u"text"_s, text } };
        if (sentAt)
            message.insert(u"date"_s, *sentAt);
        return message;
    }
    // Answers getUpdates of each bot with its updates from the asked offset on (an idle poll after a short
    // wait), records the offsets asked as "<bot>:<offset>" and the texts sent. The updates of later are sent
    // while the bot listens: they join the others when the bot first holds a poll open (a timeout above 0).
    // With a page size, an answer brings at most that many updates, as Telegram's own limit would.
    void serveTelegram(QHash<QString, QList<QJsonObject>> *updates, QStringList *asked, QStringList *sent,
                       QHash<QString, QList<QJsonObject>> *later = nullptr, int pageSize = 0)
    {
        m_http->setHandler([updates, asked, sent, later, pageSize](
                               const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            const QString bot = request.path.section(u'/', 1, 1).mid(3).section(u':', 0, 0);
            if (request.path.endsWith(u"/sendMessage"_s)) {
                sent->append(request.json().value(u"text"_s).toString());
                return jsonAnswer({ { u"ok"_s, true } });
            }
            const QUrlQuery query(request.query);
            const qint64 offset = query.queryItemValue(u"offset"_s).toLongLong();
            asked->append(bot + u':' + QString::number(offset));
            if (later && query.queryItemValue(u"timeout"_s).toInt() > 0)
                (*updates)[bot] += later->take(bot);
            QJsonArray result;
            for (const QJsonObject &update : updates->value(bot)) {
                if (update.value(u"update_id"_s).toInteger() >= offset && (pageSize <= 0 || result.size() < pageSize))
                    result.append(update);
            }
            FakeHttpServer::Response response = jsonAnswer({ { u"ok"_s, true }, { u"result"_s, result } });
            if (result.isEmpty())
                response.delayMs = 30; // the long poll's wait, shortened
            return response;
        });
    }
    // Starts the service's loop and answers a flag that turns true when the loop has ended. The flag is shared
    // with the loop, not a local of the test function: after a failed check the function returns while the
    // loop still waits for a poll's answer, which then comes during a later function and would otherwise
    // write into a stack frame that is gone.
    std::shared_ptr<bool> startLoop(TelegramControlService &service)
    {
        auto ended = std::make_shared<bool>(false);
        QCoro::connect(service.start(), this, [ended] { *ended = true; });
        return ended;
    }
    void watch(const QString &pathPart)
    {
        connect(m_http.get(), &FakeHttpServer::requestReceived, this,
                [this, pathPart](const FakeHttpServer::Request &r) {
                    if (r.path.contains(pathPart))
                        m_requestTimes << nowMs();
                });
    }

private:
    // Slack switched on for the user, with the socket as the address its connection call answers.
    void useSlackSocket(const FakeSocketServer &socket, const QString &appToken, const QString &userId)
    {
        m_settings.slackNotifyEnabled = true;
        m_settings.slackAppToken = appToken;
        m_settings.slackBotToken = u"xoxb-secret"_s;
        m_settings.slackUserId = userId;
        m_http->setResponse(u"apps.connections.open"_s,
                            jsonAnswer({ { u"ok"_s, true }, { u"url"_s, socket.url().toString() } }));
        m_http->setResponse(u"/respond"_s, jsonAnswer({}));
    }

    // Telegram switched on for the user 500 in their chat, with the bot token.
    void useTelegram(const QString &token = u"777:secret"_s)
    {
        m_settings.telegramNotifyEnabled = true;
        m_settings.telegramToken = token;
        m_settings.telegramChatId = u"500"_s;
    }
    // A store of offsets with none saved, taking every save.
    static TelegramControlService::OffsetStore freshOffsets()
    {
        TelegramControlService::OffsetStore offsets;
        offsets.load = [](const QString &) { return qint64(0); };
        offsets.save = [](const QString &, qint64) { return true; };
        return offsets;
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        clock();
        m_http = std::make_unique<FakeHttpServer>();
        QVERIFY(m_http->listen());
        SlackService::setApiBaseUrl(m_http->baseUrl());
        DiscordService::setRestBaseUrl(m_http->baseUrl());
        TelegramService::setApiBaseUrl(m_http->baseUrl());
        m_settings = SettingsState();
        m_connected.clear();
        m_requestTimes.clear();
        m_started.clear();
        ChatCommands::reset();
        ChatJobControl control;
        control.connectionJobs = []() -> QCoro::Task<std::optional<QList<Job>>> {
            Job job;
            job.set(Job::id, 1);
            job.set(Job::title, u"Photos"_s);
            co_return QList<Job> { job };
        };
        control.childJobs = [](Job) -> QCoro::Task<QList<Job>> { co_return QList<Job>(); };
        control.runJob = [this](Job job) -> QCoro::Task<bool> {
            m_started << job.get(Job::title).value_or(QString());
            co_return true;
        };
        control.cancelJob = [this](qint64 id) -> QCoro::Task<bool> {
            m_started << u"stop %1"_s.arg(id);
            co_return true;
        };
        ChatCommands::setControl(control);
    }
    void cleanup()
    {
        // Every token of these tests holds the word "secret"; none may reach the log.
        for (const AppLogEntry &entry : AppLogger::instance().entries())
            QVERIFY2(!entry.message.contains(u"secret"_s), qPrintable(entry.message));
        ChatCommands::reset();
        DiscordGateway::setGatewayUrl(QUrl(u"wss://gateway.discord.gg/?v=10&encoding=json"_s));
        m_http.reset();
        m_world.reset();
    }

    // A refused handshake waits 2, 4, 8, 16, 32, 60, 60 s between attempts; the badge flag stays off.
    void slackBacksOff()
    {
        m_settings.slackNotifyEnabled = true;
        m_settings.slackAppToken = u"xapp-secret"_s;
        m_settings.slackBotToken = u"xoxb-secret"_s;
        m_settings.slackUserId = u"U1"_s;
        m_http->setResponse(u"apps.connections.open"_s,
                            jsonAnswer({ { u"ok"_s, false }, { u"error"_s, u"invalid_auth"_s } }));
        watch(u"apps.connections.open"_s);
        SlackControlService service(reader(), recorder());
        service.start();
        QVERIFY(settle());
        QVERIFY(runFor(190));
        QCOMPARE(gapsInSeconds(), (QList<qint64> { 2, 4, 8, 16, 32, 60, 60 }));
        QVERIFY(m_connected.isEmpty());
        QCOMPARE(m_http->requests().first().headers.value("authorization"), QByteArray("Bearer xapp-secret"));
        service.stop();
    }

    // Hello is not acknowledged, every other envelope once; a command of another user is acknowledged and not
    // run, the configured user's runs and its reply goes to the command's response address. A token change
    // reconnects with the new token within 2.5 s; switching Slack off disconnects.
    void slackSocketMode()
    {
        FakeSocketServer socket;
        QVERIFY(socket.listen());
        useSlackSocket(socket, u"xapp-one"_s, u" U1 "_s);
        SlackControlService service(reader(), recorder());
        service.start();
        QTRY_COMPARE(m_connected, QList<bool> { true });
        QTRY_COMPARE(socket.connections(), 1);

        const QString respond = m_http->baseUrl() + u"respond"_s;
        auto slash
            = [&respond](const QString &envelope, const QString &user, const QString &command, const QString &text) {
                  const QJsonObject payload { { u"command"_s, command },
                                              { u"text"_s, text },
                                              { u"response_url"_s, respond },
                                              { u"channel_id"_s, u"C1"_s },
                                              { u"user_id"_s, user } };
                  return QJsonObject { { u"envelope_id"_s, envelope },
                                       { u"type"_s, u"slash_commands"_s },
                                       { u"payload"_s, payload } };
              };
        QWebSocket *client = socket.lastClient();
        FakeSocketServer::sendJson(client, { { u"type"_s, u"hello"_s }, { u"envelope_id"_s, u"h0"_s } });
        FakeSocketServer::sendJson(client, { { u"type"_s, u"events_api"_s }, { u"envelope_id"_s, u"e1"_s } });
        FakeSocketServer::sendJson(client, slash(u"e2"_s, u"U2"_s, u"/stop"_s, u"5"_s));
        FakeSocketServer::sendJson(client, slash(u"e3"_s, u"U1"_s, u"/stop"_s, u"6"_s));
        QTRY_COMPARE(m_http->requestCount(u"/respond"_s), 1);
        QStringList acknowledged;
        for (const QJsonObject &frame : socket.received())
            acknowledged << frame.value(u"envelope_id"_s).toString();
        QCOMPARE(acknowledged, (QStringList { u"e1"_s, u"e2"_s, u"e3"_s }));
        QCOMPARE(m_started, QStringList { u"stop 6"_s });
        QCOMPARE(m_http->requests().last().json().value(u"text"_s).toString(), u"🛑 Stop requested (Job ID: 6)"_s);

        QVERIFY(settle());
        m_settings.slackAppToken = u"xapp-two"_s;
        const qint64 changedAt = nowMs();
        m_http->clearRequests();
        watch(u"apps.connections.open"_s);
        for (int i = 0; i < 40 && m_requestTimes.isEmpty(); ++i) {
            clock().advance(100);
            QVERIFY(settle());
        }
        QCOMPARE(m_requestTimes.size(), 1);
        QVERIFY2(m_requestTimes.first() - changedAt <= 2500,
                 qPrintable(QString::number(m_requestTimes.first() - changedAt)));
        QCOMPARE(m_http->requests().first().headers.value("authorization"), QByteArray("Bearer xapp-two"));
        QTRY_COMPARE(m_connected, (QList<bool> { true, false, true }));
        QTRY_COMPARE(socket.connections(), 2);

        QVERIFY(settle());
        m_settings.slackNotifyEnabled = false;
        QVERIFY(runFor(3));
        QCOMPARE(m_connected, (QList<bool> { true, false, true, false }));
        service.stop();
    }

    // The gateway identifies without any intent, declares the commands once across reconnects, lends itself
    // to the notices while connected, and answers an interaction by deferring and following up.
    void discordGateway()
    {
        FakeSocketServer gateway;
        QVERIFY(gateway.listen());
        DiscordGateway::setGatewayUrl(gateway.url());
        gateway.onConnection = [](QWebSocket *client) {
            FakeSocketServer::sendJson(
                client, { { u"op"_s, 10 }, { u"d"_s, QJsonObject { { u"heartbeat_interval"_s, 45000 } } } });
        };
        gateway.onFrame = [](QWebSocket *client, const QJsonObject &frame) {
            if (frame.value(u"op"_s).toInt() == 2)
                FakeSocketServer::sendJson(
                    client, { { u"op"_s, 0 }, { u"t"_s, u"READY"_s }, { u"s"_s, 1 }, { u"d"_s, QJsonObject() } });
        };
        m_http->setHandler(
            [](const FakeHttpServer::Request &) { return std::optional<FakeHttpServer::Response>(jsonAnswer({})); });
        m_settings.discordNotifyEnabled = true;
        m_settings.discordBotToken = u" bot-secret "_s;
        m_settings.discordUserId = u"42"_s;
        m_settings.discordApplicationId = u"4242"_s;
        DiscordControlService service(reader(), recorder());
        service.start();
        QTRY_COMPARE(m_connected, QList<bool> { true });
        QVERIFY(DiscordService::activeGateway());
        QCOMPARE(gateway.received().size(), 1);
        const QJsonObject identify = gateway.received().first().value(u"d"_s).toObject();
        QCOMPARE(identify.value(u"token"_s).toString(), u"bot-secret"_s);
        QCOMPARE(identify.value(u"intents"_s).toInt(-1), 0);
        QTRY_COMPARE(m_http->requestCount(u"/api/v10/applications/4242/commands"_s), 1);

        // A button press (a message component, type 3) is no command: it gets no answer.
        const QJsonObject component { { u"id"_s, u"6"_s },
                                      { u"token"_s, u"itoken"_s },
                                      { u"application_id"_s, u"4242"_s },
                                      { u"type"_s, 3 },
                                      { u"user"_s, QJsonObject { { u"id"_s, u"42"_s } } },
                                      { u"data"_s, QJsonObject { { u"custom_id"_s, u"start"_s } } } };
        FakeSocketServer::sendJson(
            gateway.lastClient(),
            { { u"op"_s, 0 }, { u"t"_s, u"INTERACTION_CREATE"_s }, { u"s"_s, 2 }, { u"d"_s, component } });
        const QJsonArray options { QJsonObject { { u"name"_s, u"target"_s }, { u"value"_s, u"Photos"_s } } };
        const QJsonObject interaction { { u"id"_s, u"7"_s },
                                        { u"token"_s, u"itoken"_s },
                                        { u"application_id"_s, u"4242"_s },
                                        { u"type"_s, 2 },
                                        { u"user"_s, QJsonObject { { u"id"_s, u"42"_s } } },
                                        { u"data"_s,
                                          QJsonObject { { u"name"_s, u"start"_s }, { u"options"_s, options } } } };
        FakeSocketServer::sendJson(
            gateway.lastClient(),
            { { u"op"_s, 0 }, { u"t"_s, u"INTERACTION_CREATE"_s }, { u"s"_s, 2 }, { u"d"_s, interaction } });
        QTRY_COMPARE(m_http->requestCount(u"/api/v10/webhooks/4242/itoken/messages/@original"_s), 1);
        QCOMPARE(m_http->requestCount(u"/api/v10/interactions/7/itoken/callback"_s), 1);
        QCOMPARE(m_http->requestCount(u"/api/v10/interactions/6/itoken/callback"_s), 0);
        QCOMPARE(m_started, QStringList { u"Photos"_s });

        // The server ends the connection: the loop connects again, and does not declare the commands again.
        gateway.lastClient()->close();
        QTRY_COMPARE(m_connected, (QList<bool> { true, false }));
        QVERIFY(!DiscordService::activeGateway());
        for (int i = 0; i < 40 && m_connected.size() < 3; ++i) {
            clock().advance(500);
            QVERIFY(QTest::qWaitFor(
                [&] { return m_connected.size() >= 3 || (clock().pendingTimers() > 0 && !service.isConnecting()); },
                10000));
        }
        QTRY_COMPARE(m_connected, (QList<bool> { true, false, true }));
        QCOMPARE(gateway.connections(), 2);
        QCOMPARE(m_http->requestCount(u"/api/v10/applications/4242/commands"_s), 1);
        service.stop();
        QCOMPARE(m_connected.last(), false);
        QVERIFY(!DiscordService::activeGateway());
    }

    // A gateway that refuses the identification with close code 4014 is tried again after 2, 4, 8, 16 s.
    void discordClose4014BacksOff()
    {
        FakeSocketServer gateway;
        QVERIFY(gateway.listen());
        DiscordGateway::setGatewayUrl(gateway.url());
        QList<qint64> identifiedAt;
        gateway.onConnection = [](QWebSocket *client) {
            FakeSocketServer::sendJson(
                client, { { u"op"_s, 10 }, { u"d"_s, QJsonObject { { u"heartbeat_interval"_s, 45000 } } } });
        };
        gateway.onFrame = [this, &identifiedAt](QWebSocket *client, const QJsonObject &frame) {
            if (frame.value(u"op"_s).toInt() != 2)
                return;
            identifiedAt << nowMs();
            client->close(QWebSocketProtocol::CloseCode(4014), u"Disallowed intent(s)."_s);
        };
        m_http->setHandler(
            [](const FakeHttpServer::Request &) { return std::optional<FakeHttpServer::Response>(jsonAnswer({})); });
        m_settings.discordNotifyEnabled = true;
        m_settings.discordBotToken = u"bot-secret"_s;
        m_settings.discordUserId = u"42"_s;
        m_settings.discordApplicationId = u"4242"_s;
        DiscordControlService service(reader(), recorder());
        service.start();
        QTRY_COMPARE(identifiedAt.size(), 1);
        // The gateway's heartbeat runs on the clock too: idle means no connection attempt under way.
        QVERIFY(QTest::qWaitFor([&service] { return !service.isConnecting(); }, 10000));
        QVERIFY(runFor(31, [&service] { return !service.isConnecting(); }));
        QList<qint64> gaps;
        for (qsizetype i = 1; i < identifiedAt.size(); ++i)
            gaps << (identifiedAt.at(i) - identifiedAt.at(i - 1)) / 1000;
        QCOMPARE(gaps, (QList<qint64> { 2, 4, 8, 16 }));
        QVERIFY(m_connected.isEmpty());
        QCOMPARE(m_http->requestCount(u"/api/v10/applications/4242/commands"_s), 1);
        service.stop();
    }

    // Services switched off that follow the settings' changes leave no timer waiting while nothing changes, so
    // that an application at rest is not woken every two seconds to read them; told of a change that switches
    // Telegram on, its loop polls at once, and the others read the settings once and wait again.
    void switchedOffServicesWaitForSettingsChanges()
    {
        int reads = 0;
        const ChatControlService::SettingsReader counting = [this, &reads] {
            ++reads;
            return m_settings;
        };
        QHash<QString, QList<QJsonObject>> updates;
        QStringList asked;
        QStringList sent;
        serveTelegram(&updates, &asked, &sent);
        TelegramControlService telegram(counting, recorder(), freshOffsets());
        SlackControlService slack(counting, recorder());
        DiscordControlService discord(counting, recorder());
        const QList<ChatControlService *> services { &telegram, &slack, &discord };
        for (ChatControlService *service : services)
            service->followSettingsChanges();
        const std::shared_ptr<bool> telegramEnded = startLoop(telegram);
        slack.start();
        discord.start();
        QCOMPARE(reads, 3);
        QCOMPARE(clock().pendingTimers(), 0);
        clock().advance(60000);
        QCOMPARE(reads, 3);
        // Two changes told before the loops run again wake each loop once; the second finds no wait left
        // behind by the first.
        for (ChatControlService *service : services) {
            service->settingsChanged();
            service->settingsChanged();
        }
        QTRY_COMPARE(reads, 6);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(reads, 6);
        QCOMPARE(clock().pendingTimers(), 0);

        useTelegram();
        for (ChatControlService *service : services)
            service->settingsChanged();
        QTRY_VERIFY(asked.contains(u"777:0"_s));
        QTRY_VERIFY(telegram.isConnected());
        QVERIFY(!slack.isConnected());
        QVERIFY(!discord.isConnected());
        telegram.stop();
        slack.stop();
        discord.stop();
        QTRY_VERIFY(*telegramEnded);
    }

    // Handled updates stay confirmed across a restart; only the configured user in the configured chat
    // commands; every update moves the offset on.
    void telegramRestartAndSender()
    {
        const QString token = u"777:secret"_s;
        const QJsonObject fromOwner { { u"chat"_s, QJsonObject { { u"id"_s, 500 }, { u"type"_s, u"private"_s } } },
                                      { u"from"_s, QJsonObject { { u"id"_s, 500 } } },
                                      { u"date"_s, nowMs() / 1000 },
                                      { u"text"_s, u"/start Photos"_s } };
        QJsonObject fromMember = fromOwner;
        fromMember.insert(u"from"_s, QJsonObject { { u"id"_s, 501 } });
        QJsonObject otherChat = fromOwner;
        otherChat.insert(u"chat"_s, QJsonObject { { u"id"_s, 999 } });
        const QList<QJsonObject> updates { { { u"update_id"_s, 10 }, { u"message"_s, fromMember } },
                                           { { u"update_id"_s, 11 }, { u"message"_s, otherChat } },
                                           { { u"update_id"_s, 12 }, { u"message"_s, fromOwner } },
                                           { { u"update_id"_s, 13 }, { u"edited_message"_s, fromOwner } } };
        QStringList offsetsAsked;
        m_http->setHandler([&](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (!request.path.endsWith(u"/getUpdates"_s))
                return jsonAnswer({ { u"ok"_s, true } });
            const QUrlQuery query(request.query);
            const qint64 offset = query.queryItemValue(u"offset"_s).toLongLong();
            offsetsAsked << QString::number(offset);
            QJsonArray result;
            // The messages are sent while the bot listens: a poll that asks only for what waits finds none.
            const bool listening = query.queryItemValue(u"timeout"_s).toInt() > 0;
            for (const QJsonObject &update : updates) {
                if (listening && update.value(u"update_id"_s).toInt() >= offset)
                    result.append(update);
            }
            FakeHttpServer::Response response = jsonAnswer({ { u"ok"_s, true }, { u"result"_s, result } });
            if (result.isEmpty())
                response.delayMs = 30; // the long poll's wait, shortened
            return response;
        });
        useTelegram(token);
        QHash<QString, qint64> stored;
        TelegramControlService::OffsetStore offsets;
        offsets.load = [&stored](const QString &bot) { return stored.value(bot); };
        offsets.save = [&stored](const QString &bot, qint64 offset) {
            stored.insert(bot, offset);
            return true;
        };

        {
            TelegramControlService first(reader(), recorder(), offsets);
            const std::shared_ptr<bool> ended = startLoop(first);
            QTRY_VERIFY(offsetsAsked.contains(u"14"_s));
            QCOMPARE(m_started, QStringList { u"Photos"_s });
            QCOMPARE(stored.value(u"777"_s), 14);
            QCOMPARE(m_connected.first(), true);
            QCOMPARE(m_http->requestCount(u"/bot777:secret/sendMessage"_s), 1);
            first.stop();
            QTRY_VERIFY(*ended);
        }
        offsetsAsked.clear();
        TelegramControlService second(reader(), recorder(), offsets);
        const std::shared_ptr<bool> ended = startLoop(second);
        QTRY_VERIFY(offsetsAsked.size() >= 2);
        QCOMPARE(offsetsAsked.first(), u"14"_s);
        QCOMPARE(m_started, QStringList { u"Photos"_s });
        second.stop();
        QTRY_VERIFY(*ended);
    }

    // Telegram keeps a day of messages for a bot nobody polls: what was sent before the bot started listening
    // is confirmed and answered, not run; a message without its time counts as old; a text that is no
    // command gets no answer. A command sent after the start runs.
    void telegramBacklogIsAnsweredNotRun()
    {
        const qint64 startedAt = nowMs() / 1000;
        QHash<QString, QList<QJsonObject>> updates;
        updates[u"777"_s] = {
            { { u"update_id"_s, 20 }, { u"message"_s, telegramMessage(u"/start Photos"_s, startedAt - 3600) } },
            { { u"update_id"_s, 21 }, { u"message"_s, telegramMessage(u"hello"_s, startedAt - 60) } },
            { { u"update_id"_s, 22 }, { u"message"_s, telegramMessage(u"/stop 5"_s, std::nullopt) } },
        };
        QHash<QString, QList<QJsonObject>> later;
        later[u"777"_s] = {
            { { u"update_id"_s, 23 }, { u"message"_s, telegramMessage(u"/start Photos"_s, startedAt + 5) } },
        };
        QStringList asked;
        QStringList sent;
        serveTelegram(&updates, &asked, &sent, &later);
        useTelegram();
        QHash<QString, qint64> stored;
        TelegramControlService::OffsetStore offsets;
        offsets.load = [&stored](const QString &bot) { return stored.value(bot); };
        offsets.save = [&stored](const QString &bot, qint64 offset) {
            stored.insert(bot, offset);
            return true;
        };
        TelegramControlService service(reader(), recorder(), offsets);
        const std::shared_ptr<bool> ended = startLoop(service);
        QTRY_VERIFY(asked.contains(u"777:24"_s));
        QCOMPARE(m_started, QStringList { u"Photos"_s });
        QCOMPARE(stored.value(u"777"_s), 24);
        const QString old = QDateTime::fromSecsSinceEpoch(startedAt - 3600).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QCOMPARE(sent,
                 (QStringList { u"⚠️ Not run: \"/start Photos\" was sent at "_s + old
                                    + u", before Vantrel started listening.\nSend it again to run it."_s,
                                u"⚠️ Not run: \"/stop 5\" was sent at an unknown time, before Vantrel started "
                                u"listening.\nSend it again to run it."_s,
                                u"✅ Started job: Photos"_s }));
        service.stop();
        QTRY_VERIFY(*ended);
    }

    // Listening begins again in more ways than a start: the bot switched off and on again in the settings, and
    // another bot's token; and a backlog may come in more than one answer. What waits at each beginning is
    // answered "Not run" and starts nothing; a command sent once the bot listens again runs.
    void telegramBacklogAtEveryBeginning_data()
    {
        QTest::addColumn<QString>("beginning");
        QTest::newRow("switched off and on") << u"switched"_s;
        QTest::newRow("another bot's token") << u"token"_s;
        QTest::newRow("a backlog in two answers") << u"pages"_s;
    }
    void telegramBacklogAtEveryBeginning()
    {
        QFETCH(QString, beginning);
        const qint64 now = nowMs() / 1000;
        const auto update = [now](qint64 id, const QString &text) {
            return QJsonObject { { u"update_id"_s, id }, { u"message"_s, telegramMessage(text, now) } };
        };
        const QList<QJsonObject> waiting { update(20, u"/start Photos"_s), update(21, u"/stop 5"_s) };
        QHash<QString, QList<QJsonObject>> updates;
        QHash<QString, QList<QJsonObject>> later;
        QStringList asked;
        QStringList sent;
        serveTelegram(&updates, &asked, &sent, &later, beginning == u"pages"_s ? 1 : 0);
        useTelegram();
        TelegramControlService service(reader(), recorder(), freshOffsets());
        QString bot = u"777"_s;
        if (beginning == u"pages"_s)
            updates[bot] = waiting;
        const std::shared_ptr<bool> ended = startLoop(service);
        if (beginning != u"pages"_s) {
            // Listening: the first poll found nothing waiting, the next one is held open.
            QTRY_VERIFY(asked.size() >= 2);
            if (beginning == u"switched"_s) {
                m_settings.telegramNotifyEnabled = false;
                QTRY_COMPARE(m_connected, (QList<bool> { true, false }));
                QVERIFY(settle());
                updates[bot] = waiting;
                m_settings.telegramNotifyEnabled = true;
                clock().advance(ChatControlService::settingsCheckMs);
            } else {
                bot = u"888"_s;
                updates[bot] = waiting;
                m_settings.telegramToken = u"888:secret"_s;
            }
        }
        later[bot] = { update(22, u"/stop 7"_s) };
        QTRY_VERIFY(asked.contains(bot + u":23"_s));
        QCOMPARE(m_started, QStringList { u"stop 7"_s });
        QStringList notRun;
        for (const QString &text : std::as_const(sent)) {
            if (text.startsWith(u"⚠️ Not run: "_s))
                notRun << text.section(u'"', 1, 1);
        }
        QCOMPARE(notRun, (QStringList { u"/start Photos"_s, u"/stop 5"_s }));
        service.stop();
        QTRY_VERIFY(*ended);
    }

    // The backlog is told from the commands sent while the bot listens by when they arrive, not by Telegram's
    // dates against this machine's clock: a clock that runs slow does not run a command sent while nobody
    // listened, and one that runs fast does not refuse a command sent since.
    void telegramBacklogWhateverTheClock_data()
    {
        QTest::addColumn<qint64>("waitingSentAt"); // seconds from the start, by Telegram's clock
        QTest::addColumn<qint64>("laterSentAt");
        QTest::newRow("clock right") << qint64(-60) << qint64(5);
        QTest::newRow("clock slow by half an hour") << qint64(1200) << qint64(1805);
        QTest::newRow("clock fast by half an hour") << qint64(-1860) << qint64(-1795);
        QTest::newRow("clock a day slow") << qint64(86000) << qint64(86405);
    }
    void telegramBacklogWhateverTheClock()
    {
        QFETCH(qint64, waitingSentAt);
        QFETCH(qint64, laterSentAt);
        const qint64 startedAt = nowMs() / 1000;
        QHash<QString, QList<QJsonObject>> updates;
        updates[u"777"_s] = { { { u"update_id"_s, 30 },
                                { u"message"_s, telegramMessage(u"/start Photos"_s, startedAt + waitingSentAt) } } };
        QHash<QString, QList<QJsonObject>> later;
        later[u"777"_s]
            = { { { u"update_id"_s, 31 }, { u"message"_s, telegramMessage(u"/stop 7"_s, startedAt + laterSentAt) } } };
        QStringList asked;
        QStringList sent;
        serveTelegram(&updates, &asked, &sent, &later);
        useTelegram();
        TelegramControlService service(reader(), recorder(), freshOffsets());
        const std::shared_ptr<bool> ended = startLoop(service);
        QTRY_VERIFY(asked.contains(u"777:32"_s));
        QCOMPARE(m_started, QStringList { u"stop 7"_s });
        QStringList notRun;
        for (const QString &text : std::as_const(sent)) {
            if (text.startsWith(u"⚠️ Not run: "_s))
                notRun << text;
        }
        QCOMPARE(notRun.size(), 1);
        QVERIFY2(notRun.first().startsWith(u"⚠️ Not run: \"/start Photos\" was sent at "_s),
                 qPrintable(notRun.first()));
        service.stop();
        QTRY_VERIFY(*ended);
    }

    // A confirmed offset that the store does not take is logged once and still holds for this run: going to
    // another bot and back asks from it, not from the stored one, and nothing runs twice.
    void telegramOffsetWriteFailureBringsNothingBack()
    {
        QHash<QString, QList<QJsonObject>> updates;
        QHash<QString, QList<QJsonObject>> later;
        later[u"777"_s] = { { { u"update_id"_s, 12 },
                              { u"message"_s, telegramMessage(u"/start Photos"_s, nowMs() / 1000 + 3600) } } };
        QStringList asked;
        QStringList sent;
        serveTelegram(&updates, &asked, &sent, &later);
        useTelegram();
        int writes = 0;
        TelegramControlService::OffsetStore offsets;
        offsets.load = [](const QString &) { return qint64(0); };
        offsets.save = [&writes](const QString &, qint64) {
            ++writes;
            return false;
        };
        TelegramControlService service(reader(), recorder(), offsets);
        const std::shared_ptr<bool> ended = startLoop(service);
        QTRY_VERIFY(asked.contains(u"777:13"_s));
        QCOMPARE(m_started, QStringList { u"Photos"_s });
        m_settings.telegramToken = u"888:secret"_s;
        QTRY_VERIFY(asked.contains(u"888:0"_s));
        m_settings.telegramToken = u"777:secret"_s;
        const qsizetype switchedBack = asked.size();
        auto askedAgain = [&asked, switchedBack] {
            QStringList again;
            for (const QString &entry : asked.mid(switchedBack)) {
                if (entry.startsWith(u"777:"_s))
                    again << entry;
            }
            return again;
        };
        QTRY_VERIFY(askedAgain().size() >= 2);
        QCOMPARE(askedAgain().first(), u"777:13"_s);
        QCOMPARE(m_started, QStringList { u"Photos"_s });
        QCOMPARE(writes, 1);
        int warnings = 0;
        for (const AppLogEntry &entry : AppLogger::instance().entries())
            warnings += entry.message.contains(u"update offset of bot 777 could not be stored"_s) ? 1 : 0;
        QCOMPARE(warnings, 1);
        service.stop();
        QTRY_VERIFY(*ended);
    }

    // Slack delivers an envelope again when its acknowledgement went missing: after a reconnect the same
    // envelope is acknowledged again but its command does not run twice.
    void slackRedeliveryRunsOnce()
    {
        FakeSocketServer socket;
        QVERIFY(socket.listen());
        useSlackSocket(socket, u"xapp-secret"_s, u"U1"_s);
        SlackControlService service(reader(), recorder());
        service.start();
        QTRY_COMPARE(socket.connections(), 1);
        QTRY_COMPARE(m_connected, QList<bool> { true });
        const QString respond = m_http->baseUrl() + u"respond"_s;
        auto slash = [&respond](const QString &envelope, const QString &text, int attempt) {
            const QJsonObject payload { { u"command"_s, u"/stop"_s },
                                        { u"text"_s, text },
                                        { u"response_url"_s, respond },
                                        { u"channel_id"_s, u"C1"_s },
                                        { u"user_id"_s, u"U1"_s } };
            return QJsonObject { { u"envelope_id"_s, envelope },
                                 { u"type"_s, u"slash_commands"_s },
                                 { u"retry_attempt"_s, attempt },
                                 { u"payload"_s, payload } };
        };
        FakeSocketServer::sendJson(socket.lastClient(), slash(u"e7"_s, u"8"_s, 0));
        QTRY_COMPARE(m_http->requestCount(u"/respond"_s), 1);

        socket.lastClient()->close();
        QTRY_COMPARE(m_connected, (QList<bool> { true, false }));
        for (int i = 0; i < 40 && socket.connections() < 2; ++i) {
            clock().advance(500);
            QVERIFY(settle());
        }
        QTRY_COMPARE(socket.connections(), 2);
        QTRY_COMPARE(m_connected, (QList<bool> { true, false, true }));
        FakeSocketServer::sendJson(socket.lastClient(), slash(u"e7"_s, u"8"_s, 1));
        FakeSocketServer::sendJson(socket.lastClient(), slash(u"e8"_s, u"9"_s, 0));
        QTRY_COMPARE(m_http->requestCount(u"/respond"_s), 2);
        QStringList acknowledged;
        for (const QJsonObject &frame : socket.received())
            acknowledged << frame.value(u"envelope_id"_s).toString();
        QCOMPARE(acknowledged, (QStringList { u"e7"_s, u"e7"_s, u"e8"_s }));
        QCOMPARE(m_started, (QStringList { u"stop 8"_s, u"stop 9"_s }));
        service.stop();
    }

    // An answer other than 200 is asked again after 2, 4, 8, 16, 32, 60, 60 s, not at once.
    void telegramRefusedPollBacksOff()
    {
        m_http->setResponse(u"/bot777:secret/getUpdates"_s, jsonAnswer({ { u"ok"_s, false } }, 401));
        watch(u"getUpdates"_s);
        useTelegram();
        TelegramControlService service(reader(), recorder(), {});
        const std::shared_ptr<bool> ended = startLoop(service);
        QVERIFY(settle());
        QVERIFY(runFor(190));
        QCOMPARE(gapsInSeconds(), (QList<qint64> { 2, 4, 8, 16, 32, 60, 60 }));
        QVERIFY(!m_connected.contains(true));
        service.stop();
        clock().advance(60000);
        QTRY_VERIFY(*ended);
    }

    // A loop in its back-off pause, or waiting for the settings, ends as soon as its service stops or goes,
    // without the clock moving on: nothing of it is left waiting for a time that nobody will follow.
    void loopEndsWithItsService_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("back-off, stopped") << true << false;
        QTest::newRow("back-off, gone") << true << true;
        QTest::newRow("switched off, stopped") << false << false;
        QTest::newRow("switched off, gone") << false << true;
    }
    void loopEndsWithItsService()
    {
        QFETCH(bool, switchedOn);
        QFETCH(bool, destroyed);
        m_http->setResponse(u"/bot777:secret/getUpdates"_s, jsonAnswer({ { u"ok"_s, false } }, 401));
        watch(u"getUpdates"_s);
        m_settings.telegramNotifyEnabled = switchedOn;
        m_settings.telegramToken = u"777:secret"_s;
        m_settings.telegramChatId = u"500"_s;
        auto service
            = std::make_unique<TelegramControlService>(reader(), recorder(), TelegramControlService::OffsetStore {});
        const std::shared_ptr<bool> ended = startLoop(*service);
        QVERIFY(settle());
        QCOMPARE(m_requestTimes.size(), switchedOn ? 1 : 0);
        if (destroyed)
            service.reset();
        else
            service->stop();
        QTRY_VERIFY(*ended);
    }
};

QTEST_GUILESS_MAIN(tst_ChatControl)
#include "tst_ChatControl.moc"
