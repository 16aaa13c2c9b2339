#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// One topic of the forum's feature-request category.
struct ForumTopicSummary
{
    qint64 id = 0;
    QString title;
    QString excerpt;
    int replies = 0;
    int votes = 0;
    QString url;
    bool hasAcceptedAnswer = false;

    // A topic object of the category answer; fields of the wrong JSON type count as missing.
    static ForumTopicSummary fromJson(const QJsonObject &topic, const QString &baseUrl);
    bool operator==(const ForumTopicSummary &) const = default;
};

// Why the category could not be read: the forum did not answer with 200.
struct ForumDataException
{
    QString message;

    QString toString() const { return QStringLiteral("ForumDataException: ") + message; }
};

struct ForumTopicsResult
{
    QList<ForumTopicSummary> topics; // in the forum's order
    QString error; // empty on success: the refusal's text, or the network's or the JSON's error

    bool ok() const { return error.isEmpty(); }
};

struct ForumTopicBodyResult
{
    std::optional<QString> body; // none when the forum refused or the topic has no first post
    QString error; // a network or JSON failure
};

// Reads the feature-request category of the product's forum (a Discourse forum) and single topics
// through its JSON interface, without signing in. The forum's base address is a setting
// (baseUrlKey) that is empty by default: then nothing is ever requested. Holds no state but its
// network access; UI thread only; every request has a time limit.
class ForumData : public QObject
{
    Q_OBJECT

public:
    static constexpr int requestTimeoutMs = 20000;
    static inline const QString baseUrlKey = QStringLiteral("vtrel.forumBaseUrl");

    explicit ForumData(QString baseUrl, QObject *parent = nullptr);
    // The address of the preference store's setting, without a trailing slash.
    static QString configuredBaseUrl();

    QString baseUrl() const { return m_baseUrl; }
    bool isConfigured() const { return !m_baseUrl.isEmpty(); }

    QCoro::Task<ForumTopicsResult> fetchFeatureTopics();
    // The cleaned text of the topic's first post; an id of 0 or less asks nothing.
    QCoro::Task<ForumTopicBodyResult> fetchTopicBody(qint64 topicId);

    // Tags removed, white space runs made one blank, blanks trimmed; anything but a text is "".
    static QString cleanText(const QJsonValue &value);

private:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        QString error;
    };
    QCoro::Task<Reply> get(QString address);
    static std::optional<QJsonObject> decodeObject(const Reply &reply, QString *error);

    QString m_baseUrl;
    QNetworkAccessManager *m_network = nullptr;
};
