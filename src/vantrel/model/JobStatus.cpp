/*
 * Reads a job status answer into a record and writes the record back as JSON or text. fromJson
 * runs each field through the JsonFields readers with one shared reason, and returns a record only
 * if that reason is still empty at the end. toString also serves as the input of the hash, so a
 * field added to the record belongs in fromJson, toJson and toString alike.
 */
#include "model/JobStatus.h"

#include "model/JsonFields.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

std::optional<JobStatus> JobStatus::fromJson(const QJsonObject &json, QString *error)
{
    QString reason;
    JobStatus status;
    // The readers go on after a fault, but fail keeps the first text, so the reason names the
    // first bad field in this order.
    const auto id = optInt(json, u"id"_s, &reason);
    status.startTime = optText(json, u"startTime"_s, &reason);
    status.endTime = optText(json, u"endTime"_s, &reason);
    status.finished = optBool(json, u"finished"_s, &reason);
    status.success = optBool(json, u"success"_s, &reason);
    status.error = optText(json, u"error"_s, &reason);
    status.group = optText(json, u"group"_s, &reason);
    const QJsonValue output = json.value(u"output"_s);
    if (!output.isUndefined() && !output.isNull()) {
        if (output.isObject())
            status.output = output.toObject();
        else
            fail(&reason, u"\"output\" is not an object"_s);
    }
    // Reached with an empty reason, a missing id means the key was absent or null; an id of the
    // wrong type has already set its own reason.
    if (reason.isEmpty() && !id)
        reason = u"\"id\" is missing"_s;
    if (!reason.isEmpty()) {
        if (error)
            *error = u"JobStatus: "_s + reason;
        return std::nullopt;
    }
    status.id = *id;
    return status;
}

nlohmann::ordered_json JobStatus::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The ordered JSON type keeps keys as they are inserted, so these assignments fix the order of
    // the output.
    json["id"] = id;
    json["startTime"] = JsonFields::toJson(startTime);
    json["endTime"] = JsonFields::toJson(endTime);
    json["finished"] = JsonFields::toJson(finished);
    json["success"] = JsonFields::toJson(success);
    json["error"] = JsonFields::toJson(error);
    json["group"] = JsonFields::toJson(group);
    json["output"] = output ? JsonFields::toOrderedJson(QJsonValue(*output)) : nlohmann::ordered_json(nullptr);
    return json;
}

QString JobStatus::toString() const
{
    const QString outputText
        = output ? QString::fromUtf8(QJsonDocument(*output).toJson(QJsonDocument::Compact)) : u"null"_s;
    return u"JobStatus(id: "_s + QString::number(id) + u", startTime: "_s + toText(startTime) + u", endTime: "_s
        + toText(endTime) + u", finished: "_s + toText(finished) + u", success: "_s + toText(success) + u", error: "_s
        + toText(error) + u", group: "_s + toText(group) + u", output: "_s + outputText + u")"_s;
}

size_t qHash(const JobStatus &status, size_t seed)
{
    // An absent error and the error "null" give the same text and so the same hash; operator==
    // still tells such records apart.
    return qHash(status.toString(), seed);
}
