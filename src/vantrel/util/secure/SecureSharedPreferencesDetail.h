#pragma once

#include "util/secure/SecureSharedPreferences.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// The pieces of SecureSharedPreferences' entry format, for its implementation and its tests; not part
// of its interface.
namespace securestorage::detail {

QString _generateSalt();
QString _buildStableDeviceIdentifierBase();
QString _legacyDateComponent(const QDate &date);
QString _buildLegacyDeviceIdentifier(const QDate &date);
QByteArray _deriveKey(const QString &deviceIdentifier, const QString &salt);
// Encrypts with the given 32-byte key and 16-byte IV into the stored form; empty on failure.
QString _encryptWith(const QByteArray &key, const QString &text, const QByteArray &iv);
// Decrypts a stored value; nothing when it is not one made with this key.
std::optional<QString> _decrypt(const QString &stored, const QByteArray &key);

} // namespace securestorage::detail
