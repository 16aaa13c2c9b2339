#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QSysInfo>

#include <optional>

class QHostAddress;

// Which user account holds the socket that listens where a connection to a port of this machine arrives.
// Another account's program on a loopback port is no place for this account's logins: the remote-control
// login of our own rclone goes only to a listener of this account. Plain functions, any thread.
struct ListenerAccount
{
    enum class Kind {
        thisAccount, // every socket listening there belongs to this account
        otherAccount, // one of them belongs to another account (uid)
        none, // the system lists no socket listening there
        unknown, // the system does not tell (no /proc tables: not Linux, or not readable)
    };
    Kind kind = Kind::unknown;
    unsigned uid = 0;

    bool operator==(const ListenerAccount &) const = default;
};

namespace listeneraccount {

// The owners (uids) of the sockets in a /proc/net/tcp or /proc/net/tcp6 table that listen where a connection to
// address:port arrives: on that very address, or on the wildcard address (0.0.0.0; in tcp6 also "::", which
// takes IPv4 connections too unless the socket is IPv6 only, and the IPv4-mapped form of an IPv4 address). The
// table prints each 32-bit word of an address in the byte order of the machine it comes from.
QList<unsigned> listeningUids(const QByteArray &table, const QHostAddress &address, quint16 port,
                              QSysInfo::Endian byteOrder = QSysInfo::ByteOrder);

// The account of the listener at a loopback host ("localhost", 127.0.0.0/8, ::1) and port: on Linux from
// /proc/net/tcp and /proc/net/tcp6; unknown elsewhere and for any other host.
ListenerAccount ofLoopbackListener(const QString &host, quint16 port);

// The account of the listener at a loopback host and port as the tables read tell it (each a /proc/net/tcp or
// tcp6 table), for the account ownUid: this account only when every socket listening there is its own, another
// account when any one of them is not (a port may hold listeners of several accounts), none when the tables
// list nobody there; unknown for a host that is no loopback address.
ListenerAccount ofListenerInTables(const QList<QByteArray> &tables, const QString &host, quint16 port, unsigned ownUid,
                                   QSysInfo::Endian byteOrder = QSysInfo::ByteOrder);

// Why a login must not go to the listener at host:port, for the log ("belongs to the account nobody
// (uid 65534)"); none only when it is a loopback listener of this account. A listener whose account the
// system does not tell (no /proc tables, a host name other than "localhost", an address that is no
// loopback one) gets no login either.
std::optional<QString> loginRefusal(const QString &host, quint16 port);
// The same for a listener whose account is known as far as the system tells it.
std::optional<QString> loginRefusal(const ListenerAccount &holder);

// The account's name and number for the log: "nobody (uid 65534)", "uid 4711" when it has no name.
QString accountText(unsigned uid);

} // namespace listeneraccount
