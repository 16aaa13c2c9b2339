#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "util/WindowControl.h"
#include "util/comm/CommClient.h"
#include "util/comm/CommSecret.h"
#include "util/comm/CommServer.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString key = u"k3y9secret"_s;

class FakeWindow : public WindowControl
{
public:
    FakeWindow() { WindowControl::install(this); }
    ~FakeWindow() override { WindowControl::install(nullptr); }
    bool isVisible() const override { return visible; }
    void show() override { ++shown; }
    void showAndFocusForLaunch(const QString &startupToken) override
    {
        tokens << startupToken;
        WindowControl::showAndFocusForLaunch(startupToken);
    }

    bool visible = false;
    int shown = 0;
    // The startup token of each activation.
    QStringList tokens;
};

// A hand-driven peer, so the test sees the exact bytes on the wire.
class RawPeer
{
public:
    explicit RawPeer(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Everything received until the text appears (or 5 s pass).
    QByteArray readUntil(const QByteArray &needle)
    {
        static_cast<void>(QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains(needle);
            },
            5000));
        return received;
    }
    // Logs in as window 2 with the right key; the server's number for this window, or -1.
    int logIn(CommServer &server)
    {
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        send("auth_key:2:" + key.toLatin1() + "\n");
        if (!loggedIn.wait(5000))
            return -1;
        return loggedIn.at(0).at(0).toInt();
    }
    bool waitClosed()
    {
        static_cast<void>(
            QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
};

// Asks the window whether jobs run; the answer lands in response once it comes. The task starts at
// once and must be kept until the answer is in.
QCoro::Task<> askInto(CommServer *server, int client, std::optional<CommResponse> *response)
{
    *response = co_await server->sendMessageAndReceiveResponse(client);
}

std::unique_ptr<CommServer> startedServer(quint16 port = 0)
{
    auto server = std::make_unique<CommServer>(port);
    server->setAuthKey(key);
    const auto started = runTask(server->start(), 5000);
    if (!started || !*started)
        return {};
    return server;
}

} // namespace

class tst_CommLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void login_data()
    {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("good key") << ("auth_key:3:" + key.toLatin1() + "\n") << true;
        QTest::newRow("wrong key") << QByteArrayLiteral("auth_key:3:nope\n") << false;
        QTest::newRow("non-numeric id") << ("auth_key:x3:" + key.toLatin1() + "\n") << false;
        QTest::newRow("missing part") << QByteArrayLiteral("auth_key:3\n") << false;
        QTest::newRow("empty key") << QByteArrayLiteral("auth_key:3:\n") << false;
        QTest::newRow("extra part") << ("auth_key:3:" + key.toLatin1() + ":x\n") << false;
    }

    void login()
    {
        QFETCH(QByteArray, login);
        QFETCH(bool, accepted);
        auto server = startedServer();
        QVERIFY(server);
        QSignalSpy loggedIn(server.get(), &CommServer::clientLoggedIn);

        RawPeer peer(server->port());
        QVERIFY(peer.connected);
        peer.send(login);
        if (accepted) {
            QVERIFY(loggedIn.wait(5000));
            QCOMPARE(loggedIn.at(0).at(1).toInt(), 3);
            QCOMPARE(server->getClients().size(), 1);
            // Served once logged in.
            peer.send("visible_window_count\n");
            QVERIFY(peer.readUntil("\n").endsWith("1\n"));
        } else {
            QVERIFY(peer.waitClosed());
            QCOMPARE(peer.received, QByteArrayLiteral("auth_failed\n"));
            QVERIFY(loggedIn.isEmpty());
            QTRY_COMPARE(server->clientCount(), 0);
        }
    }

    void serverWithNoKeyLetsNobodyIn()
    {
        CommServer server(0);
        QVERIFY(*runTask(server.start(), 5000));
        RawPeer peer(server.port());
        peer.send("auth_key:1:\n");
        QVERIFY(peer.waitClosed());
        QCOMPARE(peer.received, QByteArrayLiteral("auth_failed\n"));
    }

    void noServiceBeforeLogin()
    {
        FakeWindow window;
        window.visible = true;
        auto server = startedServer();
        RawPeer peer(server->port());
        peer.send("visible_window_count\n");
        // Time passes on purpose: no answer may come before the login.
        QTest::qWait(200);
        QVERIFY(peer.socket.readAll().isEmpty());
        QCOMPARE(server->clientCount(), 1);
    }

    void messagesBackToBackStayApart()
    {
        FakeWindow window;
        auto server = startedServer();
        QSignalSpy loggedIn(server.get(), &CommServer::clientLoggedIn);
        RawPeer peer(server->port());
        // The login and a question in one write: both must be read.
        peer.send("auth_key:1:" + key.toLatin1() + "\nvisible_window_count\n");
        QCOMPARE(peer.readUntil("\n"), QByteArrayLiteral("1\n"));
        QCOMPARE(loggedIn.size(), 1);

        // The other way: two messages to a CommClient in one write are two messages.
        QTcpServer fakeMain;
        QVERIFY(fakeMain.listen(QHostAddress::LocalHost));
        CommClient client(u"localhost"_s, fakeMain.serverPort(), 0);
        QList<int> exits;
        client.setExitHandler([&](int code) { exits << code; });
        runTask(client.connect(key), 5000);
        QTRY_VERIFY(fakeMain.hasPendingConnections());
        QTcpSocket *toClient = fakeMain.nextPendingConnection();
        toClient->write("show_window\nterminate\n");
        QTRY_COMPARE(exits, QList<int> { 0 });
        QCOMPARE(window.shown, 1);
    }

    void partialMessageWaitsForItsEnd()
    {
        CommFrameReader reader;
        QCOMPARE(reader.feed("has_jobs"), QStringList());
        QCOMPARE(reader.feed("_running\n  \nyes\r\nno"), (QStringList { u"has_jobs_running"_s, u"yes"_s }));
        QCOMPARE(reader.feed("\n"), QStringList { u"no"_s });
    }

    void questionEndsWhenWindowGoes()
    {
        auto server = startedServer();
        auto peer = std::make_unique<RawPeer>(server->port());
        const int client = peer->logIn(*server);
        QVERIFY(client >= 0);

        std::optional<CommResponse> response;
        auto task = askInto(server.get(), client, &response);
        peer->readUntil("has_jobs_running\n");
        const auto second = runTask(server->sendMessageAndReceiveResponse(client), 1000);
        QVERIFY(second && !second->ok());
        QCOMPARE(second->error, u"A pending response already exists for client "_s + QString::number(client));

        peer.reset();
        QTRY_VERIFY(response.has_value());
        QVERIFY(!response->ok());
        QVERIFY(server->getClients().isEmpty());
        const auto gone = runTask(server->sendMessageAndReceiveResponse(client), 1000);
        QCOMPARE(gone->error, u"Client "_s + QString::number(client) + u" not found"_s);
    }

    // A question still open when the server goes ends at once, as failed: nobody is left waiting for an
    // answer that can no longer come.
    void questionEndsWhenServerGoes()
    {
        auto server = startedServer();
        RawPeer peer(server->port());
        const int client = peer.logIn(*server);
        QVERIFY(client >= 0);

        std::optional<CommResponse> response;
        auto task = askInto(server.get(), client, &response);
        peer.readUntil("has_jobs_running\n");
        server.reset();
        QVERIFY(response.has_value());
        QVERIFY(!response->ok());
    }

    // The ending of a question must reach its waiter even when deferred deletes are flushed before
    // the queued wake-up is delivered, as QTest::qWait and nested event loops do.
    void endingSurvivesFlushedDeferredDeletes()
    {
        ScopedManualClock clock;
        auto server = startedServer();
        RawPeer peer(server->port());
        const int client = peer.logIn(*server);
        QVERIFY(client >= 0);

        std::optional<CommResponse> response;
        auto task = askInto(server.get(), client, &response);
        peer.readUntil("has_jobs_running\n");
        clock->advance(CommServer::responseTimeoutMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(response.has_value(), 2000);
        QCOMPARE(response->error, u"No response from client "_s + QString::number(client));
    }

    void questionTimesOut()
    {
        ScopedManualClock clock;
        auto server = startedServer();
        RawPeer peer(server->port());
        const int client = peer.logIn(*server);
        QVERIFY(client >= 0);

        std::optional<CommResponse> response;
        auto task = askInto(server.get(), client, &response);
        peer.readUntil("has_jobs_running\n");
        clock->advance(CommServer::responseTimeoutMs - 1);
        QVERIFY(!response);
        clock->advance(1);
        QTRY_VERIFY(response.has_value());
        QVERIFY(!response->ok());
        // The window is still there, and a new question may be asked.
        std::optional<CommResponse> next;
        auto again = askInto(server.get(), client, &next);
        peer.readUntil("has_jobs_running\nhas_jobs_running\n");
        peer.send("no\n");
        QTRY_VERIFY(next.has_value());
        QCOMPARE(next->text, u"no"_s);
    }

    void clientAnswersAndAsks()
    {
        FakeWindow window;
        window.visible = true;
        auto server = startedServer();
        QSignalSpy loggedIn(server.get(), &CommServer::clientLoggedIn);
        CommClient client(u"localhost"_s, server->port(), 0);
        client.setWindowId(4);
        runTask(client.connect(key), 5000);
        QVERIFY(loggedIn.wait(5000));
        QCOMPARE(loggedIn.at(0).at(1).toInt(), 4);
        const int number = server->getClients().value(0);

        auto answer = runTask(server->sendMessageAndReceiveResponse(number), 5000);
        QCOMPARE(answer->text, u"unknown"_s);
        bool running = true;
        CommClientHooks::jobsRunning = [&] { return running; };
        const auto resetHook = qScopeGuard([] { CommClientHooks::reset(); });
        QCOMPARE(runTask(server->sendMessageAndReceiveResponse(number), 5000)->text, u"yes"_s);
        running = false;
        QCOMPARE(runTask(server->sendMessageAndReceiveResponse(number), 5000)->text, u"no"_s);

        QCOMPARE(runTask(client.sendMessageAndReceiveResponse(), 5000)->text, u"2"_s);
        window.visible = false;
        QCOMPARE(runTask(client.sendMessageAndReceiveResponse(), 5000)->text, u"1"_s);
    }

    void wrongKeyEndsClientWithOne()
    {
        auto server = startedServer();
        CommClient client(u"localhost"_s, server->port(), 0);
        QList<int> exits;
        client.setExitHandler([&](int code) { exits << code; });
        runTask(client.connect(u"wrong"_s), 5000);
        QTRY_COMPARE(exits, QList<int> { 1 });
    }

    void activateAppShowsEveryWindow()
    {
        FakeWindow window;
        auto server = startedServer();
        RawPeer extra(server->port());
        QVERIFY(extra.logIn(*server) >= 0);

        CommClient second(u"localhost"_s, server->port(), 0);
        runTask(second.connect(std::nullopt), 5000);
        second.sendMessage(u"activate_app"_s);
        QCOMPARE(extra.readUntil("\n"), QByteArrayLiteral("show_window\n"));
        QCOMPARE(window.shown, 1);
    }

    // A second start hands its launcher's startup token over with its activation, without a login; the window
    // is activated with it. A token is the activation's own: the next activation without one has none, and
    // what no launcher hands out (control characters, far too long) is no token. A blank is a launcher's (its
    // name holds one): the token keeps it, and the notice that ends the startup quotes it.
    void activationCarriesTheLaunchersToken_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("X11 startup id") << QByteArray(
            "activation_token:xterm-4242-host-vantrel-1_TIME1234\nactivate_app\n")
                                        << QStringList { u"xterm-4242-host-vantrel-1_TIME1234"_s };
        QTest::newRow("in one piece with the next start")
            << QByteArray("activation_token:abc\nactivate_app\nactivate_app\n") << QStringList { u"abc"_s, QString() };
        QTest::newRow("no token") << QByteArray("activate_app\n") << QStringList { QString() };
        QTest::newRow("a token of one connection only")
            << QByteArray("activation_token:first\nactivation_token:second\nactivate_app\n")
            << QStringList { u"second"_s };
        QTest::newRow("blank inside") << QByteArray("activation_token:My Launcher-42-host_TIME7\nactivate_app\n")
                                      << QStringList { u"My Launcher-42-host_TIME7"_s };
        QTest::newRow("tab inside") << QByteArray("activation_token:a\tb\nactivate_app\n") << QStringList { QString() };
        QTest::newRow("control character") << QByteArray("activation_token:a\x01"
                                                         "b\nactivate_app\n")
                                           << QStringList { QString() };
        QTest::newRow("too long") << QByteArray("activation_token:" + QByteArray(513, 'x') + "\nactivate_app\n")
                                  << QStringList { QString() };
    }
    void activationCarriesTheLaunchersToken()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, tokens);
        FakeWindow window;
        auto server = startedServer();
        RawPeer second(server->port());
        QVERIFY(second.connected);
        second.send(sent);
        QTRY_COMPARE(window.tokens, tokens);
        QCOMPARE(window.shown, int(tokens.size()));
    }

    // The comm server runs before the window exists (rclone starts in between): a second start's
    // activation in that time must bring the window up once it is there, and only once.
    void activationBeforeTheWindowWaitsForIt()
    {
        auto server = startedServer();
        RawPeer extra(server->port());
        QVERIFY(extra.logIn(*server) >= 0);

        CommClient second(u"localhost"_s, server->port(), 0);
        runTask(second.connect(std::nullopt), 5000);
        second.sendMessage(u"activation_token:launch-7_TIME99"_s);
        second.sendMessage(u"activate_app"_s);
        QCOMPARE(extra.readUntil("\n"), QByteArrayLiteral("show_window\n"));

        auto window = std::make_unique<FakeWindow>();
        QTRY_COMPARE(window->shown, 1);
        // The launcher's token waited with the activation.
        QCOMPARE(window->tokens, QStringList { u"launch-7_TIME99"_s });
        window.reset();
        FakeWindow next;
        QCoreApplication::sendPostedEvents();
        QCOMPARE(next.shown, 0);
    }

    // The stop step writes its last message and ends the process without running the event loop
    // again: the message must be on its way when the write returns.
    void lastMessagesLeaveWithoutTheEventLoop()
    {
        auto server = startedServer();
        RawPeer extra(server->port());
        QVERIFY(extra.logIn(*server) >= 0);
        server->broadcastMessage(u"terminate"_s);
        QVERIFY(extra.socket.waitForReadyRead(2000));
        QCOMPARE(extra.socket.readAll(), QByteArrayLiteral("terminate\n"));

        QTcpServer fakeMain;
        QVERIFY(fakeMain.listen(QHostAddress::LocalHost));
        CommClient client(u"localhost"_s, fakeMain.serverPort(), 0);
        runTask(client.connect(std::nullopt), 5000);
        QTRY_VERIFY(fakeMain.hasPendingConnections());
        QTcpSocket *toClient = fakeMain.nextPendingConnection();
        client.sendMessage(u"child_closing:3"_s);
        QVERIFY(toClient->waitForReadyRead(2000));
        QCOMPARE(toClient->readAll(), QByteArrayLiteral("child_closing:3\n"));
    }

    void childClosingIsTold_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("told");
        QTest::newRow("a logged-in window closes") << QByteArray("child_closing:3\n") << true << 3;
        QTest::newRow("blanks around the id") << QByteArray("child_closing: 7 \n") << true << 7;
        QTest::newRow("no number") << QByteArray("child_closing:x\n") << true << -1;
        QTest::newRow("before the login") << QByteArray("child_closing:3\n") << false << -1;
    }
    // The main window hears which logged-in extra window is about to end (it then takes over that window's runs);
    // nothing else tells it so.
    void childClosingIsTold()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, loggedIn);
        QFETCH(int, told);
        auto server = startedServer();
        QSignalSpy closing(server.get(), &CommServer::childClosing);
        RawPeer extra(server->port());
        if (loggedIn)
            QVERIFY(extra.logIn(*server) >= 0);
        extra.send(message);
        // What follows it (a question, the login) is read after it: once that is answered, the close has been.
        if (loggedIn) {
            extra.send("visible_window_count\n");
            QVERIFY(!extra.readUntil("\n").isEmpty());
        } else {
            QVERIFY(extra.logIn(*server) >= 0);
        }
        QCOMPARE(closing.size(), told < 0 ? 0 : 1);
        if (told >= 0)
            QCOMPARE(closing.at(0).at(0).toInt(), told);
    }

    void bindsNextFreePort()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost));
        CommServer server(blocker.serverPort());
        QSignalSpy listening(&server, &CommServer::listening);
        QVERIFY(*runTask(server.start(), 5000));
        QVERIFY(server.port() > blocker.serverPort());
        QVERIFY(server.port() <= blocker.serverPort() + CommServer::maxPortRetries);
        QCOMPARE(listening.value(0).value(0).toUInt(), uint(server.port()));
    }

    void clientRetriesThenGivesUp()
    {
        ScopedManualClock clock;
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        CommClient client(u"localhost"_s, port, 2);
        QSignalSpy gaveUp(&client, &CommClient::gaveUp);
        runTask(client.connect(key), 5000);
        QCOMPARE(client.retryCount(), 1);
        clock->advance(CommClient::retryDelayMs);
        QTRY_COMPARE(client.retryCount(), 2);
        clock->advance(CommClient::retryDelayMs);
        QTRY_COMPARE(gaveUp.size(), 1);
    }

    void keyComparison()
    {
        const QString a = key;
        QVERIFY(commSecretEquals(a, a));
        QVERIFY(!commSecretEquals(a, a + u"x"_s));
        QVERIFY(!commSecretEquals(QString(), QString()));
    }
};

QTEST_GUILESS_MAIN(tst_CommLink)
#include "tst_CommLink.moc"
