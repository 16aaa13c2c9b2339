#include "util/comm/CommSecret.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>

bool commSecretEquals(const QString &given, const QString &expected)
{
    if (expected.isEmpty())
        return false;
    // Digests have a fixed length, so neither the length nor the content of the key leaks.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
