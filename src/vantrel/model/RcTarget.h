#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Where one remote-control request goes and what it carries: the server's address, the Basic login (the
// Base64 of "user:password", empty when the request must go without one) and whether the server's
// certificate is taken unverified. Built from a connection in one place
// (ConnectionController::rcTarget), which alone decides when a login may go out.
struct RcTarget
{
    QString address;
    QByteArray credential;
    bool disableSSLVerification = false;

    QString url(const QString &endpoint) const { return address + QStringLiteral("/") + endpoint; }
    // The headers of a JSON request: the login (empty without one) and the content type.
    QList<std::pair<QByteArray, QByteArray>> headers() const
    {
        return { { "Authorization", "Basic " + credential }, { "Content-Type", "application/json" } };
    }

    bool operator==(const RcTarget &) const = default;
};
