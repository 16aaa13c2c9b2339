/*
 * Converts between Qt's JSON values, optional fields and the ordered JSON type. The opt readers
 * share typedField, which separates an absent value, a value of the wrong type and a usable one,
 * and they report faults through fail. Since an absent field and a faulty one both come back
 * empty, callers must look at the error text to tell them apart. The toJson and toText overloads
 * turn an empty optional into null or "null".
 */
#include "model/JsonFields.h"
#include "util/JsonNumber.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace JsonFields {

void fail(QString *error, const QString &text)
{
    // Keeping the first text lets one string be passed through many reads. It must start empty, or
    // no fault is recorded; a null pointer drops the report.
    if (error && error->isEmpty())
        *error = text;
}

namespace {

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

namespace {

// Reads an optional field of one JSON type: absent or null gives nothing; another type gives nothing
// and the error "<key>" is not <kind>.
template<typename Convert>
auto typedField(const QJsonObject &json, const QString &key, QString *error, bool (QJsonValue::*isType)() const,
                const QString &kind, Convert convert) -> std::optional<decltype(convert(QJsonValue()))>
{
    const QJsonValue value = json.value(key);
    if (absent(value))
        return std::nullopt;
    // The type is checked before converting, because QJsonValue's own conversions return a default
    // such as 0 or an empty string for another type, which would pass for real data.
    if (!(value.*isType)()) {
        fail(error, u"\""_s + key + u"\" is not "_s + kind);
        return std::nullopt;
    }
    return convert(value);
}

} // namespace

std::optional<qint64> optInt(const QJsonObject &json, const QString &key, QString *error)
{
    // The outer optional is empty when the field is absent or of the wrong type, the inner one
    // when the number does not fit.
    const std::optional<std::optional<qint64>> number
        = typedField(json, key, error, &QJsonValue::isDouble, u"a number"_s, [](const QJsonValue &value) {
              // An integer keeps its exact value; a fraction loses its part after the point.
              const std::optional<qint64> exact = jsonnumber::toInteger(value);
              // The exact reading comes first because a double cannot hold every integer above
              // 2^53. A value such as 3.9 has no exact integer and is cut to 3.
              return exact ? exact : jsonnumber::truncated(value.toDouble());
          });
    // Only a number that was present but could not be converted gets this text; an absent field
    // stays without an error.
    if (number && !*number)
        fail(error, u"\""_s + key + u"\" is out of range"_s);
    return number ? *number : std::nullopt;
}

std::optional<double> optReal(const QJsonObject &json, const QString &key, QString *error)
{
    return typedField(json, key, error, &QJsonValue::isDouble, u"a number"_s,
                      [](const QJsonValue &value) { return value.toDouble(); });
}

std::optional<bool> optBool(const QJsonObject &json, const QString &key, QString *error)
{
    return typedField(json, key, error, &QJsonValue::isBool, u"a boolean"_s,
                      [](const QJsonValue &value) { return value.toBool(); });
}

std::optional<QString> optText(const QJsonObject &json, const QString &key, QString *error)
{
    return typedField(json, key, error, &QJsonValue::isString, u"a string"_s,
                      [](const QJsonValue &value) { return value.toString(); });
}

nlohmann::ordered_json toJson(const std::optional<qint64> &value)
{
    // Both branches are built as ordered_json because the conditional operator needs one common
    // type.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json toJson(const std::optional<double> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json toJson(const std::optional<bool> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json toJson(const std::optional<QString> &value)
{
    // toStdString gives UTF-8, the encoding the JSON library expects in its strings.
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}

// Copies a value recursively, one call for each array element and object member, so the depth of
// the calls follows the nesting of the value.
nlohmann::ordered_json toOrderedJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // QJsonValue keeps whether a number was written as an integer; the variant tells.
        const QVariant number = value.toVariant();
        // An integer goes out as 5, while a number held as a double takes the line below and would
        // go out as 5.0.
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        return value.toDouble();
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        // Starting from an explicit array keeps an empty list as []; a default-constructed value
        // would be null. The object case below does the same for {}.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QJsonValue &element : value.toArray())
            list.push_back(toOrderedJson(element));
        return list;
    }
    case QJsonValue::Object: {
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        const QJsonObject object = value.toObject();
        // QJsonObject iterates by sorted key, so the members come out in that order and not in the
        // order of the text they were read from.
        for (auto it = object.begin(); it != object.end(); ++it)
            map[it.key().toStdString()] = toOrderedJson(it.value());
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

QString toText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : u"null"_s;
}

QString toText(const std::optional<double> &value)
{
    // QString::number writes a double with six significant digits by default, so 1234567.0 becomes
    // "1.23457e+06". This is text for reading, not for converting back.
    return value ? QString::number(*value) : u"null"_s;
}

QString toText(const std::optional<bool> &value)
{
    return value ? (*value ? u"true"_s : u"false"_s) : u"null"_s;
}

QString toText(const std::optional<QString> &value)
{
    // An absent text and the text "null" look the same here.
    return value ? *value : u"null"_s;
}

} // namespace JsonFields
