#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One Synology NAS that answered the discovery query. Anything on the network can send the answer's
// eight bytes, so a device listed here is only a candidate, never a verified NAS.
struct SynologyDevice
{
    QString name;
    QString host;
    QString mac;
    int dsmPort = 5001;
    QString url;

    bool operator==(const SynologyDevice &) const = default;
};

// Finds Synology NAS devices on the local network: one UDP broadcast query, then ten seconds of
// listening for answers on the discovery port. One discovery at a time per process; every failure
// ends a discovery quietly. Process-wide, made on first use, never destroyed; UI thread only.
class SynologyDiscoveryService : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 discoveryPort = 9999;
    static constexpr int listenWindowMs = 10000;

    static SynologyDiscoveryService &instance();

    // Runs one discovery to its end; returns at once when one is already running.
    QCoro::Task<> startDiscovery();
    QList<SynologyDevice> discoveredDevices() const { return m_devices; }
    // Seen by tests: whether a discovery runs, which a case reads between the steps it drives; and the list
    // emptied between cases, which the application keeps for the whole process.
    bool isRunning() const { return m_running; }
    void clearDiscoveredDevices();
    // The DSM port the user gave a device; later readers of the list see it.
    void setDsmPort(const QString &host, int port);

    // The query datagram, the same for every discovery.
    static QByteArray queryPacket();
    // Whether a datagram carries the answer header (not the query's).
    static bool hasSynologyMagic(const QByteArray &datagram);
    // Whether a datagram from source counts as an answer, given the machine's own addresses.
    static bool acceptsAnswer(const QHostAddress &source, const QSet<QString> &localAddresses,
                              const QByteArray &datagram);
    static SynologyDevice parseDeviceInfo(const QString &host, const std::optional<QString> &mac);

    // Seams for tests: where the query goes, where answers are awaited, for how long, and how a MAC
    // address is looked up.
    using MacLookup = std::function<QCoro::Task<std::optional<QString>>(QString host)>;
    // Seen by tests: a responder of the case's own on 127.0.0.1 in place of a NAS on the network, a short
    // listening window and a stand-in for the MAC look-up. Answers from this machine's loopback are taken
    // too; the real service never takes them.
    void setQueryTarget(const QHostAddress &address, quint16 port);
    void setListenPort(quint16 port) { m_listenPort = port; }
    void setListenWindowMs(int msecs) { m_windowMs = msecs; }
    void setMacLookup(MacLookup lookup);
    void setLoopbackAnswersAccepted(bool accepted) { m_acceptLoopback = accepted; }
    // Back to the real network and timings.
    void resetSeams();

Q_SIGNALS:
    void devicesChanged();

private:
    SynologyDiscoveryService();

    QCoro::Task<> _sendBroadcast();
    QCoro::Task<> _receiveData();
    QCoro::Task<> handleAnswer(QHostAddress source, QByteArray datagram, QSet<QString> localAddresses);

    QList<SynologyDevice> m_devices;
    bool m_running = false;
    QHostAddress m_queryAddress;
    quint16 m_queryPort = discoveryPort;
    quint16 m_listenPort = discoveryPort;
    int m_windowMs = listenWindowMs;
    MacLookup m_macLookup;
    bool m_acceptLoopback = false;
};
