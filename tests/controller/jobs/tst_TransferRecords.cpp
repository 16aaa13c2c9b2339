/*
 * Checks the numbers and lists behind the transfer view, from single speed samples up to groups
 * reloaded from the database. The calculation tests build a SpeedCalculator or JobGroupInfo
 * directly, move the manual clock and then feed in an update, as neither takes the current time as
 * an argument. The loading tests save rows under invented run ids, switch the session to a later
 * run, load through CoreTransferredNotifier and compare its list with what JobGroupManager holds.
 * Notifier and manager are process-wide, so the monitor is reset before and after each test.
 */
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "model/JobGroupInfo.h"
#include "model/SpeedCalculator.h"
#include "model/StatsItem.h"
#include "support/ManualClock.h"
#include "support/MonitorReset.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rows the transfer list holds for these groups, in list order.
QList<TransferJob> allTransferRows(const QList<JobGroupInfoPtr> &groups)
{
    // Each group adds its rows as one block, so the file rows of an expanded group directly follow
    // that group's row and push later groups down.
    QList<TransferJob> rows;
    for (const JobGroupInfoPtr &group : groups)
        rows += buildTransferRows(group);
    return rows;
}

using Updates = QList<std::pair<qint64, qint64>>; // (milliseconds after the start, cumulative bytes)

// The zero point of the tests: init() sets the clock to it, and starts, samples and saves are
// given as offsets from it.
const QDateTime kStart = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0));

StatsItem statsOf(const QByteArray &json)
{
    // Text that does not parse becomes an empty object, and an object StatsItem rejects becomes a
    // default item. A typo in a test's JSON therefore shows up as wrong figures, not as an error
    // here.
    const auto stats = StatsItem::fromJson(QJsonDocument::fromJson(json).object());
    return stats.value_or(StatsItem {});
}

TransferredItem fileNamed(const QString &name)
{
    // A fully transferred file, 10 of 10 bytes. Callers vary the name, by which the group's lists
    // recognise a repeated file.
    TransferredItem item;
    item.name = name;
    item.size = 10;
    item.bytes = 10;
    item.error = QString();
    return item;
}

// A finished group row of the given run, saved with one file.
QCoro::Task<bool> saveGroup(QString run, QString key, QDateTime start, bool visible, qint64 errors = 0)
{
    // The source stays installed after the save, so a loading test must set its own run id after
    // the last save. The lambda copies run because it outlives this coroutine; the parameters are
    // taken by value so that they survive the co_await.
    DbJobGroupInfo::setSessionIdSource([run] { return run; });
    DbJobGroupInfo row;
    // Run and key together tell the rows apart: "job/3" can be saved once for run1 and once for
    // run2.
    row.set(DbJobGroupInfo::sessionId, run);
    row.set(DbJobGroupInfo::jobGroupIdString, key);
    row.setJobGroupTypeEnum(JobGroupType::copy);
    row.setStartTimeAsDateTime(start);
    // Source and file name are derived from the key as saved, so a group that comes back as
    // "job/3@run1" can still be recognised by "src:job/3".
    row.set(DbJobGroupInfo::srcRemote, QString(u"src:"_s + key));
    // A count above 0 makes the loaded group a failed one, which setAsideGroupKeepsItsJob() relies
    // on.
    row.set(DbJobGroupInfo::errors, errors);
    row.set(DbJobGroupInfo::visible, visible);
    DbTransferredItem file;
    file.set(DbTransferredItem::name, QString(u"file of "_s + key));
    file.set(DbTransferredItem::started_at, u"2026-01-15T10:00:00.000"_s);
    const QList<DbTransferredItem> files { file };
    const DbResult<qint64> saved = co_await DbJobGroupInfo::save(row, files);
    co_return bool(saved);
}

} // namespace

// The smoothed speed, the job group's record of a job, and the saved groups loaded at start.
class tst_TransferRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The world comes first, since it owns the clock set below.
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_world->clock().setNow(kStart);
        // Saved groups load only once, yet several tests in this process load them. The reset is
        // what lets each of them load again and start with an empty list.
        resetTransferMonitor();
    }
    void cleanup()
    {
        // The monitor is emptied while the world still exists, in the reverse order of init().
        resetTransferMonitor();
        m_world.reset();
    }

    void speed_data()
    {
        QTest::addColumn<Updates>("updates");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("samples");
        // Milliseconds from the start to the oldest sample kept; -1 means there is no sample to
        // look at.
        QTest::addColumn<qint64>("oldestSampleMs");

        // Sampling begins a full second after the start, so even the update at 999 ms leaves no
        // sample.
        QTest::newRow("warm-up takes no sample")
            << Updates { { 0, 100 }, { 500, 200 }, { 999, 300 } } << 0.0 << 0 << -1LL;
        // One sample spans no interval, so there is no rate to blend yet.
        QTest::newRow("first sample keeps the speed") << Updates { { 1000, 500 } } << 0.0 << 1 << 1000LL;
        // 1000000 bytes in one second blend into the initial speed of 0 as 0.2 * 1000000 + 0.8 * 0
        // = 200000.
        QTest::newRow("second sample blends a fifth of the rate")
            << Updates { { 1000, 0 }, { 2000, 1000000 } } << 200000.0 << 2 << 1000LL;
        // At 1500 ms only 500 ms have passed since the sample at 1000, so none is added. The byte
        // count is still remembered: speed() expects lastBytes() to be 999.
        QTest::newRow("update within a second of the newest sample")
            << Updates { { 1000, 0 }, { 1500, 999 } } << 0.0 << 1 << 1000LL;
        // The rate is not clamped at 0: (0 - 1000000) bytes in one second blend to -200000.
        QTest::newRow("a falling count blends a negative rate")
            << Updates { { 1000, 1000000 }, { 2000, 0 } } << -200000.0 << 2 << 1000LL;
        // Sixteen updates, one per second from 1000 to 16000 ms. The window ends at 16000 and
        // reaches back to 6000 with both ends included, which leaves 11 samples.
        Updates fifteen;
        for (qint64 at = 1000; at <= 16000; at += 1000)
            fifteen.append({ at, at * 1000 });
        // 1000 bytes per ms throughout: every rate is 1 000 000, blended from 0 fifteen times.
        double expected = 0.0;
        // Sixteen samples give fifteen rates. The result is 1000000 * (1 - 0.8^15), about 964816,
        // so the speed is still approaching the true rate.
        for (int i = 0; i < 15; ++i)
            expected = 0.2 * 1000000.0 + 0.8 * expected;
        QTest::newRow("the window keeps the last ten seconds") << fifteen << expected << 11 << 6000LL;
    }
    void speed()
    {
        QFETCH(Updates, updates);
        SpeedCalculator calculator(1);
        calculator.start(kStart);
        for (const auto &[at, bytes] : updates) {
            // update() takes only the byte count and reads the time from the clock, so the clock
            // has to move first.
            m_world->clock().setNow(kStart.addMSecs(at));
            calculator.update(bytes);
        }
        QFETCH(double, speed);
        // The last count follows every update, also those that take no sample.
        QCOMPARE(calculator.lastBytes(), updates.last().second);
        // An absolute tolerance, because several rows expect 0, where a relative one would leave
        // no room at all.
        QVERIFY2(qAbs(calculator.currentSpeed() - speed) < 1e-6,
                 qPrintable(QString::number(calculator.currentSpeed())));
        QTEST(int(calculator.byteSamples().size()), "samples");
        // The two lists are read in parallel, one time for each byte count, so they must grow and
        // shrink together.
        QCOMPARE(calculator.timeSamples().size(), calculator.byteSamples().size());
        QFETCH(qint64, oldestSampleMs);
        if (oldestSampleMs >= 0)
            QCOMPARE(calculator.timeSamples().first(), oldestSampleMs);
    }

    void restartNeedsWarmUpAndTwoSamples()
    {
        SpeedCalculator calculator(1);
        calculator.start(kStart);
        m_world->clock().setNow(kStart.addMSecs(1000));
        calculator.update(0);
        m_world->clock().setNow(kStart.addMSecs(2000));
        calculator.update(1000000);
        // The speed must be above 0 here, or the 0 after the restart would prove nothing.
        QVERIFY(calculator.currentSpeed() > 0);
        // The warm-up now counts from 2000 ms: the update at 2500 is ignored and the one at 3000
        // is the first sample. Had an old sample survived, a rate would already be blended at
        // 3000.
        calculator.start(kStart.addMSecs(2000));
        QCOMPARE(calculator.currentSpeed(), 0.0);
        m_world->clock().setNow(kStart.addMSecs(2500));
        calculator.update(2000000);
        m_world->clock().setNow(kStart.addMSecs(3000));
        calculator.update(3000000);
        QCOMPARE(calculator.currentSpeed(), 0.0);
        m_world->clock().setNow(kStart.addMSecs(4000));
        calculator.update(4000000);
        // The second sample adds 1000000 bytes in one second: 0.2 * 1000000 + 0.8 * 0 = 200000.
        // With the speed from before the restart it would be 360000.
        QCOMPARE(calculator.currentSpeed(), 200000.0);
    }

    void updateStats_data()
    {
        QTest::addColumn<JobGroupType>("type");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<qint64>("initialErrors");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("transfers");
        // A delete group uses the copy fields for its own counts: transfers takes "deletes" and
        // totalBytes takes "deletedDirs". The first row thus expects 3 and 1, and its reported
        // "transfers" of 9 is ignored.
        QTest::addColumn<qint64>("totalBytes");
        // A single-file copy expects 1 until the statistics name a total; a folder copy and a
        // delete expect 0.
        QTest::addColumn<qint64>("totalTransfers");
        QTest::addColumn<qint64>("errors");
        QTest::addColumn<double>("transferTime");

        // The clock stands 4.25 s after the group's start.
        QTest::newRow("delete counts files and folders")
            << JobGroupType::delete_ << true << 0LL << QByteArray(R"({"deletes": 3, "deletedDirs": 1, "transfers": 9})")
            << 3LL << 1LL << 0LL << 0LL << 0.0;
        QTest::newRow("delete without counts")
            << JobGroupType::delete_ << false << 0LL << QByteArray("{}") << 0LL << 0LL << 0LL << 0LL << 0.0;
        // All 100 of 100 bytes are done, so the 4.25 s on the clock count and the reported elapsed
        // 7.5 s do not.
        QTest::newRow("complete without transfer time takes the time since the start")
            << JobGroupType::copy << true << 0LL
            << QByteArray(R"({"transferTime": 0, "bytes": 100, "totalBytes": 100, "elapsedTime": 7.5, "transfers": 2})")
            << 2LL << 100LL << 0LL << 0LL << 4.25;
        // With 50 of 100 bytes the job is still running, and the reported elapsed time is used
        // instead of the clock.
        QTest::newRow("incomplete without transfer time takes the elapsed time")
            << JobGroupType::copy << true << 0LL
            << QByteArray(R"({"transferTime": 0, "bytes": 50, "totalBytes": 100, "elapsedTime": 7.5})") << 0LL << 100LL
            << 0LL << 0LL << 7.5;
        QTest::newRow("transfer time given")
            << JobGroupType::sync << true << 0LL << QByteArray(R"({"transferTime": 3.5, "elapsedTime": 7.5})") << 0LL
            << 0LL << 0LL << 0LL << 3.5;
        // An absent field and a 0 differ: without "errors" the initial 2 stays, while the next
        // row's explicit 0 replaces it.
        QTest::newRow("errors missing keep their value")
            << JobGroupType::copy << false << 2LL << QByteArray(R"({"bytes": 5})") << 0LL << 0LL << 1LL << 2LL << 0.0;
        QTest::newRow("errors 0 set 0") << JobGroupType::copy << false << 2LL << QByteArray(R"({"errors": 0})") << 0LL
                                        << 0LL << 1LL << 0LL << 0.0;
        QTest::newRow("total transfers replaced when given")
            << JobGroupType::copy << false << 0LL << QByteArray(R"({"totalTransfers": 7, "transfers": 3})") << 3LL
            << 0LL << 7LL << 0LL << 0.0;
    }
    void updateStats()
    {
        QFETCH(JobGroupType, type);
        QFETCH(bool, isDirectory);
        QFETCH(qint64, initialErrors);
        QFETCH(QByteArray, answer);
        JobGroupInfoExtras extras;
        extras.initialErrors = initialErrors;
        extras.isDirectory = isDirectory;
        JobGroupInfo group({}, u"dst:"_s, u"job/1"_s, type, {}, u"src:"_s, kStart, true, extras);
        // The group keeps the start it was built with, so moving the clock now puts 4.25 s between
        // the two.
        m_world->clock().setNow(kStart.addMSecs(4250));
        group.updateStats(statsOf(answer));
        QTEST(group.transfers, "transfers");
        QTEST(group.totalBytes, "totalBytes");
        QTEST(group.totalTransfers, "totalTransfers");
        QTEST(group.errors, "errors");
        QTEST(group.transferTime, "transferTime");
    }

    void transferTimeDisplay_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        // 3725.9 is 3600 + 120 + 5.9, one hour, two minutes and five seconds; the .9 is dropped,
        // not rounded up.
        QTest::newRow("hours, minutes, seconds, fraction cut") << 3725.9 << u"01:02:05"_s;
        QTest::newRow("zero") << 0.0 << u"00:00:00"_s;
        QTest::newRow("negative") << -5.0 << u"00:00:00"_s;
        // 360000 / 3600 = 100: hours do not roll over into days, and the field grows past two
        // digits.
        QTest::newRow("hundred hours") << 360000.0 << u"100:00:00"_s;
        QTest::newRow("just under a minute") << 59.99 << u"00:00:59"_s;
        // rclone's figure, beyond every integer: nothing is converted that does not fit.
        QTest::newRow("1e300 seconds") << 1e300 << u"00:00:00"_s;
        // Converting a double that does not fit an integer is undefined in C++, so such values
        // must be sorted out before the conversion; they show as zero.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"00:00:00"_s;
    }
    void transferTimeDisplay()
    {
        QFETCH(double, seconds);
        JobGroupInfo group({}, {}, u"job/1"_s, JobGroupType::copy, {}, {}, kStart, true);
        // Set directly, so that the display is tested without the rules updateStats() applies to
        // the transfer time.
        group.transferTime = seconds;
        QTEST(group.transferTimeDisplay(), "shown");
    }

    void pathsFormatted_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // A remote that already ends in a slash is joined as it is; the colon is added only after
        // a bare name, as in the next row.
        QTest::newRow("drive root") << u"C:/"_s << u"data/a.txt"_s << u"C:/data/a.txt"_s;
        QTest::newRow("remote name") << u"gdrive"_s << u"docs"_s << u"gdrive:docs"_s;
        // Without a path nothing is appended, so a remote that already holds its path gets no
        // second colon.
        QTest::newRow("no path") << u"gdrive:docs"_s << QString() << u"gdrive:docs"_s;
        QTest::newRow("both empty") << QString() << QString() << QString();
    }
    void pathsFormatted()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        // Source and destination get the same pair, so one expected text checks both formatters.
        JobGroupInfo group(path, remote, u"job/1"_s, JobGroupType::copy, path, remote, kStart, true);
        QTEST(group.srcRemotePathFormatted(), "shown");
        QTEST(group.dstRemotePathFormatted(), "shown");
    }

    // A file seen in three answers is one entry with the first start and the last completion; a file
    // already transferred is not added; a long job keeps only the newest sightings.
    void transferringItems()
    {
        JobGroupInfo group({}, {}, u"job/1"_s, JobGroupType::copy, {}, {}, kStart, true);
        const QByteArray answer = R"({"transferring": [{"name": "a.bin", "size": 10, "bytes": 1}]})";
        const QDateTime first = kStart.addSecs(1);
        m_world->clock().setNow(first);
        group.updateStats(statsOf(answer));
        m_world->clock().setNow(kStart.addSecs(2));
        group.updateStats(statsOf(answer));
        const QDateTime last = kStart.addSecs(3);
        m_world->clock().setNow(last);
        group.updateStats(statsOf(answer));
        QCOMPARE(group.transferringItems.size(), 1);
        // The later answers must not move the start: it stays at 1 s while the completion advances
        // to 3 s.
        QCOMPARE(QDateTime::fromString(*group.transferringItems.first().startedAt, Qt::ISODateWithMs), first);
        QCOMPARE(QDateTime::fromString(*group.transferringItems.first().completedAt, Qt::ISODateWithMs), last);

        // Once b.bin is in the transferred list, adding it as transferring is ignored, so a.bin
        // remains the only entry.
        group.putTransferredItem(fileNamed(u"b.bin"_s));
        group.addTransferredItem(fileNamed(u"b.bin"_s));
        QCOMPARE(group.transferringItems.size(), 1);

        // This list has its newest entry in front. After f0 to f149 the hundred kept run from f149
        // down to f50, and a.bin has dropped off the end.
        for (int i = 0; i < 150; ++i)
            group.addTransferredItem(fileNamed(u"f%1"_s.arg(i)));
        QCOMPARE(group.transferringItems.size(), JobGroupInfo::maxTransferringItems);
        QCOMPARE(group.transferringItems.first().name, u"f149"_s);
        QCOMPARE(group.transferringItems.last().name, u"f50"_s);
    }

    // The newest 100 reports in report order; a file reported again moves to the end.
    void transferredItemsKeepNewestHundred()
    {
        JobGroupInfo group({}, {}, u"job/1"_s, JobGroupType::copy, {}, {}, kStart, true);
        // Here the oldest comes first: 150 reports leave f50 to f149. Reporting f60 again only
        // moves it, so the count stays at the limit and f50 is not pushed out.
        for (int i = 0; i < 150; ++i)
            group.putTransferredItem(fileNamed(u"f%1"_s.arg(i)));
        group.putTransferredItem(fileNamed(u"f60"_s));
        QCOMPARE(group.transferredItems.size(), JobGroupInfo::maxTransferredItems);
        QCOMPARE(group.transferredItems.first().name, u"f50"_s);
        QCOMPARE(group.transferredItems.last().name, u"f60"_s);
    }

    // A whole answer put at once leaves the list as putting its reports one by one does: a name reported
    // twice in one answer counts once, at its last place; files of earlier answers reported again move to
    // the end; nameless reports change nothing; the oldest go beyond the limit.
    void transferredAnswerPutAtOnce_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("answer");
        // The end is exclusive: names(0, 90) gives f0 to f89.
        const auto names = [](int from, int to) {
            QStringList list;
            for (int i = from; i < to; ++i)
                list << u"f%1"_s.arg(i);
            return list;
        };
        QTest::newRow("new files") << QStringList { u"a"_s } << QStringList { u"b"_s, u"c"_s };
        QTest::newRow("reported again") << QStringList { u"a"_s, u"b"_s, u"c"_s } << QStringList { u"a"_s, u"d"_s };
        // One by one, a b becomes a b c, then b c a, then b c a d, and finally b a d c.
        QTest::newRow("twice in one answer")
            << QStringList { u"a"_s, u"b"_s } << QStringList { u"c"_s, u"a"_s, u"d"_s, u"c"_s };
        QTest::newRow("nameless") << QStringList { u"a"_s } << QStringList { QString(), u""_s, u"b"_s };
        QTest::newRow("only nameless") << QStringList { u"a"_s } << QStringList { QString() };
        // f80 to f89 are in both lists, so 120 different names remain and the limit keeps f20 to
        // f119.
        QTest::newRow("over the limit") << names(0, 90) << names(80, 120);
        // f0 to f2 come again at the very end of the answer, so the hundred kept are f33 to f129
        // followed by f0, f1 and f2.
        QTest::newRow("an answer longer than the limit") << names(0, 10) << names(5, 130) + names(0, 3);
    }
    void transferredAnswerPutAtOnce()
    {
        QFETCH(QStringList, held);
        QFETCH(QStringList, answer);
        // A null name stands for a report without any name. The bytes tell reports of one file
        // apart: in "twice in one answer", c comes first with 100 and then with 103.
        const auto report = [](const QString &name, int bytes) {
            TransferredItem item = fileNamed(name);
            if (name.isNull())
                item.name.reset();
            item.bytes = bytes;
            return item;
        };
        JobGroupInfo oneByOne({}, {}, u"job/1"_s, JobGroupType::copy, {}, {}, kStart, true);
        for (const QString &name : std::as_const(held))
            oneByOne.putTransferredItem(report(name, 1));
        // Copied after the held files went in, so both groups start from the same list and the
        // same revision.
        JobGroupInfo atOnce = oneByOne;
        QList<TransferredItem> items;
        for (int i = 0; i < answer.size(); ++i)
            items << report(answer.at(i), 100 + i);
        for (const TransferredItem &item : std::as_const(items))
            oneByOne.putTransferredItem(item);
        atOnce.putTransferredItems(items);
        QCOMPARE(atOnce.transferredItems, oneByOne.transferredItems);
        // Putting an answer at once must also advance the revision exactly as far as the single
        // puts do, including for answers with nameless reports.
        QCOMPARE(atOnce.revision(), oneByOne.revision());
    }

    void groupManagerReplacesGroups()
    {
        JobGroupManager &manager = JobGroupManager::instance();
        JobGroupOptions single;
        const JobGroupInfoPtr file
            = manager.addOrUpdateJobGroupInfo(u"job/1"_s, JobGroupType::copy, u"a"_s, kStart, single);
        QCOMPARE(file->totalTransfers, 1);
        // A mark on the old group: bytes back at 0 below shows that a new group took its place and
        // the old one was not updated.
        file->bytes = 99;
        JobGroupOptions folder;
        folder.isDirectory = true;
        const JobGroupInfoPtr replaced
            = manager.addOrUpdateJobGroupInfo(u"job/1"_s, JobGroupType::copy, u"a"_s, kStart, folder);
        QCOMPARE(replaced->totalTransfers, 0);
        QCOMPARE(replaced->bytes, 0);
        // Pointers are compared, so the manager must hand out the very group it returned.
        QCOMPARE(manager.getJobGroupInfo(u"job/1"_s), replaced);
        QCOMPARE(manager.addOrUpdateJobGroupInfo(u"job/2"_s, JobGroupType::move, u"a"_s, kStart)->totalTransfers, 0);
    }

    // A later run reuses "job/3": the earlier run's row is set aside under "job/3@run1" and both come
    // back, newest first; rows saved invisible stay out, a key that is no job id stays out of the list.
    void loadSavedGroups()
    {
        // The starts differ from the saving order on purpose: job/4 of run1 at 30 s is newer than
        // job/3 of run2 at 20 s and has to be listed before it.
        QVERIFY(*runTask(saveGroup(u"run1"_s, u"job/3"_s, kStart.addSecs(10), true)));
        QVERIFY(*runTask(saveGroup(u"run1"_s, u"job/4"_s, kStart.addSecs(30), true)));
        QVERIFY(*runTask(saveGroup(u"run1"_s, u"job/5"_s, kStart.addSecs(40), false)));
        QVERIFY(*runTask(saveGroup(u"run2"_s, u"job/3"_s, kStart.addSecs(20), true)));
        QVERIFY(*runTask(saveGroup(u"run2"_s, u"job/abc"_s, kStart.addSecs(50), true)));
        // A third run, so that both saved runs are earlier ones when the load happens.
        DbJobGroupInfo::setSessionIdSource([] { return u"run3"_s; });

        CoreTransferredNotifier &notifier = CoreTransferredNotifier::instance();
        QVERIFY(runTask(notifier.loadCompletedJobsFromDatabase()));
        QStringList keys;
        for (const JobGroupInfoPtr &group : notifier.state())
            keys << group->jobGroupId;
        // The later run keeps the plain id, and the earlier run's group carries its run after the
        // @.
        QCOMPARE(keys, (QStringList { u"job/4"_s, u"job/3"_s, u"job/3@run1"_s }));
        const JobGroupInfoPtr setAside = notifier.state().last();
        QVERIFY(setAside->isFinished);
        QVERIFY(!setAside->isExpanded);
        QCOMPARE(setAside->srcRemote, u"src:job/3"_s);
        QCOMPARE(setAside->transferredItems.size(), 1);
        QCOMPARE(setAside->transferredItems.first().name, u"file of job/3"_s);
        // job/abc has the newest start of all and would lead the list if it were let in, but only
        // the manager knows it. The invisible job/5 reaches neither.
        QVERIFY(JobGroupManager::instance().getJobGroupInfo(u"job/abc"_s));
        QVERIFY(!JobGroupManager::instance().getJobGroupInfo(u"job/5"_s));

        // Once only.
        notifier.clearAllTransferredJobs();
        // The second load also completes, but the cleared list stays empty although the rows were
        // saved.
        QVERIFY(runTask(notifier.loadCompletedJobsFromDatabase()));
        QVERIFY(notifier.state().isEmpty());
    }

    // Each run of the application numbers its jobs from 1 again: the saved groups of several runs come back
    // newest start first, whatever their job ids, also when an id was taken by more than two runs.
    void loadedGroupsNewestFirst_data()
    {
        QTest::addColumn<QStringList>("saves"); // "<run> <key> <seconds after kStart>", in the order saved
        QTest::addColumn<QStringList>("keys");
        // Sorting by job id would put 8 and 7 first; by start, the later run's 3 and 2 lead.
        QTest::newRow("a later run's ids are lower")
            << QStringList { u"run1 job/7 10"_s, u"run1 job/8 20"_s, u"run2 job/2 30"_s, u"run2 job/3 40"_s }
            << QStringList { u"job/3"_s, u"job/2"_s, u"job/8"_s, u"job/7"_s };
        // Only the newest holder, run3, keeps the plain job/1. The groups of run2 and run1 each
        // get their own run as suffix and stay at the place their start gives them.
        QTest::newRow("an id taken by three runs")
            << QStringList { u"run1 job/1 10"_s, u"run1 job/2 20"_s, u"run2 job/1 30"_s, u"run3 job/5 35"_s,
                             u"run3 job/1 40"_s }
            << QStringList { u"job/1"_s, u"job/5"_s, u"job/1@run2"_s, u"job/2"_s, u"job/1@run1"_s };
        QTest::newRow("a short run after a longer one")
            << QStringList { u"run1 job/1 10"_s, u"run1 job/2 20"_s, u"run1 job/3 30"_s, u"run2 job/1 40"_s }
            << QStringList { u"job/1"_s, u"job/3"_s, u"job/2"_s, u"job/1@run1"_s };
    }
    void loadedGroupsNewestFirst()
    {
        QFETCH(QStringList, saves);
        QFETCH(QStringList, keys);
        for (const QString &save : std::as_const(saves)) {
            // Split at spaces into exactly three parts, so no run or key in the table may contain
            // a space.
            const QStringList parts = save.split(u' ');
            QVERIFY(*runTask(saveGroup(parts[0], parts[1], kStart.addSecs(parts[2].toInt()), true)));
        }
        DbJobGroupInfo::setSessionIdSource([] { return u"run4"_s; });
        CoreTransferredNotifier &notifier = CoreTransferredNotifier::instance();
        QVERIFY(runTask(notifier.loadCompletedJobsFromDatabase()));
        QStringList loaded;
        for (const JobGroupInfoPtr &group : notifier.state())
            loaded << group->jobGroupId;
        QCOMPARE(loaded, keys);
    }

    // A failed job of an earlier run, set aside when a later run reused its id, keeps that id in its row,
    // and the row reaches its own group, not the later run's: its status, expanding it, retrying it.
    void setAsideGroupKeepsItsJob()
    {
        // The single error makes the earlier group failed and leaves the later one not failed, so
        // status and filter can tell which group a row reached.
        QVERIFY(*runTask(saveGroup(u"run1"_s, u"job/3"_s, kStart.addSecs(10), true, 1)));
        QVERIFY(*runTask(saveGroup(u"run2"_s, u"job/3"_s, kStart.addSecs(20), true)));
        DbJobGroupInfo::setSessionIdSource([] { return u"run3"_s; });
        CoreTransferredNotifier &notifier = CoreTransferredNotifier::instance();
        QVERIFY(runTask(notifier.loadCompletedJobsFromDatabase()));
        const JobGroupInfoPtr later = JobGroupManager::instance().getJobGroupInfo(u"job/3"_s);
        const JobGroupInfoPtr earlier = JobGroupManager::instance().getJobGroupInfo(u"job/3@run1"_s);
        QVERIFY(later && earlier);

        QList<TransferJob> rows = allTransferRows(notifier.state());
        QCOMPARE(rows.size(), 2);
        // A reference into rows: it must not be used after rows is assigned again further down.
        TransferJob &old = rows[1];
        // The number is read from the id without its suffix, so both rows show job 3, and only
        // jobGroupId tells them apart.
        QCOMPARE(old.jobId, qint64(3));
        QCOMPARE(old.jobGroupId, u"job/3@run1"_s);
        QCOMPARE(transferJobGroup(old), earlier);
        QCOMPARE(transferJobStatusInfo(old).status, TransferJobStatus::failed);
        QCOMPARE(transferJobGroup(rows[0]), later);
        QVERIFY(transferJobStatusInfo(rows[0]).status != TransferJobStatus::failed);

        // The key comes from the row itself. A key made from the job number alone would fit both
        // groups and could open the wrong one.
        notifier.toggleExpand(transferJobKey(old));
        QVERIFY(earlier->isExpanded);
        QVERIFY(!later->isExpanded);
        rows = allTransferRows(notifier.state());
        // Two group rows plus one file row. The earlier group is last in the list, so its file
        // lands at index 2 and must lead back to the same group.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].name, u"file of job/3"_s);
        QCOMPARE(transferJobGroup(rows[2]), earlier);

        // Applying the filter marks each group as matching or not, and it also collapses the group
        // expanded above.
        applyTransfersFilter(TransfersFilter::failedOrCanceled);
        QVERIFY(earlier->matchesFilter);
        QVERIFY(!later->matchesFilter);
        QVERIFY(!earlier->isExpanded);
    }

    // A job of this run registered before the load ends keeps its group.
    void loadKeepsLiveGroups()
    {
        QVERIFY(*runTask(saveGroup(u"run1"_s, u"job/1"_s, kStart, true)));
        DbJobGroupInfo::setSessionIdSource([] { return u"run2"_s; });
        // Registered under the id the saved row also has, and before the load, so that the two
        // compete for it.
        const JobGroupInfoPtr live
            = JobGroupManager::instance().addOrUpdateJobGroupInfo(u"job/1"_s, JobGroupType::move, u"x"_s, kStart);
        QVERIFY(runTask(CoreTransferredNotifier::instance().loadCompletedJobsFromDatabase()));
        // The same pointer, so the load neither replaced the live group nor set it aside. The
        // notifier's list stays empty: the saved row is not listed under a suffixed id either.
        QCOMPARE(JobGroupManager::instance().getJobGroupInfo(u"job/1"_s), live);
        QVERIFY(CoreTransferredNotifier::instance().state().isEmpty());
    }

private:
    std::unique_ptr<TestWorld> m_world;
};

QTEST_GUILESS_MAIN(tst_TransferRecords)
#include "tst_TransferRecords.moc"
