#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The MAC address of a host on the local network, as NAS discovery needs it. On Windows it is read
// from arp's output; elsewhere from the kernel's neighbour table (/proc/net/arp, then `ip neigh`).
class NetworkUtils
{
public:
    // None when the address is not an IPv4 address, the host is not in the table, or a tool fails.
    static QCoro::Task<std::optional<QString>> getMacFromArp(QString ipAddress);

    // The Windows tool's way, through "arp" on PATH.
    static QCoro::Task<std::optional<QString>> getMacFromArpTool(QString ipAddress);
    // The Linux ways: the given /proc/net/arp file, then "ip neigh" on PATH.
    static QCoro::Task<std::optional<QString>> getMacFromNeighbourTable(QString ipAddress, QString procArpPath);
};

namespace arptools {

inline constexpr int toolTimeoutMs = 10000;

QStringList arpArguments(const QString &ipAddress);
QStringList ipNeighArguments(const QString &ipAddress);
// The first MAC address in a tool's output, as printed (":" or "-", case kept).
std::optional<QString> parseMacAddress(const QString &output);
// The MAC address of ipAddress in the text of /proc/net/arp; incomplete entries (all zero) give none.
std::optional<QString> parseProcNetArp(const QString &table, const QString &ipAddress);
// The "lladdr" of ipAddress in `ip neigh show` output; FAILED or INCOMPLETE entries give none.
std::optional<QString> parseIpNeigh(const QString &output, const QString &ipAddress);

} // namespace arptools
