/*
 * Passes bytes between an accepted client socket and a second socket to a local port, driven
 * wholly by signals, so nothing moves unless the event loop runs. MovableRelay keeps one listening
 * port and hands each new connection to relayToLocalPort() with the target of that moment.
 */
#include "support/TcpRelay.h"

#include <QHostAddress>

#include <memory>
#include <utility>

void relayToLocalPort(QTcpSocket *client, quint16 port, std::function<void(const QByteArray &)> onClientData)
{
    // As a child of client, upstream is deleted with it, so the pointers captured below stay valid
    // as long as the connections that use them.
    auto *upstream = new QTcpSocket(client);
    // Shared by the two handlers below: one fills it until upstream is connected, the other then
    // sends it before any later data.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(client, &QTcpSocket::readyRead, upstream,
                     [client, upstream, pending, onClientData = std::move(onClientData)] {
                         const QByteArray data = client->readAll();
                         if (onClientData)
                             onClientData(data);
                         if (upstream->state() == QAbstractSocket::ConnectedState)
                             upstream->write(data);
                         else
                             pending->append(data);
                     });
    QObject::connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
        if (!pending->isEmpty())
            upstream->write(std::exchange(*pending, {}));
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                     [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->disconnectFromHost();
        // Deferred because this runs inside a signal of the very socket to be deleted.
        client->deleteLater();
    });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

MovableRelay::MovableRelay()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // Several clients may be waiting when the signal arrives, so all of them are taken.
        while (QTcpSocket *client = m_server.nextPendingConnection())
            relayToLocalPort(client, m_target);
    });
}

bool MovableRelay::listen(quint16 target)
{
    m_target = target;
    return m_server.listen(QHostAddress::LocalHost);
}

QString MovableRelay::address() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort());
}

void MovableRelay::dropConnections()
{
    // Accepted sockets are children of the server and their upstream sockets children of those, so
    // the recursive search finds both ends. Deletion is deferred, which keeps the pointers in the
    // list valid during the loop.
    for (QTcpSocket *relayed : m_server.findChildren<QTcpSocket *>())
        relayed->abort();
}

void MovableRelay::leadTo(quint16 target)
{
    // Set before the drop, so that a client that reconnects at once already reaches the new port.
    m_target = target;
    dropConnections();
}
