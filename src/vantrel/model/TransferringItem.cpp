/*
 * Reads one JSON object into a transfer value and writes it back as JSON, text or a hash. Reading
 * runs every field through the shared typed readers first and judges the outcome once, through a
 * single reason string. Only a value that passed leaves the function, so the writers and the hash
 * can rely on a name and a size being there, while the other optional fields may be empty.
 */
#include "model/TransferringItem.h"

#include "model/JsonFields.h"

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

std::optional<TransferringItem> TransferringItem::fromJson(const QJsonObject &json, QString *error)
{
    QString reason;
    TransferringItem item;
    item.bytes = optInt(json, u"bytes"_s, &reason);
    item.eta = optInt(json, u"eta"_s, &reason);
    item.group = optText(json, u"group"_s, &reason);
    const auto name = optText(json, u"name"_s, &reason);
    item.percentage = optInt(json, u"percentage"_s, &reason);
    const auto size = optInt(json, u"size"_s, &reason);
    item.speed = optReal(json, u"speed"_s, &reason);
    item.speedAvg = optReal(json, u"speedAvg"_s, &reason);
    item.isWaiting = optBool(json, u"isWaiting"_s, &reason).value_or(false);
    // A name of the wrong type also comes back empty, so the reason already noted is kept rather
    // than replaced by "is missing".
    if (reason.isEmpty() && !name)
        reason = u"\"name\" is missing"_s;
    if (reason.isEmpty() && !size)
        reason = u"\"size\" is missing"_s;
    if (!reason.isEmpty()) {
        if (error)
            *error = u"TransferringItem: "_s + reason;
        return std::nullopt;
    }
    // Both optionals hold a value here, since a missing one has set a reason and returned above.
    item.name = *name;
    item.size = *size;
    return item;
}

nlohmann::ordered_json TransferringItem::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["bytes"] = JsonFields::toJson(bytes);
    json["eta"] = JsonFields::toJson(eta);
    json["group"] = JsonFields::toJson(group);
    json["name"] = name.toStdString();
    json["percentage"] = JsonFields::toJson(percentage);
    json["size"] = size;
    json["speed"] = JsonFields::toJson(speed);
    json["speedAvg"] = JsonFields::toJson(speedAvg);
    json["isWaiting"] = isWaiting;
    return json;
}

QString TransferringItem::toString() const
{
    return u"TransferringItem(bytes: "_s + toText(bytes) + u", eta: "_s + toText(eta) + u", group: "_s + toText(group)
        + u", name: "_s + name + u", percentage: "_s + toText(percentage) + u", size: "_s + QString::number(size)
        + u", speed: "_s + toText(speed) + u", speedAvg: "_s + toText(speedAvg) + u", isWaiting: "_s
        + (isWaiting ? u"true"_s : u"false"_s) + u")"_s;
}

size_t qHash(const TransferringItem &item, size_t seed)
{
    // Absent numbers hash as -1 and an absent group as an empty string, so an absent eta and an
    // eta of -1 collide. Equality still tells them apart.
    return qHashMulti(seed, item.bytes.value_or(-1), item.eta.value_or(-1), item.group.value_or(QString()), item.name,
                      item.percentage.value_or(-1), item.size, item.speed.value_or(-1), item.speedAvg.value_or(-1),
                      item.isWaiting);
}
