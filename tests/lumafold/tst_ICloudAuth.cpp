/*
 * Takes ICloudAuth through sign-in, second factor, account login and session restore against a
 * fake service that really checks the password proof. A test sets the status members and then
 * starts the login; answer() reads them as each request comes in, so they have to be set first.
 * The oracle keeps the challenge made for the init request and uses it to verify the complete
 * request, so these two belong together and in that order. Afterwards requestsTo() shows which
 * steps were reached and what they carried.
 */
#include "lumafold/HttpClient.h"
#include "lumafold/ICloudAuth.h"

#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/SrpOracle.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumafold;
using Response = FakeHttpServer::Response;

namespace {

const QString appleId = u"someone@example.com"_s;
// The umlauts make the test depend on both sides turning the password into the same bytes.
const QString password = u"Pässwörd 1"_s;
// The first byte is zero, so it would be lost if a side passed the salt through a big number
// without padding.
const QByteArray salt = QByteArray::fromHex("00f1e2d3c4b5a69788796a5b4c3d2e1f");

} // namespace

// A fake of the sign-in and setup services on 127.0.0.1, whose SRP side is python3-srp.
class tst_ICloudAuth : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase() and shared by all tests. It holds state between challenge()
    // and verify(), so two logins must not be interleaved.
    std::unique_ptr<SrpOracle> m_oracle;
    std::unique_ptr<FakeHttpServer> m_server;
    int m_initStatus = 200;
    // Used only when the proof is right: 409 makes login() end in needs2FA, 412 in needsRepair,
    // and 200 goes on to the account login.
    int m_completeStatus = 409;
    // Sent for the right code only; other codes get 400 whatever this holds.
    int m_codeStatus = 204;
    int m_loginStatus = 200;
    // 64 bits wide, because one test sends a count that does not fit an int.
    qint64 m_iterations = 1000;
    // Merged into the account data last, so a key given here replaces one of the same name.
    QJsonObject m_loginExtra;
    QString m_saltText; // the challenge's salt as sent; empty: the salt in Base64

    // Points all three service bases at the fake server while the domain stays "com", which the
    // session test later reads back. The trailing slash goes because the service paths start with
    // their own.
    AppleEndpoints endpoints() const
    {
        QString base = m_server->baseUrl();
        base.chop(1);
        return AppleEndpoints::forDomain(u"com"_s)->withBases(base, base, base);
    }

    // Paths are matched by their ending, so the prefixes of the different services do not matter.
    // An empty result means this function has no answer, and the server can then use a response
    // set for the path.
    std::optional<Response> answer(const FakeHttpServer::Request &request)
    {
        const QJsonObject body = request.json();
        if (request.path.endsWith(u"/signin/init"_s)) {
            if (m_initStatus != 200)
                return Response { m_initStatus, "{}" };
            // The challenge is made with the fixture's password, not with the one the client was
            // given, so a wrong password only shows at the complete step. The oracle's count is
            // capped at 1000 while the reply carries the full m_iterations, which keeps the cast
            // in range and the oracle quick even for 4,000,000,000.
            const auto b = m_oracle->challenge(body.value(u"accountName"_s).toString(), password, u"s2k"_s,
                                               static_cast<int>(std::min<qint64>(m_iterations, 1000)), salt,
                                               QByteArray::fromBase64(body.value(u"a"_s).toString().toLatin1()));
            if (!b)
                return Response { 500, "{}" };
            Response r = Response::fromJson(
                { { u"salt"_s, m_saltText.isEmpty() ? QString::fromLatin1(salt.toBase64()) : m_saltText },
                  { u"b"_s, QString::fromLatin1(b->toBase64()) },
                  { u"c"_s, u"c-token"_s },
                  { u"iteration"_s, static_cast<double>(m_iterations) },
                  { u"protocol"_s, u"s2k"_s } });
            // The client has to send the first two back with its next request, and the cookie has
            // to turn up in the saved session.
            r.headers = { { "scnt", "scnt-1" },
                          { "X-Apple-ID-Session-Id", "sess-1" },
                          { "Set-Cookie", "aasp=cookie-auth; Path=/" } };
            return r;
        }
        if (request.path.endsWith(u"/signin/complete"_s)) {
            // Verifying m1 yields the server's own m2, or nothing if m1 is wrong. Comparing it
            // with the client's m2 proves that both sides reached the same key.
            const auto m2 = m_oracle->verify(QByteArray::fromBase64(body.value(u"m1"_s).toString().toLatin1()));
            const bool proved = m2 && *m2 == QByteArray::fromBase64(body.value(u"m2"_s).toString().toLatin1());
            // A failed proof is 401 whatever status the test asked for, so m_completeStatus cannot
            // hide a wrong calculation.
            Response r { proved ? m_completeStatus : 401, "{}" };
            r.headers = { { "X-Apple-Session-Token", "tok-1" }, { "X-Apple-ID-Account-Country", "USA" } };
            return r;
        }
        if (request.path.endsWith(u"/repair/complete"_s))
            return Response { 204, {} };
        if (request.path.endsWith(u"/verify/trusteddevice/securitycode"_s)) {
            const bool right = body.value(u"securityCode"_s).toObject().value(u"code"_s).toString() == u"123456"_s;
            return Response { right ? m_codeStatus : 400, {} };
        }
        if (request.path.endsWith(u"/2sv/trust"_s)) {
            Response r { 204, {} };
            // The session token differs from the "tok-1" sent earlier, so a test can see that the
            // account login uses the newer one.
            r.headers = { { "X-Apple-TwoSV-Trust-Token", "trust-1" }, { "X-Apple-Session-Token", "tok-2" } };
            return r;
        }
        if (request.path.endsWith(u"/accountLogin"_s)) {
            // The second service has no URL and must therefore be missing from the session's
            // endpoints.
            QJsonObject data { { u"dsInfo"_s, QJsonObject { { u"dsid"_s, u"12345"_s } } },
                               { u"webservices"_s,
                                 QJsonObject {
                                     { u"ckdatabasews"_s, QJsonObject { { u"url"_s, u"http://127.0.0.1:9/ck"_s } } },
                                     { u"broken"_s, QJsonObject { { u"status"_s, u"active"_s } } } } } };
            for (auto it = m_loginExtra.begin(); it != m_loginExtra.end(); ++it)
                data.insert(it.key(), it.value());
            // The same account data goes out with a failing status too, so it is the status that
            // decides those rows.
            Response r = Response::fromJson(data, m_loginStatus);
            r.headers = { { "Set-Cookie", "X-APPLE-WEBAUTH-USER=user-1; Path=/" } };
            return r;
        }
        return std::nullopt;
    }

    // Returns copies in the server's order, so the result stays valid after clearRequests().
    // Callers that take first() rely on at least one match; on an empty list that is not allowed.
    QList<FakeHttpServer::Request> requestsTo(const QString &suffix) const
    {
        QList<FakeHttpServer::Request> found;
        for (const auto &request : m_server->requests()) {
            if (request.path.endsWith(suffix))
                found.append(request);
        }
        return found;
    }

private Q_SLOTS:
    // Runs once before all tests. If the oracle cannot start, Qt Test skips them all and shows its
    // message.
    void initTestCase()
    {
        m_oracle = std::make_unique<SrpOracle>();
        QVERIFY2(m_oracle->isReady(), qPrintable(m_oracle->problem()));
    }

    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen());
        m_server->setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
        // Qt Test uses one object for every test and row, so values set by one would carry over
        // into the next without this reset.
        m_initStatus = 200;
        m_completeStatus = 409;
        m_codeStatus = 204;
        m_loginStatus = 200;
        m_iterations = 1000;
        m_loginExtra = {};
        m_saltText.clear();
    }

    // The error text names the refused domain. The pointer for it may be left out, as the second
    // call does.
    void domainMustBeComOrCn()
    {
        QString error;
        QVERIFY(!AppleEndpoints::forDomain(u"uk"_s, &error));
        QCOMPARE(error, u"Domain must be 'com' or 'cn', got 'uk'"_s);
        QVERIFY(AppleEndpoints::forDomain(u"cn"_s)->authRootEndpoint().startsWith(u"https://"_s));
    }

    // Follows the longest path: 409 asks for a second factor, the code is accepted, trust brings a
    // newer token, and only then comes the account login. The resulting session is written to
    // JSON, read back and used by a second object.
    void passwordThenCodeThenTrustThenAccountLogin()
    {
        ICloudAuth auth(endpoints());
        QVERIFY(auth.clientId().startsWith(u"auth-"_s));
        // Five characters for the prefix and 36 for the rest.
        QCOMPARE(auth.clientId().size(), 41);
        const auto state = runTask(auth.login(appleId, password));
        QVERIFY(state);
        // errorOf() gives null on success, so the text is built only if there is an error.
        QVERIFY2(valueOf(*state), errorOf(*state) ? qPrintable(errorOf(*state)->toString()) : "");
        QCOMPARE(*valueOf(*state), ICloudAuthState::needs2FA);
        // The account login must wait for the second factor.
        QCOMPARE(requestsTo(u"/accountLogin"_s).size(), 0);

        const auto init = requestsTo(u"/signin/init"_s).first();
        // Nothing has been received yet that could be sent back, so the headers must be absent and
        // not just empty.
        QVERIFY(!init.headers.contains("scnt"));
        QVERIFY(!init.headers.contains("x-apple-id-session-id"));
        const auto complete = requestsTo(u"/signin/complete"_s).first();
        QCOMPARE(complete.query, u"isRememberMeEnabled=true"_s);
        QCOMPARE(complete.headers.value("scnt"), QByteArray("scnt-1"));
        QCOMPARE(complete.headers.value("x-apple-id-session-id"), QByteArray("sess-1"));
        QCOMPARE(complete.json().value(u"c"_s).toString(), u"c-token"_s);
        // Only the proof may be sent, never the password in plain text.
        QVERIFY(!complete.body.contains(password.toUtf8()));

        const auto verified = runTask(auth.submit2FACode(u"123456"_s));
        QVERIFY(verified && valueOf(*verified));
        const auto login = requestsTo(u"/accountLogin"_s);
        QCOMPARE(login.size(), 1);
        // These values come from three places: the newer token and the trust token from the trust
        // step, the country from the complete step's headers.
        QCOMPARE(login.first().json().value(u"dsWebAuthToken"_s).toString(), u"tok-2"_s);
        QCOMPARE(login.first().json().value(u"trustToken"_s).toString(), u"trust-1"_s);
        QCOMPARE(login.first().json().value(u"accountCountryCode"_s).toString(), u"USA"_s);

        const ICloudSession session = auth.getSession();
        QCOMPARE(session.appleId, appleId);
        QCOMPARE(session.domain, u"com"_s);
        QCOMPARE(session.dsid, std::optional<QString>(u"12345"_s));
        QCOMPARE(session.trustToken, std::optional<QString>(u"trust-1"_s));
        QCOMPARE(session.sessionToken, u"tok-2"_s);
        QCOMPARE(session.cookies.value(u"aasp"_s), u"cookie-auth"_s);
        QCOMPARE(session.cookies.value(u"X-APPLE-WEBAUTH-USER"_s), u"user-1"_s);
        QCOMPARE(session.serviceEndpoints,
                 (QMap<QString, QString> { { u"ckdatabasews"_s, u"http://127.0.0.1:9/ck"_s } }));

        const auto read = ICloudSession::fromJson(session.toJson());
        QVERIFY(read);
        // Compares whole sessions, so a field that toJson() or fromJson() forgot would show here
        // if it was set.
        QCOMPARE(*read, session);

        // A later start restores the session: its cookies and tokens reach the account service again.
        m_server->clearRequests();
        // A new object has no cookies of its own, so those seen below can only come from the
        // stored session. The old client id is passed in, and the last check expects it to be
        // kept.
        ICloudAuth restored(endpoints(), read->clientId);
        const auto back = runTask(restored.restoreSession(*read));
        QVERIFY(back && valueOf(*back));
        const auto again = requestsTo(u"/accountLogin"_s);
        QCOMPARE(again.size(), 1);
        QVERIFY(again.first().headers.value("cookie").contains("aasp=cookie-auth"));
        QVERIFY(again.first().headers.value("cookie").contains("X-APPLE-WEBAUTH-USER=user-1"));
        QCOMPARE(again.first().json().value(u"trustToken"_s).toString(), u"trust-1"_s);
        QCOMPARE(restored.getSession().clientId, auth.clientId());
    }

    // An unset optional is written as null and not left out, which lets fromJson() tell an empty
    // value from a missing key and refuse the latter.
    void sessionJsonNeedsEveryKey()
    {
        ICloudSession session;
        session.appleId = appleId;
        QByteArray json = session.toJson();
        QVERIFY(json.contains("\"trustToken\":null"));
        QVERIFY(ICloudSession::fromJson(json));
        // Matches the compact JSON text exactly, with scnt empty and another key behind it. With a
        // different layout nothing would be removed and the next check would fail.
        json.replace("\"scnt\":\"\",", "");
        QVERIFY(!ICloudSession::fromJson(json));
        QVERIFY(!ICloudSession::fromJson("not json"));
    }

    // A missing trust token is left out of the session headers, while the account login reads it
    // as empty text.
    void restoreWithoutTrustTokenSendsEmptyText()
    {
        ICloudSession stored;
        stored.appleId = appleId;
        stored.clientId = u"auth-x"_s;
        stored.domain = u"com"_s;
        ICloudAuth auth(endpoints(), stored.clientId);
        QVERIFY(runTask(auth.restoreSession(stored)));
        QVERIFY(!auth.sessionHeaders().contains(u"trust_token"_s));
        QCOMPARE(requestsTo(u"/accountLogin"_s).first().json().value(u"trustToken"_s).toString(), QString());
    }

    void signInStatuses_data()
    {
        QTest::addColumn<int>("initStatus");
        QTest::addColumn<int>("completeStatus");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<QString>("loginExtra");
        QTest::addColumn<QString>("expected"); // a state's name, or the error's text form
        QTest::addColumn<int>("status"); // 0: none
        QTest::newRow("init 401")
            << 401 << 0 << 0 << QString()
            << u"ICloudError(ICloudErrorType.invalidCredentials: Failed to initiate SRP authentication)"_s << 401;
        QTest::newRow("init 500") << 500 << 0 << 0 << QString()
                                  << u"ICloudError(ICloudErrorType.unknown: SRP init failed with status 500)"_s << 500;
        QTest::newRow("complete 403")
            << 200 << 403 << 0 << QString()
            << u"ICloudError(ICloudErrorType.accountLocked: Account locked due to too many failed attempts)"_s << 403;
        // Even a server error at this step is reported as invalid credentials; the status is kept
        // in the text and in statusCode.
        QTest::newRow("complete 502")
            << 200 << 502 << 0 << QString()
            << u"ICloudError(ICloudErrorType.invalidCredentials: Invalid email/password combination (status 502))"_s
            << 502;
        QTest::newRow("complete 412") << 200 << 412 << 0 << QString() << u"needsRepair"_s << 0;
        QTest::newRow("complete 200") << 200 << 200 << 200 << QString() << u"authenticated"_s << 0;
        // Here 421 means access denied, whereas a CloudKit query reports the same status as an
        // expired session.
        QTest::newRow("account login 421")
            << 200 << 200 << 421 << QString()
            << u"ICloudError(ICloudErrorType.accessDenied: Access denied - check iCloud settings)"_s << 421;
        QTest::newRow("account login 450")
            << 200 << 200 << 450 << QString()
            << u"ICloudError(ICloudErrorType.sessionExpired: Account login failed with status 450)"_s << 450;
        // This reply and the next have status 200, so the error comes from a key in the account
        // data. That is why no status is expected, and why the key's value ends up in the message.
        QTest::newRow("domain redirect")
            << 200 << 200 << 200 << u"domainToUse"_s
            << u"ICloudError(ICloudErrorType.domainRedirect: Apple requires using domain: com.cn)"_s << 0;
        QTest::newRow("access denied in the data")
            << 200 << 200 << 200 << u"ACCESS_DENIED"_s
            << u"ICloudError(ICloudErrorType.accessDenied: Access denied - check iCloud settings: com.cn)"_s << 0;
    }

    void signInStatuses()
    {
        QFETCH(int, initStatus);
        QFETCH(int, completeStatus);
        QFETCH(int, loginStatus);
        QFETCH(QString, loginExtra);
        QFETCH(QString, expected);
        QFETCH(int, status);
        m_initStatus = initStatus;
        m_completeStatus = completeStatus;
        m_loginStatus = loginStatus;
        // Both special keys are given the same value; which key is present decides the kind of
        // error.
        if (!loginExtra.isEmpty())
            m_loginExtra.insert(loginExtra, u"com.cn"_s);
        ICloudAuth auth(endpoints());
        const auto result = runTask(auth.login(appleId, password));
        QVERIFY(result);
        // valueOf() gives null for an error, so one column can hold either a state's name or an
        // error's text.
        if (const auto *state = valueOf(*result)) {
            QCOMPARE(memberName(*state), expected);
        } else {
            QCOMPARE(errorOf(*result)->toString(), expected);
            // Turns an unset status into the 0 that the table uses for none.
            QCOMPARE(errorOf(*result)->statusCode.value_or(0), status);
        }
        if (expected == u"needsRepair"_s)
            QCOMPARE(requestsTo(u"/repair/complete"_s).size(), 1);
        if (!loginExtra.isEmpty()) // the account data is replaced all the same
            QVERIFY(auth.accountData().contains(loginExtra.toStdString()));
    }

    // The password differs from the right one in a single letter, a for ä. The proof then fails in
    // answer(), which sends 401.
    void wrongPasswordIsRefusedByTheServer()
    {
        ICloudAuth auth(endpoints());
        const auto result = runTask(auth.login(appleId, u"Passwörd 1"_s));
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::invalidCredentials);
        QCOMPARE(errorOf(*result)->statusCode, std::optional<int>(401));
    }

    // A decoder that skips unknown characters, as QByteArray::fromBase64() does by default, would
    // accept all three rows. The login has to decode strictly to refuse them.
    void saltThatIsNotBase64IsRefused_data()
    {
        QTest::addColumn<QString>("salt");
        QTest::newRow("stray characters") << u"AP/i08S1ppeIeWpbTD0uHw==!!"_s;
        QTest::newRow("space inside") << u"AP/i08S1 ppeIeWpbTD0uHw=="_s;
        QTest::newRow("url alphabet") << u"AP_i08S1ppeIeWpbTD0uHw=="_s;
    }

    void saltThatIsNotBase64IsRefused()
    {
        // Hides the file's own salt constant inside this function.
        QFETCH(QString, salt);
        m_saltText = salt;
        ICloudAuth auth(endpoints());
        const auto result = runTask(auth.login(appleId, password), 10000);
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::unknown);
        // The login stops between the two steps: the challenge was fetched, but no proof was sent.
        QCOMPARE(requestsTo(u"/signin/complete"_s).size(), 0);
    }

    // The count is above 2,147,483,647, the largest 32-bit int, and must be refused before any
    // hashing begins. Working through it would run into the limit given to runTask().
    void absurdIterationCountIsRefused()
    {
        m_iterations = 4'000'000'000LL;
        ICloudAuth auth(endpoints());
        const auto result = runTask(auth.login(appleId, password), 10000);
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::unknown);
        QCOMPARE(requestsTo(u"/signin/complete"_s).size(), 0);
    }

    void silentServerTimesOut()
    {
        Response silent { 200, "{}" };
        silent.delayMs = 5000;
        // Replaces the handler from init(), so answer() is not used here. The response is captured
        // by copy.
        m_server->setHandler([silent](const FakeHttpServer::Request &) { return std::optional<Response>(silent); });
        ICloudAuth auth(endpoints());
        // Has to be set before the login, and must stay below the server's delay of 5000 ms for
        // the client to give up first.
        auth.httpClient()->setTimeout(std::chrono::milliseconds(300));
        const auto result = runTask(auth.login(appleId, password), 20000);
        QVERIFY(result && errorOf(*result));
        QCOMPARE(errorOf(*result)->kind, ICloudErrorType::networkError);
        // Only the start is compared, because the rest of the text comes from the network layer.
        QVERIFY(errorOf(*result)->message.startsWith(u"Network error during login: "_s));
    }

    void twoFactorStatuses_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("codeStatus");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("status");
        QTest::newRow("204 signs in") << u"123456"_s << 204 << QString() << 0;
        QTest::newRow("200 signs in") << u"123456"_s << 200 << QString() << 0;
        // The 204 in this row is not used: the code is not 123456, so the server answers 400.
        QTest::newRow("400 wrong code")
            << u"000000"_s << 204 << u"ICloudError(ICloudErrorType.invalidCredentials: Incorrect verification code)"_s
            << 0;
        // A wrong code carries no status in the error, though the server sent 400 or 403. The 401
        // row below is not about the code and does carry one.
        QTest::newRow("403 wrong code")
            << u"123456"_s << 403 << u"ICloudError(ICloudErrorType.invalidCredentials: Incorrect verification code)"_s
            << 0;
        QTest::newRow("401 other") << u"123456"_s << 401
                                   << u"ICloudError(ICloudErrorType.unknown: 2FA verification failed with status 401)"_s
                                   << 401;
    }

    void twoFactorStatuses()
    {
        QFETCH(QString, code);
        QFETCH(int, codeStatus);
        QFETCH(QString, expected);
        QFETCH(int, status);
        m_codeStatus = codeStatus;
        ICloudAuth auth(endpoints());
        // The code can only be submitted after a login, which ends in needs2FA here because init()
        // left the complete status at 409.
        QVERIFY(runTask(auth.login(appleId, password)));
        const auto result = runTask(auth.submit2FACode(code));
        QVERIFY(result);
        if (expected.isEmpty()) {
            QVERIFY(valueOf(*result));
            QCOMPARE(requestsTo(u"/2sv/trust"_s).size(), 1);
        } else {
            QCOMPARE(errorOf(*result)->toString(), expected);
            QCOMPARE(errorOf(*result)->statusCode.value_or(0), status);
            // A refused code must stop the sign-in before the account login.
            QCOMPARE(requestsTo(u"/accountLogin"_s).size(), 0);
        }
    }

    void twoStepCodeThroughADevice()
    {
        m_server->setResponse(u"/setup/ws/1/sendVerificationCode"_s, Response::fromJson({ { u"success"_s, true } }));
        m_server->setResponse(u"/setup/ws/1/validateVerificationCode"_s, Response { 200, "{}" });
        m_server->setResponse(
            u"/setup/ws/1/listDevices"_s,
            Response::fromJson({ { u"devices"_s, QJsonArray { QJsonObject { { u"deviceType"_s, u"SMS"_s } } } } }));
        // Takes the place of the handler from init(). Only the account login goes to answer(); for
        // other paths the empty result lets the responses set above apply.
        m_server->setHandler([this](const FakeHttpServer::Request &request) -> std::optional<Response> {
            if (request.path.endsWith(u"/accountLogin"_s))
                return answer(request);
            return std::nullopt;
        });
        ICloudAuth auth(endpoints());
        const auto devices = runTask(auth.getTrustedDevices());
        QVERIFY(devices && valueOf(*devices));
        QCOMPARE(valueOf(*devices)->size(), 1);
        const TrustedDevice device = valueOf(*devices)->first();
        QCOMPARE(device.deviceName, u"Unknown"_s);
        QVERIFY(!device.id);
        const auto done = runTask(auth.submit2SACode(device, u"654321"_s));
        QVERIFY(done && valueOf(*done));
        const auto validate = requestsTo(u"/validateVerificationCode"_s).first();
        // The two missing values are sent differently: the id is left out, the phone number is an
        // explicit null. isNull() is false for a key that is absent, so the second check also
        // proves that the key is there.
        QVERIFY(!validate.json().contains(u"id"_s));
        QVERIFY(validate.json().value(u"phoneNumber"_s).isNull());
        QCOMPARE(validate.json().value(u"verificationCode"_s).toString(), u"654321"_s);
        QVERIFY(validate.query.contains(u"clientId="_s + auth.clientId()));
    }
};

QTEST_GUILESS_MAIN(tst_ICloudAuth)
#include "tst_ICloudAuth.moc"
