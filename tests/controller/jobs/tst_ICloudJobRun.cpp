#include "controller/icloud/ICloudProvider.h"
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/jobs/ICloudJobRun.h"
#include "controller/jobs/JobRunHooks.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/Database.h"
#include "db/History.h"
#include "db/ICloudPhotoCacheDb.h"
#include "db/Sql.h"

#include "support/FakeICloud.h"
#include "support/JobEndWatcher.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"
#include "util/secure/SecureSharedPreferences.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

FakeICloud::Photo photo(const QString &id, const QString &name, int day, int hour)
{
    return { id, name, QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::UTC),
             QString(u"photo "_s + id + u' ').repeated(50 + id.toInt()).toUtf8() };
}

QStringList runFolders()
{
    return QDir(QDir::tempPath()).entryList({ u"vantrel-icloud-*"_s }, QDir::Dirs | QDir::NoDotAndDotDot);
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

} // namespace

// A saved Copy job from the iCloud Photos remote against a real rclone: the photos come from a fake of
// Apple's services through the photo cache, each one copied by its own rclone job into an alias folder.
class tst_ICloudJobRun : public QObject
{
    Q_OBJECT

    // The temporary folder of this program alone: other test programs running beside it make run folders of
    // their own in the system's, which "nothing of the run is left" would count.
    QTemporaryDir m_temporary;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeICloud> m_fake;
    std::unique_ptr<TestDir> m_target;
    QString m_alias;

    Job photoJob(const QString &srcPath, const QString &dstPath)
    {
        Job job;
        job.set(Job::id, 42);
        job.set(Job::title, u"Photos"_s);
        job.set(Job::type, 9);
        job.set(Job::srcRemote, u"lumafold"_s);
        job.set(Job::srcPath, srcPath);
        job.set(Job::dstRemote, m_alias);
        job.set(Job::dstPath, dstPath);
        job.set(Job::configJson, u"{}"_s);
        return job;
    }

    std::optional<History> onlyRow()
    {
        const auto rows = runTask(History::getAll());
        if (!rows || !*rows || rows->value().size() != 1)
            return std::nullopt;
        return rows->value().first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temporary.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        QCOMPARE(QDir::tempPath(), m_temporary.path());
    }

    void init()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        m_target = std::make_unique<TestDir>();
        m_alias = m_world->rclone()->aliasFor(*m_target);
        QVERIFY(!m_alias.isEmpty());

        m_fake = std::make_unique<FakeICloud>();
        QVERIFY(m_fake->listen());
        m_fake->pageSize = 3;
        // Seven photos on three days of March 2024, two of the first day with one name.
        m_fake->library = { photo(u"1"_s, u"IMG_0001.JPG"_s, 1, 9), photo(u"2"_s, u"IMG_0001.JPG"_s, 1, 8),
                            photo(u"3"_s, u"IMG_0003.JPG"_s, 1, 7), photo(u"4"_s, u"IMG_0004.JPG"_s, 2, 9),
                            photo(u"5"_s, u"clip.MOV"_s, 2, 8),     photo(u"6"_s, u"IMG_0006.JPG"_s, 3, 9),
                            photo(u"7"_s, u"IMG_0007.JPG"_s, 3, 8), photo(u"8"_s, u"other.JPG"_s, 4, 9) };
        // One photo of April, outside the job's folder.
        m_fake->library.last().date = QDateTime(QDate(2024, 4, 4), QTime(9, 0), Qt::UTC);
        ICloudProvider &provider = ICloudProvider::instance();
        const AppleEndpoints endpoints = m_fake->endpoints();
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        provider.setCloudKitWait([](std::chrono::milliseconds d) { return noWait(d); });
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(m_fake->storedSession().toJson()))));
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        // The remote list brings the photo remote, so the runner knows its type.
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
        QCOMPARE(FetchRemoteList::instance().getRemoteType(u"lumafold"_s), std::optional<QString>(u"lumafold"_s));
    }

    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        // A reload of the remote list (the configuration changed) asks each remote's features on its own; they
        // are let end here, so that none is left waiting at exit for an rclone that is gone.
        const FetchRemoteList &list = FetchRemoteList::instance();
        QTRY_VERIFY_WITH_TIMEOUT(list.state() != RemoteListState::loading, 60000);
        for (const RemoteItem &item : list.remoteItemList()) {
            if (item.remoteType != u"lumafold"_s)
                QTRY_VERIFY_WITH_TIMEOUT(list.getRemoteItem(item.remoteName)->fsInfo.has_value(), 30000);
        }
        m_world.reset();
        m_fake.reset();
        m_target.reset();
    }

    void copiesEveryPhotoOfTheFolder()
    {
        JobEndWatcher monitor;
        const QStringList foldersBefore = runFolders();
        QCOMPARE(runTask(runJob(photoJob(u"/All Photos/2024/03/"_s, u"Backup"_s), ViewRef()), 60000),
                 std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(onlyRow() && onlyRow()->get(History::status) != u"running"_s, 120000);

        const History row = *onlyRow();
        QCOMPARE(row.get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(row.get(History::numFiles), std::optional<qint64>(7));
        qint64 bytes = 0;
        for (const FakeICloud::Photo &p : std::as_const(m_fake->library))
            bytes += p.id == u"8"_s ? 0 : p.body.size();
        QCOMPARE(row.get(History::numBytes), std::optional<qint64>(bytes));
        QCOMPARE(row.get(History::jobId), std::optional<qint64>(42));

        QStringList names;
        for (const JobGroupInfoPtr &group : std::as_const(monitor.ended))
            names.append(group ? group->jobName.value_or(QString()) : QString());
        QCOMPARE(names,
                 (QStringList { u"Photos (1/7)"_s, u"Photos (2/7)"_s, u"Photos (3/7)"_s, u"Photos (4/7)"_s,
                                u"Photos (5/7)"_s, u"Photos (6/7)"_s, u"Photos (7/7)"_s }));
        QCOMPARE(monitor.ended.first()->srcRemotePathFormatted(), u"iCloud Photos: IMG_0001.JPG"_s);

        // Every photo arrives whole; the second photo named IMG_0001.JPG gets a name of its own.
        const QMap<QString, QByteArray> files = filesBelow(m_target->filePath(u"Backup"_s));
        const auto body = [this](const QString &id) {
            for (const FakeICloud::Photo &p : std::as_const(m_fake->library)) {
                if (p.id == id)
                    return p.body;
            }
            return QByteArray();
        };
        QCOMPARE(files.keys(),
                 (QStringList { u"01/IMG_0001 (A2).JPG"_s, u"01/IMG_0001.JPG"_s, u"01/IMG_0003.JPG"_s,
                                u"02/IMG_0004.JPG"_s, u"02/clip.MOV"_s, u"03/IMG_0006.JPG"_s, u"03/IMG_0007.JPG"_s }));
        QCOMPARE(files.value(u"01/IMG_0001.JPG"_s), body(u"1"_s));
        QCOMPARE(files.value(u"01/IMG_0001 (A2).JPG"_s), body(u"2"_s));
        QCOMPARE(files.value(u"03/IMG_0007.JPG"_s), body(u"7"_s));

        // Nothing of the run is left in the temporary folder.
        QCOMPARE(runFolders(), foldersBefore);
    }

    // A copy that runs longer than any fixed limit (a large video to a slow destination) is waited for:
    // its local file stays in place while rclone reads it, and the run counts it by its own outcome, however
    // much time has passed when the job service first asks rclone about it.
    void slowCopyIsWaitedFor()
    {
        ManualClock &clock = m_world->clock();
        JobEndWatcher monitor;
        const QStringList foldersBefore = runFolders();
        QCOMPARE(runTask(runJob(photoJob(u"/All Photos/2024/04/"_s, u"Slow"_s), ViewRef()), 60000),
                 std::optional<bool>(true));
        // The monitor asks rclone only as its clock moves: until then the copy is under way.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().hasRunningJobs(), 60000);
        QCOMPARE(onlyRow()->get(History::status), std::optional<QString>(u"running"_s));
        const QStringList during = runFolders();
        QCOMPARE(during.size(), foldersBefore.size() + 1);
        QStringList newFolder = during;
        for (const QString &folder : foldersBefore)
            newFolder.removeAll(folder);
        QCOMPARE(QDir(QDir(QDir::tempPath()).filePath(newFolder.first())).entryList(QDir::Files).size(), 1);

        clock.advance(std::chrono::milliseconds(std::chrono::hours(2)).count());
        // The job monitor polls on the test clock: each look moves it on a second.
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(1000), monitor.completed == 1), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(onlyRow() && onlyRow()->get(History::status) != u"running"_s, 60000);
        QCOMPARE(onlyRow()->get(History::status), std::optional<QString>(u"completed"_s));
        QCOMPARE(onlyRow()->get(History::numFiles), std::optional<qint64>(1));
        QTRY_COMPARE(runFolders(), foldersBefore);
    }

    // The explorer's photo downloads: the signed-in service is ready, a cached photo arrives whole, an
    // unknown record name downloads nothing.
    void downloadsOnePhoto()
    {
        QCOMPARE(runTask(icloudjob::photosReady()), std::optional<bool>(true));
        const QString target = m_target->filePath(u"one.jpg"_s);
        QCOMPARE(runTask(icloudjob::downloadPhoto(u"A3"_s, target), 60000), std::optional<bool>(true));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_fake->library[2].body);
        const QString missing = m_target->filePath(u"none.jpg"_s);
        QCOMPARE(runTask(icloudjob::downloadPhoto(u"nothing"_s, missing), 60000), std::optional<bool>(false));
        QVERIFY(!QFile::exists(missing));
    }

    void listingFailureEndsTheRun()
    {
        JobEndWatcher monitor;
        // The cache can no longer be opened: its folder is taken by a file.
        QFile blocker(m_target->filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(runTask(ICloudPhotoCacheDb::instance().setFolders(m_target->filePath(u"blocked/data"_s), QString())));
        QCOMPARE(runTask(runJob(photoJob(u"All Photos"_s, QString()), ViewRef()), 60000), std::optional<bool>(false));
        const std::optional<History> row = onlyRow();
        QVERIFY(row);
        QCOMPARE(row->get(History::status), std::optional<QString>(u"error"_s));
        QVERIFY(row->get(History::failureDetails).value_or(QString()).contains(u"could not be listed"_s));
        QVERIFY(monitor.ended.isEmpty());
    }

    // A photo run that cannot begin says why in the window Run was pressed in: without a destination or an
    // iCloud sign-in nothing is written; a library that cannot be listed has its "error" row and says so too.
    void runThatCannotBeginSaysWhy()
    {
        QObject window;
        const RecordingCoreUi &ui = m_world->coreUi();
        const auto said = [&ui, &window]() -> QString {
            if (ui.windowSnackBars.isEmpty() || ui.windowSnackBars.last().first != &window)
                return u"<nothing said in the window>"_s;
            return ui.windowSnackBars.last().second;
        };
        Job noDestination = photoJob(u"All Photos"_s, QString());
        noDestination.set(Job::dstRemote, QString());
        QVERIFY(runTask(runSyncAndShowSnackBar(ViewRef(&window), ViewRef(), noDestination, QList<Job> {}), 60000));
        QCOMPARE(said(),
                 u"Job Photos was not started: its source or destination is missing; open the job and choose both."_s);

        const std::shared_ptr<ICloudRemoteAdapter> adapter = ICloudRemoteAdapter::current();
        ICloudRemoteAdapter::setCurrent(nullptr);
        QVERIFY(runTask(
            runSyncAndShowSnackBar(ViewRef(&window), ViewRef(), photoJob(u"All Photos"_s, QString()), QList<Job> {}),
            60000));
        ICloudRemoteAdapter::setCurrent(adapter);
        QCOMPARE(said(),
                 u"Job Photos was not started: iCloud Photos is not signed in; sign in from the iCloud Photos "
                 "remote."_s);
        QVERIFY(!onlyRow());

        QFile blocker(m_target->filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(runTask(ICloudPhotoCacheDb::instance().setFolders(m_target->filePath(u"blocked/data"_s), QString())));
        QVERIFY(runTask(
            runSyncAndShowSnackBar(ViewRef(&window), ViewRef(), photoJob(u"All Photos"_s, QString()), QList<Job> {}),
            60000));
        QVERIFY2(said().startsWith(u"Job Photos was not started: the photo library could not be listed: "_s),
                 qPrintable(said()));
        QVERIFY(onlyRow());
        QVERIFY(ui.closedRoutes.isEmpty());
    }

    // A photo run whose record cannot be written (the database refuses every write, as a full disk does) is not
    // started, and says so as every other run does: the web client hears "not recorded", not a refusal.
    void unrecordableRunIsNotStarted()
    {
        const auto readOnly = [](bool on) {
            std::function<DbResult<int>(QSqlDatabase &)> work = [on](QSqlDatabase &db) {
                return sql::exec(db, on ? u"PRAGMA query_only = ON"_s : u"PRAGMA query_only = OFF"_s);
            };
            return runTask(onDatabase<int>(std::move(work)));
        };
        QVERIFY(readOnly(true));
        const auto answer = runTask(startJobRun(photoJob(u"All Photos"_s, QString()), ViewRef()), 60000);
        QVERIFY(readOnly(false));
        QVERIFY(answer);
        QCOMPARE(int(answer->result), int(RunStart::notRecorded));
        QVERIFY(!answer->reason.isEmpty());
        const auto rows = runTask(History::getAll());
        QVERIFY(rows && *rows);
        QVERIFY(rows->value().isEmpty());
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        QVERIFY(QDir(m_target->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void destinationPaths_data()
    {
        QTest::addColumn<QString>("libraryPath");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("expected");
        QTest::newRow("below the source")
            << u"Albums/Trip/Day1/a.jpg"_s << u"Albums/Trip"_s << u"Backup"_s << u"Backup/Day1/a.jpg"_s;
        QTest::newRow("no destination folder")
            << u"Albums/Trip/Day1/a.jpg"_s << u"Albums/Trip"_s << QString() << u"Day1/a.jpg"_s;
        QTest::newRow("source with slashes") << u"Albums/Trip/a.jpg"_s << u"/Albums/Trip/"_s << u"B/"_s << u"B/a.jpg"_s;
        QTest::newRow("a longer name is no parent")
            << u"Albums/Trips/a.jpg"_s << u"Albums/Trip"_s << u"B"_s << u"B/Albums/Trips/a.jpg"_s;
    }

    void destinationPaths()
    {
        QFETCH(QString, libraryPath);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, expected);
        QCOMPARE(icloudjob::destinationPath(libraryPath, source, destination), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ICloudJobRun)
#include "tst_ICloudJobRun.moc"
