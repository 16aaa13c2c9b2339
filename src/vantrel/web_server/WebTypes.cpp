/*
 * Builds the answers that routes and filters return, from JSON, from text or from a RouteError,
 * whose kind is turned into its status code here.
 */
#include "web_server/WebTypes.h"

#include <nlohmann/json.hpp>

WebResponse WebResponse::json(int status, const nlohmann::ordered_json &value, const QByteArray &contentType)
{
    WebResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = QByteArray::fromStdString(value.dump());
    return response;
}

WebResponse WebResponse::text(int status, const QString &text, const QByteArray &contentType)
{
    WebResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = text.toUtf8();
    return response;
}

// Replaces a header whatever its case and keeps the first spelling and place: setting "vary" after
// "Vary" leaves one "Vary" with the new value.
void WebResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[existing, existingValue] : headers) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            existingValue = value;
            return;
        }
    }
    headers.append({ name, value });
}

int RouteError::status(Kind kind)
{
    switch (kind) {
    case Kind::BadRequest:
        return 400;
    case Kind::Unauthorized:
        return 401;
    case Kind::Forbidden:
        return 403;
    case Kind::NotFound:
        return 404;
    case Kind::Conflict:
        return 409;
    case Kind::TooLarge:
        return 413;
    case Kind::TooManyRequests:
        return 429;
    case Kind::Internal:
        return 500;
    case Kind::BadGateway:
        return 502;
    case Kind::Unavailable:
        return 503;
    }
    // Reached only by a value outside the enum; a new kind needs its own case above.
    return 500;
}

// NotFound with the message "No job" becomes status 404 and the body {"error":"No job"}.
WebResponse RouteError::toResponse(const QByteArray &contentType) const
{
    return WebResponse::json(status(kind), { { "error", message.toStdString() } }, contentType);
}
