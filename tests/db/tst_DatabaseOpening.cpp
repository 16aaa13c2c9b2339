/*
 * Exercises how the database file is located, created, upgraded, set aside when too new and shared
 * between callers. Most tests put a file built from an SQL script into a folder under a temporary
 * home, point the folder preference at it, open it through database(), close it again and then
 * read the result over a separate raw connection. Closing before the raw read matters, since both
 * sides work on the same file. The expected columns come from one schema table written out here by
 * hand, so a schema change in the program has to be repeated in it.
 */
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/History.h"
#include "db/Sql.h"
#include "support/DbTestEnv.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tables compared column by column after an opening. A name added here needs an entry in
// expectedSchema too: a table without one is looked up as an empty list, which is also what
// tableInfo gives for a table that does not exist, so the comparison would pass without checking
// anything.
const QStringList kTables
    = { u"job"_s,       u"history"_s,           u"mounts"_s,       u"JobGroupInfo"_s, u"TransferredItem"_s,
        u"batch_job"_s, u"batch_job_history"_s, u"filter_preset"_s };

// Builds one column description as name, type, not-null flag, default and primary key flag, parted
// by spaces. For example col("id", "INTEGER") gives "id INTEGER 0 - 1" and col("sessionId",
// "TEXT", "-", 1) gives "sessionId TEXT 1 - 0". A dash means no default, and the key flag follows
// from the name alone, so a table whose key is not called id would not fit.
QString col(const QString &name, const QString &type, const QString &dflt = u"-"_s, int notNull = 0)
{
    return name + u" "_s + type + u" "_s + QString::number(notNull) + u" "_s + dflt + u" "_s
        + (name == u"id"_s ? u"1"_s : u"0"_s);
}

// The columns of every table at version 21. executionType has a default only where the upgrade
// step added it to an older file.
QMap<QString, QStringList> expectedSchema(bool upgradedHistory)
{
    const QString I = u"INTEGER"_s, T = u"TEXT"_s, R = u"REAL"_s;
    QMap<QString, QStringList> schema;
    schema[u"job"_s] = { col(u"id"_s, I),
                         col(u"title"_s, T),
                         col(u"type"_s, I),
                         col(u"lastUpdated"_s, T),
                         col(u"lastExecution"_s, T),
                         col(u"created"_s, T),
                         col(u"srcRemote"_s, T),
                         col(u"srcPath"_s, T),
                         col(u"dstRemote"_s, T),
                         col(u"dstPath"_s, T),
                         col(u"configJson"_s, T),
                         col(u"anotherAddTargetList"_s, T),
                         col(u"isChildJob"_s, T),
                         col(u"parentId"_s, T),
                         col(u"connectionName"_s, T),
                         col(u"createFolderName"_s, T),
                         col(u"createFolderAutoGenerate"_s, I),
                         col(u"renameNewName"_s, T) };
    // The default of executionType is the one difference between a new file and an upgraded one:
    // "0" after an upgrade, none in a new file. Callers must pass the flag that matches how their
    // file came about.
    schema[u"history"_s] = { col(u"id"_s, I),
                             col(u"jobId"_s, I),
                             col(u"startTime"_s, T),
                             col(u"elapsedTime"_s, I),
                             col(u"status"_s, T),
                             col(u"numFiles"_s, I),
                             col(u"numBytes"_s, I),
                             col(u"executionType"_s, I, upgradedHistory ? u"0"_s : u"-"_s),
                             col(u"failureDetails"_s, T) };
    schema[u"mounts"_s] = { col(u"id"_s, I),
                            col(u"rcloneInfo"_s, T),
                            col(u"remoteName"_s, T),
                            col(u"remotePath"_s, T),
                            col(u"mountPoint"_s, T),
                            col(u"mountCmdType"_s, T),
                            col(u"volumeName"_s, T),
                            col(u"networkMode"_s, I, u"0"_s),
                            col(u"allowOther"_s, I, u"0"_s),
                            col(u"allowNonEmpty"_s, I, u"0"_s),
                            col(u"vfsCacheMode"_s, T),
                            col(u"vfsCacheMaxSize"_s, T),
                            col(u"vfsCacheMaxAge"_s, T),
                            col(u"vfsDirCacheTime"_s, T),
                            col(u"cacheDir"_s, T),
                            col(u"customFlags"_s, T),
                            col(u"mountOptJson"_s, T),
                            col(u"vfsOptJson"_s, T),
                            col(u"readOnly"_s, I, u"0"_s),
                            col(u"vfsFilePerms"_s, T),
                            col(u"vfsDirPerms"_s, T),
                            col(u"status"_s, T),
                            col(u"lastError"_s, T),
                            col(u"autoMount"_s, I, u"0"_s) };
    // Defaults are compared as the text SQLite reports, not as numbers, so "0.0" for speed and "0"
    // for bytes are different expectations and must match the table definition literally.
    schema[u"JobGroupInfo"_s] = { col(u"id"_s, I),
                                  col(u"sessionId"_s, T, u"-"_s, 1),
                                  col(u"jobGroupIdString"_s, T, u"-"_s, 1),
                                  col(u"jobManagerJobId"_s, I),
                                  col(u"jobName"_s, T),
                                  col(u"srcRemote"_s, T),
                                  col(u"srcPath"_s, T),
                                  col(u"dstRemote"_s, T),
                                  col(u"dstPath"_s, T),
                                  col(u"jobGroupType"_s, T),
                                  col(u"startTime"_s, T, u"-"_s, 1),
                                  col(u"bytes"_s, I, u"0"_s),
                                  col(u"totalBytes"_s, I, u"0"_s),
                                  col(u"speed"_s, R, u"0.0"_s),
                                  col(u"transfers"_s, I, u"0"_s),
                                  col(u"totalTransfers"_s, I, u"0"_s),
                                  col(u"transferTime"_s, R, u"0.0"_s),
                                  col(u"errors"_s, I, u"0"_s),
                                  col(u"isCancelJob"_s, I, u"0"_s),
                                  col(u"visible"_s, I, u"1"_s),
                                  col(u"errorMessage"_s, T) };
    schema[u"TransferredItem"_s] = { col(u"id"_s, I),           col(u"jobGroupInfoId"_s, I, u"-"_s, 1),
                                     col(u"error"_s, T),        col(u"name"_s, T),
                                     col(u"size"_s, I),         col(u"bytes"_s, I),
                                     col(u"checked"_s, I),      col(u"started_at"_s, T),
                                     col(u"completed_at"_s, T), col(u"original_group_field"_s, T) };
    // Text defaults keep their SQL quotes: "''" is a default of empty text, while "-" is no
    // default at all.
    schema[u"batch_job"_s] = { col(u"id"_s, I),
                               col(u"title"_s, T, u"-"_s, 1),
                               col(u"stepsJson"_s, T),
                               col(u"created"_s, T),
                               col(u"lastExecution"_s, T),
                               col(u"connectionName"_s, T),
                               col(u"scheduleEnabled"_s, I, u"0"_s),
                               col(u"scheduleMinutes"_s, T, u"''"_s),
                               col(u"scheduleHours"_s, T, u"''"_s),
                               col(u"scheduleDaysOfWeek"_s, T, u"''"_s),
                               col(u"scheduleDaysOfMonth"_s, T, u"''"_s),
                               col(u"scheduleMonths"_s, T, u"''"_s),
                               col(u"description"_s, T, u"''"_s),
                               col(u"risk"_s, T, u"'MEDIUM'"_s) };
    schema[u"batch_job_history"_s] = { col(u"id"_s, I),
                                       col(u"batchJobId"_s, I, u"-"_s, 1),
                                       col(u"startTime"_s, T),
                                       col(u"endTime"_s, T),
                                       col(u"elapsedTime"_s, I),
                                       col(u"status"_s, T),
                                       col(u"stepsCompleted"_s, I),
                                       col(u"totalSteps"_s, I),
                                       col(u"failedStepId"_s, T),
                                       col(u"errorMessage"_s, T),
                                       col(u"executionLog"_s, T) };
    schema[u"filter_preset"_s]
        = { col(u"id"_s, I), col(u"name"_s, T, u"-"_s, 1), col(u"filterJson"_s, T), col(u"created"_s, T) };
    // Columns added by an upgrade stand at the end of the table, while a new file may have them
    // elsewhere. Sorting takes the position out of the comparison, which works as long as
    // RawDb::tableInfo returns its list sorted as well.
    for (QStringList &columns : schema)
        columns.sort();
    return schema;
}

// The data folder macro has to expand to a string literal, because QStringLiteral builds its data
// when the program is compiled.
QString fixture(const QString &name)
{
    return QStringLiteral(VANTREL_TEST_DATA_DIR) + u"/db/"_s + name;
}

// Compares the level exactly but the message by its beginning, so that a test can leave out a tail
// it cannot know, such as the reason an opening failed. It looks through the entries logged since
// init() cleared the log.
bool logHas(const QString &level, const QString &prefix)
{
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        if (entry.level == level && entry.message.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

// Qt Test calls each private slot as a test, and init() and cleanup() around each one, including
// around every row of a data-driven test. Helpers such as prepareFolder therefore stay outside the
// slots section, or they would be taken for tests.
class tst_DatabaseOpening : public QObject
{
    Q_OBJECT

private:
    // Holds the temporary home and the folder preference of the running test. It is made in init()
    // and dropped in cleanup(), so no test sees the folders of the one before.
    std::unique_ptr<DbTestEnv> m_env;

    // Puts a database built from the script into a new folder and makes that the stored folder.
    QString prepareFolder(const QString &name, const QString &script)
    {
        // A database still open from earlier would be handed out again by the next database()
        // call, and the new folder would never be looked at.
        DbTestEnv::closeDatabase();
        const QString folder = m_env->home().createDir(u"fixture-"_s + name);
        const QString path = QDir(folder).filePath(Database::fileName());
        QFile::remove(path);
        // An empty script leaves the folder without a file, which is how tests ask for a database
        // made from nothing. With a script, the raw connection ends with this block, before the
        // code under test opens the same file.
        if (!script.isEmpty()) {
            RawDb raw(path);
            const QString error = raw.runScript(fixture(script));
            // A warning is used because QVERIFY returns without a value and so cannot stand in a
            // function that returns the path. A script that fails shows up here in the output and
            // then in the comparisons of the calling test.
            if (!error.isEmpty())
                qWarning("%s", qPrintable(error));
        }
        // Set last, so that the preference names the folder once its file is complete.
        m_env->folderPreference() = folder;
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // The environment comes first and the log is cleared after it, so anything logged while it
        // is set up cannot satisfy a later logHas check.
        m_env = std::make_unique<DbTestEnv>();
        AppLogger::instance().clear();
    }

    void cleanup()
    {
        // Runs also when a check has ended the test early. The database is closed before the
        // environment goes, because its file lies in the folders that belong to the environment.
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    void firstStartUsesSupportFolderAndStoresIt()
    {
        const auto db = runTask(database());
        QVERIFY(db && db->ok());
        const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Guards the user's real data: if the standard location were not redirected into the
        // temporary home, the test stops here before it reads on.
        QVERIFY(support.startsWith(m_env->home().path()));
        QCOMPARE(m_env->folderPreference(), support);
        QCOMPARE(db->value()->filePath(), QDir(support).filePath(u"vantrel.db"_s));
        // The handle is closed so that the raw connection below reads a file nobody else holds.
        DbTestEnv::closeDatabase();

        RawDb raw(QDir(support).filePath(u"vantrel.db"_s));
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        const QMap<QString, QStringList> expected = expectedSchema(false);
        for (const QString &table : kTables)
            QCOMPARE(raw.tableInfo(table), expected.value(table));
    }

    void documentsFileOfOlderInstallationIsKept()
    {
        // The location is checked before anything is written, since the next steps put a database
        // into the Documents folder, which must be the one inside the temporary home.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(documents.startsWith(m_env->home().path()));
        QDir().mkpath(documents);
        {
            // No folder is stored at this point. The file must be in place before the first
            // opening, because finding it there is what makes database() choose Documents over the
            // application data folder and store that choice.
            RawDb raw(QDir(documents).filePath(u"vantrel.db"_s));
            QCOMPARE(raw.runScript(fixture(u"v20.sql"_s)), QString());
        }
        const auto db = runTask(database());
        QVERIFY(db && db->ok());
        QCOMPARE(m_env->folderPreference(), documents);
        QCOMPARE(db->value()->filePath(), QDir(documents).filePath(u"vantrel.db"_s));
    }

    // A stored folder that is not there (deleted, or on a drive not plugged in) is not made again: an empty
    // database there would hide the user's jobs.
    void missingStoredFolderIsNotMade()
    {
        const QString folder = m_env->home().filePath(u"a/b/c"_s);
        // The spaces around the path are deliberate. The opening must still report the folder as
        // out of reach, and the stored text must come back with its spaces, which shows that a
        // failed opening does not write a tidied value back.
        m_env->folderPreference() = u"  "_s + folder + u" "_s;
        const auto db = runTask(database());
        QVERIFY(db && !db->ok());
        QVERIFY2(db->error().contains(u"cannot be reached"_s), qPrintable(db->error()));
        // Looks for the topmost missing folder "a" and not the whole path, so that a partly
        // created path such as a/b would be noticed as well.
        QVERIFY(!QFileInfo::exists(m_env->home().filePath(u"a"_s)));
        QCOMPARE(m_env->folderPreference(), u"  "_s + folder + u" "_s);
    }

    // The user's choice stays: no database of another folder takes the place of the one they chose.
    void unusableFolderFailsTheOpeningWithoutChangingPreference()
    {
        // A path that runs through a plain file can never be made into a folder, so this opening
        // fails on any platform without depending on access rights.
        const QString blocker = m_env->home().createFile(u"plain-file"_s, "x");
        const QString folder = blocker + u"/db"_s;
        m_env->folderPreference() = folder;
        const auto db = runTask(database());
        QVERIFY(db && !db->ok());
        QVERIFY2(db->error().contains(u"cannot be reached"_s), qPrintable(db->error()));
        // The Documents folder is the other place an opening may turn to, as
        // documentsFileOfOlderInstallationIsKept shows. A file there would mean the user's choice
        // had been passed over in silence.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!QFileInfo::exists(QDir(documents).filePath(u"vantrel.db"_s)));
        QCOMPARE(m_env->folderPreference(), folder);
        QVERIFY(logHas(u"error"_s, u"The database folder '"_s + folder + u"' cannot be reached"_s));
    }

    // Each row names a script, whether history came through an upgrade, and queries with their
    // expected results. Checks and expected values are matched by position, and each check must
    // yield a single value, hence group_concat for several rows.
    void upgradesReachVersion21_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("upgradedHistory");
        QTest::addColumn<QStringList>("checks");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("new file") << QString() << false << QStringList { u"SELECT count(*) FROM job"_s }
                                  << QStringList { u"0"_s };
        // The checks wrap nullable columns in ifnull because joining text with NULL gives NULL in
        // SQL, which would hide the other values. The two parts around the semicolon are two jobs,
        // each filled with the values the upgrade gives old rows: "[]|false|Embedded Rclone|null".
        QTest::newRow("v1") << u"v1.sql"_s << true
                            << QStringList { u"SELECT group_concat(anotherAddTargetList || '|' || isChildJob || '|' "
                                             "|| connectionName || '|' || ifnull(parentId, 'null'), ';') FROM job"_s,
                                             u"SELECT executionType || '|' || ifnull(failureDetails, 'null') "
                                             "FROM history"_s,
                                             u"SELECT count(*) FROM JobGroupInfo"_s }
                            << QStringList { u"[]|false|Embedded Rclone|null;[]|false|Embedded Rclone|null"_s,
                                             u"0|null"_s, u"0"_s };
        // Three jobs show both sides of the renaming: A and B must end with the internal name,
        // while C keeps a name of the user's own.
        QTest::newRow("v4 internal connection renamed")
            << u"v4.sql"_s << true
            << QStringList { u"SELECT group_concat(title || '=' || connectionName, ';') FROM job"_s }
            << QStringList { u"A=Embedded Rclone;B=Embedded Rclone;C=My NAS"_s };
        QTest::newRow("v8 groups gain bytes")
            << u"v8.sql"_s << true
            << QStringList { u"SELECT bytes || '|' || speed || '|' || isCancelJob || '|' || ifnull(jobName, 'null') "
                             "FROM JobGroupInfo"_s,
                             u"SELECT name FROM TransferredItem"_s }
            << QStringList { u"0|0.0|0|null"_s, u"a.txt"_s };
        // The file already has a column that a later upgrade step deals with. The upgrade must get
        // past it and keep its value "inbox", and createFolderAutoGenerate has no default, so it
        // reads NULL.
        QTest::newRow("v12 with createFolderName present")
            << u"v12.sql"_s << true
            << QStringList { u"SELECT createFolderName || '|' || ifnull(createFolderAutoGenerate, 'null') FROM job"_s }
            << QStringList { u"inbox|null"_s };
        // In "Weekly||MEDIUM|0" the empty second part and MEDIUM are the defaults of the two new
        // columns. The final 0 must come from the old file, because the default of scheduleMinutes
        // is empty text, so it shows that existing values survive.
        QTest::newRow("v20 batch jobs gain description and risk")
            << u"v20.sql"_s << true
            << QStringList { u"SELECT title || '|' || description || '|' || risk || '|' || scheduleMinutes "
                             "FROM batch_job"_s,
                             u"SELECT count(*) FROM batch_job_history"_s }
            << QStringList { u"Weekly||MEDIUM|0"_s, u"1"_s };
    }

    void upgradesReachVersion21()
    {
        QFETCH(QString, script);
        QFETCH(bool, upgradedHistory);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, expected);

        // The row's name becomes part of the folder name with its spaces replaced, so "new file"
        // is opened in "fixture-new-file".
        const QString path = prepareFolder(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), script);
        const auto db = runTask(database());
        QVERIFY(db);
        QVERIFY2(db->ok(), qPrintable(db->error()));
        DbTestEnv::closeDatabase();

        RawDb raw(path);
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        const QMap<QString, QStringList> schema = expectedSchema(upgradedHistory);
        for (const QString &table : kTables)
            QCOMPARE(raw.tableInfo(table), schema.value(table));
        QStringList actual;
        // Results are turned into text, so a count of 1 is compared as "1".
        for (const QString &check : checks)
            actual << raw.scalar(check).toString();
        QCOMPARE(actual, expected);
    }

    // Every opening gives the history its indexes: of a new file, an upgraded one and a current one made
    // before them. The version stays, so an older build still opens the file, and the runs stay. The
    // pages of each order of the history table read an index instead of sorting every run of the job.
    void historyIndexesComeWithEveryOpening_data()
    {
        // The runs column is the number of history rows that must still be there after the
        // opening: none in a new file, one from the script, and one that the dropFirst branch
        // inserts itself.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("dropFirst");
        QTest::addColumn<int>("runs");
        QTest::newRow("new file") << QString() << false << 0;
        QTest::newRow("v1 upgraded") << u"v1.sql"_s << false << 1;
        QTest::newRow("v21 without indexes") << QString() << true << 1;
    }

    void historyIndexesComeWithEveryOpening()
    {
        QFETCH(QString, script);
        QFETCH(bool, dropFirst);
        QFETCH(int, runs);
        const QString path = prepareFolder(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), script);
        // Makes a file of the current version and takes its indexes away, which gives the state of
        // a file saved before they existed. No upgrade step applies to it, so the indexes can
        // return only if the opening makes them regardless of the version.
        if (dropFirst) {
            const auto made = runTask(database());
            QVERIFY(made && made->ok());
            DbTestEnv::closeDatabase();
            RawDb raw(path);
            QSqlQuery query(raw.db());
            QVERIFY(query.exec(u"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'history'"_s));
            // The names are collected before the first drop, because SQLite refuses to drop an
            // index while a query on the same connection is still reading.
            QStringList names;
            while (query.next())
                names << query.value(0).toString();
            for (const QString &name : names)
                QVERIFY(QSqlQuery(raw.db()).exec(u"DROP INDEX "_s + name));
            QVERIFY(query.exec(u"INSERT INTO history (jobId, startTime) VALUES (1, '2026-01-01T10:00:00.000')"_s));
        }
        const auto db = runTask(database());
        QVERIFY(db);
        QVERIFY2(db->ok(), qPrintable(db->error()));
        DbTestEnv::closeDatabase();

        RawDb raw(path);
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        QCOMPARE(raw.scalar(u"SELECT count(*) FROM history"_s).toInt(), runs);
        // The inner query sorts the names so that the joined text is predictable. The list is
        // exact: adding or renaming an index in the program means changing it here too.
        QCOMPARE(raw.scalar(u"SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                            "WHERE type = 'index' AND tbl_name = 'history' ORDER BY name)"_s)
                     .toString(),
                 u"history_job,history_job_elapsedTime,history_job_executionType,history_job_numBytes,"
                 "history_job_numFiles,history_job_speed,history_job_startTime,history_job_status"_s);
        for (const HistoryRunOrder order :
             { HistoryRunOrder::stored, HistoryRunOrder::executionType, HistoryRunOrder::startTime,
               HistoryRunOrder::elapsedTime, HistoryRunOrder::status, HistoryRunOrder::numBytes, HistoryRunOrder::speed,
               HistoryRunOrder::numFiles }) {
            // The key is put into the statement as SQL text. The history table has no speed
            // column, so the key of that order has to be an expression, and SQLite uses an index
            // on an expression only when the query writes it the same way.
            const QString key = historyRunOrderKey(order);
            // Two shapes of a page. For the key numBytes the first ends in "ORDER BY numBytes, id
            // LIMIT 256", and the second, which goes on among runs of equal value, has "numBytes =
            // 5 AND id > 9 ORDER BY id LIMIT 256". With an empty key both work on id alone.
            const QString statements[] = {
                u"SELECT * FROM history WHERE jobId = 1 ORDER BY "_s + (key.isEmpty() ? QString() : key + u", "_s)
                    + u"id LIMIT 256"_s,
                u"SELECT * FROM history WHERE jobId = 1 AND "_s + (key.isEmpty() ? QString() : key + u" = 5 AND "_s)
                    + u"id > 9 ORDER BY id LIMIT 256"_s,
            };
            for (const QString &statement : statements) {
                QSqlQuery plan(raw.db());
                QVERIFY(plan.exec(u"EXPLAIN QUERY PLAN "_s + statement));
                QStringList steps;
                while (plan.next())
                    steps << plan.value(3).toString();
                const QString shown = steps.join(u"; "_s);
                // All the index names begin with history_job, so this accepts whichever of them
                // SQLite picks. TEMP B-TREE is how SQLite reports a separate sort, which would
                // have to read all runs of the job before it could return the first page.
                QVERIFY2(shown.contains(u"INDEX history_job"_s) && !shown.contains(u"TEMP B-TREE"_s),
                         qPrintable(statement + u" -> "_s + shown));
            }
        }
    }

    // A file saved before a group's error text was kept gains its column at the next opening and keeps its
    // version, so that an older build still opens it; its groups stay and read no error text, and a failed
    // group's text is kept from then on.
    void groupsGainTheirErrorTextColumn_data()
    {
        // An empty kept value means that the script brings its own groups. Otherwise it is the id
        // of the group the test inserts after it has removed the column.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("kept");
        QTest::newRow("v8 upgraded") << u"v8.sql"_s << QString();
        QTest::newRow("v21 without it") << QString() << u"job/3"_s;
    }

    void groupsGainTheirErrorTextColumn()
    {
        QFETCH(QString, script);
        QFETCH(QString, kept);
        const QString path = prepareFolder(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), script);
        // Turns a file of the current version into one without the column, so that no upgrade step
        // can be what brings the column back.
        if (!kept.isEmpty()) {
            const auto made = runTask(database());
            QVERIFY(made && made->ok());
            DbTestEnv::closeDatabase();
            RawDb raw(path);
            QSqlQuery query(raw.db());
            QVERIFY(query.exec(u"ALTER TABLE JobGroupInfo DROP COLUMN errorMessage"_s));
            QVERIFY(query.exec(u"INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime, errors) "
                               "VALUES ('old run', '"_s
                               + kept + u"', '2026-01-01T10:00:00.000', 1)"_s));
            // Confirms that the column is really gone. Without this the row could pass although
            // the opening had nothing to add.
            QVERIFY(!raw.tableInfo(u"JobGroupInfo"_s).join(u","_s).contains(u"errorMessage"_s));
        }
        // The lambda limits the raw connection to this one read, so it has ended before the file
        // is opened below. The ids must not be empty, or the later comparison could match nothing
        // with nothing.
        const QString before = [&path] {
            RawDb raw(path);
            return raw.scalar(u"SELECT group_concat(jobGroupIdString) FROM JobGroupInfo"_s).toString();
        }();
        QVERIFY(!before.isEmpty());

        // Nothing has called database() since the file was prepared, so this call itself has to
        // bring about the opening that adds the column.
        const auto groups = runTask(DbJobGroupInfo::getAll());
        QVERIFY(groups);
        QVERIFY2(groups->ok(), qPrintable(groups->error()));
        QStringList ids;
        for (const DbJobGroupInfo &group : groups->value()) {
            ids << group.get(DbJobGroupInfo::jobGroupIdString, QString());
            // An empty optional is expected and not an empty text: old groups hold NULL, and the
            // two must stay distinct.
            QCOMPARE(group.get(DbJobGroupInfo::errorMessage), std::optional<QString>());
        }
        // The comma is the default separator of group_concat, so both sides have the same form.
        QCOMPARE(ids.join(u','), before);

        DbJobGroupInfo failed;
        failed.set(DbJobGroupInfo::sessionId, DbJobGroupInfo::currentSessionId());
        failed.set(DbJobGroupInfo::jobGroupIdString, u"job/9"_s);
        failed.set(DbJobGroupInfo::startTime, u"2026-01-02T10:00:00.000"_s);
        failed.set(DbJobGroupInfo::errors, qint64(1));
        failed.set(DbJobGroupInfo::errorMessage, u"directory not found"_s);
        const auto saved = runTask(DbJobGroupInfo::save(failed, {}));
        QVERIFY(saved && saved->ok());
        DbTestEnv::closeDatabase();

        RawDb raw(path);
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        // The flag given to expectedSchema changes the history table alone and has no effect here.
        // What counts is that the added column is declared just as in a new file: "errorMessage
        // TEXT 0 - 0".
        QCOMPARE(raw.tableInfo(u"JobGroupInfo"_s), expectedSchema(true).value(u"JobGroupInfo"_s));
        QCOMPARE(raw.scalar(u"SELECT errorMessage FROM JobGroupInfo WHERE jobGroupIdString = 'job/9'"_s).toString(),
                 u"directory not found"_s);
    }

    // Opens a version 13 file whose upgrade fails. The version, the columns and the job title must
    // all be as before, so changes made ahead of the failure must not remain in the file.
    void failedUpgradeLeavesFileAsItWas()
    {
        const QString path = prepareFolder(u"broken"_s, u"v13-broken.sql"_s);
        const int openings = databaseOpeningCount();
        const auto first = runTask(database());
        QVERIFY(first && !first->ok());
        QVERIFY(logHas(u"error"_s, u"Failed to open database: "_s));
        QVERIFY(!currentDatabaseHandle());
        {
            RawDb raw(path);
            QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 13);
            // A column that the upgrade to version 21 adds. Finding it here would mean a part of
            // the upgrade had stayed although the version still says 13.
            QVERIFY(!raw.tableInfo(u"job"_s).join(u","_s).contains(u"renameNewName"_s));
            QCOMPARE(raw.scalar(u"SELECT title FROM job"_s).toString(), u"Kept"_s);
        }
        // Nothing is cached: the next caller tries again.
        const auto second = runTask(database());
        QVERIFY(second && !second->ok());
        // The counter goes up for failed openings too, so two calls must add two. An increase of
        // one would mean that the first failure had been kept and handed out again.
        QCOMPARE(databaseOpeningCount(), openings + 2);
    }

    void newerFileIsKeptAsDatedBackup()
    {
        // Stops the clock at a known second, because the time goes into the backup's name: 4 March
        // 2026, 05:06:07 becomes "20260304-050607".
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        const QString path = prepareFolder(u"newer"_s, u"v22.sql"_s);
        const auto db = runTask(database());
        QVERIFY(db && db->ok());
        DbTestEnv::closeDatabase();

        const QString backup = path + u".v22-20260304-050607.bak"_s;
        QVERIFY(QFileInfo::exists(backup));
        {
            // The backup must still be the complete newer file, with its version 22 and its job,
            // so that a newer program can use it again.
            RawDb kept(backup);
            QCOMPARE(kept.scalar(u"PRAGMA user_version"_s).toInt(), 22);
            QCOMPARE(kept.scalar(u"SELECT title FROM job"_s).toString(), u"From the future"_s);
        }
        RawDb fresh(path);
        QCOMPARE(fresh.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        QCOMPARE(fresh.scalar(u"SELECT count(*) FROM job"_s).toInt(), 0);
        // An empty list means that the table does not exist, so the file now in use was made anew
        // and not cut down from the newer one.
        QCOMPARE(fresh.tableInfo(u"future_table"_s), QStringList());
        QVERIFY(logHas(u"warning"_s, u"Database file of newer version 22 moved aside to '"_s + backup));
    }

    void concurrentFirstOpensShareOneOpening()
    {
        prepareFolder(u"concurrent"_s, QString());
        const int openings = databaseOpeningCount();
        // Both calls are made before either task is run to its end, so the second finds an opening
        // under way. Comparing the pointers shows that both got the same object and not two
        // connections to one file.
        auto first = database();
        auto second = database();
        const auto a = runTask(std::move(first));
        const auto b = runTask(std::move(second));
        QVERIFY(a && a->ok() && b && b->ok());
        QCOMPARE(a->value().get(), b->value().get());
        QCOMPARE(databaseOpeningCount(), openings + 1);
        QCOMPARE(currentDatabaseHandle().get(), a->value().get());

        // Later callers get the shared handle without opening again, and it stays shared.
        for (int i = 0; i < 2; ++i) {
            const auto later = runTask(database());
            QVERIFY(later && later->ok());
            QCOMPARE(later->value().get(), a->value().get());
        }
        QCOMPARE(currentDatabaseHandle().get(), a->value().get());
        QCOMPARE(databaseOpeningCount(), openings + 1);
    }

    // Two window processes start at once over a file of an older version: both read the old version,
    // and the one that gets the lock second must not run the upgrade again (it cannot: some steps
    // create tables). The second opening here runs entirely while the first waits for the lock.
    void simultaneousOpeningsOfAnOldFileBothSucceed()
    {
        const QString path = prepareFolder(u"race"_s, u"v12.sql"_s);
        QSemaphore secondDone;
        // The hook makes the order certain: the first opening pauses before it takes the lock
        // until the second reports that it is done. The wait ends after ten seconds, so a second
        // opening that never finishes leads to a failed check instead of a hang.
        dbdetail::setBeforeSchemaLock([&secondDone](const QString &connection) {
            if (connection == u"race-first"_s)
                secondDone.tryAcquire(1, 10000);
        });
        // Each opening on a thread of its own, with its own connection, as a process would.
        const auto openOnThread = [&path](const QString &connection, QString *error, QSemaphore *done) {
            // QThread::create returns a thread that has not started and belongs to the caller,
            // hence the unique_ptr below. The error text and the semaphore are reached through
            // pointers, so they must outlive the thread.
            return QThread::create([&path, connection, error, done] {
                const auto opened = dbdetail::openFile(path, connection, u"stamp"_s);
                *error = opened ? QString() : opened.error();
                // Qt allows a connection to be used only in the thread that made it, so it is
                // closed and removed here and not in the test. Passing false keeps the lookup from
                // opening it again.
                if (QSqlDatabase::contains(connection)) {
                    QSqlDatabase::database(connection, false).close();
                    QSqlDatabase::removeDatabase(connection);
                }
                // Released after the connection is gone, so the waiting first opening goes on when
                // the second has left the file entirely.
                if (done)
                    done->release();
            });
        };
        // Starts with a text and not empty, because empty means success: a thread that never
        // reached its opening must not look as if it had succeeded.
        QString firstError = u"not run"_s;
        QString secondError = u"not run"_s;
        std::unique_ptr<QThread> first(openOnThread(u"race-first"_s, &firstError, nullptr));
        std::unique_ptr<QThread> second(openOnThread(u"race-second"_s, &secondError, &secondDone));
        first->start();
        second->start();
        // Twenty seconds leave room for the ten the first opening may spend waiting in the hook.
        const bool finished = first->wait(20000) && second->wait(20000);
        // The hook refers to the local semaphore and applies to later openings as well, so it is
        // taken out before the checks, any of which can leave the function.
        dbdetail::setBeforeSchemaLock({});
        QVERIFY(finished);
        QCOMPARE(firstError, QString());
        QCOMPARE(secondError, QString());

        RawDb raw(path);
        QCOMPARE(raw.scalar(u"PRAGMA user_version"_s).toInt(), 21);
        const QMap<QString, QStringList> schema = expectedSchema(true);
        for (const QString &table : kTables)
            QCOMPARE(raw.tableInfo(table), schema.value(table));
        QCOMPARE(raw.scalar(u"SELECT createFolderName FROM job"_s).toString(), u"inbox"_s);
    }

    // The folder lives in the preference file that the settings use, read and written there.
    void folderPreferenceLivesInThePreferenceStore()
    {
        DbTestEnv::closeDatabase();
        // From here on the folder has to come from PreferenceStore and no longer from the
        // environment's own preference, which the other tests set.
        setDatabaseFolderPreference({});
        QSettings &preferences = PreferenceStore::instance();
        // Stops before the first write if the preference file were the user's real one.
        QVERIFY(QFileInfo(preferences.fileName()).absoluteFilePath().startsWith(m_env->home().path()));
        const QString key = u"vtrel.databaseFolder"_s;

        const QString chosen = m_env->home().createDir(u"chosen"_s);
        QVERIFY(PreferenceStore::write(preferences, key, chosen));
        auto db = runTask(database());
        QVERIFY(db && db->ok());
        QCOMPARE(db->value()->filePath(), QDir(chosen).filePath(u"vantrel.db"_s));
        DbTestEnv::closeDatabase();

        // With the key gone the next opening behaves like a first start: it chooses the
        // application data folder, as no database lies in Documents.
        QVERIFY(PreferenceStore::remove(preferences, key));
        db = runTask(database());
        QVERIFY(db && db->ok());
        const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(db->value()->filePath(), QDir(support).filePath(u"vantrel.db"_s));
        // Reads through a separate settings object made from the default path, which shows that
        // the opening stored its choice under the same key in that file.
        QSettings reader(PreferenceStore::defaultFilePath(), QSettings::IniFormat);
        QCOMPARE(reader.value(key).toString(), support);
    }

    // The quit asks whether the database is in use and closes it only then: asking never opens it.
    void inUseIsKnownWithoutOpening()
    {
        const QString path = prepareFolder(u"in-use"_s, QString());
        const int openings = databaseOpeningCount();
        QVERIFY(!isDatabaseInUse());
        QCOMPARE(databaseOpeningCount(), openings);
        // Asking must not leave a file behind either: the folder was prepared without one, and
        // there must still be none.
        QVERIFY(!QFileInfo::exists(path));

        // The task is not yet run to its end, but the database already counts as in use. A quit
        // during an opening therefore knows that there is something to close.
        auto opening = database();
        QVERIFY(isDatabaseInUse());
        const auto opened = runTask(std::move(opening));
        QVERIFY(opened && opened->ok());
        QVERIFY(isDatabaseInUse());
        DbTestEnv::closeDatabase();
        QVERIFY(!isDatabaseInUse());
    }

    void deletingParentsCascades()
    {
        // The work goes through the program's own connection and not RawDb, because SQLite follows
        // foreign keys only on connections that have switched them on. A plain connection could
        // leave the child rows in place.
        const DatabasePtr db = m_env->openFresh(u"cascade"_s);
        QVERIFY(db);
        std::function<DbResult<QVariantList>(QSqlDatabase &)> work = [](QSqlDatabase &c) -> DbResult<QVariantList> {
            const QStringList statements = {
                u"INSERT INTO JobGroupInfo (id, sessionId, jobGroupIdString, startTime) VALUES (1, 's', 'job/1', 't')"_s,
                u"INSERT INTO JobGroupInfo (id, sessionId, jobGroupIdString, startTime) VALUES (2, 's', 'job/2', 't')"_s,
                u"INSERT INTO TransferredItem (jobGroupInfoId, name) VALUES (1, 'a'), (1, 'b'), (2, 'c')"_s,
                u"INSERT INTO batch_job (id, title) VALUES (1, 'one'), (2, 'two')"_s,
                u"INSERT INTO batch_job_history (batchJobId, status) VALUES (1, 'success'), (1, 'failed'), (2, 'x')"_s,
                u"DELETE FROM JobGroupInfo WHERE id = 1"_s,
                u"DELETE FROM batch_job WHERE id = 1"_s,
            };
            for (const QString &s : statements) {
                // The first statement that fails ends the work, and its error is carried over into
                // the result type of this function, so the check below can show it.
                const auto r = sql::exec(c, s);
                if (!r)
                    return r.failureAs<QVariantList>();
            }
            QVariantList counts;
            // group_concat always yields one row, so a single next() is enough, and the joined
            // names show which rows remain and not just how many.
            for (const QString &q : { u"SELECT group_concat(name) FROM TransferredItem"_s,
                                      u"SELECT group_concat(status) FROM batch_job_history"_s }) {
                QSqlQuery query(c);
                query.exec(q);
                query.next();
                counts << query.value(0);
            }
            return counts;
        };
        const auto result = runTask(db->run<QVariantList>(work));
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        // Items a and b went with group 1 and both runs of batch job 1 went with it. What is left
        // belongs to the parents with id 2, so the deletion did not reach too far.
        QCOMPARE(result->value(), (QVariantList { u"c"_s, u"x"_s }));
    }
};

// Provides a main function with a core application and event loop but no GUI, so the tests run
// without a display. The moc file is included after it because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DatabaseOpening)
#include "tst_DatabaseOpening.moc"
