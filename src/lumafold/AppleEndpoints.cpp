/*
 * Turns a domain into base addresses and builds the header lists that go with them. Callers enter
 * through forDomain, which checks the domain before the private constructor picks the bases;
 * withBases then gives a changed copy for other hosts. The URL getters append paths that start
 * with "/" to these bases, and the header lists add "/" for the Referer, so a base must not end in
 * one.
 */
#include "lumafold/AppleEndpoints.h"

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// The key the iCloud web client identifies itself with, sent as the OAuth client id and widget key.
constexpr QByteArrayView webClientKey = "d39ba9916b7251055b22c7f910e2ea796ee65e98b2ddecea8f5dde8d9d1a815d";

} // namespace

AppleEndpoints::AppleEndpoints(const QString &domain)
    : m_domain(domain)
{
    // Anything but "cn" falls through to the "com" addresses, so the check in forDomain has to
    // come first.
    if (domain == u"cn"_s) {
        m_authRoot = u"https://idmsa.apple.com.cn"_s;
        m_setupRoot = u"https://setup.icloud.com.cn"_s;
        m_home = u"https://www.icloud.com.cn"_s;
    } else {
        m_authRoot = u"https://idmsa.apple.com"_s;
        m_setupRoot = u"https://setup.icloud.com"_s;
        m_home = u"https://www.icloud.com"_s;
    }
}

std::optional<AppleEndpoints> AppleEndpoints::forDomain(const QString &domain, QString *error)
{
    // The comparison is exact and case-sensitive: "CN" or an empty string is refused.
    if (domain != u"com"_s && domain != u"cn"_s) {
        if (error)
            *error = u"Domain must be 'com' or 'cn', got '"_s + domain + u"'"_s;
        return std::nullopt;
    }
    return AppleEndpoints(domain);
}

AppleEndpoints AppleEndpoints::withBases(const QString &authRoot, const QString &setupRoot, const QString &home) const
{
    // Working on a copy leaves this object unchanged and keeps m_domain, so a "cn" instance with
    // other bases still reports "cn".
    AppleEndpoints changed = *this;
    changed.m_authRoot = authRoot;
    changed.m_setupRoot = setupRoot;
    changed.m_home = home;
    return changed;
}

QByteArray AppleEndpoints::userAgent()
{
    return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/138.0.0.0 Safari/537.36";
}

QString AppleEndpoints::comHomeEndpoint()
{
    return u"https://www.icloud.com"_s;
}

HeaderList AppleEndpoints::authHeaders(const QString &clientId, const QString &scnt, const QString &sessionId) const
{
    HeaderList headers = {
        { "Accept", "application/json" },
        { "Content-Type", "application/json" },
        { "User-Agent", userAgent() },
        { "Origin", m_authRoot.toUtf8() },
        { "Referer", m_authRoot.toUtf8() + '/' },
        { "X-Apple-OAuth-Client-Id", webClientKey.toByteArray() },
        { "X-Apple-OAuth-Client-Type", "firstPartyAuth" },
        { "X-Apple-OAuth-Redirect-URI", m_home.toUtf8() },
        { "X-Apple-OAuth-Require-Grant-Code", "true" },
        { "X-Apple-OAuth-Response-Mode", "web_message" },
        { "X-Apple-OAuth-Response-Type", "code" },
        { "X-Apple-OAuth-State", clientId.toUtf8() },
        { "X-Apple-Widget-Key", webClientKey.toByteArray() },
    };
    // Both values are optional, and an empty one is left out rather than sent as an empty header.
    // With only a client id the list has 13 entries, with both values 15.
    if (!scnt.isEmpty())
        headers.append({ "scnt", scnt.toUtf8() });
    if (!sessionId.isEmpty())
        headers.append({ "X-Apple-ID-Session-Id", sessionId.toUtf8() });
    return headers;
}

HeaderList AppleEndpoints::setupHeaders() const
{
    // Unlike authHeaders, Origin and Referer name the web home here and not the host of the
    // service itself.
    return {
        { "Origin", m_home.toUtf8() },
        { "Referer", m_home.toUtf8() + '/' },
        { "User-Agent", userAgent() },
        { "Content-Type", "application/json" },
    };
}

} // namespace lumafold
