#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace lumafold {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Addresses and request headers of Apple's sign-in and setup services for one domain ("com" or "cn").
// Every Apple address the client uses comes from here; tests replace the three base addresses with
// fakes on 127.0.0.1 (withBases).
class AppleEndpoints
{
public:
    // Nothing, with the reason in *error, for any domain other than "com" and "cn".
    static std::optional<AppleEndpoints> forDomain(const QString &domain, QString *error = nullptr);

    // Seen by tests: Apple's services pointed at a fake on 127.0.0.1.
    // The same domain with other base addresses (no trailing "/"): the authentication service, the
    // setup service (before "/setup/ws/1") and the web home.
    AppleEndpoints withBases(const QString &authRoot, const QString &setupRoot, const QString &home) const;

    QString domain() const { return m_domain; }
    QString authRootEndpoint() const { return m_authRoot; }
    QString authEndpoint() const { return m_authRoot + QStringLiteral("/appleauth/auth"); }
    QString setupEndpoint() const { return m_setupRoot + QStringLiteral("/setup/ws/1"); }
    QString homeEndpoint() const { return m_home; }
    QString signinInitUrl() const { return authEndpoint() + QStringLiteral("/signin/init"); }
    QString signinCompleteUrl() const { return authEndpoint() + QStringLiteral("/signin/complete"); }
    QString repairCompleteUrl() const { return authEndpoint() + QStringLiteral("/repair/complete"); }
    QString trustSessionUrl() const { return authEndpoint() + QStringLiteral("/2sv/trust"); }
    QString verify2FAUrl() const { return authEndpoint() + QStringLiteral("/verify/trusteddevice/securitycode"); }
    QString verifySMSSendUrl() const { return authEndpoint() + QStringLiteral("/verify/phone"); }
    QString accountLoginUrl() const { return setupEndpoint() + QStringLiteral("/accountLogin"); }
    QString listDevicesUrl() const { return setupEndpoint() + QStringLiteral("/listDevices"); }
    QString sendVerificationCodeUrl() const { return setupEndpoint() + QStringLiteral("/sendVerificationCode"); }
    QString validateVerificationCodeUrl() const
    {
        return setupEndpoint() + QStringLiteral("/validateVerificationCode");
    }

    // The browser identification every request sends as its User-Agent.
    static QByteArray userAgent();
    // The web home of the "com" domain, sent as the Origin of CloudKit requests whatever the domain.
    static QString comHomeEndpoint();

    HeaderList authHeaders(const QString &clientId, const QString &scnt = {}, const QString &sessionId = {}) const;
    HeaderList setupHeaders() const;

private:
    explicit AppleEndpoints(const QString &domain);

    QString m_domain;
    QString m_authRoot;
    QString m_setupRoot;
    QString m_home;
};

} // namespace lumafold
