/*
 * Listens on a free loopback port, counts each connection as it is taken from the server and hands
 * it with the target port to relayToLocalPort().
 */
#include "support/CountingTcpProxy.h"

#include "support/TcpRelay.h"

#include <QTcpSocket>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

CountingTcpProxy::CountingTcpProxy(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CountingTcpProxy::relay);
}

bool CountingTcpProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString CountingTcpProxy::address(const QString &scheme) const
{
    return scheme + u"://127.0.0.1:"_s + QString::number(port()) + u"/"_s;
}

void CountingTcpProxy::relay()
{
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_accepted;
        relayToLocalPort(client, m_targetPort);
    }
}
