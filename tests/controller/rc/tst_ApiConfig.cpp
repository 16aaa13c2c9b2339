#include "controller/rc/API.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"
#include "l10n/AppLocalizations.h"
#include "model/ConnectionInfo.h"
#include "model/DiskUsage.h"
#include "model/GetVersionResult.h"
#include "model/MountPoint.h"
#include "model/RemoteFsInfo.h"
#include "platform/WindowsDrive.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/RcloneObscure.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Response = FakeHttpServer::Response;

namespace {

ConnectionInfo connectionTo(const RcloneDaemon &rclone, const QString &password)
{
    ConnectionInfo info;
    QString address = rclone.address();
    address.chop(1);
    info.remoteAddress = address;
    info.userName = rclone.user();
    info.password = password;
    return ConnectionInfo::copy(info);
}

// What rclone itself reveals of an obscured password (its own "reveal" command); none when it refused.
std::optional<QString> revealedByRclone(const QString &obscured)
{
    QString output;
    // "--": an obscured text may begin with "-".
    if (!rcloneCli({ u"reveal"_s, u"--"_s, obscured }, &output) || !output.endsWith(u'\n'))
        return std::nullopt;
    output.chop(1);
    return output;
}

} // namespace

// Remote configuration, queries and mounts against a real rclone.
class tst_ApiConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    void init()
    {
        clearLogs();
        ApiHooks::reset();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    // A remote is made only under a name rclone can read back. rclone itself writes "[   ]" and then refuses
    // its whole configuration file ("empty section name not allowed"), after which every call fails: the
    // refusal comes before anything is sent, with the rule's words, and the file stays readable.
    void remoteNamesFollowRclonesRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::newRow("plain") << u"vt-plain"_s << true;
        QTest::newRow("space inside") << u"vt two"_s << true;
        QTest::newRow("dots and underscores") << u"._vt.x_"_s << true;
        QTest::newRow("only blanks") << u"   "_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("leading space") << u" vt"_s << false;
        QTest::newRow("trailing space") << u"vt "_s << false;
        QTest::newRow("leading -") << u"-vt"_s << false;
        QTest::newRow("brackets") << u"[vt]"_s << false;
        QTest::newRow("line break") << u"vt\n[other]"_s << false;
        QTest::newRow("plus") << u"vt+x"_s << false;
        QTest::newRow("accented") << u"vt\u00e9"_s << false;
    }
    void remoteNamesFollowRclonesRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, made);
        TestDir dir;
        const RemoteConfigRequest alias { u"alias"_s, { { u"remote"_s, std::nullopt, true, dir.path() } } };
        const RemoteChangeResult result = *runTask(API::createRemote(name, alias));
        QCOMPARE(result.ok, made);
        const auto cleanup = qScopeGuard([&] {
            if (made)
                runTask(API::deleteRemote(name));
        });
        const QStringList listed = *runTask(API::fetchRemoteItems());
        QCOMPARE(listed.contains(name), made);
        if (!made)
            QCOMPARE(result.error, std::optional<QString>(AppLocalizations::of(nullptr)->remoteNameNotAllowed()));
        // rclone still reads its file, and takes the remote it was given.
        QString output;
        QVERIFY2(rcloneCli({ u"--config"_s, m_rclone.configPath(), u"listremotes"_s }, &output), qPrintable(output));
        if (made) {
            QVERIFY(output.split(u'\n').contains(name + u':'));
            QVERIFY(rcloneCli({ u"--config"_s, m_rclone.configPath(), u"lsf"_s, name + u':' }));
        }
    }

    void remoteLifecycle()
    {
        int reloads = 0;
        ApiHooks::fetchAllRemoteDetails = [&reloads]() -> QCoro::Task<bool> {
            ++reloads;
            co_return true;
        };
        TestDir dir;
        RemoteConfigRequest alias { u"alias"_s,
                                    { { u"remote"_s, std::nullopt, true, u"  "_s + dir.filePath(u"a"_s) + u" "_s },
                                      { u"description"_s, std::nullopt, false, u"not sent"_s } } };
        QVERIFY(runTask(API::createRemote(u"vt-alias"_s, alias))->ok);
        QCOMPARE(reloads, 1);
        QVERIFY(runTask(API::fetchRemoteItems())->contains(u"vt-alias"_s));
        QVariantMap details = *runTask(API::fetchRemoteDetails(u"vt-alias"_s));
        QCOMPARE(details.value(u"type"_s).toString(), u"alias"_s);
        QCOMPARE(details.value(u"remote"_s).toString(), dir.filePath(u"a"_s));
        QCOMPARE(details.value(u"remoteName"_s).toString(), u"vt-alias"_s);
        QVERIFY(!details.contains(u"description"_s));

        alias.options[0].value = dir.filePath(u"b"_s);
        QVERIFY(runTask(API::updateRemote(u"vt-alias"_s, alias))->ok);
        QCOMPARE(reloads, 2);
        details = *runTask(API::fetchRemoteDetails(u"vt-alias"_s));
        QCOMPARE(details.value(u"remote"_s).toString(), dir.filePath(u"b"_s));

        QVERIFY(*runTask(API::deleteRemote(u"vt-alias"_s)));
        QCOMPARE(reloads, 3);
        QVERIFY(!runTask(API::fetchRemoteItems())->contains(u"vt-alias"_s));
        QVERIFY(runTask(API::fetchRemoteDetails(u"vt-alias"_s))->value(u"type"_s).toString().isEmpty());
    }

    // rclone echoes the request's parameters in its refusal; nothing secret may reach a log or the form.
    void failedCreateLeaksNoSecret()
    {
        const QString secret = u"hunter2-Very-Secret"_s;
        RemoteConfigRequest request { u"no-such-backend"_s,
                                      { { u"pass"_s, std::nullopt, true, secret },
                                        { u"token"_s, std::nullopt, true, secret } } };
        QObject view;
        const RemoteChangeResult failed = *runTask(API::createRemote(u"bad"_s, request));
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error && !failed.error->isEmpty(), "rclone's reason reaches the form");
        QVERIFY2(!failed.error->contains(secret), qPrintable(*failed.error));

        // Paths that do log rclone's answers.
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QJsonObject echo { { u"error"_s, QString(u"failed to create :sftp,pass="_s + secret + u":"_s) },
                                 { u"input"_s,
                                   QJsonObject { { u"name"_s, u"bad"_s },
                                                 { u"parameters"_s, QJsonObject { { u"pass"_s, secret } } } } },
                                 { u"status"_s, 500 } };
        server.setResponse(u"operations/fsinfo"_s, Response::fromJson(echo, 500));
        server.setResponse(u"core/version"_s, Response::fromJson(echo, 500));
        server.setResponse(u"config/listremotes"_s, Response::fromJson({ { u"remotes"_s, echo } }));
        selectConnection(server.baseUrl());
        QVERIFY(!runTask(API::getFsInfo(u"x"_s))->has_value());
        QVERIFY(runTask(API::fetchRemoteItems())->isEmpty());
        ConnectionInfo probe;
        probe.remoteAddress = server.baseUrl().chopped(1);
        const GetVersionResult refused = *runTask(API::getVersion(probe, ViewRef(&view)));
        QVERIFY(!refused.message->contains(secret));
        const QStringList texts = allLogTexts();
        QVERIFY(texts.size() >= 3);
        for (const QString &text : texts)
            QVERIFY2(!text.contains(secret), qPrintable(text));
    }

    // Our obscuring is rclone's own: rclone reveals exactly what was typed, also a password that rclone
    // would take for an obscured one if it came in the clear.
    void obscuredPasswordRevealsAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("reads as obscured") << u"correcthorsebatterystaples"_s;
        QTest::newRow("22 base64url characters") << u"Ab-_0123456789abcdefgh"_s;
        QTest::newRow("blanks and quotes") << u"p@ss w0rd \"x\" 'y' $z"_s;
        QTest::newRow("not ASCII") << u"пароль-密码-ü"_s;
        QTest::newRow("one character") << u"x"_s;
    }
    void obscuredPasswordRevealsAsTyped()
    {
        QFETCH(QString, typed);
        const std::optional<QString> obscured = rcloneobscure::obscure(typed);
        QVERIFY(obscured);
        QCOMPARE(revealedByRclone(*obscured), std::optional<QString>(typed));
        // A fresh IV each time: the same password never gives the same text twice.
        QVERIFY(rcloneobscure::obscure(typed) != obscured);
    }

    // Create and update send each typed password obscured and declare it so; an emptied password goes
    // empty, other options as typed; a change without a password declares nothing.
    void passwordsAreSentObscured()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"config/create"_s, Response::fromJson({}));
        server.setResponse(u"config/update"_s, Response::fromJson({}));
        selectConnection(server.baseUrl());
        const QString typed = u"correcthorsebatterystaples"_s;
        RemoteConfigRequest crypt { u"crypt"_s,
                                    { { u"remote"_s, std::nullopt, true, u"base:enc"_s, false },
                                      { u"password"_s, std::nullopt, true, u" "_s + typed + u" "_s, true },
                                      { u"password2"_s, std::nullopt, true, QString(), true } } };
        QVERIFY(runTask(API::createRemote(u"c"_s, crypt, true))->ok);
        QVERIFY(runTask(API::updateRemote(u"c"_s, crypt))->ok);
        const QList<FakeHttpServer::Request> changes = server.requests();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).path, u"/config/create"_s);
        QCOMPARE(changes.at(1).path, u"/config/update"_s);
        for (const FakeHttpServer::Request &change : changes) {
            QVERIFY2(!change.body.contains(typed.toUtf8()), change.body.constData());
            const QJsonObject parameters = change.json().value(u"parameters"_s).toObject();
            QCOMPARE(parameters.value(u"remote"_s).toString(), u"base:enc"_s);
            QCOMPARE(parameters.value(u"password2"_s), QJsonValue(u""_s));
            // The blanks are part of the password: it is sent as typed.
            QCOMPARE(revealedByRclone(parameters.value(u"password"_s).toString()),
                     std::optional<QString>(u" "_s + typed + u" "_s));
        }
        QCOMPARE(changes.at(0).json().value(u"opt"_s).toObject(),
                 (QJsonObject { { u"nonInteractive"_s, true }, { u"noObscure"_s, true } }));
        QCOMPARE(changes.at(1).json().value(u"opt"_s).toObject(), (QJsonObject { { u"noObscure"_s, true } }));

        crypt.options[1].modified = false;
        crypt.options[2].modified = false;
        QVERIFY(runTask(API::updateRemote(u"c"_s, crypt))->ok);
        const QJsonObject plain = server.requests().last().json();
        QCOMPARE(plain.value(u"parameters"_s).toObject(), (QJsonObject { { u"remote"_s, u"base:enc"_s } }));
        QVERIFY(!plain.contains(u"opt"_s));
    }

    // A password is stored as typed, blanks included, so the data opens later with what was typed; the
    // other options lose the blanks around them.
    void passwordsKeepTheirBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blanks around") << u"  my secret  "_s;
        QTest::newRow("tab at the end") << u"my secret\t"_s;
        QTest::newRow("blanks only") << u"   "_s;
    }
    void passwordsKeepTheirBlanks()
    {
        QFETCH(QString, typed);
        TestDir dir;
        const QString name = u"vt-crypt-blanks"_s;
        RemoteConfigRequest crypt { u"crypt"_s,
                                    { { u"remote"_s, std::nullopt, true, u"  "_s + dir.filePath(u"enc"_s) + u" "_s },
                                      { u"password"_s, std::nullopt, true, typed, true } } };
        QVERIFY(runTask(API::createRemote(name, crypt))->ok);
        const auto removeRemote = qScopeGuard([&name] { runTask(API::deleteRemote(name)); });
        const QVariantMap details = *runTask(API::fetchRemoteDetails(name));
        QCOMPARE(details.value(u"remote"_s).toString(), dir.filePath(u"enc"_s));
        QCOMPARE(revealedByRclone(details.value(u"password"_s).toString()), std::optional<QString>(typed));
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("sent");
        QTest::newRow("unmodified") << u"AWS"_s << QString() << false << false;
        QTest::newRow("no condition") << u"AWS"_s << QString() << true << true;
        QTest::newRow("matching provider") << u"AWS"_s << u"AWS"_s << true << true;
        QTest::newRow("other provider") << u"Ceph"_s << u"AWS"_s << true << false;
        QTest::newRow("named in a list") << u"Wasabi"_s << u"AWS,Wasabi,Ceph"_s << true << true;
        QTest::newRow("not named in a list") << u"Minio"_s << u"AWS,Wasabi"_s << true << false;
        QTest::newRow("blank after comma") << u"Ceph"_s << u"AWS, Ceph"_s << true << false;
        QTest::newRow("excluded") << u"AWS"_s << u"!AWS,Ceph"_s << true << false;
        QTest::newRow("not excluded") << u"Minio"_s << u"!AWS,Ceph"_s << true << true;
    }
    void parameters()
    {
        QFETCH(QString, selected);
        QFETCH(QString, condition);
        QFETCH(bool, modified);
        QFETCH(bool, sent);
        RemoteConfigRequest item { u"s3"_s,
                                   { { u"provider"_s, std::nullopt, true, selected },
                                     { u"region"_s,
                                       condition.isNull() ? std::nullopt : std::optional<QString>(condition), modified,
                                       u" eu "_s } } };
        QCOMPARE(api::detail::_getSelectedProvider(item), selected);
        const QVariantMap parameters = api::detail::_getParameters(item, selected);
        QCOMPARE(parameters.contains(u"region"_s), sent);
        if (sent)
            QCOMPARE(parameters.value(u"region"_s).toString(), u"eu"_s);
    }

    void createBodyAndRefusals()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"config/create"_s, Response::fromJson({}));
        server.enqueueResponse(u"config/update"_s, Response::fromJson({ { u"error"_s, u"bad value"_s } }, 500));
        Response notJson;
        notJson.status = 500;
        notJson.body = "oops";
        server.enqueueResponse(u"config/update"_s, notJson);
        server.setResponse(u"config/listremotes"_s, Response::fromJson({}));
        selectConnection(server.baseUrl());
        RemoteConfigRequest item { u"memory"_s, {} };
        QVERIFY(runTask(API::createRemote(u"m"_s, item, true))->ok);
        QVERIFY(runTask(API::createRemote(u"m"_s, item))->ok);
        QCOMPARE(server.requests().at(0).json().value(u"opt"_s).toObject(),
                 (QJsonObject { { u"nonInteractive"_s, true } }));
        QVERIFY(!server.requests().at(1).json().contains(u"opt"_s));
        const RemoteChangeResult refused = *runTask(API::updateRemote(u"m"_s, item));
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, std::optional<QString>(u"bad value"_s));
        // A refusal without a readable reason gives none: the form keeps what it shows.
        const RemoteChangeResult unreadable = *runTask(API::updateRemote(u"m"_s, item));
        QVERIFY(!unreadable.ok);
        QCOMPARE(unreadable.error, std::nullopt);
        // No remotes: an information line, an empty list; config/listremotes sends no body.
        QVERIFY(runTask(API::fetchRemoteItems())->isEmpty());
        QCOMPARE(AppLogger::instance().entries().last().message, u"fetchRemoteItems - No remotes found"_s);
        const auto listRequest = server.requests().last();
        QVERIFY(listRequest.body.isEmpty());
        QVERIFY(!listRequest.headers.contains("content-type"));
        QVERIFY(listRequest.headers.value("authorization").startsWith("Basic"));
    }

    void providersAndConfigPath()
    {
        const QList<QJsonObject> providers = *runTask(API::fetchProviders());
        QVERIFY(providers.size() > 10);
        QVERIFY(std::any_of(providers.begin(), providers.end(),
                            [](const QJsonObject &p) { return p.value(u"Name"_s).toString() == u"local"_s; }));
        if (m_rclone.hasEndpoint(u"config/paths"_s)) {
            QCOMPARE(*runTask(API::getConfigPath()), m_rclone.configPath());
        } else {
            // This rclone's usual answer is no error, and it is not asked again.
            QCOMPARE(*runTask(API::getConfigPath()), QString());
            const qsizetype logged = AppLogger::instance().entries().size();
            QCOMPARE(AppLogger::instance().entries().last().level, u"info"_s);
            QCOMPARE(*runTask(API::getConfigPath()), QString());
            QCOMPARE(AppLogger::instance().entries().size(), logged);
        }
        QVERIFY(*runTask(API::clearFsCache()));
    }

    // A cancelled browser login wakes rclone's authorisation server: a bare GET of "/" that carries
    // none of the remote-control credentials. Failures are logged; any status is an answer.
    // The browser login of an external rclone waits on that rclone's machine: the wake-up goes to the
    // connection's host, never to this machine's loopback; without a connection nothing is sent.
    void authWebServerFollowsTheConnection_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("reachesLoopback");
        QTest::newRow("external on another host") << u"http://127.0.0.2:5572"_s << false << false;
        QTest::newRow("external on this host") << u"http://127.0.0.1:5572"_s << false << true;
        QTest::newRow("embedded") << u"http://127.0.0.2:5572"_s << true << true;
        QTest::newRow("no connection") << QString() << false << false;
    }
    void authWebServerFollowsTheConnection()
    {
        QFETCH(QString, connection);
        QFETCH(bool, internal);
        QFETCH(bool, reachesLoopback);
        const quint16 defaultPort = API::authWebServerPort();
        const auto restore = qScopeGuard([defaultPort] { API::setAuthWebServerPort(defaultPort); });
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"/"_s, Response::fromJson({}));
        API::setAuthWebServerPort(server.port());
        if (connection.isEmpty()) {
            ConnectionController::instance().setSelectedConnectionOnly(std::nullopt);
        } else {
            ConnectionInfo info;
            info.displayName = u"Elsewhere"_s;
            info.remoteAddress = connection;
            info.isInternal = internal;
            ConnectionController::instance().setSelectedConnectionOnly(info);
        }
        QVERIFY(runTask(API::getRequestOnAuthWebServer(), 10000));
        QCOMPARE(!server.requests().isEmpty(), reachesLoopback);
    }

    void authWebServerRequest_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("logged");
        QTest::newRow("answered") << u"200"_s << false;
        QTest::newRow("refused") << u"500"_s << false;
        QTest::newRow("closed without answer") << u"close"_s << true;
        QTest::newRow("nothing listening") << u"none"_s << true;
    }
    void authWebServerRequest()
    {
        QFETCH(QString, answer);
        QFETCH(bool, logged);
        const quint16 defaultPort = API::authWebServerPort();
        QCOMPARE(defaultPort, quint16(53682));
        const auto restore = qScopeGuard([defaultPort] { API::setAuthWebServerPort(defaultPort); });
        FakeHttpServer server;
        QVERIFY(server.listen());
        Response response;
        response.status = answer == u"500"_s ? 500 : 200;
        response.body = "<html>ok</html>";
        response.contentType = "text/html";
        response.closeWithoutAnswer = answer == u"close"_s;
        server.setResponse(u"/"_s, response);
        quint16 port = server.port();
        if (answer == u"none"_s) {
            QTcpServer free;
            QVERIFY(free.listen(QHostAddress::LocalHost));
            port = free.serverPort();
        }
        API::setAuthWebServerPort(port);

        QVERIFY(runTask(API::getRequestOnAuthWebServer(), 10000));

        QStringList errors;
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            if (entry.message.startsWith(u"getRequestOnAuthWebServer - Error: "_s))
                errors << entry.message;
        }
        QCOMPARE(errors.size(), logged ? 1 : 0);
        if (answer == u"none"_s) {
            QVERIFY(server.requests().isEmpty());
            return;
        }
        // Qt sends a GET once more when the connection closed without an answer.
        QVERIFY(!server.requests().isEmpty());
        for (const FakeHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.path, u"/"_s);
            QVERIFY(request.body.isEmpty());
            QVERIFY2(!request.headers.contains("authorization"), request.headers.value("authorization").constData());
            QVERIFY(!request.headers.contains("content-type"));
        }
        if (!response.closeWithoutAnswer)
            QCOMPARE(server.requests().size(), 1);
    }

    void version()
    {
        ConnectionInfo connection = connectionTo(m_rclone, m_rclone.password());
        QObject view;
        const GetVersionResult ok = *runTask(API::getVersion(connection, ViewRef(&view)));
        QCOMPARE(ok.success, true);
        QCOMPARE(ok.statusCode, 200);
        QCOMPARE(ok.message, std::nullopt);
        QCOMPARE(ok.os, u"linux"_s);
        QVERIFY(ok.rcloneVersion.startsWith(u"v1."_s));
        QCOMPARE(APICallLogNotifier::instance().state().first().eventType, u"INFO"_s);

        ConnectionInfo wrong = connectionTo(m_rclone, u"wrong"_s);
        const GetVersionResult refused = *runTask(API::getVersion(wrong, ViewRef(&view)));
        QCOMPARE(refused.success, true);
        QCOMPARE(refused.statusCode, 401);
        QVERIFY(refused.message->startsWith(u"Failed to getVersion. Response: "_s));
        QCOMPARE(refused.os, u"N/A"_s);
        QVERIFY(APICallLogNotifier::instance().state().first().details.startsWith(
            u"Failed to read rclone's version. Status Code: 401"_s));

        ConnectionInfo nobody;
        nobody.remoteAddress = u"http://127.0.0.1:1"_s;
        const GetVersionResult failed = *runTask(API::getVersion(nobody));
        QCOMPARE(failed.success, false);
        QCOMPARE(failed.statusCode, 0);
        QVERIFY(
            AppLogger::instance().entries().last().message.startsWith(u"❌ getVersion - Error: SocketException: "_s));
        QCOMPARE(failed.rcloneVersion, u"N/A"_s);

        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"core/version"_s,
                           Response::fromJson({ { u"os"_s, u"darwin"_s }, { u"version"_s, u"v1.66"_s } }));
        ConnectionInfo mac;
        mac.remoteAddress = server.baseUrl().chopped(1);
        mac.useAccount = false;
        const GetVersionResult answered = *runTask(API::getVersion(mac));
        QVERIFY(answered.connected());
        QCOMPARE(answered.os, u"macos"_s);
        answered.applyTo(mac);
        QCOMPARE(mac.os(), u"macos"_s);
        QCOMPARE(mac.rcloneVersion, u"v1.66"_s);

        // The probe keeps what it needs: the caller's connection may be gone before the answer comes.
        Response late = Response::fromJson({ { u"os"_s, u"linux"_s }, { u"version"_s, u"v1.60.1"_s } });
        late.delayMs = 300;
        server.setResponse(u"core/version"_s, late);
        QCoro::Task<GetVersionResult> pending = [&] {
            const auto gone = std::make_unique<ConnectionInfo>(mac);
            return API::getVersion(*gone);
        }();
        const GetVersionResult afterwards = *runTask(std::move(pending));
        QVERIFY(afterwards.connected());
        QCOMPARE(afterwards.rcloneVersion, u"v1.60.1"_s);
        QCOMPARE(afterwards.os, u"linux"_s);
    }

    void queries()
    {
        TestDir dir;
        dir.createFile(u"d/a.bin"_s, QByteArray(100, 'a'));
        dir.createFile(u"d/sub/b.bin"_s, QByteArray(50, 'b'));
        const QString fs = m_rclone.aliasFor(dir);

        const auto size = *runTask(API::getSize(fs, u"d"_s));
        QVERIFY(size);
        QCOMPARE(size->value(u"bytes"_s).toLongLong(), 150);
        QCOMPARE(size->value(u"count"_s).toLongLong(), 2);

        const auto found = *runTask(API::checkFolderExists(fs, u"d/sub"_s));
        QVERIFY(found);
        QVERIFY(found->IsDir);
        QCOMPARE(found->Name, u"sub"_s);
        QCOMPARE(found->Remote, std::optional<QString>(fs));
        QCOMPARE(found->ID, std::optional<QString>(found->Path));
        const int logLines = AppLogger::instance().size();
        QVERIFY(!runTask(API::checkFolderExists(fs, u"d/missing"_s))->has_value());
        QCOMPARE(AppLogger::instance().size(), logLines);

        const auto info = *runTask(API::getFsInfo(fs));
        QVERIFY(info);
        QVERIFY(info->hashes && info->hashes->contains(u"md5"_s));
        QCOMPARE(info->features->value(u"About"_s), true);
        QVERIFY(!runTask(API::getFsInfo(u"lumafold"_s))->has_value());

        const RemoteAboutAnswer about = *runTask(API::fetchRemoteAbout(fs));
        QVERIFY(!about.timeoutError);
        QVERIFY(about.about.free > 0);
        QVERIFY(about.about.used > 0);

        QVERIFY(m_rclone.createMemoryRemote(u"vt-mem"_s));
        // The memory backend cannot tell its usage: no "operations/about" is sent.
        const RemoteAboutAnswer memory = *runTask(API::fetchRemoteAbout(u"vt-mem"_s));
        QCOMPARE(memory.about, RemoteAbout {});
    }

    void aboutTimeOutReachesTheCaller()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/fsinfo"_s,
                           Response::fromJson({ { u"Features"_s, QJsonObject { { u"About"_s, true } } },
                                                { u"Hashes"_s, QJsonArray {} } }));
        Response slow = Response::fromJson({ { u"free"_s, 1 } });
        slow.delayMs = 800;
        server.setResponse(u"operations/about"_s, slow);
        selectConnection(server.baseUrl());
        API::setResponseTimeout(std::chrono::milliseconds(150));
        const RemoteAboutAnswer answer = *runTask(API::fetchRemoteAbout(u"drive"_s));
        API::setResponseTimeout(std::chrono::milliseconds(30000));
        QCOMPARE(answer.timeoutError,
                 std::optional<QString>(u"Failed to fetch data for drive within the given time"_s));
        QCOMPARE(answer.about, RemoteAbout {});
    }

    // rclone 1.60 has no core/du: each letter is one refusal, logged, and no drive.
    void diskUsageRefusedByRclone()
    {
        QVERIFY(!m_rclone.hasEndpoint(u"core/du"_s));
        QCOMPARE(*runTask(API::getDiskUsage(u"C:"_s)), std::nullopt);
        QCOMPARE(AppLogger::instance().entries().last().message, u"Failed to fetch stats. Status Code: 404"_s);
        QCOMPARE(AppLogger::instance().entries().last().level, u"error"_s);
        QVERIFY(APICallLogNotifier::instance().state().isEmpty());

        clearLogs();
        QVERIFY(runTask(WindowsDrive::getDrives(false))->isEmpty());
        QCOMPARE(AppLogger::instance().size(), 26);
    }

    void diskUsageAnswered()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const FakeHttpServer::Request &request) -> std::optional<Response> {
            if (request.path != u"/core/du"_s)
                return std::nullopt;
            const QString dir = request.json().value(u"dir"_s).toString();
            if (dir == u"C:"_s)
                return Response::fromJson(
                    { { u"dir"_s, dir }, { u"info"_s, QJsonObject { { u"Free"_s, 10 }, { u"Total"_s, 20 } } } });
            if (dir == u"E:"_s)
                return Response::fromJson({ { u"dir"_s, dir }, { u"info"_s, QJsonObject { { u"Total"_s, 5 } } } });
            if (dir == u"M:"_s)
                return Response::fromJson({ { u"dir"_s, dir }, { u"info"_s, u"none"_s } });
            return std::nullopt; // rclone's 404
        });
        selectConnection(server.baseUrl());
        QCOMPARE(*runTask(API::getDiskUsage(u"C:"_s)),
                 std::optional<DiskUsage>(DiskUsage(u"C:"_s, { { u"Free"_s, 10 }, { u"Total"_s, 20 } })));
        QCOMPARE(server.requests().last().json(), (QJsonObject { { u"dir"_s, u"C:"_s } }));
        QVERIFY(AppLogger::instance().entries().isEmpty());
        // An answer that is not a disk usage takes the error path.
        QCOMPARE(*runTask(API::getDiskUsage(u"M:"_s)), std::nullopt);
        QVERIFY(AppLogger::instance().entries().last().message.startsWith(u"getDiskUsage - Error: "_s));

        // The drive list asks letter by letter and keeps the letters rclone answers.
        clearLogs();
        server.clearRequests();
        const QList<WindowsDrive> drives = *runTask(WindowsDrive::getDrives(false));
        QCOMPARE(drives, (QList<WindowsDrive> { { u"C:"_s, 10 }, { u"E:"_s, std::nullopt } }));
        QCOMPARE(server.requestCount(u"core/du"_s), 26);
        QCOMPARE(AppLogger::instance().entries().first().message, u"Failed to fetch stats. Status Code: 404"_s);

        // 30 seconds at most for the answer's headers.
        clearLogs();
        Response slow = Response::fromJson({ { u"dir"_s, u"C:"_s }, { u"info"_s, QJsonObject {} } });
        slow.delayMs = 800;
        server.setHandler({});
        server.setResponse(u"core/du"_s, slow);
        API::setResponseTimeout(std::chrono::milliseconds(150));
        QCOMPARE(*runTask(API::getDiskUsage(u"C:"_s)), std::nullopt);
        API::setResponseTimeout(std::chrono::milliseconds(30000));
        QVERIFY2(AppLogger::instance().entries().last().message.startsWith(u"getDiskUsage - Error: TimeoutException"_s),
                 qPrintable(AppLogger::instance().entries().last().message));
    }

    // A TLS failure although verification is off: the entry names the address it went to, without a login.
    void versionTlsFailureNamesTheAddress()
    {
        // Answers plain text to a TLS greeting, so the handshake fails whatever the certificate switch.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            while (QTcpSocket *socket = plain.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        const QString port = QString::number(plain.serverPort());
        ConnectionInfo probe;
        probe.remoteAddress = u"https://someone:hunter2@127.0.0.1:"_s + port;
        probe.disableSSLVerification = true;
        QObject view;
        const GetVersionResult failed = *runTask(API::getVersion(probe, ViewRef(&view)));
        QCOMPARE(failed.success, false);
        QCOMPARE(failed.statusCode, 0);
        QVERIFY2(AppLogger::instance().entries().last().message.startsWith(
                     u"❌ getVersion - Error: ClientException (possibly SSL related despite disable flag): "_s),
                 qPrintable(AppLogger::instance().entries().last().message));
        const APICallLog entry = APICallLogNotifier::instance().state().first();
        QCOMPARE(entry.jobGroupType, u"getVersion SSL Error Despite Disable"_s);
        QCOMPARE(entry.status, OperationStatus::exception);
        QCOMPARE(entry.details, *failed.message + u", uri=https://127.0.0.1:"_s + port + u"/core/version"_s);
        for (const QString &text : allLogTexts())
            QVERIFY2(!text.contains(u"hunter2"_s), qPrintable(text));
    }

    void comparison()
    {
        // rclone 1.60 has no operations/check: the refusal must read as a failure, not as "no differences".
        TestDir dir;
        const QString fs = m_rclone.aliasFor(dir) + u":"_s;
        const ComparisonResult real = *runTask(API::fetchComparisonResult(fs, fs));
        QVERIFY(!real.ok);
        QVERIFY2(real.error.startsWith(u"Failed to compare the folders. Status Code: 404. rclone: "_s),
                 qPrintable(real.error));

        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"operations/check"_s,
                           Response::fromJson({ { u"success"_s, false },
                                                { u"missingOnSrc"_s, QJsonArray { u"s1"_s, u"s2"_s } },
                                                { u"missingOnDst"_s, QJsonArray { u"d1"_s, u"d2"_s } },
                                                { u"differ"_s, QJsonArray { u"changed.txt"_s } },
                                                { u"error"_s, QJsonArray { u"unreadable.txt"_s } } }));
        selectConnection(server.baseUrl());
        const QList<CompareItem> items = *runTask(API::fetchComparison(u"a:"_s, u"b:"_s));
        QCOMPARE(items.size(), 6);
        QVERIFY(!items[0].fromItem && items[0].toItem->Name == u"s1"_s);
        QVERIFY(!items[1].fromItem && items[1].toItem->Name == u"s2"_s);
        QVERIFY(items[2].fromItem->Name == u"d1"_s && !items[2].toItem);
        QCOMPARE(items[2].toItem, std::nullopt);
        QCOMPARE(items[2].fromItem->Size, -1);
        QVERIFY(items[2].fromItem->IsDir);
        QCOMPARE(items[4].type, std::optional<FileComparisonType>(FileComparisonType::notEqual));
        QCOMPARE(items[4].fromItem->Name, u"changed.txt"_s);
        QVERIFY(items[5].error);
    }

    void publicLinkAndSize()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.enqueueResponse(u"operations/publiclink"_s, Response::fromJson({ { u"url"_s, u"https://l/x"_s } }));
        server.enqueueResponse(u"operations/publiclink"_s, Response::fromJson({}));
        server.enqueueResponse(u"operations/publiclink"_s, Response::fromJson({}, 500));
        server.setResponse(u"operations/size"_s, Response::fromJson({ { u"count"_s, 42 }, { u"bytes"_s, 9 } }));
        selectConnection(server.baseUrl());
        QCOMPARE(*runTask(API::getPublicLink(u"r"_s, u"x"_s)), std::optional<QString>(u"https://l/x"_s));
        QCOMPARE(*runTask(API::getPublicLink(u"r"_s, u"x"_s)), std::nullopt);
        QCOMPARE(AppLogger::instance().entries().last().message, u"No public link found in the response for r"_s);
        QCOMPARE(*runTask(API::getPublicLink(u"r"_s, u"x"_s)), std::optional<QString>(QString()));
        QCOMPARE(server.requests().first().json(), (QJsonObject { { u"fs"_s, u"r:"_s }, { u"remote"_s, u"x"_s } }));

        // The size query of the explorer joins the remote and the path.
        const auto size = *runTask(API::getSize(u"r"_s, u"/docs"_s));
        QCOMPARE(size->value(u"count"_s).toLongLong(), 42);
        QCOMPARE(server.requests().last().json(), (QJsonObject { { u"fs"_s, u"r:docs"_s } }));
    }

    void mountQueries()
    {
        const QJsonObject types = *runTask(API::fetchMountTypes());
        QVERIFY(types.value(u"mountTypes"_s).toArray().contains(u"mount"_s));
        const QJsonObject options = *runTask(API::fetchMountOptions());
        QVERIFY(options.contains(u"mount"_s));
        QVERIFY(options.contains(u"vfs"_s));
        QVERIFY(options.value(u"mountTypes"_s).isArray());
        QVERIFY(runTask(API::fetchMountList())->isEmpty());

        // An rclone without mount support still answers the options.
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"options/get"_s, Response::fromJson({ { u"main"_s, QJsonObject {} } }));
        selectConnection(server.baseUrl());
        const QJsonObject fallback = *runTask(API::fetchMountOptions());
        QCOMPARE(fallback.value(u"mountTypes"_s).toArray(), QJsonArray());
        QVERIFY(fallback.contains(u"main"_s));
    }

    // A question asked in two requests asks both of the connection selected when it began: selecting another
    // meanwhile sends the second neither there nor with the other connection's login.
    void secondRequestStaysWithItsConnection_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("mount options") << u"/options/get"_s << u"/mount/types"_s;
        QTest::newRow("remote about") << u"/operations/fsinfo"_s << u"/operations/about"_s;
    }
    void secondRequestStaysWithItsConnection()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        FakeHttpServer asked;
        FakeHttpServer other;
        QVERIFY(asked.listen());
        QVERIFY(other.listen());
        Response slow = first == u"/options/get"_s
            ? Response::fromJson({ { u"main"_s, QJsonObject {} } })
            : Response::fromJson(
                { { u"Features"_s, QJsonObject { { u"About"_s, true } } }, { u"Hashes"_s, QJsonArray {} } });
        slow.delayMs = 400;
        asked.setResponse(first, slow);
        asked.setResponse(second,
                          Response::fromJson({ { u"mountTypes"_s, QJsonArray { u"mount"_s } }, { u"free"_s, 7 } }));
        selectConnection(asked.baseUrl(), u"asked"_s, u"pw-asked"_s);
        QObject::connect(&asked, &FakeHttpServer::requestReceived, this,
                         [&other] { selectConnection(other.baseUrl(), u"other"_s, u"pw-other"_s); });
        if (first == u"/options/get"_s) {
            const QJsonObject options = *runTask(API::fetchMountOptions());
            QCOMPARE(options.value(u"mountTypes"_s).toArray(), QJsonArray { u"mount"_s });
        } else {
            const RemoteAboutAnswer answer = *runTask(API::fetchRemoteAbout(u"drive"_s));
            QCOMPARE(answer.about.free, qint64(7));
        }
        QCOMPARE(asked.requestCount(second), 1);
        QCOMPARE(other.requests().size(), 0);
        const FakeHttpServer::Request sent = asked.requests().last();
        QCOMPARE(sent.path, second);
        QCOMPARE(sent.headers.value("authorization"), "Basic " + QByteArray("asked:pw-asked").toBase64());
    }

    // A mount-list element that cannot be read fails the whole list, as a malformed answer does.
    void malformedMountList_data()
    {
        QTest::addColumn<QJsonValue>("element");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not an object") << QJsonValue(u"r:"_s) << u"mount point 1 is not an object"_s;
        QTest::newRow("Fs not a text") << QJsonValue(QJsonObject { { u"Fs"_s, 3 }, { u"MountPoint"_s, u"/m"_s } })
                                       << u"mount point 1: \"Fs\" is not a text"_s;
        QTest::newRow("MountPoint missing")
            << QJsonValue(QJsonObject { { u"Fs"_s, u"r:"_s } }) << u"mount point 1: \"MountPoint\" is not a text"_s;
        QTest::newRow("MountPoint null") << QJsonValue(QJsonObject { { u"Fs"_s, u"r:"_s }, { u"MountPoint"_s, {} } })
                                         << u"mount point 1: \"MountPoint\" is not a text"_s;
    }
    void malformedMountList()
    {
        QFETCH(QJsonValue, element);
        QFETCH(QString, reason);
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QJsonObject good { { u"Fs"_s, u"a:"_s }, { u"MountPoint"_s, u"/mnt/a"_s } };
        server.enqueueResponse(u"mount/listmounts"_s,
                               Response::fromJson({ { u"mountPoints"_s, QJsonArray { good, element } } }));
        server.setResponse(u"mount/listmounts"_s, Response::fromJson({ { u"mountPoints"_s, QJsonArray { good } } }));
        selectConnection(server.baseUrl());
        QVERIFY(runTask(API::fetchMountList())->isEmpty());
        QCOMPARE(AppLogger::instance().entries().last().message,
                 u"fetchMountList - Error: FormatException: "_s + reason);
        QCOMPARE(AppLogger::instance().entries().last().level, u"error"_s);
        QCOMPARE(*runTask(API::fetchMountList()), (QList<MountPoint> { { u"a:"_s, u"/mnt/a"_s } }));
        QCOMPARE(AppLogger::instance().size(), 1);
    }

    void mountAFolder()
    {
        if (!QFile::exists(u"/dev/fuse"_s))
            QSKIP("No /dev/fuse: FUSE mounts cannot be made here");
        TestDir dir;
        dir.createFile(u"source/hello.txt"_s, "hi");
        const QString mountPoint = dir.createDir(u"mnt"_s);
        QObject view;
        const bool mounted = *runTask(
            API::mount(dir.filePath(u"source"_s), mountPoint, u"mount"_s, {}, {}, ViewRef(&view), QVariantMap {}));
        if (!mounted)
            QSKIP("rclone could not mount here (no FUSE permission)");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mountPoint + u"/hello.txt"_s), 10000);
        const QList<MountPoint> mounts = *runTask(API::fetchMountList());
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(mounts.first().mountPoint, mountPoint);
        QVERIFY(*runTask(API::unmount(mountPoint, ViewRef(&view))));
        QVERIFY(runTask(API::fetchMountList())->isEmpty());
        QVERIFY(!*runTask(API::unmount(mountPoint, ViewRef(&view))));
        const auto entries = APICallLogNotifier::instance().state();
        QCOMPARE(entries.at(0).jobGroupType, u"Unmount"_s);
        QCOMPARE(entries.at(0).status, OperationStatus::failed);
        QVERIFY2(entries.at(0).details.startsWith(u"Failed to unmount. Status Code: 500"_s),
                 qPrintable(entries.at(0).details));
        QCOMPARE(entries.at(2).jobGroupType, u"Mount"_s);
        QCOMPARE(entries.at(2).status, OperationStatus::success);
        QVERIFY(*runTask(API::unmountAllActiveMounts(ViewRef(&view))));
    }

    void mountBody()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"mount/mount"_s, Response::fromJson({}));
        selectConnection(server.baseUrl());
        QVERIFY(*runTask(
            API::mount(u"r:"_s, u"/mnt/x"_s, u"mount"_s, { { u"AllowOther"_s, true } }, {}, ViewRef(), std::nullopt)));
        QVERIFY(*runTask(API::mount(u"r:"_s, u"/mnt/x"_s, u"mount"_s, {}, {}, ViewRef(),
                                    QVariantMap { { u"max-backlog"_s, u"100"_s } })));
        QVERIFY(!server.requests().at(0).json().contains(u"_config"_s));
        QCOMPARE(server.requests().at(0).json().value(u"mountOpt"_s).toObject().value(u"AllowOther"_s),
                 QJsonValue(true));
        QCOMPARE(server.requests().at(1).json().value(u"_config"_s).toObject(),
                 (QJsonObject { { u"MaxBacklog"_s, u"100"_s } }));
    }

private:
    RcloneDaemon m_rclone;
};

QTEST_GUILESS_MAIN(tst_ApiConfig)
#include "tst_ApiConfig.moc"
