#pragma once

#include <QString>

// Compares two secrets in time independent of where they differ. An empty expected secret
// matches nothing.
bool commSecretEquals(const QString &given, const QString &expected);
