/*
 * Checks which program and argument a root and a path below it become when they are shown in the
 * desktop's file manager. Two table-driven tests compare the finished commands without starting
 * anything, so the Windows form is checked on other platforms too. The last test does start a
 * program: a script placed first on PATH writes down its arguments, which are then read back.
 */
#include "platform/FileManager.h"
#include "support/TestDir.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_FileManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void explorerGetsOneBackslashedArgument_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::newRow("drive root") << u"C:/"_s << u""_s << u"C:\\"_s;
        // The blank gets no quotes, as the path is one element of the argument list and not part
        // of a command line.
        QTest::newRow("nested file") << u"C:/"_s << u"Users/ann/report 2024.pdf"_s
                                     << u"C:\\Users\\ann\\report 2024.pdf"_s;
        QTest::newRow("no remote") << u""_s << u"D:/data/x"_s << u"D:\\data\\x"_s;
        // A root that already ends in a backslash gets no second separator.
        QTest::newRow("already backslashed") << u"E:\\"_s << u"a/b"_s << u"E:\\a\\b"_s;
    }

    void explorerGetsOneBackslashedArgument()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, argument);
        const platform::FileManagerCommand command = platform::explorerCommand(remote, path);
        QCOMPARE(command.program, u"explorer"_s);
        QCOMPARE(command.arguments, QStringList { argument });
    }

    void xdgOpenGetsAFileUrl_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::newRow("folder") << u"/"_s << u"home/ann/Music"_s << u"file:///home/ann/Music"_s;
        // Unescaped, # would begin a fragment and ? a query, and the path would end at "a b".
        QTest::newRow("odd characters") << u"/"_s << u"tmp/a b#c?d"_s << u"file:///tmp/a%20b%23c%3Fd"_s;
        // The scheme in front keeps the argument from beginning with a dash.
        QTest::newRow("looks like an option") << u""_s << u"-rf"_s << u"file:-rf"_s;
    }

    void xdgOpenGetsAFileUrl()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, argument);
        const platform::FileManagerCommand command = platform::xdgOpenCommand(remote, path);
        QCOMPARE(command.program, u"xdg-open"_s);
        QCOMPARE(command.arguments, QStringList { argument });
    }

    // The real start: an xdg-open of our own on PATH records what it was given.
    void startsTheFileManager()
    {
#ifdef Q_OS_WIN
        QSKIP("starts explorer on Windows");
#endif
        TestDir dir;
        const QString record = dir.filePath(u"args.txt"_s);
        // Each argument goes on a line of its own, so a path split at its blank would show up as
        // two lines.
        const QString script
            = dir.createFile(u"bin/xdg-open"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() + "\"\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.filePath(u"bin"_s).toUtf8() + ':' + oldPath);
        const bool started = platform::openInFileManager(u"/"_s, u"srv/shared folder"_s);
        // PATH is put back before the first check, because a failing QVERIFY returns at once and
        // would leave the changed value to whatever runs later.
        qputenv("PATH", oldPath);
        QVERIFY(started);
        // The shell creates the file before printf fills it, so existence alone could let the
        // comparison read an empty file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && QFileInfo(record).size() > 0, 10000);
        QCOMPARE(dir.readFile(u"args.txt"_s), QByteArray("file:///srv/shared%20folder\n"));
    }
};

QTEST_GUILESS_MAIN(tst_FileManager)
#include "tst_FileManager.moc"
