/*
 * Checks how secrets are encrypted into a settings file and where the salt and device id behind
 * their key are kept. _initialize() has to run before entries are used: it takes the material from
 * the credential store, creates it, falls back to the file, or reports the key as unavailable.
 * Tests reach the same data from three sides: through the storage's methods, as raw "secure_"
 * values in the file, and with the detail functions that derive keys and encrypt. A restart is
 * played by a second storage object over the same file and credentials. The application log is
 * shared by the whole process, so it is cleared before each test.
 */
#include "support/FakeCredentialStore.h"
#include "support/FileWitness.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"
#include "util/secure/SecureSharedPreferencesDetail.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed material; the expected values were computed with Python's hashlib and the cryptography
// package (AES-256-CTR over the PKCS#7-padded text).
const QString fixedSalt = u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="_s;
// Fixed so that the derived key does not depend on the user or computer running the test.
const QString fixedDeviceId = u"desktop_alice_workstation_qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqo="_s;
// The key _deriveKey() must give for the two values above: 64 hex digits, so the 32 bytes that
// AES-256 needs.
const QByteArray fixedKeyHex = "bdc9b71c7b62a6d14e3aee25b1de61b0704fdcfa497e34af53fca6d028a7db1d";

// One preference file with its credential store and an opened secure storage over both.
struct SecureFixture
{
    // Only the file is opened here; secure stays null until open(). That gap lets a test fill the
    // credential store or switch it off before the key material is looked up.
    explicit SecureFixture(const QString &file)
        : preferences(PreferenceStore::open(file))
    {
    }

    // True means that the initialisation finished, not that a key was found: a start without its
    // material finishes as well. Tests that care ask isKeyUnavailable() or keyInCredentialStore()
    // afterwards.
    bool open()
    {
        secure = std::make_unique<SecureSharedPreferences>(*preferences, credentials);
        return runTask(securestorage::detail::_initialize(*secure), 10000).has_value();
    }

    // value() unwraps the result of the task. The optional inside it stays empty both for a
    // missing entry and for one that cannot be decrypted.
    std::optional<QString> get(const QString &name) { return runTask(secure->getString(name)).value(); }
    bool set(const QString &name, const QString &text) { return runTask(secure->setString(name, text)).value(); }
    // Reads the encrypted text straight from the file, past the secure storage, so a test can tell
    // a rewritten entry from an untouched one. A missing entry gives an empty string.
    QString stored(const QString &name) const { return preferences->value(u"secure_"_s + name).toString(); }

    // secure works on the two members above it, so it has to stay the last one and be destroyed
    // first.
    std::unique_ptr<QSettings> preferences;
    FakeCredentialStore credentials;
    std::unique_ptr<SecureSharedPreferences> secure;
};

// The level must match exactly, while part may stand anywhere in the message. Entries from every
// earlier start in the same test count too, so tests clear the log before a start whose warnings
// they check.
bool logHas(const QString &level, const QString &part)
{
    const auto entries = AppLogger::instance().entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const AppLogEntry &e) { return e.level == level && e.message.contains(part); });
}

} // namespace

class tst_SecureSharedPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points the standard locations at separate directories, away from the user's own
    // files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and again for each data row.
    void init() { AppLogger::instance().clear(); }

    void knownVector_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("iv");
        // The IV is given so that the result can be compared; an ordinary write picks its own.
        QTest::addColumn<QString>("expected");
        // The 14 characters take 16 bytes in UTF-8, as two of them need two bytes each. That is
        // already a whole block, so PKCS#7 adds another 16 and the ciphertext has 32 bytes.
        QTest::newRow("short text with non-ASCII letters")
            << u"Grüße, rclone!"_s << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
            << u"QUFFQ0F3UUZCZ2NJQ1FvTERBME9Edz09Okt3V2Q1YWU5UjdGTnFKbTRRai9zU09DemcwZHJ5K1FVM1Z3WEtlUTFRU1E9"_s;
        // A whole number of blocks gets a full block of padding; the counter wraps past all ones.
        QTest::newRow("two full blocks, counter wraps")
            << u"0123456789abcdef0123456789abcdef"_s << QByteArray(16, char(0xff))
            << u"Ly8vLy8vLy8vLy8vLy8vLy8vLy8vdz09Onk5RFlwcjVYQm1HZkhhQzJpdlF5OFJPSHBnc2FpaThJZEhpL2tKQzd6SXdMMXdoeXdHSENWVHVuSFEvZUlVS1U="_s;
    }

    void knownVector()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, iv);
        QFETCH(QString, expected);
        const QByteArray key = securestorage::detail::_deriveKey(fixedDeviceId, fixedSalt);
        // Comparing the key first separates a changed derivation from a changed encryption. Either
        // one would make entries in existing files unreadable.
        QCOMPARE(key.toHex(), fixedKeyHex);
        QCOMPARE(securestorage::detail::_encryptWith(key, text, iv), expected);
        // _decrypt() is given no IV because the stored text carries it in front of the ciphertext.
        QCOMPARE(securestorage::detail::_decrypt(expected, key), text);
    }

    void keyMaterialComesFromTheCredentialStore()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        // Both entries exist before open(), so the initialisation must take them as they are
        // instead of making new ones.
        f.credentials.entries.insert(SecureSharedPreferences::_saltKey, fixedSalt);
        f.credentials.entries.insert(SecureSharedPreferences::_deviceIdKey, fixedDeviceId);
        QVERIFY(f.open());
        QVERIFY(f.secure->keyInCredentialStore());
        QVERIFY(f.set(u"vtrel.smtpPassword"_s, u"hunter2"_s));

        const QByteArray key = QByteArray::fromHex(fixedKeyHex);
        // Decrypting with the precomputed key proves that the entry was written under the material
        // from the credential store.
        QCOMPARE(securestorage::detail::_decrypt(f.stored(u"vtrel.smtpPassword"_s), key), u"hunter2"_s);
        QVERIFY(!f.preferences->contains(SecureSharedPreferences::_saltKey));
        QVERIFY(!f.preferences->contains(SecureSharedPreferences::_deviceIdKey));
        QVERIFY(!logHas(u"warning"_s, u"credential store"_s));
    }

    void freshStoreMakesMaterialInTheCredentialStore()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        // 32 bytes in Base64 make 11 groups of four characters, so 44.
        QCOMPARE(f.credentials.entries.value(SecureSharedPreferences::_saltKey).size(), 44);
        QVERIFY(f.credentials.entries.value(SecureSharedPreferences::_deviceIdKey)
                    .startsWith(securestorage::detail::_buildStableDeviceIdentifierBase() + u'_'));
        // The file only records where the material lives.
        QCOMPARE(f.preferences->allKeys(), QStringList { SecureSharedPreferences::keyInCredentialStoreKey });
    }

    void roundTripAndFreshIv()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        QVERIFY(f.set(u"token"_s, u"abc"_s));
        const QString first = f.stored(u"token"_s);
        // The same text under another name is encrypted with an IV of its own.
        QVERIFY(f.set(u"other"_s, u"abc"_s));
        const QString second = f.stored(u"other"_s);
        QVERIFY(first != second);
        // Derived here from the stored material, so the two entries are checked without the
        // storage's own reading path.
        const QByteArray key
            = securestorage::detail::_deriveKey(f.credentials.entries.value(SecureSharedPreferences::_deviceIdKey),
                                                f.credentials.entries.value(SecureSharedPreferences::_saltKey));
        QCOMPARE(securestorage::detail::_decrypt(first, key), u"abc"_s);
        QCOMPARE(securestorage::detail::_decrypt(second, key), u"abc"_s);
        QCOMPARE(f.get(u"token"_s), u"abc"_s);

        // Setting the text it holds keeps the entry and leaves the file as it is; another text replaces it.
        {
            const FileWitness unchanged(dir.filePath(u"prefs.ini"_s));
            QVERIFY(unchanged.isValid());
            QVERIFY(f.set(u"token"_s, u"abc"_s));
            // Each encryption draws a new IV, so an identical stored text means that nothing was
            // encrypted again.
            QCOMPARE(f.stored(u"token"_s), first);
            QVERIFY(!unchanged.replaced());
            QVERIFY(f.set(u"other"_s, u"abd"_s));
            QVERIFY(f.stored(u"other"_s) != second);
            QVERIFY(unchanged.replaced());
            QCOMPARE(f.get(u"other"_s), u"abd"_s);
        }

        // Another opening over the same file and credential store reads the same entry.
        auto again = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*again)));
        QCOMPARE(runTask(again->getString(u"token"_s)).value(), u"abc"_s);

        // The empty text removes the entry.
        QVERIFY(f.set(u"token"_s, QString()));
        QCOMPARE(f.get(u"token"_s), std::nullopt);
        // getKeys() gives the names without the "secure_" prefix under which they stand in the
        // file.
        QVERIFY(!runTask(f.secure->getKeys()).value().contains(u"token"_s));
    }

    void getBool_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected"); // -1 nothing, 0 false, 1 true
        QTest::newRow("TRUE in capitals") << u"TRUE"_s << 1;
        QTest::newRow("true") << u"true"_s << 1;
        // An entry that exists but does not say "true", in whatever case, reads as false; only a
        // missing one reads as nothing.
        QTest::newRow("yes") << u"yes"_s << 0;
        QTest::newRow("missing") << QString() << -1;
    }

    void getBool()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        if (!stored.isEmpty())
            QVERIFY(f.set(u"vtrel.appLockEnabled"_s, stored));
        const auto value = runTask(f.secure->getBool(u"vtrel.appLockEnabled"_s)).value();
        // Folds the three outcomes into one number, so an empty optional is not mistaken for
        // false.
        QCOMPARE(value.has_value() ? int(*value) : -1, expected);
    }

    void legacyEntries_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("today") << 0 << true;
        QTest::newRow("10 days old") << 10 << true;
        // The limit is inclusive: ages 0 to 30 give 31 dated keys to try, and an age of 31 falls
        // just outside.
        QTest::newRow("30 days old") << 30 << true;
        QTest::newRow("31 days old") << 31 << false;
        QTest::newRow("40 days old") << 40 << false;
    }

    void legacyEntries()
    {
        QFETCH(int, daysAgo);
        QFETCH(bool, recovered);
        // A fixed clock keeps midnight from passing between writing and reading, which would shift
        // every age by a day and break the rows at the limit.
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(0, 30)));
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        const QString salt = f.credentials.entries.value(SecureSharedPreferences::_saltKey);
        const QByteArray currentKey = securestorage::detail::_deriveKey(
            f.credentials.entries.value(SecureSharedPreferences::_deviceIdKey), salt);

        const QDate written = clock->now().date().addDays(-daysAgo);
        // A dated key differs from the current one only in the device identifier; the salt is the
        // same. Reading such entries therefore depends on the salt being kept.
        const QByteArray datedKey
            = securestorage::detail::_deriveKey(securestorage::detail::_buildLegacyDeviceIdentifier(written), salt);
        const QString legacy = securestorage::detail::_encryptWith(datedKey, u"old secret"_s, QByteArray(16, 'x'));
        // Written past the secure storage, because set() would encrypt under the current key.
        f.preferences->setValue(u"secure_old"_s, legacy);

        if (recovered) {
            QCOMPARE(f.get(u"old"_s), u"old secret"_s);
            // Rewritten under the current key: a second read needs no dated key.
            QVERIFY(f.stored(u"old"_s) != legacy);
            QCOMPARE(securestorage::detail::_decrypt(f.stored(u"old"_s), currentKey), u"old secret"_s);
        } else {
            QCOMPARE(f.get(u"old"_s), std::nullopt);
            // An entry that no key opens is left as it is, so a failed read destroys nothing.
            QCOMPARE(f.stored(u"old"_s), legacy);
        }
    }

    // Counter mode has no integrity check: without a strict decoding about one wrong key in 256
    // "decrypts" to text, and with 31 dated keys tried per entry a good share of stale entries
    // would come back as garbage and be written over with it.
    void staleEntriesNeverReadAsGarbage()
    {
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        const QString salt = f.credentials.entries.value(SecureSharedPreferences::_saltKey);
        // This day lies 40 days before the clock's, beyond the 30 that are tried, so none of the
        // dated keys is the right one.
        const QByteArray staleKey = securestorage::detail::_deriveKey(
            securestorage::detail::_buildLegacyDeviceIdentifier(QDate(2026, 1, 24)), salt);
        // 64 entries with 31 dated keys each make 1984 wrong attempts. At one in 256, a lax
        // decoding would let about eight through, enough for this test to notice.
        for (int i = 0; i < 64; ++i) {
            // The number has 16 digits for every i used here, which gives a distinct IV of exactly
            // 16 bytes per entry.
            const QByteArray iv = QByteArray::number(1000000000000000LL + i);
            f.preferences->setValue(u"secure_stale%1"_s.arg(i),
                                    securestorage::detail::_encryptWith(staleKey, u"pw%1"_s.arg(i), iv));
        }
        for (int i = 0; i < 64; ++i)
            QCOMPARE(f.get(u"stale%1"_s.arg(i)), std::nullopt);
    }

    void malformedEntries_data()
    {
        QTest::addColumn<QString>("stored");
        // Adds the outer Base64 layer. A sound entry is the Base64 of "IV:ciphertext", with both
        // parts in Base64 themselves, so each wrapped row gets past the outer layer and fails at
        // the inner step it is named after.
        const auto b64 = [](const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); };
        const QString iv = QString::fromLatin1(QByteArray(16, 'i').toBase64());
        const QString block = QString::fromLatin1(QByteArray(16, 'c').toBase64());
        QTest::newRow("not Base64") << u"**not base64**"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("no colon") << b64(iv + block);
        QTest::newRow("two colons") << b64(iv + u':' + block + u':' + block);
        QTest::newRow("parts not Base64") << b64(u"@@:##"_s);
        QTest::newRow("short IV") << b64(QString::fromLatin1(QByteArray(8, 'i').toBase64()) + u':' + block);
        // PKCS#7 always pads to whole blocks of 16 bytes, so a ciphertext of 15 cannot be genuine.
        // An empty one cannot either, since even an empty text is padded to one block.
        QTest::newRow("ragged ciphertext") << b64(iv + u':' + QString::fromLatin1(QByteArray(15, 'c').toBase64()));
        QTest::newRow("empty ciphertext") << b64(iv + u':');
        // The one row whose form is entirely right; only the decrypted bytes can show that the key
        // is wrong.
        QTest::newRow("other key") << securestorage::detail::_encryptWith(QByteArray(32, 'k'), u"someone else's"_s,
                                                                          QByteArray(16, 'v'));
    }

    void malformedEntries()
    {
        QFETCH(QString, stored);
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        f.preferences->setValue(u"secure_bad"_s, stored);
        QCOMPARE(f.get(u"bad"_s), std::nullopt);
        // Left where it is, neither removed nor rewritten.
        QVERIFY(f.preferences->contains(u"secure_bad"_s));
        // In the "empty" row a removed entry would read as an empty string here too, which is why
        // contains() is asked first.
        QCOMPARE(f.stored(u"bad"_s), stored);
    }

    void clearKeepsMaterialAndPlainSettings()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        f.credentials.available = false; // material in the file, where clear() could reach it
        QVERIFY(f.open());
        QVERIFY(f.set(u"a"_s, u"1"_s));
        QVERIFY(f.set(u"icloud_session"_s, u"{}"_s));
        f.preferences->setValue(u"vtrel.smtpHost"_s, u"mail.example.org"_s);

        // Neither the key material nor the plain setting may show up among the secure names,
        // although all of them are in the same file.
        QCOMPARE(runTask(f.secure->getKeys()).value(), (QSet<QString> { u"a"_s, u"icloud_session"_s }));
        QVERIFY(runTask(f.secure->clear()).value());
        QVERIFY(runTask(f.secure->getKeys()).value().isEmpty());
        QVERIFY(f.preferences->contains(SecureSharedPreferences::_saltKey));
        QVERIFY(f.preferences->contains(SecureSharedPreferences::_deviceIdKey));
        QCOMPARE(f.preferences->value(u"vtrel.smtpHost"_s).toString(), u"mail.example.org"_s);

        // The open storage goes on using its key after clear(). The entry is readable at the next
        // start only because the material in the file survived.
        QVERIFY(f.set(u"b"_s, u"2"_s));
        auto again = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*again)));
        QCOMPARE(runTask(again->getString(u"b"_s)).value(), u"2"_s);
    }

    void withoutCredentialStoreTheFileKeepsTheMaterial()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        f.credentials.available = false;
        QVERIFY(f.open());
        QVERIFY(!f.secure->keyInCredentialStore());
        QVERIFY(logHas(u"warning"_s, u"The system credential store is not available"_s));
        QCOMPARE(f.preferences->value(SecureSharedPreferences::_saltKey).toString().size(), 44);
        QVERIFY(f.set(u"pw"_s, u"s3cret"_s));

        // Once a credential store answers, the material moves there and leaves the file.
        f.credentials.available = true;
        // The first start logged its warning, which would otherwise make the last check of this
        // test fail.
        AppLogger::instance().clear();
        auto later = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*later)));
        QVERIFY(later->keyInCredentialStore());
        QVERIFY(!f.preferences->contains(SecureSharedPreferences::_saltKey));
        QVERIFY(!f.preferences->contains(SecureSharedPreferences::_deviceIdKey));
        // The material is moved, not made anew, so an entry written before the move still opens
        // with the same key.
        QCOMPARE(runTask(later->getString(u"pw"_s)).value(), u"s3cret"_s);
        QVERIFY(!logHas(u"warning"_s, u"credential store"_s));
    }

    void credentialStoreThatRefusesWritesFallsBack()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        // The store is there but does not keep the new material. The initialisation has to notice
        // this and put the material in the file, or the key would be lost with this run.
        f.credentials.refuseWrites = true;
        QVERIFY(f.open());
        QVERIFY(!f.secure->keyInCredentialStore());
        QVERIFY(logHas(u"warning"_s, u"credential store is not available"_s));
        QVERIFY(f.preferences->contains(SecureSharedPreferences::_saltKey));
        QVERIFY(f.set(u"pw"_s, u"x"_s));
        QCOMPARE(f.get(u"pw"_s), u"x"_s);
    }

    // A file written before it recorded where the material lives: a run without the credential
    // store writes under in-file material; when the store is back, those entries are still read (and
    // rewritten under the store's key), as are the older ones.
    void entriesOfARunWithoutTheStoreStayReadable()
    {
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        QVERIFY(f.set(u"before"_s, u"one"_s));
        // With the record in place, the next start would refuse to make new material. Without it,
        // the file looks as if no credential store had ever been used.
        QVERIFY(PreferenceStore::remove(*f.preferences, SecureSharedPreferences::keyInCredentialStoreKey));

        f.credentials.available = false;
        auto offline = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*offline)));
        // Written under new material in the file, so from here on two sets exist: the store's for
        // "before" and the file's for "during".
        QVERIFY(runTask(offline->setString(u"during"_s, u"two"_s)).value());

        f.credentials.available = true;
        auto online = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*online)));
        QCOMPARE(runTask(online->getString(u"before"_s)).value(), u"one"_s);
        // This read also rewrites the entry under the store's key, so the check of the stored text
        // below has to come after it.
        QCOMPARE(runTask(online->getString(u"during"_s)).value(), u"two"_s);
        const QByteArray storeKey
            = securestorage::detail::_deriveKey(f.credentials.entries.value(SecureSharedPreferences::_deviceIdKey),
                                                f.credentials.entries.value(SecureSharedPreferences::_saltKey));
        QCOMPARE(securestorage::detail::_decrypt(f.stored(u"during"_s), storeKey), u"two"_s);
    }

    // Once the material lives in the credential store, a start where the store does not give it
    // (locked keyring, time-out, an entry gone) must not mint new material: that would leave every
    // earlier secret unreadable, and could later replace the real material in the store.
    void storeWithoutTheMaterialMintsNothing_data()
    {
        QTest::addColumn<QString>("missing"); // what the store lacks in the second run
        QTest::newRow("store does not answer") << QString();
        QTest::newRow("salt not found") << SecureSharedPreferences::_saltKey;
        QTest::newRow("device id not found") << SecureSharedPreferences::_deviceIdKey;
    }

    void storeWithoutTheMaterialMintsNothing()
    {
        QFETCH(QString, missing);
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        QVERIFY(f.open());
        QVERIFY(f.secure->keyInCredentialStore());
        QVERIFY(f.set(u"vtrel.smtpPassword"_s, u"hunter2"_s));
        QVERIFY(f.set(u"vtrel.telegramToken"_s, u"tg-token"_s));
        // Kept so that the store can later be given back exactly what it held.
        const QMap<QString, QString> material = f.credentials.entries;

        // Compares the raw bytes, so any change to the file shows, not just one to a known key.
        const auto fileText = [&] {
            QFile file(f.preferences->fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = fileText();

        // An empty cell makes the whole store fall silent. The other rows take away one entry of
        // the two, because half the material is as useless for deriving the key as none.
        if (missing.isEmpty())
            f.credentials.available = false;
        else
            f.credentials.entries.remove(missing);
        const QMap<QString, QString> brokenStore = f.credentials.entries;
        AppLogger::instance().clear();
        auto offline = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*offline)));
        QCOMPARE(fileText(), before);
        // The entry taken away must not have been replaced: a new salt or device id would give
        // another key and leave the stored entries unreadable.
        QCOMPARE(f.credentials.entries, brokenStore);
        QVERIFY(offline->isKeyUnavailable());
        QVERIFY(!offline->keyInCredentialStore());
        QVERIFY(logHas(u"warning"_s, u"did not give it"_s));

        QCOMPARE(runTask(offline->getString(u"vtrel.smtpPassword"_s)).value(), std::nullopt);
        QCOMPARE(runTask(offline->setString(u"vtrel.smtpPassword"_s, u"other"_s)).value(), false);
        // Setting an empty text means removal, so it is refused like remove(). The entry cannot be
        // read now but will be once the store answers again.
        QCOMPARE(runTask(offline->setString(u"vtrel.telegramToken"_s, QString())).value(), false);
        QCOMPARE(runTask(offline->remove(u"vtrel.telegramToken"_s)).value(), false);
        QCOMPARE(runTask(offline->setString(u"new"_s, u"x"_s)).value(), false);
        QVERIFY(logHas(u"warning"_s, u"Secure entry vtrel.smtpPassword not changed"_s));
        // The warning names the entry but must not reveal the secret it holds.
        QVERIFY(!logHas(u"warning"_s, u"hunter2"_s));
        // Names are stored unencrypted, so they can be listed without the key. The refused "new"
        // is not among them.
        QCOMPARE(runTask(offline->getKeys()).value(),
                 (QSet<QString> { u"vtrel.smtpPassword"_s, u"vtrel.telegramToken"_s }));
        QCOMPARE(fileText(), before);
        QCOMPARE(f.credentials.entries, brokenStore);

        f.credentials.available = true;
        f.credentials.entries = material;
        auto online = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*online)));
        QVERIFY(!online->isKeyUnavailable());
        // Both entries come back with their first values, which shows that none of the refused
        // calls had a delayed effect.
        QCOMPARE(runTask(online->getString(u"vtrel.smtpPassword"_s)).value(), u"hunter2"_s);
        QCOMPARE(runTask(online->getString(u"vtrel.telegramToken"_s)).value(), u"tg-token"_s);
        QCOMPARE(f.credentials.entries, material);
    }

    // Emptying the preference store while the application runs (its clearing switch) takes the
    // in-file material or the record of the store with it; what the run writes afterwards must still
    // be read with the same key at the next start, also when the store does not answer then.
    void entriesWrittenAfterClearingStayReadable_data()
    {
        QTest::addColumn<bool>("storeAnswers");
        QTest::newRow("material in the file") << false;
        QTest::newRow("material in the credential store") << true;
    }

    void entriesWrittenAfterClearingStayReadable()
    {
        QFETCH(bool, storeAnswers);
        TestDir dir;
        SecureFixture f(dir.filePath(u"prefs.ini"_s));
        f.credentials.available = storeAnswers;
        QVERIFY(f.open());
        QVERIFY(f.set(u"before"_s, u"gone"_s));

        // Cleared through QSettings and not through clear() of the secure storage, so the material
        // or its record goes along with the entries.
        f.preferences->clear();
        f.preferences->sync();
        // The open storage still holds its key and puts back what the next start needs to find it.
        // Without this step, "after" would be written under a key that the file no longer leads
        // to.
        QVERIFY(f.secure->restoreKeyRecord());
        QVERIFY(f.set(u"after"_s, u"kept"_s));

        auto next = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*next)));
        QCOMPARE(runTask(next->getString(u"after"_s)).value(), u"kept"_s);
        QCOMPARE(runTask(next->getString(u"before"_s)).value(), std::nullopt);

        // Only this row depends on the record. It makes a start without the store report the key
        // as unavailable instead of putting a new salt in the file.
        if (storeAnswers) {
            f.credentials.available = false;
            auto offline = std::make_unique<SecureSharedPreferences>(*f.preferences, f.credentials);
            QVERIFY(runTask(securestorage::detail::_initialize(*offline)));
            QVERIFY(offline->isKeyUnavailable());
            QVERIFY(!f.preferences->contains(SecureSharedPreferences::_saltKey));
        }
    }

    void failedWriteAnswersFalse()
    {
        TestDir dir;
        const QString file = dir.filePath(u"prefs.ini"_s);
        SecureFixture f(file);
        QVERIFY(f.open());
        // Needs the earlier open(), whose record of the credential store created the file.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file)); // the file cannot be rewritten, even by root
        QVERIFY(!f.set(u"pw"_s, u"x"_s));
    }

    void deviceIdentifier_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("computer");
        QTest::addColumn<QString>("stable");
        QTest::addColumn<QString>("dated");
        // The date is appended as year, month and day without leading zeros: 2024, 3 and 5 give
        // 202435. Padding the numbers would change the derived keys, and dated entries could no
        // longer be read.
        QTest::newRow("both set") << "bob"_ba
                                  << "PC1"_ba << u"desktop_bob_PC1"_s << u"desktop_bob_PC1_202435"_s;
        QTest::newRow("no user") << ""_ba
                                 << "PC1"_ba << u"desktop_unknown_PC1"_s << u"desktop_unknown_PC1_202435"_s;
        QTest::newRow("neither") << ""_ba
                                 << ""_ba << u"desktop_unknown_unknown"_s << u"desktop_unknown_unknown_202435"_s;
    }

    void deviceIdentifier()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, computer);
        QFETCH(QString, stable);
        QFETCH(QString, dated);
        // The variables belong to the whole process, so the tests that follow would see any change
        // left behind.
        const QByteArray oldUser = qgetenv("USERNAME");
        const QByteArray oldComputer = qgetenv("COMPUTERNAME");
        // An empty cell stands for a variable that is not set, and the identifier then says
        // "unknown" in its place.
        user.isEmpty() ? qunsetenv("USERNAME") : qputenv("USERNAME", user);
        computer.isEmpty() ? qunsetenv("COMPUTERNAME") : qputenv("COMPUTERNAME", computer);
        const QString gotStable = securestorage::detail::_buildStableDeviceIdentifierBase();
        const QString gotDated = securestorage::detail::_buildLegacyDeviceIdentifier(QDate(2024, 3, 5));
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would skip this.
        oldUser.isEmpty() ? qunsetenv("USERNAME") : qputenv("USERNAME", oldUser);
        oldComputer.isEmpty() ? qunsetenv("COMPUTERNAME") : qputenv("COMPUTERNAME", oldComputer);
        QCOMPARE(gotStable, stable);
        QCOMPARE(gotDated, dated);
    }
};

// The test needs no window system, so it runs on a QCoreApplication. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_SecureSharedPreferences)
#include "tst_SecureSharedPreferences.moc"
