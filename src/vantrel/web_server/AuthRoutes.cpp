/*
 * Answers the web server's login, logout and session requests, keeping a client logged in through
 * a session token held in a cookie. The caller asks takes() first and passes only accepted
 * requests to handle(), which picks the route by path alone. A login passes two throttles, one per
 * address and one over all addresses, before its body is read; the password digest is then checked
 * on a worker thread. Each login that reaches that check counts as failed from the start, and a
 * right one takes its mark back. Tokens are made, checked and removed by SessionManager.
 */
#include "web_server/AuthRoutes.h"

#include "util/Clock.h"
#include "util/secure/AppLockPassword.h"
#include "web_server/SessionManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString loginPath = u"/api/auth/login"_s;
const QString logoutPath = u"/api/auth/logout"_s;
const QString sessionPath = u"/api/auth/session"_s;

// isRateLimited, recordFailedAttempt and forgetAttempt must all key by this text, or a peer's
// failures would be counted under one name and looked up under another.
QString addressKey(const QHostAddress &address)
{
    // An IPv4 peer of a dual-stack socket and the same peer over IPv4 are one address.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

WebResponse authJson(int status, const nlohmann::ordered_json &value)
{
    return WebResponse::json(status, value, "application/json");
}

WebResponse authError(int status, const char *message)
{
    return authJson(status, { { "error", message } });
}

// Max-Age is one day in seconds (24 * 60 * 60) and bounds how long the browser keeps the cookie.
// HttpOnly hides it from page scripts, and SameSite=Strict keeps it off requests started by other
// sites.
QByteArray loginCookie(const QString &token)
{
    return AuthRoutes::cookieName + '=' + token.toLatin1() + "; HttpOnly; Path=/; SameSite=Strict; Max-Age=86400";
}

// One value for the whole process, shared by all AuthRoutes objects: the pause between two checked
// logins while isSlowedDown() holds.
std::chrono::milliseconds authSlowdown { 2000 };

// A browser replaces a cookie only when name and path match, so both must stay the same as in
// loginCookie; Max-Age=0 then makes it expire at once.
QByteArray clearingCookie()
{
    return AuthRoutes::cookieName + "=; HttpOnly; Path=/; SameSite=Strict; Max-Age=0";
}

} // namespace

AuthRoutes::AuthRoutes(ConfigSource config, PasswordCarryOver carryOver)
    : m_config(std::move(config))
    , m_carryOver(std::move(carryOver))
{
}

bool AuthRoutes::takes(const WebRequest &request) const
{
    return (request.method == "POST" && (request.path == loginPath || request.path == logoutPath))
        || (request.method == "GET" && request.path == sessionPath);
}

QCoro::Task<WebResponse> AuthRoutes::handle(WebRequest request)
{
    if (request.path == loginPath)
        co_return co_await login(std::move(request));
    if (request.path == logoutPath)
        co_return logout(request);
    // Relies on takes(): whatever is neither login nor logout is answered as a session query.
    co_return session(request);
}

std::optional<QString> AuthRoutes::tokenOf(const WebRequest &request)
{
    const QByteArray header = request.header("cookie");
    if (header.isEmpty())
        return std::nullopt;
    for (const QByteArray &part : header.split(';')) {
        const QList<QByteArray> pieces = part.trimmed().split('=');
        // A pair whose value itself contains '=' splits into more than two pieces and is passed
        // over. The first pair with the right name wins.
        if (pieces.size() != 2)
            continue;
        if (pieces[0].trimmed() == cookieName)
            return QString::fromLatin1(pieces[1].trimmed());
    }
    return std::nullopt;
}

// The loop runs over the whole of a and never stops at a mismatch, so its length tells nothing
// about where the texts differ. For a = "abcd" and b = "ab", b is read as "abab" and all
// characters match, but difference started at 1, so the answer is false. An empty b is read as
// zeros, which avoids a modulo by zero; two empty texts are equal.
bool AuthRoutes::constantTimeEquals(const QString &a, const QString &b)
{
    const qsizetype lengthB = b.size();
    char16_t difference = a.size() == lengthB ? 0 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t other = lengthB == 0 ? 0 : b.at(i % lengthB).unicode();
        difference |= char16_t(a.at(i).unicode() ^ other);
    }
    return difference == 0 && a.size() == lengthB;
}

void AuthRoutes::pruneGlobal(const QDateTime &now)
{
    // Entries are appended in time order, so it is enough to drop from the front until one is
    // still within the window.
    while (!m_globalFailures.isEmpty() && m_globalFailures.first().second.secsTo(now) > windowSecs)
        m_globalFailures.removeFirst();
}

void AuthRoutes::setSlowdown(std::chrono::milliseconds pause)
{
    authSlowdown = pause;
}

std::chrono::milliseconds AuthRoutes::slowdown()
{
    return authSlowdown;
}

bool AuthRoutes::isSlowedDown()
{
    pruneGlobal(Clock::instance().now());
    return m_globalFailures.size() >= globalLimit;
}

bool AuthRoutes::isRateLimited(const QHostAddress &address)
{
    const QDateTime now = Clock::instance().now();
    const QString key = addressKey(address);
    const auto it = m_failures.constFind(key);
    if (it == m_failures.cend())
        return false;
    // The window runs from the first failure and is not extended by later ones; once it has
    // passed, the address starts afresh.
    if (it->firstFailure.secsTo(now) > windowSecs) {
        m_failures.remove(key);
        return false;
    }
    return it->count >= perAddressLimit;
}

quint64 AuthRoutes::recordFailedAttempt(const QHostAddress &address)
{
    const QDateTime now = Clock::instance().now();
    RateEntry &entry = m_failures[addressKey(address)];
    // A new address gets an entry with count 0 and no valid time, so the count is tested before
    // the time is used. An expired entry restarts at 1.
    if (entry.count > 0 && entry.firstFailure.secsTo(now) <= windowSecs) {
        ++entry.count;
    } else {
        entry.count = 1;
        entry.firstFailure = now;
    }
    m_globalFailures.append({ ++m_lastAttemptId, now });
    return m_lastAttemptId;
}

// Clears the address's whole count but only this one attempt from the global list, so a right
// login does not lift the slowdown that other failures caused.
void AuthRoutes::forgetAttempt(const QHostAddress &address, quint64 attemptId)
{
    m_failures.remove(addressKey(address));
    m_globalFailures.removeIf([attemptId](const auto &entry) { return entry.first == attemptId; });
}

QCoro::Task<WebResponse> AuthRoutes::login(WebRequest request)
{
    if (isRateLimited(request.peer))
        co_return authError(429, "Too many login attempts. Try again later.");
    // Many addresses failing together are one attacker: their attempts are checked one at a time, each a pause
    // after the one before, however many come side by side; those that would wait more than a few turns are
    // refused at once. A right password is still taken, only later.
    if (isSlowedDown()) {
        // With the 2000 ms pause and three logins arriving together on a free queue, the turns are
        // 0, 2000 and 4000 ms from now and the waits 2000, 4000 and 6000 ms. A refused login
        // leaves m_nextTurn as it was, so it does not lengthen the queue. The steady clock keeps
        // the turns unaffected by changes of the system time.
        const auto now = std::chrono::steady_clock::now();
        const auto turn = std::max(now, m_nextTurn);
        if (turn - now >= authSlowdown * slowedQueueTurns)
            co_return authError(429, "Too many login attempts. Try again later.");
        m_nextTurn = turn + authSlowdown;
        // Holds a reference to this object while the coroutine sleeps.
        const auto self = shared_from_this();
        co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(turn - now) + authSlowdown);
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return authError(400, "Invalid request body");
    const QJsonObject body = document.object();
    const QJsonValue username = body.value(u"username"_s);
    const QJsonValue password = body.value(u"password"_s);
    // A number or an object as a value is an invalid body, while an absent or null one falls
    // through to the "Missing" answer below. Empty strings pass both tests and are checked like
    // other credentials.
    const auto wrongKind
        = [](const QJsonValue &value) { return !value.isUndefined() && !value.isNull() && !value.isString(); };
    if (wrongKind(username) || wrongKind(password))
        co_return authError(400, "Invalid request body");
    if (!username.isString() || !password.isString())
        co_return authError(400, "Missing username or password");

    const WebServerConfig config = m_config();
    // Must come before the co_await below: logins arriving while the digest is being computed then
    // already see this attempt in the counts. Malformed bodies returned earlier and are not
    // counted.
    const quint64 attempt = recordFailedAttempt(request.peer);
    const QString givenPassword = password.toString();
    const QString stored = config.password;
    // The digest takes a noticeable fraction of a second by design: off the UI thread.
    // GCC 12 destroys the captures of a lambda made inside a co_await expression twice: made first.
    QFuture<bool> check
        = QtConcurrent::run([givenPassword, stored] { return AppLockPassword::verify(givenPassword, stored); });
    const bool passwordMatches = co_await check;
    // The given name goes first, so the loop's length follows the client's input and not the
    // configured name. It is compared even after a wrong password, and both failures get the same
    // answer.
    const bool usernameMatches = constantTimeEquals(username.toString(), config.username);
    if (!passwordMatches || !usernameMatches)
        co_return authError(401, "Invalid credentials");

    // The credentials were right, so the mark goes even if creating the session fails below.
    forgetAttempt(request.peer, attempt);
    const QString token = SessionManager::instance().createSession(username.toString());
    if (token.isEmpty())
        co_return authError(500, "Could not create a session");
    WebResponse response = authJson(200, { { "success", true }, { "username", username.toString().toStdString() } });
    response.headers.append({ "Set-Cookie", loginCookie(token) });

    // A stored password that is not yet a digest is replaced after a successful login, the moment
    // the typed password is known to be right. The response waits for the hashing; if that yields
    // nothing, the callback is not called and the login still succeeds.
    if (!AppLockPassword::isHashed(stored) && m_carryOver) {
        auto self = shared_from_this();
        QFuture<QString> hashing = QtConcurrent::run([givenPassword] { return AppLockPassword::hash(givenPassword); });
        const QString digest = co_await hashing;
        if (!digest.isEmpty())
            self->m_carryOver(stored, digest);
    }
    co_return response;
}

WebResponse AuthRoutes::logout(const WebRequest &request)
{
    // Without a token there is no session to remove, but the answer is still success and the
    // cookie is cleared.
    if (const std::optional<QString> token = tokenOf(request))
        SessionManager::instance().removeSession(*token);
    WebResponse response = authJson(200, { { "success", true } });
    response.headers.append({ "Set-Cookie", clearingCookie() });
    return response;
}

WebResponse AuthRoutes::session(const WebRequest &request)
{
    // A request without the cookie passes an empty optional on, so a missing token and a rejected
    // one both end in the same 401 answer.
    const std::optional<SessionInfo> info = SessionManager::instance().validateSession(tokenOf(request));
    if (!info)
        return authJson(401, { { "authenticated", false } });
    return authJson(200, { { "authenticated", true }, { "username", info->username.toStdString() } });
}
