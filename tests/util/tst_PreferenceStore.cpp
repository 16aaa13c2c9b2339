#include "support/TestDir.h"
#include "util/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QFileDevice::Permissions othersMask
    = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
}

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
