/*
 * Turns a text into rclone's obscured form and back with OpenSSL's AES-256-CTR. Both directions
 * share the key and one layout: the IV in the first kObscureBlock bytes, the cipher text right
 * behind it, as long as the UTF-8 text itself. obscure() draws a new IV on each call, so the same
 * text gives a different result each time, and reveal() reads the IV back from the front. Failures
 * come back as an empty optional, and the byte buffers that held clear text are wiped first.
 */
#include "util/RcloneObscure.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// rclone's key (lib/obscure): public, the same in every rclone.
constexpr unsigned char kObscureKey[32]
    = { 0x9c, 0x93, 0x5b, 0x48, 0x73, 0x0a, 0x55, 0x4d, 0x6b, 0xfd, 0x7c, 0x63, 0xc8, 0x86, 0xa9, 0x2b,
        0xd3, 0x90, 0x19, 0x8e, 0xb8, 0x12, 0x8a, 0xfb, 0xf4, 0xde, 0x16, 0x2b, 0x8b, 0x95, 0xf6, 0x38 };
// The AES block size in bytes, which is also the length of the IV and so the offset of the cipher
// text.
constexpr int kObscureBlock = 16;

// Lets a unique_ptr own the context, so that it is freed on each way out, the early returns
// included.
struct ObscureCipherFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

std::optional<QString> rcloneobscure::obscure(const QString &clear)
{
    QByteArray plain = clear.toUtf8();
    // One buffer takes both parts, so the cipher text needs no second copy. A text of 5 bytes
    // gives 21 bytes, which is 28 characters of base64url.
    QByteArray sealed(kObscureBlock + plain.size(), Qt::Uninitialized);
    auto *iv = reinterpret_cast<unsigned char *>(sealed.data());
    if (RAND_bytes(iv, kObscureBlock) != 1)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ObscureCipherFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finished = 0;
    // The chain stops at the first call that fails. CTR adds no padding, so the bytes written must
    // add up to the length of the text.
    const bool encrypted = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, kObscureKey, iv) == 1
        && EVP_EncryptUpdate(context.get(), iv + kObscureBlock, &written,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()))
            == 1
        && EVP_EncryptFinal_ex(context.get(), iv + kObscureBlock + written, &finished) == 1
        && written + finished == plain.size();
    // Wiped before the result is tested, so that a failed encryption leaves no clear copy behind
    // either.
    OPENSSL_cleanse(plain.data(), std::size_t(plain.size()));
    if (!encrypted)
        return std::nullopt;
    return QString::fromLatin1(sealed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> rcloneobscure::reveal(const QString &obscured)
{
    // The IV and at least one byte, in unpadded base64url.
    static const QRegularExpression form(u"^[A-Za-z0-9_-]{23,}$"_s);
    // 16 bytes take 22 characters and 17 bytes take 23, hence the lower bound in the pattern.
    if (!form.match(obscured).hasMatch())
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        obscured.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // The length below is computed by subtracting the IV, so at least one byte has to remain after
    // it.
    if (!decoded || decoded.decoded.size() <= kObscureBlock)
        return std::nullopt;
    const auto *iv = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    QByteArray plain(decoded.decoded.size() - kObscureBlock, Qt::Uninitialized);
    std::unique_ptr<EVP_CIPHER_CTX, ObscureCipherFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finished = 0;
    const bool decrypted = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, kObscureKey, iv) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
                             iv + kObscureBlock, int(plain.size()))
            == 1
        && EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &finished) == 1
        && written + finished == plain.size();
    // Stateless makes a character cut off at the end count as an error instead of being kept for a
    // next call. The decoding has to come before the wipe, as it reads from plain.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString clear = decrypted ? utf8.decode(plain) : QString();
    OPENSSL_cleanse(plain.data(), std::size_t(plain.size()));
    // CTR decrypts any bytes without reporting an error, so only the look of the text can tell
    // that the input was never obscured.
    if (!decrypted || utf8.hasError()
        || std::any_of(clear.cbegin(), clear.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return std::nullopt;
    return clear;
}
