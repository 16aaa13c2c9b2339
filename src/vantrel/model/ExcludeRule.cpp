/*
 * Writes an exclusion rule as one JSON text and reads it back strictly: the text is parsed, the
 * four keys are checked for type, then the size and the kind are converted, and the first failure
 * gives nothing instead of a half-filled rule. The kind is stored by name, so reordering the
 * enumeration leaves stored rules readable, but typeName() and fromJsonText() must spell each name
 * alike.
 */
#include "model/ExcludeRule.h"
#include "util/JsonNumber.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

QString typeName(ExcludeRuleType type)
{
    switch (type) {
    case ExcludeRuleType::customRule:
        return u"customRule"_s;
    case ExcludeRuleType::existRule:
        return u"existRule"_s;
    case ExcludeRuleType::maxSize:
        return u"maxSize"_s;
    }
    return {};
}

} // namespace

QString ExcludeRule::toJsonText() const
{
    nlohmann::ordered_json json;
    json["type"] = typeName(type).toStdString();
    json["rule"] = rule.toStdString();
    json["isChecked"] = isChecked;
    json["size"] = size;
    return QString::fromStdString(json.dump());
}

std::optional<ExcludeRule> ExcludeRule::fromJsonText(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(u"type"_s);
    const QJsonValue rule = object.value(u"rule"_s);
    const QJsonValue checked = object.value(u"isChecked"_s);
    const QJsonValue size = object.value(u"size"_s);
    // A missing key yields an undefined value, which fails these checks just as a wrong type does.
    if (!type.isString() || !rule.isString() || !checked.isBool() || !size.isDouble())
        return std::nullopt;
    // isDouble() only tells that the value is a number; the conversion may still refuse it, and
    // then the whole rule is dropped.
    const std::optional<qint64> sizeValue = jsonnumber::toInteger(size);
    if (!sizeValue)
        return std::nullopt;
    ExcludeRule result;
    const QString name = type.toString();
    if (name == u"customRule"_s)
        result.type = ExcludeRuleType::customRule;
    else if (name == u"existRule"_s)
        result.type = ExcludeRuleType::existRule;
    else if (name == u"maxSize"_s)
        result.type = ExcludeRuleType::maxSize;
    else
        return std::nullopt;
    result.rule = rule.toString();
    result.isChecked = checked.toBool();
    result.size = *sizeValue;
    return result;
}
