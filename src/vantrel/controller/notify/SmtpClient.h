#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// One mail for SmtpClient. Addresses are bare ("name@example.com"); header texts must hold no line break
// (the caller refuses those before it gets here).
struct SmtpMessage
{
    QString host;
    int port = 587;
    QString username;
    QString password;
    QString fromAddress;
    QString fromName;
    QStringList recipients;
    QString subject;
    QString textBody;
    std::optional<QString> htmlBody;
};

struct SmtpOptions
{
    int connectTimeoutMs = 15000;
    // The whole exchange, from connecting to the server's last reply.
    int timeoutMs = 60000;
    // A PEM file of the certificates to trust instead of the system's; empty for the system's.
    QString caFile;
};

struct SmtpResult
{
    bool success = false;
    // The server's refusing reply, when the exchange ended on one: its code (400 and up) and text.
    int replyCode = 0;
    QString replyText;
    // The client's own description of the failure, when the server gave no refusing reply.
    QString error;
};

// Sends mail through an SMTP server with libcurl: the connection starts in plain text and must be upgraded
// with STARTTLS before anything else is said (a server that does not offer it gets no MAIL FROM), the
// server's certificate and name are verified, and the whole exchange has a time limit. Each send runs on a
// worker thread of its own pool; the awaiting coroutine stays on its loop. Nothing of the exchange is
// logged: the login travels in it.
class SmtpClient
{
public:
    static QCoro::Task<SmtpResult> send(SmtpMessage message, SmtpOptions options);

    // The message as it goes over the wire (RFC 5322 with MIME, CRLF line ends): plain text alone, or plain
    // text and HTML as multipart/alternative; UTF-8 bodies in base64, the subject as encoded words when it
    // is not plain ASCII.
    static QByteArray buildMessage(const SmtpMessage &message, const QDateTime &date, const QString &messageId,
                                   const QString &boundary);

private:
    static SmtpResult sendBlocking(const SmtpMessage &message, const SmtpOptions &options);
};
