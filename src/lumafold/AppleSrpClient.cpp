/*
 * Computes the client's part of an SRP sign-in: a key pair, a password key and the two proofs.
 * generatePublicKey must run first, because it stores a and A in Numbers, and processChallenge
 * combines them with the server's salt and B. The password key given to processChallenge comes
 * from derivePassword, which is static and touches no instance state. The helpers report failure
 * as an empty Bn, which the public methods turn into empty bytes or nullopt. Hash inputs are
 * padded to 256 bytes for k and u but use the shortest form elsewhere, and mixing the two up
 * changes the proofs.
 */
#include "lumafold/AppleSrpClient.h"

#include "lumafold/Crypto.h"

#include <openssl/bn.h>

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// 2048 bits / 8. The same length serves as the width of pad and the size of the private key, so it
// has to match groupPrimeHex.
constexpr int groupBytes = 256;

// RFC 5054, Appendix A, the 2048-bit group.
constexpr const char *groupPrimeHex = "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED"
                                      "8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3"
                                      "661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA7"
                                      "1D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748"
                                      "544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6AF874E7303CE5329"
                                      "9CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
                                      "9B65E372FCD68EF20FA7111F9E4AFF73";

// BN_clear_free overwrites the digits before releasing them, which matters because a, x and S are
// all held in a Bn.
struct BnFree
{
    void operator()(BIGNUM *n) const { BN_clear_free(n); }
};
struct CtxFree
{
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn newBn()
{
    return Bn(BN_new());
}

// Reads the bytes as an unsigned big-endian number. Leading zero bytes disappear here, so a value
// that arrives padded is written in its shortest form by bigIntToBytes later.
Bn bytesToBigInt(const QByteArray &bytes)
{
    return Bn(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<int>(bytes.size()), nullptr));
}

// N and g, made on first use and shared read-only.
const BIGNUM *groupN()
{
    // Given a null pointer, BN_hex2bn allocates the number itself, and the Bn takes ownership of
    // it. The static local is initialised once, even with several threads.
    static const Bn n = [] {
        BIGNUM *parsed = nullptr;
        BN_hex2bn(&parsed, groupPrimeHex);
        return Bn(parsed);
    }();
    return n.get();
}

const BIGNUM *groupG()
{
    static const Bn g = [] {
        Bn made = newBn();
        BN_set_word(made.get(), 2);
        return made;
    }();
    return g.get();
}

QByteArray hashOf(const QByteArray &data)
{
    return crypto::sha256(data);
}

QByteArray textBytes(const QString &text)
{
    return text.toUtf8();
}

// k = H(pad(N) | pad(g))
Bn computeK()
{
    // N already fills 256 bytes, while g is the single byte 02 and becomes 255 zero bytes followed
    // by 02.
    return bytesToBigInt(hashOf(AppleSrpClient::pad(AppleSrpClient::bigIntToBytes(groupN()))
                                + AppleSrpClient::pad(AppleSrpClient::bigIntToBytes(groupG()))));
}

// u = H(pad(A) | pad(B))
Bn computeU(const BIGNUM *a, const BIGNUM *b)
{
    return bytesToBigInt(hashOf(AppleSrpClient::pad(AppleSrpClient::bigIntToBytes(a))
                                + AppleSrpClient::pad(AppleSrpClient::bigIntToBytes(b))));
}

// x = H(salt | H(":" | p)): the user name part of the classic formula is empty.
Bn computeX(const QByteArray &salt, const QByteArray &passwordKey)
{
    return bytesToBigInt(hashOf(salt + hashOf(QByteArray(":") + passwordKey)));
}

// S = (B - k * g^x mod N) ^ (a + u * x) mod N, with the base kept non-negative.
Bn computeS(const BIGNUM *b, const BIGNUM *k, const BIGNUM *x, const BIGNUM *a, const BIGNUM *u, BN_CTX *ctx)
{
    Bn gx = newBn();
    Bn kgx = newBn();
    // BN_mod_sub brings the difference into 0 to N - 1. With small numbers, N = 23, B = 3 and k *
    // g^x = 5 give 21, not -2.
    Bn base = newBn();
    // u and x are SHA-256 values, so u * x has at most 512 bits and the sum with a at most 2049.
    // The sum stays unreduced: taking an exponent mod N would change the result.
    Bn ux = newBn();
    Bn exponent = newBn();
    Bn s = newBn();
    // x, a and the exponent derive from the password and the private key: their exponentiations must not
    // leak them through their running time.
    if (!BN_mod_exp_mont_consttime(gx.get(), groupG(), x, groupN(), ctx, nullptr)
        || !BN_mod_mul(kgx.get(), k, gx.get(), groupN(), ctx) || !BN_mod_sub(base.get(), b, kgx.get(), groupN(), ctx)
        || !BN_mul(ux.get(), u, x, ctx) || !BN_add(exponent.get(), a, ux.get()))
        return {};
    // The exponent is a new number and needs its own mark, apart from those on a and x.
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp_mont_consttime(s.get(), base.get(), exponent.get(), groupN(), ctx, nullptr))
        return {};
    return s;
}

// H(minimal N) XOR H(g left-filled to the length of N's minimal bytes)
QByteArray computeHNxorHg()
{
    const QByteArray nBytes = AppleSrpClient::bigIntToBytes(groupN());
    QByteArray gBytes = AppleSrpClient::bigIntToBytes(groupG());
    // N takes 256 bytes and g one, so 255 zero bytes go in front.
    gBytes.prepend(QByteArray(nBytes.size() - gBytes.size(), '\0'));
    QByteArray result = hashOf(nBytes);
    const QByteArray hg = hashOf(gBytes);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(result[i] ^ hg[i]);
    return result;
}

// M1 = H(HNxorHg | H(account name) | salt | A | B | K). A and B enter in their shortest form,
// unlike in computeU: a B that starts with a zero byte is 255 bytes long here and 256 there. The
// account name is hashed exactly as given, without trimming or change of case.
QByteArray computeM1(const QString &accountName, const QByteArray &salt, const BIGNUM *a, const BIGNUM *b,
                     const QByteArray &sessionKey)
{
    return hashOf(computeHNxorHg() + hashOf(textBytes(accountName)) + salt + AppleSrpClient::bigIntToBytes(a)
                  + AppleSrpClient::bigIntToBytes(b) + sessionKey);
}

// M2 = H(A | M1 | K), so M1 has to be computed first.
QByteArray computeM2(const BIGNUM *a, const QByteArray &m1, const QByteArray &sessionKey)
{
    return hashOf(AppleSrpClient::bigIntToBytes(a) + m1 + sessionKey);
}

// 256 bytes from the secure source with the top bit set, so a has exactly 2048 bits.
Bn generatePrivateKey()
{
    QByteArray bytes = crypto::randomBytes(groupBytes);
    // Too few random bytes count as a failure; generatePublicKey then answers empty bytes.
    if (bytes.size() != groupBytes)
        return {};
    bytes[0] = static_cast<char>(bytes[0] | 0x80);
    Bn a = bytesToBigInt(bytes);
    // The number now holds its own copy of the key, so the plain bytes are wiped.
    bytes.fill('\0');
    return a;
}

} // namespace

// State kept between the two steps of the exchange. a and publicA are set together and dropped
// together on failure; serverB is replaced by each challenge that gets past the key check.
struct AppleSrpClient::Numbers
{
    Bn a;
    Bn publicA;
    Bn serverB;
};

AppleSrpClient::AppleSrpClient()
    : m(std::make_unique<Numbers>())
{
}

// Defined here because the unique_ptr needs the complete Numbers type to destroy it, and the
// header only declares that type.
AppleSrpClient::~AppleSrpClient() = default;

QByteArray AppleSrpClient::generatePublicKey()
{
    Ctx ctx(BN_CTX_new());
    // A second call replaces the key pair, so proofs must be made with the pair whose A was sent.
    m->a = generatePrivateKey();
    m->publicA = newBn();
    if (m->a)
        BN_set_flags(m->a.get(), BN_FLG_CONSTTIME);
    if (!m->a || !ctx
        || !BN_mod_exp_mont_consttime(m->publicA.get(), groupG(), m->a.get(), groupN(), ctx.get(), nullptr)) {
        // Dropping both values keeps a half-made pair from being used: getPublicKeyBytes answers
        // empty and processChallenge refuses.
        m->a.reset();
        m->publicA.reset();
        return {};
    }
    return getPublicKeyBytes();
}

QByteArray AppleSrpClient::getPublicKeyBytes() const
{
    return m->publicA ? bigIntToBytes(m->publicA.get()) : QByteArray();
}

QByteArray AppleSrpClient::derivePassword(int iterations, const QString &password, const QString &protocol,
                                          const QByteArray &salt)
{
    if (iterations < 1 || iterations > maxIterations)
        return {};
    // The password is hashed first, so PBKDF2 gets a fixed length: the 32 raw digest bytes, or
    // their 64 hexadecimal digits for "s2k_fo". Any other protocol name takes the raw form.
    QByteArray digest = hashOf(textBytes(password));
    if (protocol == u"s2k_fo"_s)
        digest = bytesToHex(digest);
    QByteArray key = crypto::pbkdf2HmacSha256(digest, salt, iterations, 32);
    digest.fill('\0');
    return key;
}

std::optional<AppleSrpClient::Proofs> AppleSrpClient::processChallenge(const QByteArray &passwordKey,
                                                                       const QByteArray &salt,
                                                                       const QByteArray &serverPublic,
                                                                       const QString &accountName)
{
    if (!m->a || !m->publicA)
        return std::nullopt;
    Ctx ctx(BN_CTX_new());
    m->serverB = bytesToBigInt(serverPublic);
    if (!ctx || !m->serverB)
        return std::nullopt;

    // Testing the remainder instead of B itself catches every multiple of N: B = 0, N and 2N all
    // give 0.
    Bn remainder = newBn();
    if (!BN_nnmod(remainder.get(), m->serverB.get(), groupN(), ctx.get()) || BN_is_zero(remainder.get()))
        return std::nullopt;
    // B is hashed as received, not reduced mod N. With u = 0 the exponent a + u * x would shrink
    // to a and the password would drop out of it.
    const Bn u = computeU(m->publicA.get(), m->serverB.get());
    if (!u || BN_is_zero(u.get()))
        return std::nullopt;
    const Bn x = computeX(salt, passwordKey);
    if (!x)
        return std::nullopt;
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    const Bn k = computeK();
    const Bn s = computeS(m->serverB.get(), k.get(), x.get(), m->a.get(), u.get(), ctx.get());
    if (!s)
        return std::nullopt;
    // The session key K is the hash of S in its shortest form. Both proofs need it, so it is wiped
    // only after the second.
    QByteArray sessionKey = hashOf(bigIntToBytes(s.get()));
    Proofs proofs;
    proofs.m1 = computeM1(accountName, salt, m->publicA.get(), m->serverB.get(), sessionKey);
    proofs.m2 = computeM2(m->publicA.get(), proofs.m1, sessionKey);
    sessionKey.fill('\0');
    return proofs;
}

QByteArray AppleSrpClient::bigIntToBytes(const BIGNUM *number)
{
    // BN_num_bytes gives 0 for the number zero, which would otherwise become an empty array.
    const int length = BN_num_bytes(number);
    if (length == 0)
        return QByteArray(1, '\0');
    QByteArray bytes(length, Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

QByteArray AppleSrpClient::pad(const QByteArray &bytes)
{
    if (bytes.size() >= groupBytes)
        return bytes;
    return QByteArray(groupBytes - bytes.size(), '\0') + bytes;
}

QByteArray AppleSrpClient::bytesToHex(const QByteArray &bytes)
{
    return bytes.toHex();
}

} // namespace lumafold
