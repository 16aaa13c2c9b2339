/*
 * Tests the parsers for the output of system tools, the code that runs those tools, and the
 * quoting of arguments for an elevated command. Parsers get their text straight from a row or from
 * a recorded file. Where a program has to run, the test installs a fake under the tool's name with
 * a chosen output and exit status, drives the task to its end with runTask and reads the fake's
 * recorded calls to see which arguments arrived. A fake must be installed before the task starts,
 * and installing the same name again changes what the next run answers.
 */
#include "FakeTools.h"
#include "model/DiskUsage.h"
#include "platform/ElevatedCommand.h"
#include "platform/NetworkUtils.h"
#include "platform/WindowsDrive.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads a recorded tool output whole. A missing file ends the run, because empty bytes would look
// like a tool that printed nothing, which several cases expect to yield no value.
QByteArray recorded(const QString &name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA_DIR "/platform/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data");
    return file.readAll();
}

using Drives = QList<WindowsDrive>;
using OptionalBytes = std::optional<qint64>;
using OptionalText = std::optional<QString>;

} // namespace

class tst_PlatformTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseDriveLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<OptionalBytes>("freeSpace");
        QTest::newRow("quoted") << u"\"C:\",\"1024\",\"4096\""_s << u"C:"_s << OptionalBytes(1024);
        // Empty size fields still describe a drive: the letter is kept and the free space is
        // unknown, which differs from zero bytes.
        QTest::newRow("no medium") << u"\"D:\",\"\",\"\""_s << u"D:"_s << OptionalBytes();
        // With a field missing the line is refused as a whole, so the letter stays empty too,
        // although C: could be read from it.
        QTest::newRow("two fields") << u"\"C:\",\"1024\""_s << QString() << OptionalBytes();
        QTest::newRow("not a number") << u"\"F:\",\"lots\",\"1\""_s << u"F:"_s << OptionalBytes();
    }
    void parseDriveLine()
    {
        QFETCH(QString, line);
        const WindowsDrive drive = WindowsDrive::parse(line);
        QTEST(drive.driveLetter, "letter");
        QTEST(drive.freeSpace, "freeSpace");
    }

    void powerShellListKeepsOutputOrderAndSkipsBlankLines()
    {
        const Drives drives
            = drivetools::parsePowerShellDriveList(QString::fromUtf8(recorded(u"powershell-drives.csv"_s)));
        // The numbers are 100 GiB and 5 GiB in bytes, beyond what 32 bits hold. D: stays in the
        // list with its free space unknown.
        const Drives expected { { u"C:"_s, 107374182400 }, { u"D:"_s, std::nullopt }, { u"E:"_s, 5368709120 } };
        QCOMPARE(drives, expected);
        // A header without rows is an empty list; the header itself must not turn into a drive.
        QCOMPARE(drivetools::parsePowerShellDriveList(u"\"Caption\",\"FreeSpace\",\"Size\"\r\n"_s), Drives {});
    }

    void dirFreeSpace_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<OptionalBytes>("freeSpace");
        QTest::newRow("english, separators") << recorded(u"dir-en.txt"_s) << OptionalBytes(1234567890);
        QTest::newRow("german") << recorded(u"dir-de.txt"_s) << OptionalBytes();
        // Two lines match, with 10 and 2,000 bytes. The later one counts, and its separator is
        // dropped to give 2000.
        QTest::newRow("last line decides")
            << QByteArray("  1 Dir(s)  10 bytes free\r\n  2 Dir(s)  2,000 bytes free\r\n") << OptionalBytes(2000);
        // The last line holds the words "bytes free" but no number before them, so the search goes
        // on upwards and takes 77 from the line above.
        QTest::newRow("unmatched last line looks further up")
            << QByteArray(" 1 Dir(s)  77 bytes free\r\n bytes free: unknown\r\n") << OptionalBytes(77);
        QTest::newRow("empty") << QByteArray() << OptionalBytes();
    }
    void dirFreeSpace()
    {
        QFETCH(QByteArray, output);
        // Latin-1 gives every byte a character, so output in whatever code page decodes without
        // errors and the digits stay intact.
        QTEST(drivetools::parseDirFreeSpace(QString::fromLatin1(output)), "freeSpace");
    }

    void powerShellDriveQueryRunsAsRecorded()
    {
        FakeTools tools;
        tools.install(u"powershell"_s, recorded(u"powershell-drives.csv"_s));
        tools.install(u"cmd"_s, recorded(u"dir-en.txt"_s));
        // The predicate reports every root as existing. Had the dir fallback been entered, cmd
        // would have been called, so the empty call list below shows that PowerShell's answer was
        // enough.
        const auto drives = runTask(WindowsDrive::getDrivesWithWindowsTools([](const QString &) { return true; }));
        QVERIFY(drives);
        QCOMPARE(drives->size(), 3);
        QCOMPARE(tools.calls(u"powershell"_s), QList<QStringList> { drivetools::powerShellDriveListArguments() });
        QVERIFY(tools.calls(u"cmd"_s).isEmpty());
    }

    void failingPowerShellFallsBackToDirPerExistingRoot()
    {
        FakeTools tools;
        tools.install(u"powershell"_s, "Get-WmiObject : access denied", 1);
        tools.install(u"cmd"_s, recorded(u"dir-de.txt"_s));
        // The predicate accepts these two roots and no others, so cmd has to run exactly twice.
        // They are listed as D before C to show that the result does not follow this order.
        const QStringList existing { u"D:\\"_s, u"C:\\"_s };
        const auto drives = runTask(
            WindowsDrive::getDrivesWithWindowsTools([&](const QString &root) { return existing.contains(root); }));
        QVERIFY(drives);
        // Letter order, and the German output leaves the free space unknown without losing the drive.
        const Drives expected { { u"C:"_s, std::nullopt }, { u"D:"_s, std::nullopt } };
        QCOMPARE(*drives, expected);
        const QList<QStringList> expectedCalls { drivetools::dirArguments(u"C:\\"_s),
                                                 drivetools::dirArguments(u"D:\\"_s) };
        QCOMPARE(tools.calls(u"cmd"_s), expectedCalls);
        // The comparison above builds its expectation with dirArguments() itself, so the arguments
        // are spelled out once here. The switch /-c makes dir leave out thousands separators.
        QCOMPARE(expectedCalls.first(), (QStringList { u"/c"_s, u"dir"_s, u"/-c"_s, u"C:\\"_s }));
    }

    void fallbackLeavesOutRootsThatDirCannotRun()
    {
        FakeTools tools;
        tools.install(u"powershell"_s, "Get-WmiObject : access denied", 1);
        // Only the fakes are on the search path, and there is no cmd among them.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.binDir()));
        const auto drives = runTask(WindowsDrive::getDrivesWithWindowsTools([](const QString &) { return true; }));
        // The path is restored before the checks, since a failing check returns from the function
        // at once and would leave the narrowed path to the tests that follow.
        qputenv("PATH", oldPath);
        QVERIFY(drives);
        QCOMPARE(tools.calls(u"powershell"_s).size(), 1);
        // When dir cannot be started the task still delivers a value, an empty list. No drive is
        // made up from the roots the predicate accepted.
        QCOMPARE(*drives, Drives {});
    }

    void localVolumesOnThisSystem()
    {
        const auto drives = runTask(WindowsDrive::getDrives(true));
        QVERIFY(drives);
        // The root volume has to appear under the letter "/" with some free space, so this test
        // expects a Unix-like system.
        QVERIFY(std::any_of(drives->begin(), drives->end(), [](const WindowsDrive &d) {
            return d.driveLetter == u"/"_s && d.freeSpace && *d.freeSpace > 0;
        }));
    }

    void macFromTables_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<OptionalText>("fromProc");
        QTest::addColumn<OptionalText>("fromIpNeigh");
        QTest::newRow("reachable") << u"192.168.1.1"_s << OptionalText(u"a4:91:b1:0c:3e:7f"_s)
                                   << OptionalText(u"a4:91:b1:0c:3e:7f"_s);
        // Each parser returns the address as its table writes it: AB stays in capitals from the
        // first and ab in small letters from the second.
        QTest::newRow("case kept") << u"192.168.1.30"_s << OptionalText(u"00:11:32:AB:cd:01"_s)
                                   << OptionalText(u"00:11:32:ab:cd:01"_s);
        QTest::newRow("incomplete") << u"192.168.1.20"_s << OptionalText() << OptionalText();
        QTest::newRow("prefix is not a match") << u"192.168.1.3"_s << OptionalText() << OptionalText();
    }
    void macFromTables()
    {
        QFETCH(QString, ip);
        QTEST(arptools::parseProcNetArp(QString::fromUtf8(recorded(u"proc-net-arp.txt"_s)), ip), "fromProc");
        QTEST(arptools::parseIpNeigh(QString::fromUtf8(recorded(u"ip-neigh.txt"_s)), ip), "fromIpNeigh");
    }

    void macFromArpTool()
    {
        FakeTools tools;
        tools.install(u"arp"_s, recorded(u"arp-a.txt"_s));
        // The address keeps the dashes of the arp output; it is not rewritten to the colons the
        // neighbour tables use.
        QCOMPARE(*runTask(NetworkUtils::getMacFromArpTool(u"192.168.1.30"_s)), OptionalText(u"00-11-32-ab-cd-01"_s));
        QCOMPARE(tools.calls(u"arp"_s), (QList<QStringList> { { u"-a"_s, u"192.168.1.30"_s } }));

        tools.install(u"arp"_s, recorded(u"arp-none.txt"_s));
        QCOMPARE(*runTask(NetworkUtils::getMacFromArpTool(u"192.168.1.31"_s)), OptionalText());
        // The output is the one that gave an address before, but now the status is 1: what a
        // failed run prints is not used.
        tools.install(u"arp"_s, recorded(u"arp-a.txt"_s), 1);
        QCOMPARE(*runTask(NetworkUtils::getMacFromArpTool(u"192.168.1.30"_s)), OptionalText());

        // Something that is not an address never reaches the tool's argument list.
        const int before = int(tools.calls(u"arp"_s).size());
        QCOMPARE(*runTask(NetworkUtils::getMacFromArpTool(u"-d"_s)), OptionalText());
        // The text starts with a valid address, so this fails unless the whole string is checked
        // and not just its beginning.
        QCOMPARE(*runTask(NetworkUtils::getMacFromArpTool(u"192.168.1.1 -d"_s)), OptionalText());
        QCOMPARE(int(tools.calls(u"arp"_s).size()), before);
    }

    void macFromNeighbourTableFallsBackToIpNeigh()
    {
        FakeTools tools;
        TestDir dir;
        const QString procArp = dir.createFile(u"arp"_s, recorded(u"proc-net-arp.txt"_s));
        // This address is absent from the table file, so finding it proves that the ip tool was
        // asked.
        tools.install(u"ip"_s, "192.168.1.77 dev eth0 lladdr 0a:0b:0c:0d:0e:0f DELAY\n");
        QCOMPARE(*runTask(NetworkUtils::getMacFromNeighbourTable(u"192.168.1.1"_s, procArp)),
                 OptionalText(u"a4:91:b1:0c:3e:7f"_s));
        // The first address stands in the table file, so no process was started for it.
        QVERIFY(tools.calls(u"ip"_s).isEmpty());
        QCOMPARE(*runTask(NetworkUtils::getMacFromNeighbourTable(u"192.168.1.77"_s, procArp)),
                 OptionalText(u"0a:0b:0c:0d:0e:0f"_s));
        QCOMPARE(tools.calls(u"ip"_s), (QList<QStringList> { { u"neigh"_s, u"show"_s, u"192.168.1.77"_s } }));
    }

    void powerShellLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << u"C:\\rclone\\rclone.exe"_s << u"'C:\\rclone\\rclone.exe'"_s;
        QTest::newRow("quote") << u"C:\\O'Brien\\rclone.exe"_s << u"'C:\\O''Brien\\rclone.exe'"_s;
        // PowerShell accepts the typographic quote U+2019 as a single quote, so it would end the
        // literal just as ' does and has to be doubled as well.
        QTest::newRow("typographic quote") << u"C:\\a\u2019b"_s << u"'C:\\a\u2019\u2019b'"_s;
        // Both quotes are doubled, so the literal runs on to its last character. Inside single
        // quotes PowerShell expands nothing, which leaves ; and $(calc) as plain text.
        QTest::newRow("script characters stay text")
            << u"C:\\x'; Remove-Item -Recurse C:\\; '$(calc)"_s << u"'C:\\x''; Remove-Item -Recurse C:\\; ''$(calc)'"_s;
    }
    void powerShellLiteral()
    {
        QFETCH(QString, text);
        QTEST(elevatedtools::powerShellLiteral(text), "literal");
    }

    void elevatedRunPassesPathAsOneLiteralAndCarriesExitCode()
    {
        FakeTools tools;
        // Seven is a status no other step here produces, so getting it back shows that it came
        // from the PowerShell process.
        tools.install(u"powershell"_s, {}, 7);
        const QString program = u"C:\\Program Files\\it's rclone\\rclone.exe"_s;
        QCOMPARE(*runTask(runCommandAsAdminWinAsync(program, { u"selfupdate"_s })), 7);

        const QList<QStringList> calls = tools.calls(u"powershell"_s);
        QCOMPARE(calls.size(), 1);
        const QStringList &arguments = calls.first();
        QCOMPARE(arguments.size(), 4);
        QCOMPARE(arguments.at(2), u"-Command"_s);
        // The whole script travels as one argument after -Command, so blanks in the program's path
        // cannot split it.
        const QString script = arguments.at(3);
        QVERIFY(
            script.contains(u"-FilePath 'C:\\Program Files\\it''s rclone\\rclone.exe' -ArgumentList 'selfupdate'"_s));
        // -PassThru yields the process object, -Wait holds the script until that process has
        // ended, and exit hands its code on. Without any of the three the elevated program's
        // status would be lost.
        QVERIFY(script.contains(u"-Verb RunAs -Wait -PassThru; exit $p.ExitCode"_s));

        tools.install(u"powershell"_s, {}, 0);
        QCOMPARE(*runTask(runCommandAsAdminWinAsync(program, { u"selfupdate"_s })), 0);
    }

    void elevatedRunWithoutPowerShell()
    {
        FakeTools tools;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.binDir()));
        // No powershell is among the fakes on the path, so it cannot start; that is reported as
        // -2, apart from the 0 and 7 a finished run gave above.
        QCOMPARE(*runTask(runCommandAsAdminWinAsync(u"rclone.exe"_s, { u"selfupdate"_s })), -2);
        qputenv("PATH", oldPath);
    }

    void diskUsageFromRcloneAnswer()
    {
        const QJsonObject answer { { u"dir"_s, u"C:"_s },
                                   { u"info"_s, QJsonObject { { u"Free"_s, 10 }, { u"Total"_s, 20 } } } };
        const auto usage = DiskUsage::fromJson(answer);
        QVERIFY(usage);
        QCOMPARE(usage->info().value(u"Free"_s), 10);
        QCOMPARE(DiskUsage::fromJson(usage->toJson()), usage);
        // The fields are given in the other order here. Equal values need equal hashes, whatever
        // order they were built in.
        QCOMPARE(qHash(*usage), qHash(DiskUsage(u"C:"_s, { { u"Total"_s, 20 }, { u"Free"_s, 10 } })));
        QVERIFY(!(*usage == DiskUsage(u"C:"_s, { { u"Free"_s, 10 } })));
        QCOMPARE(usage->toString(), u"DiskUsage(dir: C:, info: {Free: 10, Total: 20})"_s);
        // A wrong type is refused, not converted: a number as dir here, and an array as info in
        // the next line, both give no value.
        QVERIFY(!DiskUsage::fromJson({ { u"dir"_s, 3 }, { u"info"_s, QJsonObject {} } }));
        QVERIFY(!DiskUsage::fromJson({ { u"dir"_s, u"C:"_s }, { u"info"_s, QJsonArray {} } }));
    }

    void windowsArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"selfupdate"_s << u"selfupdate"_s;
        QTest::newRow("space") << u"a b"_s << u"\"a b\""_s;
        // Inner quotes get a backslash and the whole is wrapped in quotes, so say "hi" arrives as
        // one argument with its quotes.
        QTest::newRow("quote") << u"say \"hi\""_s << u"\"say \\\"hi\\\"\""_s;
        // A backslash right before the closing quote would escape it, so the last one is doubled.
        // The backslash after C: precedes no quote and stays single.
        QTest::newRow("trailing backslash") << u"C:\\dir with space\\"_s << u"\"C:\\dir with space\\\\\""_s;
        // Without the pair of quotes an empty argument would vanish from the command line and the
        // ones after it would move up.
        QTest::newRow("empty") << QString() << u"\"\""_s;
    }
    void windowsArguments()
    {
        QFETCH(QString, argument);
        QTEST(elevatedtools::windowsCommandLineArgument(argument), "quoted");
    }
};

QTEST_GUILESS_MAIN(tst_PlatformTools)
#include "tst_PlatformTools.moc"
