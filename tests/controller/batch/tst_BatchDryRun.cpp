// The batch dry run: rclone's dry runs on temporary trees change nothing and predict what the runner
// does, whatever flags the step carries; the reading of rclone's answer; the run's course; the texts.
#include "controller/batch/BatchDryRun.h"
#include "controller/batch/BatchJobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/FileSizeFormatter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Params = QMap<QString, QString>;

} // namespace

// Tests on folders get their remote from the rclone daemon held by m_world and compare a hash of
// the tree before and after. The tests on parsing, texts and the course of a run build a
// BatchDryRun of their own and take nothing from m_world.
class tst_BatchDryRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;

    // Runs one step through a BatchDryRun that has no step list of its own and waits for the
    // answer. It ends the whole program with qFatal when none comes, because QVERIFY returns
    // without a value and so cannot be used in a function that returns one. Past that check the
    // result can be dereferenced.
    DryRunStepResult simulate(BatchStepType type, const Params &params)
    {
        BatchDryRun dryRun({}, ViewRef());
        const auto result = runTask(dryRun.dryRunStep({ u"s"_s, type, params, 0 }), 120000);
        if (!result)
            qFatal("a dry run never ended");
        return *result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test calls this slot once before the first test and runs none of them if it fails.
        // The message falls back to a fixed text when there is no daemon object whose output could
        // be shown.
        m_world = std::make_unique<TestWorld>(TestWorld::Options { true });
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
    }
    void cleanupTestCase() { m_world.reset(); }

    // Each row after the first tries to turn the dry run off by another road: the stored flag list
    // with its value map, then the free-text flags, which also ask for a log file. All rows must
    // give the same preview.
    void syncDryRunChangesNothing_data()
    {
        QTest::addColumn<Params>("options");
        QTest::newRow("plain") << Params {};
        QTest::newRow("dry-run=false among the flags")
            << Params { { u"_flags"_s, u"[\"--dry-run=false\", \"--size-only\"]"_s },
                        { u"_flagValues"_s, u"{\"--dry-run\": \"false\"}"_s } };
        QTest::newRow("dry-run false and a log file in the custom flags")
            << Params { { u"_customFlags"_s, u"--dry-run false --log-file {log}"_s }, { u"_bwLimit"_s, u"1M"_s } };
    }

    void syncDryRunChangesNothing()
    {
        QFETCH(Params, options);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        dir.createFile(u"src/sub/c.txt"_s, "charlie!");
        dir.createFile(u"dst/stale.txt"_s, "stale");
        const QString log = dir.filePath(u"written.log"_s);
        const QString remote = m_world->rclone()->aliasFor(dir);
        Params params { { u"src_remote"_s, remote },
                        { u"src_path"_s, u"src"_s },
                        { u"dst_remote"_s, remote },
                        { u"dst_path"_s, u"dst"_s } };
        // Options go in after the base parameters, so an option with the same key would win. The
        // path of the log is known only once the folder exists, so the rows carry {log} and it is
        // filled in here, on a copy because replace() changes the string in place.
        for (auto it = options.begin(); it != options.end(); ++it)
            params.insert(it.key(), QString(it.value()).replace(u"{log}"_s, log));
        // Taken after the last file is created, so that any difference later comes from the dry
        // run.
        const QByteArray before = TestDir::treeHash(dir.path());

        const DryRunStepResult result = simulate(BatchStepType::sync, params);
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QVERIFY(!QFile::exists(log));
        QCOMPARE(result.status, DryRunStatus::warning);
        // "alpha" is 5 bytes and "charlie!" is 8, which makes 2 files and 13 B. stale.txt has no
        // counterpart in the source, so a sync would delete it: 1 delete. Pending changes are also
        // what makes the status a warning and not a success.
        QCOMPARE(result.summary, u"2 file(s) to transfer · 13 B · 1 delete(s)"_s);
        QCOMPARE(result.stats.value(u"deletes"_s).toLongLong(), 1);
        QVERIFY(result.details.contains(u"Operation: sync"_s));
    }

    // Three step types are simulated one after another on one tree. As none of them may change it,
    // the single hash taken at the start serves for all and is compared at the end.
    void previewsWhatTheRunnerDoes()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        dir.createFile(u"work/a.tmp"_s, "1");
        dir.createFile(u"work/sub/b.tmp"_s, "22");
        dir.createFile(u"work/keep.txt"_s, "333");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QByteArray before = TestDir::treeHash(dir.path());

        // A move is previewed as a move: the source would go.
        const DryRunStepResult move = simulate(BatchStepType::move,
                                               { { u"src_remote"_s, remote },
                                                 { u"src_path"_s, u"src"_s },
                                                 { u"dst_remote"_s, remote },
                                                 { u"dst_path"_s, u"moved"_s } });
        QVERIFY(move.details.contains(u"Operation: move"_s));
        QCOMPARE(move.status, DryRunStatus::warning);

        // A delete with an include rule deletes only what the rule takes in.
        const DryRunStepResult deletion
            = simulate(BatchStepType::delete_,
                       { { u"remote"_s, remote }, { u"path"_s, u"work"_s }, { u"_include"_s, u"*.tmp"_s } });
        QCOMPARE(deletion.status, DryRunStatus::warning);
        // The rule *.tmp takes in work/a.tmp and, one folder down, work/sub/b.tmp. keep.txt stays
        // out, which leaves 2 deletes.
        QCOMPARE(deletion.stats.value(u"deletes"_s).toLongLong(), 2);
        QCOMPARE(deletion.type, BatchStepType::delete_);

        // Removal of empty folders takes the runner's default: the folder itself may go.
        const DryRunStepResult rmdirs
            = simulate(BatchStepType::rmdirs, { { u"remote"_s, remote }, { u"path"_s, u"x"_s } });
        // The parameters have no leave_root key, so this is the engine's own default. Steps made
        // in the editor differ: they start with the option on and pass it along. A missing entry
        // in stats would be an invalid QVariant, which does not equal false, so the key has to be
        // there.
        QCOMPARE(rmdirs.stats.value(u"leave_root"_s), QVariant(false));
        QCOMPARE(TestDir::treeHash(dir.path()), before);
    }

    // The purge, delete-file and single-file copy dry runs pass no step flags: the dry-run switch that the
    // request adds is all that keeps them from acting. Each names what it would do and does none of it.
    void commandDryRunsChangeNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Params>("params");
        QTest::newRow("purge") << int(BatchStepType::purge) << Params { { u"path"_s, u"work"_s } };
        QTest::newRow("delete file") << int(BatchStepType::deleteFile) << Params { { u"path"_s, u"work/keep.txt"_s } };
        QTest::newRow("copy one file") << int(BatchStepType::copyFile)
                                       << Params { { u"src_path"_s, u"work/keep.txt"_s },
                                                   { u"dst_path"_s, u"copied.txt"_s } };
    }
    void commandDryRunsChangeNothing()
    {
        QFETCH(int, type);
        QFETCH(Params, params);
        TestDir dir;
        dir.createFile(u"work/keep.txt"_s, "333");
        dir.createFile(u"work/sub/b.tmp"_s, "22");
        const QString remote = m_world->rclone()->aliasFor(dir);
        // Every row gets all three remote keys, so the rows need to name paths only and the step
        // uses the keys that belong to its type.
        for (const QString &key : { u"remote"_s, u"src_remote"_s, u"dst_remote"_s })
            params.insert(key, remote);
        const QByteArray before = TestDir::treeHash(dir.path());
        const DryRunStepResult result = simulate(BatchStepType(type), params);
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        // Only failure is ruled out, without pinning warning or success. An unchanged tree alone
        // would prove little, since a request that failed outright would leave it unchanged too.
        QVERIFY2(result.status != DryRunStatus::failed, qPrintable(result.details.join(u'\n')));
    }

    // A deletion whose path rclone would resolve to the root, or above it, is refused before rclone hears of it.
    void deletionsOfTheRootRefused_data()
    {
        // The paths are judged by where they lead: "work/.." goes into a folder and back out, and
        // "./." never leaves the root, so both mean the root. "../x" climbs one level first and so
        // lies above it, which has a message of its own.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("detail");
        const QString root = u"Refusing to delete at the root of the remote"_s;
        const QString above = u"Refusing to delete above the root of the remote"_s;
        QTest::newRow("purge of a folder and back") << int(BatchStepType::purge) << u"work/.."_s << root;
        QTest::newRow("delete of dot slash dot") << int(BatchStepType::delete_) << u"./."_s << root;
        QTest::newRow("delete file above") << int(BatchStepType::deleteFile) << u"../x"_s << above;
    }
    void deletionsOfTheRootRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, path);
        QFETCH(QString, detail);
        // No remote called "nowhere" is set up here, so a request that reached rclone could fail
        // as well. The status alone would not tell the two apart, which is why the detail text is
        // checked too.
        const DryRunStepResult result
            = simulate(BatchStepType(type), { { u"remote"_s, u"nowhere"_s }, { u"path"_s, path } });
        QCOMPARE(result.status, DryRunStatus::failed);
        QVERIFY2(result.details.join(u'\n').contains(detail), qPrintable(result.details.join(u'\n')));
    }

    // The template holds %1 for the bytes and %2 twice, for transfers and totalTransfers. arg()
    // fills the lowest marker first, so stats.arg(2048).arg(3) gives 2048 bytes and 3 in both
    // places, summed up as 3 files and 2.0 KB.
    void readingRclonesAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        const QString stats
            = uR"({"level":"notice","msg":"stats","stats":{"bytes":%1,"transfers":%2,"deletes":0,"totalTransfers":%2}})"_s;
        QTest::newRow("transfers") << stats.arg(2048).arg(3) << int(DryRunStatus::warning)
                                   << u"3 file(s) to transfer · 2.0 KB"_s;
        QTest::newRow("nothing to do") << stats.arg(0).arg(0) << int(DryRunStatus::success) << u"No changes needed"_s;
        // Two lines in one answer: the first reports a transfer, the second none. The later line
        // replaces the earlier one and is not added to it, so nothing is left to do.
        QTest::newRow("the last statistics win") << stats.arg(5).arg(1) + u"\n"_s + stats.arg(0).arg(0)
                                                 << int(DryRunStatus::success) << u"No changes needed"_s;
        // Bytes with no transfer and no delete do not count as a change: the status stays success,
        // though the size is still shown.
        QTest::newRow("bytes alone") << stats.arg(10).arg(0) << int(DryRunStatus::success) << u"10 B"_s;
        QTest::newRow("an error line") << uR"({"level":"error","msg":"directory not found","object":"x"})"_s
                                       << int(DryRunStatus::failed) << u"Error during dry run"_s;
        QTest::newRow("no answer") << QString() << int(DryRunStatus::failed) << u"No response from rclone"_s;
    }

    void readingRclonesAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QString, summary);
        BatchDryRun dryRun({}, ViewRef());
        const DryRunStepResult result
            = dryRun.parseDryRunResponse(u"s"_s, u"n"_s, BatchStepType::sync, answer, u"a:"_s, u"b:"_s, u"sync"_s);
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.summary, summary);
        // Earlier detail lines are not pinned, so only the last two are compared: a heading, then
        // the error line's object and message joined as "x: directory not found". The empty answer
        // fails without an error line and is left out.
        if (status == int(DryRunStatus::failed) && !answer.isEmpty())
            QCOMPARE(result.details.mid(result.details.size() - 2),
                     (QStringList { u"── Details ──"_s, u"x: directory not found"_s }));
    }

    // A wildcard copy's preview names the files its run copies, in the order the run copies them: with
    // folders at several depths, a walk level by level would list them in another order than the run's.
    void wildcardPreviewListsWhatTheRunCopies_data()
    {
        // In these patterns "**" stands for at least one folder, so top.jpg is absent from the
        // first row and alone in the second. The expected order finishes folder a, with
        // deep/bravo.jpg, before folder b; level by level it would be alpha, charlie, bravo.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("every depth") << u"pics/**/*.jpg"_s
                                     << QStringList { u"alpha.jpg"_s, u"bravo.jpg"_s, u"charlie.jpg"_s };
        QTest::newRow("one level") << u"pics/*.jpg"_s << QStringList { u"top.jpg"_s };
    }
    void wildcardPreviewListsWhatTheRunCopies()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, copied);
        TestDir dir;
        dir.createFile(u"pics/a/alpha.jpg"_s, "a");
        dir.createFile(u"pics/a/deep/bravo.jpg"_s, "bb");
        dir.createFile(u"pics/b/charlie.jpg"_s, "ccc");
        dir.createFile(u"pics/b/notes.txt"_s, "n");
        dir.createFile(u"pics/top.jpg"_s, "tttt");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const Params params { { u"src_remote"_s, remote },
                              { u"src_path"_s, pattern },
                              { u"dst_remote"_s, remote },
                              { u"dst_path"_s, u"out"_s } };

        // The preview comes before the real run, while the tree is still as it was created and
        // holds no out folder.
        const DryRunStepResult preview = simulate(BatchStepType::copyFile, params);
        QStringList previewed;
        // File lines in the details are the ones indented by two blanks. Each is cut before its
        // first " (", so a test file whose own name holds those characters would be read wrongly
        // here.
        for (const QString &line : preview.details) {
            if (line.startsWith(u"  "_s))
                previewed << line.trimmed().section(u" ("_s, 0, 0);
        }
        QCOMPARE(preview.stats.value(u"files_transferred"_s).toLongLong(), copied.size());

        BatchJobRunner runner { BatchJob(), ViewRef() };
        const auto run = runTask(runner._executeStep({ u"s"_s, BatchStepType::copyFile, params, 0 }, params), 120000);
        QVERIFY(run && run->success);
        // Waits up to 60 seconds, with the event loop running, until the notifier knows of no
        // running job, so that work from this row does not go on into the next.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        QStringList ran;
        // The file_list output is a JSON array kept as text, so it has to be parsed before the
        // names can be compared.
        for (const QJsonValue &name :
             QJsonDocument::fromJson(run->outputs.value(u"file_list"_s).toString().toUtf8()).array())
            ran << name.toString();
        // The run is checked against the written-out list first, then the preview against the run.
        // A mistake shared by both would still show in the first comparison.
        QCOMPARE(ran, copied);
        QCOMPARE(previewed, ran);
    }

    void texts()
    {
        // A named remote gets a colon, one that already ends in a colon gets no second, and an
        // empty remote leaves the path alone.
        QCOMPARE(BatchDryRun::formatRemotePath(u"gdrive"_s, u"a/b"_s), u"gdrive:a/b"_s);
        QCOMPARE(BatchDryRun::formatRemotePath(u"C:"_s, u"x"_s), u"C:x"_s);
        QCOMPARE(BatchDryRun::formatRemotePath(QString(), u"x"_s), u"x"_s);
        // 1073741824 is 1024 to the third power, so exactly 1 GB. The two formatters differ in
        // their decimals, and both forms are pinned because their texts are not interchangeable.
        QCOMPARE(FileSizeFormatter::batchBytes(1073741824), u"1.00 GB"_s);
        QCOMPARE(FileSizeFormatter::batchFileSize(1073741824), u"1.0 GB"_s);
        QCOMPARE(FileSizeFormatter::batchBytes(1023), u"1023 B"_s);
        // One byte short of 1 MB. The unit is chosen before rounding, so 1023.999 KB is shown as
        // 1024.0 KB and does not move up to MB.
        QCOMPARE(FileSizeFormatter::batchFileSize(1048575), u"1024.0 KB"_s);
    }

    // After a failed step the dry run stops or goes on exactly as a real run would: either policy key,
    // any case, and "stop" for any other word.
    void skipAfterFailure_data()
    {
        QTest::addColumn<Params>("policy");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("none") << Params {} << false;
        QTest::newRow("stop") << Params { { u"error_policy"_s, u"stop"_s } } << false;
        QTest::newRow("Stop") << Params { { u"error_policy"_s, u"Stop"_s } } << false;
        QTest::newRow("unknown word") << Params { { u"error_policy"_s, u"later"_s } } << false;
        QTest::newRow("SKIP") << Params { { u"error_policy"_s, u"SKIP"_s } } << true;
        QTest::newRow("Retry") << Params { { u"error_policy"_s, u"Retry"_s } } << true;
        QTest::newRow("old key skip") << Params { { u"_errorPolicy"_s, u"skip"_s } } << true;
        // With both keys present error_policy decides: the old key's "skip" is not consulted, and
        // the dry run stops.
        QTest::newRow("new key first") << Params { { u"error_policy"_s, u"stop"_s }, { u"_errorPolicy"_s, u"skip"_s } }
                                       << false;
    }
    void skipAfterFailure()
    {
        QFETCH(Params, policy);
        QFETCH(bool, goesOn);
        // The mkdir step lacks its remote and fails.
        const QList<BatchStep> steps { { u"a"_s, BatchStepType::mkdir, policy, 0 },
                                       { u"b"_s, BatchStepType::sleep, {}, 1 } };
        // The second step is a sleep, which needs no remote and cannot fail for want of one, so
        // its status depends on the first step's policy alone. The run itself still ends normally
        // although a step failed.
        BatchDryRun dryRun(steps, ViewRef());
        QVERIFY(runTask(dryRun.startDryRun(), 60000));
        QCOMPARE(dryRun.results.at(0).status, DryRunStatus::failed);
        QCOMPARE(dryRun.results.at(1).status, goesOn ? DryRunStatus::success : DryRunStatus::skipped);
    }

    void runCourse()
    {
        // The first step fails (a missing remote) under the default policy: the rest are skipped, and a
        // step that needs an earlier step's output is never simulated.
        const QList<BatchStep> steps {
            { u"a"_s, BatchStepType::mkdir, {}, 0 },
            { u"b"_s, BatchStepType::sleep, { { u"sleep_seconds"_s, u"abc"_s } }, 1 },
        };
        BatchDryRun stopped(steps, ViewRef());
        QVERIFY(runTask(stopped.startDryRun(), 60000));
        QCOMPARE(stopped.results.at(0).status, DryRunStatus::failed);
        QCOMPARE(stopped.results.at(1).status, DryRunStatus::skipped);
        QCOMPARE(stopped.results.at(1).summary, u"Skipped (previous step failed)"_s);
        QVERIFY(!stopped.isRunning && stopped.endTime.isValid());

        // A copy, so the first run's steps stay untouched. Only step a gets the skip policy, since
        // it is the failing step's own policy that decides whether the run goes on.
        QList<BatchStep> skipping = steps;
        skipping[0].parameters.insert(u"error_policy"_s, u"skip"_s);
        skipping.append(
            { u"c"_s,
              BatchStepType::copyFolder,
              { { u"src_remote"_s, u"r"_s }, { u"dst_remote"_s, u"r"_s }, { u"src_path"_s, u"{{a.full_path}}"_s } },
              2 });
        BatchDryRun going(skipping, ViewRef());
        QVERIFY(runTask(going.startDryRun(), 60000));
        // "abc" is no number, so the step falls back to 10 seconds. In the stopped run the same
        // step was never simulated and carried the skip text in place of this one.
        QCOMPARE(going.results.at(1).summary, u"Would sleep for 10 seconds"_s);
        QCOMPARE(going.results.at(2).status, DryRunStatus::warning);
        // Step a's full_path exists only after a real run, so the preview cannot resolve it. The
        // step is reported as a warning that lists the reference, not as a failure.
        QCOMPARE(going.results.at(2).summary, u"Skipped — uses step output variables"_s);
        QVERIFY(going.results.at(2).details.contains(u"  {{a.full_path}}"_s));
    }
};

QTEST_GUILESS_MAIN(tst_BatchDryRun)
#include "tst_BatchDryRun.moc"
