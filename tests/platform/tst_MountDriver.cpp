/*
 * Checks the detection of FUSE, macFUSE and FUSE-T with paths the test passes in, so that the
 * outcome of those cases does not hang on what the machine has installed. Each row describes a
 * folder layout; the test function builds it in a fresh TestDir, asks mountdriver about it and
 * compares the answer with the row's last column. The lookup by system name takes no paths and so
 * asks the running system, which limits what it can expect.
 */
#include "platform/MountDriver.h"
#include "support/TestDir.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The mount-driver test of each system, over folders of the test's own.
class tst_MountDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fuse_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("helper"); // the helper laid out on the search path; empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("present");
        QTest::newRow("fusermount3") << true << u"fusermount3"_s << true << true;
        QTest::newRow("fusermount") << true << u"fusermount"_s << true << true;
        QTest::newRow("no device") << false << u"fusermount3"_s << true << false;
        QTest::newRow("no helper") << true << QString() << true << false;
        QTest::newRow("helper not executable") << true << u"fusermount3"_s << false << false;
    }
    void fuse()
    {
        QFETCH(bool, device);
        QFETCH(QString, helper);
        QFETCH(bool, executable);
        QFETCH(bool, present);
        TestDir dir;
        const QString bin = dir.createDir(u"bin"_s);
        // With an empty name the bin folder still exists and is searched, but holds nothing.
        if (!helper.isEmpty()) {
            const QString path = dir.createFile(u"bin/"_s + helper, "#!/bin/sh\n");
            // The mode is set outright, so the two fusermount3 rows that have a device differ in
            // the owner's execute bit alone.
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
            if (executable)
                permissions |= QFile::ExeOwner;
            QVERIFY(QFile::setPermissions(path, permissions));
        }
        if (device)
            dir.createFile(u"fuse"_s);
        QCOMPARE(mountdriver::isFusePresent(dir.filePath(u"fuse"_s), { bin }), present);
    }

    void macFuse_data()
    {
        QTest::addColumn<QStringList>("libraries"); // files in the library folder; "<none>": no folder
        QTest::addColumn<bool>("fuseT");
        QTest::addColumn<bool>("installed");
        QTest::newRow("macFUSE library") << QStringList { u"libosxfuse.2.dylib"_s } << false << true;
        QTest::newRow("FUSE-T folder") << QStringList { u"libz.dylib"_s, u"libosxfuse.a"_s } << true << true;
        // A library with fuse in its name is not enough: libfuse.dylib must not be taken for
        // macFUSE.
        QTest::newRow("neither") << QStringList { u"libfuse.dylib"_s } << false << false;
        QTest::newRow("no library folder, FUSE-T folder") << QStringList { u"<none>"_s } << true << true;
        QTest::newRow("no library folder, no FUSE-T") << QStringList { u"<none>"_s } << false << false;
    }
    void macFuse()
    {
        QFETCH(QStringList, libraries);
        QFETCH(bool, fuseT);
        QFETCH(bool, installed);
        TestDir dir;
        // The marker leaves the lib folder uncreated, so the check is handed a path that does not
        // exist and must answer from the FUSE-T folder alone.
        if (libraries != QStringList { u"<none>"_s }) {
            dir.createDir(u"lib"_s);
            for (const QString &library : libraries)
                dir.createFile(u"lib/"_s + library);
        }
        if (fuseT)
            dir.createDir(u"fuse-t"_s);
        QCOMPARE(mountdriver::isMacFuseInstalled(dir.filePath(u"lib"_s), dir.filePath(u"fuse-t"_s)), installed);
    }

    void bySystem()
    {
        // Whether this machine has FUSE is unknown here, so the test asks for agreement between
        // the two functions and not for a fixed answer.
        QCOMPARE(mountdriver::isDriverInstalled(u"linux"_s), mountdriver::isFusePresent());
        QVERIFY(!mountdriver::isDriverInstalled(u"plan9"_s));
        QVERIFY(!mountdriver::isDriverInstalled(QString()));
#ifndef Q_OS_WIN
        QVERIFY(!mountdriver::isDriverInstalled(u"windows"_s));
#endif
    }
};

QTEST_GUILESS_MAIN(tst_MountDriver)
#include "tst_MountDriver.moc"
