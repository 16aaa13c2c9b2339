/*
 * Runs folder listings through API::fetchChildFileItemsResult, which reports success and an error
 * text, and API::fetchChildFileItems, which hands back only the items. One rclone daemon serves
 * the tests that need real answers; tests that need scripted errors, delays or request counts
 * start a local FakeHttpServer and select it as the connection. The connection, logs, cache,
 * hooks, clock, main page and response time-out are global state, so init() resets the first four
 * before a test and the tests that change the others put them back themselves. Tasks are driven to
 * their end by runTask, and the outcome is then compared with the requests and log entries it
 * left.
 */
#include "controller/rc/API.h"
#include "controller/rc/ApiHooks.h"
#include "model/RemoteItem.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClock.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Response = FakeHttpServer::Response;

namespace {

// Records every wait and lets it pass at once, so that retry schedules take no real time.
class FastClock : public Clock
{
public:
    // Building the object makes it the clock in use, so it has to exist before the listing under
    // test starts. The destructor takes it out again, so that no pointer to a dead local stays
    // installed, also when a check fails and leaves the test early.
    FastClock() { Clock::install(this); }
    ~FastClock() override { Clock::install(nullptr); }
    TimerId singleShot(qint64 msecs, QObject *context, std::function<void()> fn) override
    {
        // The requested delay is noted before 0 replaces it; the base class still runs the
        // callback for the given context.
        waits << msecs;
        return Clock::singleShot(0, context, std::move(fn));
    }
    // Milliseconds in the order asked for. Any single shot made through Clock while this is
    // installed lands here, so comparing the whole list also rules out extra waits.
    QList<qint64> waits;
};

// The remote is given without a colon; the request adds it, so "r" goes out as "r:".
FileItem folder(const QString &remote, const QString &path)
{
    return testItem(remote, path).folder();
}

// Path equals Name, as for an entry at the root of a remote. A folder carries size -1, a file 3.
QJsonObject entry(const QString &name, bool isDir)
{
    return { { u"Path"_s, name },
             { u"Name"_s, name },
             { u"Size"_s, isDir ? -1 : 3 },
             { u"MimeType"_s, u"text/plain"_s },
             { u"ModTime"_s, u"2026-01-01T00:00:00Z"_s },
             { u"IsDir"_s, isDir } };
}

// An empty list still gives a well-formed answer with an empty "list" array, which is not the same
// as an answer without one.
Response listing(const QList<QJsonObject> &entries)
{
    QJsonArray list;
    for (const QJsonObject &e : entries)
        list.append(e);
    return Response::fromJson({ { u"list"_s, list } });
}

} // namespace

// Folder listing: real rclone answers, failures that callers can tell from empty folders, the retry
// schedule, the 3-second cache and the iCloud Photos adapter.
class tst_ApiListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the daemon starts, so that standard paths looked up from here on lead
        // to Qt's test locations and not to the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        // If this fails, Qt Test runs none of the test functions.
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    // Qt Test calls this before each test function and each of its data rows, so a row never sees
    // the logs or cached listings of the row before.
    void init()
    {
        clearLogs();
        API::clearFileItemCache();
        // A hook set by one test, such as the one in iCloudPhotos that refers to a local variable,
        // must not be called in the next.
        ApiHooks::reset();
        // Tests with a fake server leave the connection pointing at a server that is gone by now.
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    void listsALocalFolder()
    {
        TestDir dir;
        dir.createFile(u"top/b.txt"_s, "abc");
        // Lies one level deeper than the listed folder, so it would show up only if the listing
        // were recursive.
        dir.createFile(u"top/sub/inner.txt"_s, "x");
        dir.createFile(u"top/{brace}.txt"_s, "y");
        const QString fs = m_rclone.aliasFor(dir);
        const QString path = u"top"_s;
        FileItem parent = folder(fs, path);
        RemoteItem remote;
        remote.remoteName = fs;
        remote.remoteType = u"local"_s;
        remote.isLocal = true;
        // The children are expected to carry this remote item on, which the loop below checks by
        // its type.
        parent.remoteItem = std::make_shared<const RemoteItem>(remote);

        const ListingResult all = *runTask(API::fetchChildFileItemsResult(parent, false));
        QVERIFY(all.ok);
        QStringList names;
        for (const FileItem &item : all.items)
            names << item.Name;
        // The order rclone answers in is not part of the check. Sorted by character code, "{"
        // comes after the letters.
        names.sort();
        QCOMPARE(names, (QStringList { u"b.txt"_s, u"sub"_s, u"{brace}.txt"_s }));
        for (const FileItem &item : all.items) {
            // The local backend gives no IDs; the path stands in.
            QCOMPARE(item.ID, std::optional<QString>(item.Path));
            QCOMPARE(item.Remote, std::optional<QString>(fs));
            QVERIFY(item.parent);
            QCOMPARE(item.parent->Path, path);
            QVERIFY(item.remoteItem);
            QCOMPARE(item.remoteItem->remoteType, u"local"_s);
            // Paths count from the root of the remote, not from the listed folder: "top" and
            // "b.txt" give "top/b.txt".
            QCOMPARE(item.Path, path + u"/"_s + item.Name);
        }

        const auto dirs = *runTask(API::fetchChildFileItems(parent, true));
        QCOMPARE(dirs.size(), 1);
        QCOMPARE(dirs.first().Name, u"sub"_s);

        // Hashes are only asked for when a hash type is named; filesOnly drops "sub" and leaves
        // the two text files.
        ListingOptions options;
        options.filesOnly = true;
        options.hashType = u"md5"_s;
        const auto files = *runTask(API::fetchChildFileItems(parent, false, options));
        QCOMPARE(files.size(), 2);
        for (const FileItem &item : files) {
            QVERIFY(!item.IsDir);
            QVERIFY(item.Hashes);
            QVERIFY(item.Hashes->contains(u"md5"_s));
        }
        const auto b = std::find_if(files.begin(), files.end(), [](const FileItem &i) { return i.Name == u"b.txt"_s; });
        // b.txt was written with the three bytes "abc", which give this MD5 and the size 3.
        QCOMPARE(b->Hashes->value(u"md5"_s), u"900150983cd24fb0d6963f7d28e17f72"_s);
        QCOMPARE(b->Size, 3);
    }

    // An empty folder and a failed listing both give no items; only the result tells them apart.
    // The caller is the listing's only holder when it gets it: nothing left behind (such as the store of a
    // finished worker's result) frees a large listing later on the UI thread.
    void listingIsTheCallersAlone()
    {
        TestDir dir;
        for (int i = 0; i < 3; ++i)
            dir.createFile(u"f"_s + QString::number(i), "x");
        // A single try makes a failure show at once instead of after the retry waits.
        ListingOptions once;
        once.maxRetries = 1;
        auto items = *runTask(API::fetchChildFileItems(folder(m_rclone.aliasFor(dir), QString()), false, once));
        QCOMPARE(items.size(), 3);
        // QList shares its data between copies, and isDetached() is true only while this list is
        // the sole holder. A copy kept anywhere else would make it false.
        QVERIFY(items.isDetached());
    }

    // The first column picks how the folder is broken, the second gives the exact error text
    // expected.
    void failureIsNotAnEmptyFolder_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error"); // empty: rclone's own words
        QTest::newRow("rclone refuses") << u"missing folder"_s << QString();
        QTest::newRow("no iCloud Photos sign-in") << u"iCloud Photos"_s << u"No iCloud Photos sign-in"_s;
        QTest::newRow("folder without a remote") << u"no remote"_s << u"The folder has no remote"_s;
    }
    void failureIsNotAnEmptyFolder()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        TestDir dir;
        dir.createDir(u"empty"_s);
        const QString fs = m_rclone.aliasFor(dir);
        ListingOptions once;
        once.maxRetries = 1;
        // The counterpart to the failure below: the folder exists and holds nothing, so the result
        // is ok with no items.
        const ListingResult empty = *runTask(API::fetchChildFileItemsResult(folder(fs, u"empty"_s), false, once));
        QVERIFY(empty.ok);
        QVERIFY(empty.items.isEmpty());

        // No folder "missing" was created, so rclone itself refuses this one. The other two rows
        // change the item so that it fails for their own reason; the iCloud row relies on init()
        // having removed the hooks.
        FileItem failing = folder(fs, u"missing"_s);
        if (failure == u"iCloud Photos"_s)
            failing.remoteItem = std::make_shared<const RemoteItem>(RemoteItem::createSynthetic(u"iCloud Photos"_s));
        else if (failure == u"no remote"_s)
            failing.Remote.reset();
        QObject mainPage;
        ViewRef::setMainPage(&mainPage);
        const ListingResult failed = *runTask(API::fetchChildFileItemsResult(failing, false, once));
        // Taken back before the first check, because a failing QVERIFY returns at once and would
        // leave the global pointing at a dead local.
        ViewRef::setMainPage(nullptr);
        QVERIFY(!failed.ok);
        QVERIFY(failed.items.isEmpty());
        QVERIFY(!failed.error.isEmpty());
        // Only the row with rclone's own words goes on to the call log.
        if (!error.isEmpty()) {
            QCOMPARE(failed.error, error);
            return;
        }
        const auto entries = APICallLogNotifier::instance().state();
        // One entry in total, so the successful listing of the empty folder logged nothing.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().jobGroupType, u"File List"_s);
        QCOMPARE(entries.first().details, u"Failed to fetch file items after 1 attempts: "_s + fs + u":missing"_s);
    }

    // maxRetries counts the tries, the first included, so n tries have n - 1 waits between them.
    // With 0 nothing is sent and the listing still counts as failed.
    void retrySchedule_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::newRow("none") << 0 << QList<qint64> {};
        QTest::newRow("one try") << 1 << QList<qint64> {};
        QTest::newRow("default") << 3 << QList<qint64> { 1000, 2000 };
        // The wait doubles from 1000 ms and stops at 5000: the fourth would be 8000 and becomes
        // 5000, as does the fifth.
        QTest::newRow("capped") << 6 << QList<qint64> { 1000, 2000, 4000, 5000, 5000 };
    }
    void retrySchedule()
    {
        QFETCH(int, maxRetries);
        QFETCH(QList<qint64>, waits);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // A set response, unlike the queued ones in succeedsAfterARetry, answers any number of
        // requests, so no try can succeed.
        server.setResponse(u"operations/list"_s, Response::fromJson({ { u"error"_s, u"nope"_s } }, 500));
        selectConnection(server.baseUrl());
        QObject mainPage;
        ViewRef::setMainPage(&mainPage);
        FastClock clock;
        ListingOptions options;
        options.maxRetries = maxRetries;
        const ListingResult result = *runTask(API::fetchChildFileItemsResult(folder(u"r"_s, u"a/b"_s), false, options));
        ViewRef::setMainPage(nullptr);
        QVERIFY(!result.ok);
        QCOMPARE(clock.waits, waits);
        // Each try sends one request and writes one line to the app log, while the call log gets a
        // single entry for the listing as a whole, after the last try.
        QCOMPARE(server.requestCount(u"operations/list"_s), std::max(0, maxRetries));
        QCOMPARE(AppLogger::instance().entries().size(), std::max(0, maxRetries));
        if (maxRetries > 0) {
            QCOMPARE(AppLogger::instance().entries().last().message,
                     u"fetchChildFileItems - An error occurred: Failed to load file items: 500, a/b"_s);
            QCOMPARE(APICallLogNotifier::instance().state().size(), 1);
            QCOMPARE(APICallLogNotifier::instance().state().first().details,
                     u"Failed to fetch file items after "_s + QString::number(maxRetries) + u" attempts: r:a/b"_s);
        } else {
            QVERIFY(APICallLogNotifier::instance().state().isEmpty());
        }
    }

    void succeedsAfterARetry()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        // Queued answers are used up first and in order: the 500, then the malformed entry, then
        // the set response below. The third try is thus the one that succeeds.
        server.enqueueResponse(u"operations/list"_s, Response::fromJson({}, 500));
        // A malformed entry fails the whole answer, which is then tried again.
        server.enqueueResponse(u"operations/list"_s, listing({ QJsonObject { { u"Name"_s, u"x"_s } } }));
        server.setResponse(u"operations/list"_s, listing({ entry(u"a"_s, false) }));
        selectConnection(server.baseUrl());
        FastClock clock;
        const ListingResult result = *runTask(API::fetchChildFileItemsResult(folder(u"r"_s, QString()), false));
        QVERIFY(result.ok);
        QCOMPARE(result.items.size(), 1);
        // The malformed answer waits in the same schedule as the HTTP error, 1000 ms after the
        // first try and 2000 after the second.
        QCOMPARE(clock.waits, (QList<qint64> { 1000, 2000 }));
        const QJsonObject body = server.requests().first().json();
        QCOMPARE(body.value(u"fs"_s), QJsonValue(u"r:"_s));
        // Comparing the whole object also shows that no filter option is sent when none was asked
        // for.
        QCOMPARE(body.value(u"opt"_s).toObject(),
                 (QJsonObject { { u"showOrigIDs"_s, true }, { u"showHash"_s, false } }));
    }

    // Steps: (advance ms before the call, dirs only, use cache) -> requests so far.
    void cache_data()
    {
        // The four lists run in parallel, one position per call. The advances add up, and requests
        // is the running total after that call.
        QTest::addColumn<QList<int>>("advanceMs");
        QTest::addColumn<QList<bool>>("dirsOnly");
        QTest::addColumn<QList<bool>>("useCache");
        QTest::addColumn<QList<int>>("requests");
        // The calls come at 0, 1000 and 2900 ms, all within the life of the first answer.
        QTest::newRow("repeat within 3 s") << QList<int> { 0, 1000, 1900 } << QList<bool> { false, false, false }
                                           << QList<bool> { true, true, true } << QList<int> { 1, 1, 1 };
        // The calls come at 0, 2900 and 3100 ms. The hit at 2900 does not prolong the entry, whose
        // age counts from when it was stored.
        QTest::newRow("expires after 3 s") << QList<int> { 0, 2900, 200 } << QList<bool> { false, false, false }
                                           << QList<bool> { true, true, true } << QList<int> { 1, 1, 2 };
        // The third call finds the answer of the first again, so the dirs-only listing in between
        // has not replaced it.
        QTest::newRow("dirs only is another key") << QList<int> { 0, 10, 10 } << QList<bool> { false, true, false }
                                                  << QList<bool> { true, true, true } << QList<int> { 1, 2, 2 };
        // The second call may use the cache but finds nothing from the first, and fetches. The
        // third would find that answer, yet asks the server because it does not use the cache.
        QTest::newRow("uncached calls neither read nor store")
            << QList<int> { 0, 10, 10 } << QList<bool> { false, false, false } << QList<bool> { false, true, false }
            << QList<int> { 1, 2, 3 };
    }
    void cache()
    {
        QFETCH(QList<int>, advanceMs);
        QFETCH(QList<bool>, dirsOnly);
        QFETCH(QList<bool>, useCache);
        QFETCH(QList<int>, requests);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The only entry is a folder, so that calls with and without dirs only both give one item.
        server.setResponse(u"operations/list"_s, listing({ entry(u"d"_s, true) }));
        selectConnection(server.baseUrl());
        // Time moves only by the advances below, so the real duration of a request cannot age an
        // entry.
        ScopedManualClock clock;
        for (qsizetype i = 0; i < advanceMs.size(); ++i) {
            clock->advance(advanceMs[i]);
            ListingOptions options;
            // One try per call, so that a fetch adds exactly one request to the count.
            options.maxRetries = 1;
            options.useCache = useCache[i];
            auto items = *runTask(API::fetchChildFileItems(folder(u"r"_s, u"p"_s), dirsOnly[i], options));
            QCOMPARE(items.size(), 1);
            // Callers may change their copy without touching the cache.
            items.clear();
            QCOMPARE(server.requestCount(u"operations/list"_s), requests[i]);
        }
    }

    void folderWithoutRemoteSendsNothing()
    {
        // Selected only to prove that no request arrives.
        FakeHttpServer server;
        QVERIFY(server.listen());
        selectConnection(server.baseUrl());
        FileItem noRemote = folder(u"r"_s, u"p"_s);
        noRemote.Remote.reset();
        // This variant has no place for an error and gives an empty list;
        // fetchChildFileItemsResult reports the same case as a failure.
        QVERIFY(runTask(API::fetchChildFileItems(noRemote, false))->isEmpty());
        QCOMPARE(server.requests().size(), 0);
    }

    // A large folder may take long; the listing has no time-out.
    void listingIsNotTimed()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        Response slow = listing({ entry(u"a"_s, false) });
        // Six times the response time-out set below, so a listing bound by it would fail, and with
        // a single try no second one could hide that.
        slow.delayMs = 600;
        server.setResponse(u"operations/list"_s, slow);
        selectConnection(server.baseUrl());
        API::setResponseTimeout(std::chrono::milliseconds(100));
        ListingOptions once;
        once.maxRetries = 1;
        const ListingResult result = *runTask(API::fetchChildFileItemsResult(folder(u"r"_s, u"p"_s), false, once));
        // Raised again before the checks, since a failing check returns at once and later tests
        // would run with the 100 ms.
        API::setResponseTimeout(std::chrono::milliseconds(30000));
        QVERIFY(result.ok);
        QCOMPARE(result.items.size(), 1);
    }

    // Any number of listings may be in flight: listings that a server never answers (a listing has no
    // time-out) hold back no other listing, even when they are more than the decoding workers.
    void stuckListingsStarveNoOther()
    {
        constexpr int kStuck = 40;
        ListingOptions once;
        once.maxRetries = 1;
        // Lives outside the block below, so that the tasks are still held when the silent server
        // goes away.
        std::vector<QCoro::Task<ListingResult>> stuck;
        {
            FakeHttpServer silent;
            QVERIFY(silent.listen());
            Response never = listing({ entry(u"late"_s, false) });
            // One hour in milliseconds, far beyond the waits in this test.
            never.delayMs = 3600 * 1000;
            silent.setResponse(u"operations/list"_s, never);
            selectConnection(silent.baseUrl());
            for (int i = 0; i < kStuck; ++i)
                stuck.push_back(
                    API::fetchChildFileItemsResult(folder(u"r"_s, u"p"_s + QString::number(i)), false, once));
            // More are waiting than a pool of 16 workers could carry.
            QTRY_VERIFY_WITH_TIMEOUT(silent.requestCount(u"operations/list"_s) >= 16, 20000);

            TestDir dir;
            dir.createFile(u"a.txt"_s, "a");
            // Some of the stuck listings may not have reached the silent server yet. They have to
            // go there all the same, as the count of 40 below shows, so a listing keeps the
            // connection it was started with.
            selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
            const auto real = runTask(
                API::fetchChildFileItemsResult(folder(m_rclone.aliasFor(dir), QString()), false, once), 20000);
            // runTask gives an empty result when its time runs out, so this check must come before
            // real is dereferenced.
            QVERIFY2(real, "a listing of a healthy connection waited behind the stuck ones");
            QVERIFY(real->ok);
            QCOMPARE(real->items.size(), 1);
            QCOMPARE(real->items.first().Name, u"a.txt"_s);
            // Every stuck listing reached the server and still waits.
            QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(u"operations/list"_s), kStuck, 20000);
            // Shows that the healthy listing did not get through merely because a stuck one had
            // ended and made room.
            for (const auto &task : stuck)
                QVERIFY(!task.isReady());
        }
        // The silent server is gone: its connections close and the stuck listings fail.
        for (auto &task : stuck) {
            // Ten seconds bound the wait: the tasks must end by themselves once their connections
            // close, and with a single try they do not start over.
            const auto result = runTask(std::move(task), 10000);
            QVERIFY(result);
            QVERIFY(!result->ok);
        }
    }

    void iCloudPhotos()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        selectConnection(server.baseUrl());
        FileItem photos = folder(u"lumafold"_s, u"Albums"_s);
        // This remote item, not the remote's name, is what sends the listing to the iCloud
        // adapter.
        photos.remoteItem = std::make_shared<const RemoteItem>(RemoteItem::createSynthetic(u"iCloud Photos"_s));
        ListingOptions filesOnly;
        filesOnly.filesOnly = true;
        // No hook is set yet, so there is no sign-in to ask and the list stays empty.
        QVERIFY(runTask(API::fetchChildFileItems(photos, false, filesOnly))->isEmpty());

        QString askedPath;
        // Returns a folder and a photo whatever was asked, so the filtering seen below happens in
        // API and not in the hook. The hook keeps the lambda, and with it the captured reference,
        // alive while the coroutine runs.
        ApiHooks::iCloudListDirectory = [&askedPath](QString path) -> QCoro::Task<QList<FileItem>> {
            askedPath = path;
            FileItem album = *FileItem::fromJson(entry(u"Trip"_s, true));
            FileItem photo = *FileItem::fromJson(entry(u"IMG_1.jpg"_s, false));
            co_return QList<FileItem> { album, photo };
        };
        const auto files = *runTask(API::fetchChildFileItems(photos, false, filesOnly));
        QCOMPARE(askedPath, u"Albums"_s);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().Name, u"IMG_1.jpg"_s);
        QCOMPARE(runTask(API::fetchChildFileItems(photos, true))->first().Name, u"Trip"_s);
        // None of the three listings, with or without the hook, went to the rclone connection.
        QCOMPARE(server.requests().size(), 0);
    }

private:
    // One daemon for the whole class, as starting it for each test would be slow; the alias made
    // for each TestDir keeps their files apart.
    RcloneDaemon m_rclone;
};

// Runs with a QCoreApplication: the tests need an event loop for sockets and timers but no window.
QTEST_GUILESS_MAIN(tst_ApiListing)
#include "tst_ApiListing.moc"
