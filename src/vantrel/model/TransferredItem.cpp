#include "model/TransferredItem.h"

#include "model/JsonFields.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

std::optional<TransferredItem> TransferredItem::fromJson(const QJsonObject &json, QString *error)
{
    QString reason;
    TransferredItem item;
    item.error = optText(json, u"error"_s, &reason);
    item.name = optText(json, u"name"_s, &reason);
    item.size = optInt(json, u"size"_s, &reason);
    item.bytes = optInt(json, u"bytes"_s, &reason);
    item.checked = optBool(json, u"checked"_s, &reason);
    item.startedAt = optText(json, u"started_at"_s, &reason);
    item.completedAt = optText(json, u"completed_at"_s, &reason);
    item.group = optText(json, u"group"_s, &reason);
    if (!reason.isEmpty()) {
        if (error)
            *error = u"TransferredItem: "_s + reason;
        return std::nullopt;
    }
    return item;
}

nlohmann::ordered_json TransferredItem::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["error"] = JsonFields::toJson(error);
    json["name"] = JsonFields::toJson(name);
    json["size"] = JsonFields::toJson(size);
    json["bytes"] = JsonFields::toJson(bytes);
    json["checked"] = JsonFields::toJson(checked);
    json["started_at"] = JsonFields::toJson(startedAt);
    json["completed_at"] = JsonFields::toJson(completedAt);
    json["group"] = JsonFields::toJson(group);
    return json;
}

QString TransferredItem::toString() const
{
    return u"TransferredItem(error: "_s + toText(error) + u", name: "_s + toText(name) + u", size: "_s + toText(size)
        + u", bytes: "_s + toText(bytes) + u", checked: "_s + toText(checked) + u", started_at: "_s + toText(startedAt)
        + u", completed_at: "_s + toText(completedAt) + u", group: "_s + toText(group) + u")"_s;
}

double TransferredItem::getSpeed(bool *ok) const
{
    if (ok)
        *ok = true;
    if (!bytes || *bytes == 0 || !startedAt || !completedAt)
        return 0;
    const QDateTime start = QDateTime::fromString(*startedAt, Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(*completedAt, Qt::ISODateWithMs);
    if (!start.isValid() || !end.isValid()) {
        if (ok)
            *ok = false;
        return 0;
    }
    const double seconds = double(start.msecsTo(end)) / 1000.0;
    if (std::isnan(seconds) || seconds < 0.1 || seconds <= 0)
        return 0;
    return double(*bytes) / seconds;
}

size_t qHash(const TransferredItem &item, size_t seed)
{
    return qHash(item.toString(), seed);
}
