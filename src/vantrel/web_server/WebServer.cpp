/*
 * Accepts connections, holds each one to size and time limits, turns parsed requests into
 * WebRequest values and writes back what the WebApp answers. start() needs a password, then
 * listens, builds the WebApp and binds the listener to a WebHttpServer; from there bytes pass the
 * connection's RequestSizeGuard, then Qt's parser, then handleRequest(). An answer written by
 * WebHttpServer must be reported through RequestSizeGuard::answered(), because the guard's count
 * of unanswered requests decides when the idle limit runs. stop() takes the run apart again, and
 * both ends of a run clear the shared SessionManager.
 */
#include "web_server/WebServer.h"

#include "controller/settings/SettingsController.h"
#include "util/AppLog.h"
#include "web_server/SessionManager.h"
#include "web_server/WebApp.h"
#include "web_server/WebTypes.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

#include <functional>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A request head larger than this is refused: no browser sends one.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Where a connection's guard is found from its socket.
constexpr char requestGuardProperty[] = "vantrelRequestGuard";

// Each guard copies these values when its connection is accepted, so a later change leaves open
// connections on the limits they started with.
WebServer::ConnectionLimits s_connectionLimits;

// A status without a case still gets a phrase, "Status", so the status line keeps its three parts;
// a new status code needs its case here to be named properly.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The answer to a HEAD request has no body (its length is still told): a client that keeps the connection
// would read one as the start of the next answer.
QByteArray serialise(const WebResponse &response, bool closeAfter, bool withBody = true)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // The length comes from the body even when withBody is false, so a HEAD answer tells the size
    // a GET would have.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Without this header an HTTP/1.1 client may keep the connection and send its next request on
    // it.
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += response.body;
    return out;
}

// Gives the upper-case names that WebRequest::method promises; a method without a case arrives as
// "UNKNOWN" and is still handed to the WebApp.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

// Follows the framing of the requests on one connection as its bytes arrive, before the HTTP parser
// reads them, and refuses a request whose head or declared body is too large (or whose body has no
// declared length) before the body is read, so that a client cannot make the server hold more than the
// bound in memory. It also keeps the time: a head or a body that takes longer than its limit is answered
// 408 and the connection closed, and a connection that waits for no answer and sends no request is closed
// after the idle limit, so that slow or silent clients cannot hold connections open.
class RequestSizeGuard : public QObject
{
public:
    // The socket owns the guard, so both end together. The idle limit starts at once, which also
    // covers a client that connects and never sends a byte.
    RequestSizeGuard(QTcpSocket *socket, const WebServer::ConnectionLimits &limits)
        : QObject(socket)
        , m_socket(socket)
        , m_limits(limits)
    {
        socket->setProperty(requestGuardProperty, QVariant::fromValue<QObject *>(this));
        connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::inspect);
        arm(m_limits.idle, [this] { m_socket->disconnectFromHost(); });
    }

    // The pending timer's callback uses the guard and its socket, so it must not outlive them.
    ~RequestSizeGuard() override { disarm(); }

    // The answer to one request of this connection has been written.
    static void answered(QTcpSocket *socket)
    {
        // A socket without a guard has no such property; the pointer is then null and nothing
        // happens.
        if (auto *guard = static_cast<RequestSizeGuard *>(socket->property(requestGuardProperty).value<QObject *>()))
            guard->onAnswered();
    }

private:
    // Runs on each arrival of bytes and loops, since one piece may hold the end of a body, a whole
    // request and the start of the next. With a declared length of 10 and 30 bytes behind the
    // head, 10 are counted as body, the request is complete, and the other 20 begin a new head.
    void inspect()
    {
        // After a refusal the connection is only waiting to close; what still arrives is thrown
        // away before the parser can read it.
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        // Peeking leaves the bytes in the socket for the HTTP parser, which reads them after this
        // slot.
        QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        while (!data.isEmpty()) {
            if (m_bodyLeft > 0) {
                const qsizetype taken = qsizetype(qMin<qint64>(m_bodyLeft, data.size()));
                m_bodyLeft -= taken;
                data.remove(0, taken);
                if (m_bodyLeft == 0)
                    requestComplete();
                continue;
            }
            // Armed at the first piece of a head only. Later pieces do not restart the time, so a
            // client sending one byte now and then still runs into the limit.
            if (m_head.isEmpty())
                arm(m_limits.head, [this] { timedOut(); });
            m_head += data;
            data.clear();
            // The search covers the whole collected head, so the blank line is found even when its
            // four bytes arrive in different pieces.
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                // An unfinished head may grow to 65536 bytes; one byte more is refused without
                // waiting for its end.
                if (m_head.size() > maxHeadBytes)
                    refuse(431, "Request head too large");
                return;
            }
            // Needed besides the check above, because a head that is too long can arrive complete
            // in a single piece.
            if (end > maxHeadBytes) {
                refuse(431, "Request head too large");
                return;
            }
            qint64 length = 0;
            // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() removes
            // from the value. The request line is looked at as well; without a colon it is
            // skipped.
            for (const QByteArray &line : m_head.left(end).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                // A chunked body declares no total size in advance, so it could not be measured
                // against maxBodyBytes here.
                if (name == "transfer-encoding") {
                    refuse(411, "A request body needs a Content-Length");
                    return;
                }
                if (name == "content-length") {
                    bool ok = false;
                    length = line.mid(colon + 1).trimmed().toLongLong(&ok);
                    if (!ok || length < 0) {
                        refuse(400, "Invalid Content-Length");
                        return;
                    }
                }
            }
            // A body of exactly 1048576 bytes passes, 1048577 is refused; the decision rests on
            // the declared length, before the body is counted.
            if (length > WebServer::maxBodyBytes) {
                refuse(413, "Request body too large");
                return;
            }
            m_bodyLeft = length;
            // What follows the blank line is the body or, after a request without one, the next
            // head; the loop goes on with it.
            data = m_head.mid(end + 4);
            m_head.clear();
            if (m_bodyLeft > 0)
                arm(m_limits.body, [this] { timedOut(); });
            else
                requestComplete();
        }
    }

    // A whole request went to the parser: no limit runs while it is answered.
    void requestComplete()
    {
        ++m_pending;
        disarm();
    }

    // Starts the idle limit again only when nothing is owed and nothing is half received. If the
    // next head has already begun, its own limit is running and must not be replaced by the idle
    // one.
    void onAnswered()
    {
        if (m_pending > 0)
            --m_pending;
        if (m_pending == 0 && m_head.isEmpty() && m_bodyLeft == 0 && !m_refused)
            arm(m_limits.idle, [this] { m_socket->disconnectFromHost(); });
    }

    void timedOut()
    {
        // An answer still owed to an earlier request would come after ours: then the connection just ends.
        if (m_pending > 0) {
            // Set before the abort, so that inspect() treats anything further as discarded.
            m_refused = true;
            m_socket->abort();
            return;
        }
        refuse(408, "Request not received in time");
    }

    // One timer serves the head, body and idle limits: arming one cancels the one before, so at
    // most one runs per connection.
    void arm(std::chrono::milliseconds limit, std::function<void()> expired)
    {
        disarm();
        m_timer = Clock::instance().singleShot(limit.count(), this, [this, expired = std::move(expired)] {
            // Cleared before the callback, which may itself call disarm(); the id of a timer that
            // has fired is then not cancelled.
            m_timer = 0;
            expired();
        });
    }

    void disarm()
    {
        if (m_timer)
            Clock::instance().cancel(m_timer);
        m_timer = 0;
    }

    void refuse(int status, const char *message)
    {
        m_refused = true;
        disarm();
        // Nothing of this request reaches the parser.
        m_socket->readAll();
        // The error kind only shapes the JSON body. The status is set afterwards, because 408, 411
        // and 431 have no kind of their own.
        WebResponse response = RouteError { RouteError::Kind::BadRequest, QString::fromLatin1(message) }.toResponse();
        response.status = status;
        m_socket->write(serialise(response, true));
        // Closes only after the written answer has been sent, unlike abort(), which would drop it.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    WebServer::ConnectionLimits m_limits;
    // The bytes of a head not yet complete; empty between requests and while a body is counted.
    QByteArray m_head;
    // Body bytes of the current request still to come; 0 means the next byte belongs to a head.
    qint64 m_bodyLeft = 0;
    // Complete requests not yet answered; more than one when a client sends ahead without waiting.
    int m_pending = 0;
    Clock::TimerId m_timer = 0;
    bool m_refused = false;
};

// Creates the sockets itself instead of leaving it to QTcpServer, so that a guard is attached
// before anyone else sees the connection.
class GuardedTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The listener is made the parent; stop() looks for open connections among its direct
        // children.
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP parser's own reader, so it sees every piece first.
        new RequestSizeGuard(socket, s_connectionLimits);
        // Without this call the HTTP server would never be handed the connection, as the base
        // class's own handling is replaced.
        addPendingConnection(socket);
    }
};

} // namespace

// The HTTP server of one run: Qt parses the requests, the run's WebApp answers them.
class WebHttpServer : public QAbstractHttpServer
{
public:
    WebHttpServer(std::shared_ptr<WebApp> app, QObject *parent)
        : QAbstractHttpServer(parent)
        , m_app(std::move(app))
    {
    }

protected:
    // Copies what is needed into a WebRequest, since the answer may be ready long after this call
    // has returned and the Qt request is only borrowed. Returning true tells Qt that the request
    // is taken.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        WebRequest web;
        web.method = methodName(request.method());
        // The path comes without its query and with escapes resolved: "/a%20b?x=1" becomes "/a b".
        web.path = request.url().path(QUrl::FullyDecoded);
        if (web.path.isEmpty())
            web.path = u"/"_s;
        for (const auto &[name, value] : request.headers()) {
            const QByteArray key = name.toLower();
            // Names are lowered first, so "Accept: a" and "accept: b" meet under one key and
            // become "a, b".
            const auto existing = web.headers.constFind(key);
            web.headers.insert(key, existing == web.headers.cend() ? value : *existing + ", " + value);
        }
        web.body = request.body();
        web.peer = socket->peerAddress();
        // Both flags are read here because the request is moved into process() below.
        const bool closeAfter = web.header("connection").toLower() == "close";
        const bool withBody = web.method != "HEAD";
        // stop() may delete the socket while the answer is still being made; the pointer is then
        // null and the answer is dropped.
        QPointer<QTcpSocket> guard(socket);
        QCoro::connect(m_app->process(std::move(web)), this,
                       [guard, closeAfter, withBody](const WebResponse &response) {
                           if (!guard)
                               return;
                           guard->write(serialise(response, closeAfter, withBody));
                           RequestSizeGuard::answered(guard);
                           if (closeAfter)
                               guard->disconnectFromHost();
                       });
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        socket->write(serialise(WebResponse::text(404, u"Route not found"_s), false));
        RequestSizeGuard::answered(socket);
    }

private:
    std::shared_ptr<WebApp> m_app;
};

// The new state is stored before the signal, so a slot that reads state() sees it; setting the
// same state again emits nothing.
void WebServerRunningNotifier::setState(bool state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

// Only the user name is filled in, from a default SettingsState. The password stays empty, so
// start() refuses until setConfig() has supplied one.
WebServer &WebServer::instance()
{
    static auto *server = [] {
        auto *made = new WebServer;
        made->m_config.username = SettingsState {}.webServerUsername;
        return made;
    }();
    return *server;
}

void WebServer::setConnectionLimits(const ConnectionLimits &limits)
{
    s_connectionLimits = limits;
}

bool WebServer::isRunning() const
{
    return !m_server.isNull();
}

int WebServer::serverPort() const
{
    if (!m_server)
        return 0;
    const QList<quint16> ports = m_server->serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

// The comparison must come before the assignment. A running WebApp reads the configuration through
// a callback and gets the new values at once, but port and address are used only when listening
// begins, so changing them takes a restart().
void WebServer::setConfig(const WebServerConfig &config)
{
    if (config.username != m_config.username || config.password != m_config.password)
        SessionManager::instance().clear();
    m_config = config;
}

void WebServer::setApplicationFolder(const QString &folder)
{
    m_applicationFolder = folder;
    m_staticFolder.reset();
    m_searched.clear();
}

// Returns the result without storing it; start() keeps a folder that was found. A failed search is
// not kept, so the next start() looks again.
std::optional<QString> WebServer::detectStaticFilesPath()
{
    const QString base = m_applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationFolder;
    const QStringList candidates { QDir(base).filePath(u"data/web_frontend"_s),
                                   QDir(base).filePath(u"web_frontend"_s) };
    for (const QString &candidate : candidates) {
        if (QFileInfo(QDir(candidate).filePath(u"index.html"_s)).isFile()) {
            appLogInfo(u"WebServer: Found web frontend at "_s + candidate);
            return candidate;
        }
    }
    m_searched = candidates;
    appLogInfo(u"WebServer: No web frontend found. Searched: "_s + candidates.join(u", "_s));
    return std::nullopt;
}

bool WebServer::start()
{
    if (m_server) {
        appLogInfo(u"WebServer already running on port "_s + QString::number(serverPort()));
        return true;
    }
    if (m_config.password.isEmpty()) {
        appLogError(u"WebServer: Cannot start without a password configured"_s);
        return false;
    }
    if (!m_staticFolder)
        m_staticFolder = detectStaticFilesPath();
    if (m_staticFolder)
        appLogInfo(u"WebServer: Serving static files from "_s + *m_staticFolder);
    else
        appLogInfo(u"WebServer: Starting without static files (API-only mode)"_s);

    // Owned here until bind(), so a failed listen() frees the listener on return.
    auto tcp = std::make_unique<GuardedTcpServer>();
    const QHostAddress address
        = m_config.allowRemoteAccess ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    if (!tcp->listen(address, quint16(m_config.port))) {
        appLogError(u"WebServer: Failed to start: "_s + tcp->errorString());
        return false;
    }

    WebApp::Options options;
    // Hands out the current configuration at each call, not a copy from the start, so a
    // carried-over password digest counts without a restart.
    options.config = [this] { return m_config; };
    options.passwordCarryOver
        = [this](const QString &plain, const QString &digest) { carryOverPassword(plain, digest); };
    options.staticFolder = m_staticFolder.value_or(QString());
    // Asked from the listener, because a configured port of 0 lets the system choose the real one.
    options.port = tcp->serverPort();
    m_app = std::make_shared<WebApp>(std::move(options));
    auto *server = new WebHttpServer(m_app, this);
    server->bind(tcp.release());
    m_server = server;

    // Connected once for all runs: the flag is not reset by stop(), otherwise each restart would
    // add another connection. If the settings controller does not exist yet, a later start tries
    // again.
    if (!m_watchingSettings && SettingsController::hasInstance()) {
        m_watchingSettings = true;
        connect(&SettingsController::instance(), &SettingsController::settingChanged, this, [this](SettingKey key) {
            if (key == SettingKey::webServerUsername || key == SettingKey::webServerPassword)
                onCredentialSettingChanged();
        });
    }
    // Logins of an earlier run end with it.
    SessionManager::instance().clear();
    scheduleSweep();
    if (m_config.allowRemoteAccess)
        appLogWarning(u"WebServer: "_s + remoteAccessRiskText);
    // Announced last, when m_server is set, so a slot that asks for serverPort() gets the real
    // port.
    m_running.setState(true);
    appLogInfo(u"WebServer started on port "_s + QString::number(serverPort()));
    return true;
}

void WebServer::stop()
{
    if (m_sweepTimer) {
        Clock::instance().cancel(m_sweepTimer);
        m_sweepTimer = 0;
    }
    if (!m_server)
        return;
    // Open connections are dropped, not drained.
    // The connections go first, while the HTTP server that tracks them still exists.
    const QList<QTcpServer *> listeners = m_server->servers();
    for (QTcpServer *listener : listeners) {
        // Closing the listener first keeps new connections from arriving while the existing ones
        // are removed.
        listener->close();
        const QList<QTcpSocket *> connections = listener->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
        for (QTcpSocket *connection : connections) {
            connection->abort();
            delete connection;
        }
    }
    // Deletion waits for the event loop, but the pointer is cleared at once, so isRunning() is
    // false and a restart() can go straight on to start().
    m_server->deleteLater();
    m_server = nullptr;
    m_app.reset();
    SessionManager::instance().clear();
    m_running.setState(false);
    appLogInfo(u"WebServer stopped"_s);
}

bool WebServer::restart()
{
    stop();
    return m_config.enabled ? start() : false;
}

// Each sweep plans the next one, every 30 minutes (1800 * 1000 ms), until stop() cancels it. A
// sweep still pending is replaced, so there is one chain of them.
void WebServer::scheduleSweep()
{
    if (m_sweepTimer)
        Clock::instance().cancel(m_sweepTimer);
    m_sweepTimer = Clock::instance().singleShot(sweepIntervalMs, this, [this] {
        m_sweepTimer = 0;
        SessionManager::instance().cleanExpiredSessions();
        scheduleSweep();
    });
}

// Compares the settings with the running configuration and only ends sessions; taking over the new
// values is left to setConfig().
void WebServer::onCredentialSettingChanged()
{
    const SettingsState &settings = SettingsController::instance().state();
    if (settings.webServerUsername != m_config.username || settings.webServerPassword != m_config.password)
        SessionManager::instance().clear();
}

void WebServer::carryOverPassword(const QString &storedPlain, const QString &digest)
{
    // Only while the stored value is still the one that was checked; a newer password stays.
    if (m_config.password == storedPlain)
        m_config.password = digest;
    // Comes after m_config has the digest: if this update raises settingChanged,
    // onCredentialSettingChanged() finds both equal and the sessions survive.
    if (SettingsController::hasInstance() && SettingsController::instance().state().webServerPassword == storedPlain)
        SettingsController::instance().updateWebServerPassword(digest);
}
