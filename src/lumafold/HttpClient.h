#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookieJar>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace lumafold {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    QByteArray body;
};

// One reply, or why there was none. A client that fails on status hands back statuses outside 200 to
// 299 as failed too (answered, with the status, and an error text).
struct HttpReply
{
    bool answered = false; // a status line arrived
    int status = 0;
    QByteArray body;
    HeaderList headers; // as the reply carried them, one entry per occurrence
    bool failed = false; // no reply, a time-out, a cancel, or (failing clients) a status outside 2xx
    bool timedOut = false;
    bool cancelled = false;
    QString errorText; // empty when the layer gave none

    // Values of every occurrence of the header (names compared case-insensitively).
    QList<QByteArray> headerValues(const QByteArray &name) const;
};

// The HTTP client of the iCloud Photos client: an in-memory cookie jar, per-request headers, a time-out
// on silence (no byte moving for timeout()), and downloads to a file with progress. Lives on the thread
// that made it; requests run on its event loop. Error texts never carry the address: download addresses
// are signed and would leak into logs.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit HttpClient(bool failOnErrorStatus, QObject *parent = nullptr);
    ~HttpClient() override;

    QNetworkCookieJar *cookieJar() const { return m_jar; }

    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QCoro::Task<HttpReply> send(HttpRequest request);
    // Writes the body to filePath (created or truncated) while it arrives.
    QCoro::Task<HttpReply> download(HttpRequest request, QString filePath, Progress onProgress = {});

Q_SIGNALS:
    void cancelRequested();

private:
    // The coroutine takes the progress function through a pointer: GCC 12 destroys a std::function made
    // from a lambda at a coroutine's call twice.
    QCoro::Task<HttpReply> transfer(HttpRequest request, QString filePath, std::shared_ptr<const Progress> onProgress);

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkCookieJar *m_jar = nullptr;
    bool m_failOnErrorStatus = false;
    std::chrono::milliseconds m_timeout { 30000 };
};

} // namespace lumafold
