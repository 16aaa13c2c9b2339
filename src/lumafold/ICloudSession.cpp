/*
 * Converts a session to JSON text and back. toJson writes each field under its own name, and
 * fromJson reads the same keys through small helpers that throw on a missing key or wrong type; a
 * single catch turns every such throw into an empty optional. The key names are spelled out in
 * both methods and must be changed together. A newly required key makes sessions stored without it
 * unreadable.
 */
#include "lumafold/ICloudSession.h"

#include "lumafold/PhotoModels.h"

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// QMap iterates in key order, so equal maps give the same text.
Json stringMap(const QMap<QString, QString> &map)
{
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

// Throws when the key is missing or its value is not a string; there is no fallback value.
QString text(const Json &object, const char *key)
{
    return QString::fromStdString(object.at(key).get<std::string>());
}

// Null is accepted but absence is not: at() throws when the key is missing, so toJson has to write
// the null.
std::optional<QString> nullableText(const Json &object, const char *key)
{
    const Json &value = object.at(key);
    if (value.is_null())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

QMap<QString, QString> readStringMap(const Json &object, const char *key)
{
    const Json &value = object.at(key);
    // Needed because items() also walks arrays: without this check ["a"] would be read as a map
    // from "0" to "a".
    if (!value.is_object())
        throw Json::type_error::create(302, std::string(key) + " is not an object", &value);
    QMap<QString, QString> map;
    for (const auto &[name, entry] : value.items())
        map.insert(QString::fromStdString(name), QString::fromStdString(entry.get<std::string>()));
    return map;
}

} // namespace

QByteArray ICloudSession::toJson() const
{
    Json object = Json::object();
    object["appleId"] = appleId.toStdString();
    object["clientId"] = clientId.toStdString();
    object["domain"] = domain.toStdString();
    object["sessionToken"] = sessionToken.toStdString();
    // Writes null instead of dropping the key, since nullableText insists on finding it.
    object["trustToken"] = trustToken ? Json(trustToken->toStdString()) : Json(nullptr);
    object["scnt"] = scnt.toStdString();
    object["sessionId"] = sessionId.toStdString();
    object["accountCountry"] = accountCountry.toStdString();
    object["dsid"] = dsid ? Json(dsid->toStdString()) : Json(nullptr);
    object["cookies"] = stringMap(cookies);
    object["serviceEndpoints"] = stringMap(serviceEndpoints);
    object["createdAt"] = createdAt.toStdString();
    return QByteArray::fromStdString(object.dump());
}

std::optional<ICloudSession> ICloudSession::fromJson(const QByteArray &json, QString *error)
{
    try {
        const Json object = Json::parse(json.toStdString());
        if (!object.is_object())
            throw Json::type_error::create(302, "the session is not an object", &object);
        // Filled as a local value, so a throw halfway through discards it and no partly read
        // session reaches the caller.
        ICloudSession session;
        session.appleId = text(object, "appleId");
        session.clientId = text(object, "clientId");
        session.domain = text(object, "domain");
        session.sessionToken = text(object, "sessionToken");
        session.trustToken = nullableText(object, "trustToken");
        session.scnt = text(object, "scnt");
        session.sessionId = text(object, "sessionId");
        session.accountCountry = text(object, "accountCountry");
        session.dsid = nullableText(object, "dsid");
        session.cookies = readStringMap(object, "cookies");
        session.serviceEndpoints = readStringMap(object, "serviceEndpoints");
        session.createdAt = text(object, "createdAt");
        return session;
    } catch (const std::exception &e) {
        // The parser's message may quote the text it read; the text holds secrets.
        if (error)
            *error = u"Not a stored iCloud session"_s;
        return std::nullopt;
    }
}

} // namespace lumafold
