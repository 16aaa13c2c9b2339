#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

// A TCP relay on 127.0.0.1 in front of a server on another loopback port, counting the connections it
// accepts: shows whether a client keeps its connection between requests. Bytes pass unchanged in both
// directions (TLS included; the relay sees only ciphertext), and either side closing closes the other.
// Use from the test's main thread only.
class CountingTcpProxy : public QObject
{
    Q_OBJECT

public:
    explicit CountingTcpProxy(quint16 targetPort, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // The target's address with the relay's port: "https://127.0.0.1:PORT/" for scheme "https".
    QString address(const QString &scheme) const;
    int acceptedConnections() const { return m_accepted; }

private:
    void relay();

    QTcpServer m_server;
    quint16 m_targetPort;
    int m_accepted = 0;
};
