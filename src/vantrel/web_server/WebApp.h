#pragma once

#include "web_server/WebServerConfig.h"
#include "web_server/WebTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class AuthRoutes;

// The request handler of one run of the web server: the stages every request passes, in order, each
// of which may answer on its own:
//  1. the request log (one console line per request);
//  2. the Host check: the Host header must name this server (no DNS rebinding);
//  3. CORS: only this server's own origin is allowed; OPTIONS is answered here;
//  4. the cross-site check: a state-changing request carries this server's Origin, or, without an
//     Origin, the header "X-Requested-With";
//  5. the login filter: every path under "/api/" outside "/api/auth/" needs a valid session;
//  6. the router: login routes, rclone forwarding, database routes, "/api/system/info", static files.
// Answers are compressed with gzip when the client accepts it. Made anew at each start (with it the
// record of failed logins); a request in flight keeps its handler alive. UI thread only.
class WebApp : public std::enable_shared_from_this<WebApp>
{
public:
    struct Options
    {
        std::function<WebServerConfig()> config;
        std::function<void(const QString &storedPlain, const QString &digest)> passwordCarryOver;
        // The folder of the web front end; empty for the API-only mode.
        QString staticFolder;
        // The port the server listens on (the configured one, or the one given for port 0).
        int port = 0;
    };

    explicit WebApp(Options options);
    ~WebApp();

    QCoro::Task<WebResponse> process(WebRequest request);

    static QByteArray contentTypeFor(const QString &path);
    // The console line of one request, without its line break: time, duration, method, status and
    // path, the path's control characters written as escapes.
    static QString requestLogLine(const WebRequest &request, int status, qint64 elapsedMs);
    static QString escapedForLog(const QString &text);
    // The gzip form of the data (RFC 1952); empty when compression failed.
    static QByteArray gzip(const QByteArray &data);

private:
    QCoro::Task<WebResponse> route(WebRequest request);
    bool hostAllowed(const QByteArray &host) const;
    WebResponse staticFile(const WebRequest &request) const;
    WebResponse systemInfo() const;
    void addCorsHeaders(WebResponse &response, const QByteArray &origin, bool allowed) const;
    void compressIfAccepted(const WebRequest &request, WebResponse &response) const;

    Options m_options;
    std::shared_ptr<AuthRoutes> m_auth;
};
