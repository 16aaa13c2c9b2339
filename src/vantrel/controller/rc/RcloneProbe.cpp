/*
 * Asks a remote-control server who it is by posting empty JSON objects to it, first without a
 * login and then, in identify(), with one. Each step of identify() is a gate for the next: the
 * anonymous refusal, the account behind the listener, the version and the process id must all pass
 * before an identity is returned. The last identity proved is kept with its address and login
 * under a mutex, where recentIdentity() finds it without any request. loginRequest() makes the
 * anonymous request alone and sorts its outcome.
 */
#include "controller/rc/RcloneProbe.h"

#include "platform/ListenerAccount.h"
#include "util/AppLog.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Answer
{
    // Stays 0 when no HTTP answer came, since the missing attribute converts to 0; loginRequest()
    // then turns to the error instead.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray authenticate;
    QByteArray body;
};

// The strings are taken by value, so they live in the coroutine's frame while it waits. The
// manager is only pointed to and must outlive the call.
QCoro::Task<Answer> post(QNetworkAccessManager *manager, QString url, std::optional<QByteArray> credential,
                         int timeoutMs, bool disableSSLVerification = false)
{
    QNetworkRequest request { QUrl(url) };
    if (disableSSLVerification && request.url().scheme() == u"https"_s) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Applies to this one request, so identify(), which posts up to three times, can take longer
    // in all than its timeoutMs.
    request.setTransferTimeout(timeoutMs);
    if (credential)
        request.setRawHeader("Authorization", "Basic " + credential->toBase64());
    // Owned by the frame, so the reply is deleted when the coroutine ends or is destroyed early.
    std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArrayLiteral("{}")));
    co_await qCoro(reply.get()).waitForFinished();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.authenticate = reply->rawHeader("WWW-Authenticate");
    answer.body = reply->readAll();
    co_return answer;
}

// The last listener identify() proved to be rclone, with the login it accepted.
struct ProbeLastIdentified
{
    QString base;
    QString userName;
    QString password;
    RcloneIdentity identity;
    // Invalid until the first success, which is how recentIdentity() tells that nothing is stored
    // yet.
    QElapsedTimer at;
};

// Guards s_probeLast. It is taken only around plain reads and writes, never across a co_await,
// which could hold it for a whole request.
QMutex s_probeLastMutex;
ProbeLastIdentified s_probeLast;

QString probeBase(const QString &baseAddress)
{
    return baseAddress.endsWith(u'/') ? baseAddress.chopped(1) : baseAddress;
}

// Another account of this machine may listen on a loopback port as well as we can, and answer as rclone
// does: the login goes to a listener on this machine only when this account holds it.
bool probeLoginMayGo(const QString &base)
{
    const QUrl url(base);
    // An address without a port gets its scheme's default, so the account check looks at the port
    // the request will really use.
    const int port = url.port(url.scheme() == u"https"_s ? 443 : 80);
    if (port <= 0 || port > 65535)
        return true;
    const std::optional<QString> refusal = listeneraccount::loginRefusal(url.host(), quint16(port));
    if (!refusal)
        return true;
    appLogWarning(u"The listener at "_s + url.host() + u':' + QString::number(port) + u' ' + *refusal
                  + u": the login is not sent there"_s);
    return false;
}

} // namespace

namespace rcloneprobe {

std::optional<RcloneIdentity> recentIdentity(const QString &baseAddress, const QString &userName,
                                             const QString &password, qint64 withinMs)
{
    const QMutexLocker lock(&s_probeLastMutex);
    // The timer's validity is tested first because elapsed() means nothing on a timer never
    // started. An age of exactly withinMs still counts.
    if (!s_probeLast.at.isValid() || s_probeLast.at.elapsed() > withinMs || s_probeLast.base != probeBase(baseAddress)
        || s_probeLast.userName != userName || s_probeLast.password != password)
        return std::nullopt;
    return s_probeLast.identity;
}

QCoro::Task<std::optional<RcloneIdentity>> identify(QString baseAddress, QString userName, QString password,
                                                    int timeoutMs)
{
    // A manager of its own, not one of the kept request clients: the probe decides whether the listener
    // now on the port is the rclone to trust, so it must not ride on a connection kept from an earlier
    // listener of that port.
    QNetworkAccessManager manager;
    const QString base = baseAddress.endsWith(u'/') ? baseAddress.chopped(1) : baseAddress;

    const Answer anonymous = co_await post(&manager, base + u"/core/version"_s, std::nullopt, timeoutMs);
    // The account check comes last, so it runs, and logs its warning, only for a listener that
    // already refused the way rclone does.
    if (anonymous.status != 401 || !anonymous.authenticate.contains("realm=\"rclone\"") || !probeLoginMayGo(base))
        co_return std::nullopt;

    const QByteArray credential = (userName + u':' + password).toUtf8();
    const Answer version = co_await post(&manager, base + u"/core/version"_s, credential, timeoutMs);
    if (version.status != 200)
        co_return std::nullopt;
    const QJsonObject versionJson = QJsonDocument::fromJson(version.body).object();
    // A 200 alone proves little: a body that is not JSON parses to an empty object, has no version
    // string and ends the probe here.
    if (!versionJson.value(u"version"_s).isString())
        co_return std::nullopt;

    const Answer pid = co_await post(&manager, base + u"/core/pid"_s, credential, timeoutMs);
    // A missing or non-numeric pid reads as 0, which the next test rejects.
    const qint64 processId = QJsonDocument::fromJson(pid.body).object().value(u"pid"_s).toInteger();
    if (pid.status != 200 || processId <= 0)
        co_return std::nullopt;

    const RcloneIdentity identity { processId, versionJson.value(u"version"_s).toString(),
                                    versionJson.value(u"os"_s).toString() };
    {
        // Reached only after all gates have passed; a failed probe leaves the earlier entry as it
        // was.
        const QMutexLocker lock(&s_probeLastMutex);
        s_probeLast = { base, userName, password, identity, {} };
        // Started after the assignment, which resets the timer to invalid.
        s_probeLast.at.start();
    }
    co_return identity;
}

QCoro::Task<LoginRequest> loginRequest(QString baseAddress, bool disableSSLVerification, int timeoutMs)
{
    QNetworkAccessManager manager;
    const QString base = baseAddress.endsWith(u'/') ? baseAddress.chopped(1) : baseAddress;
    const Answer anonymous
        = co_await post(&manager, base + u"/core/version"_s, std::nullopt, timeoutMs, disableSSLVerification);
    if (anonymous.status == 0) {
        // These errors mean that no connection came about. A time-out arrives as a cancelled
        // operation and so falls to the default, noAnswer.
        switch (anonymous.error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProtocolUnknownError:
            co_return LoginRequest::nothingListens;
        default:
            co_return LoginRequest::noAnswer;
        }
    }
    if (anonymous.status == 401 && anonymous.authenticate.contains("realm=\"rclone\""))
        co_return LoginRequest::rcloneLogin;
    co_return LoginRequest::otherAnswer;
}

} // namespace rcloneprobe
