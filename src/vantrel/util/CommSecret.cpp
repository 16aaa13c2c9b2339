#include "util/CommSecret.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/rand.h>

QString makeCommKey(int length)
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString key;
    key.reserve(length);
    while (key.size() < length) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            continue;
        // 252 is the largest multiple of 36 below 256: rejecting the rest keeps letters uniform.
        if (byte >= 252)
            continue;
        key += QLatin1Char(alphabet[byte % 36]);
    }
    return key;
}

bool commSecretEquals(const QString &given, const QString &expected)
{
    if (expected.isEmpty())
        return false;
    // Digests have a fixed length, so neither the length nor the content of the key leaks.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
