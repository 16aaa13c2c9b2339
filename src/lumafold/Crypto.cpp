#include "lumafold/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// OpenSSL frees its state in a handler of its own when the process exits, and does so while threads that used
// it may still be ending: Qt's HTTP threads are waited for, yet run their last thread-exit steps after that.
// A thread's error state is then never freed, and a thread still inside OpenSSL would use freed memory. The
// process's exit gives all memory back anyway, so OpenSSL is told to leave its state alone at exit. This runs
// when the library (or the program it is linked into) loads, before anything of ours or Qt's uses OpenSSL: its
// first initialisation is the one that decides.
[[maybe_unused]] const bool openSslStateKeptAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace

namespace lumafold::crypto {

QByteArray sha256(const QByteArray &data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(digest.data()),
                   &length, EVP_sha256(), nullptr)
            != 1
        || length != 32)
        return {};
    return digest;
}

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return {};
    return key;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

} // namespace lumafold::crypto
