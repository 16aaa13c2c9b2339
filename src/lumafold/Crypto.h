#pragma once

#include <QByteArray>

// The few primitives the sign-in needs, all through OpenSSL.
namespace lumafold::crypto {

QByteArray sha256(const QByteArray &data);

// PBKDF2 with HMAC-SHA-256; an empty result when OpenSSL refuses (iterations below 1, for example).
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// Bytes from the system's cryptographically secure source; empty when it fails.
QByteArray randomBytes(int count);

} // namespace lumafold::crypto
