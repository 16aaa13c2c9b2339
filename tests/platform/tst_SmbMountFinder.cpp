/*
 * Tests how SMB mounts are read from the text of the mount command. The parser is first tried on
 * single lines, with the expected fields in the row. Then the whole lookup runs against a shell
 * script that setMountProgram puts in place of the real command, so no share has to be mounted.
 * That setting is shared by the whole process, which is why it is reset after every test.
 */
#include "platform/SmbMountFinder.h"

#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_SmbMountFinder : public QObject
{
    Q_OBJECT

    // A stand-in for the mount command that prints the given text and ends with the given status.
    static QString fakeMount(TestDir &dir, const QString &output, int status)
    {
        // Quoting END keeps the shell from expanding $ or backquotes in the text, so it is printed
        // as given. A line consisting of END alone would cut it short.
        const QString script = dir.createFile(u"mount"_s,
                                              "#!/bin/sh\ncat <<'END'\n" + output.toUtf8() + "\nEND\nexit "
                                                  + QByteArray::number(status) + "\n");
        // The finder starts the script as a program, so it needs the execute bit.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

private Q_SLOTS:
    // Qt Test calls this after every test function and data row, also when a check failed and
    // returned early, so a script set by one test never serves the next.
    void cleanup() { smbmounts::setMountProgram({}); }

    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("mountedBy");
        QTest::addColumn<QStringList>("options");
        // The entry "mounted by ann" fills the user field and is taken out of the options, while
        // the file system type stays as the first of them.
        QTest::newRow("usual") << u"//ann@nas/photos on /Volumes/photos (smbfs, nodev, nosuid, mounted by ann)"_s
                               << true << u"//ann@nas/photos"_s << u"/Volumes/photos"_s << u"ann"_s
                               << QStringList { u"smbfs"_s, u"nodev"_s, u"nosuid"_s };
        QTest::newRow("no user") << u"//nas/share on /Volumes/share (smbfs)"_s << true << u"//nas/share"_s
                                 << u"/Volumes/share"_s << QString() << QStringList { u"smbfs"_s };
        // Blanks in the share and in the mount point survive, so the line cannot simply be split
        // at blanks.
        QTest::newRow("blanks in the mount point")
            << u"//nas/My Share on /Volumes/My Share (smbfs, mounted by bo)"_s << true << u"//nas/My Share"_s
            << u"/Volumes/My Share"_s << u"bo"_s << QStringList { u"smbfs"_s };
        // Of two "mounted by" entries y replaces x, and neither stays among the options, even
        // though smbfs stands between them.
        QTest::newRow("the last user wins") << u"//a/b on /V/b (mounted by x, smbfs, mounted by y)"_s << true
                                            << u"//a/b"_s << u"/V/b"_s << u"y"_s << QStringList { u"smbfs"_s };
        QTest::newRow("no on") << u"//nas/share at /Volumes/share (smbfs)"_s << false << QString() << QString()
                               << QString() << QStringList();
        QTest::newRow("no options") << u"//nas/share on /Volumes/share"_s << false << QString() << QString()
                                    << QString() << QStringList();
        // Both brackets are there but in the wrong order: the text between them would have a
        // negative length, so the line is refused.
        QTest::newRow("closing before opening")
            << u"//nas/x on /V/x) (smbfs"_s << false << QString() << QString() << QString() << QStringList();
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, parsed);
        const std::optional<SmbMount> mount = smbmounts::parseLine(line);
        QCOMPARE(mount.has_value(), parsed);
        // For a refused line the remaining columns are mere fillers, and there is no mount to read
        // them against.
        if (!mount)
            return;
        QFETCH(QString, remote);
        QFETCH(QString, local);
        QFETCH(QString, mountedBy);
        QFETCH(QStringList, options);
        QCOMPARE(mount->remote, remote);
        QCOMPARE(mount->local, local);
        QCOMPARE(mount->mountedBy, mountedBy);
        QCOMPARE(mount->options, options);
    }

    // The real command's output read through a stand-in program: unparsable lines are skipped, the mount
    // point finds its share, and a failing command is an error, not an empty answer.
    void findsMountsThroughTheCommand()
    {
        TestDir dir;
        // Four lines go in: two mounts, a blank line and one that does not parse. Two mounts must
        // come out and no error.
        smbmounts::setMountProgram(fakeMount(dir,
                                             u"//nas/a on /Volumes/a (smbfs, mounted by ann)\n\ngarbage line\n"
                                             "//nas/b on /Volumes/b (smbfs)"_s,
                                             0));
        const SmbMountsResult all = *runTask(smbmounts::findAllMounts(), 30000);
        QVERIFY(!all.error);
        QCOMPARE(all.mounts.size(), 2);
        const SmbMountsResult b = *runTask(smbmounts::findByLocalPath(u"/Volumes/b"_s), 30000);
        QCOMPARE(b.mounts.size(), 1);
        QCOMPARE(b.mounts.first().remote, u"//nas/b"_s);
        // A mount point that is not listed gives an empty list.
        QVERIFY(runTask(smbmounts::findByLocalPath(u"/Volumes/c"_s), 30000)->mounts.isEmpty());

        smbmounts::setMountProgram(fakeMount(dir, QString(), 1));
        const SmbMountsResult failed = *runTask(smbmounts::findAllMounts(), 30000);
        // The script prints a blank line and ends with 1. Just the start of the message is
        // compared, as the rest may carry details of the failure.
        QVERIFY(failed.error && failed.error->startsWith(u"Error finding SMB mounts: "_s));
    }
};

QTEST_GUILESS_MAIN(tst_SmbMountFinder)
#include "tst_SmbMountFinder.moc"
