#pragma once

#include "util/Clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// One release of an appcast feed.
struct AppcastItem
{
    QString title;
    QString version;
    QString shortVersion;
    QUrl downloadUrl;

    QString displayVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
    bool operator==(const AppcastItem &) const = default;
};

struct UpdateCheckResult
{
    enum class Status { noFeed, upToDate, updateAvailable, failed };
    Status status = Status::noFeed;
    AppcastItem item;
    QString error;
};

// Checks an appcast (Sparkle RSS) feed for a release newer than the running version. The feed
// address comes from the product's service endpoint, a setting that is empty by default: with
// no address nothing is ever fetched. One per process; the main window sets it up at start.
// What to show the user is the shell's business: it listens to updateAvailable.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int requestTimeoutMs = 30000;

    static UpdateChecker &instance();

    // The feed of a service endpoint base address ("" for an empty base).
    static QString feedUrlFor(const QString &serviceEndpoint);
    // The newest item of a feed, or nothing (with the reason) when the text holds none.
    static std::optional<AppcastItem> parseAppcast(const QByteArray &xml, QString *error = nullptr);
    // Negative, zero or positive as a is older than, equal to or newer than b ("1.10.0" > "1.9").
    static int compareVersions(const QString &a, const QString &b);

    void setFeedURL(const QString &url);
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    // Runs a check every interval (seconds); 0 stops the scheduled checks.
    void setScheduledCheckInterval(int seconds);

    QCoro::Task<UpdateCheckResult> checkForUpdates();

Q_SIGNALS:
    void updateAvailable(const AppcastItem &item);

private:
    explicit UpdateChecker(QObject *parent = nullptr);
    void scheduleNext();

    QString m_feedUrl;
    QString m_currentVersion;
    int m_intervalSeconds = 0;
    Clock::TimerId m_timer = 0;
    QNetworkAccessManager *m_network = nullptr;
};
