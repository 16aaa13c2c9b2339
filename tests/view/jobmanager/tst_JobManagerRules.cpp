/*
 * Compares the job manager's text helpers and the dry run's two ends, reading a log into totals
 * and building the arguments to send, with fixed expected values. Where a test has rows, a _data
 * method of the same name fills the table and the test fetches it by column name, so names and
 * types must agree in both. Jobs are built in memory and handed straight to the code under test.
 * The refusal test also switches the shared interface language and has to put it back, or later
 * rows would run in the wrong one.
 */
#include "controller/jobs/JobDryRun.h"
#include "controller/jobs/JobManagerRules.h"
#include "controller/jobs/JobRunner.h"
#include "controller/rc/API.h"
#include "l10n/InterfaceLanguage.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The job manager's plain rules: copy titles, shortened times, durations, error details, and what a dry
// run reads from rclone's log and sends to it.
class tst_JobManagerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of attempts. A title ending in a number first tries that number plus
    // one; if that is taken, a counter is appended to the whole title and counts on from there.
    // "Backup (2)" tries "Backup (3)", finds it taken and becomes "Backup (2) (4)". A title
    // without a number starts at (1) and takes the first free one.
    void duplicateTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Backup"_s << QStringList { u"Backup"_s } << u"Backup (1)"_s;
        QTest::newRow("next free") << u"Backup"_s << QStringList { u"Backup"_s, u"Backup (1)"_s } << u"Backup (2)"_s;
        QTest::newRow("counts up") << u"Backup (1)"_s << QStringList { u"Backup (1)"_s } << u"Backup (2)"_s;
        QTest::newRow("appends to the whole title")
            << u"Backup (2)"_s << QStringList { u"Backup (2)"_s, u"Backup (3)"_s } << u"Backup (2) (4)"_s;
        QTest::newRow("counts on from the number")
            << u"Backup (1)"_s << QStringList { u"Backup (1)"_s, u"Backup (2)"_s } << u"Backup (1) (3)"_s;
        // The number goes up even though no title is taken, and its digits are read as one number:
        // 12 becomes 13.
        QTest::newRow("nightly") << u"Nightly (12)"_s << QStringList {} << u"Nightly (13)"_s;
        // Only a number at the end counts as a counter, so the (1) in the middle stays and a new
        // one is appended.
        QTest::newRow("number inside") << u"A (1) B"_s << QStringList {} << u"A (1) B (1)"_s;
    }
    void duplicateTitle()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(jobmanager::duplicateTitle(title, taken), expected);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // The column holds qint64, and QtTest refuses a value of another type, so a bare int
        // literal would stop the test here.
        QTest::newRow("zero") << qint64(0) << u"00:00:00"_s;
        // 3725 = 1 * 3600 + 2 * 60 + 5.
        QTest::newRow("3725") << qint64(3725) << u"01:02:05"_s;
        // 360000 / 3600 = 100: hours neither roll over into days nor get cut to two digits.
        QTest::newRow("100 hours") << qint64(360000) << u"100:00:00"_s;
    }
    void formatDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(jobmanager::formatDuration(seconds), expected);
    }

    void rowTimesAndEndpoints()
    {
        QCOMPARE(jobmanager::jobRowTime(u"2025-03-14 09:30:05"_s), u"03-14 09:30"_s);
        QCOMPARE(jobmanager::jobRowTime(std::nullopt), QString());
        // Text too short to hold a date and time gives an empty string, not a fragment.
        QCOMPARE(jobmanager::jobRowTime(u"2025"_s), QString());
        QCOMPARE(jobmanager::batchRowTime(u"2025-03-14 09:30:05"_s), u"03-14 09:30"_s);
        // The hour is there but the minutes are missing, which is still too short.
        QCOMPARE(jobmanager::batchRowTime(u"2025-03-14 09"_s), QString());
        QCOMPARE(jobmanager::endpointText(u"nas"_s, u"backup/2024"_s), u"nas:backup/2024"_s);
        // A drive root already ends in a slash, so no colon is added and the path's own leading
        // slash is not doubled.
        QCOMPARE(jobmanager::endpointText(u"D:/"_s, u"/Photos"_s), u"D:/Photos"_s);
        // Without a remote the result is empty, even though a path is given.
        QCOMPARE(jobmanager::endpointText(std::nullopt, u"x"_s), QString());
    }

    void errorDetailRows()
    {
        // Four lines make three rows: the one without a colon is dropped. The split is at the
        // first colon, with blanks around the parts trimmed.
        const auto rows = jobmanager::errorDetailRows(
            u"a.txt : permission denied\nno colon here\nFailure detail: x: y\nC:\\data\\f : gone"_s);
        // A failed QCOMPARE leaves the test, so the indexing below runs only when there are three
        // rows.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (std::pair { u"a.txt"_s, u"permission denied"_s }));
        // The runner's line for a failure of the whole run names no file.
        QCOMPARE(rows[1], (std::pair { QString(), u"x: y"_s }));
        QCOMPARE(rows[2].first, u"C"_s);
        QVERIFY(jobmanager::errorDetailRows(u"nothing"_s).isEmpty());
        // The prefix with nothing after it makes no row.
        QVERIFY(jobmanager::errorDetailRows(u"Failure detail: "_s).isEmpty());
    }

    void collectDryRunResult()
    {
        // One JSON object per line, as in rclone's JSON log. The j delimiter is needed because the
        // first message contains a bracket followed by a quote, which would end a plain raw
        // string.
        const QString output
            = uR"j({"level":"notice","msg":"Skipped copy as --dry-run is set (size 3)","object":"a.txt"}
{"level":"notice","msg":"Skipped: x","stats":{"bytes":3,"transfers":1,"totalTransfers":1,"deletes":0,"deletedDirs":0,"elapsedTime":0.5}}
{"level":"notice","msg":"m","stats":{"bytes":7,"transfers":2,"totalTransfers":4,"deletes":1,"deletedDirs":2,"elapsedTime":1.25}})j"_s;
        const DryRunResult result = jobdryrun::collectDryRunResult(output);
        QVERIFY(!result.error);
        // The stats are running totals, so the last line's values replace the earlier ones: 7
        // bytes, not 3 + 7 = 10.
        QCOMPARE(result.bytes, 7);
        QCOMPARE(result.transfers, 2);
        QCOMPARE(result.totalFiles, 4);
        QCOMPARE(result.deletes, 1);
        QCOMPARE(result.deletedDirs, 2);
        QCOMPARE(result.elapsedTime, 1.25);
        QCOMPARE(result.logDetails.first(), u"a.txt:Skipped copy as --dry-run is set (size 3)"_s);
        // An entry without an object keeps the colon with nothing before it.
        QCOMPARE(result.logDetails.at(1), u":Skipped: x"_s);
        QVERIFY(jobdryrun::collectDryRunResult(uR"j({"level":"error","msg":"boom"})j"_s).error);
    }

    // The dry run previews the runner's own command: a move as a move, the custom flags and the runner's
    // defaults; no flag can make it a real run.
    void dryRunCommand_data()
    {
        // The rows show which number stands for which command: 5 is move, 7 is sync and 9 is copy.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expectedArgs");
        QTest::addColumn<QStringList>("absentArgs");
        // A move's editor shows no options or filters: the preview leaves out those its text still holds.
        QTest::newRow("move") << qint64(5)
                              << uR"j({"createEmptyDir": true, "transfers": 16, "excludeRulesEnabled": ["*.mp3"],
                                     "customFlags": "--bwlimit 10k --dry-run=false --no-traverse"})j"_s
                              << u"move"_s
                              << QStringList { u"--retries=3"_s, u"--transfers=4"_s, u"--multi-thread-streams=4"_s,
                                               u"--dry-run"_s }
                              << QStringList { u"--dry-run=false"_s, u"--bwlimit=10k"_s, u"--no-traverse"_s,
                                               u"--exclude=*.mp3"_s, u"--transfers=16"_s };
        QTest::newRow("copy without empty folders") << qint64(9) << uR"j({"createEmptyDir": false})j"_s << u"copy"_s
                                                    << QStringList {} << QStringList { u"--create-empty-src-dirs"_s };
        // With an empty configuration the defaults apply, and creating empty source folders is one
        // of them; it takes an explicit false to leave that flag out.
        QTest::newRow("copy") << qint64(9) << u"{}"_s << u"copy"_s
                              << QStringList { u"--create-empty-src-dirs"_s, u"--checkers=8"_s, u"--transfers=4"_s }
                              << QStringList {};
        // The stored size has no unit and is sent in megabytes: "100" becomes 100M.
        QTest::newRow("sync without empty folders")
            << qint64(7) << uR"j({"createEmptyDir": false, "maxSizeEnabled": true, "maxSize": "100"})j"_s << u"sync"_s
            << QStringList { u"--max-size=100M"_s } << QStringList { u"--create-empty-src-dirs"_s };
        QTest::newRow("dry run switched off twice")
            << qint64(7) << uR"j({"createEmptyDir": true, "customFlags": "--dry-run false"})j"_s << u"sync"_s
            << QStringList { u"--dry-run"_s } << QStringList { u"--dry-run=false"_s };
    }
    void dryRunCommand()
    {
        QFETCH(qint64, type);
        QFETCH(QString, config);
        QFETCH(QString, command);
        QFETCH(QStringList, expectedArgs);
        QFETCH(QStringList, absentArgs);
        Job job;
        job.set(Job::type, type);
        job.set(Job::title, u"t"_s);
        job.set(Job::srcRemote, u"a"_s);
        job.set(Job::srcPath, u"src"_s);
        job.set(Job::dstRemote, u"a"_s);
        job.set(Job::dstPath, u"dst"_s);
        job.set(Job::configJson, config);
        QString error;
        const auto run = jobrun::dryRunCommand(job, QString(), &error);
        // Has to come before run is dereferenced; on a refusal it prints the reason.
        QVERIFY2(run, qPrintable(error));
        QCOMPARE(run->command, command);
        QCOMPARE(run->positionals, (QStringList { u"a:src"_s, u"a:dst"_s }));
        QString refusal;
        // What rclone's help says of the flags these rows use.
        const rcloneflags::FlagKinds kinds { { u"bwlimit"_s }, { u"create-empty-src-dirs"_s, u"no-traverse"_s } };
        // The second stage: the command's positionals and flags become the final argument list, or
        // nothing, with the reason in refusal.
        const std::optional<QStringList> line
            = rcloneflags::dryRunArguments(run->positionals, run->args, kinds, &refusal);
        QVERIFY2(line, qPrintable(refusal));
        const QStringList sent = *line;
        QCOMPARE(sent.first(), u"--dry-run"_s);
        // contains() compares whole entries, so "--dry-run" is not satisfied by "--dry-run=false",
        // and a row can expect one while forbidding the other.
        for (const QString &arg : expectedArgs)
            QVERIFY2(sent.contains(arg), qPrintable(arg + u" missing from "_s + sent.join(u' ')));
        for (const QString &arg : absentArgs)
            QVERIFY2(!sent.contains(arg), qPrintable(arg + u" in "_s + sent.join(u' ')));
    }

    // A job the dry run cannot preview says why in the interface language, as the dialog shows it.
    void dryRunRefusalsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("withDestination");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected");
        QTest::newRow("delete, English") << u"en"_s << qint64(3) << true << u"{}"_s
                                         << u"Only copy, move, sync and bisync jobs have a dry run."_s;
        // The destination is set here, so the type alone causes the refusal, and an unknown number
        // gets the same text as a delete job.
        QTest::newRow("unknown type, German")
            << u"de"_s << qint64(12) << true << u"{}"_s
            << u"Nur Kopier-, Verschiebe-, Sync- und Bisync-Jobs haben einen Probelauf."_s;
        // The type is one that has a dry run, so only the missing remote can be the reason.
        QTest::newRow("no destination, German")
            << u"de"_s << qint64(9) << false << u"{}"_s << u"Dem Job fehlt das Quell- oder Ziel-Remote."_s;
        QTest::newRow("no destination, Japanese")
            << u"ja"_s << qint64(7) << false << u"{}"_s << u"ジョブの転送元または転送先のリモートがありません。"_s;
    }
    void dryRunRefusalsInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(qint64, type);
        QFETCH(bool, withDestination);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        InterfaceLanguage::instance().setLocale(language);
        Job job;
        job.set(Job::type, type);
        job.set(Job::title, u"t"_s);
        job.set(Job::srcRemote, u"a"_s);
        job.set(Job::srcPath, u"src"_s);
        if (withDestination)
            job.set(Job::dstRemote, u"a"_s);
        // Set even when the destination remote is not: a path alone does not make a destination.
        job.set(Job::dstPath, u"dst"_s);
        job.set(Job::configJson, config);
        QString error;
        const auto run = jobrun::dryRunCommand(job, QString(), &error);
        // Reset before the checks, because a failing check returns at once and would leave the
        // language set for the next row. The error text is already complete by then and keeps its
        // language.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        QVERIFY(!run);
        QCOMPARE(error, expected);
    }
};

// Runs on a QCoreApplication without a GUI, so a test that needs widgets or fonts cannot be added
// here.
QTEST_GUILESS_MAIN(tst_JobManagerRules)
#include "tst_JobManagerRules.moc"
