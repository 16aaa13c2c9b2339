#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/LoopbackHttp.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers each request read on 127.0.0.1 with the next scripted raw answer, written a few bytes at a time
// so that the client sees every part of it arrive split, or all at once when marked so. An answer marked to
// close closes its connection after it; an empty answer closes the connection without one.
class RawServer : public QObject
{
public:
    struct Answer
    {
        QByteArray bytes;
        bool close = false;
        bool atOnce = false;
    };

    RawServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++accepted;
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QString url(const QString &endpoint) const
    {
        return u"http://127.0.0.1:"_s + QString::number(m_server.serverPort()) + u"/"_s + endpoint;
    }
    // Closes every connection the server holds (as a server does with idle connections).
    void closeAll()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->disconnectFromHost();
        }
    }

    QList<Answer> answers;
    QList<QByteArray> requests;
    int accepted = 0;
    int closedByClient = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            requests.append(buffer.left(end + 4 + length));
            buffer.remove(0, end + 4 + length);
            const Answer answer = answers.isEmpty() ? Answer { {}, true } : answers.takeFirst();
            if (answer.atOnce) {
                socket->write(answer.bytes);
                if (answer.close)
                    socket->disconnectFromHost();
                continue;
            }
            writeInPieces(socket, answer.bytes, answer.close);
        }
    }

    void writeInPieces(QPointer<QTcpSocket> socket, QByteArray rest, bool close)
    {
        if (!socket)
            return;
        if (rest.isEmpty()) {
            if (close)
                socket->disconnectFromHost();
            return;
        }
        socket->write(rest.left(7));
        socket->flush();
        QTimer::singleShot(1, this, [this, socket, rest = rest.mid(7), close] { writeInPieces(socket, rest, close); });
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

ApiCall postTo(const QString &url, const QByteArray &body = "{}")
{
    ApiCall call;
    call.url = url;
    call.body = body;
    call.headers = { { "Authorization", "Basic dTpw" }, { "Content-Type", "application/json" } };
    return call;
}

} // namespace

// The keep-alive client of calls to an rclone on this machine: the forms of an answer it reads, the
// connection it keeps or drops, and its failures.
class tst_LoopbackHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void onlyPlainCallsToThisMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handled");
        QTest::newRow("IPv4 loopback") << u"http://127.0.0.1:5572/core/stats"_s << true;
        QTest::newRow("other loopback address") << u"http://127.0.0.2:5572/core/stats"_s << true;
        QTest::newRow("IPv6 loopback") << u"http://[::1]:5572/core/stats"_s << true;
        QTest::newRow("localhost") << u"http://localhost:5572/core/stats"_s << true;
        QTest::newRow("TLS") << u"https://127.0.0.1:5572/core/stats"_s << false;
        QTest::newRow("other machine") << u"http://192.168.1.4:5572/core/stats"_s << false;
        QTest::newRow("name of another machine") << u"http://nas.local:5572/core/stats"_s << false;
        QTest::newRow("login in the address") << u"http://u:p@127.0.0.1:5572/core/stats"_s << false;
        QTest::newRow("address ending in a slash") << u"http://127.0.0.1:5572//core/stats"_s << false;
    }
    void onlyPlainCallsToThisMachine()
    {
        QFETCH(QString, url);
        QFETCH(bool, handled);
        QCOMPARE(LoopbackHttp::handles(postTo(url)), handled);
        // Also when the answer is streamed.
        ApiCall streamed = postTo(url);
        streamed.bodySink = [](const QByteArray &) {};
        QCOMPARE(LoopbackHttp::handles(streamed), handled);
    }

    void answerForms_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("serverCloses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("length") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"a\":\"b c\"}")
                                << false << 200 << u"OK"_s << QByteArray("{\"a\":\"b c\"}") << true;
        QTest::newRow("chunks with an extension and a trailer") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=1\r\n{\"a\"\r\nA\r\n:\"0123456\"\r\n1\r\n}\r\n"
            "0\r\nX-Trailer: t\r\n\r\n") << false << 200 << u"OK"_s
                                                                << QByteArray("{\"a\":\"0123456\"}") << true;
        QTest::newRow("until the server closes")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n{\"error\":\"x\"}") << true
            << 500 << u"Internal Server Error"_s << QByteArray("{\"error\":\"x\"}") << false;
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << u"No Content"_s
                                    << QByteArray() << true;
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << false
            << 404 << u"Not Found"_s << QByteArray("{}") << true;
        QTest::newRow("HTTP/1.0 closes") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false << 200
                                         << u"OK"_s << QByteArray("{}") << false;
    }
    void answerForms()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, serverCloses);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        RawServer server;
        server.answers = { { raw, serverCloses }, { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext", false } };
        const ApiResponse response
            = *runTask(ApiRequest::send(postTo(server.url(u"core/stats"_s), "{\"group\":\"job/1\"}")));
        QVERIFY2(response.answered, qPrintable(response.errorText));
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.reasonPhrase, reason);
        QCOMPARE(response.body, body);
        QCOMPARE(server.requests.size(), 1);
        const QByteArray request = server.requests.first();
        QVERIFY(request.startsWith("POST /core/stats HTTP/1.1\r\n"));
        QVERIFY(request.contains("\r\nAuthorization: Basic dTpw\r\n"));
        QVERIFY(request.contains("\r\nContent-Type: application/json\r\n"));
        QVERIFY(request.endsWith("\r\n\r\n{\"group\":\"job/1\"}"));

        // The next call goes on the same connection only when the answer left it usable.
        const ApiResponse next = *runTask(ApiRequest::send(postTo(server.url(u"core/stats"_s))));
        QCOMPARE(next.body, QByteArray("next"));
        QCOMPARE(server.accepted, kept ? 1 : 2);
    }

    // A call with a body sink gets the body of a 200 answer in pieces, in any form of answer, and its
    // response holds none of it; another answer keeps its body and gives the sink nothing.
    void streamedAnswerForms_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("serverCloses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        const QByteArray listing
            = "{\"list\":[{\"Name\":\"\\u00e9t\\\"\\u00e9\",\"Path\":\"\xc3\xa9t\xc3\xa9\"},{\"Name\":\"b\"}]}";
        const QByteArray length = "Content-Length: " + QByteArray::number(listing.size()) + "\r\n";
        QTest::newRow("length") << "HTTP/1.1 200 OK\r\n" + length + "\r\n" + listing << false << 200 << listing << true;
        QTest::newRow("chunks with an extension and a trailer")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\n" + listing.first(5) + "\r\n"
                + QByteArray::number(listing.size() - 5, 16) + "\r\n" + listing.sliced(5)
                + "\r\n0\r\nX-Trailer: t\r\n\r\n"
            << false << 200 << listing << true;
        QTest::newRow("until the server closes")
            << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + listing << true << 200 << listing << false;
        QTest::newRow("refusal keeps its body")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\n\r\n{\"error\":\"x\"}") << false
            << 500 << QByteArray("{\"error\":\"x\"}") << true;
    }
    void streamedAnswerForms()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, serverCloses);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        RawServer server;
        server.answers = { { raw, serverCloses }, { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext", false } };
        ApiCall call = postTo(server.url(u"operations/list"_s));
        QByteArray streamed;
        call.bodySink = [&streamed](const QByteArray &piece) { streamed += piece; };
        const ApiResponse response = *runTask(ApiRequest::send(call));
        QVERIFY2(response.answered, qPrintable(response.errorText));
        QCOMPARE(response.statusCode, status);
        QCOMPARE(streamed, status == 200 ? body : QByteArray());
        QCOMPARE(response.body, status == 200 ? QByteArray() : body);

        // The connection goes on as after the same answer read whole.
        const ApiResponse next = *runTask(ApiRequest::send(postTo(server.url(u"core/stats"_s))));
        QCOMPARE(next.body, QByteArray("next"));
        QCOMPARE(server.accepted, kept ? 1 : 2);
    }

    // A large answer that the server sends at once reaches the sink on the network thread in small pieces,
    // byte for byte: the connection holds little of it while the sink works, the rest waits in the server.
    void streamedAnswerArrivesInSmallPieces_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("length") << false;
        QTest::newRow("one large chunk") << true;
    }
    void streamedAnswerArrivesInSmallPieces()
    {
        QFETCH(bool, chunked);
        QByteArray body;
        for (int i = 0; body.size() < 8 * 1024 * 1024; ++i)
            body += "{\"Name\":\"file-" + QByteArray::number(i) + ".txt\",\"Size\":0},";
        const QByteArray head = chunked
            ? QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16)
                         + "\r\n")
            : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        const QByteArray tail = chunked ? QByteArray("\r\n0\r\n\r\n") : QByteArray();
        RawServer server;
        server.answers = { { head + body + tail, false, true } };
        struct Received
        {
            QByteArray bytes;
            qsizetype largestPiece = 0;
        };
        auto received = std::make_shared<Received>();
        ApiCall call = postTo(server.url(u"operations/list"_s));
        call.bodySink = [received](const QByteArray &piece) {
            received->bytes += piece;
            received->largestPiece = std::max(received->largestPiece, piece.size());
        };
        const ApiResponse response = *runTask(ApiRequest::sendOffUiThread(call));
        QVERIFY2(response.ok(), qPrintable(response.errorText));
        QVERIFY(response.body.isEmpty());
        QCOMPARE(received->bytes.size(), body.size());
        QVERIFY(received->bytes == body);
        QVERIFY2(received->largestPiece <= 32 * 1024, QByteArray::number(received->largestPiece).constData());
    }

    // A kept connection that the server closed while idle is not a failure of the next call; a server that
    // closes without answering is, and the call is not sent again and again.
    void closedConnections()
    {
        RawServer server;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
        server.answers = { { ok, false }, { ok, false } };
        QVERIFY(runTask(ApiRequest::send(postTo(server.url(u"job/status"_s))))->ok());
        QCOMPARE(LoopbackHttp::idleConnections(), 1);
        server.closeAll();
        QTRY_COMPARE(LoopbackHttp::idleConnections(), 0);
        QVERIFY(runTask(ApiRequest::send(postTo(server.url(u"job/status"_s))))->ok());
        QCOMPARE(server.accepted, 2);

        // On the kept connection, then once on a new one.
        server.answers = { { {}, true }, { {}, true }, { ok, false } };
        const ApiResponse unanswered = *runTask(ApiRequest::send(postTo(server.url(u"job/status"_s))));
        QVERIFY(!unanswered.answered);
        QVERIFY(unanswered.socketError);
        QVERIFY(!unanswered.errorText.isEmpty());
        QCOMPARE(server.requests.size(), 4);
        QVERIFY(runTask(ApiRequest::send(postTo(server.url(u"job/status"_s))))->ok());
        QCOMPARE(server.accepted, 4);
    }

    // A connection idle for its lifetime is closed by the client, the longest idle first; one that keeps
    // being used stays, and a call after all have gone opens a new one.
    void idleConnectionsAreClosed()
    {
        RawServer server;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
        server.answers = QList<RawServer::Answer>(12, { ok, false });
        LoopbackHttp::setIdleLifetime(std::chrono::milliseconds(400));
        const auto restore = qScopeGuard([] { LoopbackHttp::setIdleLifetime(std::chrono::seconds(10)); });

        // Three calls at once: three connections.
        QCoro::Task<ApiResponse> calls[]
            = { ApiRequest::send(postTo(server.url(u"a"_s))), ApiRequest::send(postTo(server.url(u"b"_s))),
                ApiRequest::send(postTo(server.url(u"c"_s))) };
        for (QCoro::Task<ApiResponse> &call : calls)
            QVERIFY(runTask(std::move(call))->ok());
        QCOMPARE(server.accepted, 3);
        QCOMPARE(LoopbackHttp::idleConnections(), 3);

        // A poll every 50 ms keeps one of them; the other two are closed together.
        QElapsedTimer polling;
        polling.start();
        while (server.closedByClient < 2 && polling.elapsed() < 10000) {
            QVERIFY(runTask(ApiRequest::send(postTo(server.url(u"poll"_s))))->ok());
            if (QTest::qWaitFor([&server] { return server.closedByClient >= 2; }, 50))
                break;
        }
        QCOMPARE(server.accepted, 3);
        QCOMPARE(server.closedByClient, 2);
        QCOMPARE(LoopbackHttp::idleConnections(), 1);

        QTRY_COMPARE(LoopbackHttp::idleConnections(), 0);
        QTRY_COMPARE(server.closedByClient, 3);
        QVERIFY(runTask(ApiRequest::send(postTo(server.url(u"after"_s))))->ok());
        QCOMPARE(server.accepted, 4);
    }

    // Only the wait for the headers is limited, and a call that waited too long closes its connection.
    void waitsAndCallersGone()
    {
        RawServer server;
        ApiCall slow = postTo(server.url(u"core/stats"_s));
        slow.timeout = std::chrono::milliseconds(200);
        server.answers = { { QByteArray(), false } }; // read, never answered
        const ApiResponse timedOut = *runTask(ApiRequest::send(slow));
        QVERIFY(timedOut.timedOut);
        QCOMPARE(timedOut.errorText,
                 u"TimeoutException after 200 ms: no response from "_s + server.url(u"core/stats"_s));
        QTRY_COMPARE(server.closedByClient, 1);

        // A long body may take its time once the headers are in (a few bytes a millisecond here).
        server.answers = { { "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, 'x'), false } };
        QElapsedTimer clock;
        clock.start();
        const ApiResponse longBody = *runTask(ApiRequest::send(slow));
        QCOMPARE(longBody.body, QByteArray(2000, 'x'));
        QVERIFY(clock.elapsed() > 200);
    }

    // Against rclone: an answer long enough to come in chunks reads whole, and a poll keeps one
    // connection.
    void rcloneAnswers()
    {
        TestDir dir;
        for (int i = 0; i < 300; ++i)
            dir.createFile(u"f%1.txt"_s.arg(i), "x");
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        const QString remote = rclone.aliasFor(dir);
        ApiCall call
            = postTo(rclone.address() + u"operations/list"_s,
                     QJsonDocument(QJsonObject { { u"fs"_s, QString(remote + u":"_s) }, { u"remote"_s, u""_s } })
                         .toJson(QJsonDocument::Compact));
        call.headers
            = { { "Authorization", "Basic " + (rclone.user() + u":"_s + rclone.password()).toUtf8().toBase64() },
                { "Content-Type", "application/json" } };
        QVERIFY(LoopbackHttp::handles(call));
        // The connections to the servers of the cases before are gone with them.
        QTRY_COMPARE(LoopbackHttp::idleConnections(), 0);
        for (int i = 0; i < 5; ++i) {
            const ApiResponse response = *runTask(ApiRequest::send(call));
            QVERIFY2(response.ok(), response.body.constData());
            QCOMPARE(QJsonDocument::fromJson(response.body).object().value(u"list"_s).toArray().size(), 300);
        }
        QCOMPARE(LoopbackHttp::idleConnections(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_LoopbackHttp)
#include "tst_LoopbackHttp.moc"
