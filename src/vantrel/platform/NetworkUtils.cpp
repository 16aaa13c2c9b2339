/*
 * Finds the MAC address of an IPv4 neighbour in what the system already knows about it.
 * getMacFromArp picks the route: the arp tool on Windows, elsewhere the neighbour table and then
 * the ip tool. Both routes check the address before it reaches a tool, and the arptools functions
 * only build arguments and parse text. A failed tool or an entry not found ends in nullopt.
 */
#include "platform/NetworkUtils.h"

#include "platform/ToolProcess.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// The address reaches a tool's argument list, so it must be a plain dotted IPv4 address
// and never something the tool would read as an option.
bool isIpv4Address(const QString &text)
{
    // The pattern fixes only the shape: a part of 999 matches it and is then turned down by
    // setAddress.
    static const QRegularExpression dotted(u"^\\d{1,3}(\\.\\d{1,3}){3}$"_s);
    QHostAddress address;
    return dotted.match(text).hasMatch() && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isZeroMac(const QString &mac)
{
    // Without separators a MAC has 12 digits, so 12 zeros mean that all of them are zero.
    return QString(mac).remove(u':').remove(u'-').count(u'0') == 12;
}

} // namespace

QCoro::Task<std::optional<QString>> NetworkUtils::getMacFromArp(QString ipAddress)
{
#ifdef Q_OS_WIN
    co_return co_await getMacFromArpTool(ipAddress);
#else
    co_return co_await getMacFromNeighbourTable(ipAddress, u"/proc/net/arp"_s);
#endif
}

QCoro::Task<std::optional<QString>> NetworkUtils::getMacFromArpTool(QString ipAddress)
{
    if (!isIpv4Address(ipAddress))
        co_return std::nullopt;
    const ToolResult run = co_await runTool(u"arp"_s, arptools::arpArguments(ipAddress), arptools::toolTimeoutMs);
    if (!run.succeeded())
        co_return std::nullopt;
    co_return arptools::parseMacAddress(decodeToolOutput(run.standardOutput));
}

QCoro::Task<std::optional<QString>> NetworkUtils::getMacFromNeighbourTable(QString ipAddress, QString procArpPath)
{
    if (!isIpv4Address(ipAddress))
        co_return std::nullopt;
    QFile table(procArpPath);
    if (table.open(QIODevice::ReadOnly)) {
        // An unreadable table or one without a usable entry is no failure yet; the ip tool is
        // asked next.
        if (auto mac = arptools::parseProcNetArp(QString::fromUtf8(table.readAll()), ipAddress))
            co_return mac;
    }
    const ToolResult run = co_await runTool(u"ip"_s, arptools::ipNeighArguments(ipAddress), arptools::toolTimeoutMs);
    if (!run.succeeded())
        co_return std::nullopt;
    co_return arptools::parseIpNeigh(QString::fromUtf8(run.standardOutput), ipAddress);
}

namespace arptools {

QStringList arpArguments(const QString &ipAddress)
{
    return { u"-a"_s, ipAddress };
}

QStringList ipNeighArguments(const QString &ipAddress)
{
    return { u"neigh"_s, u"show"_s, ipAddress };
}

// Takes the first six hex pairs joined by colons or dashes and returns them as written. It does
// not look at the IP address, so the text passed in must concern one host only.
std::optional<QString> parseMacAddress(const QString &output)
{
    static const QRegularExpression mac(u"([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})"_s);
    const QRegularExpressionMatch match = mac.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

std::optional<QString> parseProcNetArp(const QString &table, const QString &ipAddress)
{
    // IP address, HW type, Flags, HW address, Mask, Device; the first line is the header.
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to leave out the heading.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).simplified().split(u' ');
        if (fields.size() < 4 || fields.at(0) != ipAddress)
            continue;
        const auto mac = parseMacAddress(fields.at(3));
        // The kernel shows an all-zero MAC for an entry it has not resolved. The search goes on,
        // as the same address may have a row for another device.
        if (mac && !isZeroMac(*mac))
            return mac;
    }
    return std::nullopt;
}

std::optional<QString> parseIpNeigh(const QString &output, const QString &ipAddress)
{
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.isEmpty() || fields.at(0) != ipAddress)
            continue;
        // In a line of the words address, dev, eth0, lladdr, MAC, REACHABLE the keyword is at
        // index 3 and the MAC at 4.
        const qsizetype at = fields.indexOf(u"lladdr"_s);
        // Without the keyword the index is -1; as the last word it has no value after it.
        if (at < 0 || at + 1 >= fields.size())
            continue;
        // These states mean that the neighbour did not answer or has not answered yet, so no MAC
        // is taken from the line.
        if (fields.contains(u"FAILED"_s) || fields.contains(u"INCOMPLETE"_s))
            continue;
        if (auto mac = parseMacAddress(fields.at(at + 1)))
            return mac;
    }
    return std::nullopt;
}

} // namespace arptools
