/*
 * Answers the name, security and NAS questions of the connection dialogs from the arguments alone,
 * keeping no state, so a caller can ask again after each keystroke.
 */
#include "view/connection/ConnectionRules.h"

#include "controller/remotes/SynologyDiscoveryService.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace connectionrules {

// The edited connection's own name is let through first, because that connection may still stand
// in the list. When "Home" is edited beside "Lab", "Home" is free and "Lab" is taken.
bool isDuplicateDisplayName(const QString &name, const QList<ConnectionInfo> &externals,
                            const std::optional<ConnectionInfo> &internal,
                            const std::optional<QString> &editedOriginalName)
{
    if (editedOriginalName && *editedOriginalName == name)
        return false;
    if (name == ConnectionInfo::kEmbeddedDisplayName || (internal && internal->displayName == name))
        return true;
    for (const ConnectionInfo &connection : externals) {
        if (connection.displayName == name)
            return true;
    }
    return false;
}

SecurityWarnings securityWarnings(const QString &address, bool useAccount, bool disableSSLVerification)
{
    SecurityWarnings warnings;
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    warnings.certificateUnchecked = disableSSLVerification;
    if (useAccount && scheme == u"http"_s) {
        // QHostAddress only parses and looks nothing up: a host name gives a null address and is
        // not loopback, except localhost, which is compared by name. QUrl returns an IPv6 host
        // without its brackets, so ::1 is recognised.
        const QString host = url.host();
        const QHostAddress ip(host);
        const bool loopback
            = host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || (!ip.isNull() && ip.isLoopback());
        warnings.plainHttpLogin = !loopback;
    }
    return warnings;
}

QString synologyBackendType(const QString &connectionMethod)
{
    return connectionMethod.toLower();
}

QVariantMap synologyPrefill(const SynologyDevice &device, const QString &connectionMethod)
{
    // Both keys carry the same value, whichever of them the form reads.
    const QString value
        = connectionMethod.compare(u"WebDAV"_s, Qt::CaseInsensitive) == 0 ? device.url + u":5006"_s : device.host;
    return { { u"url"_s, value }, { u"host"_s, value } };
}

} // namespace connectionrules
