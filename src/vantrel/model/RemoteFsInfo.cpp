/*
 * Takes the features and the hash types out of rclone's file-system answer and checks the types of
 * some further values without keeping them, so a result exists only when every check has passed.
 */
#include "model/RemoteFsInfo.h"

#include "model/JsonValues.h"
#include "model/MetadataInfo.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

std::optional<RemoteFsInfo> RemoteFsInfo::fromJson(const QJsonObject &answer)
{
    RemoteFsInfo info;

    const QJsonValue features = answer.value(u"Features"_s);
    if (!jsonvalues::isNullOrAbsent(features)) {
        if (!features.isObject())
            return std::nullopt;
        // An empty object gives a present but empty map, while a null or absent one leaves the
        // features unset.
        QMap<QString, bool> map;
        const QJsonObject object = features.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isBool())
                return std::nullopt;
            map.insert(it.key(), it.value().toBool());
        }
        info.features = map;
    }

    const QJsonValue hashes = answer.value(u"Hashes"_s);
    if (!jsonvalues::isNullOrAbsent(hashes)) {
        if (!hashes.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &hash : hashes.toArray()) {
            if (!hash.isString())
                return std::nullopt;
            list << hash.toString();
        }
        info.hashes = list;
    }

    for (const QString &key : { u"Name"_s, u"Root"_s, u"String"_s }) {
        if (!jsonvalues::isTextOrNull(answer.value(key)))
            return std::nullopt;
    }
    if (!jsonvalues::isIntegerOrNull(answer.value(u"Precision"_s)))
        return std::nullopt;

    const QJsonValue metadata = answer.value(u"MetadataInfo"_s);
    // The parsed metadata is dropped; the call serves only to tell whether the value has a usable
    // form.
    if (!jsonvalues::isNullOrAbsent(metadata) && !MetadataInfo::fromJson(metadata))
        return std::nullopt;

    return info;
}
