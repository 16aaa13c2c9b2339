#pragma once

#include <QString>

// A fresh comm key: base-36 text (digits and lower-case letters) from OpenSSL's secure random
// source. The key lets a process log in as a window of this application; it is never logged.
QString makeCommKey(int length = 32);

// Compares two secrets in time independent of where they differ. An empty expected secret
// matches nothing.
bool commSecretEquals(const QString &given, const QString &expected);
