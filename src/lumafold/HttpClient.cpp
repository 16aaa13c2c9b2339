/*
 * Runs HTTP requests as coroutines on Qt's network classes and turns each outcome into one
 * HttpReply. send() and download() both hand over to transfer(), which starts the request, waits
 * for its end while small handlers watch for silence, a cancel or a failed write, and then sorts
 * out what happened. Handlers and coroutine share a Flags object: a handler notes its reason there
 * before it aborts, and the coroutine reads it after the wait. Failures come back as fields of the
 * reply.
 */
#include "lumafold/HttpClient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumafold {

// Keeps the order of the reply and answers an empty list when the header is absent. An entry with
// an empty value still counts.
QList<QByteArray> HttpReply::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

namespace {

// Why a request was aborted. Held through a shared pointer because the handlers that capture it
// live as long as the reply, which deleteLater() lets outlast the coroutine.
struct Flags
{
    bool timedOut = false;
    bool cancelled = false;
    bool writeFailed = false;
};

// Qt joins repeated headers into one entry (", " between the values, a line feed for Set-Cookie); the
// reply keeps one entry per occurrence so that callers can tell a repeated header from a single one.
HeaderList splitHeaders(const QNetworkReply *reply)
{
    HeaderList headers;
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        const bool cookie = name.compare("set-cookie", Qt::CaseInsensitive) == 0;
        // Only Set-Cookie is taken apart: "a=1\nb=2" becomes two entries. A comma can be part of
        // an ordinary value, so "x, y" under another name stays one entry.
        const QList<QByteArray> parts = cookie ? value.split('\n') : QList<QByteArray> { value };
        for (const QByteArray &part : parts)
            headers.append({ name, part });
    }
    return headers;
}

} // namespace

HttpClient::HttpClient(bool failOnErrorStatus, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_jar(new QNetworkCookieJar(this))
    , m_failOnErrorStatus(failOnErrorStatus)
{
    m_manager->setCookieJar(m_jar);
    m_jar->setParent(this); // the manager takes the jar; it stays ours
    // A 3xx status is handed to the caller as it came, and a client that fails on status counts it
    // as failed.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpReply> HttpClient::send(HttpRequest request)
{
    return transfer(std::move(request), QString(), nullptr);
}

QCoro::Task<HttpReply> HttpClient::download(HttpRequest request, QString filePath, Progress onProgress)
{
    // An empty function becomes a null pointer, which transfer() tests before it connects
    // anything.
    auto progress = onProgress ? std::make_shared<const Progress>(std::move(onProgress)) : nullptr;
    return transfer(std::move(request), std::move(filePath), std::move(progress));
}

// With a path the body goes to the file and HttpReply::body stays empty; without one the body is
// gathered in memory and onProgress is not used.
QCoro::Task<HttpReply> HttpClient::transfer(HttpRequest request, QString filePath,
                                            std::shared_ptr<const Progress> onProgress)
{
    HttpReply answer;
    std::unique_ptr<QFile> sink;
    if (!filePath.isEmpty()) {
        sink = std::make_unique<QFile>(filePath);
        // Opened before the request goes out, so a path that cannot be written costs no traffic.
        if (!sink->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            answer.failed = true;
            answer.errorText = u"Cannot write "_s + filePath + u": "_s + sink->errorString();
            co_return answer;
        }
    }

    QNetworkRequest networkRequest(request.url);
    // setRawHeader() replaces an earlier value: of two entries with the same name, the last is
    // sent.
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    const bool hasBody = request.method != "GET" && request.method != "HEAD";
    QPointer<QNetworkReply> reply
        = m_manager->sendCustomRequest(networkRequest, request.method, hasBody ? request.body : QByteArray());

    auto flags = std::make_shared<Flags>();
    // A child of the reply, so it cannot fire after the reply is gone.
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(m_timeout);
    connect(silence, &QTimer::timeout, reply, [reply, flags] {
        // Set before abort(), because abort() finishes the reply and the coroutine then reads the
        // flag to tell a time-out from a network error.
        flags->timedOut = true;
        reply->abort();
    });
    // The signal names no request: one emission aborts all requests this client has running.
    connect(this, &HttpClient::cancelRequested, reply, [reply, flags] {
        flags->cancelled = true;
        reply->abort();
    });
    // Starting a running timer begins its interval anew, so a long transfer lasts as long as no
    // single pause reaches the time-out.
    auto restart = [silence] { silence->start(); };
    connect(reply, &QNetworkReply::uploadProgress, silence, restart);
    connect(reply, &QNetworkReply::metaDataChanged, silence, restart);
    connect(reply, &QNetworkReply::downloadProgress, silence, restart);
    if (sink) {
        QFile *file = sink.get();
        connect(reply, &QNetworkReply::readyRead, reply, [reply, file, flags] {
            const QByteArray chunk = reply->readAll();
            // The write comes first in the condition and so happens for each chunk; the flag only
            // keeps abort() from being called again.
            if (file->write(chunk) != chunk.size() && !flags->writeFailed) {
                flags->writeFailed = true;
                reply->abort();
            }
        });
        if (onProgress) {
            // An unknown length reaches the caller as -1, also when Qt reports a total of 0.
            connect(reply, &QNetworkReply::downloadProgress, reply,
                    [onProgress](qint64 received, qint64 total) { (*onProgress)(received, total > 0 ? total : -1); });
        }
    }
    silence->start();

    co_await qCoro(reply.data()).waitForFinished();
    // The reply is a child of the manager and so goes with this client. When it is gone, neither
    // it nor a member may be touched, hence the return before anything else.
    if (!reply) {
        answer.failed = true;
        answer.cancelled = true;
        co_return answer;
    }
    // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
    // read to the end of the function.
    reply->deleteLater();
    silence->stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.timedOut = flags->timedOut;
    answer.cancelled = flags->cancelled;
    if (flags->timedOut || flags->cancelled) {
        // An aborted reply has nothing more to read.
    } else if (sink) {
        // Bytes that arrived after the last readyRead are still in the reply's buffer.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && sink->write(rest) != rest.size())
            flags->writeFailed = true;
        if (!sink->flush())
            flags->writeFailed = true;
        sink->close();
    } else {
        answer.body = reply->readAll();
    }
    if (sink && sink->isOpen())
        sink->close();

    // These reasons go before the status: a download that falls silent after a 200 is reported as
    // a time-out, with answered false and status 0.
    if (flags->timedOut) {
        answer.failed = true;
        answer.errorText = u"No answer within %1 s"_s.arg(static_cast<double>(m_timeout.count()) / 1000.0);
        co_return answer;
    }
    if (flags->cancelled) {
        answer.failed = true;
        answer.errorText = u"Cancelled"_s;
        co_return answer;
    }
    if (flags->writeFailed) {
        answer.failed = true;
        answer.errorText = u"Cannot write "_s + filePath;
        co_return answer;
    }
    // Tested before error(), since Qt also reports statuses such as 404 as errors. Without
    // m_failOnErrorStatus a 503 comes back as answered and not failed.
    if (status.isValid()) {
        answer.answered = true;
        answer.status = status.toInt();
        answer.headers = splitHeaders(reply);
        const bool success = answer.status >= 200 && answer.status <= 299;
        if (m_failOnErrorStatus && !success) {
            answer.failed = true;
            answer.errorText = u"HTTP status %1"_s.arg(answer.status);
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            if (!reason.isEmpty())
                answer.errorText += u' ' + reason;
        }
        co_return answer;
    }
    answer.failed = true;
    // QNetworkReply's own texts name the address; keep only the kind of failure.
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        answer.errorText = u"Connection refused"_s;
        break;
    case QNetworkReply::RemoteHostClosedError:
        answer.errorText = u"Connection closed by the server"_s;
        break;
    case QNetworkReply::HostNotFoundError:
        answer.errorText = u"Host not found"_s;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        answer.errorText = u"TLS handshake failed"_s;
        break;
    case QNetworkReply::NoError:
        break;
    default:
        answer.errorText = u"Network error (%1)"_s.arg(static_cast<int>(reply->error()));
        break;
    }
    co_return answer;
}

} // namespace lumafold
