/*
 * Stores job group records in the JobGroupInfo table, together with the transferred items that
 * belong to them. A lookup by group identifier also names the session, since a later run can reuse
 * the identifier. Queries are closures handed to onDatabase, and the helpers in the unnamed
 * namespace work on the connection such a closure receives. A save finds the group's row, inserts
 * or updates it and rewrites its items in one transaction; an insert first renames a row of
 * another session that holds the same identifier.
 */
#include "db/DbJobGroupInfo.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "db/TimeText.h"
#include "util/Global.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kJobGroupInfoTable = u"JobGroupInfo"_s;

// Returned by reference so that setSessionIdSource() can replace the function held here; it is
// empty until then.
std::function<QString()> &sessionIdSource()
{
    static std::function<QString()> source;
    return source;
}

// A row of an earlier run that holds the identifier would be replaced by the insert (the column is
// unique): it keeps its row under the identifier qualified by its own run instead. Window processes
// on different rclone connections reuse one identifier, so a run can have set a row aside under that
// name already; the row id then keeps the new name unique.
DbStatus setAsideEarlierRun(QSqlDatabase &db, const DbJobGroupInfo &group)
{
    const QString key = group.get(DbJobGroupInfo::jobGroupIdString, QString());
    const QString session = group.get(DbJobGroupInfo::sessionId, QString());
    // With key "7" and session "B", row 12 of session "A" holding "7" becomes "7@A", or "7@A#12"
    // when "7@A" is taken. A row of the same session is left alone, so inserting its identifier a
    // second time fails on the unique column.
    return statusOf(sql::exec(
        db,
        u"UPDATE JobGroupInfo SET jobGroupIdString = CASE WHEN EXISTS (SELECT 1 FROM JobGroupInfo AS taken "
        "WHERE taken.jobGroupIdString = JobGroupInfo.jobGroupIdString || '@' || JobGroupInfo.sessionId) "
        "THEN jobGroupIdString || '@' || sessionId || '#' || id ELSE jobGroupIdString || '@' || sessionId END "
        "WHERE jobGroupIdString = ? AND sessionId != ?"_s,
        { key, session }));
}

// Runs inside the caller's transaction, because the rename and the insert belong together.
DbResult<qint64> insertGroup(QSqlDatabase &db, const DbJobGroupInfo &group)
{
    const DbStatus setAside = setAsideEarlierRun(db, group);
    if (!setAside)
        return setAside.failureAs<qint64>();
    return recordsql::insert(db, kJobGroupInfoTable, group);
}

DbResult<qint64> saveGroup(QSqlDatabase &db, DbJobGroupInfo group, QList<DbTransferredItem> items)
{
    const auto found = recordsql::selectFirst<DbJobGroupInfo>(
        db, u"SELECT * FROM JobGroupInfo WHERE jobGroupIdString = ? AND sessionId = ?"_s,
        { group.get(DbJobGroupInfo::jobGroupIdString, QString()), group.get(DbJobGroupInfo::sessionId, QString()) });
    if (!found)
        return found.failureAs<qint64>();

    qint64 groupId = 0;
    // Two layers: a failed query has returned above, while an empty optional here means that this
    // session has no such group yet.
    if (!found.value()) {
        const DbResult<qint64> inserted = insertGroup(db, group);
        if (!inserted)
            return inserted;
        groupId = inserted.value();
    } else {
        groupId = found.value()->get(DbJobGroupInfo::id, 0);
        // The caller's record may carry no id or a different one; the stored row's id makes the
        // update address that row.
        group.set(DbJobGroupInfo::id, groupId);
        const DbResult<int> updated = recordsql::update(db, kJobGroupInfoTable, group);
        if (!updated)
            return updated.failureAs<qint64>();
        // Items are replaced, not merged: saving three items over five leaves three, and an empty
        // list leaves none.
        const DbResult<int> cleared
            = sql::exec(db, u"DELETE FROM TransferredItem WHERE jobGroupInfoId = ?"_s, { groupId });
        if (!cleared)
            return cleared.failureAs<qint64>();
    }
    for (DbTransferredItem &item : items) {
        // The link can only be set here, as a new group has no row id before its insert.
        item.set(DbTransferredItem::jobGroupInfoId, groupId);
        const DbResult<qint64> inserted = recordsql::insert(db, DbTransferredItem::tableName(), item);
        if (!inserted)
            return inserted;
    }
    return groupId;
}

// Takes the id by value: the record that asked may be gone by the time the items arrive.
QCoro::Task<DbResult<QList<DbTransferredItem>>> itemsOfGroup(std::optional<qint64> groupId)
{
    if (!groupId)
        co_return QList<DbTransferredItem>();
    co_return co_await DbTransferredItem::getAllByJobGroupInfoDbId(*groupId);
}

} // namespace

DbJobGroupInfo::DbJobGroupInfo()
    : Record(fieldList)
{
}

QString DbJobGroupInfo::toString() const
{
    return describe("DbJobGroupInfo", { id.index, sessionId.index, jobGroupIdString.index, jobGroupType.index });
}

std::optional<QDateTime> DbJobGroupInfo::startTimeAsDateTime() const
{
    return timetext::parseIso(get(startTime, QString()));
}

void DbJobGroupInfo::setStartTimeAsDateTime(const QDateTime &time)
{
    set(startTime, timetext::isoLocal(time));
}

std::optional<JobGroupType> DbJobGroupInfo::jobGroupTypeEnum() const
{
    const std::optional<QString> word = get(jobGroupType);
    if (!word)
        return std::nullopt;
    return JobGroupTypes::fromDisplayWord(*word);
}

// The column holds the display word itself, so stored rows stay readable only while
// fromDisplayWord() knows that word.
void DbJobGroupInfo::setJobGroupTypeEnum(JobGroupType type)
{
    set(jobGroupType, JobGroupTypes::displayWord(type));
}

QString DbJobGroupInfo::currentSessionId()
{
    // The source is asked again on each call, so the answer may change; passing an empty function
    // to the setter brings back the global id.
    if (sessionIdSource())
        return sessionIdSource()();
    return Global::sessionId();
}

void DbJobGroupInfo::setSessionIdSource(std::function<QString()> source)
{
    sessionIdSource() = std::move(source);
}

// Unlike save(), fills in no session: the group must already carry its own.
QCoro::Task<DbResult<qint64>> DbJobGroupInfo::insert(DbJobGroupInfo group)
{
    return onDatabase<qint64>([group](QSqlDatabase &db) {
        return sql::inTransaction<qint64>(db, [&db, &group] { return insertGroup(db, group); });
    });
}

QCoro::Task<DbResult<int>> DbJobGroupInfo::update(DbJobGroupInfo group)
{
    return onDatabase<int>([group](QSqlDatabase &db) { return recordsql::update(db, kJobGroupInfoTable, group); });
}

QCoro::Task<DbResult<int>> DbJobGroupInfo::setAside(QString jobGroupId, QString asideKey)
{
    // Read before the work is handed over, so the source is called in the caller's context and not
    // inside the database closure.
    const QString session = currentSessionId();
    return onDatabase<int>([jobGroupId, asideKey, session](QSqlDatabase &db) {
        return sql::exec(db,
                         u"UPDATE JobGroupInfo SET jobGroupIdString = ? WHERE jobGroupIdString = ? AND sessionId = ?"_s,
                         { asideKey, jobGroupId, session });
    });
}

QCoro::Task<DbResult<std::optional<DbJobGroupInfo>>> DbJobGroupInfo::getByJobGroupIdString(QString jobGroupId)
{
    const QString session = currentSessionId();
    return onDatabase<std::optional<DbJobGroupInfo>>([jobGroupId, session](QSqlDatabase &db) {
        return recordsql::selectFirst<DbJobGroupInfo>(
            db, u"SELECT * FROM JobGroupInfo WHERE jobGroupIdString = ? AND sessionId = ?"_s, { jobGroupId, session });
    });
}

// Finds the job's row even after it was renamed, provided the new key begins with the identifier
// and "@". For "7" the prefix is "7@", which matches "7@x" but not "70"; comparing with substr
// keeps "%" and "_" in an identifier literal, which LIKE would not.
QCoro::Task<DbResult<std::optional<DbJobGroupInfo>>> DbJobGroupInfo::getOfJobStartedAt(QString jobGroupId,
                                                                                       QString startTime)
{
    const QString session = currentSessionId();
    const QString asidePrefix = jobGroupId + u"@"_s;
    return onDatabase<std::optional<DbJobGroupInfo>>([jobGroupId, startTime, session, asidePrefix](QSqlDatabase &db) {
        return recordsql::selectFirst<DbJobGroupInfo>(
            db,
            u"SELECT * FROM JobGroupInfo WHERE sessionId = ? AND startTime = ? AND (jobGroupIdString = ? "
            "OR substr(jobGroupIdString, 1, ?) = ?) ORDER BY id DESC"_s,
            { session, startTime, jobGroupId, qint64(asidePrefix.size()), asidePrefix });
    });
}

QCoro::Task<DbResult<QList<DbJobGroupInfo>>> DbJobGroupInfo::getAll()
{
    return onDatabase<QList<DbJobGroupInfo>>([](QSqlDatabase &db) {
        return recordsql::select<DbJobGroupInfo>(db, u"SELECT * FROM JobGroupInfo ORDER BY id DESC"_s);
    });
}

QCoro::Task<DbStatus> DbJobGroupInfo::deleteAll()
{
    std::function<DbResult<DbDone>(QSqlDatabase &)> work
        = [](QSqlDatabase &db) { return statusOf(sql::exec(db, u"DELETE FROM JobGroupInfo"_s)); };
    const DbStatus groups = co_await onDatabase<DbDone>(std::move(work));
    // A failure here returns before the items are touched.
    if (!groups)
        co_return groups;
    co_return statusOf(co_await DbTransferredItem::deleteAll());
}

QCoro::Task<DbResult<qint64>> DbJobGroupInfo::save(DbJobGroupInfo group, QList<DbTransferredItem> items)
{
    // A session already present is kept. Without one, the lookup in saveGroup() could not match,
    // since SQL equality is never true for NULL.
    if (!group.isSet(sessionId) || group.isNull(sessionId))
        group.set(sessionId, currentSessionId());
    return onDatabase<qint64>([group, items](QSqlDatabase &db) {
        return sql::inTransaction<qint64>(db, [&] { return saveGroup(db, group, items); });
    });
}

QCoro::Task<DbResult<QList<DbTransferredItem>>> DbJobGroupInfo::getTransferredItems() const
{
    // This method is no coroutine itself: the id is read at once, and the record is not needed
    // afterwards.
    return itemsOfGroup(get(id));
}
