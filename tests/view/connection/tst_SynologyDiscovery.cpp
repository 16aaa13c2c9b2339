/*
 * Checks the NAS discovery in three ways: its pure functions on fixed bytes, whole runs against
 * loopback sockets, and one run across two network namespaces with a thread playing the NAS. The
 * service is a singleton, so the tests steer it through its setters and cleanup() puts them back.
 * In the namespace test the order carries the result: the responder binds its socket, the test
 * thread enters the near namespace and runs the search, then goes home, and only then are the
 * findings judged.
 */
#include "controller/remotes/SynologyDiscoveryService.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The query as the device family expects it, written out field by field.
QByteArray expectedQuery()
{
    // The second byte of each two-byte tag counts the value bytes behind it: 04 for four, 08 for
    // eight, 11 (hex) for the 17 characters of the address text. The parts add up to 8 + 3 * 6 + 4
    // * 10 + 19 + 2 = 87 bytes, the offset at which queryPacketIsByteExact() reads on.
    QByteArray packet = QByteArray::fromHex("12345678") + "SYNO";
    packet += QByteArray::fromHex("a404"
                                  "00000201");
    packet += QByteArray::fromHex("a604"
                                  "78000000");
    packet += QByteArray::fromHex("0104"
                                  "01000000");
    packet += QByteArray::fromHex("b008"
                                  "c001000000000000");
    packet += QByteArray::fromHex("b108"
                                  "0000000000000000");
    packet += QByteArray::fromHex("b808"
                                  "c001000000000000");
    packet += QByteArray::fromHex("b908"
                                  "0000000000000000");
    packet += QByteArray::fromHex("7c11") + "00:00:00:00:00:00";
    packet += QByteArray::fromHex("c440");
    return packet;
}

// The last four bytes spell SYNO, just as in the query. Only the third and fourth byte tell the
// two apart: 55 66 here, 56 78 there.
const QByteArray answerHeader = QByteArray::fromHex("1234556653594e4f");

// True only when ip ended normally with exit code 0 within ten seconds. If the program cannot be
// started, waitForFinished() returns false, so the namespace test is skipped there and does not
// fail.
bool runIp(const QStringList &arguments)
{
    QProcess ip;
    ip.start(u"ip"_s, arguments);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// A failed call shows only as missing text: VethWorld then finds no MAC in it and isReady() stays
// false.
QString ipOutput(const QStringList &arguments)
{
    QProcess ip;
    ip.start(u"ip"_s, arguments);
    ip.waitForFinished(10000);
    return QString::fromUtf8(ip.readAllStandardOutput());
}

// Two network namespaces joined by a veth pair: "near" (10.77.0.1) where the discovery runs, and
// "far" with the NAS at 10.77.0.23 and two more hosts (.24, .25) that send what is not an answer.
class VethWorld
{
public:
    VethWorld()
    {
        // At most five digits of the process id, so that the link names stay within the 15
        // characters Linux allows: process 1234567 gives "vn34567", seven characters.
        const QString id = QString::number(QCoreApplication::applicationPid() % 100000);
        m_near = u"vtrN"_s + id;
        m_far = u"vtrF"_s + id;
        const QString nearLink = u"vn"_s + id;
        const QString farLink = u"vf"_s + id;
        m_ready = runIp({ u"netns"_s, u"add"_s, m_near }) && runIp({ u"netns"_s, u"add"_s, m_far })
            && runIp({ u"link"_s, u"add"_s, nearLink, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, farLink })
            && runIp({ u"link"_s, u"set"_s, nearLink, u"netns"_s, m_near })
            && runIp({ u"link"_s, u"set"_s, farLink, u"netns"_s, m_far })
            && runIp({ u"-n"_s, m_near, u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, nearLink })
            && runIp({ u"-n"_s, m_near, u"link"_s, u"set"_s, nearLink, u"up"_s })
            && runIp({ u"-n"_s, m_near, u"link"_s, u"set"_s, u"lo"_s, u"up"_s })
            && runIp({ u"-n"_s, m_near, u"route"_s, u"add"_s, u"default"_s, u"dev"_s, nearLink })
            && runIp({ u"-n"_s, m_far, u"addr"_s, u"add"_s, u"10.77.0.23/24"_s, u"dev"_s, farLink })
            && runIp({ u"-n"_s, m_far, u"addr"_s, u"add"_s, u"10.77.0.24/24"_s, u"dev"_s, farLink })
            && runIp({ u"-n"_s, m_far, u"addr"_s, u"add"_s, u"10.77.0.25/24"_s, u"dev"_s, farLink })
            && runIp({ u"-n"_s, m_far, u"link"_s, u"set"_s, farLink, u"up"_s })
            && runIp({ u"-n"_s, m_far, u"link"_s, u"set"_s, u"lo"_s, u"up"_s });
        const QRegularExpression ether(u"link/ether ([0-9a-f:]{17})"_s);
        const auto match = ether.match(ipOutput({ u"-n"_s, m_far, u"-o"_s, u"link"_s, u"show"_s, farLink }));
        if (match.hasMatch())
            m_farMac = match.captured(1);
    }
    ~VethWorld()
    {
        // Runs after a setup that failed halfway too; deleting a namespace that was not made just
        // fails, and the result is ignored. The veth ends go with their namespaces.
        runIp({ u"netns"_s, u"del"_s, m_near });
        runIp({ u"netns"_s, u"del"_s, m_far });
    }
    bool isReady() const { return m_ready && !m_farMac.isEmpty(); }
    QString nearPath() const { return u"/var/run/netns/"_s + m_near; }
    QString farPath() const { return u"/var/run/netns/"_s + m_far; }
    QString farMac() const { return m_farMac; }

private:
    QString m_near;
    QString m_far;
    QString m_farMac;
    bool m_ready = false;
};

// Port 0 lets the kernel choose the source port. What matters is the bound source address, by
// which one process can speak as three hosts.
int udpSocketFrom(const char *address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    return fd;
}

void sendTo(int fd, const QByteArray &data, const sockaddr_in &to)
{
    ::sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

// The NAS side, on a thread of its own inside the far namespace: waits for the query on the
// discovery port and answers the sender's discovery port from three addresses, again and again until
// the asker has ended its discovery (done).
void respondInNamespace(const QString &farPath, std::atomic<bool> *listening, std::atomic<bool> *done,
                        std::atomic<int> *queries, QByteArray *received)
{
    // setns() moves only the calling thread, which is why the responder needs a thread of its own.
    // Sockets opened from here on belong to the far namespace.
    const int ns = ::open(QFile::encodeName(farPath).constData(), O_RDONLY);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
        // Nothing will answer; the test finds no query received.
        *listening = true;
        return;
    }
    ::close(ns);
    const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_port = htons(9999);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(listener, reinterpret_cast<sockaddr *>(&any), sizeof any);
    // Without a query the blocking receive gives up after eight seconds, so that the thread ends
    // and can be joined.
    timeval timeout { 8, 0 };
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    *listening = true;
    char buffer[2048];
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    const ssize_t length
        = ::recvfrom(listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    ::close(listener);
    if (length <= 0)
        return;
    *received = QByteArray(buffer, int(length));
    ++*queries;
    // The asker opens its listening port right after sending, and nothing here tells when: what reaches
    // a port not yet open is lost, so the answers go out again until the asker is done.
    sockaddr_in to = from;
    // The query's source address is kept and its source port replaced: the asker listens on the
    // discovery port, not on the port it sent from.
    to.sin_port = htons(9999);
    const int nas = udpSocketFrom("10.77.0.23");
    const int shortSender = udpSocketFrom("10.77.0.24");
    const int querySender = udpSocketFrom("10.77.0.25");
    while (!done->load()) {
        // The NAS speaks first, so that the asker's kernel learns its MAC from the NAS's own ARP request.
        sendTo(nas, answerHeader + QByteArray(40, 'x'), to);
        // One byte short of the eight-byte header, and next a datagram of full length with the
        // query's header: neither host may turn up as a device.
        sendTo(shortSender, answerHeader.left(7), to);
        sendTo(querySender, QByteArray::fromHex("12345678") + "SYNO" + QByteArray(20, '\0'), to);
        sendTo(nas, answerHeader + QByteArray(40, 'y'), to);
        // Time passes on purpose: a pause between the rounds of answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(shortSender);
    ::close(querySender);
    ::close(nas);
}

} // namespace

class tst_SynologyDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // no port or window leaks into the next.
    void cleanup() { SynologyDiscoveryService::instance().resetSeams(); }

    void queryPacketIsByteExact()
    {
        const QByteArray packet = SynologyDiscoveryService::queryPacket();
        // The 87 bytes of expectedQuery(), 64 of text, the two-byte tag at 151 and four more
        // bytes: 87 + 64 + 2 + 4 = 157.
        QCOMPARE(packet.size(), 157);
        const QByteArray head = expectedQuery();
        QCOMPARE(packet.left(head.size()).toHex(), head.toHex());
        const QByteArray fixedText = packet.mid(87, 64);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(QString::fromLatin1(fixedText)).hasMatch());
        QCOMPARE(packet.mid(151, 2).toHex(), QByteArray("c504"));
        // A second call must give the same bytes, text included; findsTheNasAcrossAVethPair()
        // relies on it when it compares the received query with a fresh packet.
        QCOMPARE(SynologyDiscoveryService::queryPacket(), packet);
    }

    void answerTest_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("answer") << u"192.168.1.23"_s << answerHeader + "rest" << true;
        QTest::newRow("bare header") << u"192.168.1.23"_s << answerHeader << true;
        QTest::newRow("seven bytes") << u"192.168.1.23"_s << answerHeader.left(7) << false;
        QTest::newRow("a query") << u"192.168.1.23"_s << SynologyDiscoveryService::queryPacket() << false;
        QTest::newRow("loopback") << u"127.0.0.1"_s << answerHeader << false;
        QTest::newRow("own address") << u"192.168.1.5"_s << answerHeader << false;
    }

    void answerTest()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        // Stands for the machine's own addresses. The "loopback" and "own address" rows carry a
        // valid header, so only their source can get them refused.
        const QSet<QString> local { u"192.168.1.5"_s, u"127.0.0.1"_s };
        QCOMPARE(SynologyDiscoveryService::acceptsAnswer(QHostAddress(source), local, datagram), accepted);
    }

    void deviceRecord()
    {
        const SynologyDevice device = SynologyDiscoveryService::parseDeviceInfo(u"192.168.1.23"_s, std::nullopt);
        QCOMPARE(device.name, u"Synology-23"_s);
        QCOMPARE(device.host, u"192.168.1.23"_s);
        QCOMPARE(device.mac, u"Unknown"_s);
        QCOMPARE(device.dsmPort, 5001);
        QCOMPARE(device.url, u"https://192.168.1.23"_s);
    }

    // Another program on the listening port: the discovery ends at once, quietly, with nothing found.
    void heldPortEndsSilently()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        // Bound without address sharing, so the service's own bind on the same port has to fail.
        // The sink takes the query on loopback and keeps it off the network.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
        QUdpSocket sink;
        QVERIFY(sink.bind(QHostAddress::LocalHost, 0));
        SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
        service.setQueryTarget(QHostAddress::LocalHost, sink.localPort());
        service.setListenPort(holder.localPort());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runTask(service.startDiscovery(), 15000));
        QVERIFY2(timer.elapsed() < 3000, "the discovery waited out its window on a port it could not bind");
        QVERIFY(!service.isRunning());
        QVERIFY(service.discoveredDevices().isEmpty());
        QVERIFY(world.coreUi().networkErrors.isEmpty());
    }

    void secondStartReturnsAtOnce()
    {
        QUdpSocket sink;
        QVERIFY(sink.bind(QHostAddress::LocalHost, 0));
        // Bound only to learn a port number that is free, then closed so that the service can have
        // it.
        QUdpSocket freePort;
        QVERIFY(freePort.bind(QHostAddress::AnyIPv4, 0));
        const quint16 listenPort = freePort.localPort();
        freePort.close();
        SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
        service.setQueryTarget(QHostAddress::LocalHost, sink.localPort());
        service.setListenPort(listenPort);
        service.setListenWindowMs(1500);
        // A QCoro task starts running when it is called, so isRunning() is already true before any
        // wait.
        QCoro::Task<> first = service.startDiscovery();
        QVERIFY(service.isRunning());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runTask(service.startDiscovery(), 5000));
        // Well below the 1500 ms window, so the second call cannot have waited for the first. The
        // search under way must go on regardless.
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(service.isRunning());
        QVERIFY(runTask(std::move(first), 10000));
        QVERIFY(!service.isRunning());
        QVERIFY(sink.hasPendingDatagrams());
    }

    // The real road: a broadcast out of a veth link, a responder in another namespace, the MAC from
    // the kernel's neighbour table.
    void findsTheNasAcrossAVethPair()
    {
        if (::geteuid() != 0)
            QSKIP("needs root for network namespaces");
        VethWorld veth;
        if (!veth.isReady())
            QSKIP("network namespaces cannot be made here");
        // Keeps a handle on the original namespace; without it the thread could not get back.
        const int home = ::open("/proc/self/ns/net", O_RDONLY);
        QVERIFY(home >= 0);
        std::atomic<int> queries { 0 };
        QByteArray received;
        std::atomic<bool> listening { false };
        std::atomic<bool> done { false };
        std::thread responder(respondInNamespace, veth.farPath(), &listening, &done, &queries, &received);
        // A check that fails on the way still ends the responder.
        const auto endResponder = qScopeGuard([&] {
            // A std::thread destroyed while still joinable ends the program. On the normal path
            // the join below has already happened, and joinable() keeps this one from repeating
            // it.
            done = true;
            if (responder.joinable())
                responder.join();
        });
        // The query must not leave before the responder's socket is bound, or it would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(listening.load(), 5000);

        const int near = ::open(QFile::encodeName(veth.nearPath()).constData(), O_RDONLY);
        QVERIFY(near >= 0);
        QCOMPARE(::setns(near, CLONE_NEWNET), 0);
        ::close(near);
        SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
        // Room for about 25 rounds of answers at one every 100 ms.
        service.setListenWindowMs(2500);
        const bool finished = runTask(service.startDiscovery(), 15000).has_value();
        const QList<SynologyDevice> devices = service.discoveredDevices();
        done = true;
        // Back home before the checks below, since a failing one returns from the function and
        // would leave later tests in the near namespace. The join then makes the responder's
        // writes to received visible here.
        QCOMPARE(::setns(home, CLONE_NEWNET), 0);
        ::close(home);
        responder.join();

        QVERIFY(finished);
        // The responder reads a single datagram, so this is 1 if a query came and 0 if not.
        QCOMPARE(queries.load(), 1);
        QCOMPARE(received, SynologyDiscoveryService::queryPacket());
        // The NAS answered twice in each round, and still counts once.
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().name, u"Synology-23"_s);
        QCOMPARE(devices.first().host, u"10.77.0.23"_s);
        QCOMPARE(devices.first().dsmPort, 5001);
        QCOMPARE(devices.first().mac.toLower(), veth.farMac());
    }
};

// No test here needs a window, so a QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(tst_SynologyDiscovery)
#include "tst_SynologyDiscovery.moc"
