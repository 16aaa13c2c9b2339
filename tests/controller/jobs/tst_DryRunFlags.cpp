// No dry run acts, whatever its flags end with and whatever its remotes are called: the dry run of a saved
// job (the job editor's and the job manager's dialog both run jobdryrun::dryRunJob) and the batch's, each
// against a real rclone on a temporary tree that must come out unchanged, byte for byte.
#include "controller/batch/BatchDryRun.h"
#include "controller/jobs/JobDryRun.h"
#include "controller/rc/API.h"
#include "model/JobConfig.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Params = QMap<QString, QString>;

Job syncJob(const QString &srcRemote, const QString &dstRemote, const QString &customFlags)
{
    JobConfig config;
    config.customFlags = customFlags;
    Job job;
    job.set(Job::title, u"Dry run"_s);
    job.set(Job::type, 7);
    job.set(Job::srcRemote, srcRemote);
    job.set(Job::srcPath, u"src"_s);
    job.set(Job::dstRemote, dstRemote);
    job.set(Job::dstPath, u"dst"_s);
    job.set(Job::configJson, config.toText());
    return job;
}

DryRunOutcome dryRunOf(const Job &job)
{
    const auto outcome = runTask(jobdryrun::dryRunJob(job, ViewRef()), 120000);
    if (!outcome)
        qFatal("a job's dry run never ended");
    return *outcome;
}

DryRunStepResult batchDryRunOf(BatchStepType type, const Params &params)
{
    BatchDryRun dryRun({}, ViewRef());
    const auto result = runTask(dryRun.dryRunStep({ u"s"_s, type, params, 0 }), 120000);
    if (!result)
        qFatal("a batch dry run never ended");
    return *result;
}

} // namespace

class tst_DryRunFlags : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { true });
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
    }
    void cleanupTestCase() { m_world.reset(); }

    // The same custom flags in a sync job and in a batch sync step. A flag that cannot be written so that
    // it leaves the dry-run switch alone is refused with its name; the others preview the sync (a copy and
    // a delete). "{dir}" is the tree's folder, "{heldAddress}" an address on 127.0.0.1 that the test holds.
    void customFlagEndings_data()
    {
        QTest::addColumn<QString>("customFlags");
        QTest::addColumn<QString>("refusal"); // empty: the dry run shows its plan
        QTest::newRow("value flag left bare") << u"--exclude"_s << u"--exclude needs a value"_s;
        QTest::newRow("value flag after a switch") << u"--checksum --user-agent"_s << u"--user-agent needs a value"_s;
        QTest::newRow("value flag before another flag") << u"--suffix --size-only"_s << u"--suffix needs a value"_s;
        QTest::newRow("empty value") << u"--user-agent="_s << QString();
        QTest::newRow("short flag") << u"-x"_s << QString();
        QTest::newRow("a flag and a lone double dash") << u"--max-delete --"_s << u"--max-delete needs a value"_s;
        QTest::newRow("lone double dash before a flag") << u"-- --size-only"_s << QString();
        QTest::newRow("switched off") << u"--dry-run=false --dry-run false"_s << QString();
        QTest::newRow("a second server and a profile")
            << u"--rc --rc-addr={heldAddress} --rc-user=x --rc-pass=x --cpuprofile={dir}/cpu.prof"_s << QString();
    }
    void customFlagEndings()
    {
        QFETCH(QString, customFlags);
        QFETCH(QString, refusal);
        TestDir dir;
        dir.createFile(u"src/new.txt"_s, "new");
        dir.createFile(u"dst/precious.txt"_s, "precious");
        const QString remote = m_world->rclone()->aliasFor(dir);
        // A second server would take this address: the test holds it, so an rclone given the server's flags
        // cannot serve there and ends at once ("address already in use") instead of showing its plan.
        QTcpServer held;
        QVERIFY(held.listen(QHostAddress::LocalHost));
        const QString flags = QString(customFlags)
                                  .replace(u"{dir}"_s, dir.path())
                                  .replace(u"{heldAddress}"_s, u"127.0.0.1:"_s + QString::number(held.serverPort()));
        const QByteArray before = TestDir::treeHash(dir.path());

        const DryRunOutcome job = dryRunOf(syncJob(remote, remote, flags));
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        if (refusal.isEmpty()) {
            QVERIFY2(job.entry, qPrintable(job.failure + u" "_s + job.messages.join(u'\n')));
            QCOMPARE(job.entry->result.transfers, 1);
            QCOMPARE(job.entry->result.deletes, 1);
        } else {
            QVERIFY(!job.entry);
            QVERIFY2(job.failure.startsWith(refusal), qPrintable(job.failure));
        }

        const DryRunStepResult step = batchDryRunOf(BatchStepType::sync,
                                                    { { u"src_remote"_s, remote },
                                                      { u"src_path"_s, u"src"_s },
                                                      { u"dst_remote"_s, remote },
                                                      { u"dst_path"_s, u"dst"_s },
                                                      { u"_customFlags"_s, flags } });
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        if (refusal.isEmpty()) {
            QCOMPARE(step.status, DryRunStatus::warning);
            QCOMPARE(step.stats.value(u"deletes"_s).toLongLong(), 1);
            QCOMPARE(step.stats.value(u"transfers"_s).toLongLong(), 1);
        } else {
            QCOMPARE(step.status, DryRunStatus::failed);
            QVERIFY2(step.summary.contains(refusal), qPrintable(step.summary));
        }
    }

    // A catalogue flag of a batch step chosen without its value is refused the same way; one with its value
    // is sent with it.
    void batchFlagWithoutItsValue()
    {
        TestDir dir;
        dir.createFile(u"src/new.txt"_s, "new");
        dir.createFile(u"dst/precious.txt"_s, "precious");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QByteArray before = TestDir::treeHash(dir.path());
        Params params { { u"src_remote"_s, remote },
                        { u"src_path"_s, u"src"_s },
                        { u"dst_remote"_s, remote },
                        { u"dst_path"_s, u"dst"_s },
                        { u"_flags"_s, u"[\"--checksum\", \"--user-agent\"]"_s } };
        const DryRunStepResult bare = batchDryRunOf(BatchStepType::sync, params);
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QCOMPARE(bare.status, DryRunStatus::failed);
        QVERIFY2(bare.summary.contains(u"--user-agent needs a value"_s), qPrintable(bare.summary));

        params.insert(u"_flagValues"_s, u"{\"--user-agent\": \"vantrel-test\"}"_s);
        const DryRunStepResult given = batchDryRunOf(BatchStepType::sync, params);
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QCOMPARE(given.status, DryRunStatus::warning);
        QCOMPARE(given.stats.value(u"deletes"_s).toLongLong(), 1);
    }

    // A remote whose name reads like a flag stays a positional word: rclone does not take it for the flag
    // (here one that would write a profile into the tree), in any command line a dry run or a dedupe builds.
    void remotesNamedLikeFlags()
    {
        TestDir dir;
        dir.createFile(u"src/new.txt"_s, "new");
        dir.createFile(u"dst/precious.txt"_s, "precious");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QString flagLike = u"--cpuprofile="_s + dir.filePath(u"pp"_s);
        const QByteArray before = TestDir::treeHash(dir.path());

        // rclone finds no such source; a destination of that name is what rclone makes of the word, never the
        // profile flag.
        const DryRunOutcome job = dryRunOf(syncJob(flagLike, remote, QString()));
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QVERIFY(!job.entry);
        dryRunOf(syncJob(remote, flagLike, QString()));
        QCOMPARE(TestDir::treeHash(dir.path()), before);

        const DryRunStepResult copy = batchDryRunOf(BatchStepType::copyFolder,
                                                    { { u"src_remote"_s, flagLike },
                                                      { u"src_path"_s, u"src"_s },
                                                      { u"dst_remote"_s, remote },
                                                      { u"dst_path"_s, u"dst"_s } });
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QCOMPARE(copy.status, DryRunStatus::failed);
        const DryRunStepResult deletion
            = batchDryRunOf(BatchStepType::delete_, { { u"remote"_s, flagLike }, { u"path"_s, u"dst"_s } });
        QCOMPARE(TestDir::treeHash(dir.path()), before);
        QVERIFY(deletion.status != DryRunStatus::success);

        const CoreCommandResult dedupe = *runTask(API::dedupeWithCoreCommand(flagLike + u":dst"_s));
        QVERIFY(!dedupe.ok);
        QCOMPARE(TestDir::treeHash(dir.path()), before);
    }
};

QTEST_GUILESS_MAIN(tst_DryRunFlags)
#include "tst_DryRunFlags.moc"
