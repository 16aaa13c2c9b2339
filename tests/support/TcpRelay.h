#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <functional>

// Relays an accepted client connection to a port on 127.0.0.1, both ways, until either side closes; the
// client socket then deletes itself. What the client sends before the target has accepted waits, and
// each piece it sends is also handed to onClientData when one is given.
void relayToLocalPort(QTcpSocket *client, quint16 port, std::function<void(const QByteArray &)> onClientData = {});
