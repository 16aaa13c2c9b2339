#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// Relays an accepted client connection to a port on 127.0.0.1, both ways, until either side closes; the
// client socket then deletes itself. What the client sends before the target has accepted waits, and
// each piece it sends is also handed to onClientData when one is given.
void relayToLocalPort(QTcpSocket *client, quint16 port, std::function<void(const QByteArray &)> onClientData = {});

// An address of its own that leads to a port on 127.0.0.1 (an rclone, say) and can be moved to another port,
// as an rclone started again behind the same address would be: the connections on their way are dropped, and
// every later one reaches the new port.
class MovableRelay
{
public:
    MovableRelay();
    MovableRelay(const MovableRelay &) = delete;
    MovableRelay &operator=(const MovableRelay &) = delete;

    // Listens on a free port of 127.0.0.1, leading to `target`.
    bool listen(quint16 target);
    QString address() const;
    // Drops the relayed connections; with a port, the later ones lead there.
    void dropConnections();
    void leadTo(quint16 target);

private:
    QTcpServer m_server;
    quint16 m_target = 0;
};
