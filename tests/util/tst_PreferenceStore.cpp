#include "support/TestDir.h"
#include "util/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QFileDevice::Permissions othersMask
    = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// A rewrite of the store replaces its file (written beside it, then renamed over it): a new file number.
ino_t fileNumber(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}
} // namespace

class tst_PreferenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fileIsOwnerOnlyAndStaysSo()
    {
        TestDir dir;
        const QString file = dir.filePath(u"config/Vantrel/Vantrel.ini"_s);
        auto store = PreferenceStore::open(file);
        QCOMPARE(QFile::permissions(file) & othersMask, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(PreferenceStore::write(*store, u"vtrel.smtpHost"_s, u"mail"_s));
        QVERIFY(PreferenceStore::remove(*store, u"vtrel.smtpHost"_s));
        QVERIFY(PreferenceStore::write(*store, u"vtrel.smtpPort"_s, 25));
        QCOMPARE(QFile::permissions(file) & othersMask, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"vtrel.smtpPort"_s).toInt(), 25);
    }

    // A value the file already holds (also as the text the file keeps it as) leaves the file as it is;
    // any other value, a missing key, or one differing value among several rewrites it.
    void unchangedValuesLeaveTheFile_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same text") << QVariant(u"mail"_s) << QVariant(u"mail"_s) << false;
        QTest::newRow("same number") << QVariant(25) << QVariant(25) << false;
        QTest::newRow("same flag") << QVariant(true) << QVariant(true) << false;
        QTest::newRow("number kept as its text") << QVariant(u"25"_s) << QVariant(25) << false;
        QTest::newRow("same list") << QVariant(QStringList { u"a"_s, u"b"_s })
                                   << QVariant(QStringList { u"a"_s, u"b"_s }) << false;
        QTest::newRow("other text") << QVariant(u"mail"_s) << QVariant(u"Mail"_s) << true;
        QTest::newRow("other number") << QVariant(25) << QVariant(26) << true;
        QTest::newRow("other flag as text") << QVariant(u"true"_s) << QVariant(false) << true;
        QTest::newRow("number against a text") << QVariant(u"25 "_s) << QVariant(25) << true;
        QTest::newRow("missing") << QVariant() << QVariant(u"x"_s) << true;
    }

    void unchangedValuesLeaveTheFile()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, written);
        QFETCH(bool, rewritten);
        TestDir dir;
        const QString file = dir.filePath(u"prefs.ini"_s);
        auto store = PreferenceStore::open(file);
        QVERIFY(PreferenceStore::write(*store, u"other"_s, 1));
        if (stored.isValid())
            QVERIFY(PreferenceStore::write(*store, u"key"_s, stored));
        const ino_t before = fileNumber(file);
        QVERIFY(before != 0);
        QVERIFY(PreferenceStore::write(*store, u"key"_s, written));
        QCOMPARE(fileNumber(file) != before, rewritten);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"key"_s).toString(), written.toString());

        // Several values: one differing value rewrites the file with all of them.
        const ino_t beforeBoth = fileNumber(file);
        QVERIFY(PreferenceStore::write(*store, { { u"key"_s, written }, { u"other"_s, 1 } }));
        QCOMPARE(fileNumber(file), beforeBoth);
        QVERIFY(PreferenceStore::write(*store, { { u"key"_s, written }, { u"other"_s, 2 } }));
        QVERIFY(fileNumber(file) != beforeBoth);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"other"_s).toInt(), 2);
    }

    // Another process's change reaches the file: writing the value this process saw last still writes.
    void valueChangedByAnotherWriterIsWrittenAgain()
    {
        TestDir dir;
        const QString file = dir.filePath(u"prefs.ini"_s);
        auto store = PreferenceStore::open(file);
        QVERIFY(PreferenceStore::write(*store, u"serverPort"_s, 5000));
        // What another process leaves: the file replaced behind this process's back.
        {
            QFile other(file);
            QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("[General]\nserverPort=6000\n");
        }
        QVERIFY(PreferenceStore::write(*store, u"serverPort"_s, 5000));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"serverPort"_s).toInt(), 5000);
    }

    // QSettings remembers its first error for ever; each write must tell about itself.
    void eachWriteReportsItsOwnOutcome()
    {
        TestDir dir;
        const QString file = dir.filePath(u"prefs.ini"_s);
        auto store = PreferenceStore::open(file);
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        QVERIFY(!PreferenceStore::write(*store, u"a"_s, 1));
        QVERIFY(QDir().rmdir(file));
        QVERIFY(PreferenceStore::write(*store, u"b"_s, 2));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"b"_s).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_PreferenceStore)
#include "tst_PreferenceStore.moc"
