/*
 * Starts a real rclone with slowed transfers, copies through it, stops it midway and checks what
 * the job monitor then shows. The case runs twice, for a single file and for a folder. Control
 * waits at two points: until bytes are seen moving, and after the stop until the run is marked
 * finished. The job group and notifier are process-wide, so state is reset around each case.
 */
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "l10n/AppLocalizations.h"
#include "support/ApiTestSupport.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper bound for each wait, in milliseconds; a wait goes on as soon as its condition holds, so
// the full minute passes only on failure.
constexpr int kKilledRunMs = 60000;

// Message for a failed check: the status label with the row's name in brackets, to tell which row
// is wrong.
QString statusText(TransferJob row)
{
    const TransferJobStatusInfo info = transferJobStatusInfo(row);
    return info.label + u" ("_s + row.name + u")"_s;
}

} // namespace

// rclone ends while a run copies its files: the run ends with the reason, and so does every row of it; no
// file stays "Running" beside a run that has ended.
class tst_KilledRunRows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;

private Q_SLOTS:
    void init()
    {
        QVERIFY(TestWorld::renew(m_world));
        resetTransferMonitor();
    }
    void cleanup()
    {
        // The run must be over before the monitor and the world are torn down under it.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kKilledRunMs);
        resetTransferMonitor();
        m_world.reset();
    }

    void everyRowEndsWithTheRun_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a file") << false;
        QTest::newRow("a folder of two files") << true;
    }
    void everyRowEndsWithTheRun()
    {
        QFETCH(bool, folder);
        TestDir dir;
        dir.createFile(u"src/big/one.bin"_s, QByteArray(4 * 1024 * 1024, 'o'));
        dir.createFile(u"src/big/two.bin"_s, QByteArray(4 * 1024 * 1024, 't'));
        dir.createDir(u"dst"_s);
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(slowTransferOptions()), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        const QString fs = rclone.aliasFor(dir);
        const FileItem item = testItem(fs, folder ? u"src/big"_s : u"src/big/one.bin"_s).folder(folder).withParent();
        const auto id = runTask(FileOperation::copyFileItems(
                                    ViewRef(), { item }, testItem(fs, u"dst"_s).folder().withParent(), wholeRemote(fs)),
                                kKilledRunMs);
        QVERIFY(id && *id > 0);
        // This pointer is held across the stop, so the later checks read the same group as it
        // changes.
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::keyOfJob(*id));
        QVERIFY(group);
        // Seen in transfer, with some of its bytes.
        QTRY_VERIFY_WITH_TIMEOUT(!group->transferringItems.isEmpty() && group->bytes > 0, kKilledRunMs);
        QList<TransferJob> rows = buildTransferRows(group);
        QVERIFY(rows.size() >= 2);
        // Proves a row was running before the stop; otherwise the failed status below would show
        // no change.
        QCOMPARE(transferJobStatusInfo(rows.last()).status, TransferJobStatus::running);

        rclone.stop();
        QTRY_VERIFY_WITH_TIMEOUT(group->isFinished && !JobStatusNotifier::instance().hasRunningJobs(), kKilledRunMs);
        const QString reason = AppLocalizations::of(nullptr)->rcloneEndedDuringRun();
        QCOMPARE(group->errorMessage, reason);
        rows = buildTransferRows(group);
        // Without this, an empty list would pass the loop unchecked.
        QVERIFY(rows.size() >= 2);
        for (const TransferJob &row : std::as_const(rows)) {
            TransferJob shown = row;
            const TransferJobStatus status = transferJobStatusInfo(shown).status;
            QVERIFY2(status == TransferJobStatus::failed, qPrintable(statusText(row)));
            // Only child rows carry the reason here; for the run itself it was compared on the
            // group.
            if (row.isChild)
                QCOMPARE(row.error, reason);
        }
    }
};

QTEST_GUILESS_MAIN(tst_KilledRunRows)
#include "tst_KilledRunRows.moc"
