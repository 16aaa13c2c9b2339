/*
 * Reads, writes, copies and hashes a connection record. Reading takes a fallback for each absent
 * key, so a partial record still gives a complete object; writing has two forms, a map and an
 * ordered JSON text, with the same nine fields. The connected state and the session stay out of
 * both forms and out of the hash. A new stored field has to be added by hand to the reader, both
 * writers, the hash and operator==.
 */
#include "model/ConnectionInfo.h"

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

// The match is exact and case-sensitive: "darwin" becomes "macos", while "linux" or an empty text
// passes unchanged.
QString ConnectionInfo::normalisedOs(const QString &os)
{
    return os == u"darwin"_s ? u"macos"_s : os;
}

ConnectionInfo ConnectionInfo::copy(const ConnectionInfo &other)
{
    ConnectionInfo copied = other;
    copied.isConnected = false;
    return copied;
}

ConnectionInfo ConnectionInfo::fromJson(const QVariantMap &json)
{
    // A missing key and an explicit null both take the fallback. An empty text that is present is
    // kept, so an empty remoteAddress does not turn into the default address.
    const auto text = [&](const QString &key, const QString &fallback) {
        const QVariant value = json.value(key);
        return value.isNull() || !value.isValid() ? fallback : value.toString();
    };
    const auto flag = [&](const QString &key, bool fallback) {
        const QVariant value = json.value(key);
        return value.isNull() || !value.isValid() ? fallback : value.toBool();
    };
    ConnectionInfo info;
    info.isInternal = flag(u"isInternal"_s, false);
    info.disableSSLVerification = flag(u"disableSSLVerification"_s, false);
    info.displayName = text(u"displayName"_s, QString());
    info.remoteAddress = text(u"remoteAddress"_s, kDefaultRemoteAddress);
    info.userName = text(u"userName"_s, QString());
    info.password = text(u"password"_s, QString());
    info.useAccount = flag(u"useAccount"_s, true);
    info.setOs(text(u"os"_s, QString()));
    info.rcloneVersion = text(u"rcloneVersion"_s, QString());
    // Has to follow the reading of both fields: the embedded connection's name outweighs a stored
    // isInternal of false.
    if (info.displayName == kEmbeddedDisplayName)
        info.isInternal = true;
    return info;
}

QVariantMap ConnectionInfo::toJson() const
{
    // QVariantMap sorts its keys; toJsonText() writes the record in its order.
    return {
        { u"isInternal"_s, isInternal },       { u"disableSSLVerification"_s, disableSSLVerification },
        { u"displayName"_s, displayName },     { u"remoteAddress"_s, remoteAddress },
        { u"userName"_s, userName },           { u"password"_s, password },
        { u"useAccount"_s, useAccount },       { u"os"_s, m_os },
        { u"rcloneVersion"_s, rcloneVersion },
    };
}

QByteArray ConnectionInfo::toJsonText() const
{
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the stored keys; the plain json type would sort them.
    nlohmann::ordered_json record;
    record["isInternal"] = isInternal;
    record["disableSSLVerification"] = disableSSLVerification;
    record["displayName"] = displayName.toStdString();
    record["remoteAddress"] = remoteAddress.toStdString();
    record["userName"] = userName.toStdString();
    record["password"] = password.toStdString();
    record["useAccount"] = useAccount;
    record["os"] = m_os.toStdString();
    record["rcloneVersion"] = rcloneVersion.toStdString();
    return QByteArray::fromStdString(record.dump());
}

QString ConnectionInfo::toString() const
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return u"ConnectionInfo(isInternal: "_s + flag(isInternal) + u", disableSSLVerification: "_s
        + flag(disableSSLVerification) + u", displayName: "_s + displayName + u", remoteAddress: "_s + remoteAddress
        + u", userName: "_s + userName + u", useAccount: "_s + flag(useAccount) + u", os: "_s + m_os
        + u", rcloneVersion: "_s + rcloneVersion + u")"_s;
}

size_t qHash(const ConnectionInfo &info, size_t seed)
{
    // Takes in the same fields as operator==, so equal connections hash alike whatever their
    // connected state.
    return qHashMulti(seed, info.isInternal, info.disableSSLVerification, info.displayName, info.remoteAddress,
                      info.userName, info.password, info.useAccount, info.os(), info.rcloneVersion);
}
