#include "controller/remotes/SynologyDiscoveryService.h"

#include "platform/NetworkUtils.h"
#include "util/Clock.h"

#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray synologyAnswerMagic = QByteArray::fromHex("1234556653594e4f");

void appendField(QByteArray &packet, quint8 tag, const QByteArray &value)
{
    packet.append(char(tag));
    packet.append(char(value.size()));
    packet.append(value);
}

} // namespace

SynologyDiscoveryService &SynologyDiscoveryService::instance()
{
    static auto *service = new SynologyDiscoveryService;
    return *service;
}

SynologyDiscoveryService::SynologyDiscoveryService()
{
    resetSeams();
}

void SynologyDiscoveryService::resetSeams()
{
    m_queryAddress = QHostAddress(QHostAddress::Broadcast);
    m_queryPort = discoveryPort;
    m_listenPort = discoveryPort;
    m_windowMs = listenWindowMs;
    m_acceptLoopback = false;
    m_macLookup = [](QString host) { return NetworkUtils::getMacFromArp(std::move(host)); };
}

void SynologyDiscoveryService::setQueryTarget(const QHostAddress &address, quint16 port)
{
    m_queryAddress = address;
    m_queryPort = port;
}

void SynologyDiscoveryService::setMacLookup(MacLookup lookup)
{
    m_macLookup = std::move(lookup);
}

QByteArray SynologyDiscoveryService::queryPacket()
{
    QByteArray packet = QByteArray::fromHex("12345678") + "SYNO";
    appendField(packet, 0xA4, QByteArray::fromHex("00000201"));
    appendField(packet, 0xA6, QByteArray::fromHex("78000000"));
    appendField(packet, 0x01, QByteArray::fromHex("01000000"));
    appendField(packet, 0xB0, QByteArray::fromHex("c001000000000000"));
    appendField(packet, 0xB1, QByteArray(8, '\0'));
    appendField(packet, 0xB8, QByteArray::fromHex("c001000000000000"));
    appendField(packet, 0xB9, QByteArray(8, '\0'));
    appendField(packet, 0x7C, "00:00:00:00:00:00");
    // Devices answer whatever this field holds; a plain counting pattern says nothing about this
    // machine and copies no one's value.
    appendField(packet, 0xC4, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    appendField(packet, 0xC5, QByteArray(4, '\0'));
    return packet;
}

bool SynologyDiscoveryService::hasSynologyMagic(const QByteArray &datagram)
{
    return datagram.size() >= synologyAnswerMagic.size() && datagram.startsWith(synologyAnswerMagic);
}

bool SynologyDiscoveryService::acceptsAnswer(const QHostAddress &source, const QSet<QString> &localAddresses,
                                             const QByteArray &datagram)
{
    if (source.isLoopback())
        return false;
    if (localAddresses.contains(source.toString()))
        return false;
    return hasSynologyMagic(datagram);
}

SynologyDevice SynologyDiscoveryService::parseDeviceInfo(const QString &host, const std::optional<QString> &mac)
{
    SynologyDevice device;
    device.name = u"Synology-"_s + host.section(u'.', -1);
    device.host = host;
    device.mac = mac.value_or(u"Unknown"_s);
    device.dsmPort = 5001;
    device.url = u"https://"_s + host;
    return device;
}

void SynologyDiscoveryService::clearDiscoveredDevices()
{
    m_devices.clear();
    Q_EMIT devicesChanged();
}

void SynologyDiscoveryService::setDsmPort(const QString &host, int port)
{
    for (SynologyDevice &device : m_devices) {
        if (device.host == host)
            device.dsmPort = port;
    }
}

QCoro::Task<> SynologyDiscoveryService::startDiscovery()
{
    if (m_running)
        co_return;
    m_running = true;
    m_devices.clear();
    Q_EMIT devicesChanged();
    co_await _sendBroadcast();
    m_running = false;
}

QCoro::Task<> SynologyDiscoveryService::_sendBroadcast()
{
    {
        QUdpSocket sender;
        // A broadcast on the local network never goes through a proxy; without this Qt asks the system's
        // proxy configuration for every socket, which loads its library and waits for its thread.
        sender.setProxy(QNetworkProxy::NoProxy);
        if (!sender.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
            co_return;
        // A send error ends the discovery quietly, like any other failure of it.
        if (sender.writeDatagram(queryPacket(), m_queryAddress, m_queryPort) < 0)
            co_return;
    }
    co_await _receiveData();
}

QCoro::Task<> SynologyDiscoveryService::_receiveData()
{
    QSet<QString> localAddresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        localAddresses.insert(address.toString());

    QUdpSocket listener;
    listener.setProxy(QNetworkProxy::NoProxy);
    // Another program holding the port ends this discovery; it is not shared.
    if (!listener.bind(QHostAddress(QHostAddress::AnyIPv4), m_listenPort, QAbstractSocket::DontShareAddress))
        co_return;
    QPointer<SynologyDiscoveryService> self(this);
    connect(&listener, &QUdpSocket::readyRead, this, [self, &listener, localAddresses] {
        while (listener.hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(listener.pendingDatagramSize(), 0)), '\0');
            QHostAddress source;
            if (listener.readDatagram(datagram.data(), datagram.size(), &source) < 0)
                continue;
            // An IPv4 answer reaches a dual-stack socket as ::ffff:a.b.c.d.
            bool isV4 = false;
            const quint32 v4 = source.toIPv4Address(&isV4);
            if (isV4)
                source = QHostAddress(v4);
            if (self)
                self->handleAnswer(source, datagram, localAddresses);
        }
    });
    co_await Clock::instance().sleep(m_windowMs);
    listener.close();
}

QCoro::Task<> SynologyDiscoveryService::handleAnswer(QHostAddress source, QByteArray datagram,
                                                     QSet<QString> localAddresses)
{
    const bool standIn = m_acceptLoopback && source.isLoopback() && hasSynologyMagic(datagram);
    if (!standIn && !acceptsAnswer(source, localAddresses, datagram))
        co_return;
    const QString host = source.toString();
    std::optional<QString> mac;
    if (m_macLookup)
        mac = co_await m_macLookup(host);
    const SynologyDevice device = parseDeviceInfo(host, mac);
    for (const SynologyDevice &known : std::as_const(m_devices)) {
        if (known.host == device.host)
            co_return;
    }
    m_devices.append(device);
    Q_EMIT devicesChanged();
}
