#include "support/CountingTcpProxy.h"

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
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_accepted;
        auto *upstream = new QTcpSocket(client);
        // What the client sends before the target has accepted waits here.
        auto pending = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream, pending] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
            else
                pending->append(client->readAll());
        });
        connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
            if (!pending->isEmpty())
                upstream->write(std::exchange(*pending, {}));
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(upstream, &QTcpSocket::errorOccurred, client,
                [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}
