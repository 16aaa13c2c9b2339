/*
 * Turns reply bytes into JSON objects and reads text from them, and words the failures for
 * transfers and replies that went wrong.
 */
#include "lumafold/ReplyReading.h"

using namespace Qt::StringLiterals;

namespace lumafold::detail {

Json replyObject(const QByteArray &body)
{
    Json value = Json::parse(body.constBegin(), body.constEnd());
    // Unwraps one level only: a string inside a string is still no object and throws below.
    // Invalid JSON throws nlohmann's parse error at either step.
    if (value.is_string())
        value = Json::parse(value.get<std::string>());
    if (!value.is_object())
        throw MalformedReply("the reply is not a JSON object");
    return value;
}

QString transferText(const HttpReply &reply)
{
    return reply.errorText.isEmpty() ? u"null"_s : reply.errorText;
}

QByteArray jsonBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

ICloudFailure malformed(const QString &step)
{
    return failure(ICloudErrorType::unknown, u"Unexpected reply during "_s + step);
}

std::optional<QString> textField(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace lumafold::detail
