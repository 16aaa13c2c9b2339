/*
 * Drives the features tab through a local fake HTTP server and checks what its labels, buttons and
 * signals show. The tab finds the server through a preference that init() writes, so a test first
 * registers the topic list and the body handler, then opens the tab and waits for loadFinished.
 * Bodies arrive later, one request per topic, so they are polled with the QTRY macros. Helpers
 * find widgets by object name and read their text, while the server's request log tells what was
 * fetched and how often.
 */
#include "controller/ForumData.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/FakeHttpServer.h"
#include "support/LookShots.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "view/components/AppTheme.h"
#include "view/infoview/InfoViewFeaturesTab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit for one wait. The waits end as soon as their condition holds, so only a failing run
// takes this long.
constexpr int kWaitMs = 15000;
// Must equal the tab's placeholder exactly: with another text, waits such as bodyText(1) !=
// loading would pass before a body has arrived.
const QString loading = u"Loading description..."_s;

// One entry of the served list. The last two fields have defaults, so a test that needs neither
// gives just id, title and votes.
struct Topic
{
    qint64 id;
    QString title;
    int votes;
    QString excerpt = {};
    bool answered = false;
};

// Wraps the topics as topic_list.topics, in the order given. Tests pass them unsorted where the
// tab's own sorting is to be seen.
QByteArray topicList(const QList<Topic> &topics)
{
    QJsonArray list;
    for (const Topic &topic : topics) {
        // Two fixed choices show up in later checks: posts_count 3 is displayed as 2 replies, as
        // the opening post is not a reply, and the slug topic-7 for id 7 becomes part of the
        // address that a title click opens.
        list.append(QJsonObject { { u"id"_s, topic.id },
                                  { u"title"_s, topic.title },
                                  { u"slug"_s, QString(u"topic-"_s + QString::number(topic.id)) },
                                  { u"excerpt"_s, topic.excerpt },
                                  { u"posts_count"_s, 3 },
                                  { u"vote_count"_s, topic.votes },
                                  { u"has_accepted_answer"_s, topic.answered } });
    }
    return QJsonDocument(QJsonObject { { u"topic_list"_s, QJsonObject { { u"topics"_s, list } } } }).toJson();
}

// Answers with a topic whose only post is number 1, its HTML under "cooked". The status stays at
// the response's default.
FakeHttpServer::Response bodyAnswer(const QString &cooked)
{
    FakeHttpServer::Response response;
    response.body
        = QJsonDocument(QJsonObject { { u"post_stream"_s,
                                        QJsonObject { { u"posts"_s,
                                                        QJsonArray { QJsonObject { { u"post_number"_s, 1 },
                                                                                   { u"cooked"_s, cooked } } } } } } })
              .toJson();
    return response;
}

} // namespace

// The features tab against a fake forum: which topics are listed and in which order, each body
// fetched once as its row comes into view, the shown body's length, the excerpt fallback, Retry,
// opening a topic, and a forum that is not set up.
class tst_InfoViewFeaturesTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The server then listens for the whole class, so init() has
    // to clear what the previous test left in it.
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        // Request counts are compared exactly, so the log must start empty for every test, and the
        // old handler goes with the lambda it holds.
        m_server.clearRequests();
        m_server.setHandler({});
        // Has to be stored before a test creates the tab. The two tests without a forum remove it
        // again.
        QVERIFY(PreferenceStore::write(PreferenceStore::instance(), ForumData::baseUrlKey, m_server.baseUrl()));
    }

    void cleanup()
    {
        // A body still on its way when the tab goes would leave its fetch waiting for an answer that never
        // comes: the tab's network replies all end first.
        QTRY_VERIFY_WITH_TIMEOUT(!m_tab || allRepliesFinished(), kWaitMs);
        // The tab goes before the preference and the world, so that no live widget sees its
        // surroundings taken away.
        m_tab.reset();
        PreferenceStore::remove(PreferenceStore::instance(), ForumData::baseUrlKey);
        m_world.reset();
    }

    void listsByVotesWithoutPinnedOrAnsweredTopics()
    {
        // The pinned topic (100 votes) and the answered one (50) would lead the list if they were
        // kept, so their absence cannot be mistaken for sorting. The blanks before the pin check
        // that it is recognised behind leading space.
        serveTopics({ { 1, u"Seven"_s, 7 },
                      { 2, u"Twelve & <more>"_s, 12 },
                      { 3, u"Three"_s, 3 },
                      { 4, u"   \U0001F4CC Read this first"_s, 100 },
                      { 5, u"Answered"_s, 50, QString(), true } });
        serveBodies(
            [](qint64 id) { return std::optional<QString>(u"Body &amp; <b>"_s + QString::number(id) + u"</b>"_s); });
        openTab();
        // Votes 12, 7, 3 give the order. "Twelve & <more>" loses what looks like a tag and then
        // the blank before it, while the bare ampersand stays.
        QCOMPARE(titles(), (QStringList { u"Twelve &"_s, u"Seven"_s, u"Three"_s }));
        QCOMPARE(m_tab->features().at(0).votes, 12);
        QCOMPARE(statText(2, u"featureVotesCount"_s), u"12"_s);
        QCOMPARE(statText(2, u"featureRepliesCount"_s), u"2"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bodyText(2), u"Body &amp; 2"_s, kWaitMs);
        // Forum text is plain text: the entity stays as it came and nothing is read as markup.
        const auto labels = rowOf(2)->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Topics left out of the list must not cost a body request either.
        QCOMPARE(m_server.requestCount(u"/t/4.json"_s) + m_server.requestCount(u"/t/5.json"_s), 0);
    }

    void bodiesAreFetchedOnceAsRowsComeIntoView()
    {
        // Votes fall from 99 for topic 1 to 60 for topic 40, so the ids are also the positions in
        // the sorted list.
        QList<Topic> topics;
        for (int i = 1; i <= 40; ++i)
            topics << Topic { i, u"Feature "_s + QString::number(i), 100 - i };
        serveTopics(topics);
        serveBodies([](qint64 id) { return std::optional<QString>(u"Description "_s + QString::number(id)); });
        // A height of 260 shows only a few of the 40 rows, which leaves most bodies out of view at
        // first.
        openTab(QSize(700, 260));
        QTRY_COMPARE_WITH_TIMEOUT(bodyText(1), u"Description 1"_s, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(requestedBodies() >= 1, kWaitMs);
        const int firstScreen = requestedBodies();
        // The exact number depends on row heights and so on fonts. A bound of 20 still tells
        // fetching by view from fetching the whole list.
        QVERIFY2(firstScreen < 20, qPrintable(QString::number(firstScreen)));
        QCOMPARE(m_server.requestCount(u"/t/40.json"_s), 0);

        QScrollBar *bar = m_tab->findChild<QScrollArea *>(u"featuresList"_s)->verticalScrollBar();
        // Jumps straight to the end, so the rows in the middle are never in view and topic 20 must
        // still be unrequested.
        bar->setValue(bar->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(bodyText(40), u"Description 40"_s, kWaitMs);
        QCOMPARE(m_server.requestCount(u"/t/20.json"_s), 0);
        // Walk back to the top: what was missed in between is fetched, nothing twice.
        for (int value = bar->maximum(); value >= 0; value -= bar->pageStep() / 2) {
            // Steps of half a page overlap, so no row is skipped between two stops. Waiting at
            // each stop lets its bodies arrive before the next move.
            bar->setValue(value);
            QTRY_VERIFY_WITH_TIMEOUT(allVisibleBodiesLoaded(), kWaitMs);
        }
        // The loop can end short of the top: from 1000 in steps of 150 it stops at 100, as the
        // next value would be -50.
        bar->setValue(0);
        // A total of 40 together with exactly one request for each id rules out both missed and
        // repeated fetches, also for rows seen at several stops.
        QTRY_COMPARE_WITH_TIMEOUT(requestedBodies(), 40, kWaitMs);
        for (int i = 1; i <= 40; ++i)
            QCOMPARE(m_server.requestCount(u"/t/%1.json"_s.arg(i)), 1);
    }

    void shownBodyLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("shownEnd");
        QTest::newRow("400 whole") << 400 << u"x"_s;
        QTest::newRow("401 cut at 400") << 401 << u"x..."_s;
        QTest::newRow("short") << 3 << u"x"_s;
    }

    void shownBodyLength()
    {
        QFETCH(int, length);
        QFETCH(QString, shownEnd);
        serveTopics({ { 1, u"One"_s, 1 } });
        // The final x marks whether the end survived. Length 3 gives "aax"; 400 gives 399 a's and
        // the x, shown whole; 401 gives 400 a's and the x, and the cut drops just the x.
        const QString body = QString(length - 1, u'a') + u'x';
        serveBodies([body](qint64) { return std::optional<QString>(body); });
        openTab();
        QTRY_VERIFY_WITH_TIMEOUT(bodyText(1) != loading, kWaitMs);
        // Expected sizes are 3 for 3, 400 for 400, and 403 for 401: the 400 characters kept plus
        // three dots.
        QCOMPARE(bodyText(1).size(), std::min(length, 400) + (length > 400 ? 3 : 0));
        QVERIFY(bodyText(1).endsWith(length > 400 ? u"a..."_s : shownEnd));
    }

    // A failed fetch shows the excerpt; a refusal, an empty body, or no excerpt keeps the placeholder.
    void failedBodiesFallBackToTheExcerpt()
    {
        // One topic per case: connection lost with an excerpt, the same without one, a 404 that
        // has an excerpt, and a body with no text that has one.
        serveTopics({ { 1, u"Lost"_s, 4, u"The excerpt"_s },
                      { 2, u"Lost without excerpt"_s, 3 },
                      { 3, u"Refused"_s, 2, u"Not used"_s },
                      { 4, u"Empty"_s, 1, u"Not used either"_s } });
        m_server.setHandler([](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            FakeHttpServer::Response response;
            if (request.path == u"/t/1.json"_s || request.path == u"/t/2.json"_s) {
                // Closing the connection gives a network error without any HTTP status, which the
                // tab treats differently from the 404 below.
                response.closeWithoutAnswer = true;
                return response;
            }
            if (request.path == u"/t/3.json"_s) {
                response.status = 404;
                return response;
            }
            // Once the tags and the blank are gone nothing is left, so this successful answer
            // counts as an empty body.
            if (request.path == u"/t/4.json"_s)
                return bodyAnswer(u"<p> </p>"_s);
            return std::nullopt;
        });
        // The tab is made here, not in openTab(), so that the spy is attached before the first
        // body fetch can finish.
        m_tab = std::make_unique<InfoViewFeaturesTab>();
        QSignalSpy fetched(m_tab.get(), &InfoViewFeaturesTab::bodyFetchFinished);
        // With false, openTab() keeps this tab. A new one would replace it and leave the spy
        // without its sender.
        openTab(QSize(800, 400), false);
        // The signal also comes for fetches that fail, so four of them mean that all topics are
        // settled and the labels are final.
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 4, kWaitMs);
        QCOMPARE(bodyText(1), u"The excerpt"_s);
        for (qint64 id : { 2, 3, 4 })
            QCOMPARE(bodyText(id), loading);
        // One request per topic (Qt may resend a request whose connection closed, so the tab's side counts).
        QList<qint64> ids;
        for (const QList<QVariant> &signal : std::as_const(fetched))
            ids << signal.first().toLongLong();
        // The fetches run independently and may finish in any order.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64> { 1, 2, 3, 4 }));
    }

    void retryAfterAFailedLoadFetchesAgain()
    {
        FakeHttpServer::Response refused;
        refused.status = 500;
        refused.body = "{}";
        // The queued refusal answers the first request; after it the standing response from
        // serveTopics() takes over, so the same path fails once and then succeeds.
        m_server.enqueueResponse(u"/c/feature/5.json"_s, refused);
        serveTopics({ { 1, u"Back again"_s, 1 } });
        serveBodies([](qint64) { return std::optional<QString>(u"Body"_s); });
        openTab();
        QCOMPARE(shownMessage(), u"ForumDataException: Failed to load feature topics (status 500)."_s);
        auto *retry = m_tab->findChild<QPushButton *>(u"featuresRetry"_s);
        QVERIFY(retry && retry->isVisible());
        // Attached after the failed load has ended, so it counts only the load that the click
        // starts.
        QSignalSpy loaded(m_tab.get(), &InfoViewFeaturesTab::loadFinished);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded.wait(kWaitMs) || loaded.size() == 1);
        QCOMPARE(m_server.requestCount(u"/c/feature/5.json"_s), 2);
        QCOMPARE(titles(), QStringList { u"Back again"_s });
        QTRY_COMPARE_WITH_TIMEOUT(bodyText(1), u"Body"_s, kWaitMs);
        QVERIFY(!retry->isVisible());
    }

    void noForumAddressFetchesNothing()
    {
        PreferenceStore::remove(PreferenceStore::instance(), ForumData::baseUrlKey);
        // Shown by hand, as openTab() would also wait for a loadFinished signal, which is not what
        // this test is about.
        m_tab = std::make_unique<InfoViewFeaturesTab>();
        m_tab->resize(700, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QVERIFY(!m_tab->findChild<QWidget *>(u"featuresProgress"_s)->isVisible());
        QVERIFY(shownMessage().contains(u"No feature forum is set up"_s));
        QVERIFY(!m_tab->findChild<QPushButton *>(u"featuresRetry"_s)->isVisible());
        QVERIFY(m_server.requests().isEmpty());
        // The sentence is the interface language's, also after a switch while the tab is up.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // The same tab stays open through both switches, so its label has to be updated in place.
        for (const QString &language : { u"de"_s, u"ja"_s }) {
            InterfaceLanguage::instance().setLocale(language);
            const QString expected = AppLocalizations::of(m_tab.get())->featureNoForum();
            // Guards the comparison below: a translation that fell back to English would otherwise
            // match an unchanged label.
            QVERIFY(!expected.contains(u"No feature forum"_s));
            QTRY_COMPARE(shownMessage(), expected);
        }
    }

    // The tab without a forum in both themes and three languages; saved when VANTREL_LOOK_SHOTS names a folder.
    void noForumPictures_data() { lookshots::addLanguageThemeRows(); }
    void noForumPictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        PreferenceStore::remove(PreferenceStore::instance(), ForumData::baseUrlKey);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // Language and theme hold for the whole process. The guard puts them back even when a
        // failing check returns early, so the next row and the other tests start from English and
        // light.
        const auto restore = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        m_tab = std::make_unique<InfoViewFeaturesTab>();
        m_tab->resize(700, 200);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QCOMPARE(shownMessage(), AppLocalizations::of(m_tab.get())->featureNoForum());
        lookshots::take(m_tab.get(), lookshots::folder(),
                        u"features-noforum-"_s + language + (dark ? u"-dark"_s : u"-light"_s));
    }

    void titleOpensTheTopic()
    {
        serveTopics({ { 7, u"Open me"_s, 1 } });
        serveBodies([](qint64) { return std::optional<QString>(u"Body"_s); });
        openTab();
        QList<QUrl> opened;
        bool succeed = true;
        // Records the address and returns what the test chooses. succeed is captured by reference,
        // so setting it to false below makes the second click fail with the same opener.
        m_tab->setUrlOpener([&opened, &succeed](const QUrl &url) {
            opened << url;
            return succeed;
        });
        QSignalSpy notices(m_tab.get(), &InfoViewFeaturesTab::notice);
        auto *title = rowOf(7)->findChild<QLabel *>(u"featureTitle"_s);
        QTest::mouseClick(title, Qt::LeftButton);
        // The path is appended without a slash, so baseUrl() has to end in one. It consists of the
        // slug and then the id.
        QCOMPARE(opened, QList<QUrl> { QUrl(m_server.baseUrl() + u"t/topic-7/7"_s) });
        QVERIFY(notices.isEmpty());
        succeed = false;
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).toString(), u"Could not open the feature details."_s);
        QCOMPARE(notices.first().at(1).toInt(), 4000);
    }

private:
    // Sets the standing answer for the list, used for as many requests as come, unlike a queued
    // one.
    void serveTopics(const QList<Topic> &topics)
    {
        FakeHttpServer::Response response;
        response.body = topicList(topics);
        m_server.setResponse(u"/c/feature/5.json"_s, response);
    }

    // Turns a function from topic id to HTML into a server handler. "/t/40.json" calls it with 40;
    // another path, or an empty result, gives nullopt, so this handler has no answer. The function
    // is captured by value because the handler is used long after this call has returned.
    void serveBodies(std::function<std::optional<QString>(qint64)> body)
    {
        m_server.setHandler([body](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            static const QRegularExpression topic(u"^/t/(\\d+)\\.json$"_s);
            const QRegularExpressionMatch match = topic.match(request.path);
            if (!match.hasMatch())
                return std::nullopt;
            const std::optional<QString> text = body(match.captured(1).toLongLong());
            return text ? std::optional(bodyAnswer(*text)) : std::nullopt;
        });
    }

    void openTab(QSize size = QSize(800, 400), bool make = true)
    {
        if (make)
            m_tab = std::make_unique<InfoViewFeaturesTab>();
        m_tab->resize(size);
        // Attached before show(), so a load that ends while the window is still being exposed is
        // counted.
        QSignalSpy loaded(m_tab.get(), &InfoViewFeaturesTab::loadFinished);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        // wait() only notices a signal sent from now on and fails if it came earlier; the size
        // check covers that case.
        QVERIFY(loaded.wait(kWaitMs) || loaded.size() == 1);
    }

    // The message shown instead of a list ("" while the list or the progress shows).
    QString shownMessage() const
    {
        auto *message = m_tab->findChild<QLabel *>(u"featuresMessage"_s);
        // isVisibleTo() asks whether the label itself is hidden inside the tab, whatever the state
        // of the window.
        return message->isVisibleTo(m_tab.get()) ? message->text() : QString();
    }

    // The row of a topic (its title label, description label and counts), or nullptr.
    QWidget *rowOf(qint64 topicId) const
    {
        return m_tab->findChild<QWidget *>(u"feature_"_s + QString::number(topicId));
    }

    // Order comes from the tab's feature list and text from the label in each row, so a comparison
    // covers both.
    QStringList titles() const
    {
        QStringList result;
        for (const UpcomingFeature &feature : m_tab->features())
            result << rowOf(feature.id)->findChild<QLabel *>(u"featureTitle"_s)->text();
        return result;
    }

    // Returns an empty string when there is no tab or row. Waits can therefore poll it early, but
    // empty does not mean that the placeholder is shown.
    QString bodyText(qint64 id) const
    {
        QWidget *row = m_tab ? rowOf(id) : nullptr;
        return row ? row->findChild<QLabel *>(u"featureBody"_s)->text() : QString();
    }

    QString statText(qint64 id, const QString &name) const { return rowOf(id)->findChild<QLabel *>(name)->text(); }

    // Counts requests as the server saw them, so a repeated fetch or a resent request adds to it.
    int requestedBodies() const
    {
        int count = 0;
        for (const FakeHttpServer::Request &request : m_server.requests())
            count += request.path.startsWith(u"/t/"_s) ? 1 : 0;
        return count;
    }

    // Looks at the replies that hang below the tab in the object tree. With none there the result
    // is true.
    bool allRepliesFinished() const
    {
        const auto replies = m_tab->findChildren<QNetworkReply *>();
        return std::all_of(replies.begin(), replies.end(),
                           [](const QNetworkReply *reply) { return reply->isFinished(); });
    }

    // Every row that overlaps the list's visible band shows its body.
    bool allVisibleBodiesLoaded() const
    {
        QWidget *viewport = m_tab->findChild<QScrollArea *>(u"featuresList"_s)->viewport();
        for (const UpcomingFeature &feature : m_tab->features()) {
            QWidget *row = rowOf(feature.id);
            const int top = row->mapTo(viewport, QPoint(0, 0)).y();
            // Edges count as overlap: a row 60 high is included at top -60, where its lower edge
            // is 0, and left out at -61. A row in view has to have changed from the placeholder.
            if (top + row->height() >= 0 && top <= viewport->height() && bodyText(feature.id) == loading)
                return false;
        }
        return true;
    }

    // Declared first and so destroyed last: the tab and the world never outlive the server.
    FakeHttpServer m_server;
    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<InfoViewFeaturesTab> m_tab;
};

// Supplies main(). The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(tst_InfoViewFeaturesTab)
#include "tst_InfoViewFeaturesTab.moc"
