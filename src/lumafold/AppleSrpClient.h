#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct bignum_st;

namespace lumafold {

// Client side of the SRP-6a exchange of the Apple ID sign-in: the 2048-bit group of RFC 5054, g = 2,
// SHA-256, RFC 5054 padding for k and u, no user name in x. One instance serves one sign-in attempt.
// Pure computation through OpenSSL (BIGNUM, EVP, RAND_bytes); no network, no storage, no state shared
// between instances beyond the constant group.
class AppleSrpClient
{
public:
    // Iteration counts above this are refused: a hostile or broken server could otherwise keep the
    // key derivation busy for hours.
    static constexpr int maxIterations = 1'000'000;

    struct Proofs
    {
        QByteArray m1;
        QByteArray m2;
    };

    AppleSrpClient();
    ~AppleSrpClient();
    AppleSrpClient(const AppleSrpClient &) = delete;
    AppleSrpClient &operator=(const AppleSrpClient &) = delete;

    // Makes the private value a (2048 bits, top bit set) and A = g^a mod N; answers A's minimal bytes.
    QByteArray generatePublicKey();
    // The minimal bytes of A (sent in Base64 as "a"); empty before generatePublicKey.
    QByteArray getPublicKeyBytes() const;

    // The password key p (32 bytes) by the "s2k" or "s2k_fo" rule; the password is taken as UTF-8.
    // Empty when the iteration count is outside 1 to maxIterations. Slow by design: run it off the UI
    // thread.
    static QByteArray derivePassword(int iterations, const QString &password, const QString &protocol,
                                     const QByteArray &salt);

    // The proofs (M1, M2), or nothing when the challenge must be refused (B mod N is 0, or u is 0) or
    // generatePublicKey was not called.
    std::optional<Proofs> processChallenge(const QByteArray &passwordKey, const QByteArray &salt,
                                           const QByteArray &serverPublic, const QString &accountName);

    // Byte forms, unsigned big-endian: the shortest bytes of a number (one zero byte for 0); left fill
    // to 256 bytes (longer input unchanged); two lowercase hexadecimal digits per byte.
    static QByteArray bigIntToBytes(const bignum_st *number);
    static QByteArray pad(const QByteArray &bytes);
    static QByteArray bytesToHex(const QByteArray &bytes);

private:
    struct Numbers;
    std::unique_ptr<Numbers> m;
};

} // namespace lumafold
