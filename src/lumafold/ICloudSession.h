#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace lumafold {

// The sign-in state that outlives the process, stored as JSON (toJson) in the secure storage only:
// it holds the session token and cookies, which are secrets. Never log it.
struct ICloudSession
{
    QString appleId;
    QString clientId;
    QString domain;
    QString sessionToken;
    std::optional<QString> trustToken;
    QString scnt;
    QString sessionId;
    QString accountCountry;
    std::optional<QString> dsid;
    QMap<QString, QString> cookies;
    QMap<QString, QString> serviceEndpoints;
    QString createdAt; // ISO 8601, local time without zone

    // Keys in the order of the fields.
    QByteArray toJson() const;
    // Every key is required; only "trustToken" and "dsid" may be null. Nothing when the text is not
    // such an object (the reason in *error).
    static std::optional<ICloudSession> fromJson(const QByteArray &json, QString *error = nullptr);

    bool operator==(const ICloudSession &) const = default;
};

} // namespace lumafold
