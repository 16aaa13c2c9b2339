/*
 * Builds the tables of a new file in one go, or lifts an older file step by step, and tops either
 * up with indexes and late columns. The work is put into lists of statements or guarded columns
 * for runAll and addGuarded, which stop at the first failure and hand it back. Upgrade steps that
 * introduce a table use the same CREATE text as new files, so such a table already has the columns
 * of later steps. Creating and upgrading open no transaction themselves, while ensureIndexes and
 * ensureColumns begin and end their own and need the tables to exist.
 */
#include "db/Schema.h"

#include "db/History.h"
#include "db/Sql.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for new files only: a column added here reaches existing files only through a step in
// onUpgrade or an entry in ensureColumns.
const QString kCreateJob = u"CREATE TABLE job ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, "
                           "lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, "
                           "dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, "
                           "connectionName TEXT, createFolderName TEXT, createFolderAutoGenerate INTEGER, "
                           "renameNewName TEXT)"_s;

// No foreign key ties jobId to job, so SQLite does not remove a job's runs when the job's row
// goes.
const QString kCreateHistory = u"CREATE TABLE history ("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, "
                               "elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, "
                               "executionType INTEGER, failureDetails TEXT)"_s;

// Also run when upgrading from below version 7; the steps marked 19 and 20 then find their four
// columns present and add nothing.
const QString kCreateMounts = u"CREATE TABLE mounts ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, rcloneInfo TEXT, remoteName TEXT, "
                              "remotePath TEXT, mountPoint TEXT, mountCmdType TEXT, volumeName TEXT, "
                              "networkMode INTEGER DEFAULT 0, allowOther INTEGER DEFAULT 0, "
                              "allowNonEmpty INTEGER DEFAULT 0, vfsCacheMode TEXT, vfsCacheMaxSize TEXT, "
                              "vfsCacheMaxAge TEXT, vfsDirCacheTime TEXT, cacheDir TEXT, customFlags TEXT, "
                              "mountOptJson TEXT, vfsOptJson TEXT, readOnly INTEGER DEFAULT 0, vfsFilePerms TEXT, "
                              "vfsDirPerms TEXT, status TEXT, lastError TEXT, autoMount INTEGER DEFAULT 0)"_s;

// errorMessage stands here for new files and in ensureColumns for older ones, so the two
// declarations have to agree.
const QString kCreateJobGroupInfo = u"CREATE TABLE JobGroupInfo ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, "
                                    "jobGroupIdString TEXT UNIQUE NOT NULL, jobManagerJobId INTEGER, jobName TEXT, "
                                    "srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, jobGroupType TEXT, "
                                    "startTime TEXT NOT NULL, bytes INTEGER DEFAULT 0, totalBytes INTEGER DEFAULT 0, "
                                    "speed REAL DEFAULT 0.0, transfers INTEGER DEFAULT 0, "
                                    "totalTransfers INTEGER DEFAULT 0, transferTime REAL DEFAULT 0.0, "
                                    "errors INTEGER DEFAULT 0, isCancelJob INTEGER DEFAULT 0, "
                                    "visible INTEGER DEFAULT 1, errorMessage TEXT)"_s;

// The cascade deletes a group's items with the group, but only on a connection where onConfigure
// has switched foreign keys on.
const QString kCreateTransferredItem = u"CREATE TABLE TransferredItem ("
                                       "id INTEGER PRIMARY KEY AUTOINCREMENT, jobGroupInfoId INTEGER NOT NULL, "
                                       "error TEXT, name TEXT, size INTEGER, bytes INTEGER, checked INTEGER, "
                                       "started_at TEXT, completed_at TEXT, original_group_field TEXT, "
                                       "FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo(id) ON DELETE CASCADE)"_s;

const QString kCreateBatchJob = u"CREATE TABLE batch_job ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, stepsJson TEXT, "
                                "created TEXT, lastExecution TEXT, connectionName TEXT, "
                                "scheduleEnabled INTEGER DEFAULT 0, scheduleMinutes TEXT DEFAULT '', "
                                "scheduleHours TEXT DEFAULT '', scheduleDaysOfWeek TEXT DEFAULT '', "
                                "scheduleDaysOfMonth TEXT DEFAULT '', scheduleMonths TEXT DEFAULT '', "
                                "description TEXT DEFAULT '', risk TEXT DEFAULT 'MEDIUM')"_s;

const QString kCreateBatchJobHistory = u"CREATE TABLE batch_job_history ("
                                       "id INTEGER PRIMARY KEY AUTOINCREMENT, batchJobId INTEGER NOT NULL, "
                                       "startTime TEXT, endTime TEXT, elapsedTime INTEGER, status TEXT, "
                                       "stepsCompleted INTEGER, totalSteps INTEGER, failedStepId TEXT, "
                                       "errorMessage TEXT, executionLog TEXT, "
                                       "FOREIGN KEY (batchJobId) REFERENCES batch_job(id) ON DELETE CASCADE)"_s;

const QString kCreateFilterPreset = u"CREATE TABLE filter_preset ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, filterJson TEXT, "
                                    "created TEXT)"_s;

// Runs the statements in order. Those before a failure stay applied until a surrounding
// transaction is rolled back; an empty list succeeds.
DbStatus runAll(QSqlDatabase &db, const QList<std::pair<QString, QVariantList>> &statements)
{
    for (const auto &[statement, params] : statements) {
        const DbResult<int> result = sql::exec(db, statement, params);
        if (!result)
            return result.failureAs<DbDone>();
    }
    return DbDone {};
}

// A column added by a later step, only when an earlier, partial upgrade has not added it already.
struct GuardedColumn
{
    QString table;
    QString column;
    // Type and default as ALTER TABLE takes them: SQLite accepts NOT NULL here only with a
    // non-null default, and neither UNIQUE nor PRIMARY KEY.
    QString declaration;
};

// Looks for each column just before adding it, so a step can run again over a half-upgraded table.
// A missing table reads as a missing column, and the ALTER TABLE that follows then fails and
// reports it.
DbStatus addGuarded(QSqlDatabase &db, const QList<GuardedColumn> &columns)
{
    for (const GuardedColumn &c : columns) {
        if (schema::columnExists(db, c.table, c.column))
            continue;
        // Names and declarations cannot be bound, so they are joined in unquoted and must be
        // constants, as in "ALTER TABLE JobGroupInfo ADD COLUMN speed REAL DEFAULT 0.0".
        const DbResult<int> result
            = sql::exec(db, u"ALTER TABLE "_s + c.table + u" ADD COLUMN "_s + c.column + u" "_s + c.declaration);
        if (!result)
            return result.failureAs<DbDone>();
    }
    return DbDone {};
}

} // namespace

namespace schema {

QString upgradeConnectionName()
{
    // The upgrade steps store this text in job rows, so changing it affects only files upgraded
    // afterwards.
    return u"Embedded Rclone"_s;
}

QStringList initialScript()
{
    // Parent tables come before the tables that refer to them: JobGroupInfo before
    // TransferredItem, batch_job before batch_job_history.
    return { kCreateJob,      kCreateHistory,         kCreateMounts,      kCreateJobGroupInfo, kCreateTransferredItem,
             kCreateBatchJob, kCreateBatchJobHistory, kCreateFilterPreset };
}

DbStatus onConfigure(QSqlDatabase &db)
{
    return statusOf(sql::exec(db, u"PRAGMA foreign_keys = ON"_s));
}

// The version is ignored because the script makes only the current shape. The CREATE statements
// have no IF NOT EXISTS, so a table that is already there makes this fail.
DbStatus onCreate(QSqlDatabase &db, int)
{
    QList<std::pair<QString, QVariantList>> statements;
    for (const QString &statement : initialScript())
        statements.append({ statement, {} });
    return runAll(db, statements);
}

// Works in two groups: plain statements gathered by version and run together, then guarded steps
// run one at a time. A file passes through each change above its own version, so the order must
// stay ascending. The new version is neither read nor stored here.
DbStatus onUpgrade(QSqlDatabase &db, int oldVersion, int)
{
    const int old = oldVersion;
    const QString connection = upgradeConnectionName();
    QList<std::pair<QString, QVariantList>> first;
    if (old < 2) {
        first.append({ u"ALTER TABLE job ADD COLUMN anotherAddTargetList TEXT"_s, {} });
        // The added column has no default, so rows saved earlier hold null until this fills them.
        first.append({ u"UPDATE job SET anotherAddTargetList = '[]' WHERE anotherAddTargetList IS NULL"_s, {} });
    }
    if (old < 3) {
        first.append({ u"ALTER TABLE job ADD COLUMN isChildJob TEXT"_s, {} });
        first.append({ u"ALTER TABLE job ADD COLUMN parentId TEXT"_s, {} });
        first.append({ u"UPDATE job SET isChildJob = 'false' WHERE isChildJob IS NULL"_s, {} });
    }
    if (old < 4) {
        first.append({ u"ALTER TABLE job ADD COLUMN connectionName TEXT"_s, {} });
        first.append({ u"UPDATE job SET connectionName = ? WHERE connectionName IS NULL"_s, { connection } });
    }
    // Needs the connectionName column, so it stays after the step that adds it; a version 2 file
    // runs both. lower() makes the match ignore ASCII case.
    if (old < 5)
        first.append(
            { u"UPDATE job SET connectionName = ? WHERE lower(connectionName) = 'internal rclone'"_s, { connection } });
    if (old < 6) {
        first.append({ u"ALTER TABLE history ADD COLUMN executionType INTEGER DEFAULT 0"_s, {} });
        first.append({ u"ALTER TABLE history ADD COLUMN failureDetails TEXT"_s, {} });
    }
    if (old < 7)
        first.append({ kCreateMounts, {} });
    if (old < 8) {
        first.append({ kCreateJobGroupInfo, {} });
        first.append({ kCreateTransferredItem, {} });
    }
    // Equality, not "below 9": files under 8 have just received JobGroupInfo with bytes in it, and
    // adding it again would fail as a duplicate column.
    if (old == 8)
        first.append({ u"ALTER TABLE JobGroupInfo ADD COLUMN bytes INTEGER DEFAULT 0"_s, {} });
    // Has to finish before the second group, whose steps look into tables that the first may
    // create.
    const DbStatus firstDone = runAll(db, first);
    if (!firstDone)
        return firstDone;

    // Each step of the second group runs on its own; columns are guarded because some files were
    // written by builds that had added them already.
    struct Step
    {
        // The step runs for files whose version is less than this number.
        int below;
        std::function<DbStatus()> run;
    };
    // The lambdas hold db by reference, which is sound because they run before this function
    // returns. Order matters: 15 creates the batch_job table that 17 and 21 extend.
    const QList<Step> steps = {
        { 10,
          [&] {
              return addGuarded(db, { { u"JobGroupInfo"_s, u"speed"_s, u"REAL DEFAULT 0.0"_s } });
          } },
        { 11,
          [&] {
              return addGuarded(db, { { u"JobGroupInfo"_s, u"isCancelJob"_s, u"INTEGER DEFAULT 0"_s } });
          } },
        { 12,
          [&] {
              return addGuarded(db,
                                { { u"JobGroupInfo"_s, u"jobManagerJobId"_s, u"INTEGER"_s },
                                  { u"JobGroupInfo"_s, u"jobName"_s, u"TEXT"_s } });
          } },
        { 13,
          [&] {
              return addGuarded(db,
                                { { u"job"_s, u"createFolderName"_s, u"TEXT"_s },
                                  { u"job"_s, u"createFolderAutoGenerate"_s, u"INTEGER"_s } });
          } },
        { 14,
          [&] {
              return addGuarded(db, { { u"job"_s, u"renameNewName"_s, u"TEXT"_s } });
          } },
        { 15,
          [&] {
              return runAll(db, { { kCreateBatchJob, {} } });
          } },
        { 16,
          [&] {
              return runAll(db, { { kCreateBatchJobHistory, {} } });
          } },
        { 17,
          [&] {
              // A file from below 15 got these columns with the table itself, so the guards add
              // them only to files at 15 or 16.
              return addGuarded(db,
                                { { u"batch_job"_s, u"scheduleEnabled"_s, u"INTEGER DEFAULT 0"_s },
                                  { u"batch_job"_s, u"scheduleMinutes"_s, u"TEXT DEFAULT ''"_s },
                                  { u"batch_job"_s, u"scheduleHours"_s, u"TEXT DEFAULT ''"_s },
                                  { u"batch_job"_s, u"scheduleDaysOfWeek"_s, u"TEXT DEFAULT ''"_s },
                                  { u"batch_job"_s, u"scheduleDaysOfMonth"_s, u"TEXT DEFAULT ''"_s },
                                  { u"batch_job"_s, u"scheduleMonths"_s, u"TEXT DEFAULT ''"_s } });
          } },
        { 18,
          [&] {
              return runAll(db, { { kCreateFilterPreset, {} } });
          } },
        { 19,
          [&] {
              return addGuarded(
                  db, { { u"mounts"_s, u"cacheDir"_s, u"TEXT"_s }, { u"mounts"_s, u"customFlags"_s, u"TEXT"_s } });
          } },
        { 20,
          [&] {
              return addGuarded(
                  db, { { u"mounts"_s, u"mountOptJson"_s, u"TEXT"_s }, { u"mounts"_s, u"vfsOptJson"_s, u"TEXT"_s } });
          } },
        { 21,
          [&] {
              return addGuarded(db,
                                { { u"batch_job"_s, u"description"_s, u"TEXT DEFAULT ''"_s },
                                  { u"batch_job"_s, u"risk"_s, u"TEXT DEFAULT 'MEDIUM'"_s } });
          } },
    };
    for (const Step &step : steps) {
        // A file at 19 skips the steps marked 10 to 19 and runs 20 and 21.
        if (old >= step.below)
            continue;
        const DbStatus done = step.run();
        if (!done)
            return done;
    }
    return DbDone {};
}

QStringList indexScript()
{
    // Index names must begin with history_job, the prefix ensureIndexes counts by.
    QStringList statements { u"CREATE INDEX IF NOT EXISTS history_job ON history (jobId)"_s };
    const std::pair<HistoryRunOrder, QString> orders[] = {
        { HistoryRunOrder::executionType, u"executionType"_s }, { HistoryRunOrder::startTime, u"startTime"_s },
        { HistoryRunOrder::elapsedTime, u"elapsedTime"_s },     { HistoryRunOrder::status, u"status"_s },
        { HistoryRunOrder::numBytes, u"numBytes"_s },           { HistoryRunOrder::speed, u"speed"_s },
        { HistoryRunOrder::numFiles, u"numFiles"_s },
    };
    // Each entry holds the job, the value and then the id: equal values stay in stored order.
    for (const auto &[order, name] : orders)
        statements.append(u"CREATE INDEX IF NOT EXISTS history_job_"_s + name + u" ON history (jobId, "_s
                          + historyRunOrderKey(order) + u")"_s);
    return statements;
}

// Call with no transaction open: SQLite refuses a nested BEGIN, and the ROLLBACK after that
// failure would undo the caller's work.
DbStatus ensureIndexes(QSqlDatabase &db)
{
    QSqlQuery present(db);
    const DbStatus listed = sql::query(
        present, u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'history_job%'"_s);
    if (!listed)
        return listed;
    const QStringList statements = indexScript();
    // Only the number is compared. With eight statements, finding eight ends here; finding three
    // runs all eight, and IF NOT EXISTS passes over those present.
    if (present.next() && present.value(0).toInt() >= statements.size())
        return DbDone {};
    // Ends the SELECT, so that its read does not stay open into the transaction.
    present.finish();
    // One transaction: a long history is sorted into all of them at once, and an interrupted opening
    // leaves none half made.
    QList<std::pair<QString, QVariantList>> all { { u"BEGIN IMMEDIATE"_s, {} } };
    for (const QString &statement : statements)
        all.append({ statement, {} });
    all.append({ u"COMMIT"_s, {} });
    const DbStatus done = runAll(db, all);
    // A failure anywhere in the list skips COMMIT. The result of ROLLBACK is dropped so that the
    // caller sees the first error.
    if (!done)
        sql::exec(db, u"ROLLBACK"_s);
    return done;
}

DbStatus ensureColumns(QSqlDatabase &db)
{
    // Entries must be nullable and also stand in the table's CREATE text, so new files start with
    // them.
    const QList<GuardedColumn> added { { u"JobGroupInfo"_s, u"errorMessage"_s, u"TEXT"_s } };
    // This first look takes no write lock, so opening a complete file does not wait for other
    // writers.
    if (std::all_of(added.cbegin(), added.cend(),
                    [&db](const GuardedColumn &c) { return schema::columnExists(db, c.table, c.column); }))
        return DbDone {};
    // Another window process may add them at the same moment: look again under the write lock.
    const DbResult<int> begun = sql::exec(db, u"BEGIN IMMEDIATE"_s);
    // Nothing has begun, so there is nothing to roll back.
    if (!begun)
        return begun.failureAs<DbDone>();
    // addGuarded repeats the column check, now with other writers shut out.
    const DbStatus done = addGuarded(db, added);
    if (!done) {
        sql::exec(db, u"ROLLBACK"_s);
        return done;
    }
    const DbResult<int> committed = sql::exec(db, u"COMMIT"_s);
    // A COMMIT that fails because the file is busy leaves the transaction open, so it is closed
    // here.
    if (!committed) {
        sql::exec(db, u"ROLLBACK"_s);
        return committed.failureAs<DbDone>();
    }
    return DbDone {};
}

bool columnExists(QSqlDatabase &db, const QString &table, const QString &column)
{
    // The table name is one of the layer's own constants; PRAGMA arguments cannot be bound.
    QSqlQuery q(db);
    if (!sql::query(q, u"PRAGMA table_info("_s + table + u")"_s))
        return false;
    // table_info gives one row per column and no rows for an unknown table, so a missing table
    // ends in false.
    while (q.next()) {
        if (q.value(u"name"_s).toString() == column)
            return true;
    }
    return false;
}

} // namespace schema
