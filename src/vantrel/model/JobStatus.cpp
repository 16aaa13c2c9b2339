#include "model/JobStatus.h"

#include "model/JsonFields.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

std::optional<JobStatus> JobStatus::fromJson(const QJsonObject &json, QString *error)
{
    QString reason;
    JobStatus status;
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

QJsonObject JobStatus::toJson() const
{
    return {
        { u"id"_s, id },
        { u"startTime"_s, JsonFields::toJson(startTime) },
        { u"endTime"_s, JsonFields::toJson(endTime) },
        { u"finished"_s, JsonFields::toJson(finished) },
        { u"success"_s, JsonFields::toJson(success) },
        { u"error"_s, JsonFields::toJson(error) },
        { u"group"_s, JsonFields::toJson(group) },
        { u"output"_s, output ? QJsonValue(*output) : QJsonValue(QJsonValue::Null) },
    };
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
    return qHash(status.toString(), seed);
}
