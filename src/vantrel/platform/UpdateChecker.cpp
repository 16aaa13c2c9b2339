/*
 * Fetches a release feed, picks its highest version and compares that with the running one.
 * checkForUpdates does one round and reports through its result, and through the signal when a
 * newer release exists; scheduleNext repeats such rounds with a single-shot timer that it sets
 * anew each time. The feed address and the interval may be set in either order, since both setters
 * reschedule and no timer runs until both are present.
 */
#include "platform/UpdateChecker.h"

#include "util/AppLog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <qcoro/qcoronetworkreply.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr QLatin1StringView sparkleNs { "http://www.andymatuschak.org/xml-namespaces/sparkle" };
// A feed is a few kilobytes; anything far larger is not one.
constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;

QString feedFileName()
{
#ifdef Q_OS_WIN
    return u"appcast-win.xml"_s;
#else
    return u"appcast-linux.xml"_s;
#endif
}
} // namespace

UpdateChecker &UpdateChecker::instance()
{
    // Created on first use and never deleted, so its destructor does not run at exit.
    static UpdateChecker *checker = new UpdateChecker;
    return *checker;
}

// The application version is read once, here; a version set on the application after the first
// instance() call has to be passed to setCurrentVersion.
UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , m_currentVersion(QCoreApplication::applicationVersion())
{
}

QString UpdateChecker::feedUrlFor(const QString &serviceEndpoint)
{
    QString base = serviceEndpoint.trimmed();
    if (base.isEmpty())
        return {};
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/appcast/"_s + feedFileName();
}

int UpdateChecker::compareVersions(const QString &a, const QString &b)
{
    static const QRegularExpression separators(u"[.\\-+_]"_s);
    const QStringList pa = a.trimmed().split(separators, Qt::SkipEmptyParts);
    const QStringList pb = b.trimmed().split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        // The shorter version is filled up with zeros, so "1.2" equals "1.2.0".
        const QString x = pa.value(i, u"0"_s);
        const QString y = pb.value(i, u"0"_s);
        bool xNum = false;
        bool yNum = false;
        const qlonglong xv = x.toLongLong(&xNum);
        const qlonglong yv = y.toLongLong(&yNum);
        int order = 0;
        // Numbers are compared by value, which puts "1.10" after "1.9". If either part is not a
        // number, both are compared as text without regard to case, so "rc1" equals "RC1".
        if (xNum && yNum)
            order = xv < yv ? -1 : xv > yv ? 1 : 0;
        else
            order = x.compare(y, Qt::CaseInsensitive);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<AppcastItem> UpdateChecker::parseAppcast(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    std::optional<AppcastItem> newest;
    // Set only between the start and the end of an item, so a title of the channel itself is
    // ignored.
    std::optional<AppcastItem> current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool sparkle = reader.namespaceUri() == sparkleNs;
            if (name == u"item"_s) {
                current = AppcastItem {};
            } else if (current && !sparkle && name == u"title"_s) {
                current->title = reader.readElementText().trimmed();
            } else if (current && sparkle && name == u"version"_s) {
                current->version = reader.readElementText().trimmed();
            } else if (current && sparkle && name == u"shortVersionString"_s) {
                current->shortVersion = reader.readElementText().trimmed();
            } else if (current && name == u"enclosure"_s) {
                const auto attributes = reader.attributes();
                current->downloadUrl = QUrl(attributes.value(u"url"_s).toString());
                // The enclosure's attributes only fill gaps. Version elements of the item win in
                // either order, because they overwrite what an earlier enclosure gave.
                if (current->version.isEmpty())
                    current->version = attributes.value(sparkleNs, u"version"_s).toString();
                if (current->shortVersion.isEmpty())
                    current->shortVersion = attributes.value(sparkleNs, u"shortVersionString"_s).toString();
            }
        } else if (reader.isEndElement() && reader.name() == u"item"_s && current) {
            // An item without a version cannot be ranked and is dropped. Of equal versions the
            // first stays, as a later one must be strictly newer.
            if (!current->displayVersion().isEmpty()
                && (!newest || compareVersions(current->displayVersion(), newest->displayVersion()) > 0))
                newest = current;
            current.reset();
        }
    }
    // Malformed XML rejects the whole feed, even when complete items came before the error.
    if (reader.hasError()) {
        if (error)
            *error = u"Invalid appcast: "_s + reader.errorString();
        return std::nullopt;
    }
    if (!newest && error)
        *error = u"The appcast lists no release"_s;
    return newest;
}

void UpdateChecker::setFeedURL(const QString &url)
{
    m_feedUrl = url.trimmed();
    scheduleNext();
}

void UpdateChecker::setScheduledCheckInterval(int seconds)
{
    m_intervalSeconds = qMax(0, seconds);
    scheduleNext();
}

void UpdateChecker::scheduleNext()
{
    // Cancelling first keeps at most one timer pending, however often the setters are called; 0
    // means none is set.
    if (m_timer) {
        Clock::instance().cancel(m_timer);
        m_timer = 0;
    }
    if (m_intervalSeconds <= 0 || m_feedUrl.isEmpty())
        return;
    // Widened before multiplying: 30 days are 2,592,000 seconds, and their milliseconds would
    // overflow a 32-bit int.
    m_timer = Clock::instance().singleShot(qint64(m_intervalSeconds) * 1000, this, [this] {
        m_timer = 0;
        // The object is a parameter, not a capture: a parameter lives in the coroutine frame,
        // while captures would vanish with the temporary lambda at the first suspension. The check
        // is not awaited, so the next interval counts from its start.
        [](UpdateChecker *self) -> QCoro::Task<> { co_await self->checkForUpdates(); }(this);
        scheduleNext();
    });
}

QCoro::Task<UpdateCheckResult> UpdateChecker::checkForUpdates()
{
    UpdateCheckResult result;
    // The result still has its default status, noFeed; this is not logged as an error.
    if (m_feedUrl.isEmpty())
        co_return result;
    const QUrl url(m_feedUrl);
    if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s)) {
        result.status = UpdateCheckResult::Status::failed;
        result.error = u"Invalid update feed address"_s;
        appLogError(u"Update check - Error: "_s + result.error);
        co_return result;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMs);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_network->get(request);
    auto coReply = qCoro(reply);
    co_await coReply.waitForFinished();
    // Deletion waits for the event loop, so the reply can still be read below; no co_await may
    // come before its last use.
    reply->deleteLater();
    // A longer body is cut off here, and a document that ends too early then fails in
    // parseAppcast.
    const QByteArray body = reply->read(maxFeedBytes);
    if (reply->error() != QNetworkReply::NoError) {
        result.status = UpdateCheckResult::Status::failed;
        result.error = reply->errorString();
        appLogError(u"Update check - Error: "_s + result.error);
        co_return result;
    }
    QString error;
    const auto newest = parseAppcast(body, &error);
    if (!newest) {
        result.status = UpdateCheckResult::Status::failed;
        result.error = error;
        appLogError(u"Update check - Error: "_s + error);
        co_return result;
    }
    // Filled in when the application is up to date as well, so the caller can name the newest
    // release.
    result.item = *newest;
    if (compareVersions(newest->displayVersion(), m_currentVersion) > 0) {
        result.status = UpdateCheckResult::Status::updateAvailable;
        appLogInfo(u"Update available: "_s + newest->displayVersion());
        Q_EMIT updateAvailable(*newest);
    } else {
        result.status = UpdateCheckResult::Status::upToDate;
    }
    co_return result;
}
