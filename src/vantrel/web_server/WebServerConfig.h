#pragma once

#include <QString>

// The settings the web server runs with; replaced whole by the code that starts it. The password is
// the stored form: a salted PBKDF2 digest, or, from older settings, the password as typed (carried over
// to a digest at the first login).
struct WebServerConfig
{
    bool enabled = false;
    int port = 8580;
    QString username;
    QString password;
    bool allowRemoteAccess = false;

    bool operator==(const WebServerConfig &) const = default;
};
