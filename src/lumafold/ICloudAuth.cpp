/*
 * Signs in to an Apple account with SRP and keeps what later requests need. login() runs the two
 * SRP requests and, when the second answers 200, goes on to accountLogin(), which trades the
 * session token for the account data. restoreSession() puts a saved session back and enters at
 * accountLogin() directly. Each reply may renew the tokens in m_sessionHeaders, from which the
 * next request is built, so the requests must run one after another. getSession() gathers tokens,
 * cookies and account data into a session that can be saved.
 */
#include "lumafold/ICloudAuth.h"

#include "lumafold/AppleSrpClient.h"
#include "lumafold/HttpClient.h"
#include "lumafold/ReplyReading.h"

#include <QDateTime>
#include <QFuture>
#include <QNetworkCookie>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace lumafold {

using detail::malformed;
using detail::MalformedReply;
using detail::noReply;
using detail::replyObject;
using detail::textField;
using detail::transferText;

namespace {

// Reply header to the internal key it is kept under.
const QList<QPair<QByteArray, QString>> &sessionHeaderKeys()
{
    // The names on the right are spelled out again in currentHeaders(), accountLogin(),
    // getSession() and restoreSession(); a change here must be made there too.
    static const QList<QPair<QByteArray, QString>> keys = {
        { "scnt", u"scnt"_s },
        { "X-Apple-ID-Session-Id", u"session_id"_s },
        { "X-Apple-Session-Token", u"session_token"_s },
        { "X-Apple-TwoSV-Trust-Token", u"trust_token"_s },
        { "X-Apple-ID-Account-Country", u"account_country"_s },
    };
    return keys;
}

// The key derivation takes a noticeable time with the server's iteration count: it runs on the pool,
// never on the caller's loop.
QFuture<QByteArray> derivePasswordElsewhere(int iterations, const QString &password, const QString &protocol,
                                            const QByteArray &salt)
{
    // QPromise cannot be copied; the shared pointer keeps the lambda copyable and the promise
    // alive until the pool has run it.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    // Captures copies, since the references need not outlive the caller's statement while the work
    // waits for a thread.
    QThreadPool::globalInstance()->start([promise, iterations, password, protocol, salt] {
        promise->addResult(AppleSrpClient::derivePassword(iterations, password, protocol, salt));
        // Lets the coroutine that awaits the future go on; the result has to be added before.
        promise->finish();
    });
    return future;
}

// Throws when the key is missing, its value is not a text or the text is not clean Base64, so that
// login() can answer all of these as one malformed reply. "QUJD" gives the bytes "ABC", while
// "QU*D" is refused instead of being decoded without the star.
QByteArray base64Field(const Json &object, const char *key)
{
    const std::string text = object.at(key).get<std::string>();
    const auto decoded
        = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw MalformedReply(std::string(key) + " is not Base64");
    return decoded.decoded;
}

// Tells a missing key from an empty value: the first becomes JSON null, the second "".
// restoreSession() can produce the second, as it stores empty texts too.
Json nullOr(const QMap<QString, QString> &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? Json(nullptr) : Json(it->toStdString());
}

} // namespace

// The HTTP client is told not to fail on a status, because login() and accountLogin() read meaning
// from 401, 409, 412 and 421 themselves. Without a given id a random one is made; restoreSession()
// does not take over the id of the saved session, so a caller who wants to keep it passes it here.
ICloudAuth::ICloudAuth(const AppleEndpoints &endpoints, const QString &clientId)
    : m_endpoints(endpoints)
    , m_http(std::make_shared<HttpClient>(false))
    , m_clientId(clientId.isEmpty() ? u"auth-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) : clientId)
{
}

ICloudAuth::~ICloudAuth() = default;

// Built afresh for each request, because the reply before it may have brought new values. Before
// the first reply both values are empty texts.
HeaderList ICloudAuth::currentHeaders() const
{
    return m_endpoints.authHeaders(m_clientId, m_sessionHeaders.value(u"scnt"_s),
                                   m_sessionHeaders.value(u"session_id"_s));
}

// Carries the same client id as currentHeaders(), so that parameters and headers name one client.
QUrlQuery ICloudAuth::buildParams() const
{
    QUrlQuery query;
    query.addQueryItem(u"clientBuildNumber"_s, u"2522Project44"_s);
    query.addQueryItem(u"clientMasteringNumber"_s, u"2522B2"_s);
    query.addQueryItem(u"clientId"_s, m_clientId);
    return query;
}

// Stores the tokens of a reply under their internal keys. A header that is absent or empty leaves
// the earlier value in place, so a token lasts until a reply brings another. A repeated header
// throws, since it would be unclear which value counts; headers handled before it in the list are
// already stored by then.
void ICloudAuth::extractSessionHeaders(const HttpReply &reply)
{
    for (const auto &[header, key] : sessionHeaderKeys()) {
        const QList<QByteArray> values = reply.headerValues(header);
        if (values.size() > 1)
            throw MalformedReply("a session header occurs more than once");
        if (values.size() == 1 && !values.first().isEmpty()) {
            // Qt joins repeated headers into one value; a token never holds ", ".
            if (values.first().contains(", "))
                throw MalformedReply("a session header occurs more than once");
            m_sessionHeaders.insert(key, QString::fromUtf8(values.first()));
        }
    }
}

// Takes its arguments by value: the coroutine suspends during the transfer, and references to a
// caller's temporaries could dangle.
QCoro::Task<HttpReply> ICloudAuth::post(QString url, HeaderList headers, Json body, QByteArray method)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    request.headers = std::move(headers);
    request.body = detail::jsonBytes(body);
    co_return co_await m_http->send(std::move(request));
}

// Answers authenticated only after accountLogin() has succeeded too; needs2FA and needsRepair are
// successes that leave the sign-in unfinished, with the tokens so far kept for the next step. What
// is thrown while a reply is read ends in the catch below as a malformed reply.
QCoro::Task<ICloudResult<ICloudAuthState>> ICloudAuth::login(QString appleId, QString password)
{
    try {
        m_accountName = appleId;
        // One object serves the whole exchange: the proofs made later depend on the private half
        // of the key generated here.
        AppleSrpClient srp;
        const QByteArray publicKey = srp.generatePublicKey();
        if (publicKey.isEmpty())
            co_return failure(ICloudErrorType::unknown, u"Cannot make the SRP key"_s);

        Json initBody = Json::object();
        initBody["a"] = publicKey.toBase64().toStdString();
        initBody["accountName"] = appleId.toStdString();
        // The server picks one of these, and its choice comes back as "protocol" for the key
        // derivation.
        initBody["protocols"] = Json::array({ "s2k", "s2k_fo" });
        const HttpReply init = co_await post(m_endpoints.signinInitUrl(), currentHeaders(), initBody);
        if (noReply(init))
            co_return failure(ICloudErrorType::networkError, u"Network error during login: "_s + transferText(init));
        // Done before the status is judged, so tokens sent along with an error status are kept as
        // well.
        extractSessionHeaders(init);
        if (init.status == 401)
            co_return failure(ICloudErrorType::invalidCredentials, u"Failed to initiate SRP authentication"_s, 401);
        if (init.status != 200) {
            co_return failure(ICloudErrorType::unknown, u"SRP init failed with status %1"_s.arg(init.status),
                              init.status);
        }

        const Json challenge = replyObject(init.body);
        const QByteArray salt = base64Field(challenge, "salt");
        const QByteArray serverPublic = base64Field(challenge, "b");
        // Goes back unchanged in the second request, so only its type is checked.
        const Json c = challenge.at("c");
        if (!c.is_string())
            throw MalformedReply("c is not a text");
        const Json &iterationField = challenge.at("iteration");
        if (!iterationField.is_number_integer())
            throw MalformedReply("iteration is not an integer");
        // Read as 64 bits and checked against the range before the cast to int below. A count of 0
        // or one above maxIterations ends the sign-in before any work is spent on it.
        const qint64 iterations = iterationField.get<qint64>();
        const QString protocol = QString::fromStdString(challenge.at("protocol").get<std::string>());
        if (iterations < 1 || iterations > AppleSrpClient::maxIterations) {
            co_return failure(ICloudErrorType::unknown,
                              u"SRP init answered an unusable iteration count: %1"_s.arg(iterations));
        }

        // The coroutine is suspended here while a pool thread computes, so the event loop keeps
        // running.
        QByteArray passwordKey
            = co_await derivePasswordElsewhere(static_cast<int>(iterations), password, protocol, salt);
        password.fill(u'\0');
        const auto proofs = srp.processChallenge(passwordKey, salt, serverPublic, appleId);
        passwordKey.fill('\0');
        // No proofs means that the server's values failed the SRP checks; the second request is
        // then not sent.
        if (!proofs) {
            co_return failure(ICloudErrorType::invalidCredentials,
                              u"SRP challenge verification failed (B % N == 0 or u == 0)"_s);
        }

        Json completeBody = Json::object();
        completeBody["accountName"] = appleId.toStdString();
        completeBody["c"] = c;
        completeBody["m1"] = proofs->m1.toBase64().toStdString();
        completeBody["m2"] = proofs->m2.toBase64().toStdString();
        completeBody["rememberMe"] = true;
        completeBody["trustTokens"] = Json::array();
        // A token from an earlier reply or a restored session goes along; without one the list is
        // sent empty.
        if (const QString trust = m_sessionHeaders.value(u"trust_token"_s); !trust.isEmpty())
            completeBody["trustTokens"].push_back(trust.toStdString());
        const HttpReply complete = co_await post(m_endpoints.signinCompleteUrl() + u"?isRememberMeEnabled=true"_s,
                                                 currentHeaders(), completeBody);
        if (noReply(complete))
            co_return failure(ICloudErrorType::networkError,
                              u"Network error during login: "_s + transferText(complete));
        extractSessionHeaders(complete);

        switch (complete.status) {
        case 200: {
            // Relies on the session token that extractSessionHeaders() has just stored from this
            // reply.
            const ICloudResult<bool> loggedIn = co_await accountLogin();
            if (const ICloudError *error = errorOf(loggedIn))
                co_return ICloudFailure { *error };
            co_return success(ICloudAuthState::authenticated);
        }
        // The password was accepted but a second factor is due, so accountLogin() is not called
        // yet.
        case 409:
            co_return success(ICloudAuthState::needs2FA);
        case 412: {
            // Sent with an empty object and the tokens of the 412 reply. Only a missing answer
            // counts as a failure; otherwise the caller learns that a repair is needed.
            const HttpReply repair = co_await post(m_endpoints.repairCompleteUrl(), currentHeaders(), Json::object());
            if (noReply(repair)) {
                co_return failure(ICloudErrorType::networkError,
                                  u"Network error during login: "_s + transferText(repair));
            }
            extractSessionHeaders(repair);
            co_return success(ICloudAuthState::needsRepair);
        }
        case 403:
            co_return failure(ICloudErrorType::accountLocked, u"Account locked due to too many failed attempts"_s, 403);
        default:
            co_return failure(ICloudErrorType::invalidCredentials,
                              u"Invalid email/password combination (status %1)"_s.arg(complete.status),
                              complete.status);
        }
    } catch (const std::exception &) {
        co_return malformed(u"login"_s);
    }
}

// Last step of both login() and restoreSession(). It reads the tokens from m_sessionHeaders, so
// one of them must have filled these first.
QCoro::Task<ICloudResult<bool>> ICloudAuth::accountLogin()
{
    try {
        Json body = Json::object();
        // Country and session token are sent as null when unknown, whereas a missing trust token
        // is sent as an empty text.
        body["accountCountryCode"] = nullOr(m_sessionHeaders, u"account_country"_s);
        body["dsWebAuthToken"] = nullOr(m_sessionHeaders, u"session_token"_s);
        body["extended_login"] = true;
        body["trustToken"] = m_sessionHeaders.value(u"trust_token"_s).toStdString();
        const HttpReply reply = co_await post(m_endpoints.accountLoginUrl(), m_endpoints.setupHeaders(), body);
        if (noReply(reply)) {
            co_return failure(ICloudErrorType::networkError,
                              u"Network error during account login: "_s + transferText(reply));
        }
        extractSessionHeaders(reply);
        // Has to come before the general test, which would otherwise report 421 as an expired
        // session.
        if (reply.status == 421)
            co_return failure(ICloudErrorType::accessDenied, u"Access denied - check iCloud settings"_s, 421);
        if (reply.status >= 400) {
            co_return failure(ICloudErrorType::sessionExpired,
                              u"Account login failed with status %1"_s.arg(reply.status), reply.status);
        }
        // Replaces the data of an earlier login. If the body cannot be read, the exception comes
        // before the assignment and the old data stays.
        m_accountData = replyObject(reply.body);
        // A reply below 400 can still carry a refusal in its body, so the status alone does not
        // decide.
        if (const auto denied = textField(m_accountData, "ACCESS_DENIED")) {
            co_return failure(ICloudErrorType::accessDenied, u"Access denied - check iCloud settings: "_s + *denied);
        }
        // The domain is only reported; the endpoints of this object stay as they are.
        if (const auto domain = textField(m_accountData, "domainToUse"))
            co_return failure(ICloudErrorType::domainRedirect, u"Apple requires using domain: "_s + *domain);
        co_return success(true);
    } catch (const std::exception &) {
        co_return malformed(u"account login"_s);
    }
}

// Sends nothing: it copies the present state, so it is of use after a login or restore has filled
// that state.
ICloudSession ICloudAuth::getSession() const
{
    ICloudSession session;
    // Cookies are kept by name alone, without domain or path. When two addresses hold the same
    // name, the later one wins: a value of 1 from the home address and 2 from the setup address is
    // saved as 2.
    for (const QString &address :
         { m_endpoints.homeEndpoint(), m_endpoints.authRootEndpoint(), m_endpoints.setupEndpoint() }) {
        const QList<QNetworkCookie> cookies = m_http->cookieJar()->cookiesForUrl(QUrl(address));
        for (const QNetworkCookie &cookie : cookies)
            session.cookies.insert(QString::fromUtf8(cookie.name()), QString::fromUtf8(cookie.value()));
    }
    if (const auto services = m_accountData.find("webservices");
        services != m_accountData.end() && services->is_object()) {
        for (const auto &[name, service] : services->items()) {
            // A service without an address is left out, so a lookup by its name finds nothing.
            if (const auto url = textField(service, "url"))
                session.serviceEndpoints.insert(QString::fromStdString(name), *url);
        }
    }
    if (const auto info = m_accountData.find("dsInfo"); info != m_accountData.end() && info->is_object()) {
        // The id may arrive as a number or a text. dump() turns the number 123 into "123", but
        // would put quotation marks around a text, which is therefore taken as it is.
        if (const auto dsid = info->find("dsid"); dsid != info->end() && !dsid->is_null())
            session.dsid = dsid->is_string() ? QString::fromStdString(dsid->get<std::string>())
                                             : QString::fromStdString(dsid->dump());
    }
    session.appleId = m_accountName;
    session.clientId = m_clientId;
    session.domain = m_endpoints.domain();
    session.sessionToken = m_sessionHeaders.value(u"session_token"_s);
    // Stays unset when no token was ever received, which restoreSession() tells apart from a token
    // that is there.
    if (const auto trust = m_sessionHeaders.constFind(u"trust_token"_s); trust != m_sessionHeaders.constEnd())
        session.trustToken = *trust;
    session.scnt = m_sessionHeaders.value(u"scnt"_s);
    session.sessionId = m_sessionHeaders.value(u"session_id"_s);
    session.accountCountry = m_sessionHeaders.value(u"account_country"_s);
    // Local time, written without a zone.
    session.createdAt = QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    return session;
}

// Fills tokens and cookies from the session and lets the server judge them through accountLogin().
// Service addresses and account id are not taken from the saved session; they come anew with the
// reply.
QCoro::Task<ICloudResult<bool>> ICloudAuth::restoreSession(ICloudSession session)
{
    m_accountName = session.appleId;
    m_sessionHeaders.insert(u"scnt"_s, session.scnt);
    m_sessionHeaders.insert(u"session_id"_s, session.sessionId);
    m_sessionHeaders.insert(u"session_token"_s, session.sessionToken);
    m_sessionHeaders.insert(u"account_country"_s, session.accountCountry);
    // Without a saved token, one that this object already holds stays in place.
    if (session.trustToken)
        m_sessionHeaders.insert(u"trust_token"_s, *session.trustToken);
    if (!session.cookies.isEmpty()) {
        QList<QNetworkCookie> cookies;
        for (auto it = session.cookies.cbegin(); it != session.cookies.cend(); ++it)
            cookies.append(QNetworkCookie(it.key().toUtf8(), it.value().toUtf8()));
        // The saved cookies have no domain, and the jar gives each the host of the address it is
        // set for. As their origin is not known any more, all of them are set for all three
        // addresses.
        for (const QString &address :
             { m_endpoints.homeEndpoint(), m_endpoints.authRootEndpoint(), m_endpoints.setupEndpoint() })
            m_http->cookieJar()->setCookiesFromUrl(cookies, QUrl(address));
    }
    co_return co_await accountLogin();
}

} // namespace lumafold
