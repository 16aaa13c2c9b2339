/*
 * Checks how forum answers become topic summaries and topic texts. The summary tests call fromJson
 * directly, without a network; the others place an answer on a local fake server, point a
 * ForumData at its address and wait for the task to finish. Problems come back as error text
 * inside the result, so the tests look at the error, the content and the number of requests the
 * server saw. One server serves the whole class, and its record of requests is emptied before each
 * test.
 */
#include "controller/ForumData.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Needed to carry these types as table cells, which are stored as QVariant.
Q_DECLARE_METATYPE(ForumTopicSummary)
Q_DECLARE_METATYPE(FakeHttpServer::Response)

namespace {

// Waiting limit for one task in milliseconds, 15 seconds.
constexpr int kWaitMs = 15000;

// Malformed text or a top-level array gives an empty object without a failure, so a typing error
// in a row shows up as missing fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The body is sent as given, which lets a test answer with something that is not JSON.
FakeHttpServer::Response jsonAnswer(const QByteArray &body, int status = 200)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace

// The forum reader: how topic objects and texts are read, and its requests against a fake forum.
class tst_ForumData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // Also runs before each table row, so request counts start from zero there.
    void init() { m_server.clearRequests(); }

    void topicFromJson_data()
    {
        QTest::addColumn<QJsonObject>("topic");
        QTest::addColumn<ForumTopicSummary>("expected");
        const QString base = u"https://forum.example"_s;
        // The opening post is not a reply, so 5 posts give 4 replies. When both vote fields are
        // numbers, vote_count wins: 9, not 3.
        QTest::newRow("full topic")
            << parse(R"({"id": 12, "title": "Dark mode", "excerpt": "Please", "slug": "dark-mode",
            "posts_count": 5, "vote_count": 9, "vote_count_public": 3, "has_accepted_answer": true})")
            << ForumTopicSummary { 12, u"Dark mode"_s, u"Please"_s, 4, 9, base + u"/t/dark-mode/12"_s, true };
        // Without an id no topic address can be built, so the slug is ignored and the link leads
        // to the forum itself.
        QTest::newRow("no id: base address, 0") << parse(R"({"title": "T", "slug": "t", "posts_count": 1})")
                                                << ForumTopicSummary { 0, u"T"_s, QString(), 0, 0, base, false };
        // Replies stop at 0 and do not become -1. The text "8" is not taken for a number, so the
        // votes come from vote_count_public, 7.
        QTest::newRow("posts_count 0 and votes as text fall back")
            << parse(R"({"id": 3, "slug": "s", "posts_count": 0, "vote_count": "8", "vote_count_public": 7})")
            << ForumTopicSummary { 3, QString(), QString(), 0, 7, base + u"/t/s/3"_s, false };
        // Values are not converted: the id "4" counts as missing, which gives 0 and the base
        // address, and "yes" is not true.
        QTest::newRow("fields of the wrong type are missing")
            << parse(R"({"id": "4", "title": 5, "slug": 1, "posts_count": "3", "has_accepted_answer": "yes"})")
            << ForumTopicSummary { 0, QString(), QString(), 0, 0, base, false };
        // Tags vanish without leaving a space, so B<br/>next becomes Bnext. Runs of spaces, tabs
        // and line breaks shrink to one space, the ends are trimmed, and entities such as &amp;
        // stay as they are.
        QTest::newRow("title and excerpt are cleaned")
            << parse(R"({"id": 1, "slug": "x", "title": "  <b>Sync</b>\n\n  to   <i>S3</i>  ",
                 "excerpt": "A &amp; B<br/>next\tline"})")
            << ForumTopicSummary { 1, u"Sync to S3"_s, u"A &amp; Bnext line"_s, 0, 0, base + u"/t/x/1"_s, false };
    }

    void topicFromJson()
    {
        QFETCH(QJsonObject, topic);
        QFETCH(ForumTopicSummary, expected);
        const ForumTopicSummary summary = ForumTopicSummary::fromJson(topic, u"https://forum.example"_s);
        // Compared field by field, so that a failure points to the field that differs.
        QCOMPARE(summary.id, expected.id);
        QCOMPARE(summary.title, expected.title);
        QCOMPARE(summary.excerpt, expected.excerpt);
        QCOMPARE(summary.replies, expected.replies);
        QCOMPARE(summary.votes, expected.votes);
        QCOMPARE(summary.url, expected.url);
        QCOMPARE(summary.hasAcceptedAnswer, expected.hasAcceptedAnswer);
    }

    void topicListInForumOrder()
    {
        // B comes first with 1 vote although A has 5, so sorting by votes would fail. The text
        // between them is skipped and does not spoil the list.
        m_server.setResponse(u"/c/feature/5.json"_s, jsonAnswer(R"({"topic_list": {"topics": [
            {"id": 2, "title": "B", "slug": "b", "vote_count": 1},
            "not an object",
            {"id": 1, "title": "A", "slug": "a", "vote_count": 5}]}})"));
        ForumData forum(m_server.baseUrl());
        const ForumTopicsResult result = *runTask(forum.fetchFeatureTopics(), kWaitMs);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.topics.size(), 2);
        QCOMPARE(result.topics.at(0).title, u"B"_s);
        // The server's address ends in a slash, which must not be doubled in the topic's link.
        QCOMPARE(result.topics.at(1).url, m_server.baseUrl().chopped(1) + u"/t/a/1"_s);
        QCOMPARE(m_server.requestCount(u"/c/feature/5.json"_s), 1);
        QCOMPARE(m_server.requests().first().method, QByteArray("GET"));
    }

    void topicListFailures_data()
    {
        QTest::addColumn<FakeHttpServer::Response>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("status 500") << jsonAnswer("{}", 500)
                                    << u"ForumDataException: Failed to load feature topics (status 500)."_s;
        QTest::newRow("status 404") << jsonAnswer("{}", 404)
                                    << u"ForumDataException: Failed to load feature topics (status 404)."_s;
        // Only the start of the message is given, because details from the parser may follow. A
        // valid JSON array ends in the same error, since the top level has to be an object.
        QTest::newRow("not JSON") << jsonAnswer("<html>") << u"FormatException"_s;
        QTest::newRow("an array") << jsonAnswer("[]") << u"FormatException"_s;
    }

    void topicListFailures()
    {
        QFETCH(FakeHttpServer::Response, answer);
        QFETCH(QString, error);
        // This queued answer has to be the one served, not the list that topicListInForumOrder
        // sets for the same path.
        m_server.enqueueResponse(u"/c/feature/5.json"_s, answer);
        ForumData forum(m_server.baseUrl());
        const ForumTopicsResult result = *runTask(forum.fetchFeatureTopics(), kWaitMs);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
        QVERIFY(result.topics.isEmpty());
    }

    void missingTopicListIsEmpty()
    {
        // An object without topics is a success with an empty list, unlike the array above, which
        // is an error.
        m_server.enqueueResponse(u"/c/feature/5.json"_s, jsonAnswer(R"({"topic_list": {}})"));
        ForumData forum(m_server.baseUrl());
        const ForumTopicsResult result = *runTask(forum.fetchFeatureTopics(), kWaitMs);
        QVERIFY(result.ok());
        QVERIFY(result.topics.isEmpty());
    }

    // The body is decoded by the character set the answer names.
    void answerDecodedByItsCharset()
    {
        // The byte 0xE9 is é in ISO-8859-1 but not valid on its own in UTF-8, so decoding without
        // regard to the header would damage the word. It is added separately because a raw string
        // has no escapes.
        FakeHttpServer::Response answer
            = jsonAnswer(QByteArray(R"({"post_stream": {"posts": [{"post_number": 1, "cooked": "<p>Caf)") + char(0xE9)
                         + QByteArray(R"(</p>"}]}})"));
        answer.contentType = "application/json; charset=ISO-8859-1";
        m_server.enqueueResponse(u"/t/9.json"_s, answer);
        ForumData forum(m_server.baseUrl());
        const ForumTopicBodyResult result = *runTask(forum.fetchTopicBody(9), kWaitMs);
        QCOMPARE(result.body.value_or(u"(none)"_s), u"Caf\u00e9"_s);
    }

    void topicBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "(none)" for no body
        // The post is chosen by its number, not its position, and the 7 in the list is passed
        // over. Its text is stripped and spaced like a title.
        QTest::newRow("first post number 1 is taken") << 200 << QByteArray(R"({"post_stream": {"posts": [
            {"post_number": 2, "cooked": "<p>reply</p>"}, 7, {"post_number": 1, "cooked": "<p>The   idea</p>"}]}})")
                                                      << u"The idea"_s;
        QTest::newRow("without post number 1 the first post")
            << 200 << QByteArray(R"({"post_stream": {"posts": [{"post_number": 3, "cooked": "third"}]}})")
            << u"third"_s;
        // A post without text gives an empty body, which is not the same as having no body.
        QTest::newRow("missing cooked is empty")
            << 200 << QByteArray(R"({"post_stream": {"posts": [{"post_number": 1}]}})") << QString();
        QTest::newRow("no posts") << 200 << QByteArray(R"({"post_stream": {"posts": []}})") << u"(none)"_s;
        QTest::newRow("refused") << 404 << QByteArray("{}") << u"(none)"_s;
    }

    void topicBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_server.enqueueResponse(u"/t/41.json"_s, jsonAnswer(body, status));
        ForumData forum(m_server.baseUrl());
        const ForumTopicBodyResult result = *runTask(forum.fetchTopicBody(41), kWaitMs);
        // Holds for the 404 row too: a refused topic has no body but is no error, whereas the
        // topic list reports its status.
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.body.value_or(u"(none)"_s), expected);
        QCOMPARE(m_server.requestCount(u"/t/41.json"_s), 1);
    }

    void networkFailureOfABodyIsAnError()
    {
        // A connection closed without an answer is told apart from a 404 by its error text.
        FakeHttpServer::Response closed;
        closed.closeWithoutAnswer = true;
        // Standing, so that a request Qt sends again on a fresh connection is refused the same way.
        m_server.setResponse(u"/t/5.json"_s, closed);
        ForumData forum(m_server.baseUrl());
        const ForumTopicBodyResult result = *runTask(forum.fetchTopicBody(5), kWaitMs);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.body);
    }

    void nothingIsRequestedWithoutReason_data()
    {
        // Only whether this is empty matters; the test puts in the server's real address
        // otherwise.
        QTest::addColumn<QString>("base");
        QTest::addColumn<qint64>("id");
        QTest::newRow("id -3") << u"server"_s << qint64(-3);
        QTest::newRow("id 0") << u"server"_s << qint64(0);
        QTest::newRow("no forum address") << QString() << qint64(5);
    }

    void nothingIsRequestedWithoutReason()
    {
        QFETCH(QString, base);
        QFETCH(qint64, id);
        ForumData forum(base.isEmpty() ? QString() : m_server.baseUrl());
        const ForumTopicBodyResult body = *runTask(forum.fetchTopicBody(id), kWaitMs);
        QVERIFY(!body.body);
        if (base.isEmpty()) {
            QVERIFY(!forum.isConfigured());
            QVERIFY(!runTask(forum.fetchFeatureTopics(), kWaitMs)->ok());
        }
        // Ids of 0 and below, and a missing address, must be caught before anything is sent. For
        // the missing address this covers the topic list as well.
        QVERIFY(m_server.requests().isEmpty());
    }

private:
    FakeHttpServer m_server;
};

QTEST_GUILESS_MAIN(tst_ForumData)
#include "tst_ForumData.moc"
