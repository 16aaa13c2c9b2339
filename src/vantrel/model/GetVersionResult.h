#pragma once

#include <QString>

#include <optional>

// The outcome of probing a connection: success is true whenever an HTTP answer came back.
struct GetVersionResult
{
    bool success = false;
    int statusCode = 0;
    std::optional<QString> message;

    bool connected() const { return success && statusCode == 200; }
    bool operator==(const GetVersionResult &) const = default;
};
