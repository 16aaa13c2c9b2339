/*
 * Collects log entries in memory and announces each accepted one by a signal. The free functions
 * all end in write() on the single logger, which checks the level, takes the time from Clock and
 * drops the oldest entries beyond the cap.
 */
#include "util/AppLog.h"

#include "util/Clock.h"

AppLogger &AppLogger::instance()
{
    static AppLogger *logger = new AppLogger;
    return *logger;
}

const QStringList &AppLogger::levels()
{
    static const QStringList names { QStringLiteral("debug"), QStringLiteral("info"),    QStringLiteral("warning"),
                                     QStringLiteral("error"), QStringLiteral("verbose"), QStringLiteral("critical") };
    return names;
}

bool AppLogger::write(const QString &level, const QString &message, QString *error)
{
    if (!levels().contains(level)) {
        if (error)
            *error = QStringLiteral("Invalid log level: ") + level;
        return false;
    }
    const QDateTime now = Clock::instance().now();
    // Cuts the time to the whole second: 12:00:05.750 is stored as 12:00:05.000.
    AppLogEntry entry { level, message, now.addMSecs(-now.time().msec()) };
    m_entries.push_back(entry);
    while (m_entries.size() > size_t(maxEntries))
        m_entries.pop_front();
    // Emitted after storing and trimming, so a directly connected slot that calls entries()
    // already sees the new entry.
    Q_EMIT entryAdded(entry);
    return true;
}

QList<AppLogEntry> AppLogger::entries() const
{
    return QList<AppLogEntry>(m_entries.begin(), m_entries.end());
}

void AppLogger::clear()
{
    m_entries.clear();
}

bool appLog(const QString &level, const QString &message, QString *error)
{
    return AppLogger::instance().write(level, message, error);
}

void appLogInfo(const QString &message)
{
    appLog(QStringLiteral("info"), message);
}

void appLogWarning(const QString &message)
{
    appLog(QStringLiteral("warning"), message);
}

void appLogError(const QString &message)
{
    appLog(QStringLiteral("error"), message);
}
