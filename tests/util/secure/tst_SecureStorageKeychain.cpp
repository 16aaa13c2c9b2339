#include "model/SettingsState.h"
#include "support/FakeCredentialStore.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/secure/CredentialStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The secure storage over the real QtKeychain. CTest runs this program twice: inside a private
// D-Bus session with gnome-keyring as Secret Service (VANTREL_KEYCHAIN_EXPECT=secret-service), and
// with no D-Bus session at all (VANTREL_KEYCHAIN_EXPECT=none). Run by hand without that variable it
// skips, so it never reaches the keyring of the person running it.
class tst_SecureStorageKeychain : public QObject
{
    Q_OBJECT

    QString m_expect;

    bool expecting(const QString &mode) const { return m_expect == mode; }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool warned()
    {
        const auto entries = AppLogger::instance().entries();
        return std::any_of(entries.begin(), entries.end(), [](const AppLogEntry &e) {
            return e.level == u"warning"_s && e.message.contains(u"The system credential store is not available"_s);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_expect = qEnvironmentVariable("VANTREL_KEYCHAIN_EXPECT");
        if (m_expect.isEmpty())
            QSKIP("needs the environment that CTest sets up");
    }

    void init() { AppLogger::instance().clear(); }

    // The key lives in the keyring: the preference file copied alone to another home (whose keyring
    // does not hold it) opens nothing, while the owner's next start reads everything.
    void copiedFileCannotBeDecrypted()
    {
        if (!expecting(u"secret-service"_s))
            QSKIP("runs with a Secret Service");
        TestDir home;
        TestDir otherHome;
        const QString file = home.filePath(u"config/Vantrel/Vantrel.ini"_s);
        {
            KeychainCredentialStore keyring(u"VantrelTest"_s);
            auto preferences = PreferenceStore::open(file);
            SecureSharedPreferences secure(*preferences, keyring);
            QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
            QVERIFY(secure.keyInCredentialStore());
            QVERIFY(!warned());
            QVERIFY(runTask(secure.setString(u"vtrel.smtpPassword"_s, u"correct horse"_s)).value());
        }
        const QByteArray text = readAll(file);
        QVERIFY(text.contains("secure_vtrel.smtpPassword"));
        QVERIFY(!text.contains("secure_salt"));
        QVERIFY(!text.contains("secure_device_id"));
        QVERIFY(!text.contains("correct horse"));

        const QString copy = otherHome.filePath(u"config/Vantrel/Vantrel.ini"_s);
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(file, copy));
        {
            // Another user's keyring, which knows nothing of this file.
            KeychainCredentialStore otherKeyring(u"VantrelTestOtherHome"_s);
            auto preferences = PreferenceStore::open(copy);
            SecureSharedPreferences secure(*preferences, otherKeyring);
            QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
            QCOMPARE(runTask(secure.getString(u"vtrel.smtpPassword"_s)).value(), std::nullopt);
        }
        {
            // A machine with no credential store at all.
            FakeCredentialStore none;
            none.available = false;
            auto preferences = PreferenceStore::open(otherHome.filePath(u"again.ini"_s));
            QFile::remove(preferences->fileName());
            QVERIFY(QFile::copy(file, preferences->fileName()));
            preferences = PreferenceStore::open(otherHome.filePath(u"again.ini"_s));
            SecureSharedPreferences secure(*preferences, none);
            QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
            QCOMPARE(runTask(secure.getString(u"vtrel.smtpPassword"_s)).value(), std::nullopt);
        }
        {
            KeychainCredentialStore keyring(u"VantrelTest"_s);
            auto preferences = PreferenceStore::open(file);
            SecureSharedPreferences secure(*preferences, keyring);
            QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
            QCOMPARE(runTask(secure.getString(u"vtrel.smtpPassword"_s)).value(), u"correct horse"_s);
        }
    }

    // The rclone configuration password that an earlier version left in the keyring moves into the
    // secure storage and leaves the keyring.
    void configPasswordLeavesTheKeyring()
    {
        if (!expecting(u"secret-service"_s))
            QSKIP("runs with a Secret Service");
        TestDir home;
        KeychainCredentialStore keyring(u"VantrelTestMigration"_s);
        QCOMPARE(runTask(keyring.write(u"vtrel.rcloneConfigPassword"_s, u"cfg-pass"_s)).value(), CredentialStatus::Ok);
        auto preferences = PreferenceStore::open(home.filePath(u"Vantrel.ini"_s));
        SecureSharedPreferences secure(*preferences, keyring);
        QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));

        const auto state = runTask(SettingsState::createFromPreferences(preferences.get(), &secure), 20000);
        QVERIFY(state);
        QCOMPARE(state->rcloneConfigPassword, u"cfg-pass"_s);
        QCOMPARE(runTask(keyring.read(u"vtrel.rcloneConfigPassword"_s)).value().status, CredentialStatus::NotFound);
        QCOMPARE(runTask(secure.getString(u"vtrel.rcloneConfigPassword"_s)).value(), u"cfg-pass"_s);
    }

    // No D-Bus session, so no store that could answer: reads, writes and removals say "unavailable" without
    // the keychain's client libraries (libsecret and GLib's GIO) ever being loaded into the process, which
    // costs a start tens of milliseconds before its window.
    void withoutDBusNoKeychainClientIsLoaded()
    {
        if (!expecting(u"none"_s))
            QSKIP("runs without D-Bus");
        KeychainCredentialStore keyring(u"VantrelTest"_s);
        QCOMPARE(runTask(keyring.read(u"secure_salt"_s)).value().status, CredentialStatus::Unavailable);
        QCOMPARE(runTask(keyring.write(u"secure_salt"_s, u"salt"_s)).value(), CredentialStatus::Unavailable);
        QCOMPARE(runTask(keyring.remove(u"secure_salt"_s)).value(), CredentialStatus::Unavailable);
        const QByteArray maps = readAll(u"/proc/self/maps"_s);
        QVERIFY(!maps.isEmpty());
        QVERIFY2(!maps.contains("libsecret-1"), "the Secret Service client was loaded without a session bus");
        QVERIFY2(!maps.contains("libgio-2.0"), "GLib's GIO was loaded without a session bus");
    }

    // No D-Bus session: the store answers at once that it is not there, the key material falls back
    // into the preference file, the log says so, and secrets still round-trip across restarts.
    void withoutDBusTheFallbackIsLogged()
    {
        if (!expecting(u"none"_s))
            QSKIP("runs without D-Bus");
        TestDir home;
        const QString file = home.filePath(u"Vantrel.ini"_s);
        QElapsedTimer timer;
        timer.start();
        {
            KeychainCredentialStore keyring(u"VantrelTest"_s);
            QCOMPARE(runTask(keyring.read(u"anything"_s)).value().status, CredentialStatus::Unavailable);
            auto preferences = PreferenceStore::open(file);
            SecureSharedPreferences secure(*preferences, keyring);
            QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
            QVERIFY(!secure.keyInCredentialStore());
            QVERIFY(warned());
            QVERIFY(runTask(secure.setString(u"vtrel.webServerPassword"_s, u"web-pw"_s)).value());
        }
        QVERIFY2(timer.elapsed() < 4000, "a missing credential store must not cost a time-out");
        const QByteArray text = readAll(file);
        QVERIFY(text.contains("secure_salt"));
        QVERIFY(text.contains("secure_device_id"));
        QVERIFY(!text.contains("web-pw"));

        KeychainCredentialStore keyring(u"VantrelTest"_s);
        auto preferences = PreferenceStore::open(file);
        SecureSharedPreferences secure(*preferences, keyring);
        QVERIFY(runTask(securestorage::detail::_initialize(secure), 20000));
        QCOMPARE(runTask(secure.getString(u"vtrel.webServerPassword"_s)).value(), u"web-pw"_s);
    }
};

QTEST_GUILESS_MAIN(tst_SecureStorageKeychain)
#include "tst_SecureStorageKeychain.moc"
