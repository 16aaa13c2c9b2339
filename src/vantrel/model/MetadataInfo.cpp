/*
 * Reads the description of a remote's metadata, strictly: a field of an unexpected type makes the
 * whole result empty. MetadataInfo::fromJson walks the System object and hands each member to
 * MetadataItem::fromJson, so one bad item rejects everything. Absent and null fields are accepted.
 */
#include "model/MetadataInfo.h"

#include "model/JsonValues.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// Callers check the type first, so none here stands for null or absent and does not hide a wrong
// type.
std::optional<QString> stringOrNone(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::optional<MetadataItem> MetadataItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue help = object.value(u"Help"_s);
    const QJsonValue type = object.value(u"Type"_s);
    const QJsonValue example = object.value(u"Example"_s);
    if (!jsonvalues::isTextOrNull(help) || !jsonvalues::isTextOrNull(type) || !jsonvalues::isTextOrNull(example))
        return std::nullopt;
    return MetadataItem { stringOrNone(help), stringOrNone(type), stringOrNone(example) };
}

std::optional<MetadataInfo> MetadataInfo::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    MetadataInfo info;
    const QJsonValue system = object.value(u"System"_s);
    // An absent or null System leaves info.system as constructed, while an empty object assigns it
    // an empty map.
    if (!jsonvalues::isNullOrAbsent(system)) {
        if (!system.isObject())
            return std::nullopt;
        QMap<QString, MetadataItem> items;
        const QJsonObject entries = system.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const std::optional<MetadataItem> item = MetadataItem::fromJson(it.value());
            // Stops at the first bad entry instead of skipping it, so a caller never gets a partly
            // filled map.
            if (!item)
                return std::nullopt;
            items.insert(it.key(), *item);
        }
        info.system = items;
    }
    const QJsonValue help = object.value(u"Help"_s);
    if (!jsonvalues::isTextOrNull(help))
        return std::nullopt;
    info.help = stringOrNone(help);
    return info;
}
