/*
 * Fetches topic lists and single topics from a forum over HTTP and turns the JSON into plain
 * result structs. Both fetches take the same path: get() performs the request, decodeObject()
 * makes a JSON object of the body, and the fields are then read one by one. Problems come back
 * inside the result, not as exceptions. The fetches are coroutines, and the object may be
 * destroyed while one is suspended, so each checks a guarded pointer to it after the wait and
 * before it reads a member again.
 */
#include "controller/ForumData.h"

#include "util/JsonNumber.h"
#include "util/PreferenceStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<qint64> integerField(const QJsonObject &object, const QString &key)
{
    return jsonnumber::toInteger(object.value(key));
}

QString textField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Picks the first charset parameter out of a content type: application/json; Charset="ISO-8859-1"
// gives ISO-8859-1. Only the comparison is done in lower case, the value keeps its spelling, and a
// header without the parameter counts as UTF-8.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(8).trimmed().replace('"', "");
    }
    return "utf-8";
}

} // namespace

ForumTopicSummary ForumTopicSummary::fromJson(const QJsonObject &topic, const QString &baseUrl)
{
    ForumTopicSummary summary;
    const qint64 posts = integerField(topic, u"posts_count"_s).value_or(0);
    // The count includes the opening post, so 5 posts are 4 replies; a missing count or 0 gives 0
    // rather than -1.
    summary.replies = posts >= 1 ? int(posts - 1) : 0;
    // A vote_count that is present wins even when it is 0; vote_count_public is read only in its
    // absence.
    if (const auto votes = integerField(topic, u"vote_count"_s))
        summary.votes = int(*votes);
    else
        summary.votes = int(integerField(topic, u"vote_count_public"_s).value_or(0));
    const QString slug = textField(topic, u"slug"_s);
    summary.id = integerField(topic, u"id"_s).value_or(0);
    // Slug "dark-mode" and id 42 give "/t/dark-mode/42" below the base address. Without an id
    // there is no topic to link to, so the link is the forum itself.
    summary.url = summary.id != 0 ? baseUrl + u"/t/"_s + slug + u'/' + QString::number(summary.id) : baseUrl;
    const QJsonValue accepted = topic.value(u"has_accepted_answer"_s);
    summary.hasAcceptedAnswer = accepted.isBool() && accepted.toBool();
    summary.title = ForumData::cleanText(topic.value(u"title"_s));
    summary.excerpt = ForumData::cleanText(topic.value(u"excerpt"_s));
    return summary;
}

ForumData::ForumData(QString baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
{
    // Every path is appended with its own leading slash, so all trailing ones go. An address made
    // only of slashes ends up empty and counts as not configured.
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

QString ForumData::configuredBaseUrl()
{
    return PreferenceStore::instance().value(baseUrlKey).toString().trimmed();
}

QString ForumData::cleanText(const QJsonValue &value)
{
    static const QRegularExpression tag(u"<[^>]*>"_s);
    static const QRegularExpression space(u"\\s+"_s);
    if (!value.isString())
        return {};
    QString text = value.toString();
    // Tags go before the blanks are collapsed, because removing them can bring blanks together: "a
    // <b> c" first becomes "a", two blanks and "c", then "a c".
    text.remove(tag);
    text.replace(space, u" "_s);
    return text.trimmed();
}

// The address is taken by value so that the coroutine keeps its own copy across the wait; a
// reference could outlive the caller's string.
QCoro::Task<ForumData::Reply> ForumData::get(QString address)
{
    Reply result;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request { QUrl(address) };
    request.setTransferTimeout(requestTimeoutMs);
    // The reply is a child of the network manager, which is a child of this object. Destroying
    // this object during the wait therefore deletes the reply as well, and the guarded pointer
    // turns null. No member is used after the wait for the same reason.
    QPointer<QNetworkReply> reply = m_network->get(request);
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply) {
        result.error = u"The request was dropped"_s;
        co_return result;
    }
    reply->deleteLater();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Status 0 means that no HTTP answer came. For an answer such as 404 the error stays empty and
    // the caller judges the status.
    if (result.status == 0)
        result.error = reply->errorString();
    co_return result;
}

std::optional<QJsonObject> ForumData::decodeObject(const Reply &reply, QString *error)
{
    QStringDecoder decoder(charsetOf(reply.contentType).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(reply.body);
    QJsonParseError parseError;
    // The parser accepts UTF-8 only, hence the way through QString for a body in another charset.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = u"FormatException: "_s + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = u"FormatException: the answer is not a JSON object"_s;
        return std::nullopt;
    }
    return document.object();
}

QCoro::Task<ForumTopicsResult> ForumData::fetchFeatureTopics()
{
    ForumTopicsResult result;
    if (!isConfigured()) {
        result.error = u"No forum address is set"_s;
        co_return result;
    }
    const QPointer<ForumData> self(this);
    const Reply reply = co_await get(m_baseUrl + u"/c/feature/5.json"_s);
    // This has to come before m_baseUrl is read again for the topic links below.
    if (!self) {
        result.error = u"The forum reader is gone"_s;
        co_return result;
    }
    if (!reply.error.isEmpty()) {
        result.error = reply.error;
        co_return result;
    }
    if (reply.status != 200) {
        const ForumDataException refusal { u"Failed to load feature topics (status "_s + QString::number(reply.status)
                                           + u")."_s };
        result.error = refusal.toString();
        co_return result;
    }
    const std::optional<QJsonObject> object = decodeObject(reply, &result.error);
    if (!object)
        co_return result;
    // A missing or wrongly typed level reads as an empty object or array, so such an answer is a
    // success without topics.
    const QJsonArray topics = object->value(u"topic_list"_s).toObject().value(u"topics"_s).toArray();
    for (const QJsonValue &topic : topics) {
        if (topic.isObject())
            result.topics << ForumTopicSummary::fromJson(topic.toObject(), m_baseUrl);
    }
    co_return result;
}

QCoro::Task<ForumTopicBodyResult> ForumData::fetchTopicBody(qint64 topicId)
{
    ForumTopicBodyResult result;
    if (topicId <= 0 || !isConfigured())
        co_return result;
    const QPointer<ForumData> self(this);
    const Reply reply = co_await get(m_baseUrl + u"/t/"_s + QString::number(topicId) + u".json"_s);
    if (!self) {
        result.error = u"The forum reader is gone"_s;
        co_return result;
    }
    if (!reply.error.isEmpty()) {
        result.error = reply.error;
        co_return result;
    }
    // A refusal leaves both body and error empty here, whereas fetchFeatureTopics() reports the
    // status.
    if (reply.status != 200)
        co_return result;
    const std::optional<QJsonObject> object = decodeObject(reply, &result.error);
    if (!object)
        co_return result;
    QList<QJsonObject> posts;
    const QJsonArray stream = object->value(u"post_stream"_s).toObject().value(u"posts"_s).toArray();
    for (const QJsonValue &post : stream) {
        if (post.isObject())
            posts << post.toObject();
    }
    if (posts.isEmpty())
        co_return result;
    // The post numbered 1 is preferred wherever it stands: numbers 3, 1, 2 select the second
    // entry. The first entry serves only when no post carries that number.
    QJsonObject first = posts.first();
    for (const QJsonObject &post : std::as_const(posts)) {
        if (integerField(post, u"post_number"_s) == 1) {
            first = post;
            break;
        }
    }
    // The body is set even if the post has no text, so a present but empty body means that a post
    // was found.
    result.body = cleanText(first.value(u"cooked"_s));
    co_return result;
}
