/*
 * Checks the SRP client and its key derivation with Qt Test, using fixed PBKDF2 vectors,
 * hand-written byte forms and an SrpOracle that plays the server. The tests of a whole login share
 * one oracle, built before the first test, while each test makes its own client. In such a login
 * the client needs its public key first. The oracle then answers with B, the password key is
 * derived, the client computes M1 and M2 from it, and the oracle judges M1. The other tests call
 * the client or the crypto functions directly.
 */
#include "lumafold/AppleSrpClient.h"
#include "lumafold/Crypto.h"

#include "support/SrpOracle.h"

#include <QTest>

#include <openssl/bn.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace lumafold;

namespace {

// The 512 hex digits give 256 bytes, the same width that pad fills. The refusal rows are multiples
// of this number, so it has to equal the client's own modulus N.
constexpr const char *groupPrimeHex = "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED"
                                      "8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3"
                                      "661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA7"
                                      "1D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748"
                                      "544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6AF874E7303CE5329"
                                      "9CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
                                      "9B65E372FCD68EF20FA7111F9E4AFF73";

struct BnFree
{
    void operator()(BIGNUM *n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// BN_hex2bn allocates a number only when the pointer it is given holds null, so made must start
// that way. The returned Bn then owns the allocation.
Bn fromHex(const char *hex)
{
    BIGNUM *made = nullptr;
    BN_hex2bn(&made, hex);
    return Bn(made);
}

// Returns multiple times N as big-endian bytes without leading zeros. One times N takes 256 bytes;
// 2N and 7N carry into a 257th, because N starts with 0xAC.
QByteArray groupPrimeBytes(int multiple)
{
    Bn n = fromHex(groupPrimeHex);
    Bn factor(BN_new());
    BN_set_word(factor.get(), static_cast<BN_ULONG>(multiple));
    Bn product(BN_new());
    BN_CTX *ctx = BN_CTX_new();
    BN_mul(product.get(), n.get(), factor.get(), ctx);
    BN_CTX_free(ctx);
    return AppleSrpClient::bigIntToBytes(product.get());
}

} // namespace

class tst_AppleSrp : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase rather than at construction, so a setup problem is reported as a test
    // failure, after which Qt Test runs none of the test functions.
    std::unique_ptr<SrpOracle> m_oracle;

    // One whole exchange against the independent server side; answers whether it accepted M1 and the
    // client's M2 matched its own.
    void exchange(AppleSrpClient &client, const QString &user, const QString &serverPassword,
                  const QString &clientPassword, const QString &protocol, const QByteArray &salt, bool expectAccepted)
    {
        // The caller must already have generated the key on this client, as it is only read back
        // here. The failing macros below return from this helper alone, not from the test that
        // called it.
        const QByteArray publicA = client.getPublicKeyBytes();
        const auto serverB = m_oracle->challenge(user, serverPassword, protocol, 1000, salt, publicA);
        QVERIFY(serverB);
        const QByteArray key = AppleSrpClient::derivePassword(1000, clientPassword, protocol, salt);
        QCOMPARE(key.size(), 32);
        // Proofs are expected even for a wrong password: the client cannot notice the mismatch
        // itself, and only the oracle's answer to M1 shows it.
        const auto proofs = client.processChallenge(key, salt, *serverB, user);
        QVERIFY(proofs);
        QCOMPARE(proofs->m1.size(), 32);
        const auto serverM2 = m_oracle->verify(proofs->m1);
        // A mismatch returns here, so serverM2 is known to hold a value when it is dereferenced
        // below.
        QCOMPARE(serverM2.has_value(), expectAccepted);
        if (expectAccepted)
            QCOMPARE(proofs->m2.toHex(), serverM2->toHex());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_oracle = std::make_unique<SrpOracle>();
        QVERIFY2(m_oracle->isReady(), qPrintable(m_oracle->problem()));
    }

    void pbkdf2MatchesRfc7914_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("passwd, 1 iteration")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d"
                          "77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("Password, 80000 iterations")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51"
                          "c9b3176a272bdebba1d078478f62b397f33c8d");
    }

    // Asking for 64 bytes covers two SHA-256 output blocks, whereas derivePassword yields only the
    // first 32 bytes.
    void pbkdf2MatchesRfc7914()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        QCOMPARE(crypto::pbkdf2HmacSha256(password, salt, iterations, 64).toHex(), expected);
    }

    void byteForms_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("minimal");
        QTest::newRow("zero is one zero byte") << QByteArray("0") << QByteArray("00");
        QTest::newRow("255") << QByteArray("FF") << QByteArray("ff");
        QTest::newRow("256") << QByteArray("100") << QByteArray("0100");
        QTest::newRow("no leading zero kept") << QByteArray("00000000ABCD") << QByteArray("abcd");
    }

    // For 256 the minimal form is 01 00, and padding puts 254 zero bytes in front of it. Zero
    // still yields one byte, so its padded form is 256 zero bytes.
    void byteForms()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, minimal);
        const Bn number = fromHex(hex.constData());
        const QByteArray bytes = AppleSrpClient::bigIntToBytes(number.get());
        QCOMPARE(AppleSrpClient::bytesToHex(bytes), minimal);
        const QByteArray padded = AppleSrpClient::pad(bytes);
        QCOMPARE(padded.size(), 256);
        QVERIFY(padded.endsWith(bytes));
        QCOMPARE(padded.left(256 - bytes.size()), QByteArray(256 - bytes.size(), '\0'));
    }

    void padLeavesLongValuesAlone()
    {
        const QByteArray exact(256, '\x7f');
        QCOMPARE(AppleSrpClient::pad(exact), exact);
        const QByteArray longer(300, '\x01');
        QCOMPARE(AppleSrpClient::pad(longer), longer);
    }

    // The expected keys are rebuilt from the crypto functions, so this proves only how the
    // password is fed in. PBKDF2 itself is pinned by the fixed vectors.
    void passwordKeyRules()
    {
        const QByteArray salt = QByteArray::fromHex("0102030405060708");
        const QByteArray digest = crypto::sha256("secret");
        // s2k stretches the digest itself, s2k_fo the 64 characters of its hexadecimal text.
        QCOMPARE(AppleSrpClient::derivePassword(10, u"secret"_s, u"s2k"_s, salt),
                 crypto::pbkdf2HmacSha256(digest, salt, 10, 32));
        QCOMPARE(AppleSrpClient::derivePassword(10, u"secret"_s, u"s2k_fo"_s, salt),
                 crypto::pbkdf2HmacSha256(digest.toHex(), salt, 10, 32));
        QCOMPARE(digest.toHex().size(), 64);
    }

    void distinctPasswordsGetDistinctKeys_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Cut to the low 8 bits of their UTF-16 units, each pair would be the same bytes.
        QTest::newRow("L with stroke and A") << u"\u0141bc"_s << u"Abc"_s;
        // U+4E41 and U+5641 both end in 0x41, but their UTF-8 forms are E4 B9 81 and E5 99 81.
        QTest::newRow("two CJK characters") << u"\u4e41"_s << u"\u5641"_s;
    }

    void distinctPasswordsGetDistinctKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QByteArray salt("pepper");
        QVERIFY(AppleSrpClient::derivePassword(5, first, u"s2k"_s, salt)
                != AppleSrpClient::derivePassword(5, second, u"s2k"_s, salt));
        // The key is that of the UTF-8 bytes.
        QCOMPARE(AppleSrpClient::derivePassword(5, first, u"s2k"_s, salt),
                 crypto::pbkdf2HmacSha256(crypto::sha256(first.toUtf8()), salt, 5, 32));
    }

    void iterationCountIsBounded_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("negative") << -20000 << false;
        QTest::newRow("one") << 1 << true;
        // This row really runs the full count, so raising maxIterations lengthens the test. The
        // limit must also stay below the largest int for the next row's addition.
        QTest::newRow("the limit") << AppleSrpClient::maxIterations << true;
        QTest::newRow("past the limit") << AppleSrpClient::maxIterations + 1 << false;
    }

    // A refused count shows as an empty key, an accepted one as 32 bytes.
    void iterationCountIsBounded()
    {
        QFETCH(int, iterations);
        QFETCH(bool, accepted);
        QCOMPARE(AppleSrpClient::derivePassword(iterations, u"pw"_s, u"s2k"_s, "salt").size(), accepted ? 32 : 0);
    }

    void publicKeyIsFreshAndInTheGroup()
    {
        AppleSrpClient first;
        AppleSrpClient second;
        const QByteArray a = first.generatePublicKey();
        QCOMPARE(first.getPublicKeyBytes(), a);
        // A comes without leading zero bytes, so demanding exactly 256 would fail now and then. A
        // size of 200 or less would take 56 leading zero bytes, which chance does not produce.
        QVERIFY(a.size() <= 256 && a.size() > 200);
        QVERIFY(a != second.generatePublicKey());
    }

    void serverAcceptsProofs_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("salt");
        const QByteArray salt = QByteArray::fromHex("9c1d0b5e6f70a1b2c3d4e5f60718293a");
        QTest::newRow("ASCII, s2k") << u"someone@example.com"_s << u"correct horse"_s << u"s2k"_s << salt;
        QTest::newRow("ASCII, s2k_fo") << u"someone@example.com"_s << u"correct horse"_s << u"s2k_fo"_s << salt;
        // The password mixes characters of one, two, three and four UTF-8 bytes; the last is a
        // surrogate pair in UTF-16.
        QTest::newRow("non-ASCII password")
            << u"someone@example.com"_s << u"Pässwörd \u4e41\U0001F600"_s << u"s2k"_s << salt;
        QTest::newRow("non-ASCII account name") << u"jörg@example.de"_s << u"pw"_s << u"s2k_fo"_s << salt;
        // A salt passed through a big number and back in minimal form would shrink from 16 bytes
        // to 15 and change the derived key.
        QTest::newRow("salt with a leading zero byte") << u"someone@example.com"_s << u"correct horse"_s << u"s2k"_s
                                                       << QByteArray::fromHex("00a1b2c3d4e5f60718293a4b5c6d7e8f");
    }

    void serverAcceptsProofs()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, protocol);
        QFETCH(QByteArray, salt);
        AppleSrpClient client;
        QVERIFY(!client.generatePublicKey().isEmpty());
        exchange(client, user, password, password, protocol, salt, true);
    }

    void serverRefusesWrongPassword()
    {
        AppleSrpClient client;
        client.generatePublicKey();
        exchange(client, u"someone@example.com"_s, u"right"_s, u"wrong"_s, u"s2k"_s, "0123456789abcdef", false);
    }

    void shortPublicValueStillAgrees()
    {
        // Once in 256 keys A has a zero first byte: u hashes it padded, M1 and M2 its minimal bytes.
        AppleSrpClient client;
        bool found = false;
        // The loop has to stop at the first short key, since exchange reads back the one the
        // client holds. At one in 256, all 5000 attempts miss about three times in a billion.
        for (int attempt = 0; attempt < 5000 && !found; ++attempt)
            found = client.generatePublicKey().size() < 256;
        QVERIFY(found);
        exchange(client, u"someone@example.com"_s, u"pw"_s, u"pw"_s, u"s2k"_s, "0123456789abcdef", true);
    }

    // Each row is zero modulo N, which SRP-6a requires a client to reject. Comparing B with just 0
    // and N would let 2N and 7N through.
    void unusableChallengeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("serverPublic");
        QTest::newRow("B = 0") << QByteArray(1, '\0');
        QTest::newRow("B = N") << groupPrimeBytes(1);
        QTest::newRow("B = 2N") << groupPrimeBytes(2);
        QTest::newRow("B = 7N") << groupPrimeBytes(7);
    }

    void unusableChallengeIsRefused()
    {
        QFETCH(QByteArray, serverPublic);
        AppleSrpClient client;
        // With a key pair in place, the refusal has to come from B and not from the missing key
        // tested below.
        client.generatePublicKey();
        const QByteArray key = AppleSrpClient::derivePassword(1, u"pw"_s, u"s2k"_s, "salt");
        QVERIFY(!client.processChallenge(key, "salt", serverPublic, u"a@b.c"_s));
    }

    void challengeBeforePublicKeyIsRefused()
    {
        AppleSrpClient client;
        // The key has the right length and B is 5, not a multiple of N, so the missing public key
        // is what must cause the refusal.
        QVERIFY(!client.processChallenge(QByteArray(32, 'k'), "salt", QByteArray(1, '\x05'), u"a@b.c"_s));
    }
};

// The guiless main runs the tests under QCoreApplication, so no display is needed. The moc file is
// included after the class because Q_OBJECT is used in a .cpp file and the generated code needs
// the full definition.
QTEST_GUILESS_MAIN(tst_AppleSrp)
#include "tst_AppleSrp.moc"
