#include "controller/rc/LoopbackHttp.h"

#include "controller/rc/API.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a connection is kept idle for the next call, in milliseconds (changed by tests; read on every
// thread that makes calls).
std::atomic<qint64> idleLifetimeMs { 10'000 };

// The idle connections of one thread, by server ("host:port"), the longest idle first. A connection the
// server closes while it waits here is dropped at once; one left idle for idleLifetime is closed. The calls
// of one action, and the polls of a job a second apart, share their connections; a burst of calls (the
// start, a comparison) does not leave its connections open for rclone to close one by one a minute later,
// each on a timer of its own that wakes the idle server. Closed here, they go together, and well before
// the server's own limit, so a call is never sent on a connection the server is closing.
class LoopbackPool : public QObject
{
public:
    // Enough for the requests that run at once against one rclone: the job monitor asks up to three
    // things of each of its four jobs in the same moment. A connection beyond the limit is closed when its
    // call ends, and the next call opens a new one (a connect on both sides, and its notifiers).
    static constexpr qsizetype maxIdlePerServer = 16;

    LoopbackPool()
    {
        m_expiry.setSingleShot(true);
        m_expiry.setTimerType(Qt::CoarseTimer);
        connect(&m_expiry, &QTimer::timeout, this, [this] { closeExpired(); });
    }

    QTcpSocket *take(const QString &server)
    {
        const auto found = m_idle.find(server);
        if (found == m_idle.end())
            return nullptr;
        while (!found->isEmpty()) {
            QTcpSocket *socket = found->takeLast().socket;
            // Anything the server sent while the connection was idle belongs to no call.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
                QObject::disconnect(socket, nullptr, this, nullptr);
                socket->setParent(nullptr);
                return socket;
            }
            close(socket);
        }
        return nullptr;
    }

    void giveBack(const QString &server, QTcpSocket *socket)
    {
        QList<Idle> &idle = m_idle[server];
        if (idle.size() >= maxIdlePerServer) {
            close(socket);
            return;
        }
        socket->setParent(this);
        const auto drop = [this, server, socket] {
            QObject::disconnect(socket, nullptr, this, nullptr);
            m_idle[server].removeIf([socket](const Idle &kept) { return kept.socket == socket; });
            socket->deleteLater();
        };
        connect(socket, &QAbstractSocket::disconnected, this, drop);
        connect(socket, &QAbstractSocket::errorOccurred, this, drop);
        connect(socket, &QIODevice::readyRead, this, drop);
        const qint64 lifetimeMs = idleLifetimeMs.load();
        idle.append({ socket, QDeadlineTimer(lifetimeMs) });
        if (!m_expiry.isActive() || m_expiry.remainingTime() > lifetimeMs)
            m_expiry.start(int(lifetimeMs));
    }

    int count() const
    {
        int total = 0;
        for (const QList<Idle> &idle : m_idle)
            total += int(idle.size());
        return total;
    }

private:
    struct Idle
    {
        QTcpSocket *socket;
        QDeadlineTimer closeAt;
    };

    // Closes a connection that no call holds, and lets go of it.
    void close(QTcpSocket *socket)
    {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }

    // Closes the connections whose time is up and waits for the next one to be.
    void closeExpired()
    {
        qint64 next = -1;
        for (QList<Idle> &idle : m_idle) {
            while (!idle.isEmpty() && idle.first().closeAt.hasExpired())
                close(idle.takeFirst().socket);
            if (!idle.isEmpty()) {
                const qint64 left = idle.first().closeAt.remainingTime();
                next = next < 0 ? left : std::min(next, left);
            }
        }
        if (next >= 0)
            m_expiry.start(int(next));
    }

    QHash<QString, QList<Idle>> m_idle;
    QTimer m_expiry;
};

// The calling thread's pool, made on first use; it goes with the thread (the UI thread's when the
// application object goes).
LoopbackPool &loopbackPool()
{
    static auto *pools = new QThreadStorage<LoopbackPool *>;
    if (!pools->hasLocalData()) {
        pools->setLocalData(new LoopbackPool);
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { pools->setLocalData(nullptr); });
    }
    return *pools->localData();
}

bool isLoopbackSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnknownSocketError:
        return true;
    default:
        return false;
    }
}

// Headers larger than this are no answer of rclone's.
constexpr qsizetype kMaxHeaderBytes = 1024 * 1024;

// What the connection of a streamed answer holds at most before its sink has taken it: rclone sends a
// large listing faster than it is decoded, and the rest waits in the system's socket buffers (and then in
// rclone) instead of in this process. Below the allocator's threshold for mapping fresh memory, so the
// one buffer that the pieces pass through is reused from piece to piece. A listing's piece is cut into a
// few of the decoder's slices rather than eight at once: fewer slices are decoded side by side, and fewer
// of their freed buffers are left as holes between a listing's texts (pieces of 64 KiB left about half a
// megabyte of such holes at the end of a listing of 100,000 entries). Pieces of 16 KiB made a listing of a
// million entries a fifth slower: the network thread then turns its loop for every piece.
constexpr qint64 kStreamedReadBytes = 32 * 1024;

// One request and its answer on one connection.
class Exchange
{
public:
    Exchange(ApiCall call, QUrl url)
        : m_call(std::move(call))
        , m_url(std::move(url))
        , m_server(m_url.host() + u':' + QString::number(m_url.port(80)))
    {
    }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // The caller went away before the end: its connection is closed, not kept.
    ~Exchange() { dropSocket(); }

    void start(std::weak_ptr<Exchange> self)
    {
        m_self = std::move(self);
        if (m_call.timed) {
            m_headerTimer.setSingleShot(true);
            QObject::connect(&m_headerTimer, &QTimer::timeout, &m_headerTimer, [this] { timeOut(); });
            m_headerTimer.start(m_call.timeout.value_or(API::responseTimeout()));
        }
        QTcpSocket *kept = loopbackPool().take(m_server);
        open(kept);
    }

    ApiResponse &response() { return m_response; }

    struct Awaiter
    {
        Exchange *exchange;
        bool await_ready() const noexcept { return exchange->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { exchange->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

private:
    void open(QTcpSocket *kept)
    {
        m_reused = kept != nullptr;
        m_socket = kept ? kept : new QTcpSocket;
        m_socket->setReadBufferSize(m_call.bodySink ? kStreamedReadBytes : 0);
        m_context = std::make_unique<QObject>();
        QObject::connect(m_socket, &QIODevice::readyRead, m_context.get(), [this] { readAvailable(); });
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_context.get(),
                         [this](QAbstractSocket::SocketError error) { closed(error); });
        QObject::connect(m_socket, &QAbstractSocket::disconnected, m_context.get(),
                         [this] { closed(QAbstractSocket::RemoteHostClosedError); });
        if (kept) {
            writeRequest();
            return;
        }
        QObject::connect(m_socket, &QAbstractSocket::connected, m_context.get(), [this] {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            writeRequest();
        });
        m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
    }

    void writeRequest()
    {
        QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
        QByteArray request;
        request.reserve(256 + m_call.body.size());
        request += m_call.method + ' ' + target + " HTTP/1.1\r\nHost: " + m_server.toUtf8() + "\r\n";
        for (const auto &[name, value] : std::as_const(m_call.headers))
            request += name + ": " + value + "\r\n";
        if (m_call.hasBody || m_call.method == "POST" || m_call.method == "PUT")
            request += "Content-Length: " + QByteArray::number(m_call.hasBody ? m_call.body.size() : 0) + "\r\n";
        request += "Connection: keep-alive\r\n\r\n";
        if (m_call.hasBody)
            request += m_call.body;
        m_socket->write(request);
    }

    void readAvailable()
    {
        if (m_done || !m_socket)
            return;
        if (m_call.bodySink) {
            // Read into the buffer's own room, which the pieces of the answer reuse.
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                return;
            const qsizetype had = m_buffer.size();
            m_buffer.resize(had + qsizetype(available));
            const qint64 read = m_socket->read(m_buffer.data() + had, available);
            m_buffer.resize(had + qsizetype(std::max<qint64>(read, 0)));
            if (read <= 0)
                return;
        } else {
            const QByteArray arrived = m_socket->readAll();
            if (arrived.isEmpty())
                return;
            if (m_buffer.isEmpty())
                m_buffer = arrived;
            else
                m_buffer += arrived;
        }
        m_anyByte = true;
        parse();
    }

    void parse()
    {
        while (!m_headersRead) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeaderBytes)
                    fail(u"The server's answer has no end of its headers"_s, false);
                return;
            }
            if (!readHeaders(QByteArrayView(m_buffer).first(end)))
                return;
            m_buffer.remove(0, end + 4);
        }
        if (m_noBody) {
            complete();
            return;
        }
        if (m_chunked) {
            parseChunks();
            return;
        }
        if (m_contentLength >= 0) {
            const qsizetype wanted = qsizetype(m_contentLength - m_bodyBytes);
            if (m_buffer.size() > wanted) {
                // More than the answer: nothing else may come on this connection.
                m_keepAlive = false;
                m_buffer.truncate(wanted);
            }
            appendBody();
            if (m_bodyBytes >= m_contentLength)
                complete();
            return;
        }
        // Neither a length nor chunks: the body ends when the server closes the connection.
        m_keepAlive = false;
        appendBody();
    }

    // Whether the body goes to the call's sink as it arrives instead of into the response.
    bool streaming() const { return m_call.bodySink && m_response.statusCode == 200; }

    void appendBody()
    {
        if (streaming()) {
            takeBody(m_buffer.constData(), m_buffer.size());
            // Emptied, it keeps its room for the next piece.
            m_buffer.resize(0);
            return;
        }
        m_bodyBytes += m_buffer.size();
        if (m_response.body.isEmpty())
            m_response.body = std::move(m_buffer);
        else
            m_response.body += m_buffer;
        m_buffer.clear();
    }

    void takeBody(const char *data, qsizetype size)
    {
        m_bodyBytes += size;
        if (!streaming()) {
            m_response.body.append(data, size);
        } else if (size > 0) {
            // The sink copies what it keeps: the piece is read in place.
            m_call.bodySink(QByteArray::fromRawData(data, size));
        }
    }

    // Reads the status line and the headers; false when it failed the exchange. An interim answer (1xx)
    // is passed over.
    bool readHeaders(QByteArrayView head)
    {
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QByteArrayView statusLine = lineEnd < 0 ? head : head.first(lineEnd);
        // "HTTP/1.1 200 OK"
        const qsizetype firstSpace = statusLine.indexOf(' ');
        bool ok = false;
        const int status = firstSpace < 0 ? 0
                                          : statusLine.sliced(firstSpace + 1)
                                                .first(std::min<qsizetype>(3, statusLine.size() - firstSpace - 1))
                                                .toInt(&ok);
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100) {
            fail(u"The server's answer is not HTTP"_s, false);
            return false;
        }
        if (status < 200)
            return true;
        m_headersRead = true;
        m_headerTimer.stop();
        m_response.answered = true;
        m_response.statusCode = status;
        if (statusLine.size() > firstSpace + 5)
            m_response.reasonPhrase = QString::fromLatin1(statusLine.sliced(firstSpace + 5)).trimmed();
        m_keepAlive = !statusLine.startsWith("HTTP/1.0");
        m_noBody = m_call.method == "HEAD" || status == 204 || status == 304;
        QByteArrayView rest = lineEnd < 0 ? QByteArrayView() : head.sliced(lineEnd + 2);
        while (!rest.isEmpty()) {
            const qsizetype end = rest.indexOf("\r\n");
            const QByteArrayView line = end < 0 ? rest : rest.first(end);
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 2);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
            const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
            if (name == "content-length") {
                m_contentLength = value.toLongLong(&ok);
                if (!ok || m_contentLength < 0) {
                    fail(u"The server's answer has a wrong Content-Length"_s, false);
                    return false;
                }
                if (!streaming())
                    m_response.body.reserve(qsizetype(std::min<qint64>(m_contentLength, 64 * 1024 * 1024)));
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray lower = value.toLower();
                if (lower.contains("close"))
                    m_keepAlive = false;
                else if (lower.contains("keep-alive"))
                    m_keepAlive = true;
            }
        }
        if (m_chunked)
            m_contentLength = -1;
        return true;
    }

    void parseChunks()
    {
        for (;;) {
            if (m_chunkLeft > 0) {
                const qsizetype take = qsizetype(std::min<qint64>(m_chunkLeft, m_buffer.size()));
                takeBody(m_buffer.constData(), take);
                m_buffer.remove(0, take);
                m_chunkLeft -= take;
                if (m_chunkLeft > 0)
                    return;
                m_chunkEndPending = true;
            }
            if (m_chunkEndPending) {
                if (m_buffer.size() < 2)
                    return;
                m_buffer.remove(0, 2);
                m_chunkEndPending = false;
            }
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0)
                return;
            QByteArrayView sizeText = QByteArrayView(m_buffer).first(lineEnd);
            if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
                sizeText = sizeText.first(extension);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(u"The server's answer has a wrong chunk"_s, false);
                return;
            }
            if (size == 0) {
                // The trailer ends with an empty line.
                qsizetype from = lineEnd + 2;
                for (;;) {
                    const qsizetype end = m_buffer.indexOf("\r\n", from);
                    if (end < 0)
                        return;
                    if (end == from) {
                        m_buffer.remove(0, end + 2);
                        complete();
                        return;
                    }
                    from = end + 2;
                }
            }
            m_buffer.remove(0, lineEnd + 2);
            m_chunkLeft = size;
        }
    }

    // The connection closed or failed.
    void closed(QAbstractSocket::SocketError error)
    {
        if (m_done || !m_socket)
            return;
        if (m_socket->bytesAvailable() > 0)
            readAvailable();
        if (m_done)
            return;
        const bool serverClosed = error == QAbstractSocket::RemoteHostClosedError;
        if (serverClosed && m_headersRead && !m_chunked && m_contentLength < 0) {
            complete();
            return;
        }
        // A kept connection the server closed before this call's answer began: once more on a new one.
        if (serverClosed && m_reused && !m_anyByte && !m_retried) {
            m_retried = true;
            dropSocket();
            open(nullptr);
            return;
        }
        const QString text = serverClosed && m_socket->error() != QAbstractSocket::RemoteHostClosedError
            ? u"Connection closed"_s
            : m_socket->errorString();
        fail(text, isLoopbackSocketError(error), error == QAbstractSocket::ConnectionRefusedError);
    }

    void timeOut()
    {
        if (m_done)
            return;
        m_response = {};
        m_response.timedOut = true;
        m_response.errorText = u"TimeoutException after "_s
            + QString::number(m_call.timeout.value_or(API::responseTimeout()).count()) + u" ms: no response from "_s
            + m_call.url;
        end(false);
    }

    void fail(const QString &text, bool socketError, bool refused = false)
    {
        if (m_done)
            return;
        m_response = {};
        m_response.errorText = text;
        m_response.socketError = socketError;
        m_response.connectionRefused = refused;
        end(false);
    }

    void complete() { end(m_keepAlive && m_buffer.isEmpty()); }

    void end(bool keepConnection)
    {
        m_done = true;
        m_headerTimer.stop();
        if (keepConnection && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_context.reset();
            loopbackPool().giveBack(m_server, std::exchange(m_socket, nullptr));
        } else {
            dropSocket();
        }
        if (!m_waiter)
            return;
        // Resumed from the event loop, never from inside the socket's signals.
        QMetaObject::invokeMethod(
            &loopbackPool(),
            [self = m_self] {
                if (const std::shared_ptr<Exchange> exchange = self.lock()) {
                    if (const std::coroutine_handle<> waiter = std::exchange(exchange->m_waiter, {}))
                        waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    void dropSocket()
    {
        m_context.reset();
        if (QTcpSocket *socket = std::exchange(m_socket, nullptr)) {
            socket->abort();
            socket->deleteLater();
        }
        m_buffer.clear();
        m_anyByte = false;
    }

    ApiCall m_call;
    QUrl m_url;
    QString m_server;
    std::weak_ptr<Exchange> m_self;
    QTcpSocket *m_socket = nullptr;
    // The context of this exchange's connections to the socket; reset, they end.
    std::unique_ptr<QObject> m_context;
    QTimer m_headerTimer;
    QByteArray m_buffer;
    ApiResponse m_response;
    qint64 m_contentLength = -1;
    // Of the body, received so far.
    qint64 m_bodyBytes = 0;
    qint64 m_chunkLeft = 0;
    bool m_chunkEndPending = false;
    bool m_chunked = false;
    bool m_noBody = false;
    bool m_headersRead = false;
    bool m_keepAlive = true;
    bool m_reused = false;
    bool m_retried = false;
    bool m_anyByte = false;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace

namespace LoopbackHttp {

bool handles(const ApiCall &call)
{
    const QUrl url(call.url);
    if (!url.isValid() || url.scheme() != u"http"_s || !url.userInfo().isEmpty())
        return false;
    // rclone answers a path that is not clean (an address ending in a slash, then the endpoint) with a
    // redirection, which this client does not follow.
    if (url.path().contains(u"//"_s))
        return false;
    const QString host = url.host();
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<ApiResponse> send(ApiCall call)
{
    QUrl url(call.url);
    auto exchange = std::make_shared<Exchange>(std::move(call), std::move(url));
    exchange->start(exchange);
    co_await Exchange::Awaiter { exchange.get() };
    co_return std::move(exchange->response());
}

int idleConnections()
{
    return loopbackPool().count();
}

void setIdleLifetime(std::chrono::milliseconds lifetime)
{
    idleLifetimeMs.store(lifetime.count());
}

} // namespace LoopbackHttp
