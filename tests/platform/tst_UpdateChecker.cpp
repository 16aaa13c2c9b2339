/*
 * Checks how versions are ordered, how an appcast is read and how a check against a feed ends,
 * using a local HTTP server in place of the real feed. The checker is a single shared instance, so
 * the tests that give it a feed address or a check interval set these back to empty or zero as
 * their last step. Direct checks run as tasks with a time limit, while the scheduled one is driven
 * by a manual clock, so a day passes in an instant.
 */
#include "platform/UpdateChecker.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The newer release stands second and would sort before 1.9.0 as text, so neither taking the first
// item nor comparing strings finds it. It also gives its version only as attributes of the
// enclosure, where the first item has an element too.
const QByteArray feed
    = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
      "  <channel>\n"
      "    <title>Vantrel</title>\n"
      "    <item>\n"
      "      <title>Version 1.9.0</title>\n"
      "      <sparkle:version>1.9.0</sparkle:version>\n"
      "      <enclosure url=\"https://example.invalid/vantrel-1.9.0.exe\" sparkle:version=\"1.9.0\" length=\"1\" "
      "type=\"application/octet-stream\"/>\n"
      "    </item>\n"
      "    <item>\n"
      "      <title>Version 1.10.0</title>\n"
      "      <enclosure url=\"https://example.invalid/vantrel-1.10.0.exe\" sparkle:version=\"1.10.0\" "
      "sparkle:shortVersionString=\"1.10.0\" length=\"1\" type=\"application/octet-stream\"/>\n"
      "    </item>\n"
      "  </channel>\n"
      "</rss>\n";

const QString feedPath = u"/appcast/feed.xml"_s;

// A feed server answering body at feedPath.
std::unique_ptr<FakeHttpServer> feedServer(const QByteArray &body)
{
    auto server = std::make_unique<FakeHttpServer>();
    if (!server->listen())
        return {};
    FakeHttpServer::Response response;
    response.body = body;
    response.contentType = "application/xml";
    server->setResponse(feedPath, response);
    return server;
}

QString feedUrl(const FakeHttpServer &server)
{
    // The base address ends in a slash, so the path's own leading slash is dropped to avoid a
    // double one.
    return server.baseUrl() + feedPath.mid(1);
}

} // namespace

class tst_UpdateChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // As text "1.10.0" sorts before "1.9.0"; by number the middle parts decide, 10 against 9.
        QTest::newRow("numeric, not text") << u"1.10.0"_s << u"1.9.0"_s << 1;
        QTest::newRow("missing part is zero") << u"1.0"_s << u"1.0.0"_s << 0;
        QTest::newRow("older") << u"1.0.0"_s << u"1.0.1"_s << -1;
        // The number after the plus counts here, 12 against 9, although Semantic Versioning
        // ignores build metadata when ordering.
        QTest::newRow("build number") << u"1.0.0+12"_s << u"1.0.0+9"_s << 1;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdateChecker::compareVersions(a, b), order);
        // Swapping the arguments must flip the sign exactly, so each row also covers its reverse.
        QCOMPARE(UpdateChecker::compareVersions(b, a), -order);
    }

    void parsesNewestItem()
    {
        const auto item = UpdateChecker::parseAppcast(feed);
        QVERIFY(item);
        QCOMPARE(item->displayVersion(), u"1.10.0"_s);
        QCOMPARE(item->downloadUrl, QUrl(u"https://example.invalid/vantrel-1.10.0.exe"_s));

        QString error;
        QVERIFY(!UpdateChecker::parseAppcast("<rss><channel></channel></rss>", &error));
        QCOMPARE(error, u"The appcast lists no release"_s);
        // Elements left open are a parse error, unlike the well-formed but empty channel above.
        // Only the start of the message is compared.
        QVERIFY(!UpdateChecker::parseAppcast("<rss><item>", &error));
        QVERIFY(error.startsWith(u"Invalid appcast"_s));
    }

    void feedAddress()
    {
        QCOMPARE(UpdateChecker::feedUrlFor(QString()), QString());
        QCOMPARE(UpdateChecker::feedUrlFor(u"  "_s), QString());
        QVERIFY(
            UpdateChecker::feedUrlFor(u"https://svc.example/"_s).startsWith(u"https://svc.example/appcast/appcast-"_s));
    }

    void emptyFeedChecksNothing()
    {
        ScopedManualClock clock;
        auto &checker = UpdateChecker::instance();
        checker.setFeedURL(QString());
        checker.setScheduledCheckInterval(86400);
        // Without a feed address even a daily interval starts no timer. The clock is replaced
        // first so that a timer would be counted here.
        QCOMPARE(clock->pendingTimers(), 0);
        QCOMPARE(runTask(checker.checkForUpdates())->status, UpdateCheckResult::Status::noFeed);
        checker.setScheduledCheckInterval(0);
    }

    void checkAgainstFeed()
    {
        auto server = feedServer(feed);
        QVERIFY(server);
        auto &checker = UpdateChecker::instance();
        QSignalSpy available(&checker, &UpdateChecker::updateAvailable);
        checker.setFeedURL(feedUrl(*server));

        checker.setCurrentVersion(u"1.0.0"_s);
        auto result = runTask(checker.checkForUpdates(), 10000);
        QCOMPARE(result->status, UpdateCheckResult::Status::updateAvailable);
        QCOMPARE(result->item.displayVersion(), u"1.10.0"_s);
        QCOMPARE(available.size(), 1);

        checker.setCurrentVersion(u"1.10.0"_s);
        QCOMPARE(runTask(checker.checkForUpdates(), 10000)->status, UpdateCheckResult::Status::upToDate);
        // Still one signal from the first check: finding the same version emits nothing.
        QCOMPARE(available.size(), 1);
        checker.setFeedURL(QString());
    }

    void brokenFeedFails()
    {
        auto server = feedServer("not xml at all <");
        auto &checker = UpdateChecker::instance();
        checker.setFeedURL(feedUrl(*server));
        const auto result = runTask(checker.checkForUpdates(), 10000);
        QCOMPARE(result->status, UpdateCheckResult::Status::failed);
        // A file address must end as failed too, not only a reply that is no XML.
        checker.setFeedURL(u"file:///etc/passwd"_s);
        QCOMPARE(runTask(checker.checkForUpdates(), 10000)->status, UpdateCheckResult::Status::failed);
        checker.setFeedURL(QString());
    }

    void scheduledCheckRunsDaily()
    {
        ScopedManualClock clock;
        auto server = feedServer(feed);
        auto &checker = UpdateChecker::instance();
        checker.setCurrentVersion(u"1.0.0"_s);
        checker.setFeedURL(feedUrl(*server));
        checker.setScheduledCheckInterval(86400);
        // 86400 seconds are 86400000 ms, so the clock stands at 86399999. No request by then also
        // shows that setting the interval starts no check at once.
        clock->advance(86400LL * 1000 - 1);
        // Time passes on purpose: a millisecond before the interval, no check may start.
        QTest::qWait(50);
        QCOMPARE(server->requestCount(feedPath), 0);
        clock->advance(1);
        // The request travels over a real socket, so its arrival is polled for even though the
        // clock has already jumped.
        QTRY_COMPARE(server->requestCount(feedPath), 1);
        // A second full interval shows that the schedule goes on after its first check.
        clock->advance(86400LL * 1000);
        QTRY_COMPARE(server->requestCount(feedPath), 2);
        // The schedule is switched off while the manual clock and the server still exist, as both
        // go away when the test returns.
        checker.setScheduledCheckInterval(0);
        checker.setFeedURL(QString());
    }
};

QTEST_GUILESS_MAIN(tst_UpdateChecker)
#include "tst_UpdateChecker.moc"
