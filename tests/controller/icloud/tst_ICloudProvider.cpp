/*
 * Drives the provider singleton through session restore, full and incremental syncs, downloads and
 * thumbnail batches, with a local fake server answering in place of Apple's. Tests set fields of
 * the fake to choose its answers, run the provider's coroutines to their end with runTask, then
 * compare the cache, the secure storage, the sync state and the fake's request counters. The
 * change token ties the sync tests together: a complete full pass stores one, an incomplete pass
 * leaves none, and the next incremental sync picks its path by that. Since provider and cache
 * outlive each test, init has to build a new world and point the provider at the new fake before
 * anything else runs.
 */
#include "controller/icloud/ICloudFirstSync.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/ICloudJobRun.h"
#include "controller/state/AlertNotifier.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/AppLocalizations.h"
#include "service/ThumbnailBatch.h"
#include "service/ThumbnailCacheService.h"

#include "support/FakeICloud.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"
#include "util/secure/SecureSharedPreferences.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// Finishes at once whatever delay is asked for, so waits that go through the provider's CloudKit
// wait hook cost the tests no real time.
QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

// Builds photos with consecutive numbers whose name, date and body all follow from the number.
// photos(10, 1) gives id "10", IMG_0010.JPG, 11 March 2024 and a body of 20 bytes. Body lengths
// differ from photo to photo, so a download of the wrong one shows up in a comparison. In the
// cache the tests find the same photo under the record name "A10".
QList<FakeICloud::Photo> photos(int from, int count)
{
    QList<FakeICloud::Photo> list;
    for (int i = from; i < from + count; ++i) {
        list.append({ QString::number(i), u"IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0')),
                      QDateTime(QDate(2024, 3, 1 + i % 20), QTime(12, 0), Qt::UTC), QByteArray(10 + i, 'x') });
    }
    return list;
}

} // namespace

// The session restore and the library sync against a fake of Apple's services: which session is
// stored, what the cache holds and what the sync state says after each kind of answer.
class tst_ICloudProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Declared after m_world, so implicit destruction would take the fake down first; cleanup
    // resets the two explicitly in the other order.
    std::unique_ptr<FakeICloud> m_fake;
    ICloudProvider &provider = ICloudProvider::instance();
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();

    // Puts the fake's own session into the secure storage under the key that storedSession reads
    // back. Tests that need a signed-in start call this before their first provider call.
    void storeSession()
    {
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(m_fake->storedSession().toJson()))));
    }

    // Gives nullopt when the read does not finish or nothing is stored, so a caller can treat a
    // missing session as one case.
    std::optional<ICloudSession> storedSession()
    {
        const auto text = runTask(m_world->secure().getString(u"icloud_session"_s));
        if (!text || !*text)
            return std::nullopt;
        return ICloudSession::fromJson((*text)->toUtf8());
    }

    // A failed read becomes -1, which no expected count equals, so it cannot pass for an empty
    // cache.
    qint64 cachedCount() { return runTask(cache.getSyncedCount())->valueOr(-1); }
    // A failed read and a cache without a token both come back as nullopt.
    std::optional<QString> cachedToken() { return runTask(cache.getSyncToken())->valueOr(std::nullopt); }

    // Collects the start ranks of the library page queries in the order the fake received them,
    // which makes the course of a full pass visible. Five photos give 0, 2, 4, 5: two pages of
    // two, one page with the last photo, and a final query at the end of the library.
    QList<qint64> assetPageRanks() const
    {
        QList<qint64> ranks;
        for (const FakeHttpServer::Request &request : m_fake->server().requests()) {
            const QJsonObject query = request.json().value(u"query"_s).toObject();
            // Requests without a query object yield an empty record type here and are skipped, as
            // are queries for other record types.
            if (query.value(u"recordType"_s).toString() != u"CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"_s)
                continue;
            for (const QJsonValue filter : query.value(u"filterBy"_s).toArray()) {
                if (filter.toObject().value(u"fieldName"_s).toString() == u"startRank"_s)
                    ranks.append(filter.toObject().value(u"fieldValue"_s).toObject().value(u"value"_s).toInteger());
            }
        }
        return ranks;
    }

private Q_SLOTS:
    // Restores the sign-in with the saved password after Apple refuses the stored session's token.
    void refuseStoredSession(const QString &password)
    {
        // Only the state is prepared here: a stored session, a saved password and a fake that
        // refuses the session's token. The caller runs restoreICloudSession itself. Qt Test does
        // not run this slot as a test because it takes an argument.
        storeSession();
        QVERIFY(*runTask(m_world->secure().setString(u"icloud_password"_s, password)));
        m_fake->refuseStaleToken = true;
    }

    // Runs before every test function and every data row, so counters and switches of the fake
    // start afresh each time. The alert is cleared because its notifier is a singleton that would
    // carry a message over from an earlier test.
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        AlertNotifier::instance().clearAlert();
        m_fake = std::make_unique<FakeICloud>();
        QVERIFY(m_fake->listen());
        // The base library is A0 to A4. Later expectations count from it: five cached photos and
        // "token-5" after a complete pass.
        m_fake->library = photos(0, 5);
        const AppleEndpoints endpoints = m_fake->endpoints();
        // The endpoints are read once the fake listens and are captured by value, so the factory
        // holds no pointer to a fake that cleanup destroys.
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        provider.setCloudKitWait([](std::chrono::milliseconds d) { return noWait(d); });
    }

    // The world goes first, so the fake server still exists while the world is torn down.
    void cleanup()
    {
        m_world.reset();
        m_fake.reset();
    }

    // Each row combines what is stored with how the fake answers. In the refused rows the stored
    // token changes only where the saved password signs in; a failed restore leaves "stale-token"
    // in the storage instead of deleting the session.
    void restore_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("refuseStale");
        QTest::addColumn<QString>("savedPassword");
        QTest::addColumn<int>("completeStatus");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("storedToken"); // empty: no session stored
        QTest::newRow("no session") << false << false << QString() << 200 << false << QString();
        QTest::newRow("accepted") << true << false << QString() << 200 << true << u"stale-token"_s;
        QTest::newRow("refused, no saved password") << true << true << QString() << 200 << false << u"stale-token"_s;
        QTest::newRow("refused, saved password signs in")
            << true << true << u"right password"_s << 200 << true << u"fresh-token"_s;
        QTest::newRow("refused, saved password wrong")
            << true << true << u"wrong password"_s << 200 << false << u"stale-token"_s;
        // The password is right here, but the 409 at the completing step means a code is wanted,
        // so the restore fails just as with a wrong password.
        QTest::newRow("refused, sign-in asks for a code")
            << true << true << u"right password"_s << 409 << false << u"stale-token"_s;
    }

    void restore()
    {
        QFETCH(bool, hasSession);
        QFETCH(bool, refuseStale);
        QFETCH(QString, savedPassword);
        QFETCH(int, completeStatus);
        QFETCH(bool, restored);
        QFETCH(QString, storedToken);
        if (hasSession)
            storeSession();
        // A row without a password stores no entry at all, rather than an empty one.
        if (!savedPassword.isEmpty())
            QVERIFY(*runTask(m_world->secure().setString(u"icloud_password"_s, savedPassword)));
        m_fake->refuseStaleToken = refuseStale;
        m_fake->completeStatus = completeStatus;

        // runTask gives an empty optional when the task does not finish within the limit.
        // Comparing with a filled optional therefore fails on a time-out even in rows that expect
        // false.
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(restored));
        // Service and adapter have to appear together with a successful restore and stay null
        // after a failed one.
        QCOMPARE(bool(provider.photosService()), restored);
        QCOMPARE(bool(provider.adapter()), restored);
        const std::optional<ICloudSession> stored = storedSession();
        // A missing session is mapped to an empty string to match the "no session" row.
        QCOMPARE(stored ? stored->sessionToken : QString(), storedToken);
        if (restored) {
            // The cookie the service rotated at this sign-in is what the next start sends.
            QCOMPARE(stored->cookies.value(u"X-APPLE-WEBAUTH-USER"_s), m_fake->lastRotatedCookie);
        }
        // The password never leaves the secure storage.
        for (const FakeHttpServer::Request &request : m_fake->server().requests())
            QVERIFY(savedPassword.isEmpty() || !request.body.contains(savedPassword.toUtf8()));
    }

    // Each row starts from five cached photos and "token-5". With +3 -1 the count becomes 5 + 3 -
    // 1 = 7 and the token moves on to "token-changes". Failures keep both count and token, so the
    // same changes can be asked for again later.
    void incrementalSync_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<int>("status"); // 0: no answer at all
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("favoritesStillLoaded");
        QTest::newRow("+3 -1") << 3 << QStringList { u"A0"_s } << 200 << true << u"Updated: +3 -1"_s << qint64(7)
                               << u"token-changes"_s << false;
        // The token advances even when nothing changed, but a loaded smart folder stays loaded
        // because the cached photos are the same.
        QTest::newRow("nothing new") << 0 << QStringList() << 200 << true << u"Up to date"_s << qint64(5)
                                     << u"token-changes"_s << true;
        // A 410 makes the incremental sync fall back to a full pass, hence the full pass's message
        // and "token-5" instead of "token-changes". The loaded favorites are dropped along the
        // way.
        QTest::newRow("410: token gone, resync")
            << 0 << QStringList() << 410 << true << u"Sync complete"_s << qint64(5) << u"token-5"_s << false;
        // The message column holds just a prefix, since the text of the error follows it.
        QTest::newRow("network error keeps the cache")
            << 0 << QStringList() << 0 << false << u"Sync failed: "_s << qint64(5) << u"token-5"_s << true;
        QTest::newRow("server error keeps the cache")
            << 0 << QStringList() << 500 << false << u"Sync failed: "_s << qint64(5) << u"token-5"_s << true;
    }

    void incrementalSync()
    {
        QFETCH(int, changed);
        QFETCH(QStringList, deleted);
        QFETCH(int, status);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(qint64, count);
        QFETCH(QString, token);
        QFETCH(bool, favoritesStillLoaded);
        storeSession();
        // A full pass first fills the cache and stores the token that the change query needs.
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        QCOMPARE(cachedToken(), std::optional<QString>(u"token-5"_s));
        // Loading favorites up front gives the sync something to drop: the folder counts as lazy
        // again once the provider has discarded its contents.
        QCOMPARE(runTask(provider.loadSmartFolder(SmartFolderType::favorites)), std::optional<bool>(true));
        QVERIFY(!provider.isLazySmartFolder(SmartFolderType::favorites));

        // Numbers from 10 up do not overlap the library's 0 to 4, so each changed photo is an
        // addition and raises the count.
        m_fake->changed = photos(10, changed);
        m_fake->deleted = deleted;
        // Status 0 is the table's mark for no answer. The fake then keeps a normal status and
        // leaves the change query unanswered instead.
        m_fake->changesStatus = status == 0 ? 200 : status;
        m_fake->changesUnanswered = status == 0;
        // Created after the resync, so the signals it records belong to the incremental sync
        // alone.
        QSignalSpy progressed(&provider, &ICloudProvider::syncProgressChanged);
        QCOMPARE(runTask(provider.incrementalSyncICloudPhotos(), 60000), std::optional<bool>(result));
        QVERIFY(!progressed.isEmpty());
        const ICloudSyncState state = provider.syncState();
        // Failed syncs must clear isSyncing too, as this check runs for every row.
        QVERIFY(!state.isSyncing);
        QVERIFY2(state.message.value_or(QString()).startsWith(message), qPrintable(state.message.value_or(u"none"_s)));
        QCOMPARE(cachedCount(), count);
        QCOMPARE(cachedToken(), std::optional<QString>(token));
        QCOMPARE(provider.isLazySmartFolder(SmartFolderType::favorites), !favoritesStillLoaded);
    }

    // The times column says how many change queries get the status. With 1 the repeated query
    // succeeds and the count becomes 5 + 1 = 6; with 2 the repeat is refused as well and the sync
    // gives up with the cache unchanged.
    void lapsedSignInIsRestored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("count");
        QTest::newRow("401 once") << 401 << 1 << true << qint64(6);
        QTest::newRow("421 once") << 421 << 1 << true << qint64(6);
        QTest::newRow("401 again after the restore") << 401 << 2 << false << qint64(5);
    }

    // A lapsed sign-in on the change query signs in again from the stored session and asks once more;
    // the cache is never emptied for it.
    void lapsedSignInIsRestored()
    {
        QFETCH(int, status);
        QFETCH(int, times);
        QFETCH(bool, result);
        QFETCH(qint64, count);
        storeSession();
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        // The counters are read after the resync, which signs in and reads pages itself, so the
        // checks below measure the incremental sync alone.
        const int logins = m_fake->accountLogins;
        const int pages = m_fake->assetPages;
        m_fake->changed = photos(10, 1);
        m_fake->changesStatus = status;
        m_fake->changesStatusTimes = times;
        QCOMPARE(runTask(provider.incrementalSyncICloudPhotos(), 60000), std::optional<bool>(result));
        // One more sign-in and two change queries hold in every row: after a second 401 there is
        // neither another restore nor a third query.
        QCOMPARE(m_fake->accountLogins, logins + 1);
        QCOMPARE(m_fake->changeQueries, 2);
        // An unchanged page count shows that the lapse did not set off a full pass.
        QCOMPARE(m_fake->assetPages, pages);
        QCOMPARE(cachedCount(), count);
        QCOMPARE(cachedToken(), std::optional<QString>(result ? u"token-changes"_s : u"token-5"_s));
        if (result) {
            QCOMPARE(provider.syncState().message, std::optional<QString>(u"Updated: +1 -0"_s));
            // The next listing comes from the restored service's cache.
            const auto photosOf = runTask(cache.getAssetByRecordName(u"A10"_s));
            // Three layers are checked in turn: the task finished, the query succeeded, and the
            // asset was found.
            QVERIFY(photosOf && *photosOf && photosOf->value());
        }
    }

    // When the service hands out no change token, a full pass still succeeds but there is nothing
    // to ask for changes with. The incremental sync then returns false with a message of its own
    // and keeps the cache, rather than reading the whole library again.
    void serviceWithoutChangeTokenKeepsTheCache()
    {
        storeSession();
        m_fake->omitSyncToken = true;
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        QCOMPARE(cachedCount(), qint64(5));
        QCOMPARE(cachedToken(), std::optional<QString>());
        const int pages = m_fake->assetPages;
        // Two rounds show that the first refusal does not lead the second one into a full pass.
        for (int activation = 0; activation < 2; ++activation) {
            QCOMPARE(runTask(provider.incrementalSyncICloudPhotos(), 60000), std::optional<bool>(false));
            QCOMPARE(m_fake->assetPages, pages);
            QCOMPARE(cachedCount(), qint64(5));
            QVERIFY2(provider.syncState().message.value_or(QString()).startsWith(
                         u"The library could not be brought up to date"_s),
                     qPrintable(provider.syncState().message.value_or(u"none"_s)));
            QVERIFY(!provider.syncState().isSyncing);
        }
    }

    // The first page's two photos stay cached when the second page fails, and no token is stored.
    // That missing token sends the next incremental sync through a full pass, which is why its
    // message is "Sync complete" and not an "Updated" count.
    void syncCutShortIsCompletedByTheNextOne()
    {
        storeSession();
        m_fake->failPage = 2;
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(false));
        QVERIFY(provider.syncState().message.value_or(QString()).startsWith(u"Sync failed: "_s));
        QCOMPARE(cachedCount(), qint64(2));
        QCOMPARE(cachedToken(), std::optional<QString>());

        m_fake->failPage = 0;
        QCOMPARE(runTask(provider.incrementalSyncICloudPhotos(), 60000), std::optional<bool>(true));
        QCOMPARE(provider.syncState().message, std::optional<QString>(u"Sync complete"_s));
        QCOMPARE(cachedCount(), qint64(5));
        QCOMPARE(cachedToken(), std::optional<QString>(u"token-5"_s));
    }

    // Reading the photos is not enough for a complete sync: if the album listing fails, the resync
    // returns false and stores no token.
    void albumsCompleteTheSync()
    {
        storeSession();
        m_fake->albums = { { u"R1"_s, u"Trip"_s, { u"A1"_s, u"A3"_s } } };
        m_fake->failAlbums = true;
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(false));
        QVERIFY(provider.syncState().message != std::optional<QString>(u"Sync complete"_s));
        QCOMPARE(cachedToken(), std::optional<QString>());

        m_fake->failAlbums = false;
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        QCOMPARE(provider.syncState().message, std::optional<QString>(u"Sync complete"_s));
        // Albums are queried by record name, not by title; the two members are A1 and A3.
        const auto trip = runTask(cache.queryByAlbum(u"R1"_s, LibraryType::personal));
        QVERIFY(trip && *trip);
        QCOMPARE(trip->value().size(), 2);
    }

    void syncsRunOneAfterTheOther()
    {
        storeSession();
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        // Drops the requests of the preparing resync, so the ranks checked below come from the two
        // overlapping calls alone.
        m_fake->server().clearRequests();
        // The 410 turns the incremental sync into a full pass as well, so both calls leave a trail
        // of page ranks that can be compared.
        m_fake->changesStatus = 410;
        // QCoro tasks start running when they are called, so both syncs are under way before
        // either is waited for. Without a queue between them their ranks could mix, for example 0,
        // 0, 2, 2.
        auto first = provider.resyncICloudPhotos();
        auto second = provider.incrementalSyncICloudPhotos();
        QCOMPARE(runTask(std::move(first), 60000), std::optional<bool>(true));
        QCOMPARE(runTask(std::move(second), 60000), std::optional<bool>(true));
        // The second full pass starts only after the first has read its last page.
        QCOMPARE(assetPageRanks(), (QList<qint64> { 0, 2, 4, 5, 0, 2, 4, 5 }));
        QCOMPARE(cachedCount(), qint64(5));
    }

    // A sign-in that lapses after the library was read is restored for a copy's download and for the
    // thumbnails' lookups as it is for the change query, once for batches that meet it together.
    void lapsedSignInIsRestoredForCopiesAndThumbnails()
    {
        storeSession();
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        const int logins = m_fake->accountLogins;

        // Set after the resync, so the first request to meet the lapse is the copy's download.
        m_fake->sessionLapsed = true;
        const QString target = m_world->dir().filePath(u"copied.jpg"_s);
        QCOMPARE(runTask(icloudjob::downloadPhoto(u"A2"_s, target), 60000), std::optional<bool>(true));
        QFile copied(target);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        // Photo 2 has a body of 10 + 2 = 12 bytes, a length no other photo in the library has.
        QCOMPARE(copied.readAll(), m_fake->library[2].body);
        QCOMPARE(m_fake->accountLogins, logins + 1);

        // The copy's sign-in ended the first lapse, so it has to be set again for the thumbnails.
        m_fake->sessionLapsed = true;
        ThumbnailCacheService::instance().setCacheDir(m_world->dir().filePath(u"thumbnail_cache"_s));
        QHash<QString, QString> found;
        ThumbnailBatchSink sink;
        sink.shown = [] { return true; };
        // Both batches share this sink and the map behind it. The lambdas hold the map by
        // reference, which is valid because both tasks are waited for before the function ends.
        sink.known = [&found](const QString &record) { return found.contains(record); };
        sink.found = [&found](const QString &record, const QString &file) { found.insert(record, file); };
        QList<FileItem> first;
        QList<FileItem> second;
        for (int i = 0; i < 5; ++i) {
            // The id matches the fake's record name, while the path is not zero-padded like the
            // library's file names. Results are collected under the record name.
            const FileItem item = testItem(std::nullopt, u"All Photos/IMG_%1.JPG"_s.arg(i)).id(u"A%1"_s.arg(i));
            (i < 3 ? first : second).append(item);
        }
        // Both batches are started before either is waited for, so that they meet the lapsed
        // session together.
        auto one = loadThumbnailsBatch(first, sink);
        auto other = loadThumbnailsBatch(second, sink);
        QVERIFY(runTask(std::move(one), 60000));
        QVERIFY(runTask(std::move(other), 60000));
        QCOMPARE(found.size(), 5);
        // One sign-in was for the copy and one is shared by the two batches; a restore for each
        // batch would make it logins + 3.
        QCOMPARE(m_fake->accountLogins, logins + 2);
        // The stored session was enough each time, so the password path was never taken.
        QCOMPARE(m_fake->passwordSignIns, 0);
    }

    // A saved password that no longer signs in is not tried again until the user signs in, also not after a
    // restart, and the user is told; a sign-in that failed otherwise is tried again after a pause only.
    void savedPasswordIsSpared_data()
    {
        // The two rows fail at different steps: the first at the password itself, the second at
        // the completing step, which answers 409 although the password is right.
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("completeStatus");
        QTest::newRow("password refused") << u"old password"_s << 200;
        QTest::newRow("code requested") << u"right password"_s << 409;
    }
    void savedPasswordIsSpared()
    {
        QFETCH(QString, password);
        QFETCH(int, completeStatus);
        ManualClock &clock = m_world->clock();
        refuseStoredSession(password);
        m_fake->completeStatus = completeStatus;
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(false));
        QCOMPARE(m_fake->passwordSignIns, 1);
        QCOMPARE(AlertNotifier::instance().state().message, AppLocalizations::of(nullptr)->iCloudPhotosSignInAgain());
        // Cleared so that the later check of the alert would notice a second one.
        AlertNotifier::instance().clearAlert();

        // Every tab activation meets the lapsed session again; the refused password stays unused.
        for (int activation = 0; activation < 3; ++activation) {
            // Each round moves past the retry pause twice over, so the pause cannot be what holds
            // the password back.
            clock.advance(ICloudProvider::passwordSignInSpacingMs * 2);
            QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(false));
        }
        provider.reset(); // a restart
        const AppleEndpoints endpoints = m_fake->endpoints();
        // The endpoints factory is set again after reset(), so that the restarted provider talks
        // to the fake.
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(false));
        // Still one attempt after four more restores, and no new alert: the block outlives the
        // provider's reset.
        QCOMPARE(m_fake->passwordSignIns, 1);
        QVERIFY(!AlertNotifier::instance().state().show);

        // The user signs in again (and keeps the password that works now).
        QVERIFY(runTask(provider.allowPasswordSignIn()));
        QVERIFY(*runTask(m_world->secure().setString(u"icloud_password"_s, u"right password"_s)));
        // Matters for the row that asked for a code, where the fake would otherwise keep answering
        // 409.
        m_fake->completeStatus = 200;
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(true));
        QCOMPARE(m_fake->passwordSignIns, 2);
    }

    // Tests the limits of the pause. The manual clock stands still between calls to advance, so
    // the elapsed time is exact.
    void failedSignInIsTriedAgainAfterAPause()
    {
        ManualClock &clock = m_world->clock();
        refuseStoredSession(u"right password"_s);
        m_fake->initStatus = 503;
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(false));
        QCOMPARE(m_fake->passwordSignIns, 1);
        clock.advance(ICloudProvider::passwordSignInSpacingMs - 1000);
        // The service answers normally again from here, so the pause alone explains why the next
        // restore fails.
        m_fake->initStatus = 200;
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(false));
        QCOMPARE(m_fake->passwordSignIns, 1);
        // The total is now exactly passwordSignInSpacingMs, and that is enough. It also shows that
        // the restore refused in between did not start the pause anew.
        clock.advance(1000);
        QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(true));
        QCOMPARE(m_fake->passwordSignIns, 2);
        QVERIFY(!AlertNotifier::instance().state().show);
    }

    // A full pass in which an album's members could not be read stores no change token, so the next sync
    // reads the library again and the memberships arrive; the other albums' members are stored meanwhile.
    void albumMembersCompleteTheSync_data()
    {
        QTest::addColumn<bool>("firstSync"); // the sign-in's first sync, else the resync
        QTest::newRow("first sync") << true;
        QTest::newRow("resync") << false;
    }
    void albumMembersCompleteTheSync()
    {
        QFETCH(bool, firstSync);
        storeSession();
        m_fake->albums = { { u"R1"_s, u"Trip"_s, { u"A1"_s, u"A3"_s } }, { u"R2"_s, u"Pets"_s, { u"A2"_s } } };
        // Album R1 stays readable, so its two members must arrive although those of R2 fail.
        m_fake->failAlbumMembers = { u"R2"_s };
        if (firstSync) {
            QCOMPARE(runTask(provider.restoreICloudSession(), 60000), std::optional<bool>(true));
            // The first sync works on the provider's sign-in, so the session has to be restored
            // before auth() is used.
            ICloudFirstSync sync(provider.auth());
            QSignalSpy done(&sync, &ICloudFirstSync::done);
            QVERIFY(sync.start());
            QVERIFY(done.wait(60000));
            // The first sync ends without an error even though one album's members are missing,
            // whereas the resync reports failure. In both cases the missing token is what makes
            // the next sync repeat the pass.
            QCOMPARE(sync.error(), QString());
        } else {
            QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(false));
            QVERIFY2(provider.syncState().message.value_or(QString()).startsWith(u"Sync failed: "_s),
                     qPrintable(provider.syncState().message.value_or(u"none"_s)));
        }
        QCOMPARE(cachedCount(), qint64(5));
        QCOMPARE(cachedToken(), std::optional<QString>());
        const auto trip = runTask(cache.queryByAlbum(u"R1"_s, LibraryType::personal));
        QVERIFY(trip && *trip);
        QCOMPARE(trip->value().size(), 2);

        m_fake->failAlbumMembers.clear();
        // With no token stored, the incremental sync runs a full pass and brings in the one member
        // of R2.
        QCOMPARE(runTask(provider.incrementalSyncICloudPhotos(), 60000), std::optional<bool>(true));
        QCOMPARE(provider.syncState().message, std::optional<QString>(u"Sync complete"_s));
        QCOMPARE(cachedToken(), std::optional<QString>(u"token-5"_s));
        const auto pets = runTask(cache.queryByAlbum(u"R2"_s, LibraryType::personal));
        QVERIFY(pets && *pets);
        QCOMPARE(pets->value().size(), 1);
    }

    // No session is stored and nothing is cached. The incremental sync returns false without
    // sending a request and leaves the sync state at its default, unlike the case of a partly
    // filled cache, where a missing token leads to a full pass.
    void noTokenAndEmptyCacheDoesNothing()
    {
        QCOMPARE(runTask(provider.incrementalSyncICloudPhotos()), std::optional<bool>(false));
        QCOMPARE(provider.syncState(), ICloudSyncState {});
        QCOMPARE(m_fake->server().requests().size(), 0);
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_ICloudProvider)
#include "tst_ICloudProvider.moc"
