/*
 * Takes a web request from its headers to a logged answer. process() is the gate: it checks the
 * Host header, answers OPTIONS, refuses cross-site changes and demands a session for API paths
 * outside /api/auth/, and only then lets route() pick a handler, with static files as the last
 * choice for GET. Refused or served, the answer is then compressed if the client accepts it, and
 * logged. The order matters: the origin is compared with the Host header, so that comparison means
 * something only once the host has been accepted.
 */
#include "web_server/WebApp.h"

#include "controller/settings/SettingsController.h"
#include "util/Clock.h"
#include "util/Gzip.h"
#include "web_server/AuthRoutes.h"
#include "web_server/DbRoutes.h"
#include "web_server/RcloneProxyRoutes.h"
#include "web_server/SessionManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

#include <cstdio>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString apiPrefix = u"/api/"_s;
const QString authPrefix = u"/api/auth/"_s;
// Answers smaller than this are sent as they are: compressing them gains nothing.
constexpr qsizetype minimumCompressedSize = 860;

struct ContentType
{
    const char *ending;
    const char *type;
};

// Compared as case-sensitive endings, so ".js" does not catch "app.json" and the rows can stand in
// any order.
constexpr ContentType contentTypes[] = {
    { ".html", "text/html; charset=utf-8" },
    { ".js", "application/javascript" },
    { ".css", "text/css" },
    { ".json", "application/json" },
    { ".png", "image/png" },
    { ".jpg", "image/jpeg" },
    { ".jpeg", "image/jpeg" },
    { ".svg", "image/svg+xml" },
    { ".ico", "image/x-icon" },
    { ".woff", "font/woff" },
    { ".woff2", "font/woff2" },
    { ".ttf", "font/ttf" },
    { ".wasm", "application/wasm" },
};

// An unknown method counts as a change too, and so has to pass the cross-site check in process().
bool changesState(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The "font/woff" prefix covers font/woff2 as well. SVG is text and still shrinks, so it is not
// listed.
bool alreadyCompressed(const QByteArray &contentType)
{
    return contentType.startsWith("image/png") || contentType.startsWith("image/jpeg")
        || contentType.startsWith("font/woff");
}

void logRequest(const WebRequest &request, int status, qint64 elapsedMs)
{
    const QString line = WebApp::requestLogLine(request, status, elapsedMs) + u"\n"_s;
    std::fputs(line.toLocal8Bit().constData(), stdout);
    // Into a pipe or file stdout is block-buffered; without the flush, lines would show up late or
    // be lost in a crash.
    std::fflush(stdout);
}

} // namespace

// AuthRoutes is built from m_options, as the parameter has been moved from by then; m_options
// therefore has to be declared before m_auth in the class.
WebApp::WebApp(Options options)
    : m_options(std::move(options))
    , m_auth(std::make_shared<AuthRoutes>(m_options.config, m_options.passwordCarryOver))
{
}

WebApp::~WebApp() = default;

QByteArray WebApp::contentTypeFor(const QString &path)
{
    for (const ContentType &entry : contentTypes) {
        if (path.endsWith(QLatin1StringView(entry.ending)))
            return entry.type;
    }
    return "application/octet-stream";
}

// A line feed in the text becomes the four characters \x0a, while a typed \x0a comes out as \\x0a,
// so a reader can tell the two apart.
QString WebApp::escapedForLog(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Control characters (C0, DEL, C1) and the Unicode line and paragraph separators would start
        // a line of their own or reach the terminal as commands; the backslash is doubled so that an
        // escape cannot be written in clear.
        if (code == u'\\')
            escaped += u"\\\\"_s;
        else if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            escaped += u"\\x"_s + QString::number(code, 16).rightJustified(2, u'0');
        else if (code == 0x2028 || code == 0x2029)
            escaped += u"\\u"_s + QString::number(code, 16);
        else
            escaped += c;
    }
    return escaped;
}

QString WebApp::requestLogLine(const WebRequest &request, int status, qint64 elapsedMs)
{
    return Clock::instance().now().toString(Qt::ISODate) + u" "_s + QString::number(elapsedMs) + u"ms "_s
        + QString::fromLatin1(request.method) + u" "_s + QString::number(status) + u" "_s + escapedForLog(request.path);
}

QByteArray WebApp::gzip(const QByteArray &data)
{
    return gzipCompress(data);
}

// Guards against DNS rebinding, where a foreign page's own name is made to resolve to this
// machine: its Origin and Host would agree, so only the name itself gives it away. The port has to
// match too, and an empty header is refused.
bool WebApp::hostAllowed(const QByteArray &host) const
{
    // "name:port", "name" (port 80), or "[v6]:port".
    QByteArray name = host;
    int port = 80;
    // The last colon splits off the port: "[::1]:8080" gives "[::1]" and 8080. A value ending in
    // "]" has colons only inside the address, so it keeps port 80.
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0 && !host.endsWith(']')) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        name = host.left(colon);
    }
    if (port != m_options.port || name.isEmpty())
        return false;
    const QString hostName = QString::fromLatin1(name).toLower();
    if (hostName == u"localhost"_s)
        return true;
    QHostAddress address;
    // QHostAddress parses a bare "::1", not "[::1]", so the brackets come off first.
    const QString literal
        = hostName.startsWith(u'[') && hostName.endsWith(u']') ? hostName.mid(1, hostName.size() - 2) : hostName;
    if (address.setAddress(literal)) {
        // An address literal cannot be rebound by a name server; without remote access only the
        // loopback address can reach us.
        return m_options.config().allowRemoteAccess || address.isLoopback();
    }
    if (!m_options.config().allowRemoteAccess)
        return false;
    // With remote access on, a machine called "box" answers to "box" and to its mDNS name
    // "box.local"; other names are refused.
    const QString machine = QHostInfo::localHostName().toLower();
    return !machine.isEmpty() && (hostName == machine || hostName == machine + u".local"_s);
}

void WebApp::addCorsHeaders(WebResponse &response, const QByteArray &origin, bool allowed) const
{
    response.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    response.setHeader("Access-Control-Allow-Headers", "Origin, Content-Type, Accept, Authorization, X-Requested-With");
    // Another origin, or none, gets no origin header at all: an empty one says nothing a client can rely on.
    if (allowed) {
        // Browsers reject "*" together with credentials, so the exact origin is echoed. The answer
        // then depends on the request's origin, which Vary tells caches.
        response.setHeader("Access-Control-Allow-Origin", origin);
        response.setHeader("Access-Control-Allow-Credentials", "true");
        response.setHeader("Vary", "Origin");
    }
}

void WebApp::compressIfAccepted(const WebRequest &request, WebResponse &response) const
{
    if (response.body.size() < minimumCompressedSize || alreadyCompressed(response.contentType))
        return;
    const QList<QByteArray> accepted = request.header("accept-encoding").split(',');
    const bool acceptsGzip = std::any_of(accepted.begin(), accepted.end(), [](const QByteArray &entry) {
        const QList<QByteArray> parts = entry.split(';');
        if (parts.first().trimmed().toLower() != "gzip")
            return false;
        for (const QByteArray &parameter : parts.mid(1)) {
            const QByteArray trimmed = parameter.trimmed();
            // "gzip;q=0" is an explicit refusal. A weight that is not a number parses as 0 and
            // refuses as well; no weight at all means accepted.
            if (trimmed.startsWith("q=") && trimmed.mid(2).toDouble() <= 0)
                return false;
        }
        return true;
    });
    if (!acceptsGzip)
        return;
    // An empty result leaves the body and headers untouched, so the answer goes out uncompressed.
    const QByteArray compressed = gzip(response.body);
    if (compressed.isEmpty())
        return;
    response.body = compressed;
    response.setHeader("Content-Encoding", "gzip");
    // Appended, not set, so that a "Vary: Origin" from addCorsHeaders stays beside it.
    response.headers.append(std::pair<QByteArray, QByteArray>("Vary", "Accept-Encoding"));
}

// The object has to be owned by a shared_ptr, or shared_from_this() throws. The request is taken
// by value because a reference could dangle once the coroutine suspends.
QCoro::Task<WebResponse> WebApp::process(WebRequest request)
{
    // Keeps this handler (and its login record) alive while the request waits.
    auto self = shared_from_this();
    QElapsedTimer timer;
    timer.start();

    WebResponse response;
    const QByteArray origin = request.header("origin");
    const QByteArray ownOrigin = "http://" + request.header("host");
    const bool originAllowed = !origin.isEmpty() && origin == ownOrigin;
    if (!hostAllowed(request.header("host"))) {
        response = RouteError { RouteError::Kind::Forbidden, u"Host not allowed"_s }.toResponse();
    } else if (request.method == "OPTIONS") {
        response.status = 200;
        addCorsHeaders(response, origin, originAllowed);
    } else {
        // A change from another origin is refused outright. Without an Origin header,
        // X-Requested-With has to be present: a plain cross-site form cannot send it, and a script
        // could do so only after a preflight that grants its origin. From the own origin neither
        // is needed.
        if (changesState(request.method) && !originAllowed
            && (!origin.isEmpty() || request.header("x-requested-with").isEmpty())) {
            response = RouteError { RouteError::Kind::Forbidden, u"Cross-site request refused"_s }.toResponse();
        } else if (request.path.startsWith(apiPrefix) && !request.path.startsWith(authPrefix)
                   && !(request.session = SessionManager::instance().validateSession(AuthRoutes::tokenOf(request)))) {
            response = RouteError { RouteError::Kind::Unauthorized, u"Unauthorized"_s }.toResponse();
        } else {
            // For API paths outside /api/auth/ the condition above has stored the session in the
            // request and renewed it. A request refused as cross-site never gets that far, so it
            // does not prolong a session.
            response = co_await route(request);
        }
        addCorsHeaders(response, origin, originAllowed);
    }
    compressIfAccepted(request, response);
    logRequest(request, response.status, timer.elapsed());
    co_return response;
}

// The first taker wins, so the static fallback has to stay last: it accepts every remaining GET,
// unknown API paths included. Access checks are done in process(), not here.
QCoro::Task<WebResponse> WebApp::route(WebRequest request)
{
    if (m_auth->takes(request))
        co_return co_await m_auth->handle(std::move(request));
    if (RcloneProxyRoutes::takes(request))
        co_return co_await RcloneProxyRoutes::handle(std::move(request));
    if (DbRoutes::takes(request))
        co_return co_await DbRoutes::handle(std::move(request));
    if (request.method == "GET" && request.path == u"/api/system/info"_s)
        co_return systemInfo();
    if (request.method == "GET")
        co_return staticFile(request);
    co_return WebResponse::text(404, u"Route not found"_s);
}

WebResponse WebApp::staticFile(const WebRequest &request) const
{
    if (m_options.staticFolder.isEmpty()) {
        // The folders searched are in the application log; an answer names no folder of this machine.
        return WebResponse::text(404, u"Web frontend not configured."_s);
    }
    QString relative = request.path.mid(1);
    if (relative.isEmpty() || relative == u"/"_s)
        relative = u"index.html"_s;
    // Both paths are cleaned so that ".." is resolved before the comparison. The added slash keeps
    // a sibling out: "/srv/web-old/x" starts with "/srv/web" but not with "/srv/web/".
    const QString folder = QDir::cleanPath(QDir(m_options.staticFolder).absolutePath());
    const QString target = QDir::cleanPath(folder + u"/"_s + relative);
    if (target != folder && !target.startsWith(folder + u"/"_s))
        return WebResponse::text(403, u"Access denied"_s);

    const QFileInfo file(target);
    if (file.isFile()) {
        // A link inside the folder must not lead out of it.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        if (!file.canonicalFilePath().startsWith(canonicalFolder + u"/"_s))
            return WebResponse::text(403, u"Access denied"_s);
        QFile content(target);
        if (content.open(QIODevice::ReadOnly)) {
            WebResponse response;
            response.contentType = contentTypeFor(relative);
            response.body = content.readAll();
            // Other files may be cached for a day. HTML gets no such header, so a cached start
            // page is not pinned to old scripts for that long.
            if (!relative.endsWith(u".html"_s))
                response.setHeader("Cache-Control", "public, max-age=86400");
            return response;
        }
    }
    // A path without a readable file, such as "/jobs/3", gets the start page instead of a 404, so
    // addresses handled by the front end itself survive a reload.
    QFile index(folder + u"/index.html"_s);
    if (index.open(QIODevice::ReadOnly)) {
        WebResponse response;
        response.contentType = "text/html; charset=utf-8";
        response.body = index.readAll();
        return response;
    }
    return WebResponse::text(404, u"File not found"_s);
}

WebResponse WebApp::systemInfo() const
{
    // HOME wins where both are set; USERPROFILE is the usual variable on Windows. With neither,
    // homeDir is an empty string.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    // Asks hasInstance() first, so that this request also works without a settings controller; the
    // theme is then reported as system.
    const ThemeMode theme
        = SettingsController::hasInstance() ? SettingsController::instance().state().themeMode : ThemeMode::system;
    return WebResponse::json(200,
                             { { "homeDir", home.toStdString() }, { "themeMode", enumName(theme).toStdString() } });
}
