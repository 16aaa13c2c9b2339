/*
 * Checks how job groups and their files become rows of the transfer table, from single status
 * rules up to copies run through an rclone daemon. The small builders below make files, groups and
 * rows with chosen numbers, and the data-driven tests feed these to the row's own methods. The
 * larger tests put groups into the shared singletons, by hand, through a fake HTTP server or by
 * real copies, and read back what buildTransferRows and transferJobStatusInfo make of them.
 * Because those singletons outlive a single test, the monitor and the filter are reset before and
 * after each one, and a new TestWorld is made each time.
 */
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/APICallLogNotifier.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "model/JobGroupInfo.h"
#include "model/TransferJob.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// QTest::addColumn and QFETCH carry values as QVariant, and addColumn refuses at compile time a
// type that is not declared as a metatype.
Q_DECLARE_METATYPE(TransferJobStatus)
Q_DECLARE_METATYPE(TransfersFilter)
Q_DECLARE_METATYPE(TransferJob)

namespace {

// The default for checked is true, so a test about a file that was really copied has to pass false
// or set the flag itself.
TransferredItem file(const QString &name, qint64 bytes, qint64 size, const QString &error = {}, bool checked = true)
{
    TransferredItem item;
    item.name = name;
    item.bytes = bytes;
    item.size = size;
    item.checked = checked;
    // Without an error text the field is left as the item was constructed, so a clean file differs
    // from one given an error.
    if (!error.isEmpty())
        item.error = error;
    return item;
}

// Makes a completed file whose speed can be worked out: it starts at 10:00:00 and ends the given
// seconds later, so 300 bytes in 1 second mean 300 B/s. All its bytes count as done. The seconds
// go straight into the timestamp, so they must stay within 0 to 59.
TransferredItem timedFile(const QString &name, qint64 bytes, int seconds)
{
    TransferredItem item = file(name, bytes, bytes);
    item.startedAt = u"2026-01-01T10:00:00.000Z"_s;
    // Padding to two digits keeps the timestamp valid ISO 8601: 1 becomes 10:00:01.
    item.completedAt = u"2026-01-01T10:00:%1.000Z"_s.arg(seconds, 2, 10, QChar(u'0'));
    return item;
}

// A registered group in the transfer list.
JobGroupInfoPtr addGroup(qint64 jobId, JobGroupType type = JobGroupType::copy, const QString &src = u"remote:photos"_s,
                         const QString &dst = u"backup:photos"_s)
{
    // The destination travels in the options, while the source is an argument of its own.
    JobGroupOptions options;
    options.dstRemote = dst;
    // The key has the form job/<id>, the same one the restart test uses to look up groups. A fixed
    // date keeps the groups independent of the clock. Being registered here does not put a group
    // into the transfer list; only a fetch by the monitor does that.
    JobGroupInfoPtr group = JobGroupManager::instance().addOrUpdateJobGroupInfo(
        u"job/"_s + QString::number(jobId), type, src, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), options);
    return group;
}

// Builds a row without any group behind it. Speed and file counts stay at their defaults, and
// tests that need them set them afterwards.
TransferJob row(qint64 bytes, qint64 totalBytes, bool finished = false, const QString &error = {},
                const QString &type = u"Copy"_s, bool child = false)
{
    TransferJob job;
    job.jobId = 1;
    job.jobType = type;
    job.bytes = bytes;
    job.totalBytes = totalBytes;
    job.isFinish = finished;
    job.error = error;
    job.isChild = child;
    return job;
}

void resetMonitor()
{
    resetTransferMonitor();
    // The filter is shared state too: a narrower one left by an earlier test could hide groups in
    // the next.
    TransfersFilterNotifier::instance().setState(TransfersFilter::all);
}

} // namespace

// Rows of the transfer table from job groups: statuses, texts and numbers, filters; and the bound of
// the API call log.
class tst_TransferRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Moves the standard data and config locations to Qt's test directories, so that a run does
    // not touch the user's own files. It has to happen before the first world is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Runs before each data row as well as each plain test. If the world cannot be made, the
        // failed check keeps the test itself from running.
        QVERIFY(TestWorld::renew(m_world));
        resetMonitor();
    }
    void cleanup()
    {
        // The monitor is emptied while the world still exists; only then is the world released.
        resetMonitor();
        m_world.reset();
    }

    // The values of each row are streamed in the order of the columns, so a new column needs a
    // value at the same place in every row.
    void parentStatus_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("type");
        QTest::addColumn<TransferJobStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("explain");
        const QString running = u"Transferring... Time left is estimated from current speed."_s;
        // Zero bytes of an unfinished job mean it has not started; the next row differs only in
        // its 10 transferred bytes and already counts as running.
        QTest::newRow("queued") << 0LL << 100LL << false << 0 << false << u"Copy"_s << TransferJobStatus::queued
                                << u"Queued"_s << u"Waiting for available workers."_s;
        QTest::newRow("running") << 10LL << 100LL << false << 0 << false << u"Copy"_s << TransferJobStatus::running
                                 << u"Running"_s << running;
        QTest::newRow("failed") << 10LL << 100LL << true << 1 << false << u"Copy"_s << TransferJobStatus::failed
                                << u"Failed"_s << u"Directory not found"_s;
        // Same numbers and error count as the failed row: the user's cancellation wins over the
        // error.
        QTest::newRow("cancelled") << 10LL << 100LL << true << 1 << true << u"Copy"_s << TransferJobStatus::canceled
                                   << u"Canceled"_s << u"Stopped by user."_s;
        QTest::newRow("success") << 100LL << 100LL << true << 0 << false << u"Copy"_s
                                 << TransferJobStatus::successOperated << u"Success"_s
                                 << u"Completed - changes applied."_s;
        // A finished copy that moved nothing reads as no changes, in contrast to the delete below.
        QTest::newRow("no changes") << 0LL << 0LL << true << 0 << false << u"Copy"_s
                                    << TransferJobStatus::successNoOperation << u"No Changes"_s
                                    << u"Completed - no changes detected."_s;
        // A delete transfers no bytes even when it did its work, so zero bytes must not turn it
        // into No Changes.
        QTest::newRow("delete without bytes")
            << 0LL << 0LL << true << 0 << false << u"Delete"_s << TransferJobStatus::successOperated << u"Success"_s
            << u"Completed - changes applied."_s;
    }

    void parentStatus()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, totalBytes);
        QFETCH(bool, finished);
        QFETCH(int, errors);
        QFETCH(bool, cancelled);
        QFETCH(QString, type);
        QFETCH(TransferJobStatus, status);
        QFETCH(QString, label);
        QFETCH(QString, explain);
        // The type is given as the word shown to the user and translated back, so the same column
        // serves both the group and the row.
        JobGroupInfo group(u""_s, u"b:"_s, u"job/1"_s, JobGroupTypes::fromDisplayWord(type), u""_s, u"a:"_s,
                           QDateTime::currentDateTime(), true);
        if (cancelled)
            group.markCancelled();
        // The error goes in with a small first letter, so that the capital in the expected
        // explanation shows the status code raised it.
        TransferJob job = row(bytes, totalBytes, finished, errors ? u"directory not found"_s : QString(), type);
        const TransferJobStatusInfo info = job.getParentStatusInfo(&group, errors);
        QCOMPARE(info.status, status);
        QCOMPARE(info.label, label);
        QCOMPARE(info.getStatusExplain(), explain);
        // Not only the explanation but also the row's own error text is expected to carry the
        // capital by now: the job is changed along the way.
        if (status == TransferJobStatus::failed)
            QCOMPARE(job.error, u"Directory not found"_s);
    }

    // A file's status depends on its own bytes and error, on whether its group has ended, and on
    // whether rclone merely checked it. The rows vary these one against another.
    void childStatus_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("groupFinished");
        // rclone reports the files it only compared as checked.
        QTest::addColumn<bool>("checked");
        QTest::addColumn<TransferJobStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("waiting") << 0LL << 10LL << QString() << false << false << TransferJobStatus::queued
                                 << u"Queued"_s;
        // Ended group, no bytes, but checked: the file was compared and found in place. The empty
        // file in the next row has no bytes either, and only its checked flag being false makes it
        // a success.
        QTest::newRow("nothing to do") << 0LL << 10LL << QString() << true << true
                                       << TransferJobStatus::successNoOperation << u"No Changes"_s;
        QTest::newRow("empty file copied")
            << 0LL << 0LL << QString() << true << false << TransferJobStatus::successOperated << u"Success"_s;
        // With no byte moved the label is the plain word Failed; the next row has 5 bytes and
        // shows the error itself as the label.
        QTest::newRow("failed before a byte")
            << 0LL << 10LL << u"permission denied"_s << true << false << TransferJobStatus::failed << u"Failed"_s;
        QTest::newRow("failed with its error") << 5LL << 10LL << u"permission denied"_s << true << false
                                               << TransferJobStatus::failed << u"Permission denied"_s;
        QTest::newRow("part way") << 5LL << 10LL << QString() << false << false << TransferJobStatus::running
                                  << u"Running"_s;
        // All 10 of 10 bytes are enough for success, even while the group is still running.
        QTest::newRow("done") << 10LL << 10LL << QString() << false << false << TransferJobStatus::successOperated
                              << u"Success"_s;
        // Into a crypt remote rclone counts the encrypted bytes: a header and a tag per block more.
        QTest::newRow("encrypted bytes beyond the size")
            << 10048LL << 10000LL << QString() << true << false << TransferJobStatus::successOperated << u"Success"_s;
    }

    void childStatus()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        QFETCH(bool, groupFinished);
        QFETCH(bool, checked);
        QFETCH(TransferJobStatus, status);
        QFETCH(QString, label);
        JobGroupInfo group(u""_s, u"b:"_s, u"job/1"_s, JobGroupType::copy, u""_s, u"a:"_s, QDateTime::currentDateTime(),
                           true);
        // The group's end is set apart from the row's, because the status function is handed both.
        group.isFinished = groupFinished;
        TransferJob job = row(bytes, size, groupFinished, error, u"Copy"_s, true);
        // A file row carries the checked flag in totalTransfers: 1 for a file that was only
        // checked, 0 for one that was transferred.
        job.totalTransfers = checked ? 1 : 0;
        const TransferJobStatusInfo info = job.getChildStatusInfo(&group);
        QCOMPARE(info.status, status);
        QCOMPARE(info.label, label);
        // When the label already shows the error, the explanation falls back to the general
        // sentence.
        if (status == TransferJobStatus::failed && bytes > 0)
            QCOMPARE(info.getStatusExplain(), u"Transfer failed due to errors."_s);
    }

    // Progress, percentage, speed, time left and the files text.
    void numbers_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("percentage");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<QString>("timeLeft");
        // 999950 of 1000000 is 0.99995: the progress is held at 0.99 until the job is done, while
        // the percentage rounds up to 100%. The 50 missing bytes at 500 B/s take 0.1 seconds, and
        // less than a whole second shows as a dash.
        QTest::newRow("last bytes missing")
            << row(999950, 1000000) << 500.0 << 0.99 << u"100%"_s << u"500.00 B/s"_s << u"-"_s;
        // 3661 * 1024 bytes at 1024 B/s leave 3661 seconds, which is 3600 + 60 + 1, so each field
        // of the clock gets a 1.
        QTest::newRow("an hour, a minute, a second")
            << row(0, 3661 * 1024) << 1024.0 << 0.0 << u"0%"_s << u"1.00 kB/s"_s << u"01:01:01"_s;
        // 8760 hours are 365 days, the first value at which the infinity sign is expected instead
        // of a clock.
        QTest::newRow("a year or more") << row(0, 8760LL * 3600) << 1.0 << 0.0 << u"0%"_s << u"1.00 B/s"_s << u"∞"_s;
        // rclone's speed is a number from outside: a time left beyond every integer is shown as such.
        QTest::newRow("a speed next to nothing")
            << row(0, 1000000) << 1e-300 << 0.0 << u"0%"_s << u"0.00 B/s"_s << u"∞"_s;
        // Zero speed would mean a division by zero, and a negative one a negative time; both give
        // a dash, and the negative speed is displayed as 0.00.
        QTest::newRow("no speed") << row(10, 100) << 0.0 << 0.1 << u"10%"_s << u"0.00 B/s"_s << u"-"_s;
        QTest::newRow("negative speed") << row(10, 100) << -5.0 << 0.1 << u"10%"_s << u"0.00 B/s"_s << u"-"_s;
        // 1536 / 1024 is 1.50 kB/s, so the units step by 1024. The 50 bytes left need far less
        // than a second, hence the dash.
        QTest::newRow("kB/s") << row(50, 100) << 1536.0 << 0.5 << u"50%"_s << u"1.50 kB/s"_s << u"-"_s;
        // 3 MiB at 1.5 MiB/s gives exactly 2 seconds.
        QTest::newRow("MB/s") << row(0, 3 * 1048576) << 1572864.0 << 0.0 << u"0%"_s << u"1.50 MB/s"_s << u"00:00:02"_s;
        // A failed job fills its progress to 1.0 because it has ended, but the percentage still
        // tells that only 10 of 100 bytes arrived.
        QTest::newRow("failed") << row(10, 100, true, u"x"_s) << 0.0 << 1.0 << u"10%"_s << u"0.00 B/s"_s << u"-"_s;
        // Nothing to transfer gives progress 0.0 yet 100%, without dividing by the zero total. The
        // finished delete after it has the same numbers but a full progress.
        QTest::newRow("finished clean, nothing")
            << row(0, 0, true) << 0.0 << 0.0 << u"100%"_s << u"0.00 B/s"_s << u"-"_s;
        QTest::newRow("delete done") << row(0, 0, true, {}, u"Delete"_s) << 0.0 << 1.0 << u"100%"_s << u"0.00 B/s"_s
                                     << u"-"_s;
    }

    void numbers()
    {
        QFETCH(TransferJob, job);
        QFETCH(double, speed);
        job.speed = speed;
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(job.getProgress(), "progress");
        QTEST(job.displayPercentage(), "percentage");
        QTEST(job.displaySpeed(), "speedText");
        QTEST(job.getRemainingTime(nullptr), "timeLeft");
    }

    void filesAndPaths()
    {
        TransferJob job = row(0, 0);
        // With no counts at all the text is empty rather than 0/0.
        QCOMPARE(job.getFiles(), QString());
        job.transfers = 3;
        job.totalTransfers = 10;
        QCOMPARE(job.getFiles(), u"3/10"_s);
        job.jobType = u"Delete"_s;
        job.transfers = 12;
        // A delete shows only the count so far: totalTransfers is still 10 here and must not
        // appear as 12/10.
        QCOMPARE(job.getFiles(), u"12"_s);

        TransferJob parent = row(0, 0);
        parent.srcRemotePath = u":local/path"_s;
        parent.dstRemotePath = u"//server/share"_s;
        // The leading colon is dropped for display, and in the destination below a double slash at
        // the start shrinks to one.
        QCOMPARE(parent.getSrcRemotePath(), u"local/path"_s);
        QCOMPARE(parent.getDstRemotePath(nullptr), u"/server/share"_s);
        TransferJob child = row(1, 1, false, {}, u"Copy"_s, true);
        child.srcRemotePath = u"remote:photos"_s;
        child.dstRemotePath = u"backup:photos"_s;
        child.name = u"photos/2024/a.jpg"_s;
        // The source ends in the folder photos, which the file's name repeats; that shared part is
        // cut, so photos/2024/a.jpg reads 2024/a.jpg.
        QCOMPARE(child.getSrcRemotePath(), u"2024/a.jpg"_s);
        QCOMPARE(child.getDstRemotePath(nullptr), u"(New)"_s);
        TransferJob download = row(0, 0, false, {}, u"Download"_s);
        download.dstRemotePath = u"/home/me/Downloads/a.jpg"_s;
        // A download's destination is the full path of the local file. The parent row shows its
        // folder and the child row below only the file's name.
        QCOMPARE(download.getDstRemotePath(nullptr), u"/home/me/Downloads"_s);
        download.isChild = true;
        QCOMPARE(download.getDstRemotePath(nullptr), u"a.jpg"_s);
        // A colon in a file's name is part of its name; only the remote's colon ends the remote part.
        download.dstRemotePath = u"/home/me/Downloads/a:b.jpg"_s;
        QCOMPARE(download.getDstRemotePath(nullptr), u"a:b.jpg"_s);
        download.dstRemotePath = u"gdrive:dir/a:b"_s;
        QCOMPARE(download.getDstRemotePath(nullptr), u"a:b"_s);
    }

    // Rows of groups: hidden, collapsed, expanded with files in transfer first, a file listed twice
    // once, the speeds of a single file and of a job without its own speed.
    void rowsOfGroups()
    {
        const JobGroupInfoPtr hidden = addGroup(1);
        hidden->visible = false;
        const JobGroupInfoPtr collapsed = addGroup(2);
        collapsed->isExpanded = false;
        // The file is there to show that a collapsed group yields its own row alone, not that it
        // had none to show.
        collapsed->putTransferredItem(file(u"a"_s, 1, 1));
        const JobGroupInfoPtr expanded = addGroup(3);
        // done1 is also among the files in transfer below, as happens when a file completes
        // between two reports. Both completed files take 1 second, giving speeds of 100 and 300
        // B/s.
        expanded->putTransferredItem(timedFile(u"photos/done1"_s, 100, 1));
        expanded->putTransferredItem(timedFile(u"photos/done2"_s, 300, 1));
        expanded->transferringItems
            = { file(u"photos/new"_s, 1, 9), file(u"photos/done1"_s, 5, 100), file(u"photos/old"_s, 2, 9) };
        const JobGroupInfoPtr single = addGroup(4);
        single->speed = 42;
        // By its timestamps this file ran at 100 B/s, but the group says 42. As the group's only
        // file it is expected to show the group's speed.
        single->putTransferredItem(timedFile(u"photos/only"_s, 100, 1));

        QVERIFY(buildTransferRows(hidden).isEmpty());
        QCOMPARE(buildTransferRows(collapsed).size(), 1);
        const QList<TransferJob> rows = buildTransferRows(expanded);
        QStringList names;
        for (const TransferJob &job : rows)
            names << job.name;
        // The empty name is the group's own row, which comes first. The files in transfer follow,
        // old before new although the list had them the other way round, and then the completed
        // ones, with done1 there only.
        QCOMPARE(names,
                 (QStringList { QString(), u"photos/old"_s, u"photos/new"_s, u"photos/done1"_s, u"photos/done2"_s }));
        // Building the rows also changes the group: the completed done1 has been taken out of its
        // list of files in transfer, leaving two of three.
        QCOMPARE(expanded->transferringItems.size(), 2);
        // The job has no speed of its own: the mean of its files' (0, 0, 100, 300).
        QCOMPARE(rows.first().speed, 100.0);
        // Index 3 is done1; the group's source remote:photos takes the photos part off its name.
        QCOMPARE(rows.at(3).getSrcRemotePath(), u"done1"_s);
        const QList<TransferJob> singleRows = buildTransferRows(single);
        QCOMPARE(singleRows.size(), 2);
        QCOMPARE(singleRows.at(1).speed, 42.0);
        // Groups enter the transfer list only through the monitor.
        QVERIFY(CoreTransferredNotifier::instance().state().isEmpty());
    }

    // The file rows of real copies through rclone: each copied file reads Success, an empty one too (it
    // carries no bytes); copied again, each file was already there and reads No Changes, but for those
    // changed meanwhile.
    void copiedFilesReadTheirStatus()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        TestDir source;
        TestDir target;
        source.createFile(u"album/photo.jpg"_s, "jpeg");
        source.createFile(u"album/empty.txt"_s, QByteArray());
        source.createFile(u"one.txt"_s, "1");
        source.createFile(u"zero.txt"_s, QByteArray());
        const QString from = rclone.aliasFor(source);
        const QString to = rclone.aliasFor(target);
        // One folder and two single files, so that both ways of copying are covered, each with an
        // empty and a non-empty file.
        const QList<FileItem> items { testItem(from, u"album"_s).folder(true).withParent(),
                                      testItem(from, u"one.txt"_s).folder(false).withParent(),
                                      testItem(from, u"zero.txt"_s).folder(false).withParent() };
        const FileItem into = testItem(to, QString()).folder(true);
        // Runs the whole copy and returns each file's label by its name. A failed start or a
        // timeout returns early with an empty map, which then fails the comparison at the call.
        // Names are relative to each job's source, so photo.jpg comes without album; names must
        // differ between the jobs, or one label would replace another.
        const auto copy = [&]() -> QMap<QString, QString> {
            // Drops the groups of the previous copy, so that a second run reads only its own rows.
            resetMonitor();
            QMap<QString, QString> labels;
            const auto last = runTask(FileOperation::copyFileItems(ViewRef(), items, into, wholeRemote(to)), 60000);
            if (!last || *last <= 0)
                return labels;
            // Until the last fetch of the copies' files, which saves their groups, has come back too.
            if (!QTest::qWaitFor(
                    [] {
                        return !JobStatusNotifier::instance().hasRunningJobs()
                            && CoreTransferredNotifier::instance().runningFetches() == 0;
                    },
                    60000))
                return labels;
            for (const JobGroupInfoPtr &group : CoreTransferredNotifier::instance().state()) {
                QList<TransferJob> rows = buildTransferRows(group);
                // Row 0 is the group itself; the files start at 1.
                for (qsizetype i = 1; i < rows.size(); ++i)
                    labels.insert(rows[i].name, transferJobStatusInfo(rows[i]).label);
            }
            return labels;
        };
        QCOMPARE(copy(),
                 (QMap<QString, QString> { { u"photo.jpg"_s, u"Success"_s },
                                           { u"empty.txt"_s, u"Success"_s },
                                           { u"one.txt"_s, u"Success"_s },
                                           { u"zero.txt"_s, u"Success"_s } }));
        QCOMPARE(target.readFile(u"album/photo.jpg"_s), QByteArray("jpeg"));
        QVERIFY(target.exists(u"zero.txt"_s));
        // Source and target are now equal, so rclone only compares. The empty files matter most
        // here: they have zero bytes in both runs, and only the checked flag tells Success from No
        // Changes.
        QCOMPARE(copy(),
                 (QMap<QString, QString> { { u"photo.jpg"_s, u"No Changes"_s },
                                           { u"empty.txt"_s, u"No Changes"_s },
                                           { u"one.txt"_s, u"No Changes"_s },
                                           { u"zero.txt"_s, u"No Changes"_s } }));
        // Changed files are copied again; the others stay.
        source.createFile(u"album/photo.jpg"_s, "a longer jpeg");
        // The new contents also differ in length, so rclone notices the change by size even if the
        // modification times should be too close to tell apart.
        source.createFile(u"one.txt"_s, "one, changed");
        QCOMPARE(copy(),
                 (QMap<QString, QString> { { u"photo.jpg"_s, u"Success"_s },
                                           { u"empty.txt"_s, u"No Changes"_s },
                                           { u"one.txt"_s, u"Success"_s },
                                           { u"zero.txt"_s, u"No Changes"_s } }));
        QCOMPARE(target.readFile(u"one.txt"_s), QByteArray("one, changed"));
    }

    // Into a crypt remote rclone counts the encrypted bytes, more than the plain size: the files of the
    // finished copy read Success all the same, never Running. A failed copy, saved and loaded again as
    // at the next start (the database closed and opened again), still reads failed with its own error,
    // not finished whole nor with a generic text, also when no file was charged with the failure.
    void cryptCopyEndsAndItsFailureSurvivesARestart()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        TestDir source;
        TestDir vault;
        // Sizes on both sides of rclone's 64 KiB crypt block: 200000 bytes span four blocks, 70000
        // span two and the note fits in one, so the extra bytes differ from file to file.
        source.createFile(u"album/photo.jpg"_s, QByteArray(200000, 'p'));
        source.createFile(u"album/note.txt"_s, "a note");
        source.createFile(u"one.txt"_s, QByteArray(70000, '1'));
        // Names in the clear, so that the test can put a file where the copy needs a folder.
        QJsonObject crypt;
        // The crypt remote wraps the vault's alias; the colon makes the alias a remote path.
        crypt.insert(u"remote"_s, QString(rclone.aliasFor(vault) + u':'));
        crypt.insert(u"password"_s, u"a long test password"_s);
        crypt.insert(u"filename_encryption"_s, u"off"_s);
        crypt.insert(u"directory_name_encryption"_s, false);
        QJsonObject obscure;
        // The password above is plain text, while rclone's config holds passwords obscured; this
        // option has rclone convert it.
        obscure.insert(u"obscure"_s, true);
        QVERIFY(rclone.createRemote(u"secret"_s, u"crypt"_s, crypt, obscure));
        const QString from = rclone.aliasFor(source);
        const QList<FileItem> items { testItem(from, u"album"_s).folder(true).withParent(),
                                      testItem(from, u"one.txt"_s).folder(false).withParent() };
        const auto last
            = runTask(FileOperation::copyFileItems(ViewRef(), items, testItem(u"secret"_s, QString()).folder(true),
                                                   wholeRemote(u"secret"_s)),
                      60000);
        QVERIFY(last && *last > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        // With name encryption off, crypt appends .bin to file names, so this file shows that the
        // copy really went through the crypt remote.
        QVERIFY(vault.exists(u"album/photo.jpg.bin"_s));
        QMap<QString, QString> labels;
        QStringList percentages;
        for (const JobGroupInfoPtr &group : CoreTransferredNotifier::instance().state()) {
            // A collapsed group would yield no file rows, and the loop below would check nothing.
            group->isExpanded = true;
            QList<TransferJob> rows = buildTransferRows(group);
            for (qsizetype i = 1; i < rows.size(); ++i) {
                // Guards the point of the test: only if more bytes are counted than the plain size
                // do the checks below mean anything.
                QVERIFY2(rows[i].bytes > rows[i].totalBytes, qPrintable(rows[i].name));
                labels.insert(rows[i].name, transferJobStatusInfo(rows[i]).label);
                percentages << rows[i].displayPercentage();
            }
        }
        QCOMPARE(labels,
                 (QMap<QString, QString> { { u"photo.jpg"_s, u"Success"_s },
                                           { u"note.txt"_s, u"Success"_s },
                                           { u"one.txt"_s, u"Success"_s } }));
        // The excess is capped: more bytes than the total still reads 100%.
        QCOMPARE(percentages, QStringList(3, u"100%"_s));

        // Two failed copies: one where a folder stands in the place of a file (the file carries rclone's
        // error), one where a file stands in the place of a folder (the job fails, no file is charged).
        resetMonitor();
        // The folder bears the encrypted file's name, .bin included, as that is the name the copy
        // wants to write. The file inside keeps the folder from being empty.
        vault.createFile(u"clash/one.txt.bin/keep"_s, "a folder in the file's place");
        source.createFile(u"clash/one.txt"_s, "never arrives");
        vault.createFile(u"blocked"_s, "in the way");
        source.createFile(u"blocked/inside.txt"_s, "never arrives");
        const FileItem secretRoot = testItem(u"secret"_s, QString()).folder(true);
        const auto clash
            = runTask(FileOperation::copyFileItems(ViewRef(), { testItem(from, u"clash"_s).folder(true).withParent() },
                                                   secretRoot, wholeRemote(u"secret"_s)),
                      60000);
        const auto blocked = runTask(
            FileOperation::copyFileItems(ViewRef(), { testItem(from, u"blocked"_s).folder(true).withParent() },
                                         secretRoot, wholeRemote(u"secret"_s)),
            60000);
        // Both jobs start normally and get positive ids; their failures only show once they run.
        QVERIFY(clash && *clash > 0 && blocked && *blocked > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        const QString clashKey = u"job/"_s + QString::number(*clash);
        const QString blockedKey = u"job/"_s + QString::number(*blocked);
        // The jobs ending does not mean their groups are saved yet. Both records must be in the
        // database before the simulated restart, or there would be nothing to load.
        for (const QString &key : { clashKey, blockedKey })
            QTRY_VERIFY_WITH_TIMEOUT(runTask(DbJobGroupInfo::getByJobGroupIdString(key))->value().has_value(), 10000);
        // What the file's row said when the copy ended.
        const JobGroupInfoPtr liveClash = JobGroupManager::instance().getJobGroupInfo(clashKey);
        liveClash->isExpanded = true;
        QList<TransferJob> liveRows = buildTransferRows(liveClash);
        // The group's row and the one file that carries the error.
        QCOMPARE(liveRows.size(), 2);
        QCOMPARE(transferJobStatusInfo(liveRows[1]).status, TransferJobStatus::failed);
        // Kept as a copy, to be compared with what the database gives back after the live groups
        // are gone.
        const QString fileError = liveRows[1].error;
        QVERIFY(!fileError.isEmpty());
        const JobGroupInfoPtr liveBlocked = JobGroupManager::instance().getJobGroupInfo(blockedKey);
        TransferJob blockedRow = transferJobRow(*liveBlocked);
        // Confirms the second case: no file carries the failure, so the explanation has to come
        // from the job's own row.
        QVERIFY(liveBlocked->transferredItems.isEmpty());
        const QString blockedExplain = transferJobStatusInfo(blockedRow).getStatusExplain();
        // Both generic texts are ruled out, so that comparing with this text after the restart
        // proves that the specific reason survived.
        QVERIFY2(blockedExplain != u"Error"_s && blockedExplain != u"Transfer failed due to errors."_s,
                 qPrintable(blockedExplain));

        // A different session id makes the saved groups look like those of an earlier run.
        DbJobGroupInfo::setSessionIdSource([] { return u"the next start"_s; });
        // The source is global, so it is restored on every way out, including the early return of
        // a failed check.
        const auto unset = qScopeGuard([] { DbJobGroupInfo::setSessionIdSource({}); });
        // The groups in memory are cleared first, so that those found below come from the
        // database. The handle is closed before it is dropped, and the load then has to open the
        // database anew.
        resetMonitor();
        if (DatabasePtr handle = currentDatabaseHandle())
            runTask(handle->close(), 10000);
        dropDatabaseHandle();
        QVERIFY(runTask(CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase()));
        for (const QString &key : { clashKey, blockedKey }) {
            const JobGroupInfoPtr loaded = JobGroupManager::instance().getJobGroupInfo(key);
            QVERIFY(loaded);
            TransferJob again = transferJobRow(*loaded);
            const TransferJobStatusInfo status = transferJobStatusInfo(again);
            QCOMPARE(status.status, TransferJobStatus::failed);
            // A failed copy must not come back looking complete.
            QVERIFY2(again.displayPercentage() != u"100%"_s, qPrintable(key + u" "_s + again.displayPercentage()));
            // The file's own words, as the row's explanation gives an error (its first letter raised).
            if (key == clashKey)
                QCOMPARE(status.getStatusExplain(), fileError.left(1).toUpper() + fileError.mid(1));
            else
                QCOMPARE(status.getStatusExplain(), blockedExplain);
        }
    }

    // Applying a filter marks the groups that match, collapses them, and hides the others' rows.
    void filters_data()
    {
        QTest::addColumn<TransfersFilter>("filter");
        // The expected ids are in the order of the transfer list, so the comparison checks the
        // order as well as the selection.
        QTest::addColumn<QList<qint64>>("shownJobs");
        QTest::newRow("all") << TransfersFilter::all << QList<qint64> { 1, 2, 3 };
        QTest::newRow("running") << TransfersFilter::running << QList<qint64> { 1 };
        QTest::newRow("failed or canceled") << TransfersFilter::failedOrCanceled << QList<qint64> { 2 };
        QTest::newRow("success") << TransfersFilter::success << QList<qint64> { 3 };
    }

    void filters()
    {
        QFETCH(TransfersFilter, filter);
        QFETCH(QList<qint64>, shownJobs);
        // The three groups cover one state each: 5 of 10 bytes and unfinished, finished with an
        // error, and finished with all its bytes.
        const JobGroupInfoPtr running = addGroup(1);
        running->bytes = 5;
        running->totalBytes = 10;
        running->putTransferredItem(file(u"photos/a"_s, 5, 10));
        const JobGroupInfoPtr failed = addGroup(2);
        failed->isFinished = true;
        failed->errors = 1;
        failed->bytes = 1;
        const JobGroupInfoPtr done = addGroup(3);
        done->isFinished = true;
        done->bytes = done->totalBytes = 10;
        // The groups enter the transfer list as the monitor puts them there: after a fetch of their files.
        FakeHttpServer server;
        QVERIFY(server.listen());
        // An empty list is a valid answer: the fetch succeeds and adds the group without giving it
        // further files.
        server.setResponse(u"core/transferred"_s,
                           FakeHttpServer::Response::fromJson({ { u"transferred"_s, QJsonArray() } }));
        selectConnection(server.baseUrl());
        // Fetched from 3 down to 1 because the expected lists read 1, 2, 3: the group fetched last
        // stands first.
        for (qint64 id : { 3, 2, 1 })
            QVERIFY(runTask(CoreTransferredNotifier::instance().coreTransferred(id)));
        QCOMPARE(CoreTransferredNotifier::instance().state().size(), 3);

        applyTransfersFilter(filter);
        QList<qint64> shown;
        for (const JobGroupInfoPtr &group : CoreTransferredNotifier::instance().state()) {
            if (transferGroupShown(*group, filter))
                shown << group->jobId().value_or(-1);
        }
        QCOMPARE(shown, shownJobs);
        // Matching groups are collapsed; the others keep their state.
        for (const JobGroupInfoPtr &group : { running, failed, done })
            QCOMPARE(group->isExpanded, !group->matchesFilter);
        // File rows show only while their group matches and is expanded: none right after filtering,
        // then those of an expanded matching group, never those of a group the filter hides.
        if (running->matchesFilter)
            QVERIFY(!transferFilesShown(*running));
        // Only a group the filter collapsed is toggled. One it did not match is still expanded,
        // and toggling would close it.
        if (!running->isExpanded)
            CoreTransferredNotifier::instance().toggleExpand(transferJobKey(transferJobRow(*running)));
        QVERIFY(running->isExpanded);
        QCOMPARE(transferFilesShown(*running), running->matchesFilter);
        // States the same rule by the filter itself, so a wrong matchesFilter flag cannot make the
        // check above pass unnoticed.
        QCOMPARE(transferFilesShown(*running), filter == TransfersFilter::all || filter == TransfersFilter::running);
    }

    // The log keeps the newest entries, added in place with one signal each.
    void apiCallLogIsBounded()
    {
        APICallLogNotifier &log = APICallLogNotifier::instance();
        // The log is shared by the whole process. It is emptied before the spies are attached, so
        // they count only the entries added here.
        log.clearLogs();
        QSignalSpy added(&log, &APICallLogNotifier::entryAdded);
        QSignalSpy dropped(&log, &APICallLogNotifier::oldestDropped);
        // Three more than fit, so entries 0, 1 and 2 must be dropped. The newest stands first,
        // which makes the first entry total - 1 and the last one 3.
        const int total = APICallLogNotifier::maxEntries + 3;
        for (int i = 0; i < total; ++i)
            log.addLog({ QDateTime::currentDateTime(), u"INFO"_s, QString::number(i), OperationStatus::success, {} });
        QCOMPARE(log.state().size(), APICallLogNotifier::maxEntries);
        QCOMPARE(log.state().first().jobGroupType, QString::number(total - 1));
        QCOMPARE(log.state().last().jobGroupType, QString::number(3));
        // One signal for each added entry, also for those added when the log was already full; the
        // drops are reported separately, once each.
        QCOMPARE(added.size(), total);
        QCOMPARE(dropped.size(), 3);
        log.clearLogs();
        QVERIFY(log.state().isEmpty());
    }

private:
    // Held by pointer so that init can replace it and cleanup can destroy it at a chosen moment,
    // after the monitor's reset.
    std::unique_ptr<TestWorld> m_world;
};

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_TransferRows)
#include "tst_TransferRows.moc"
