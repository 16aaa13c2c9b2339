#include "platform/PackagedProgram.h"
#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Which program files a package owns, read from package file lists as dpkg keeps them: the file a path
// reaches decides, whichever route the list or the caller takes to it.
class tst_PackagedProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownedByWhatTheListsName_data()
    {
        // Below the test's folder: "usr/bin/tool" is a package's file, "bin" a link to "usr/bin" (a merged
        // system), "own/tool" a file of the same name that no list names, "links/tool" a link to the package's
        // file.
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("owned");
        QTest::newRow("the listed path") << u"usr/bin/tool"_s << true;
        QTest::newRow("another route to it") << u"bin/tool"_s << true;
        QTest::newRow("a link of one's own to it") << u"links/tool"_s << true;
        QTest::newRow("a file of the same name no list names") << u"own/tool"_s << false;
        QTest::newRow("a folder the list names") << u"usr/bin"_s << false;
        QTest::newRow("nothing there") << u"usr/bin/gone"_s << false;
    }

    void ownedByWhatTheListsName()
    {
        QFETCH(QString, program);
        QFETCH(bool, owned);
        TestDir dir;
        const QString root = dir.path();
        dir.createFile(u"usr/bin/tool"_s, "#!/bin/sh\n");
        QVERIFY(!dir.createLink(u"bin"_s, root + u"/usr/bin"_s).isEmpty());
        QVERIFY(!dir.createLink(u"links/tool"_s, root + u"/usr/bin/tool"_s).isEmpty());
        dir.createFile(u"own/tool"_s, "#!/bin/sh\n");
        dir.createFile(
            u"info/tool.list"_s,
            (u"/.\n"_s + root + u"/usr\n"_s + root + u"/usr/bin\n"_s + root + u"/usr/bin/tool\n"_s).toUtf8());
        dir.createFile(u"info/other.list"_s, (root + u"/usr/bin/gone\n"_s).toUtf8());
        dir.createFile(u"info/tool.md5sums"_s, "0123  own/tool\n");
        QCOMPARE(platform::isOwnedBySystemPackage(dir.filePath(program), dir.filePath(u"info"_s)), owned);
    }

    void replaceableWhereItsFolderIsWritable()
    {
        TestDir dir;
        const QString program = dir.createFile(u"bin/tool"_s, "#!/bin/sh\n");
        QVERIFY(platform::canReplaceProgram(program));
        QVERIFY(!platform::canReplaceProgram(dir.filePath(u"bin/gone"_s)));
        if (QFileInfo(u"/"_s).isWritable())
            QSKIP("this user writes every folder");
        QFile::setPermissions(dir.filePath(u"bin"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool replaceable = platform::canReplaceProgram(program);
        QFile::setPermissions(dir.filePath(u"bin"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!replaceable);
    }
};

QTEST_GUILESS_MAIN(tst_PackagedProgram)
#include "tst_PackagedProgram.moc"
