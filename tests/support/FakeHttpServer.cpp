/*
 * Runs a scripted HTTP/1.1 server on the loopback address, plain or over TLS, driven by the Qt
 * event loop. The listener turns each incoming descriptor into a socket and hands it to accept(),
 * whose buffer process() cuts into requests. A complete request is recorded, announced by a
 * signal, then matched by answerFor() against the handler, the queued responses and the standing
 * ones, in that order. send() writes the result at once or after the response's delay. The port
 * and, with TLS, the client configuration are usable only once listen() has succeeded.
 */
#include "support/FakeHttpServer.h"

#include "support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A request head larger than this is not one we script; the connection is dropped.
constexpr qsizetype maxHeadBytes = 1024 * 1024;

// Gives the form used as map key and for counting: "job/status" and "/job/status?x=1" both become
// "/job/status".
QString normalisedPath(const QString &path)
{
    QString p = path.section(u'?', 0, 0);
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    return p;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Other codes still get a phrase, so 418 goes out as "HTTP/1.1 418 Status".
    default:
        return "Status";
    }
}

} // namespace

// State of one client connection, shared by the readyRead handler and any pending delay timer, and
// alive until the last of them lets go.
struct FakeHttpServer::Connection
{
    // Becomes null when the socket is deleted, which is why it is tested before use.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false; // an answer is pending; later requests of the connection wait their turn
    // Limits the interim 100 answer to one per request, however many pieces the body arrives in.
    bool continueSent = false;
};

class FakeHttpServer::Listener : public QTcpServer
{
public:
    Listener(FakeHttpServer *server)
        : QTcpServer(server)
        , m_server(server)
    {
    }

    QSslCertificate certificate;
    QSslKey key;

protected:
    // Builds the socket from the raw descriptor so that it can be a QSslSocket when TLS is on.
    // Nothing enters QTcpServer's own queue of pending connections.
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_server->m_tls) {
            auto *socket = new QTcpSocket(m_server);
            if (socket->setSocketDescriptor(descriptor))
                m_server->accept(socket);
            else
                delete socket;
            return;
        }
        auto *socket = new QSslSocket(m_server);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Comes before the handshake starts, so that the TLS error handlers are already connected
        // when it runs.
        m_server->accept(socket);
        socket->startServerEncryption();
    }

private:
    FakeHttpServer *m_server;
};

FakeHttpServer::Response FakeHttpServer::Response::fromJson(const QJsonObject &object, int status)
{
    Response r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// Makes job/status close the connection while the two core endpoints keep answering with empty
// results. These are standing responses, so a handler's or a queued answer still goes first.
void FakeHttpServer::dropJobStatusRequests()
{
    Response drop;
    drop.closeWithoutAnswer = true;
    setResponse(u"job/status"_s, drop);
    setResponse(u"core/stats"_s, Response::fromJson({}));
    setResponse(u"core/transferred"_s, Response::fromJson({ { u"transferred"_s, QJsonArray() } }));
}

QJsonObject FakeHttpServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeHttpServer::FakeHttpServer(bool tls, QObject *parent)
    : QObject(parent)
    , m_tls(tls)
{
}

FakeHttpServer::~FakeHttpServer()
{
    // Sockets are closed here, while the members their handlers use still exist.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            delete socket.data();
        }
    }
}

bool FakeHttpServer::listen()
{
    if (m_listener && m_listener->isListening())
        return true;
    m_listener = new Listener(this);
    if (m_tls) {
        // Held as a member because sslConfiguration() reads the certificate from this folder again
        // on each call.
        m_certificateDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/vantrel-fakehttp-XXXXXX"_s);
        const TestCertificate files = TestCertificate::create(m_certificateDir->path());
        if (!files.isValid())
            return false;
        m_certificatePath = files.certificatePath;
        m_keyPath = files.keyPath;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_certificatePath);
        QFile keyFile(m_keyPath);
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return false;
        m_listener->certificate = certificates.first();
        // The key is parsed as an elliptic curve key in PEM form; another kind gives a null key
        // and listen() returns false.
        m_listener->key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        if (m_listener->key.isNull())
            return false;
    }
    // Port 0 lets the system pick a free port, so servers running side by side do not collide;
    // port() tells which it was.
    return m_listener->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QString FakeHttpServer::baseUrl() const
{
    return (m_tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s + QString::number(port()) + u"/"_s;
}

QSslConfiguration FakeHttpServer::sslConfiguration() const
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities with this server's own certificate as the single one.
    // Without a certificate, as on a plain server, the list is empty.
    ssl.setCaCertificates(m_certificatePath.isEmpty() ? QList<QSslCertificate>()
                                                      : QSslCertificate::fromPath(m_certificatePath));
    return ssl;
}

void FakeHttpServer::setResponse(const QString &path, const Response &r)
{
    m_standing.insert(normalisedPath(path), r);
}

void FakeHttpServer::enqueueResponse(const QString &path, const Response &r)
{
    m_queued[normalisedPath(path)].append(r);
}

void FakeHttpServer::setHandler(std::function<std::optional<Response>(const Request &)> handler)
{
    m_handler = std::move(handler);
}

int FakeHttpServer::requestCount(const QString &path) const
{
    const QString key = normalisedPath(path);
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const Request &r) { return normalisedPath(r.path) == key; }));
}

// A delayed request is in requestCount() at once but here only after its delay has run out. One
// answered by closing the connection counts as well.
int FakeHttpServer::answerCount(const QString &path) const
{
    const QString key = normalisedPath(path);
    return int(std::count_if(m_answered.begin(), m_answered.end(),
                             [&](const QString &answered) { return normalisedPath(answered) == key; }));
}

void FakeHttpServer::accept(QTcpSocket *socket)
{
    // Forgets the sockets that have deleted themselves since the last connection.
    m_sockets.removeAll(nullptr);
    m_sockets.append(socket);
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
        if (!connection->socket)
            return;
        connection->buffer += connection->socket->readAll();
        process(connection);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        connect(ssl, &QSslSocket::sslErrors, ssl, [ssl](const QList<QSslError> &) { ssl->ignoreSslErrors(); });
        connect(ssl, &QAbstractSocket::errorOccurred, ssl, [ssl](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::SslHandshakeFailedError)
                ssl->abort();
        });
    }
}

void FakeHttpServer::process(const std::shared_ptr<Connection> &connection)
{
    // One read may bring several requests, so the loop goes on until the buffer holds no complete
    // one. A pending delayed answer stops it, which keeps the answers in request order; data
    // arriving meanwhile is only buffered.
    while (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState && !connection->busy) {
        QByteArray &buffer = connection->buffer;
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > maxHeadBytes)
                connection->socket->abort();
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 3) {
            connection->socket->abort();
            return;
        }
        Request request;
        request.method = requestLine.at(0);
        const QString target = QString::fromUtf8(requestLine.at(1));
        request.path = target.section(u'?', 0, 0);
        request.query = target.contains(u'?') ? target.section(u'?', 1) : QString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Names are stored in lower case, so lookups must use it too. Repeated headers are
            // joined: "a" and then "b" become "a, b".
            if (request.headers.contains(name))
                request.headers[name] += ", " + value;
            else
                request.headers.insert(name, value);
        }
        bool lengthOk = true;
        // A missing length counts as 0, so a request without a body is complete at its blank line.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
        if (!lengthOk || length < 0) {
            connection->socket->abort();
            return;
        }
        // Skips the four bytes of the blank line. With headEnd at 60 and a length of 10, the body
        // starts at 64 and 74 bytes are needed; until then nothing is consumed and the head is
        // parsed anew on the next read.
        const qsizetype bodyStart = headEnd + 4;
        if (buffer.size() < bodyStart + length) {
            // libcurl holds back larger bodies until it is told to go on.
            if (!connection->continueSent && request.headers.value("expect").toLower() == "100-continue") {
                connection->continueSent = true;
                connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        connection->continueSent = false;
        request.body = buffer.mid(bodyStart, length);
        // Removes this request only: of 90 buffered bytes, a 74-byte request leaves 16 for the
        // next round.
        buffer.remove(0, bodyStart + length);

        const bool closeAfter = request.headers.value("connection").toLower() == "close";
        m_requests.append(request);
        // Emitted after recording and before the answer is chosen, so a directly connected slot
        // sees the request counted and can still set the response it will get.
        Q_EMIT requestReceived(request);
        const Response response = answerFor(request);
        if (response.delayMs > 0) {
            connection->busy = true;
            const QString path = request.path;
            // The socket is the timer's context: if it is deleted during the delay, nothing is
            // sent or counted as answered. Afterwards process() is called again for requests that
            // were buffered while this one waited.
            QTimer::singleShot(response.delayMs, connection->socket, [this, connection, response, closeAfter, path] {
                connection->busy = false;
                send(connection, response, closeAfter);
                m_answered.append(path);
                process(connection);
            });
            return;
        }
        send(connection, response, closeAfter);
        m_answered.append(request.path);
    }
}

FakeHttpServer::Response FakeHttpServer::answerFor(const Request &request)
{
    // A handler that returns no value leaves the request to the scripted responses.
    if (m_handler) {
        if (std::optional<Response> answer = m_handler(request))
            return *answer;
    }
    const QString key = normalisedPath(request.path);
    // Queued responses are used up one per request, in order. With two 500s queued and a standing
    // 200, the third request gets the 200.
    auto queued = m_queued.find(key);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto standing = m_standing.constFind(key);
    if (standing != m_standing.constEnd())
        return *standing;
    // What rclone answers for an endpoint it does not have.
    const QString method = key.mid(1);
    const QString error = u"couldn't find method \""_s + method + u"\""_s;
    QJsonObject body {
        { u"error"_s, error }, { u"input"_s, request.json() }, { u"path"_s, method }, { u"status"_s, 404 }
    };
    return Response::fromJson(body, 404);
}

void FakeHttpServer::send(const std::shared_ptr<Connection> &connection, const Response &response, bool closeAfter)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    // Not a byte is written, and requests already buffered behind this one are dropped.
    if (response.closeWithoutAnswer) {
        connection->buffer.clear();
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    // Sent for an empty body too, so that a client on a connection kept open knows where the
    // response ends.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (closeAfter)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head + response.body);
    // disconnectFromHost() lets the written bytes go out before it closes. Clearing the buffer
    // drops anything the client sent after its last request.
    if (closeAfter) {
        connection->buffer.clear();
        socket->disconnectFromHost();
    }
}
