#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// What a test client saw of one answer.
struct WebAnswer
{
    int status = 0; // 0: no answer
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &entry : headers) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // The token of the login cookie the answer set.
    QByteArray sessionCookie() const
    {
        const QByteArray cookie = header("set-cookie");
        const QByteArray pair = cookie.split(';').first();
        return pair.startsWith("vt_session=") ? pair : QByteArray();
    }
};

// A browser-like client over QNetworkAccessManager, without a cookie jar of its own: tests pass the
// cookie they mean to send. State-changing requests carry "X-Requested-With" unless told otherwise.
class WebClient
{
public:
    explicit WebClient(int port)
        : m_port(port)
    {
    }

    WebAnswer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                   const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool markAsScript = true,
                   int timeoutMs = 30000)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (markAsScript && method != "GET" && method != "OPTIONS")
            request.setRawHeader("X-Requested-With", "XMLHttpRequest");
        if (!m_cookie.isEmpty())
            request.setRawHeader("Cookie", m_cookie);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        WebAnswer answer;
        if (!reply->isFinished() && !finished.wait(timeoutMs)) {
            reply->abort();
            reply->deleteLater();
            return answer;
        }
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return answer;
    }

    WebAnswer get(const QString &path) { return send("GET", path); }
    WebAnswer post(const QString &path, const QByteArray &body = "{}") { return send("POST", path, body); }

    WebAnswer login(const QString &user, const QString &password)
    {
        const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("username"), user },
                                                            { QStringLiteral("password"), password } })
                                    .toJson(QJsonDocument::Compact);
        WebAnswer answer = post(QStringLiteral("/api/auth/login"), body);
        if (answer.status == 200)
            m_cookie = answer.sessionCookie();
        return answer;
    }

    void setCookie(const QByteArray &cookie) { m_cookie = cookie; }
    QByteArray cookie() const { return m_cookie; }

private:
    int m_port;
    QByteArray m_cookie;
    QNetworkAccessManager m_manager;
};

// One request written byte for byte on a socket of its own (optionally from another loopback address),
// for what a browser would not send: other Host headers, raw paths, declared lengths without a body.
// Answers the first answer's status line and the whole text read until the server closed or the time ran out.
inline QByteArray rawExchange(int port, const QByteArray &request, const QHostAddress &from = {}, int timeoutMs = 15000)
{
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        QSignalSpy connected(&socket, &QTcpSocket::connected);
        if (!connected.wait(timeoutMs))
            return {};
    }
    socket.write(request);
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    // Until the whole answer (head and Content-Length bytes) arrived, or the server closed.
    while (timer.elapsed() < timeoutMs) {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end >= 0) {
            qsizetype length = 0;
            for (const QByteArray &line : received.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (received.size() >= end + 4 + length)
                break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        QSignalSpy readable(&socket, &QTcpSocket::readyRead);
        readable.wait(200);
    }
    return received;
}

inline int rawStatus(const QByteArray &answer)
{
    // "HTTP/1.1 403 Forbidden"
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

inline QByteArray rawBody(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}
