/*
 * Reads rclone's two option blocks into records and writes each back as an ordered JSON map.
 * MountOptions::fromJson splits the answer and hands each block to its record, whose fromJson
 * coerces the modelled keys and stores the rest through withoutKeys. On the way out,
 * buildOptionMap lays the caller's arguments over that stored rest and does not look at the
 * record's own modelled fields. The key lists, the readers and the two build methods have to name
 * the same keys for a block to survive the round trip.
 */
#include "model/MountOptions.h"

#include "model/JsonFields.h"
#include "util/JsonNumber.h"
#include "util/RcloneUnits.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// These names must match what MountOption::buildOptionMap writes: a key removed here but not
// written there would be lost on the way back to rclone.
const QStringList kMountKeys { u"AllowOther"_s, u"VolumeName"_s, u"NetworkMode"_s };
const QStringList kVfsKeys { u"ReadOnly"_s,     u"DirCacheTime"_s, u"CacheMode"_s, u"CacheMaxAge"_s,
                             u"CacheMaxSize"_s, u"DirPerms"_s,     u"FilePerms"_s };

// Qt keeps a decoded JSON number as an integer when it was written without a fraction.
bool isWholeNumber(const QJsonValue &value)
{
    // isDouble() holds for every JSON number, so the variant's type is what tells an integer from
    // a fraction: 5 passes, 5.5 does not.
    return value.isDouble() && value.toVariant().userType() == QMetaType::LongLong;
}

QJsonObject withoutKeys(QJsonObject block, const QStringList &keys)
{
    for (const QString &key : keys)
        block.remove(key);
    return block;
}

nlohmann::ordered_json orderedCopy(const QJsonObject &object)
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    // QJsonObject iterates in key order, so the extra options come out sorted by key and not in
    // the order rclone sent them.
    for (auto it = object.begin(); it != object.end(); ++it)
        map[it.key().toStdString()] = JsonFields::toOrderedJson(it.value());
    return map;
}

} // namespace

namespace mountoptions {

qint64 _asInt(const QJsonValue &value, qint64 fallback)
{
    if (isWholeNumber(value))
        return value.toInteger(fallback);
    // Reached by numbers with a fraction, such as 2.9, which gives 2; when truncated() has no
    // result, the fallback is used.
    if (value.isDouble()) {
        return jsonnumber::truncated(value.toDouble()).value_or(fallback);
    }
    if (value.isString())
        return rcloneunits::parseInteger(value.toString()).value_or(fallback);
    return fallback;
}

bool _asBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == u"true"_s || text == u"1"_s;
    }
    return false;
}

QString _asString(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    // Whole numbers are taken first because QString::number on a double keeps six significant
    // digits: 1234567 would come out as "1.23457e+06".
    if (isWholeNumber(value))
        return QString::number(value.toInteger());
    if (value.isDouble())
        return QString::number(value.toDouble());
    // Only arrays and objects get this far; they become their JSON text.
    return QString::fromStdString(JsonFields::toOrderedJson(value).dump());
}

QJsonObject _asMap(const QJsonValue &value)
{
    // A missing block becomes an empty one, so each modelled key is then read as absent and takes
    // its fallback.
    return value.isObject() ? value.toObject() : QJsonObject {};
}

QStringList cacheModeNames()
{
    return { u"off"_s, u"minimal"_s, u"writes"_s, u"full"_s };
}

QString cacheModeOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (isWholeNumber(value)) {
        const qint64 index = value.toInteger();
        // The bound is the length of cacheModeNames() and must follow it, as at() needs a valid
        // index: 3 gives "full", 4 falls through to "writes".
        if (index >= 0 && index < 4)
            return cacheModeNames().at(index);
    }
    return u"writes"_s;
}

} // namespace mountoptions

using namespace mountoptions;

MountOption MountOption::fromJson(const QJsonObject &block)
{
    MountOption option;
    option.allowOther = _asBool(block.value(u"AllowOther"_s));
    option.volumeName = _asString(block.value(u"VolumeName"_s));
    option.networkMode = _asBool(block.value(u"NetworkMode"_s));
    option.extraOptions = extractExtraOptions(block);
    return option;
}

QJsonObject MountOption::extractExtraOptions(const QJsonObject &block)
{
    return withoutKeys(block, kMountKeys);
}

nlohmann::ordered_json MountOption::buildOptionMap(bool allowOthers, bool network, const QString &volume) const
{
    nlohmann::ordered_json map = orderedCopy(extraOptions);
    map["AllowOther"] = allowOthers;
    map["VolumeName"] = volume.toStdString();
    map["NetworkMode"] = network;
    return map;
}

VFSOption VFSOption::fromJson(const QJsonObject &block)
{
    VFSOption option;
    option.readOnly = _asBool(block.value(u"ReadOnly"_s));
    option.dirCacheTime = _asInt(block.value(u"DirCacheTime"_s), defaultDirCacheTime);
    option.cacheMode = cacheModeOf(block.value(u"CacheMode"_s));
    option.cacheMaxAge = _asInt(block.value(u"CacheMaxAge"_s), defaultCacheMaxAge);
    option.cacheMaxSize = _asInt(block.value(u"CacheMaxSize"_s), defaultCacheMaxSize);
    option.dirPerms = _asInt(block.value(u"DirPerms"_s), defaultDirPerms);
    option.filePerms = _asInt(block.value(u"FilePerms"_s), defaultFilePerms);
    option.extraOptions = extractExtraOptions(block);
    return option;
}

QJsonObject VFSOption::extractExtraOptions(const QJsonObject &block)
{
    return withoutKeys(block, kVfsKeys);
}

nlohmann::ordered_json VFSOption::buildOptionMap(qint64 maxAge, qint64 maxSize, const QString &mode, qint64 dirCache,
                                                 qint64 dirMode, qint64 fileMode, bool isReadOnly) const
{
    nlohmann::ordered_json map = orderedCopy(extraOptions);
    map["ReadOnly"] = isReadOnly;
    map["DirCacheTime"] = dirCache;
    map["CacheMode"] = mode.toStdString();
    map["CacheMaxAge"] = maxAge;
    map["CacheMaxSize"] = maxSize;
    map["DirPerms"] = dirMode;
    map["FilePerms"] = fileMode;
    return map;
}

MountOptions MountOptions::fromJson(const QJsonObject &answer)
{
    MountOptions options;
    options.mountOption = MountOption::fromJson(_asMap(answer.value(u"mount"_s)));
    options.vfsOption = VFSOption::fromJson(_asMap(answer.value(u"vfs"_s)));
    const QJsonValue types = answer.value(u"mountTypes"_s);
    // Entries that are not texts are kept in their text form. The selected mount type and cache
    // mode stay empty here, for the caller to fill.
    if (types.isArray()) {
        for (const QJsonValue &type : types.toArray())
            options.mountTypes.append(_asString(type));
    }
    return options;
}

MountOptions MountOptions::copy(const MountOptions &source)
{
    MountOptions copied = source;
    // Only the offered modes are reset; selectedCacheMode is carried over even when it is not
    // among them.
    copied.cacheModes = cacheModeNames();
    return copied;
}
