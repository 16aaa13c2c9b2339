#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>

// One entry of the application log.
struct AppLogEntry
{
    QString level;
    QString message;
    QDateTime time;

    bool operator==(const AppLogEntry &) const = default;
};

// The in-memory log of this window process: the newest maxEntries entries, no file, no console.
// Used from the process's event loop only.
class AppLogger : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxEntries = 1000;

    static AppLogger &instance();
    static const QStringList &levels();

    // Writes the entry; a level name that is not one of levels() is refused, nothing is written and
    // *error (when given) reads "Invalid log level: " and the name. Nothing goes to the console.
    bool write(const QString &level, const QString &message, QString *error = nullptr);
    QList<AppLogEntry> entries() const;
    int size() const { return int(m_entries.size()); }
    void clear();

Q_SIGNALS:
    void entryAdded(const AppLogEntry &entry);

private:
    AppLogger() = default;
    std::deque<AppLogEntry> m_entries;
};

// Writes to the application log. Messages are English; never pass a password, token or key.
// Answers false, writing nothing, for a level name that is not known; *error (when given) then reads
// "Invalid log level: " and the name.
bool appLog(const QString &level, const QString &message, QString *error = nullptr);
void appLogInfo(const QString &message);
void appLogWarning(const QString &message);
void appLogError(const QString &message);
