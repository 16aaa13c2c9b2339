/*
 * Finds out which account owns the sockets listening at a loopback host and port, and turns that
 * into a reason to withhold a login. loginRefusal asks ofLoopbackListener, which on Linux reads
 * the kernel's tables and hands them to ofListenerInTables; that maps the host to addresses,
 * gathers uids through listeningUids and reduces them to one kind. The table functions take text,
 * own uid and byte order as parameters, so they need no real sockets. Of the four kinds, only
 * thisAccount gets no refusal.
 */
#include "platform/ListenerAccount.h"

#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// The state column's value for a listening socket.
const QByteArray listenState = QByteArrayLiteral("0A");
// Columns of a table row: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...".
constexpr qsizetype localColumn = 1;
constexpr qsizetype stateColumn = 3;
// tx_queue:rx_queue and tr:tm->when are one column each in a data row, as a colon joins their
// halves. That puts the uid at index 7, counted from 0.
constexpr qsizetype uidColumn = 7;

// A table's address column ("0100007F" or 32 hex digits), as bytes in network order; size 4 or 16.
std::optional<QByteArray> tableAddressBytes(const QByteArray &hex, QSysInfo::Endian byteOrder)
{
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    QByteArray bytes;
    // Eight hex digits make one 32-bit word, so IPv4 takes one round and IPv6 four. On a
    // little-endian table "0100007F" is the number 0x0100007F, whose bytes from the lowest up are
    // 7F 00 00 01, which is 127.0.0.1.
    for (qsizetype at = 0; at < hex.size(); at += 8) {
        bool ok = false;
        const quint32 word = hex.mid(at, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // The kernel prints each word as the number its bytes make on its own machine.
        char piece[4];
        if (byteOrder == QSysInfo::LittleEndian)
            qToLittleEndian(word, piece);
        else
            qToBigEndian(word, piece);
        bytes.append(piece, 4);
    }
    return bytes;
}

bool listenerTakes(const QByteArray &listener, const QHostAddress &address)
{
    // Both wildcard addresses are all zero bytes, so one test serves either size.
    const bool allZero = std::all_of(listener.cbegin(), listener.cend(), [](char byte) { return byte == 0; });
    if (address.protocol() == QHostAddress::IPv4Protocol) {
        char ipv4[4];
        qToBigEndian(address.toIPv4Address(), ipv4);
        const QByteArray own(ipv4, 4);
        if (listener.size() == 4)
            return allZero || listener == own;
        // "::" takes IPv4 unless it is IPv6 only, which the table does not say: counted as taking it.
        return allZero || listener == QByteArray(10, '\0') + QByteArray(2, '\xff') + own;
    }
    // An IPv4 listener cannot receive a connection to an IPv6 address.
    if (listener.size() != 16)
        return false;
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    return allZero || listener == QByteArray(reinterpret_cast<const char *>(ipv6.c), 16);
}

// An empty list means "no loopback host", which the callers report as unknown. Names other than
// localhost are not looked up.
QList<QHostAddress> loopbackAddresses(const QString &host)
{
    // The name may lead to either address, so listeners on both have to be considered.
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return { QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6) };
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return {};
    return { address };
}

} // namespace

namespace listeneraccount {

QList<unsigned> listeningUids(const QByteArray &table, const QHostAddress &address, quint16 port,
                              QSysInfo::Endian byteOrder)
{
    QList<unsigned> uids;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        // The size test comes first, so the indexed reads below stay in range. The heading row
        // drops out too, since its state column holds no listening state.
        if (columns.size() <= uidColumn || columns.at(stateColumn) != listenState)
            continue;
        const QByteArray &local = columns.at(localColumn);
        const qsizetype colon = local.indexOf(':');
        if (colon < 0)
            continue;
        bool portOk = false;
        bool uidOk = false;
        // The port is printed as a plain hexadecimal number whatever the byte order: 1F90 is 8080.
        const uint localPort = local.mid(colon + 1).toUInt(&portOk, 16);
        const uint uid = columns.at(uidColumn).toUInt(&uidOk);
        const std::optional<QByteArray> bytes = tableAddressBytes(local.left(colon), byteOrder);
        if (!portOk || !uidOk || localPort != port || !bytes || !listenerTakes(*bytes, address))
            continue;
        // A uid may be added more than once; the caller only asks whether any differs from its
        // own.
        uids.append(uid);
    }
    return uids;
}

ListenerAccount ofLoopbackListener(const QString &host, quint16 port)
{
    if (loopbackAddresses(host).isEmpty())
        return {};
#ifdef Q_OS_LINUX
    QList<QByteArray> tables;
    for (const QString &path : { u"/proc/net/tcp"_s, u"/proc/net/tcp6"_s }) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            tables.append(file.readAll());
    }
    // One readable table is enough to go on; only when neither opens does the answer stay unknown.
    if (tables.isEmpty())
        return {};
    return ofListenerInTables(tables, host, port, unsigned(::getuid()));
#else
    Q_UNUSED(port);
    return {};
#endif
}

ListenerAccount ofListenerInTables(const QList<QByteArray> &tables, const QString &host, quint16 port, unsigned ownUid,
                                   QSysInfo::Endian byteOrder)
{
    const QList<QHostAddress> addresses = loopbackAddresses(host);
    if (addresses.isEmpty())
        return {};
    QList<unsigned> uids;
    for (const QByteArray &table : tables) {
        for (const QHostAddress &address : addresses)
            uids += listeningUids(table, address, port, byteOrder);
    }
    // The tables were read and list nobody, which differs from unknown. The 0 is only a filler
    // here and does not mean root.
    if (uids.isEmpty())
        return { ListenerAccount::Kind::none, 0 };
    // One foreign listener outweighs any number of own ones: uids 1000 and 0 with ownUid 1000 give
    // otherAccount with uid 0.
    const auto other = std::find_if(uids.cbegin(), uids.cend(), [ownUid](unsigned uid) { return uid != ownUid; });
    if (other != uids.cend())
        return { ListenerAccount::Kind::otherAccount, *other };
    return { ListenerAccount::Kind::thisAccount, ownUid };
}

std::optional<QString> loginRefusal(const QString &host, quint16 port)
{
    return loginRefusal(ofLoopbackListener(host, port));
}

std::optional<QString> loginRefusal(const ListenerAccount &holder)
{
    // A kind without a case here would reach the final return, which means "no refusal", so a new
    // kind needs its own case.
    switch (holder.kind) {
    case ListenerAccount::Kind::otherAccount:
        return u"belongs to the account "_s + accountText(holder.uid);
    case ListenerAccount::Kind::none:
        return u"is not among this machine's listening sockets"_s;
    case ListenerAccount::Kind::unknown:
        // A host name may lead to this machine as well as any loopback address does (its own name on
        // 127.0.1.1), and without the system's tables nobody can say whose program listens there.
        return u"has an owner this system does not tell"_s;
    case ListenerAccount::Kind::thisAccount:
        break;
    }
    return std::nullopt;
}

QString accountText(unsigned uid)
{
    const QString number = u"uid "_s + QString::number(uid);
#ifdef Q_OS_UNIX
    passwd entry {};
    passwd *found = nullptr;
    // The name found points into this buffer, so it must live until the text is converted.
    std::array<char, 4096> buffer {};
    // The call returns 0 with a null result for an unknown uid, hence both tests. If the record
    // does not fit the buffer the call fails, and only the number is given.
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name) + u" ("_s + number + u")"_s;
#endif
    return number;
}

} // namespace listeneraccount
