#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

// One answer of an outside notice service.
struct NoticeHttpAnswer
{
    // The HTTP status; 0 when no answer arrived (then error says why).
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // Why no answer arrived. It never carries the request's address: some services (Telegram) take their
    // secret as part of it.
    QString error;

    // The body as text in the charset of the answer's content type (UTF-8 when it names none).
    QString bodyText() const;
};

// The one way the notice senders talk HTTP: a POST with a time limit on the whole exchange, failures as
// values. One network manager for the process, on the UI thread.
namespace NoticeHttp {

constexpr int defaultTimeoutMs = 30000;

QCoro::Task<NoticeHttpAnswer> post(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                   int timeoutMs = defaultTimeoutMs);
// The same with another verb ("GET", "PUT", "PATCH"); a GET sends no body.
QCoro::Task<NoticeHttpAnswer> send(QByteArray verb, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                   QByteArray body, int timeoutMs = defaultTimeoutMs);

// The text with every form of the address (and its path) taken out, for error texts that may quote it.
QString withoutAddress(QString text, const QUrl &url);

// A base address with the path appended below it, whether or not the base ends in "/".
QUrl join(const QString &baseUrl, const QString &path);

} // namespace NoticeHttp
