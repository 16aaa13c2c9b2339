/*
 * Drives the web server end to end: the cases start the process-wide WebServer on a port chosen by
 * the system and talk to it over real sockets, then check status, headers, body, sessions and log
 * lines. init() builds a fresh world with a small front end and files lying outside it, and
 * cleanup() stops the server and resets its configuration and limits, so no case inherits
 * another's state. Requests go through WebClient where ordinary client behaviour is wanted, and
 * through rawExchange() or rawGet() where the exact bytes or the source address matter.
 * Time-dependent rules are tested with the world's manual clock, while slowdowns and connection
 * limits are measured in real time with shortened values.
 */
#include "WebClient.h"

#include "controller/settings/SettingsController.h"
#include "support/ApiTestSupport.h"
#include "support/TestWorld.h"
#include "util/secure/AppLockPassword.h"
#include "web_server/AuthRoutes.h"
#include "web_server/SessionManager.h"
#include "web_server/WebApp.h"
#include "web_server/WebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <chrono>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString user = u"admin"_s;
// Has to stay above the stored form: that one is hashed from this text during static
// initialization, which follows the order of declaration within a file.
const QString password = u"correct horse"_s;
// A cheap digest keeps the many logins of these cases fast; the stored form is the real one.
const QString storedPassword = AppLockPassword::hash(password, 1000);

// The result of mkpath() is not looked at, since a missing folder makes open() fail anyway.
// Returns false as well when fewer bytes are taken than given, so init() stops instead of testing
// against half a front end.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Built by the JSON classes, so quotes or backslashes in a name or password are escaped. Compact
// form keeps the text on one line, and its size() is what the raw requests below put into
// Content-Length.
QByteArray loginBody(const QString &name, const QString &secret)
{
    return QJsonDocument(QJsonObject { { u"username"_s, name }, { u"password"_s, secret } })
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a _data()
// function, so every row gets its own world and server start. A failing QVERIFY or QCOMPARE
// returns from the function at once; whatever must be undone afterwards belongs in cleanup() or a
// scope guard.
class tst_WebServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Valid for the current case: init() takes it from the new world, whose files the server then
    // reads.
    QString m_appFolder;
    // A 7-byte first line and 4000 equal bytes, 4007 in all, which gzip shrinks a lot. The same
    // text is compared after unpacking, so a truncated or doubly packed answer shows.
    const QByteArray m_script = QByteArray(4000, 'x').prepend("// app\n");

    // One instance for the whole process, so configuration, folder and limits outlive a test
    // function unless cleanup() puts them back.
    WebServer &server() { return WebServer::instance(); }

    // Starts on a free loopback port with the test user.
    bool startServer(WebServerConfig config = {})
    {
        // The defaults replace the configuration when both name and password are empty. A case
        // that wants a missing password must therefore still set a name, as { true, 0, user,
        // QString(), false } does; otherwise it would silently get the working test user.
        if (config.password.isEmpty() && config.username.isEmpty()) {
            config.enabled = true;
            config.port = 0;
            config.username = user;
            config.password = storedPassword;
        }
        // The configuration has to be in place before start(), which takes port, credentials and
        // the enabled flag from it.
        server().setConfig(config);
        return server().start();
    }

    // Port 0 in the configuration lets the system pick a free one, so the real number can be asked
    // for only once the server runs.
    int port() { return server().serverPort(); }
    // Carries the port, because a Host without it is refused with 403 (see the "no port" row of
    // hostMustNameThisServer).
    QByteArray hostHeader() { return "127.0.0.1:" + QByteArray::number(port()); }
    // The value a browser would send as Origin for a page loaded from this server: scheme, address
    // and port all count.
    QByteArray ownOrigin() { return "http://" + hostHeader(); }

    // Sends the path byte for byte as given, which the rows with dot segments and percent escapes
    // depend on. An empty host stands for the server's own address, so a request with an empty
    // Host header cannot be made this way.
    QByteArray rawGet(const QByteArray &path, const QByteArray &host = {})
    {
        return rawExchange(port(),
                           "GET " + path + " HTTP/1.1\r\nHost: " + (host.isEmpty() ? hostHeader() : host)
                               + "\r\nConnection: close\r\n\r\n");
    }

private Q_SLOTS:
    void init()
    {
        // The world comes first, since the folder, the files and the clock used by the cases hang
        // on it.
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_appFolder = m_world->dir().path();
        const QString front = m_appFolder + u"/data/web_frontend"_s;
        QVERIFY(writeFile(front + u"/index.html"_s, "<html>index</html>"));
        QVERIFY(writeFile(front + u"/app.js"_s, m_script));
        // The two secret files lie outside the front end's folder: one in a sibling whose name
        // merely begins the same, one in the parent. They exist on disk, so a traversal that got
        // through would find real content and not just a missing file.
        QVERIFY(writeFile(m_appFolder + u"/data/web_frontend2/secret.txt"_s, "sibling secret"));
        QVERIFY(writeFile(m_appFolder + u"/data/secret.txt"_s, "parent secret"));
        // The instance still names the folder of the previous world, so it is pointed at the new
        // one before any case starts it.
        server().setApplicationFolder(m_appFolder);
        // Comes last, so that the log checks see what the case itself caused and nothing from the
        // setup.
        clearLogs();
    }

    // Also runs after a failed case. The server is stopped before its configuration is emptied,
    // and the world goes last because the server reads files from its folder while running.
    void cleanup()
    {
        server().stop();
        server().setConfig({});
        // Back to the default limits: the cases for slow connections shorten them to fractions of
        // a second, which would cut off ordinary requests of later cases.
        WebServer::setConnectionLimits({});
        m_world.reset();
    }

    void refusesToStartWithoutPassword()
    {
        QSignalSpy runningChanged(&server().runningNotifier(), &WebServerRunningNotifier::changed);
        // The fields are the enabled flag, port, user name, password and remote access. The name
        // is filled in, so startServer() passes the empty password on instead of using its
        // defaults.
        QVERIFY(!startServer(WebServerConfig { true, 0, user, QString(), false }));
        QVERIFY(!server().isRunning());
        QVERIFY(!server().runningNotifier().state());
        // A refused start must not flicker: listeners of the notifier would otherwise see the
        // server go on and off again.
        QCOMPARE(runningChanged.count(), 0);
        QVERIFY(allLogTexts().contains(u"WebServer: Cannot start without a password configured"_s));
    }

    void portInUseFailsTheStart()
    {
        // Lives until the end of the function and holds its port all that time, so the server's
        // attempt to listen on the same loopback port has to fail.
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QVERIFY(!startServer(WebServerConfig { true, occupant.serverPort(), user, storedPassword, false }));
        QVERIFY(!server().runningNotifier().state());
        const QStringList logs = allLogTexts();
        // Compares just the beginning of the line, so the reason that follows may differ from
        // platform to platform.
        QVERIFY(std::any_of(logs.begin(), logs.end(),
                            [](const QString &line) { return line.startsWith(u"WebServer: Failed to start: "_s); }));
    }

    void startStopAndNotifier()
    {
        QVERIFY(startServer());
        QVERIFY(server().runningNotifier().state());
        QVERIFY(port() > 0);
        QVERIFY(server().start()); // a second start changes nothing
        QCOMPARE(server().staticFilesPath(), std::optional<QString>(m_appFolder + u"/data/web_frontend"_s));
        // Kept before stop(), because the request below has to go to the port the server has given
        // up.
        const int oldPort = port();
        server().stop();
        QVERIFY(!server().runningNotifier().state());
        // Status 0 means that no answer came at all, so the port is really closed and not merely
        // answering with an error.
        QCOMPARE(rawStatus(rawExchange(oldPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", {}, 2000)), 0);
        // A restart with a disabled configuration leaves it stopped.
        server().setConfig(WebServerConfig { false, 0, user, storedPassword, false });
        // restart() reports whether the server runs afterwards, so a disabled configuration gives
        // false although nothing went wrong.
        QVERIFY(!server().restart());
        QVERIFY(!server().isRunning());
    }

    // An empty content type means that the header is not checked. The refused rows expect exactly
    // "Access denied", which shows that neither a file's content nor the index page was sent.
    void staticFiles_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("root") << QByteArray("/") << 200 << QByteArray("text/html; charset=utf-8") << false
                              << QByteArray("<html>index</html>");
        QTest::newRow("index") << QByteArray("/index.html") << 200 << QByteArray("text/html; charset=utf-8") << false
                               << QByteArray("<html>index</html>");
        // No such file exists. The index page answers with 200 so that the front end's own routing
        // can take over when such an address is opened or reloaded directly.
        QTest::newRow("front-end route falls back to index")
            << QByteArray("/jobs/12/details") << 200 << QByteArray("text/html; charset=utf-8") << false
            << QByteArray("<html>index</html>");
        QTest::newRow("dot-dot") << QByteArray("/../secret.txt") << 403 << QByteArray() << false
                                 << QByteArray("Access denied");
        QTest::newRow("encoded dot-dot") << QByteArray("/%2e%2e/secret.txt") << 403 << QByteArray() << false
                                         << QByteArray("Access denied");
        // Decoded, this leads to data/web_frontend2/secret.txt. A check that merely compares the
        // beginning of the path would accept it, since ".../data/web_frontend2" starts with
        // ".../data/web_frontend"; the comparison has to end at a folder boundary.
        QTest::newRow("sibling folder with the same beginning") << QByteArray("/%2e%2e/web_frontend2/secret.txt") << 403
                                                                << QByteArray() << false << QByteArray("Access denied");
        // The separators are escaped here, so "..%2fweb_frontend2%2fsecret.txt" is a single
        // segment until it is decoded. The row holds only if the folder check looks at the decoded
        // path.
        QTest::newRow("encoded slash and dot-dot") << QByteArray("/..%2fweb_frontend2%2fsecret.txt") << 403
                                                   << QByteArray() << false << QByteArray("Access denied");
    }

    void staticFiles()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, cached);
        QFETCH(QByteArray, body);
        QVERIFY(startServer());
        const QByteArray answer = rawGet(path);
        QCOMPARE(rawStatus(answer), status);
        QCOMPARE(rawBody(answer), body);
        // Header names may come in any case, so the whole head is lowered before searching. That
        // lowers the values too, hence the expected content types are written in small letters.
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
        if (!contentType.isEmpty())
            QVERIFY2(head.contains(QByteArray(QByteArray("content-type: ") + contentType)), head.constData());
        // The pages must carry no cache header at all: a browser holding an old index page would
        // go on asking for the scripts that page names.
        QCOMPARE(head.contains("cache-control"), cached);
    }

    // Counterpart to the pages above: a script may be kept for 86400 s, which is 24 hours, and is
    // sent packed to a client that accepts gzip.
    void scriptIsCachedAndCompressed()
    {
        QVERIFY(startServer());
        WebClient client(port());
        const WebAnswer script = client.get(u"/app.js"_s);
        QCOMPARE(script.status, 200);
        QCOMPARE(script.body, m_script); // the client asked for gzip and unpacked it
        QCOMPARE(script.header("content-type"), QByteArray("application/javascript"));
        QCOMPARE(script.header("cache-control"), QByteArray("public, max-age=86400"));
        QCOMPARE(script.header("content-encoding"), QByteArray("gzip"));
    }

    void apiOnlyModeNamesNoFolder()
    {
        // Replaces the folder set by init() with one that holds no front end, and does so before
        // the start.
        server().setApplicationFolder(m_world->dir().path() + u"/empty"_s);
        QVERIFY(startServer());
        QVERIFY(!server().staticFilesPath());
        const QByteArray answer = rawGet("/");
        // With no index page to fall back to, even "/" is a plain 404 with an explanation.
        QCOMPARE(rawStatus(answer), 404);
        QCOMPARE(rawBody(answer), QByteArray("Web frontend not configured."));
        // Both places that were looked at are reported, so a user can be told where the front end
        // was expected.
        QCOMPARE(server().searchedPaths().size(), 2);
        // The JSON interface still works.
        WebClient client(port());
        QCOMPARE(client.login(user, password).status, 200);
    }

    void unknownRoutes()
    {
        QVERIFY(startServer());
        WebClient client(port());
        // The fallback to the index page is for GET. A POST to an unknown path gets a real 404, so
        // a mistyped call does not look like a success.
        const WebAnswer unknown = client.post(u"/nothing/here"_s);
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.body, QByteArray("Route not found"));
        // Answered with 200 and an empty body although no one has logged in: browsers send a
        // preflight without cookies, so asking for a session here would block every such request.
        const WebAnswer options = client.send("OPTIONS", u"/api/db/jobs"_s);
        QCOMPARE(options.status, 200);
        QVERIFY(options.body.isEmpty());
        QCOMPARE(options.header("access-control-allow-methods"), QByteArray("GET, POST, PUT, DELETE, OPTIONS"));
    }

    // A page from elsewhere can have its own host name resolve to the loopback address, and the
    // browser then treats this server as part of that page's site. The Host header still carries
    // the foreign name, so name and port are both compared.
    void hostMustNameThisServer_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("own address") << QByteArray() << 200;
        QTest::newRow("localhost") << QByteArray("localhost:%1") << 200;
        QTest::newRow("rebound name") << QByteArray("evil.example:%1") << 403;
        // Port 1 is written out on purpose instead of %1: the address is right and the port alone
        // has to cause the refusal.
        QTest::newRow("other port") << QByteArray("127.0.0.1:1") << 403;
        QTest::newRow("other address") << QByteArray("192.168.1.20:%1") << 403;
        QTest::newRow("no port") << QByteArray("127.0.0.1") << 403;
    }

    void hostMustNameThisServer()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QVERIFY(startServer());
        // The port is known only after the start, so the rows carry %1 in its place. In the empty
        // row nothing is replaced, and rawGet() fills in the server's own address.
        host.replace("%1", QByteArray::number(port()));
        QCOMPARE(rawStatus(rawGet("/", host)), status);
    }

    void corsAllowsOnlyOwnOrigin_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("own origin") << QByteArray("own") << true;
        QTest::newRow("other local port") << QByteArray("http://localhost:3000") << false;
        QTest::newRow("longer host name") << QByteArray("http://localhost.evil.com") << false;
        QTest::newRow("loopback prefix") << QByteArray("http://127.0.0.1.evil.com") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    void corsAllowsOnlyOwnOrigin()
    {
        QFETCH(QByteArray, origin);
        QFETCH(bool, allowed);
        QVERIFY(startServer());
        // The row can only say "own", since the real origin contains the port of the server just
        // started.
        if (origin == "own")
            origin = ownOrigin();
        WebClient client(port());
        // The preflight answers 200 for any origin. Permission lies in the headers alone, and a
        // browser that misses them does not send the real request.
        const WebAnswer preflight = client.send("OPTIONS", u"/api/auth/login"_s, {}, { { "Origin", origin } });
        QCOMPARE(preflight.status, 200);
        // Another origin gets no such header at all: an empty one is not a refusal every client reads as one.
        QCOMPARE(preflight.hasHeader("access-control-allow-origin"), allowed);
        QCOMPARE(preflight.header("access-control-allow-origin"), allowed ? origin : QByteArray());
        // Must go together with the allowed origin: without this header a browser withholds the
        // answer to a request sent with cookies.
        QCOMPARE(preflight.hasHeader("access-control-allow-credentials"), allowed);

        // A state-changing request from that origin: refused unless it is our own.
        const WebAnswer login
            = client.send("POST", u"/api/auth/login"_s, loginBody(user, password), { { "Origin", origin } }, false);
        // The credentials are right and the final false leaves out the custom header, so the
        // origin by itself decides between 200 and 403.
        QCOMPARE(login.status, allowed ? 200 : 403);
        QCOMPARE(login.hasHeader("access-control-allow-origin"), allowed);
        QCOMPARE(login.header("access-control-allow-origin"), allowed ? origin : QByteArray());
    }

    // Either mark is enough. An HTML form can set no custom headers, and a script on a foreign
    // page needs a preflight to do so, which is refused to it; command-line clients, having no
    // Origin, use the header.
    void stateChangeNeedsOriginOrCustomHeader()
    {
        QVERIFY(startServer());
        WebClient client(port());
        // A plain form post from another page carries neither.
        const WebAnswer bare = client.send("POST", u"/api/auth/login"_s, loginBody(user, password), {}, false);
        QCOMPARE(bare.status, 403);
        // The login was correct, so a cookie here would mean that the request was carried out
        // before being refused.
        QVERIFY(bare.sessionCookie().isEmpty());
        const WebAnswer marked = client.send("POST", u"/api/auth/login"_s, loginBody(user, password));
        QCOMPARE(marked.status, 200);
        // A client without an Origin is no cross-origin page: it gets no origin header, not an empty one (read
        // from the wire: an HTTP client library may drop a header without a value).
        const QByteArray body = loginBody(user, password);
        const QByteArray raw
            = rawExchange(port(),
                          "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                              + "\r\nX-Requested-With: test\r\nContent-Type: application/json\r\n"
                                "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QCOMPARE(rawStatus(raw), 200);
        const QByteArray head = raw.left(raw.indexOf("\r\n\r\n")).toLower();
        QVERIFY2(!head.contains("access-control-allow-origin"), head.constData());
    }

    // Three kinds of failure are told apart: a body of the wrong shape or type, a missing or null
    // field, and wrong credentials. A wrong name and a wrong password give the same answer, so
    // nobody learns which names exist.
    void loginAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("not json") << QByteArray("user=admin") << 400 << QByteArray("Invalid request body");
        QTest::newRow("array") << QByteArray("[]") << 400 << QByteArray("Invalid request body");
        QTest::newRow("number as password")
            << QByteArray(R"({"username":"admin","password":5})") << 400 << QByteArray("Invalid request body");
        QTest::newRow("empty object") << QByteArray("{}") << 400 << QByteArray("Missing username or password");
        QTest::newRow("null password") << QByteArray(R"({"username":"admin","password":null})") << 400
                                       << QByteArray("Missing username or password");
        QTest::newRow("wrong password") << loginBody(user, u"wrong"_s) << 401 << QByteArray("Invalid credentials");
        QTest::newRow("wrong user") << loginBody(u"root"_s, password) << 401 << QByteArray("Invalid credentials");
        QTest::newRow("right") << loginBody(user, password) << 200 << QByteArray();
    }

    void loginAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        QVERIFY(startServer());
        WebClient client(port());
        const WebAnswer answer = client.post(u"/api/auth/login"_s, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.header("content-type"), QByteArray("application/json"));
        // A successful answer has no "error" member; the missing value reads as an empty text,
        // which is what the last row expects.
        QCOMPARE(answer.json().value(u"error"_s).toString().toUtf8(), error);
        if (status == 200) {
            QCOMPARE(answer.json().value(u"username"_s).toString(), user);
            const QByteArray cookie = answer.header("set-cookie");
            // Anchored at both ends, so a missing, added or reordered attribute fails. The token
            // is 64 hex digits, or 32 bytes, and Max-Age is the same 24 hours after which
            // sessionLifetime() sees an idle session end.
            QVERIFY(QRegularExpression(u"^vt_session=[0-9a-f]{64}; HttpOnly; Path=/; SameSite=Strict; Max-Age=86400$"_s)
                        .match(QString::fromLatin1(cookie))
                        .hasMatch());
        } else {
            QVERIFY(!answer.hasHeader("set-cookie"));
        }
        // The password never reaches the log.
        for (const QString &line : allLogTexts())
            QVERIFY(!line.contains(password));
    }

    // Follows one client through the whole life of a session: none, logged in, logged out, logged
    // out again.
    void sessionAndLogout()
    {
        QVERIFY(startServer());
        WebClient client(port());
        QCOMPARE(client.get(u"/api/auth/session"_s).status, 401);
        QCOMPARE(client.get(u"/api/auth/session"_s).json(), QJsonObject({ { u"authenticated"_s, false } }));
        QCOMPARE(client.login(user, password).status, 200);
        // Other cookies and blanks around the separators.
        client.setCookie("theme=dark ; " + client.cookie().replace("=", " = ") + " ;lang=en");
        const WebAnswer session = client.get(u"/api/auth/session"_s);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json().value(u"username"_s).toString(), user);
        // Uses the same rewritten cookie, so the check in front of the data routes has to parse it
        // as tolerantly as the session route does.
        const WebAnswer info = client.get(u"/api/system/info"_s);
        QCOMPARE(info.status, 200);
        QCOMPARE(info.json().value(u"themeMode"_s).toString(), u"system"_s);
        QVERIFY(info.json().contains(u"homeDir"_s));

        const WebAnswer logout = client.post(u"/api/auth/logout"_s);
        QCOMPARE(logout.status, 200);
        // Empties the cookie and sets Max-Age=0, which makes a browser drop it. Path and the other
        // attributes repeat those of the login, as a cookie with another path would be a different
        // one.
        QCOMPARE(logout.header("set-cookie"), QByteArray("vt_session=; HttpOnly; Path=/; SameSite=Strict; Max-Age=0"));
        // The session has to be gone on the server too, and not merely forgotten by the browser.
        QCOMPARE(client.get(u"/api/auth/session"_s).status, 401);
        // Logging out again, with a token that names no session.
        QCOMPARE(client.post(u"/api/auth/logout"_s).status, 200);
    }

    // A new API route should get a row here. The rows for a refused rclone call and an unknown
    // path expect the same 401 as the others, so the session is asked for before the route is
    // looked at and a stranger cannot find out which routes exist.
    void everyApiRouteNeedsTheCookie_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("system info") << QByteArray("GET") << u"/api/system/info"_s;
        QTest::newRow("jobs") << QByteArray("GET") << u"/api/db/jobs"_s;
        QTest::newRow("job") << QByteArray("GET") << u"/api/db/jobs/1"_s;
        QTest::newRow("create") << QByteArray("POST") << u"/api/db/jobs"_s;
        QTest::newRow("change") << QByteArray("PUT") << u"/api/db/jobs/1"_s;
        QTest::newRow("delete") << QByteArray("DELETE") << u"/api/db/jobs/1"_s;
        QTest::newRow("run") << QByteArray("POST") << u"/api/db/jobs/1/run"_s;
        QTest::newRow("job history") << QByteArray("GET") << u"/api/db/jobs/1/history"_s;
        QTest::newRow("history") << QByteArray("GET") << u"/api/db/history"_s;
        QTest::newRow("job groups") << QByteArray("GET") << u"/api/db/job-groups"_s;
        QTest::newRow("transferred") << QByteArray("GET") << u"/api/db/transferred/1"_s;
        QTest::newRow("rclone") << QByteArray("POST") << u"/api/rclone/core/version"_s;
        QTest::newRow("rclone refused call") << QByteArray("POST") << u"/api/rclone/config/dump"_s;
        QTest::newRow("unknown api path") << QByteArray("GET") << u"/api/anything"_s;
    }

    void everyApiRouteNeedsTheCookie()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QVERIFY(startServer());
        WebClient client(port());
        // The 401 also shows that the request got past the check for an origin or custom header,
        // which would have answered 403.
        const WebAnswer answer = client.send(method, path, "{}");
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.json(), QJsonObject({ { u"error"_s, u"Unauthorized"_s } }));
        // A token of the right shape, 64 hex digits, that was not handed out. It passes any check
        // of the format, so the lookup among the sessions is what refuses it.
        client.setCookie("vt_session=" + QByteArray(64, 'a'));
        QCOMPARE(client.send(method, path, "{}").status, 401);
    }

    // Without a session only the front end's files and CORS preflights answer, and neither carries data: a
    // path that reaches a data route by another spelling still needs the session.
    void withoutASessionNoDataAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("preflight") << QByteArray("OPTIONS /api/system/info") << 200 << QByteArray();
        QTest::newRow("preflight of the forwarding")
            << QByteArray("OPTIONS /api/rclone/core/version") << 200 << QByteArray();
        QTest::newRow("front end page") << QByteArray("GET /index.html") << 200 << QByteArray("<html>index</html>");
        QTest::newRow("front end route") << QByteArray("GET /jobs/5") << 200 << QByteArray("<html>index</html>");
        // Its length is told, and no body follows.
        QTest::newRow("head") << QByteArray("HEAD /api/system/info") << 401 << QByteArray();
        // %61 is the letter "a", so this decodes to /api/system/info. A check on the undecoded
        // path would take it for a front-end address.
        QTest::newRow("encoded letters") << QByteArray("GET /%61pi/system/info") << 401
                                         << QByteArray(R"({"error":"Unauthorized"})");
        QTest::newRow("encoded slash") << QByteArray("GET /api%2Fsystem/info") << 401
                                       << QByteArray(R"({"error":"Unauthorized"})");
        // Under "/api/auth/" no session is asked for, and no route there takes it: the front end's index page.
        QTest::newRow("dot segment") << QByteArray("GET /api/auth/../system/info") << 200
                                     << QByteArray("<html>index</html>");
        QTest::newRow("encoded dot segment")
            << QByteArray("GET /api/auth/%2e%2e/system/info") << 200 << QByteArray("<html>index</html>");
    }

    void withoutASessionNoDataAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QVERIFY(startServer());
        // Written to the socket directly, because a client library may resolve dot segments or
        // change escapes before sending and the server would then not see the spelling under test.
        const QByteArray answer
            = rawExchange(port(), request + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\nConnection: close\r\n\r\n");
        QCOMPARE(rawStatus(answer), status);
        QCOMPARE(rawBody(answer), body);
    }

    // Works on the manual clock, so no real day passes. The limit counts from the last use and not
    // from the login.
    void sessionLifetime()
    {
        ManualClock &clock = m_world->clock();
        QVERIFY(startServer());
        WebClient client(port());
        QCOMPARE(client.login(user, password).status, 200);
        clock.advance(86400 * 1000);
        QCOMPARE(client.get(u"/api/auth/session"_s).status, 200); // exactly 24 h idle: still valid, refreshed
        // One second more than 24 hours since the request above. That request had restarted the
        // idle time.
        clock.advance(86401 * 1000);
        QCOMPARE(client.get(u"/api/auth/session"_s).status, 401);
        // The expired session was removed and not just refused.
        QCOMPARE(SessionManager::instance().count(), 0);

        // The sweep removes idle sessions without a request.
        QCOMPARE(client.login(user, password).status, 200);
        QCOMPARE(SessionManager::instance().count(), 1);
        // Moves the clock over 49 sweeps. This is enough only while 49 intervals come to more than
        // 24 hours, that is, with an interval above roughly 29.4 minutes; a shorter one needs a
        // larger factor.
        clock.advance(WebServer::sweepIntervalMs * 49);
        QCOMPARE(SessionManager::instance().count(), 0);
    }

    // The text picks the branch in the test below; a text that matches no branch falls into the
    // last one, the restart.
    void credentialChangesEndSessions_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("new password") << u"password"_s;
        QTest::newRow("new user name") << u"user"_s;
        QTest::newRow("password setting") << u"password setting"_s;
        QTest::newRow("server off and on") << u"restart"_s;
    }

    void credentialChangesEndSessions()
    {
        QFETCH(QString, change);
        SettingsController &settings = SettingsController::instance();
        // Brings the settings in line with the configuration the server is about to get, so that
        // the later change through the settings starts from the same credentials.
        settings.updateWebServerUsername(user);
        settings.updateWebServerPassword(storedPassword);
        QVERIFY(startServer());
        // Held by pointer because a client is bound to its port at construction, and the restart
        // branch needs a new one.
        auto client = std::make_unique<WebClient>(port());
        QCOMPARE(client->login(user, password).status, 200);
        // A copy, so each branch alters one field and hands the whole configuration back; the
        // other credentials stay as they were.
        WebServerConfig config = server().config();
        if (change == u"password"_s) {
            config.password = AppLockPassword::hash(u"new one"_s, 1000);
            server().setConfig(config);
        } else if (change == u"user"_s) {
            config.username = u"someone"_s;
            server().setConfig(config);
        } else if (change == u"password setting"_s) {
            // Goes through the settings and not through setConfig(): the change has to reach the
            // running server and its sessions from there as well.
            settings.updateWebServerPassword(u"typed anew"_s);
        } else {
            // With port 0 the restarted server may listen elsewhere, hence the new client. The old
            // cookie is moved over by hand, so that a 401 means the session ended and not that the
            // cookie was missing.
            const QByteArray cookie = client->cookie();
            QVERIFY(server().restart());
            client = std::make_unique<WebClient>(port());
            client->setCookie(cookie);
        }
        QCOMPARE(client->get(u"/api/auth/session"_s).status, 401);
    }

    // A password stored as plain text is still accepted, and a successful login replaces it with
    // its hash in both the server's configuration and the settings.
    void plainStoredPasswordIsCarriedOver()
    {
        SettingsController &settings = SettingsController::instance();
        settings.updateWebServerPassword(password);
        // The name is set, so startServer() keeps the unhashed password given here.
        QVERIFY(startServer(WebServerConfig { true, 0, user, password, false }));
        WebClient client(port());
        QCOMPARE(client.login(user, u"wrong"_s).status, 401);
        QCOMPARE(client.login(user, password).status, 200);
        // The hash may arrive after the login has been answered, so the test keeps the event loop
        // going until it is there, for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(AppLockPassword::isHashed(server().config().password), 20000);
        QVERIFY(AppLockPassword::verify(password, server().config().password));
        // Both places must hold the identical text. Two separate hashes of one password would
        // differ by their salt and look like a change of credentials.
        QCOMPARE(settings.state().webServerPassword, server().config().password);
        // The login that carried it over stays valid, and the same password still logs in.
        QCOMPARE(client.get(u"/api/auth/session"_s).status, 200);
        // A new client without a cookie, so this login is checked against the hash, while the line
        // above tested the old session. Storing the hash changes the configured password but must
        // not end sessions as a real change does.
        QCOMPARE(WebClient(port()).login(user, password).status, 200);
    }

    // Five failures from one address block it until more than 300 s have passed since the first of
    // them. A successful login clears the record.
    void rateLimitPerAddress()
    {
        ManualClock &clock = m_world->clock();
        QVERIFY(startServer());
        WebClient client(port());
        // Four failures and a success: the record is cleared, so five more failures are allowed.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(client.login(user, u"wrong"_s).status, 401);
        QCOMPARE(client.login(user, password).status, 200);
        // The failures fall 10, 20, 30, 40 and 50 s after the start of the loop, so the window
        // runs from second 10, not from the last failure.
        for (int i = 0; i < 5; ++i) {
            clock.advance(10 * 1000);
            QCOMPARE(client.login(user, u"wrong"_s).status, 401);
        }
        // The sixth attempt, right or wrong, is limited until 300 s after the first failure.
        QCOMPARE(client.login(user, password).status, 429);
        QCOMPARE(client.login(user, password).json().value(u"error"_s).toString(),
                 u"Too many login attempts. Try again later."_s);
        // Second 50 plus 260 is second 310, exactly 300 s after the first failure. The limit
        // includes that moment and ends one second later.
        clock.advance(260 * 1000); // 300 s after the first failure: still limited
        QCOMPARE(client.login(user, password).status, 429);
        clock.advance(1000);
        // The refused attempts in between have not prolonged the block; had they counted as
        // failures, this one would still be limited.
        QCOMPARE(client.login(user, password).status, 200);

        // Another address is not limited by this one's failures.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(client.login(user, u"wrong"_s).status, 401);
        QCOMPARE(client.login(user, password).status, 429);
        const QByteArray fromOther = rawExchange(
            port(),
            "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                + "\r\nX-Requested-With: x\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(loginBody(user, password).size()) + "\r\n\r\n" + loginBody(user, password),
            QHostAddress(u"127.0.0.2"_s));
        QCOMPARE(rawStatus(fromOther), 200);

        // Two failures 301 s apart: each one is a first failure.
        clock.advance(301 * 1000);
        QCOMPARE(client.login(user, password).status, 200);
        // Eight failures are more than the five allowed, but each comes 301 s after the one before
        // and so opens a new window. A count without expiry would refuse the sixth.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(client.login(user, u"wrong"_s).status, 401);
            clock.advance(301 * 1000);
        }
        QCOMPARE(client.login(user, password).status, 200);
    }

    // Besides the limit per address there is one over all addresses. It delays answers and does
    // not refuse the right password, because otherwise strangers could lock the real user out.
    void failuresOverAllAddressesSlowAnswersDown()
    {
        QVERIFY(startServer());
        // Each call opens a connection from 127.0.0.<address> and returns the status alone, so the
        // rows of failures below can choose who they come from.
        const auto attempt = [this](int address, const QString &secret) {
            const QByteArray body = loginBody(user, secret);
            return rawStatus(rawExchange(port(),
                                         "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                                             + "\r\nX-Requested-With: x\r\nConnection: close\r\nContent-Length: "
                                             + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                         QHostAddress(u"127.0.0.%1"_s.arg(address))));
        };
        // Real time, not the manual clock, so it is long enough to stand out from an ordinary
        // answer and short enough for a test.
        const auto pause = std::chrono::milliseconds(400);
        const auto before = AuthRoutes::slowdown();
        AuthRoutes::setSlowdown(pause);
        // The slowdown is static and cleanup() does not reset it. The guard restores it even when
        // a failing check leaves the function early.
        const auto restore = qScopeGuard([before] { AuthRoutes::setSlowdown(before); });
        // Four failures each from five addresses: no address reaches its own limit, together they do.
        QElapsedTimer timer;
        // Addresses 2 to 6 with four failures each make 20 in total, which has to be enough for
        // the shared limit. A higher AuthRoutes::globalLimit would need more addresses here, since
        // a fifth failure would use up an address of its own.
        for (int address = 2; address < 7; ++address) {
            for (int i = 0; i < 4; ++i)
                QCOMPARE(attempt(address, u"wrong"_s), 401);
        }
        // The real user is not locked out: the right password still logs in, only later.
        timer.start();
        // Address 20 has no failures on record, so the delay can come only from the shared limit.
        QCOMPARE(attempt(20, password), 200);
        // Qt's coarse timers may fire up to 5 % early; without the slowdown an answer takes milliseconds.
        const qint64 least = pause.count() * 9 / 10;
        // At least 360 ms, nine tenths of the 400 ms pause.
        QVERIFY2(timer.elapsed() >= least, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        QCOMPARE(attempt(21, u"wrong"_s), 401);
        QVERIFY2(timer.elapsed() >= least, qPrintable(QString::number(timer.elapsed())));
        // The per-address limit still refuses an address that failed five times.
        QCOMPARE(attempt(2, u"wrong"_s), 401);
        QCOMPARE(attempt(2, password), 429);
    }

    // Wrong logins side by side from many loopback addresses, every 127.x.y.z one of its own, are one attacker:
    // past the limit over all addresses they are checked one at a time, a pause apart, and those that would
    // queue longer are refused at once; the real user still logs in afterwards.
    void manyAddressesAreOneAttacker()
    {
        QVERIFY(startServer());
        const auto pause = std::chrono::milliseconds(200);
        const auto before = AuthRoutes::slowdown();
        AuthRoutes::setSlowdown(pause);
        const auto restore = qScopeGuard([before] { AuthRoutes::setSlowdown(before); });
        const auto request = [this](const QString &secret) -> QByteArray {
            const QByteArray body = loginBody(user, secret);
            return "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                + "\r\nX-Requested-With: x\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body;
        };
        constexpr int attackers = 120;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // Sized at once and not grown later, because the handlers write to their own index by
        // reference.
        std::vector<QByteArray> answers(attackers);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < attackers; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            // Binding before connecting sets the source address. Each connection has its own, so
            // the limit per address plays no part and the one over all addresses is tested alone.
            QVERIFY(socket->bind(QHostAddress(u"127.0.%1.%2"_s.arg(1 + i / 200).arg(1 + i % 200))));
            QTcpSocket *raw = socket.get();
            QObject::connect(raw, &QTcpSocket::connected, raw,
                             [raw, wrong = request(u"wrong"_s)] { raw->write(wrong); });
            // An answer may arrive in several pieces, so they are appended until the status line
            // can be read.
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, &answers, i] { answers[i] += raw->readAll(); });
            raw->connectToHost(QHostAddress::LocalHost, quint16(port()));
            sockets.push_back(std::move(socket));
        }
        const auto answered = [&answers] {
            return std::all_of(answers.begin(), answers.end(), [](const QByteArray &a) { return rawStatus(a) != 0; });
        };
        // Keeps the event loop running, which the sockets need to connect, write and read. Status
        // 0 stands for an answer that has not come yet.
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 60000);
        // Taken after the last answer, so it covers the whole time in which passwords could be
        // checked.
        const qint64 elapsed = timer.elapsed();
        int checked = 0;
        int refused = 0;
        for (const QByteArray &answer : answers) {
            checked += rawStatus(answer) == 401;
            refused += rawStatus(answer) == 429;
        }
        // Leaves no room for a third outcome such as a dropped connection or a server error.
        QCOMPARE(checked + refused, attackers);
        // The limit's worth at speed, then one a pause apart: no faster, however many addresses.
        const qint64 mostChecked = AuthRoutes::globalLimit + elapsed / pause.count() + 1;
        QVERIFY2(checked <= mostChecked, qPrintable(u"%1 checked in %2 ms"_s.arg(checked).arg(elapsed)));
        // Without this the test would also pass if every request simply queued up until its turn.
        QVERIFY(refused > 0);
        QCOMPARE(rawStatus(rawExchange(port(), request(password), QHostAddress(u"127.0.9.9"_s))), 200);
    }

    void constantTimeComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << u"admin"_s << u"admin"_s << true;
        QTest::newRow("both empty") << QString() << QString() << true;
        QTest::newRow("empty given") << QString() << u"admin"_s << false;
        QTest::newRow("empty configured") << u"admin"_s << QString() << false;
        QTest::newRow("prefix") << u"adm"_s << u"admin"_s << false;
        // Guards the length: a comparison that runs over the longer text and starts the shorter
        // one again would find no differing letter in "adminadmin" and "admin". The prefix row
        // covers the opposite case, stopping at the shorter one.
        QTest::newRow("repeats the configured text") << u"adminadmin"_s << u"admin"_s << false;
        QTest::newRow("one unit differs") << u"admim"_s << u"admin"_s << false;
    }

    void constantTimeComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(AuthRoutes::constantTimeEquals(a, b), equal);
    }

    // The size is judged by the declared length before the body is read, which is why a body
    // without one is refused with 411 instead of being counted as it comes in.
    void requestBodiesAreBounded()
    {
        QVERIFY(startServer());
        // Declared too large: refused before a byte of the body is sent.
        const QByteArray tooLarge = rawExchange(port(),
                                                "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                                                    + "\r\nX-Requested-With: x\r\nContent-Length: "
                                                    + QByteArray::number(WebServer::maxBodyBytes + 1) + "\r\n\r\n");
        // The request ends after its head, one byte over the limit being merely announced. An
        // answer at this point shows that the server does not wait for the body.
        QCOMPARE(rawStatus(tooLarge), 413);
        // A body without a declared length.
        const QByteArray chunked = rawExchange(port(),
                                               "POST /api/auth/login HTTP/1.1\r\nHost: " + hostHeader()
                                                   + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
        // This request has neither an Origin nor the custom header, yet the answer is 411 and not
        // 403, so the length is checked first.
        QCOMPARE(rawStatus(chunked), 411);
        // Several requests on one connection keep working below the bound.
        WebClient client(port());
        // Blanks before the braces are valid JSON, so 1002 bytes arrive and parse to an empty
        // object. The 400 is the login's complaint about missing fields and shows that the body
        // was read in full.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(client.post(u"/api/auth/login"_s, QByteArray(1000, ' ') + "{}").status, 400);
    }

    void requestLogEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line feed") << u"/a\nb"_s << u"/a\\x0ab"_s;
        QTest::newRow("forged line") << u"/x\r\n2026-01-01T00:00:00 0ms GET 200 /admin"_s
                                     << u"/x\\x0d\\x0a2026-01-01T00:00:00 0ms GET 200 /admin"_s;
        QTest::newRow("terminal escape") << u"/\x1b[2J"_s << u"/\\x1b[2J"_s;
        QTest::newRow("delete and C1 control") << u"/\x7f\u0085\u009b"_s << u"/\\x7f\\x85\\x9b"_s;
        QTest::newRow("line separator") << u"/a\u2028b"_s << u"/a\\u2028b"_s;
        // The path holds a real backslash followed by "x0a". Doubling the backslash keeps it
        // distinct from an escaped line feed, which is logged with a single one.
        QTest::newRow("backslash written in clear") << u"/a\\x0ab"_s << u"/a\\\\x0ab"_s;
        QTest::newRow("plain text") << u"/Fotos/\u00c9t\u00e9 2026.jpg"_s << u"/Fotos/\u00c9t\u00e9 2026.jpg"_s;
    }

    void requestLogEscapesControlCharacters()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        WebRequest request;
        request.method = "GET";
        request.path = path;
        // Calls the formatter directly with status 404 and 3 ms. Just the end of the line is
        // compared, as the time in front of it changes.
        const QString line = WebApp::requestLogLine(request, 404, 3);
        QVERIFY2(line.endsWith(u" 3ms GET 404 "_s + logged), qPrintable(line));
    }

#ifdef Q_OS_UNIX
    // The decoded path of a request from outside, without a login, as the console receives it.
    void requestLogOfAnEncodedPath()
    {
        QVERIFY(startServer());
        const QString capture = m_world->dir().filePath(u"console.txt"_s);
        // Empties what stdio has buffered so far, so that earlier output goes to the real console
        // and not into the captured file.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        const int file = open(QFile::encodeName(capture).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(saved >= 0 && file >= 0);
        // From here to the second dup2() standard output goes to the file. No check may stand in
        // between: one that fails would return early and leave the rest of the run without its
        // console.
        dup2(file, STDOUT_FILENO);
        // Standard output now refers to the file by itself, so this descriptor is no longer
        // needed.
        close(file);
        const QByteArray answer = rawGet("/a%0a2026-01-01T00:00:00%200ms%20GET%20200%20/forged%1b[31m");
        // Has to come before the console is put back, or lines still in the buffer would end up
        // there and be missing from the file.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        QCOMPARE(rawStatus(answer), 200);
        QFile console(capture);
        QVERIFY(console.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = console.readAll().split('\n');
        // Other output may have been captured as well. An unescaped line feed would split the path
        // here; the part with "/forged" would then lack the " GET 200 /a" in front and fail the
        // comparison below.
        lines.removeIf([](const QByteArray &line) { return !line.contains("/forged"); });
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(" GET 200 /a\\x0a2026-01-01T00:00:00 0ms GET 200 /forged\\x1b[31m"),
                 lines.first().constData());
    }
#endif

    // A client that holds a connection without finishing its request, or without sending one, loses it.
    void slowAndSilentConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("status"); // of the answer before the close; 0: closed without one
        QTest::newRow("head never ends") << QByteArray("GET / HTTP/1.1\r\nHost: ") << 408;
        // Announces 10 bytes and sends 2, so the head is complete and the wait for the body is
        // what has to end. {host} is filled in later, when the port is known.
        QTest::newRow("body never ends") << QByteArray(
            "POST /api/auth/login HTTP/1.1\r\nHost: {host}\r\nX-Requested-With: x\r\n"
            "Content-Length: 10\r\n\r\n{}")
                                         << 408;
        // No request was begun, so there is nothing to answer and the connection is closed without
        // a status.
        QTest::newRow("nothing sent") << QByteArray() << 0;
        QTest::newRow("nothing sent after an answer")
            << QByteArray("GET /index.html HTTP/1.1\r\nHost: {host}\r\n\r\n") << 200;
    }

    void slowAndSilentConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, status);
        // Set before the start. All three limits are short here, so that each row ends soon
        // whichever of them applies to it.
        WebServer::setConnectionLimits({ 400ms, 400ms, 400ms });
        QVERIFY(startServer());
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        // Created before connecting, so the signal cannot be missed.
        QSignalSpy connected(&socket, &QTcpSocket::connected);
        socket.connectToHost(QHostAddress::LocalHost, quint16(port()));
        QVERIFY(connected.wait(5000));
        QElapsedTimer timer;
        timer.start();
        // In the row with nothing to send this writes no bytes, and the connection simply stays
        // silent.
        socket.write(sent.replace("{host}", hostHeader()));
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        // Picks up bytes that were still unread when the connection closed; the status depends on
        // the whole answer.
        received += socket.readAll();
        // Closed by the limit, not at once (with room for a slow machine between accepting and connecting).
        QVERIFY(timer.elapsed() >= 200);
        QCOMPARE(rawStatus(received), status);
    }

    // One byte at a time keeps no request going past the head's limit.
    void trickledHeadIsCutOff()
    {
        // Only the first limit, the one for the head, is short. The other two are a minute, so
        // they cannot be what closes the connection within the 5 s allowed.
        WebServer::setConnectionLimits({ 500ms, 60s, 60s });
        QVERIFY(startServer());
        const QByteArray head = "GET /index.html HTTP/1.1\r\nHost: " + hostHeader() + "\r\nAccept: */*\r\n\r\n";
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        QSignalSpy connected(&socket, &QTcpSocket::connected);
        socket.connectToHost(QHostAddress::LocalHost, quint16(port()));
        QVERIFY(connected.wait(5000));
        qsizetype sentBytes = 0;
        QTimer trickle;
        // One byte every 100 ms would take over 6 s for the head of some 64 bytes, against a limit
        // of 500 ms. If each byte restarted the limit, the connection would outlive the wait
        // below.
        connect(&trickle, &QTimer::timeout, &socket, [&] {
            if (sentBytes < head.size() && socket.state() == QAbstractSocket::ConnectedState)
                socket.write(head.mid(sentBytes++, 1));
        });
        trickle.start(100);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        received += socket.readAll();
        QCOMPARE(rawStatus(received), 408);
        // Part of the head was still unsent, so the 408 came from the limit and not in reply to a
        // complete request.
        QVERIFY(sentBytes < head.size());
    }

    void remoteAccessListensOnEveryAddress()
    {
        // The last field turns on remote access; the name and password are needed as for a local
        // server.
        QVERIFY(startServer(WebServerConfig { true, 0, user, storedPassword, true }));
        const QStringList logs = allLogTexts();
        // Listening beyond this machine must leave its warning in the log.
        QVERIFY(logs.contains(u"WebServer: "_s + WebServer::remoteAccessRiskText));
        // Reachable on 127.0.0.2 too, which a loopback-only server does not listen on.
        const QByteArray answer = [this] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(u"127.0.0.2"_s), quint16(port()));
            QSignalSpy connected(&socket, &QTcpSocket::connected);
            // The state is asked first, because a connection made before the spy existed would
            // leave wait() without a signal. Either way a connection is enough; no request is
            // sent.
            return socket.state() == QAbstractSocket::ConnectedState || connected.wait(5000) ? QByteArray("ok")
                                                                                             : QByteArray();
        }();
        QCOMPARE(answer, QByteArray("ok"));
    }

    // Repeats login, compression and traversal with an independent client, which shows that the
    // answers also suit a program that shares no code with these tests.
    void curlRun()
    {
        const QString curl = QStandardPaths::findExecutable(u"curl"_s);
        if (curl.isEmpty())
            QSKIP("curl is not installed");
        QVERIFY(startServer());
        // Waits through the event loop instead of blocking, so work the server has on this thread
        // goes on while curl runs. After 20 s curl is killed and the empty result fails the
        // checks.
        const auto runCurl = [&curl](const QStringList &arguments) {
            QProcess process;
            process.start(curl, arguments);
            QSignalSpy finished(&process, &QProcess::finished);
            if (!finished.wait(20000)) {
                process.kill();
                process.waitForFinished(5000);
                return QByteArray();
            }
            return process.readAllStandardOutput();
        };
        const QString base = u"http://127.0.0.1:%1"_s.arg(port());
        // -i puts the answer's head in front of the body, so status line and cookie can be read
        // from the output.
        const QByteArray login = runCurl({ u"-s"_s, u"-i"_s, u"-H"_s, u"X-Requested-With: curl"_s, u"-H"_s,
                                           u"Content-Type: application/json"_s, u"--data"_s,
                                           QString::fromUtf8(loginBody(user, password)), base + u"/api/auth/login"_s });
        QVERIFY2(login.startsWith("HTTP/1.1 200"), login.constData());
        QVERIFY(login.toLower().contains("set-cookie: vt_session="));
        // --compressed asks for gzip and unpacks the body, while -D - writes the head to the same
        // output. The text therefore names the encoding and still ends with the plain script.
        const QByteArray script = runCurl({ u"-s"_s, u"--compressed"_s, u"-D"_s, u"-"_s, base + u"/app.js"_s });
        QVERIFY(script.toLower().contains("content-encoding: gzip"));
        QVERIFY(script.endsWith(m_script));
        // Without --path-as-is curl would resolve "/../" itself and the server would not see it.
        // The body is dropped and -w prints the status, so the output is just the three digits.
        const QByteArray traversal = runCurl({ u"-s"_s, u"--path-as-is"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                                               u"%{http_code}"_s, base + u"/../web_frontend2/secret.txt"_s });
        QCOMPARE(traversal, QByteArray("403"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included below
// it; without that the test would not link.
QTEST_MAIN(tst_WebServer)
#include "tst_WebServer.moc"
