#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

// Who is logged in: the user name of the login and when the session was last used.
struct SessionInfo
{
    QString username;
    QDateTime lastActivity;
};

// One parsed request as the filters and routes see it.
struct WebRequest
{
    QByteArray method; // upper case: "GET", "POST", ...
    QString path; // decoded, with its leading "/"
    QHash<QByteArray, QByteArray> headers; // lower-case names; repeated headers joined by ", "
    QByteArray body;
    QHostAddress peer;
    // Set by the login filter for the routes behind it.
    std::optional<SessionInfo> session;

    QByteArray header(const QByteArray &lowerCaseName) const { return headers.value(lowerCaseName); }
};

// One answer. Headers are added in order; Content-Type and Content-Length are written from the fields.
struct WebResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    static WebResponse json(int status, const nlohmann::ordered_json &value,
                            const QByteArray &contentType = "application/json; charset=utf-8");
    static WebResponse text(int status, const QString &text,
                            const QByteArray &contentType = "text/plain; charset=utf-8");
    void setHeader(const QByteArray &name, const QByteArray &value);
};

// The failures a route can raise; each kind has one status code (RouteError::status), so that routes
// name what went wrong and the answer is made in one place. The message goes to the browser as
// {"error": message}: it never carries a stack, a file path or a secret.
struct RouteError
{
    enum class Kind {
        BadRequest, // 400
        Unauthorized, // 401
        Forbidden, // 403
        NotFound, // 404
        Conflict, // 409
        TooLarge, // 413
        TooManyRequests, // 429
        Internal, // 500
        BadGateway, // 502
        Unavailable, // 503
    };

    Kind kind;
    QString message;

    static int status(Kind kind);
    WebResponse toResponse(const QByteArray &contentType = "application/json") const;
};
