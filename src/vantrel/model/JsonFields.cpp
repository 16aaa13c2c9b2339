#include "model/JsonFields.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace JsonFields {

void fail(QString *error, const QString &text)
{
    if (error && error->isEmpty())
        *error = text;
}

namespace {

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

std::optional<qint64> optInt(const QJsonObject &json, const QString &key, QString *error)
{
    const QJsonValue value = json.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isDouble()) {
        fail(error, u"\""_s + key + u"\" is not a number"_s);
        return std::nullopt;
    }
    return qint64(std::trunc(value.toDouble()));
}

std::optional<double> optReal(const QJsonObject &json, const QString &key, QString *error)
{
    const QJsonValue value = json.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isDouble()) {
        fail(error, u"\""_s + key + u"\" is not a number"_s);
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<bool> optBool(const QJsonObject &json, const QString &key, QString *error)
{
    const QJsonValue value = json.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isBool()) {
        fail(error, u"\""_s + key + u"\" is not a boolean"_s);
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QString> optText(const QJsonObject &json, const QString &key, QString *error)
{
    const QJsonValue value = json.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString()) {
        fail(error, u"\""_s + key + u"\" is not a string"_s);
        return std::nullopt;
    }
    return value.toString();
}

QJsonValue toJson(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJson(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJson(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue toJson(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString toText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : u"null"_s;
}

QString toText(const std::optional<double> &value)
{
    return value ? QString::number(*value) : u"null"_s;
}

QString toText(const std::optional<bool> &value)
{
    return value ? (*value ? u"true"_s : u"false"_s) : u"null"_s;
}

QString toText(const std::optional<QString> &value)
{
    return value ? *value : u"null"_s;
}

} // namespace JsonFields
