/*
 * Drives the AppLock functions over a settings file in a test directory and a fake credential
 * store, and checks both their answers and what they leave in storage. Each test builds its own
 * Stores, which initialises the secure storage before anything is written. AppLock works through
 * that storage, while the tests also read and write the same entries directly to set up a state or
 * to see the stored form. To play a later start, a test builds a second SecureSharedPreferences
 * over the same file and credentials.
 */
#include "support/FakeCredentialStore.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/PreferenceStore.h"
#include "util/secure/AppLock.h"
#include "util/secure/AppLockPassword.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The member order matters. preferences takes its path from dir, and secure works on preferences
// and credentials, so it is declared last and destroyed first. dir goes last, after QSettings has
// written any pending changes in its destructor.
struct Stores
{
    TestDir dir;
    std::unique_ptr<QSettings> preferences = PreferenceStore::open(dir.filePath(u"Vantrel.ini"_s));
    FakeCredentialStore credentials;
    std::unique_ptr<SecureSharedPreferences> secure;

    Stores()
    {
        secure = std::make_unique<SecureSharedPreferences>(*preferences, credentials);
        runTask(securestorage::detail::_initialize(*secure));
    }
    // The marker keeps a missing entry apart from an empty text and lets QCOMPARE print it.
    QString stored(const QString &key) { return runTask(secure->getString(key))->value_or(u"<absent>"_s); }
    void store(const QString &key, const QString &value) { runTask(secure->setString(key, value)); }
};

} // namespace

class tst_AppLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void active_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("active");
        QTest::newRow("on with password") << u"true"_s << u"pw"_s << true;
        QTest::newRow("on in capitals") << u"TRUE"_s << u"pw"_s << true;
        // Storing an empty text removes the entry, so QString() here means that no password is
        // stored, and in the last row that the switch is missing.
        QTest::newRow("on without password") << u"true"_s << QString() << false;
        QTest::newRow("off with password") << u"false"_s << u"pw"_s << false;
        QTest::newRow("absent") << QString() << u"pw"_s << false;
    }

    void active()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, password);
        QFETCH(bool, active);
        Stores s;
        s.store(AppLock::enabledKey, enabled);
        s.store(AppLock::passwordKey, password);
        QCOMPARE(*runTask(AppLock::isActive(s.secure.get())), active);
    }

    void storedLockHoldsADigest()
    {
        Stores s;
        QVERIFY(*runTask(AppLock::setPassword(s.secure.get(), u"open sesame"_s)));
        const QString stored = s.stored(AppLock::passwordKey);
        QVERIFY(AppLockPassword::isHashed(stored));
        QVERIFY(!stored.contains(u"open sesame"_s));
        QVERIFY(!s.preferences->allKeys().join(u' ').contains(u"open sesame"_s));

        QVERIFY(*runTask(AppLock::verifyPassword(s.secure.get(), u"open sesame"_s)));
        // The trailing space must count: input is compared as typed, without trimming.
        QVERIFY(!*runTask(AppLock::verifyPassword(s.secure.get(), u"open sesame "_s)));
        QVERIFY(!*runTask(AppLock::verifyPassword(s.secure.get(), QString())));

        // An empty password is a valid call that answers true and removes the entry instead of
        // storing a digest of nothing.
        QVERIFY(*runTask(AppLock::setPassword(s.secure.get(), QString())));
        QCOMPARE(s.stored(AppLock::passwordKey), u"<absent>"_s);
        // With no password stored, the empty input must still fail; it may not count as equal to
        // the missing entry.
        QVERIFY(!*runTask(AppLock::verifyPassword(s.secure.get(), QString())));
    }

    void plainPasswordCarriedOverAtFirstUnlock()
    {
        Stores s;
        // As an older version (or the settings page) stored it: the text itself.
        s.store(AppLock::passwordKey, u"hunter2"_s);
        QVERIFY(!*runTask(AppLock::verifyPassword(s.secure.get(), u"hunter3"_s)));
        // A wrong attempt must not trigger the conversion, or the text would be replaced before
        // anyone proved to know it.
        QCOMPARE(s.stored(AppLock::passwordKey), u"hunter2"_s);

        QVERIFY(*runTask(AppLock::verifyPassword(s.secure.get(), u"hunter2"_s)));
        const QString migrated = s.stored(AppLock::passwordKey);
        QVERIFY(AppLockPassword::isHashed(migrated));
        QVERIFY(*runTask(AppLock::verifyPassword(s.secure.get(), u"hunter2"_s)));
        // Once the entry is a digest, typing the digest itself must fail. This shows that the
        // plain text comparison no longer applies to it.
        QVERIFY(!*runTask(AppLock::verifyPassword(s.secure.get(), migrated)));
    }

    // A start whose secure storage has no key (credential store locked or not answering) cannot read
    // the lock's entries. Where the lock may be on it stays on: no password opens it, and the reset
    // still clears the way for a fresh start.
    void lockFailsClosedWithoutTheKey_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<bool>("active");
        QTest::newRow("lock on") << u"true"_s << true;
        // The stored "false" cannot be decrypted without the key, so the entry's presence decides
        // and the lock counts as on.
        QTest::newRow("switch stored as off") << u"false"_s << true;
        QTest::newRow("no lock stored") << QString() << false;
    }

    void lockFailsClosedWithoutTheKey()
    {
        QFETCH(QString, enabled);
        QFETCH(bool, active);
        Stores s;
        // The row without a lock stores neither entry. The file still records that the key lives
        // in the credential store, so the key is unavailable in that row too.
        if (!enabled.isEmpty()) {
            s.store(AppLock::enabledKey, enabled);
            QVERIFY(*runTask(AppLock::setPassword(s.secure.get(), u"open sesame"_s)));
        }

        s.credentials.available = false;
        auto locked = std::make_unique<SecureSharedPreferences>(*s.preferences, s.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*locked)));
        QVERIFY(locked->isKeyUnavailable());
        QCOMPARE(*runTask(AppLock::isActive(locked.get())), active);
        QVERIFY(!*runTask(AppLock::verifyPassword(locked.get(), u"open sesame"_s)));
        QVERIFY(!*runTask(AppLock::verifyPassword(locked.get(), QString())));

        // The credential store stays off from here on. The fresh start still gets a usable key,
        // because after the reset nothing ties the file to material it cannot reach.
        QVERIFY(*runTask(AppLock::eraseStores(s.preferences.get(), locked.get())));
        auto fresh = std::make_unique<SecureSharedPreferences>(*s.preferences, s.credentials);
        QVERIFY(runTask(securestorage::detail::_initialize(*fresh)));
        QVERIFY(!fresh->isKeyUnavailable());
        QCOMPARE(*runTask(AppLock::isActive(fresh.get())), false);
    }

    void eraseEmptiesBothStores()
    {
        Stores s;
        s.store(AppLock::enabledKey, u"true"_s);
        // This entry does not belong to the lock; the reset has to take every secure entry, not
        // just its own two.
        s.store(u"vtrel.webServerPassword"_s, u"pw"_s);
        PreferenceStore::write(*s.preferences, u"vtrel.themeMode"_s, u"dark"_s);
        PreferenceStore::write(*s.preferences, u"connections"_s, u"[]"_s);

        QVERIFY(*runTask(AppLock::eraseStores(s.preferences.get(), s.secure.get())));
        QVERIFY(runTask(s.secure->getKeys())->isEmpty());
        QSettings reader(s.preferences->fileName(), QSettings::IniFormat);
        const QStringList left = reader.allKeys();
        // Only these keys must be gone. Others may remain, and a failure prints what was left.
        QVERIFY2(std::none_of(left.begin(), left.end(),
                              [](const QString &k) { return k.startsWith(u"vtrel."_s) || k == u"connections"_s; }),
                 qPrintable(left.join(u", "_s)));
        QCOMPARE(*runTask(AppLock::isActive(s.secure.get())), false);
    }
};

QTEST_GUILESS_MAIN(tst_AppLock)
#include "tst_AppLock.moc"
