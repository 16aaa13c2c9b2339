#include "db/Job.h"
#include "model/JobConfig.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/jobmanager/JobDryRunDialog.h"

#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// rclone's own figures for the same command on the same folders: the last statistics of its JSON log.
QList<qint64> rcloneFigures(const QString &command, const QString &src, const QString &dst)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RCLONE_CONFIG"_s, home.filePath(u"rclone.conf"_s));
    env.insert(u"HOME"_s, home.path());
    process.setProcessEnvironment(env);
    process.start(u"rclone"_s,
                  { command, src, dst, u"--dry-run"_s, u"--use-json-log"_s, u"--log-level=NOTICE"_s,
                    u"--create-empty-src-dirs"_s });
    if (!process.waitForFinished(60000))
        return {};
    QJsonObject stats;
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.contains(u"stats"_s))
            stats = record.value(u"stats"_s).toObject();
    }
    return { stats.value(u"bytes"_s).toInteger(), stats.value(u"transfers"_s).toInteger(),
             stats.value(u"totalTransfers"_s).toInteger(), stats.value(u"deletes"_s).toInteger(),
             stats.value(u"deletedDirs"_s).toInteger() };
}

Job makeJob(qint64 type, const QString &remote, const QString &src, const QString &dst, const QString &flags = {})
{
    JobConfig config;
    config.customFlags = flags;
    Job job;
    job.set(Job::title, u"Dry"_s);
    job.set(Job::type, type);
    job.set(Job::srcRemote, remote);
    job.set(Job::srcPath, src);
    job.set(Job::dstRemote, remote);
    job.set(Job::dstPath, dst);
    job.set(Job::configJson, config.toText());
    return job;
}

void makeTrees(TestDir &dir)
{
    dir.createFile(u"src/a.txt"_s, "hello");
    dir.createFile(u"src/sub/b.txt"_s, "world123");
    dir.createFile(u"src/c.txt"_s, "same");
    dir.createFile(u"dst/c.txt"_s, "same");
    dir.createFile(u"dst/old.txt"_s, "old");
    QDir(dir.path()).mkpath(u"dst/emptyold"_s);
}

// The texts of the result blocks the dialog shows, top to bottom.
QStringList dryRunBlocks(const JobDryRunDialog &dialog)
{
    QList<QPair<int, QString>> placed;
    for (const QLabel *block : dialog.findChildren<QLabel *>(u"dryRunBlock"_s)) {
        for (const QLayout *list : dialog.findChildren<QLayout *>()) {
            if (const int at = list->indexOf(block); at >= 0)
                placed.append({ at, block->text() });
        }
    }
    std::sort(placed.begin(), placed.end());
    QStringList texts;
    for (const auto &[at, text] : placed)
        texts << text;
    return texts;
}

} // namespace

// The dry run against a real rclone: its figures equal rclone's own dry run of the same command, its
// blocks follow the job and its children, and a failure ends it with rclone's messages.
class tst_JobDryRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase() { m_world.reset(); }

    void figuresEqualRclone_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("command");
        QTest::newRow("copy") << qint64(9) << u"copy"_s;
        QTest::newRow("sync") << qint64(7) << u"sync"_s;
        QTest::newRow("move") << qint64(5) << u"move"_s;
    }
    void figuresEqualRclone()
    {
        QFETCH(qint64, type);
        QFETCH(QString, command);
        TestDir dir;
        makeTrees(dir);
        const QString remote = m_world->rclone()->aliasFor(dir);
        JobDryRunDialog dialog(makeJob(type, remote, u"src"_s, u"dst"_s), {}, ViewRef());
        QSignalSpy finished(&dialog, &JobDryRunDialog::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(!dialog.isStopped());
        QCOMPARE(dialog.entries().size(), 1);
        const DryRunResult &r = dialog.entries().first().result;
        const QList<qint64> expected = rcloneFigures(command, dir.filePath(u"src"_s), dir.filePath(u"dst"_s));
        QCOMPARE((QList<qint64> { r.bytes, r.transfers, r.totalFiles, r.deletes, r.deletedDirs }), expected);
        QVERIFY(dryRunBlocks(dialog).value(0).startsWith(u"On the '"_s + remote + u":dst'"_s));
        // Nothing was changed: the source keeps its files and the destination gets none.
        QVERIFY(QFile::exists(dir.filePath(u"src/a.txt"_s)));
        QVERIFY(!QFile::exists(dir.filePath(u"dst/a.txt"_s)));
    }

    // A custom flag cannot switch the dry run off.
    void customFlagsStayDry()
    {
        TestDir dir;
        makeTrees(dir);
        const QString remote = m_world->rclone()->aliasFor(dir);
        JobDryRunDialog dialog(makeJob(9, remote, u"src"_s, u"dst"_s, u"--dry-run=false --checksum"_s), {}, ViewRef());
        QSignalSpy finished(&dialog, &JobDryRunDialog::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(!dialog.isStopped());
        QVERIFY(!QFile::exists(dir.filePath(u"dst/a.txt"_s)));
        QCOMPARE(dialog.entries().first().result.transfers, 2);
    }

    // A job and two children give three blocks in order; Delete, Rename and New Folder only describe.
    void blocksInOrder()
    {
        TestDir dir;
        makeTrees(dir);
        const QString remote = m_world->rclone()->aliasFor(dir);
        Job folder = makeJob(6, remote, QString(), u"dst"_s);
        folder.set(Job::createFolderAutoGenerate, u"true"_s);
        JobDryRunDialog dialog(makeJob(9, remote, u"src"_s, u"dst"_s),
                               { makeJob(3, remote, u"src/sub"_s, QString()), folder }, ViewRef());
        QSignalSpy finished(&dialog, &JobDryRunDialog::finished);
        QVERIFY(finished.wait(60000));
        const QStringList blocks = dryRunBlocks(dialog);
        QCOMPARE(blocks.size(), 3);
        QVERIFY(blocks[0].startsWith(u"On the '"_s));
        QCOMPARE(blocks[1], u"''"_s + remote + u":src/sub'' will be deleted"_s);
        QVERIFY(blocks[2].startsWith(u"A new folder with auto-generated name"_s));
        QVERIFY(QFile::exists(dir.filePath(u"src/sub/b.txt"_s)));
    }

    // A run that rclone fails is reported with its messages, not shown as a job with nothing to do.
    void failureIsReported()
    {
        TestDir dir;
        makeTrees(dir);
        const QString remote = m_world->rclone()->aliasFor(dir);
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *notice) {
            shown = notice->objectName() + u": "_s;
            for (QLabel *label : notice->findChildren<QLabel *>())
                shown += label->text();
            notice->reject();
        });
        JobDryRunDialog dialog(makeJob(9, remote, u"missing"_s, u"dst"_s), { makeJob(9, remote, u"src"_s, u"dst2"_s) },
                               ViewRef());
        QSignalSpy finished(&dialog, &JobDryRunDialog::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(dialog.isStopped());
        QVERIFY(dialog.entries().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(shown.contains(u"not found"_s), qPrintable(u"shown: "_s + shown), 10000);
        QVERIFY(shown.startsWith(u"richTextDialog"_s));
    }

    // A request that does not reach rclone ends the dry run as a failure, not as a job with nothing to do.
    void requestFailureIsReported()
    {
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *notice) {
            shown = notice->objectName();
            notice->reject();
        });
        selectConnection(u"http://127.0.0.1:1/"_s);
        JobDryRunDialog dialog(makeJob(9, u"nowhere"_s, u"src"_s, u"dst"_s), {}, ViewRef());
        QSignalSpy finished(&dialog, &JobDryRunDialog::finished);
        QVERIFY(finished.wait(60000));
        RcloneDaemon *rclone = m_world->rclone();
        selectConnection(rclone->address(), rclone->user(), rclone->password());
        QVERIFY(dialog.isStopped());
        QVERIFY(dialog.entries().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(shown, u"richTextDialog"_s, 10000);
    }

    void cancelStopsTheChildren()
    {
        TestDir dir;
        makeTrees(dir);
        const QString remote = m_world->rclone()->aliasFor(dir);
        JobDryRunDialog dialog(makeJob(9, remote, u"src"_s, u"dst"_s), { makeJob(9, remote, u"missing"_s, u"x"_s) },
                               ViewRef());
        dialog.show();
        QSignalSpy started(&dialog, &JobDryRunDialog::finished);
        dialog.cancel();
        QCOMPARE(started.size(), 1);
        QVERIFY(dialog.isStopped());
        QVERIFY(!dialog.isVisible());
        // The request in flight ends; no child is tried, no result list is built and no notice opens
        // (none is queued, so one would fail the test).
        QVERIFY(!started.wait(3000));
        QVERIFY(dialog.entries().isEmpty());
    }

private:
    std::unique_ptr<ViewTestWorld> m_world;
};

QTEST_MAIN(tst_JobDryRun)
#include "tst_JobDryRun.moc"
