/*
 * Sends an HTTP request under a time limit and returns its outcome as a NoticeHttpAnswer. A post
 * goes through send, which checks the address, issues the request, waits for the reply or the
 * timer, and fills in either the status and body or an error text. The network layer's own error
 * text passes through withoutAddress before it is returned.
 */
#include "controller/notify/NoticeHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

using namespace Qt::Literals::StringLiterals;

QString NoticeHttpAnswer::bodyText() const
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = type.mid(at + 8).split(';').first().trimmed();
        charset.replace('"', "");
        // An unknown charset name gives an invalid decoder, and the body is then read as UTF-8.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

namespace NoticeHttp {

namespace {

QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace

QString withoutAddress(QString text, const QUrl &url)
{
    // The whole address comes before its path: replacing the path first would break up the address
    // and leave the host standing.
    const QList<QString> forms { url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(), url.path(),
                                 url.path(QUrl::FullyEncoded) };
    for (const QString &form : forms) {
        // A bare "/" is skipped, or every slash in the text would be replaced.
        if (form.size() > 1)
            text.replace(form, u"<address>"_s);
    }
    return text;
}

QUrl join(const QString &baseUrl, const QString &path)
{
    QString base = baseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    QString relative = path;
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return QUrl(base + relative);
}

QCoro::Task<NoticeHttpAnswer> post(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                   int timeoutMs)
{
    co_return co_await send("POST", std::move(url), std::move(headers), std::move(body), timeoutMs);
}

QCoro::Task<NoticeHttpAnswer> send(QByteArray verb, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                   QByteArray body, int timeoutMs)
{
    NoticeHttpAnswer answer;
    if (!url.isValid() || url.host().isEmpty()) {
        answer.error = u"The service address is not valid."_s;
        co_return answer;
    }
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // A redirect comes back as its own 3xx status, so the headers and body are not sent on to
    // another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply
        = verb == "GET" ? network().get(request) : network().sendCustomRequest(request, verb, body);
    // The limit covers the whole exchange, so a server that trickles its answer is cut off too.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        // The flag is set before the abort, because aborting finishes the reply and can resume the
        // wait at once.
        timedOut = true;
        if (reply)
            reply->abort();
    });
    timer.start(timeoutMs);
    co_await qCoro(reply.data()).waitForFinished();
    timer.stop();
    // The pointer is null if the reply was deleted during the wait.
    if (!reply) {
        answer.error = u"The request was dropped."_s;
        co_return answer;
    }
    reply->deleteLater();
    if (timedOut) {
        answer.error = u"The service did not answer within the time limit of %1 s."_s.arg(timeoutMs / 1000.0);
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // An HTTP error such as 404 keeps its status and leaves the error text empty.
    if (answer.status == 0)
        answer.error = withoutAddress(reply->errorString(), url);
    co_return answer;
}

} // namespace NoticeHttp
