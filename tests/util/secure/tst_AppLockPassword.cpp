/*
 * Checks the text form in which a lock password is stored: hash() builds it, isHashed() recognises
 * it and verify() compares an input with it. A stored value that is not a digest is compared as
 * plain text.
 */
#include "util/secure/AppLockPassword.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_AppLockPassword : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hashVerifies()
    {
        // The iteration count is passed in and kept in the result; without it, hash() uses 310000,
        // as checked below.
        const QString stored = AppLockPassword::hash(u"pässword 1"_s, 1000);
        QVERIFY(AppLockPassword::isHashed(stored));
        QVERIFY(!stored.contains(u"pässword"_s));
        QVERIFY(AppLockPassword::verify(u"pässword 1"_s, stored));
        QVERIFY(!AppLockPassword::verify(u"pässword 2"_s, stored));
        QVERIFY(!AppLockPassword::verify(QString(), stored));
        // Salted: the same password gives another digest each time.
        QVERIFY(stored != AppLockPassword::hash(u"pässword 1"_s, 1000));
        QVERIFY(AppLockPassword::hash(u"x"_s).startsWith(u"pbkdf2_sha256$310000$"_s));
    }

    void plainValueOfOlderVersion()
    {
        QVERIFY(!AppLockPassword::isHashed(u"secret"_s));
        QVERIFY(AppLockPassword::verify(u"secret"_s, u"secret"_s));
        QVERIFY(!AppLockPassword::verify(u"Secret"_s, u"secret"_s));
        // An empty stored value matches nothing, not even an empty input.
        QVERIFY(!AppLockPassword::verify(QString(), QString()));
    }

    void damagedDigestMatchesNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("parts missing") << u"pbkdf2_sha256$1000$c2FsdA=="_s;
        QTest::newRow("bad count") << u"pbkdf2_sha256$x$c2FsdA==$AAAA"_s;
        QTest::newRow("huge count") << u"pbkdf2_sha256$999999999$c2FsdA==$AAAA"_s;
        // Four Base64 characters hold three bytes, where SHA-256 gives 32.
        QTest::newRow("short digest") << u"pbkdf2_sha256$1000$c2FsdA==$AAAA"_s;
    }

    void damagedDigestMatchesNothing()
    {
        QFETCH(QString, stored);
        QVERIFY(!AppLockPassword::verify(u"pbkdf2_sha256"_s, stored));
        // A damaged digest must not fall back to plain comparison, where it would equal itself.
        QVERIFY(!AppLockPassword::verify(stored, stored));
    }
};

QTEST_GUILESS_MAIN(tst_AppLockPassword)
#include "tst_AppLockPassword.moc"
