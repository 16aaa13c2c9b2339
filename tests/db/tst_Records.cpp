/*
 * Tests the record classes over the database: how stored values become typed fields, how whole
 * records survive a write and a read, and what the queries of each class select, order and return
 * on failure. A record tells an unset field from one set to null, and many checks rest on that
 * difference, since writes leave unset fields alone. Rows are laid down with raw SQL through
 * execAll where a record would not produce them, and then read through the class under test. The
 * classes differ in how they report trouble: some return a result holding an error, while others
 * give -1 or an empty list.
 */
#include "db/BatchJobHistory.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/FilterPreset.h"
#include "db/History.h"
#include "db/Job.h"
#include "db/Mount.h"
#include "db/Sql.h"
#include "support/DbTestEnv.h"

#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives every field a value of its type, distinct per field.
template<typename R> R filledRecord()
{
    // Index 0 is skipped because the database assigns the row id on insert; callers copy it into
    // the record before they compare.
    R record;
    for (const FieldSpec &field : record.fields()) {
        if (field.index == 0)
            continue;
        switch (field.type) {
        case FieldType::Integer:
            // Distinct per column, so two swapped columns would show: index 1 gives 1007 and index
            // 2 gives 2007. everyClassRoundTrips depends on the 1007.
            record.setValue(field.index, qint64(field.index * 1000 + 7));
            break;
        case FieldType::Real:
            // A quarter has an exact binary form, so the value read back can be compared for
            // equality.
            record.setValue(field.index, field.index + 0.25);
            break;
        case FieldType::Boolean:
            record.setValue(field.index, field.index % 2 == 0);
            break;
        case FieldType::Text:
            // The quotes and the SQL fragment would break a statement that pasted values into its
            // text, and the accented letter checks the encoding. The column name in front keeps
            // the texts distinct.
            record.setValue(field.index, QString(QString::fromLatin1(field.name) + u" \u00e9'\"; DROP TABLE job;--"_s));
            break;
        }
    }
    return record;
}

// Reduces a query result to its one row. A timeout, an error, no rows or several rows all give
// nullopt, so comparing with the expected record covers each of those cases as well.
template<typename R> std::optional<R> only(const std::optional<DbResult<QList<R>>> &result)
{
    if (!result || !result->ok() || result->value().size() != 1)
        return std::nullopt;
    return result->value().first();
}

DbStatus execAll(const QStringList &statements)
{
    // Runs the statements in order on one connection and stops at the first that fails, handing
    // back that statement's error.
    std::function<DbStatus(QSqlDatabase &)> fn = [statements](QSqlDatabase &db) -> DbStatus {
        for (const QString &s : statements) {
            const auto r = sql::exec(db, s);
            if (!r)
                return statusOf(r);
        }
        return DbDone {};
    };
    const auto result = runTask(onDatabase<DbDone>(fn));
    // A task that did not finish becomes an ordinary failure, so callers have a single status to
    // check.
    return result ? *result : DbStatus::failure(u"timed out"_s);
}

template<typename R> QList<R> readAll(const QString &table)
{
    // The table name is joined into the text because SQL takes bound parameters for values only,
    // not for names. The names come from the tests themselves.
    std::function<DbResult<QList<R>>(QSqlDatabase &)> fn
        = [table](QSqlDatabase &db) { return recordsql::select<R>(db, u"SELECT * FROM "_s + table); };
    const auto result = runTask(onDatabase<QList<R>>(fn));
    return result && result->ok() ? result->value() : QList<R>();
}

// The set flag and value of the named field of the first row, as the record class reads it.
template<typename R> std::pair<bool, QVariant> firstField(const QString &table, const QString &column)
{
    // Reads the first row only, so a test has to make sure that its own row is the first in the
    // table.
    const QList<R> rows = readAll<R>(table);
    if (rows.isEmpty())
        return { false, u"no row"_s };
    for (const FieldSpec &field : rows.first().fields()) {
        // The flag carries the distinction the tests are after: a stored NULL is set and holds a
        // null value, while a stored value that cannot be converted leaves the field unset.
        if (QString::fromLatin1(field.name) == column)
            return { rows.first().isSet(field.index), rows.first().value(field.index) };
    }
    return { false, u"no field"_s };
}

// Builds the date in local time, which suits the stored start times, as those carry no zone.
QDateTime at(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

} // namespace

class tst_Records : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbTestEnv> m_env;
    int m_case = 0;

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<DbTestEnv>(); }
    // Qt Test calls this before each data row too, so rows can insert the same fixed ids without
    // clashing.
    void init() { QVERIFY(m_env->openFresh(u"case"_s + QString::number(++m_case))); }
    void cleanupTestCase()
    {
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    void conversionRules_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("expected"); // invalid: does not convert

        const int I = int(FieldType::Integer), R = int(FieldType::Real), T = int(FieldType::Text),
                  B = int(FieldType::Boolean);
        QTest::newRow("int from text") << QVariant(u"12"_s) << I << QVariant(qint64(12));
        // Text that holds a fraction is read as a number first and then rounded, so "2.5" gives 3.
        QTest::newRow("int from number text") << QVariant(u"2.5"_s) << I << QVariant(qint64(3));
        QTest::newRow("int from real half away") << QVariant(2.5) << I << QVariant(qint64(3));
        // Halves round away from zero: -2.5 becomes -3, where rounding up or to the even neighbour
        // would give -2.
        QTest::newRow("int from negative half") << QVariant(-2.5) << I << QVariant(qint64(-3));
        QTest::newRow("int from bool") << QVariant(true) << I << QVariant(qint64(1));
        // Empty text does not count as zero; it fails to convert, like a word.
        QTest::newRow("int from empty text") << QVariant(u""_s) << I << QVariant();
        QTest::newRow("int from word") << QVariant(u"twelve"_s) << I << QVariant();
        QTest::newRow("real from int") << QVariant(qint64(4)) << R << QVariant(4.0);
        QTest::newRow("real from text") << QVariant(u"2.5"_s) << R << QVariant(2.5);
        QTest::newRow("real from bool") << QVariant(false) << R << QVariant(0.0);
        QTest::newRow("real from word") << QVariant(u"fast"_s) << R << QVariant();
        QTest::newRow("text from int") << QVariant(qint64(12)) << T << QVariant(u"12"_s);
        QTest::newRow("text from real") << QVariant(2.5) << T << QVariant(u"2.5"_s);
        QTest::newRow("bool from true") << QVariant(u"true"_s) << B << QVariant(true);
        QTest::newRow("bool from false") << QVariant(u"false"_s) << B << QVariant(false);
        QTest::newRow("bool from text 1") << QVariant(u"1"_s) << B << QVariant(true);
        QTest::newRow("bool from text 0") << QVariant(u"0"_s) << B << QVariant(false);
        // A number other than zero is true, so 2 gives true and not only 1.
        QTest::newRow("bool from int 2") << QVariant(qint64(2)) << B << QVariant(true);
        QTest::newRow("bool from real 0") << QVariant(0.0) << B << QVariant(false);
        // Of words, "true" and "false" are understood; "yes" does not convert, and the field is
        // left without a value instead of falling back to false.
        QTest::newRow("bool from word") << QVariant(u"yes"_s) << B << QVariant();
    }

    void conversionRules()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> converted = Record::convert(stored, FieldType(type));
        // The table uses an invalid QVariant for "does not convert", so validity on one side has
        // to match presence on the other.
        QCOMPARE(converted.has_value(), expected.isValid());
        if (converted) {
            // The type is compared separately because QVariant counts equal numbers of different
            // types as equal: an integer 3 and a real 3.0 would pass the next line.
            QCOMPARE(converted->typeId(), expected.typeId());
            QCOMPARE(*converted, expected);
        }
    }

    // Stored values as every record class reads them back from its table.
    void rowsConvertToFieldTypes_data()
    {
        QTest::addColumn<QString>("recordClass");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QVariant>("expected");

        // SQLite keeps 2.5 as a real even in an integer column, since it cannot be made an integer
        // without loss. The rounding to 3 therefore happens when the record is read.
        QTest::newRow("Job real into integer")
            << u"Job"_s << u"INSERT INTO job (type) VALUES (2.5)"_s << u"type"_s << true << QVariant(qint64(3));
        // SQLite likewise leaves a word in an integer column as text. The record declares this
        // field as text, so the word arrives unchanged and not as a flag.
        QTest::newRow("Job text kept in integer column")
            << u"Job"_s << u"INSERT INTO job (createFolderAutoGenerate) VALUES ('true')"_s
            << u"createFolderAutoGenerate"_s << true << QVariant(u"true"_s);
        // The insert does not mention isChildJob, so the column is NULL. A row read from the table
        // marks it as set to null, not as unset.
        QTest::newRow("Job NULL is a set null")
            << u"Job"_s << u"INSERT INTO job (title) VALUES ('x')"_s << u"isChildJob"_s << true << QVariant();
        // A word cannot become an integer, so the field stays unset, while the row itself is still
        // read.
        QTest::newRow("History word into integer")
            << u"History"_s << u"INSERT INTO history (elapsedTime) VALUES ('abc')"_s << u"elapsedTime"_s << false
            << QVariant();
        QTest::newRow("History text number into integer")
            << u"History"_s << u"INSERT INTO history (jobId) VALUES ('12')"_s << u"jobId"_s << true
            << QVariant(qint64(12));
        // Mount declares its flags as integers, so 'true' does not convert here, although the same
        // word does for the boolean fields of DbJobGroupInfo below.
        QTest::newRow("Mount word into flag") << u"Mount"_s << u"INSERT INTO mounts (networkMode) VALUES ('true')"_s
                                              << u"networkMode"_s << false << QVariant();
        // A consequence of integer flags: 0.5 is rounded away from zero and reads as 1.
        QTest::newRow("Mount real into flag") << u"Mount"_s << u"INSERT INTO mounts (readOnly) VALUES (0.5)"_s
                                              << u"readOnly"_s << true << QVariant(qint64(1));
        QTest::newRow("FilterPreset number into text")
            << u"FilterPreset"_s << u"INSERT INTO filter_preset (name, filterJson) VALUES ('p', 12)"_s
            << u"filterJson"_s << true << QVariant(u"12"_s);
        QTest::newRow("BatchJobHistory word into integer")
            << u"BatchJobHistory"_s << u"INSERT INTO batch_job_history (batchJobId, stepsCompleted) VALUES (1, 'x')"_s
            << u"stepsCompleted"_s << false << QVariant();
        // A boolean field accepts the word as well as a number, and the expected value is a real
        // bool.
        QTest::newRow("DbJobGroupInfo 'true' flag")
            << u"DbJobGroupInfo"_s
            << u"INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime, visible) VALUES ('s', 'g', 't', "
               "'true')"_s
            << u"visible"_s << true << QVariant(true);
        QTest::newRow("DbJobGroupInfo '0' flag")
            << u"DbJobGroupInfo"_s
            << u"INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime, isCancelJob) VALUES ('s', 'g', "
               "'t', '0')"_s
            << u"isCancelJob"_s << true << QVariant(false);
        // The word is neither a number nor one of the two known words. The field is left unset, so
        // a reader can tell this from a stored false.
        QTest::newRow("DbJobGroupInfo unparseable flag")
            << u"DbJobGroupInfo"_s
            << u"INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime, visible) VALUES ('s', 'g', 't', "
               "'maybe')"_s
            << u"visible"_s << false << QVariant();
        QTest::newRow("DbJobGroupInfo word into real")
            << u"DbJobGroupInfo"_s
            << u"INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime, speed) VALUES ('s', 'g', 't', "
               "'fast')"_s
            << u"speed"_s << false << QVariant();
        QTest::newRow("DbTransferredItem '1' flag")
            << u"DbTransferredItem"_s << u"INSERT INTO TransferredItem (jobGroupInfoId, checked) VALUES (1, '1')"_s
            << u"checked"_s << true << QVariant(true);
        QTest::newRow("DbTransferredItem 'false' flag")
            << u"DbTransferredItem"_s << u"INSERT INTO TransferredItem (jobGroupInfoId, checked) VALUES (1, 'false')"_s
            << u"checked"_s << true << QVariant(false);
    }

    void rowsConvertToFieldTypes()
    {
        QFETCH(QString, recordClass);
        QFETCH(QString, insert);
        QFETCH(QString, column);
        QFETCH(bool, set);
        QFETCH(QVariant, expected);

        // Some of the inserts name batch job 1 or job group 1 as their parent, and the foreign
        // keys need those rows to exist first.
        const DbStatus parents
            = execAll({ u"INSERT INTO batch_job (id, title) VALUES (1, 'b')"_s,
                        u"INSERT INTO JobGroupInfo (id, sessionId, jobGroupIdString, startTime) VALUES (1, 's', "
                        "'parent', 't')"_s });
        QVERIFY2(parents.ok(), qPrintable(parents.error()));
        // firstField looks at the first row, which would be the parent just inserted. It is
        // removed when the group table itself is being tested.
        if (recordClass == u"DbJobGroupInfo"_s)
            QVERIFY(execAll({ u"DELETE FROM JobGroupInfo"_s }).ok());
        const DbStatus inserted = execAll({ insert });
        QVERIFY2(inserted.ok(), qPrintable(inserted.error()));

        std::pair<bool, QVariant> field;
        // The record class is a template argument and cannot come out of a data table, so its name
        // is matched by hand. A new class needs a branch here; an unmatched name falls through to
        // DbTransferredItem.
        if (recordClass == u"Job"_s)
            field = firstField<Job>(u"job"_s, column);
        else if (recordClass == u"History"_s)
            field = firstField<History>(u"history"_s, column);
        else if (recordClass == u"Mount"_s)
            field = firstField<Mount>(u"mounts"_s, column);
        else if (recordClass == u"FilterPreset"_s)
            field = firstField<FilterPreset>(u"filter_preset"_s, column);
        else if (recordClass == u"BatchJobHistory"_s)
            field = firstField<BatchJobHistory>(u"batch_job_history"_s, column);
        else if (recordClass == u"DbJobGroupInfo"_s)
            field = firstField<DbJobGroupInfo>(u"JobGroupInfo"_s, column);
        else
            field = firstField<DbTransferredItem>(u"TransferredItem"_s, column);
        QCOMPARE(field.first, set);
        // An unset field has no value worth comparing, so the flag alone decides for those rows.
        if (set)
            QCOMPARE(field.second, expected);
    }

    void everyClassRoundTrips()
    {
        // filledRecord gives batchJobId, the field at index 1, the value 1 * 1000 + 7. The batch
        // job with that id has to exist before the run is inserted.
        QVERIFY(execAll({ u"INSERT INTO batch_job (id, title) VALUES (1007, 'b')"_s }).ok());

        Job job = filledRecord<Job>();
        const auto jobId = runTask(Job::insert(job));
        QVERIFY(jobId && jobId->ok());
        // The record was filled without an id. Once it has the one the insert returned, the whole
        // record can be compared with what is read back.
        job.set(Job::id, jobId->value());
        const auto jobs = runTask(Job::getAll());
        QCOMPARE(only(jobs), std::optional<Job>(job));

        History history = filledRecord<History>();
        const auto historyId = runTask(History::insert(history));
        // History, Mount and BatchJobHistory return a bare number from insert, with -1 for a
        // failure, so the check is for a positive one.
        QVERIFY(historyId && *historyId > 0);
        history.set(History::id, *historyId);
        QCOMPARE(only(runTask(History::getAll())), std::optional<History>(history));

        Mount mount = filledRecord<Mount>();
        const auto mountId = runTask(Mount::insert(mount));
        QVERIFY(mountId && *mountId > 0);
        mount.set(Mount::id, *mountId);
        // Mount hands back a plain list with no error part, so only() does not fit and the size is
        // checked here.
        const auto mounts = runTask(Mount::getAll());
        QVERIFY(mounts && mounts->size() == 1);
        QCOMPARE(mounts->first(), mount);

        FilterPreset preset = filledRecord<FilterPreset>();
        const auto presetId = runTask(FilterPreset::insert(preset));
        QVERIFY(presetId && presetId->ok());
        preset.set(FilterPreset::id, presetId->value());
        QCOMPARE(only(runTask(FilterPreset::getAll())), std::optional<FilterPreset>(preset));

        BatchJobHistory run = filledRecord<BatchJobHistory>();
        QCOMPARE(run.get(BatchJobHistory::batchJobId), std::optional<qint64>(1007));
        const auto runId = runTask(BatchJobHistory::insert(run));
        QVERIFY(runId && *runId > 0);
        run.set(BatchJobHistory::id, *runId);
        QCOMPARE(only(runTask(BatchJobHistory::getHistoryOfBatchJob(1007))), std::optional<BatchJobHistory>(run));

        DbJobGroupInfo group = filledRecord<DbJobGroupInfo>();
        const auto groupId = runTask(DbJobGroupInfo::insert(group));
        QVERIFY(groupId && groupId->ok());
        group.set(DbJobGroupInfo::id, groupId->value());
        QCOMPARE(only(runTask(DbJobGroupInfo::getAll())), std::optional<DbJobGroupInfo>(group));

        DbTransferredItem item = filledRecord<DbTransferredItem>();
        // The generated parent number belongs to no group, so it is replaced by the group saved
        // just above.
        item.set(DbTransferredItem::jobGroupInfoId, groupId->value());
        const auto itemId = runTask(DbTransferredItem::insert(item));
        QVERIFY(itemId && itemId->ok());
        item.set(DbTransferredItem::id, itemId->value());
        QCOMPARE(only(runTask(group.getTransferredItems())), std::optional<DbTransferredItem>(item));
    }

    void onlySetFieldsAreWritten()
    {
        Job job;
        job.set(Job::title, u"Nightly"_s);
        job.set(Job::dstPath, u"backup"_s);
        const auto id = runTask(Job::insert(job));
        QVERIFY(id && id->ok());

        Job change;
        change.set(Job::id, id->value());
        change.set(Job::title, u"Renamed"_s);
        // The update carries three kinds of field: title with a new value, dstPath set to null on
        // purpose, and the rest unset. Only the first two may change the row.
        change.setNull(Job::dstPath);
        QVERIFY(runTask(Job::update(change))->ok());

        const auto stored = runTask(Job::get(id->value()));
        QVERIFY(stored && stored->ok());
        QCOMPARE(stored->value().get(Job::title), std::optional<QString>(u"Renamed"_s));
        // The column was cleared, so it reads as set to null. If the null had been dropped from
        // the update, "backup" would still be there.
        QVERIFY(stored->value().isSet(Job::dstPath) && stored->value().isNull(Job::dstPath));

        // A group written without its visible flag keeps the column's default.
        DbJobGroupInfo group;
        group.set(DbJobGroupInfo::sessionId, u"s"_s);
        group.set(DbJobGroupInfo::jobGroupIdString, u"job/1"_s);
        group.set(DbJobGroupInfo::startTime, u"2026-01-15T10:00:00.000"_s);
        QVERIFY(runTask(DbJobGroupInfo::insert(group))->ok());
        const auto groups = runTask(DbJobGroupInfo::getAll());
        // Both flags were left out of the insert, so the defaults of the table apply: visible is
        // true and isCancelJob is false.
        QCOMPARE(groups->value().first().get(DbJobGroupInfo::visible), std::optional<bool>(true));
        QCOMPARE(groups->value().first().get(DbJobGroupInfo::isCancelJob), std::optional<bool>(false));
    }

    void jobQueries()
    {
        // Each row tests one condition for the children of job 7. Jobs 3 and 5 qualify; 6 is not
        // marked as a child; 8 belongs to parent 17, which a loose text match on 7 would catch.
        // Parent ids and the child flag are stored as text.
        QVERIFY(execAll({ u"INSERT INTO job (id, title, isChildJob, parentId, connectionName, anotherAddTargetList) "
                          "VALUES (3, 'Three', 'true', '7', 'A', '[]'), (5, 'Five', 'true', '7', 'A', '[]'), "
                          "(6, 'Six', 'false', '7', 'B', '[]'), (8, 'Eight', 'true', '17', 'A', '[]'), "
                          "(7, 'Parent', 'false', NULL, 'A', '[5, 3]')"_s })
                    .ok());

        QCOMPARE(runTask(Job::isJobNameUnique(u"Five"_s))->value(), false);
        // Names are compared with their case, so "five" is free although "Five" is taken.
        QCOMPARE(runTask(Job::isJobNameUnique(u"five"_s))->value(), true);
        // The second argument leaves one job out of the comparison, so job 5 may keep its own
        // name. For job 3 the same name is still taken.
        QCOMPARE(runTask(Job::isJobNameUnique(u"Five"_s, 5))->value(), true);
        QCOMPARE(runTask(Job::isJobNameUnique(u"Five"_s, 3))->value(), false);
        // The text is taken as a plain name. If it were pasted into the statement, the condition
        // would match each row and the name would seem taken.
        QCOMPARE(runTask(Job::isJobNameUnique(u"x' OR '1'='1"_s))->value(), true);

        // Asking for a job that does not exist succeeds and gives a record without an id, so
        // callers have to test the id and not just the result.
        const auto missing = runTask(Job::get(99));
        QVERIFY(missing && missing->ok());
        QVERIFY(!missing->value().get(Job::id));

        const auto parent = runTask(Job::get(7))->value();
        const auto children = runTask(Job::getChildJobs(parent));
        QVERIFY(children && children->ok());
        QCOMPARE(children->value().size(), 2);
        // Children follow the parent's list, which is [5, 3], and not the order of their ids.
        QCOMPARE(children->value().at(0).get(Job::title), std::optional<QString>(u"Five"_s));
        QCOMPARE(children->value().at(1).get(Job::title), std::optional<QString>(u"Three"_s));
        // Job 3 has an empty list, and the line below passes no job at all; both mean no children
        // and neither is an error.
        QVERIFY(runTask(Job::getChildJobs(runTask(Job::get(3))->value()))->value().isEmpty());
        QVERIFY(runTask(Job::getChildJobs(std::nullopt))->value().isEmpty());
        Job odd = parent;
        // One entry that is not a number empties the whole result, even though job 3 in the same
        // list is a real child. The call still succeeds.
        odd.set(Job::anotherAddTargetList, u"[3, \"x\"]"_s);
        const auto oddChildren = runTask(Job::getChildJobs(odd));
        QVERIFY(oddChildren && oddChildren->ok() && oddChildren->value().isEmpty());
        // Valid JSON that is not an array is a failure, unlike an array with a bad entry.
        odd.set(Job::anotherAddTargetList, u"{\"not\": \"a list\"}"_s);
        QVERIFY(!runTask(Job::getChildJobs(odd))->ok());

        // The job comes first and its new parent second. The parent is stored as text, hence "6".
        QVERIFY(runTask(Job::updateParentId(8, 6))->ok());
        QCOMPARE(runTask(Job::get(8))->value().get(Job::parentId), std::optional<QString>(u"6"_s));
        // Jobs 3, 5, 7 and 8 move from connection A to C and are then deleted by that name. Job 6
        // on connection B is the one left.
        QVERIFY(runTask(Job::updateConnectionName(u"A"_s, u"C"_s))->ok());
        QCOMPARE(runTask(Job::get(8))->value().get(Job::connectionName), std::optional<QString>(u"C"_s));
        QVERIFY(runTask(Job::deleteJobByConnectionName(u"C"_s))->ok());
        QCOMPARE(runTask(Job::getAll())->value().size(), 1);
    }

    // Callers take the child list as it comes: a database that cannot be opened reads as no children
    // and a line on standard output, not as a failure.
    void childJobsWhenTheDatabaseDoesNotOpen()
    {
        // The parent is built in memory because the database is about to become unreachable. An id
        // and a child list are enough for the call to go looking for children.
        Job parent;
        parent.set(Job::id, 7);
        parent.set(Job::anotherAddTargetList, u"[5, 3]"_s);
        // The connection is closed before the folder changes, so that the next query has to open
        // the database at the new place.
        DbTestEnv::closeDatabase();
        const QString folder = m_env->home().createDir(u"unopenable"_s);
        // A directory stands where the database file should be, and SQLite cannot open a directory
        // as a database.
        QVERIFY(QDir().mkpath(QDir(folder).filePath(u"vantrel.db"_s)));
        m_env->folderPreference() = folder;

        TestDir out;
        const QString outFile = out.filePath(u"stdout.txt"_s);
        // Output still waiting in the buffer belongs to the real standard output, so it is pushed
        // out before the descriptor is switched.
        std::fflush(stdout);
        // Keeps a second descriptor for the real output. The switch is made on descriptors and not
        // on a stream, so it catches the line whichever output layer of the process prints it.
        const int saved = ::dup(STDOUT_FILENO);
        const int file = ::open(QFile::encodeName(outFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Checked before the switch. From there until standard output is restored no check may
        // return early, or the rest of the test run would print into the file.
        QVERIFY(saved >= 0 && file >= 0);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
        const auto children = runTask(Job::getChildJobs(parent));
        // Flushed while the file is still in place; otherwise a buffered line would reach the real
        // output after the switch back, and the file would be empty.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);

        // The checks wait until here, with standard output restored, so that a failure message is
        // visible.
        QVERIFY(children);
        QVERIFY2(children->ok(), qPrintable(children->error()));
        QVERIFY(children->value().isEmpty());
        QVERIFY2(out.readFile(u"stdout.txt"_s).startsWith("Error fetching child jobs: "),
                 out.readFile(u"stdout.txt"_s).constData());

        // A list that is not a JSON array still fails, before the database is asked.
        parent.set(Job::anotherAddTargetList, u"{}"_s);
        const auto notAList = runTask(Job::getChildJobs(parent));
        QVERIFY(notAList && !notAList->ok());
    }

    void jobJsonHasEveryKeyInOrder()
    {
        Job job;
        job.set(Job::id, 4);
        job.set(Job::title, u"T"_s);
        job.set(Job::isChildJob, u"false"_s);
        // ordered_json keeps keys in the order they were added, which makes comparing the exact
        // text meaningful. Unset fields appear as null, and isChildJob is the string "false", not
        // a JSON boolean.
        const nlohmann::ordered_json json = job.toJson();
        QCOMPARE(QString::fromStdString(json.dump()),
                 u"{\"id\":4,\"title\":\"T\",\"type\":null,\"lastUpdated\":null,\"lastExecution\":null,"
                 "\"created\":null,\"srcRemote\":null,\"srcPath\":null,\"dstRemote\":null,\"dstPath\":null,"
                 "\"configJson\":null,\"anotherAddTargetList\":null,\"createFolderName\":null,"
                 "\"createFolderAutoGenerate\":null,\"renameNewName\":null,\"isChildJob\":\"false\","
                 "\"parentId\":null,\"connectionName\":null}"_s);
    }

    void historyQueries()
    {
        // A job that has never run gives a successful result whose record has no id, in the same
        // way as Job::get.
        const auto none = runTask(History::getLatestHistoryOfJob(1));
        QVERIFY(none && none->ok());
        QVERIFY(!none->value().get(History::id));

        QVERIFY(execAll({ u"INSERT INTO history (id, jobId, startTime, status) VALUES "
                          "(1, 1, '1999-12-31T23:00:00.000', 'completed'), "
                          "(2, 1, '2024-06-01T10:00:00.000', 'running'), "
                          "(3, 1, '2024-06-02T10:00:00.000', 'error'), "
                          "(4, 2, '2024-06-01T12:00:00.000', 'unknown'), "
                          "(5, 1, NULL, 'running')"_s })
                    .ok());
        // The latest run is the one with the highest id. Run 5 wins although it has no start time,
        // so start times do not decide.
        QCOMPARE(runTask(History::getLatestHistoryOfJob(1))->value().get(History::id), std::optional<qint64>(5));

        auto ids = [](const std::optional<DbResult<QList<History>>> &result) {
            QList<qint64> list;
            for (const History &h : result->value())
                list << h.get(History::id, 0);
            // Sorted so that the comparisons below test which runs are selected and not the order
            // in which they arrive.
            std::sort(list.begin(), list.end());
            return list;
        };
        // With neither bound the query does not filter by date, so run 5, which has no start time,
        // is included. Once a bound is given it drops out.
        QCOMPARE(ids(runTask(History::getHistoryOfJobWithDateRange(1, std::nullopt, std::nullopt))),
                 (QList<qint64> { 1, 2, 3, 5 }));
        // An end without a start does not reach back without limit: run 1 from 1999 is missing
        // here. It is found two checks further down, where the start is given as 1990.
        QCOMPARE(ids(runTask(History::getHistoryOfJobWithDateRange(1, std::nullopt, at(2024, 6, 1, 12)))),
                 (QList<qint64> { 2 }));
        // The start is inclusive, since run 2 began at exactly 10:00 on that day.
        QCOMPARE(ids(runTask(History::getHistoryOfJobWithDateRange(1, at(2024, 6, 1, 10), std::nullopt))),
                 (QList<qint64> { 2, 3 }));
        QCOMPARE(ids(runTask(History::getHistoryOfJobWithDateRange(1, at(1990, 1, 1), at(2000, 1, 1)))),
                 (QList<qint64> { 1 }));

        // Runs 2 and 5 of job 1 are marked as running. The one run of job 2 is "unknown", which
        // does not count.
        QCOMPARE(runTask(History::isJobRunning(1))->value(), true);
        QCOMPARE(runTask(History::isJobRunning(2))->value(), false);
        // Turns "running" into "unknown" and leaves finished runs as they are: runs 2 and 5 join
        // run 4, while "completed" and "error" remain.
        QVERIFY(runTask(History::resetAllJobStatuses())->ok());
        QStringList statuses;
        const auto all = runTask(History::getAll());
        for (const History &h : all->value())
            statuses << h.get(History::status, QString());
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QStringList { u"completed"_s, u"error"_s, u"unknown"_s, u"unknown"_s, u"unknown"_s }));
        QCOMPARE(runTask(History::isJobRunning(1))->value(), false);

        QVERIFY(runTask(History::deleteAll(1))->ok());
        QVERIFY(runTask(History::getHistoryOfJob(1))->value().isEmpty());

        History broken;
        // Text in the integer id makes the insert fail, and the failure comes back as -1 inside a
        // finished task.
        broken.setValue(History::id.index, u"not a number"_s);
        QCOMPARE(runTask(History::insert(broken)), std::optional<qint64>(-1));
    }

    // A run's stored status and execution type as the codes read them, and the text each code writes back:
    // the four words the runner writes go both ways unchanged; any other text, a near miss among them, and
    // a missing value read as unrecognised and write nothing. A missing execution type (the column came
    // later) is manual.
    void historyCodesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("storedStatus"); // invalid: NULL
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QVariant>("storedExecution"); // invalid: NULL
        QTest::addColumn<int>("execution");
        QTest::addColumn<qint64>("writtenExecution");

        const int manual = int(RunExecution::manual), scheduled = int(RunExecution::scheduled);
        QTest::newRow("running, manual") << QVariant(u"running"_s) << int(RunStatus::running) << u"running"_s
                                         << QVariant(qint64(0)) << manual << qint64(0);
        QTest::newRow("completed, scheduled") << QVariant(u"completed"_s) << int(RunStatus::completed) << u"completed"_s
                                              << QVariant(qint64(1)) << scheduled << qint64(1);
        // A missing execution type does not stay missing: it reads as manual and is written back
        // as 0.
        QTest::newRow("error, no execution type")
            << QVariant(u"error"_s) << int(RunStatus::error) << u"error"_s << QVariant() << manual << qint64(0);
        QTest::newRow("unknown") << QVariant(u"unknown"_s) << int(RunStatus::unknown) << u"unknown"_s
                                 << QVariant(qint64(0)) << manual << qint64(0);
        QTest::newRow("a text the runner never writes") << QVariant(u"success"_s) << int(RunStatus::unrecognised)
                                                        << QString() << QVariant(qint64(1)) << scheduled << qint64(1);
        QTest::newRow("capitalised") << QVariant(u"Completed"_s) << int(RunStatus::unrecognised) << QString()
                                     << QVariant(qint64(0)) << manual << qint64(0);
        QTest::newRow("empty text") << QVariant(u""_s) << int(RunStatus::unrecognised) << QString()
                                    << QVariant(qint64(0)) << manual << qint64(0);
        QTest::newRow("NULL status and execution type")
            << QVariant() << int(RunStatus::unrecognised) << QString() << QVariant() << manual << qint64(0);
    }
    void historyCodesRoundTrip()
    {
        QFETCH(QVariant, storedStatus);
        QFETCH(int, status);
        QFETCH(QString, written);
        QFETCH(QVariant, storedExecution);
        QFETCH(int, execution);
        QFETCH(qint64, writtenExecution);
        // Through a stored row, as the history reads it.
        QVERIFY(execAll({ u"INSERT INTO history (id, jobId) VALUES (1, 1)"_s }).ok());
        // The row is read first and then altered through the untyped setter, so NULL and texts
        // with no matching code can be stored. The double unwrapping assumes the row exists, as
        // the insert above made sure.
        History row = *runTask(History::getHistory(1))->value();
        row.setValue(History::status.index, storedStatus);
        row.setValue(History::executionType.index, storedExecution);
        QVERIFY(runTask(History::update(row))->ok());
        const History read = *runTask(History::getHistory(1))->value();
        const RunStatus readStatus = runStatusOf(read.get(History::status));
        QCOMPARE(int(readStatus), status);
        // The unrecognised status has no word of its own and gives an empty string, so the
        // original text cannot be recovered from the code.
        QCOMPARE(storedRunStatus(readStatus), written);
        const RunExecution readExecution = runExecutionOf(read.get(History::executionType));
        QCOMPARE(int(readExecution), execution);
        QCOMPARE(storedRunExecution(readExecution), writtenExecution);
    }

    void mountOperations()
    {
        Mount mount;
        // An explicit null here does not reach the table: the insert puts "configured" in its
        // place, as the check below shows. networkMode, which was not set at all, reads as 0.
        mount.setNull(Mount::status);
        mount.set(Mount::rcloneInfo, u"http://127.0.0.1:5582_(linux)"_s);
        mount.set(Mount::remoteName, u"gdrive"_s);
        mount.set(Mount::remotePath, u"/"_s);
        mount.set(Mount::mountPoint, u"/mnt/g"_s);
        mount.set(Mount::lastError, u"old failure"_s);
        const qint64 id = runTask(Mount::insert(mount)).value_or(-1);
        QVERIFY(id > 0);
        QCOMPARE(runTask(Mount::getMount(id))->value().get(Mount::status), std::optional<QString>(u"configured"_s));
        QCOMPARE(runTask(Mount::getMount(id))->value().get(Mount::networkMode), std::optional<qint64>(0));

        // All four parts are given as they were stored. The next lookup differs only in the
        // address of the rclone instance and finds nothing, so equal mounts on two instances stay
        // apart.
        QVERIFY(runTask(Mount::findByMountConfig(u"http://127.0.0.1:5582_(linux)"_s, u"gdrive"_s, u"/"_s, u"/mnt/g"_s))
                    ->has_value());
        QVERIFY(!runTask(Mount::findByMountConfig(u"http://10.0.0.2:5572_(linux)"_s, u"gdrive"_s, u"/"_s, u"/mnt/g"_s))
                     ->has_value());

        // Without a message the earlier error text is kept, so a bare status change does not erase
        // the reason. The next call passes a message and replaces it.
        runTask(Mount::updateStatus(id, u"error"_s));
        QCOMPARE(runTask(Mount::getMount(id))->value().get(Mount::lastError), std::optional<QString>(u"old failure"_s));
        runTask(Mount::updateStatus(id, u"error"_s, u"Mount command failed"_s));
        QCOMPARE(runTask(Mount::getMount(id))->value().get(Mount::lastError),
                 std::optional<QString>(u"Mount command failed"_s));
        runTask(Mount::updateStatus(id, u"mounted"_s));
        const Mount mounted = runTask(Mount::getMount(id))->value();
        QCOMPARE(mounted.get(Mount::status), std::optional<QString>(u"mounted"_s));
        // Reaching "mounted" clears the error to null, and the rest of the row, such as the remote
        // name, is left as it was.
        QVERIFY(mounted.isSet(Mount::lastError) && mounted.isNull(Mount::lastError));
        QCOMPARE(mounted.get(Mount::remoteName), std::optional<QString>(u"gdrive"_s));

        QVERIFY(runTask(Mount::update(mounted))->ok());
        QVERIFY(runTask(Mount::remove(id))->ok());
        QVERIFY(!runTask(Mount::getMount(id))->has_value());

        // Failures become values: -1, an empty list, none.
        Mount broken;
        broken.setValue(Mount::id.index, u"x"_s);
        QCOMPARE(runTask(Mount::insert(broken)), std::optional<qint64>(-1));
        // With the table gone each later statement fails, which shows how the individual methods
        // report an error.
        QVERIFY(execAll({ u"DROP TABLE mounts"_s }).ok());
        QCOMPARE(runTask(Mount::getAll()), std::optional<QList<Mount>>(QList<Mount>()));
        // The outer optional is the finished task and the inner one the absent mount, so an error
        // reads the same as a mount that was not found.
        QCOMPARE(runTask(Mount::getMount(1)), std::optional<std::optional<Mount>>(std::optional<Mount>()));
        // A refused delete or update says so, rather than passing for done.
        QVERIFY(!runTask(Mount::remove(id))->ok());
        QVERIFY(!runTask(Mount::update(mounted))->ok());
    }

    void filterPresets()
    {
        FilterPreset older;
        older.set(FilterPreset::name, u"Older"_s);
        older.set(FilterPreset::created, u"2026-01-01T10:00:00.000"_s);
        const qint64 olderId = runTask(FilterPreset::insert(older))->value();
        FilterPreset newer;
        newer.set(FilterPreset::name, u"Newer"_s);
        newer.set(FilterPreset::created, u"2026-01-02T10:00:00.000"_s);
        QVERIFY(runTask(FilterPreset::insert(newer))->ok());

        QCOMPARE(runTask(FilterPreset::isNameUnique(u"Older"_s))->value(), false);
        // Preset names are compared with their case, like job names.
        QCOMPARE(runTask(FilterPreset::isNameUnique(u"older"_s))->value(), true);

        FilterPreset update = runTask(FilterPreset::getByName(u"Older"_s))->value().value();
        QCOMPARE(update.get(FilterPreset::id), std::optional<qint64>(olderId));
        // Moves the creation time from the first to the third of January, past Newer on the
        // second. Presets are listed newest first, so Older now leads although it was inserted
        // first.
        update.set(FilterPreset::created, u"2026-01-03T10:00:00.000"_s);
        update.set(FilterPreset::filterJson, u"{}"_s);
        QVERIFY(runTask(FilterPreset::update(update))->ok());
        const auto all = runTask(FilterPreset::getAll())->value();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().get(FilterPreset::name), std::optional<QString>(u"Older"_s));
        // The number is filled in from the insert, so the text does not depend on which id the
        // database chose. filterJson is kept as a string and not nested as an object.
        QCOMPARE(QString::fromStdString(all.first().toJson().dump()),
                 u"{\"id\":%1,\"name\":\"Older\",\"filterJson\":\"{}\",\"created\":\"2026-01-03T10:00:00.000\"}"_s.arg(
                     olderId));

        QVERIFY(runTask(FilterPreset::remove(olderId))->ok());
        QVERIFY(!runTask(FilterPreset::getByName(u"Older"_s))->value().has_value());
    }

    void batchRuns()
    {
        QVERIFY(execAll({ u"INSERT INTO batch_job (id, title) VALUES (1, 'b')"_s }).ok());
        // The start times are out of order on purpose, so that the expected order can only come
        // from the query. The empty string stands for a run without a start time and becomes null
        // below.
        for (const QString &start :
             { u"2025-01-01T00:00:00.000"_s, u"2025-03-01T00:00:00.000"_s, u"2025-02-01T00:00:00.000"_s, QString() }) {
            BatchJobHistory run;
            run.set(BatchJobHistory::batchJobId, 1);
            run.set(BatchJobHistory::startTime, start.isEmpty() ? std::nullopt : std::optional<QString>(start));
            run.set(BatchJobHistory::status, u"success"_s);
            QVERIFY(runTask(BatchJobHistory::insert(run)).value_or(-1) > 0);
        }
        auto starts = [](const std::optional<DbResult<QList<BatchJobHistory>>> &result) {
            QStringList list;
            // Seven characters keep the year and month, such as "2025-03", and leave the shorter
            // "null" whole.
            for (const BatchJobHistory &run : result->value())
                list << run.get(BatchJobHistory::startTime, u"null"_s).left(7);
            return list;
        };
        // Newest first; the run without a start time comes last, since SQLite puts NULL at the end
        // of a descending order.
        QCOMPARE(starts(runTask(BatchJobHistory::getHistoryOfBatchJob(1))),
                 (QStringList { u"2025-03"_s, u"2025-02"_s, u"2025-01"_s, u"null"_s }));
        // The run that starts exactly on the bound is included, here as the start and in the next
        // check as the end. The run without a start time matches neither.
        QCOMPARE(starts(runTask(BatchJobHistory::getHistoryOfBatchJobWithDateRange(1, at(2025, 2, 1), std::nullopt))),
                 (QStringList { u"2025-03"_s, u"2025-02"_s }));
        QCOMPARE(starts(runTask(BatchJobHistory::getHistoryOfBatchJobWithDateRange(1, std::nullopt, at(2025, 2, 1)))),
                 (QStringList { u"2025-02"_s, u"2025-01"_s }));

        // A run of a batch job that does not exist breaks the foreign key: -1, not an exception.
        BatchJobHistory orphan;
        // No batch job 99 was created, so the database refuses the row.
        orphan.set(BatchJobHistory::batchJobId, 99);
        QCOMPARE(runTask(BatchJobHistory::insert(orphan)), std::optional<qint64>(-1));

        // The number is the batch job's id, not that of a run, so all its runs go together.
        QVERIFY(runTask(BatchJobHistory::deleteAll(1))->ok());
        QVERIFY(runTask(BatchJobHistory::getHistoryOfBatchJob(1))->value().isEmpty());
    }
};

// Supplies main() without a display, and the include below brings in the generated code for the
// class defined in this source file.
QTEST_GUILESS_MAIN(tst_Records)
#include "tst_Records.moc"
