/*
 * Accepts connections and hands each socket to relayToLocalPort, whose callback supplies the bytes
 * to be parsed as HTTP. relay gives each connection a buffer, and parse cuts finished requests
 * from it into the one list that all connections share. Call listen before address, since the port
 * is unknown until then.
 */
#include "support/RecordingRcProxy.h"

#include "support/TcpRelay.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

RecordingRcProxy::RecordingRcProxy(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
    , m_startMs(QDateTime::currentMSecsSinceEpoch())
{
    // A child, so that the server moves with the relay when it is given a thread of its own.
    m_server.setParent(this);
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingRcProxy::relay);
}

bool RecordingRcProxy::listen()
{
    // With no port given, the system picks a free one; until this succeeds port() is 0.
    return m_server.listen(QHostAddress::LocalHost);
}

QString RecordingRcProxy::address() const
{
    return u"http://127.0.0.1:"_s + QString::number(port()) + u"/"_s;
}

QList<RecordingRcProxy::Request> RecordingRcProxy::requests(const QString &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// Takes every complete request off the front of the buffer.
void RecordingRcProxy::parse(QByteArray &buffer)
{
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The body may arrive in later chunks: with headerEnd 80 and a length of 20, nothing is
        // taken before 104 bytes are there.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        // value() yields an empty string for a malformed request line instead of reading out of
        // range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QString path = QString::fromUtf8(requestLine.value(1));
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // A body that is empty or no JSON object is recorded as an empty object.
        m_requests.append(
            Request { QDateTime::currentMSecsSinceEpoch() - m_startMs, path, QJsonDocument::fromJson(body).object() });
        // Emitted after the append, so a directly connected slot already finds the request in
        // requests().
        Q_EMIT requestSeen(path);
    }
}

void RecordingRcProxy::relay()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // One buffer per connection keeps partial requests of parallel clients apart; the lambda's
        // copy of the pointer keeps it alive after this loop.
        auto unparsed = std::make_shared<QByteArray>();
        relayToLocalPort(client, m_targetPort, [this, unparsed](const QByteArray &data) {
            unparsed->append(data);
            parse(*unparsed);
        });
    }
}
