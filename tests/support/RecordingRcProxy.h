#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A TCP relay on 127.0.0.1 in front of rclone's remote-control port that records every HTTP request
// passing through it (arrival time, path, JSON body), so a test can tell which requests the code
// under test sent and when. Bytes pass unchanged in both directions; plain HTTP only. Requests with
// Content-Length bodies and several requests per connection are understood.
// Use from the test's main thread only.
class RecordingRcProxy : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        qint64 atMs = 0; // milliseconds since the proxy was made
        QString path; // "job/status", without the leading slash
        QJsonObject body;
    };

    explicit RecordingRcProxy(quint16 targetPort, QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:PORT/".
    QString address() const;

    const QList<Request> &requests() const { return m_requests; }
    // The requests of one path, in arrival order.
    QList<Request> requests(const QString &path) const;
    void clear() { m_requests.clear(); }

Q_SIGNALS:
    void requestSeen(const QString &path);

private:
    void relay();
    void parse(QByteArray &buffer);

    QTcpServer m_server;
    quint16 m_targetPort;
    qint64 m_startMs;
    QList<Request> m_requests;
};
