#pragma once

#include "lumafold/HttpClient.h"
#include "lumafold/ICloudResult.h"
#include "lumafold/PhotoModels.h"

#include <stdexcept>

// Internal to lumafold: reading replies. A reply that is not what the service defines throws
// MalformedReply (or nlohmann's exceptions); each operation catches them at its end and answers a
// failure, so no exception leaves a coroutine.
namespace lumafold::detail {

struct MalformedReply : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The body as a JSON object; a JSON string holding an object is read once more.
Json replyObject(const QByteArray &body);

// The HTTP layer's error text of a failed transfer, "null" when it gave none.
QString transferText(const HttpReply &reply);

// A transfer failure: no status line arrived.
inline bool noReply(const HttpReply &reply)
{
    return !reply.answered;
}

QByteArray jsonBytes(const Json &value);

// The failure for a reply that could not be read. The parser's own text is left out: it may quote the
// reply, and replies carry tokens.
ICloudFailure malformed(const QString &step);

// A text field of an object, or nothing when it is absent or not a text.
std::optional<QString> textField(const Json &object, const char *key);

} // namespace lumafold::detail
