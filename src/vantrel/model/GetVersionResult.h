#pragma once

#include "model/ConnectionInfo.h"

#include <QString>

#include <optional>

// The outcome of probing a connection: success is true whenever an HTTP answer came back. It carries
// what the probe learnt of the server (its system and version, "N/A" after a failed probe), which
// the caller lays over its own connection with applyTo().
struct GetVersionResult
{
    bool success = false;
    int statusCode = 0;
    std::optional<QString> message;
    // rclone's answer (redacted) when it answered with another status than 200, for a view to quote.
    QString answer;
    QString os;
    QString rcloneVersion;

    bool connected() const { return success && statusCode == 200; }
    void applyTo(ConnectionInfo &connection) const
    {
        connection.setOs(os);
        connection.rcloneVersion = rcloneVersion;
    }
    bool operator==(const GetVersionResult &) const = default;
};
