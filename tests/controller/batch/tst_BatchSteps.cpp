// The batch steps against a real rclone on temporary trees: each transfer step's result equals the same
// rclone command run on a twin tree; deletions, folder removal, listings, the check and a whole batch
// run; cancelling a throttled copy stops its rclone job; a step's bandwidth limit holds while it runs.
#include "controller/batch/BatchJobRunner.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Params = QMap<QString, QString>;

// The same files in both twins.
void layOut(TestDir &dir)
{
    // The lengths matter as much as the names, because trees are later compared by path and size:
    // alpha is 5 bytes, bravo-log 9 and charlie! 8, so a 6 byte minimum separates a.txt from
    // sub/c.txt.
    dir.createFile(u"src/a.txt"_s, "alpha");
    dir.createFile(u"src/b.log"_s, "bravo-log");
    dir.createFile(u"src/sub/c.txt"_s, "charlie!");
    // An empty source folder shows whether a transfer creates empty folders at the destination.
    dir.createDir(u"src/empty"_s);
    // Present at the destination and absent from src, so a sync has to remove it while a copy has
    // to leave it.
    dir.createFile(u"dst/stale.txt"_s, "stale");
    // Same name as src/a.txt but 3 bytes instead of 5, so an overwrite shows in a tree of sizes
    // and --size-only still sees a difference.
    dir.createFile(u"dst/a.txt"_s, "old");
    dir.createDir(u"dst/my.folder"_s);
    dir.createFile(u"photos/top.jpg"_s, "top");
    // The upper-case extension makes the wildcard steps prove that they match without regard to
    // case.
    dir.createFile(u"photos/2024/x.JPG"_s, "x-photo");
    dir.createFile(u"photos/2024/deep/y.jpg"_s, "y-photo-deep");
    dir.createFile(u"photos/2024/notes.txt"_s, "n");
}

} // namespace

// Runs single steps through runStep() and whole batches through BatchJobRunner::execute(), then
// compares what is on disk. The rclone world is started once and shared by the tests, while the
// trees they work on are temporary and made anew for each row. The selected connection is shared
// state too: a test that points it at another server has to select the world's rclone again before
// it ends, or later tests talk to the wrong one.
class tst_BatchSteps : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Counts up across rows, because the daemon and the remotes configured in it outlive a single
    // row. The rows get inner1, inner2 and so on, and no name is reused for another folder.
    int m_innerAliases = 0;

    // Gives the name of a remote whose root is the test folder, so step parameters can use paths
    // such as src/a.txt instead of absolute ones.
    QString alias(TestDir &dir) { return m_world->rclone()->aliasFor(dir); }

    // Runs one step outside a batch and waits up to two minutes for its result. The same map
    // serves as the step's own parameters and as the second argument, so rows have to contain
    // final values: a reference to another step has no run to be resolved against here.
    BatchStepResult runStep(BatchStepType type, const Params &params)
    {
        BatchJobRunner runner { BatchJob(), ViewRef() };
        const auto result = runTask(runner._executeStep({ u"s"_s, type, params, 0 }, params), 120000);
        // An empty result means the wait timed out. QVERIFY cannot be used here because it returns
        // without a value, so the whole test program is aborted instead.
        if (!result)
            qFatal("a step never ended");
        return *result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { true });
        // The rclone pointer is checked before its output is read, so a world without a daemon
        // gives a readable failure instead of a null dereference.
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
    }
    // Runs after every test row. The notifier is a singleton, so a job still running from one row
    // would otherwise be seen by the next one.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000); }
    void cleanupTestCase() { m_world.reset(); }

    void transferStepsMatchRclone_data()
    {
        // The enum travels as an int and is cast back in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<Params>("params");
        // In the rows the placeholder is written {root}; the test replaces it with the twin's path
        // just before running the command.
        QTest::addColumn<QStringList>("cli"); // {src} and {dst} stand for the twin's folders
        // The newline in _include separates two rules, hence two --include flags. Of the files in
        // src, b.log matches neither rule and a.txt is dropped at 5 bytes, so sub/c.txt with 8
        // bytes is the one copied and dst/a.txt keeps its old 3 bytes.
        QTest::newRow("copy folder with include rules and a size limit")
            << int(BatchStepType::copyFolder)
            << Params { { u"src_path"_s, u"src"_s },
                        { u"dst_path"_s, u"dst"_s },
                        { u"_include"_s, u"*.txt\nsub/**"_s },
                        { u"_minSize"_s, u"6B"_s } }
            << QStringList { u"copy"_s,       u"{root}/src"_s, u"{root}/dst"_s, u"--create-empty-src-dirs"_s,
                             u"--include"_s,  u"*.txt"_s,      u"--include"_s,  u"sub/**"_s,
                             u"--min-size"_s, u"6B"_s };
        // The spaces and blank lines around *.log have to vanish, leaving a single exclude rule.
        // dst/a.txt is still replaced under --size-only, as 3 and 5 bytes differ, and
        // dst/stale.txt goes because src has no such file.
        QTest::newRow("sync with exclude rules and flags")
            << int(BatchStepType::sync)
            << Params { { u"src_path"_s, u"src"_s },
                        { u"dst_path"_s, u"dst"_s },
                        { u"_exclude"_s, u" *.log \n\n"_s },
                        { u"_flags"_s, u"[\"--size-only\"]"_s } }
            << QStringList { u"sync"_s,      u"{root}/src"_s, u"{root}/dst"_s, u"--create-empty-src-dirs"_s,
                             u"--exclude"_s, u"*.log"_s,      u"--size-only"_s };
        // The tree comparison covers the source side too, so the step must also remove the folders
        // it has emptied, as --delete-empty-src-dirs does for the twin.
        QTest::newRow("move") << int(BatchStepType::move)
                              << Params { { u"src_path"_s, u"src"_s }, { u"dst_path"_s, u"moved"_s } }
                              << QStringList { u"move"_s, u"{root}/src"_s, u"{root}/moved"_s,
                                               u"--create-empty-src-dirs"_s, u"--delete-empty-src-dirs"_s };
        // dst/my.folder exists as a folder, so the file has to land inside it under its own name.
        // Taking the dot for a file extension would make the step write to the folder's own path.
        QTest::newRow("one file into a folder whose name has a dot")
            << int(BatchStepType::copyFile)
            << Params { { u"src_path"_s, u"src/sub/c.txt"_s }, { u"dst_path"_s, u"dst/my.folder"_s } }
            << QStringList { u"copyto"_s, u"{root}/src/sub/c.txt"_s, u"{root}/dst/my.folder/c.txt"_s };
        // Nothing exists at dst/final.txt, so the path is the new file name and not a folder to
        // copy into.
        QTest::newRow("one file to a new name")
            << int(BatchStepType::copyFile)
            << Params { { u"src_path"_s, u"src/a.txt"_s }, { u"dst_path"_s, u"dst/final.txt"_s } }
            << QStringList { u"copyto"_s, u"{root}/src/a.txt"_s, u"{root}/dst/final.txt"_s };
        QTest::newRow("wildcard keeps subpaths")
            << int(BatchStepType::copyFile)
            << Params { { u"src_path"_s, u"photos/**/*.jpg"_s }, { u"dst_path"_s, u"out"_s } }
            << QStringList { u"copy"_s,      u"{root}/photos"_s, u"{root}/out"_s,
                             u"--include"_s, u"/*/**.jpg"_s,     u"--ignore-case"_s };
    }

    // Lays out two identical trees, runs the step on one and the rclone command on the other, and
    // expects the same outcome. The expected state is thus computed by rclone itself and not
    // written down by hand.
    void transferStepsMatchRclone()
    {
        QFETCH(int, type);
        QFETCH(Params, params);
        QFETCH(QStringList, cli);
        TestDir ours;
        TestDir twin;
        layOut(ours);
        layOut(twin);
        // Source and destination share one remote, so the rows need to give paths only and a
        // single tree shows both sides of the transfer.
        params.insert(u"src_remote"_s, alias(ours));
        params.insert(u"dst_remote"_s, alias(ours));

        const BatchStepResult result = runStep(BatchStepType(type), params);
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        for (QString &arg : cli)
            arg.replace(u"{root}"_s, twin.path());
        QVERIFY(rcloneCli(cli));
        // An entry is a path with its size, and folders have size -1. The comparison therefore
        // sees missing, extra and resized files as well as empty folders, but not different
        // contents of equal length. New fixture files should differ in name or size.
        QCOMPARE(rcloneTree(ours.path()), rcloneTree(twin.path()));
    }

    void wildcardOutputs()
    {
        TestDir dir;
        layOut(dir);
        const QString remote = alias(dir);
        // A wildcard without matches is a success with an empty JSON list, not an error, so a
        // batch that finds nothing to copy can go on.
        const BatchStepResult none = runStep(BatchStepType::copyFile,
                                             { { u"src_remote"_s, remote },
                                               { u"src_path"_s, u"photos/*.png"_s },
                                               { u"dst_remote"_s, remote },
                                               { u"dst_path"_s, u"out"_s } });
        QVERIFY(none.success);
        QCOMPARE(none.outputs.value(u"matched_count"_s).toLongLong(), 0);
        QCOMPARE(none.outputs.value(u"file_list"_s), QVariant(u"[]"_s));

        // A single star stays within its folder: photos/2024/x.JPG matches despite its case and
        // deep/y.jpg does not. The list holds names relative to the folder before the wildcard,
        // and the total is the 7 bytes of x-photo.
        const BatchStepResult direct = runStep(BatchStepType::copyFile,
                                               { { u"src_remote"_s, remote },
                                                 { u"src_path"_s, u"photos/2024/*.jpg"_s },
                                                 { u"dst_remote"_s, remote },
                                                 { u"dst_path"_s, u"out"_s } });
        QVERIFY(direct.success);
        QCOMPARE(direct.outputs.value(u"file_list"_s), QVariant(u"[\"x.JPG\"]"_s));
        QCOMPARE(direct.outputs.value(u"total_size"_s).toLongLong(), 7);
    }

    void deleteStepFiltersOnDisk()
    {
        TestDir dir;
        // Matching files lie at two depths, each next to one that must survive, so both the reach
        // of the rule and its limits are visible.
        dir.createFile(u"work/a.tmp"_s, "1");
        dir.createFile(u"work/keep.txt"_s, "2");
        dir.createFile(u"work/sub/b.tmp"_s, "3");
        dir.createFile(u"work/sub/keep.doc"_s, "4");
        const BatchStepResult result
            = runStep(BatchStepType::delete_,
                      { { u"remote"_s, alias(dir) }, { u"path"_s, u"work"_s }, { u"_include"_s, u"*.tmp"_s } });
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        // The tree is read from work downwards. *.tmp has to match in sub as well, and sub itself
        // stays because keep.doc is still in it.
        QCOMPARE(rcloneTree(dir.filePath(u"work"_s)),
                 (QStringList { u"keep.txt;1"_s, u"sub/;-1"_s, u"sub/keep.doc;1"_s }));
        QCOMPARE(result.outputs.value(u"deleted_path"_s), QVariant(u"work"_s));
    }

    void refusedDeletionsChangeNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Params>("params");
        // The text is a prefix of the expected error. An empty one accepts any message, which
        // suits a refusal worded by rclone.
        QTest::addColumn<QString>("error");
        const QString root = u"Refusing to delete at the root of the remote"_s;
        const QString above = u"Refusing to delete above the root of the remote"_s;
        // Although path names work, the empty src_path has to count as the root and stop the step.
        // Quietly falling back to path would hide a half-edited step.
        QTest::newRow("delete with a leftover empty src_path")
            << int(BatchStepType::delete_) << Params { { u"path"_s, u"work"_s }, { u"src_path"_s, QString() } } << root;
        QTest::newRow("delete of the root") << int(BatchStepType::delete_) << Params { { u"path"_s, u"/"_s } } << root;
        QTest::newRow("purge of the root") << int(BatchStepType::purge) << Params { { u"path"_s, u"/"_s } } << root;
        // rclone resolves "..": these name the root, or a place outside the remote, however they are written.
        QTest::newRow("purge of a folder and back")
            << int(BatchStepType::purge) << Params { { u"path"_s, u"work/.."_s } } << root;
        QTest::newRow("delete of dot slash dot")
            << int(BatchStepType::delete_) << Params { { u"path"_s, u"./."_s } } << root;
        // The two parent steps cancel a.txt and then work, which leaves the root.
        QTest::newRow("delete file of a folder and back")
            << int(BatchStepType::deleteFile) << Params { { u"path"_s, u"work/a.txt/../.."_s } } << root;
        QTest::newRow("purge above the root")
            << int(BatchStepType::purge) << Params { { u"path"_s, u"../outside"_s } } << above;
        // work/.. is the root and the second .. climbs past it. allow_root lifts the refusal for
        // the root itself and must not lift this one.
        QTest::newRow("delete above the root, even allowed at the root")
            << int(BatchStepType::delete_)
            << Params { { u"path"_s, u"work/../../outside"_s }, { u"allow_root"_s, u"true"_s } } << above;
        QTest::newRow("delete file above the root")
            << int(BatchStepType::deleteFile) << Params { { u"path"_s, u"../outside/keep.txt"_s } } << above;
        QTest::newRow("rmdirs above the root")
            << int(BatchStepType::rmdirs) << Params { { u"path"_s, u"../outside"_s } } << above;
        // A sweep of the whole remote would take every empty folder there, a repository's among them.
        QTest::newRow("rmdirs of the root")
            << int(BatchStepType::rmdirs) << Params { { u"path"_s, QString() } } << root;
        // leave_root spares just the starting folder, so the sweep below it would be as wide as
        // without it and is refused as well.
        QTest::newRow("rmdirs of slash, leaving the root")
            << int(BatchStepType::rmdirs) << Params { { u"path"_s, u"/"_s }, { u"leave_root"_s, u"true"_s } } << root;
        // A single delete that rclone refuses (the path is a folder) never turns into a purge.
        QTest::newRow("delete file on a folder")
            << int(BatchStepType::deleteFile) << Params { { u"path"_s, u"work"_s } } << QString();
    }

    // Runs a deletion that has to fail and then compares the whole temporary tree, including the
    // part outside the remote, with its state before the step.
    void refusedDeletionsChangeNothing()
    {
        QFETCH(int, type);
        QFETCH(Params, params);
        QFETCH(QString, error);
        // The remote is an alias onto a folder inside the test's own, so a path that climbs out of it
        // still lands in a temporary folder.
        TestDir dir;
        dir.createFile(u"inner/work/a.txt"_s, "1");
        dir.createFile(u"inner/other.txt"_s, "2");
        // A sibling of the remote's root, reached by ../outside. It holds a file for the delete
        // and purge rows and an empty folder for the rmdirs row, so each kind of deletion would
        // leave a trace.
        dir.createFile(u"outside/keep.txt"_s, "3");
        dir.createDir(u"outside/empty"_s);
        // Chains of empty folders like these are what a sweep from the root would remove without
        // touching a single file.
        dir.createDir(u"inner/.git/refs/heads"_s);
        dir.createDir(u"inner/.git/objects/info"_s);
        const QString remote = u"inner"_s + QString::number(++m_innerAliases);
        QVERIFY(m_world->rclone()->createAliasRemote(remote, dir.filePath(u"inner"_s)));
        // Taken from the outer folder once the layout is complete, so changes in outside count
        // too.
        const QStringList before = rcloneTree(dir.path());
        params.insert(u"remote"_s, remote);
        const BatchStepResult result = runStep(BatchStepType(type), params);
        QVERIFY(!result.success);
        QVERIFY2(result.error.value_or(QString()).startsWith(error), qPrintable(result.error.value_or(QString())));
        QCOMPARE(rcloneTree(dir.path()), before);
    }

    void rmdirs_data()
    {
        QTest::addColumn<QString>("leaveRoot");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QStringList>("left");
        // Starting at a, the empty folders are a/b/c, a/b, a/d and a itself, which makes 4. With
        // leave_root a stays and the count is 3. full lies outside the given path.
        QTest::newRow("whole tree") << QString() << qint64(4) << QStringList { u"full/;-1"_s, u"full/f.txt;1"_s };
        // The upper-case value checks that the flag is read without regard to case.
        QTest::newRow("leave root TRUE") << u"TRUE"_s << qint64(3)
                                         << QStringList { u"a/;-1"_s, u"full/;-1"_s, u"full/f.txt;1"_s };
    }

    void rmdirs()
    {
        QFETCH(QString, leaveRoot);
        QFETCH(qint64, removed);
        QFETCH(QStringList, left);
        TestDir dir;
        dir.createDir(u"a/b/c"_s);
        dir.createDir(u"a/d"_s);
        dir.createFile(u"full/f.txt"_s, "1");
        Params params { { u"remote"_s, alias(dir) }, { u"path"_s, u"a"_s } };
        // An empty column leaves the parameter out altogether, which tests the default and not an
        // empty value.
        if (!leaveRoot.isEmpty())
            params.insert(u"leave_root"_s, leaveRoot);
        const BatchStepResult result = runStep(BatchStepType::rmdirs, params);
        QVERIFY(result.success);
        QCOMPARE(result.outputs.value(u"removed_count"_s).toLongLong(), removed);
        QCOMPARE(rcloneTree(dir.path()), left);
    }

    void filelistAndCheck()
    {
        TestDir dir;
        dir.createFile(u"logs/app.log"_s, "12345");
        dir.createFile(u"logs/OLD.LOG"_s, "123");
        dir.createFile(u"logs/app.log.1"_s, "1");
        dir.createFile(u"left/same.txt"_s, "same");
        dir.createFile(u"right/same.txt"_s, "same");
        const QString remote = alias(dir);

        // The pattern has to cover the whole name, without regard to case: app.log with 5 bytes
        // and OLD.LOG with 3 give two files and 8 bytes, while app.log.1 does not match.
        const BatchStepResult list
            = runStep(BatchStepType::filelist,
                      { { u"remote"_s, remote }, { u"path"_s, u"logs"_s }, { u"pattern"_s, u"*.log"_s } });
        QVERIFY(list.success);
        QCOMPARE(list.outputs.value(u"file_count"_s).toLongLong(), 2);
        QCOMPARE(list.outputs.value(u"total_size"_s).toLongLong(), 8);

        const Params check { { u"src_remote"_s, remote },
                             { u"src_path"_s, u"left"_s },
                             { u"dst_remote"_s, remote },
                             { u"dst_path"_s, u"right"_s } };
        const BatchStepResult same = runStep(BatchStepType::check, check);
        QVERIFY2(same.success, qPrintable(same.error.value_or(QString())));
        QCOMPARE(same.outputs.value(u"status"_s), QVariant(u"ok"_s));

        // The same check is run again after one file is added on the right. The difference makes
        // the step fail, yet its outputs are still filled, so later steps can use them.
        dir.createFile(u"right/extra.txt"_s, "x");
        const BatchStepResult different = runStep(BatchStepType::check, check);
        QVERIFY(!different.success);
        QCOMPARE(different.error, u"Found 1 differences"_s);
        QCOMPARE(different.outputs.value(u"status"_s), QVariant(u"different"_s));
        QCOMPARE(different.outputs.value(u"missing_on_src"_s), QVariant(u"extra.txt"_s));

        // A side that cannot be listed is a failed check, never "ok".
        const BatchStepResult missing = runStep(BatchStepType::check,
                                                { { u"src_remote"_s, u"nosuchremote"_s },
                                                  { u"src_path"_s, u"left"_s },
                                                  { u"dst_remote"_s, remote },
                                                  { u"dst_path"_s, u"right"_s } });
        QVERIFY(!missing.success);
        QVERIFY(missing.error.value_or(QString()).startsWith(u"check failed: "_s));
    }

    // Runs three linked steps as one batch: the folder made by step1 gives its last path part to
    // step2 through a variable. Checked are the order of events, the tree on disk and the outputs
    // kept in the runner's context.
    void wholeBatchOnDisk()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        dir.createFile(u"src/sub/b.txt"_s, "bravo");
        const QString remote = alias(dir);
        BatchJob job;
        job.setSteps({ { u"step1"_s,
                         BatchStepType::mkdir,
                         { { u"remote"_s, remote }, { u"path"_s, u"backup/2024-05-01"_s } },
                         0 },
                       { u"step2"_s,
                         BatchStepType::copyFolder,
                         { { u"src_remote"_s, remote },
                           { u"src_path"_s, u"src"_s },
                           { u"dst_remote"_s, remote },
                           { u"dst_path"_s, u"backup/{{step1.folder_name}}"_s } },
                         1 },
                       { u"step3"_s, BatchStepType::sleep, { { u"sleep_seconds"_s, u"2"_s } }, 2 } });
        BatchJobRunner runner(job, ViewRef());
        QStringList kinds;
        // Connected before execute() so the first event is not missed. Progress events are left
        // out because their number depends on timing; the others are recorded as kind number plus
        // step id.
        connect(&runner, &BatchRun::executionEvent, this, [&](const BatchExecutionEvent &event) {
            if (event.kind != BatchExecutionEvent::Kind::stepProgress)
                kinds << QString::number(int(event.kind)) + event.stepId;
        });
        // Comparing with an optional separates a run that timed out, which gives no value, from
        // one that ended with false.
        QCOMPARE(runTask(runner.execute(), 120000), std::optional<bool>(true));
        // Kind 0 opens a step and kind 2 closes it, so each step must end before the next begins.
        // The last entry is a bare 5 because the event for the whole run carries no step id.
        QCOMPARE(
            kinds,
            (QStringList { u"0step1"_s, u"2step1"_s, u"0step2"_s, u"2step2"_s, u"0step3"_s, u"2step3"_s, u"5"_s }));
        QCOMPARE(rcloneTree(dir.filePath(u"backup"_s)),
                 (QStringList { u"2024-05-01/;-1"_s, u"2024-05-01/a.txt;5"_s, u"2024-05-01/sub/;-1"_s,
                                u"2024-05-01/sub/b.txt;5"_s }));
        QCOMPARE(runner.context().stepResults.value(u"step1"_s).outputs.value(u"folder_name"_s),
                 QVariant(u"2024-05-01"_s));
        QCOMPARE(runner.context().stepResults.value(u"step2"_s).outputs.value(u"files_transferred"_s).toLongLong(), 2);
    }

    // A file name that a comparison brings in, used as a remote, would set up an on-the-fly WebDAV remote
    // whose token command rclone runs at once: the step fails before rclone hears of it.
    void listedNameNeverBecomesARemote()
    {
        TestDir dir;
        dir.createDir(u"empty"_s);
        // The name contains no slash, as a file name cannot hold one.
        const QString name = u":webdav,url='http:127.0.0.1:9',bearer_token_command='touch listed-witness':"_s;
        dir.createFile(u"listed/"_s + name, "x");
        // The command names a relative file, so its trace is looked for in the home folder of the
        // rclone daemon.
        const QString witness = QDir(m_world->rclone()->homePath()).filePath(u"listed-witness"_s);
        // Clears a leftover, so that a file found at the end can come from this run alone.
        QFile::remove(witness);
        const QString remote = alias(dir);
        BatchJob job;
        // The odd name exists on the destination side alone, so step1 fails and reports it in
        // missing_on_src. The skip policy lets the batch carry on regardless, and step2 then takes
        // that output as its remote.
        job.setSteps({ { u"step1"_s,
                         BatchStepType::check,
                         { { u"src_remote"_s, remote },
                           { u"src_path"_s, u"empty"_s },
                           { u"dst_remote"_s, remote },
                           { u"dst_path"_s, u"listed"_s },
                           { u"error_policy"_s, u"skip"_s } },
                         0 },
                       { u"step2"_s,
                         BatchStepType::mkdir,
                         { { u"remote"_s, u"{{step1.missing_on_src}}"_s }, { u"path"_s, u"made"_s } },
                         1 } });
        BatchJobRunner runner(job, ViewRef());
        QStringList failures;
        connect(&runner, &BatchRun::executionEvent, this, [&](const BatchExecutionEvent &event) {
            if (event.kind == BatchExecutionEvent::Kind::stepFailed)
                failures << event.stepId + u": "_s + event.error;
        });
        QCOMPARE(runTask(runner.execute(), 120000), std::optional<bool>(false));
        // Shows that the name reached the outputs unchanged, so step2 was stopped by the check on
        // its remote and not by a name mangled on the way.
        QCOMPARE(runner.context().stepResults.value(u"step1"_s).outputs.value(u"missing_on_src"_s), QVariant(name));
        QVERIFY(!QFile::exists(witness));
        // One failure is the difference found by step1, the other the refusal of step2, which
        // comes last.
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.last().startsWith(u"step2: A step output would make an on-the-fly remote"_s),
                 qPrintable(failures.last()));
    }

    // A single delete that rclone refuses to start fails as such and never falls back to a purge of the
    // path. (A real rclone accepts every background delete, so a stand-in refuses it.)
    void refusedDeleteFileStartNeverPurges()
    {
        FakeHttpServer refusing;
        QVERIFY(refusing.listen());
        refusing.setResponse(u"operations/deletefile"_s,
                             FakeHttpServer::Response::fromJson({ { u"error"_s, u"refused"_s } }, 500));
        // Purge would be accepted here, so a fallback could succeed and would show in the request
        // count.
        refusing.setResponse(u"operations/purge"_s, FakeHttpServer::Response::fromJson({ { u"jobid"_s, 9 } }));
        // The remote is one rclone describes, as the guard of a run asks before anything deletes there.
        refusing.setResponse(u"config/get"_s, FakeHttpServer::Response::fromJson({ { u"type"_s, u"memory"_s } }));
        selectConnection(refusing.baseUrl());
        const BatchStepResult result
            = runStep(BatchStepType::deleteFile, { { u"remote"_s, u"r"_s }, { u"path"_s, u"work/a.txt"_s } });
        // Selected again before the checks, because a failing QCOMPARE leaves the function at once
        // and later tests would then talk to the fake server.
        selectConnection(m_world->rclone()->address(), m_world->rclone()->user(), m_world->rclone()->password());
        QVERIFY(!result.success);
        QCOMPARE(result.error, std::optional<QString>(u"Failed to start delete job"_s));
        // Exactly one request also rules out a retry of the refused delete.
        QCOMPARE(refusing.requestCount(u"operations/deletefile"_s), 1);
        QCOMPARE(refusing.requestCount(u"operations/purge"_s), 0);
    }

    // A step's bandwidth limit, however the step gives it, is rclone's own limit while the step runs and
    // the earlier one afterwards: a job's own options carry none that rclone would apply.
    void stepBandwidthLimitHolds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Params>("params");
        const Params folder { { u"src_path"_s, u"src"_s }, { u"dst_path"_s, u"dst"_s } };
        // Takes the map by value, so folder stays unchanged for the following rows and calls can
        // be nested to add two keys.
        const auto with = [](Params params, const QString &key, const QString &value) {
            params.insert(key, value);
            return params;
        };
        QTest::newRow("step option") << int(BatchStepType::copyFolder) << with(folder, u"_bwLimit"_s, u"1M"_s);
        QTest::newRow("flag with its value")
            << int(BatchStepType::copyFolder)
            << with(with(folder, u"_flags"_s, u"[\"--bwlimit\"]"_s), u"_flagValues"_s, u"{\"--bwlimit\":\"1M\"}"_s);
        QTest::newRow("custom flags") << int(BatchStepType::sync) << with(folder, u"_customFlags"_s, u"--bwlimit 1M"_s);
        QTest::newRow("one file") << int(BatchStepType::copyFile)
                                  << Params { { u"src_path"_s, u"src/three.bin"_s },
                                              { u"dst_path"_s, u"dst/three.bin"_s },
                                              { u"_bwLimit"_s, u"1M"_s } };
    }

    void stepBandwidthLimitHolds()
    {
        QFETCH(int, type);
        QFETCH(Params, params);
        // With 3 MiB at 1 MiB/s the lower bound below comes to (3 - 1) * 1000 - 200 = 1800 ms. A
        // smaller file would bring the bound close to the time of an unlimited copy.
        constexpr int kMegabytes = 3;
        TestDir dir;
        dir.createFile(u"src/three.bin"_s, QByteArray(kMegabytes * 1024 * 1024, 't'));
        params.insert(u"src_remote"_s, alias(dir));
        params.insert(u"dst_remote"_s, alias(dir));
        // Without arguments the call reports the current limit. It has to be off at the start, or
        // the copy could be slow for another reason and the final check would prove nothing.
        QCOMPARE(m_world->rclone()->call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
        QElapsedTimer timer;
        timer.start();
        const BatchStepResult result = runStep(BatchStepType(type), params);
        const qint64 elapsedMs = timer.elapsed();
        QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
        QVERIFY(dir.exists(u"dst/three.bin"_s));
        // 3 MiB at 1 MiB/s, rclone's burst of one second's worth allowed for; unlimited it takes a blink.
        QVERIFY2(elapsedMs >= (kMegabytes - 1) * 1000 - 200, qPrintable(QString::number(elapsedMs)));
        // The limit belongs to the whole daemon, so one left behind would slow down later steps
        // and tests.
        QCOMPARE(m_world->rclone()->call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
    }

    // A limit rclone cannot read, or a bare flag that needs one, fails the step before it starts: it would
    // otherwise run at full speed.
    void stepBandwidthLimitRefused_data()
    {
        QTest::addColumn<Params>("options");
        // The error has to quote the flag together with its value; a bare flag is reported with
        // the value true.
        QTest::addColumn<QString>("named");
        QTest::newRow("unreadable rate") << Params { { u"_customFlags"_s, u"--bwlimit lots"_s } }
                                         << u"--bwlimit lots"_s;
        QTest::newRow("bare flag") << Params { { u"_flags"_s, u"[\"--bwlimit\"]"_s } } << u"--bwlimit true"_s;
    }

    void stepBandwidthLimitRefused()
    {
        QFETCH(Params, options);
        QFETCH(QString, named);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        Params params { { u"src_remote"_s, alias(dir) },
                        { u"src_path"_s, u"src"_s },
                        { u"dst_remote"_s, alias(dir) },
                        { u"dst_path"_s, u"dst"_s } };
        // Merges the row's options into the parameters.
        params.insert(options);
        const BatchStepResult result = runStep(BatchStepType::copyFolder, params);
        QVERIFY(!result.success);
        QVERIFY2(result.error.value_or(QString()).contains(named), qPrintable(result.error.value_or(QString())));
        // The copy would have created dst, so its absence shows that the refusal came before the
        // transfer.
        QVERIFY(!dir.exists(u"dst"_s));
        QCOMPARE(m_world->rclone()->call(u"core/bwlimit"_s).value(u"rate"_s).toString(), u"off"_s);
    }

    void cancelStopsTheRcloneJob()
    {
        // A daemon of its own whose transfers are throttled, so that the copy is still running when cancelled.
        RcloneDaemon slow;
        RcloneDaemon::Options options;
        // 32k means 32 KiB per second, so the 4 MiB file below needs about 128 seconds, well
        // beyond the time the test takes to cancel it.
        options.extraArgs = { u"--bwlimit"_s, u"32k"_s };
        QVERIFY2(slow.start(options), slow.output().constData());
        // A name of its own: requests that name their connection (the cancel, the limit given back) reach this
        // daemon and not the world's, which the test selects again at its end.
        ConnectionInfo slowConnection;
        slowConnection.displayName = u"Slow"_s;
        slowConnection.remoteAddress = slow.address();
        slowConnection.userName = slow.user();
        slowConnection.password = slow.password();
        ConnectionController::instance().setSelectedConnectionOnly(slowConnection);
        TestDir dir;
        dir.createFile(u"big/blob.bin"_s, QByteArray(4 * 1024 * 1024, 'x'));
        // The alias has to be made on this daemon, since remotes configured in the world's rclone
        // are unknown here.
        const QString remote = slow.aliasFor(dir);
        BatchJob job;
        job.setSteps({ { u"slow"_s,
                         BatchStepType::copyFolder,
                         { { u"src_remote"_s, remote },
                           { u"src_path"_s, u"big"_s },
                           { u"dst_remote"_s, remote },
                           { u"dst_path"_s, u"copy"_s },
                           { u"_bwLimit"_s, u"32k"_s } },
                         0 } });
        BatchJobRunner runner(job, ViewRef());
        std::optional<bool> answer;
        // Starts the run without waiting for it, so the test can cancel it midway; runTask() would
        // return only after the end or the timeout.
        QCoro::connect(runner.execute(), this, [&answer](bool ok) { answer = ok; });
        // The job id appears once rclone has taken the job. Cancelling earlier would not show that
        // a running transfer is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(runner.currentJobId().has_value(), 30000);
        // Copied before the cancel, because the runner need not keep the id once the job has
        // ended.
        const qint64 jobId = *runner.currentJobId();
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 60000);
        QCOMPARE(*answer, false);
        // Asks the daemon itself, as the runner's answer alone would not tell whether the transfer
        // was stopped.
        const QJsonObject status = slow.call(u"job/status"_s, { { u"jobid"_s, jobId } });
        selectConnection(m_world->rclone()->address(), m_world->rclone()->user(), m_world->rclone()->password());
        QCOMPARE(status.value(u"finished"_s).toBool(), true);
        QCOMPARE(status.value(u"success"_s).toBool(), false);
        // An undisturbed copy would take about 128 seconds, so a duration below 60 means it was
        // cut short.
        QVERIFY(status.value(u"duration"_s).toDouble() < 60);
    }
};

QTEST_GUILESS_MAIN(tst_BatchSteps)
#include "tst_BatchSteps.moc"
