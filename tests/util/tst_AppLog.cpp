/*
 * Checks the shared log behind AppLogger::instance(): which levels it accepts, how it refuses the
 * others, how finely it keeps time and how many entries it holds. QTest calls init() before each
 * test and each data row, so the counts and the first or last entry belong to the running case
 * alone. Entries go in through appLog() or its shortcuts and are read back through entries(), with
 * the entryAdded signal as a second witness.
 */
#include "support/ManualClock.h"
#include "util/AppLog.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList g_consoleLines;

// Qt takes a message handler as a plain function pointer, which cannot carry a test object, so the
// caught lines go to the file-level g_consoleLines.
void recordConsole(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_consoleLines << message;
}

} // namespace

class tst_AppLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppLogger::instance().clear(); }

    void writesEveryKnownLevel_data()
    {
        QTest::addColumn<QString>("level");
        for (const QString &level : AppLogger::levels())
            QTest::newRow(qPrintable(level)) << level;
    }

    void writesEveryKnownLevel()
    {
        QFETCH(QString, level);
        // The 789 ms are there to be lost: a start on a whole second would pass even if the log
        // kept milliseconds.
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 789)));
        QSignalSpy added(&AppLogger::instance(), &AppLogger::entryAdded);
        QVERIFY(appLog(level, u"started"_s));
        QCOMPARE(added.size(), 1);
        const AppLogEntry entry = AppLogger::instance().entries().constLast();
        QCOMPARE(entry.level, level);
        QCOMPARE(entry.message, u"started"_s);
        // Entries are kept to the second.
        QCOMPARE(entry.time, QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15)));
    }

    void refusesUnknownLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("fatal") << u"fatal"_s;
        QTest::newRow("upper case") << u"INFO"_s;
        QTest::newRow("empty") << QString();
    }

    void refusesUnknownLevel()
    {
        QFETCH(QString, level);
        // One accepted entry goes in first, so the final size of 1 shows that a refusal neither
        // adds an entry nor empties the log.
        QVERIFY(appLog(u"info"_s, u"before"_s));
        QSignalSpy added(&AppLogger::instance(), &AppLogger::entryAdded);
        g_consoleLines.clear();
        // The log has no console: whatever would reach it is caught here.
        const QtMessageHandler previous = qInstallMessageHandler(recordConsole);
        QString error;
        const bool written = appLog(level, u"dropped"_s, &error);
        const bool writtenSilently = appLog(level, u"dropped"_s);
        // Restored before the first check, because a failing QVERIFY returns at once and would
        // leave recordConsole installed for the tests that follow.
        qInstallMessageHandler(previous);
        QVERIFY(!written);
        QVERIFY(!writtenSilently);
        QCOMPARE(error, u"Invalid log level: "_s + level);
        QCOMPARE(g_consoleLines, QStringList());
        QCOMPARE(added.size(), 0);
        QCOMPARE(AppLogger::instance().size(), 1);
        QCOMPARE(AppLogger::instance().entries().constFirst().message, u"before"_s);
    }

    void shortcutsUseTheirLevels()
    {
        appLogInfo(u"i"_s);
        appLogWarning(u"w"_s);
        appLogError(u"e"_s);
        QStringList levels;
        for (const AppLogEntry &entry : AppLogger::instance().entries())
            levels << entry.level + u":"_s + entry.message;
        QCOMPARE(levels, (QStringList { u"info:i"_s, u"warning:w"_s, u"error:e"_s }));
    }

    void keepsTheNewestThousand()
    {
        // The messages are numbered so that they tell which entry was dropped: after 1000 the
        // oldest is still "1", and the 1001st pushes out just that one.
        for (int i = 1; i <= AppLogger::maxEntries; ++i)
            appLogInfo(QString::number(i));
        QCOMPARE(AppLogger::instance().size(), 1000);
        QCOMPARE(AppLogger::instance().entries().constFirst().message, u"1"_s);

        appLogInfo(u"1001"_s);
        const QList<AppLogEntry> entries = AppLogger::instance().entries();
        QCOMPARE(entries.size(), 1000);
        QCOMPARE(entries.constFirst().message, u"2"_s);
        QCOMPARE(entries.constLast().message, u"1001"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AppLog)
#include "tst_AppLog.moc"
