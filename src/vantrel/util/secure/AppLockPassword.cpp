/*
 * Turns a password into one self-describing text and checks a typed password against it. The
 * iteration count and salt are written beside the digest, so verify repeats the derivation with
 * the entry's own parameters, and a changed default leaves existing entries valid. No state is
 * kept between calls.
 */
#include "util/secure/AppLockPassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QLatin1StringView lockScheme { "pbkdf2_sha256" };
constexpr int saltBytes = 16;
// verify demands exactly this length, so changing it makes every stored digest fail.
constexpr int digestBytes = 32;
// Guards against a stored value that would make one unlock take minutes.
constexpr int maxIterations = 10'000'000;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(digestBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
        iterations, EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char *>(out.data()));
    return ok == 1 ? out : QByteArray();
}

bool equalBytes(const QByteArray &a, const QByteArray &b)
{
    // The size check comes first because CRYPTO_memcmp reads a.size() bytes from both. Refusing
    // empty arrays keeps a failed derivation from matching.
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

// Empty on failure; AppLock::setPassword then leaves the stored entry as it was.
QString AppLockPassword::hash(const QString &password, int iterations)
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        return {};
    const QByteArray digest = derive(password, salt, iterations);
    if (digest.isEmpty())
        return {};
    // Base64 never contains '$', so verify's split gives exactly four parts.
    return lockScheme + u"$"_s + QString::number(iterations) + u"$"_s + QString::fromLatin1(salt.toBase64()) + u"$"_s
        + QString::fromLatin1(digest.toBase64());
}

bool AppLockPassword::isHashed(const QString &stored)
{
    return stored.startsWith(lockScheme + u"$"_s);
}

bool AppLockPassword::verify(const QString &typed, const QString &stored)
{
    if (stored.isEmpty())
        return false;
    if (!isHashed(stored)) {
        // Digests have a fixed length, so the comparison does not reveal the length either.
        return equalBytes(QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256),
                          QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256));
    }
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // 10000000 iterations still pass, 10000001 do not; text that is no int fails through ok.
    if (!ok || iterations < 1 || iterations > maxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // fromBase64 skips invalid characters instead of failing, so damage shows up here as a wrong
    // length. Any non-empty salt passes, so saltBytes can change without breaking older entries.
    if (salt.isEmpty() || expected.size() != digestBytes)
        return false;
    return equalBytes(derive(typed, salt, iterations), expected);
}
