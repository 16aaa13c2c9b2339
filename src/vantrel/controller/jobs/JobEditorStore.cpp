/*
 * Stores the editor's records in the job table and brings saved jobs back into the editor. saveJob
 * does its work in one transaction: it replaces the child rows, writes the main row with the list
 * of their ids, then points each child at the main row. childJobs uses both links, finding
 * children by parent and ordering them by that list, and loadJobIntoEditor turns the result into
 * extra destinations. isNameFree is a separate query, not part of the save.
 */
#include "controller/jobs/JobEditorStore.h"

#include "db/Database.h"
#include "db/Sql.h"
#include "util/JsonNumber.h"

#include <QSqlQuery>

#include <algorithm>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes a JSON array such as [4,7], which storeListedIds reads back in the same order; no ids
// give [].
QString storeIdList(const QList<qint64> &ids)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (qint64 id : ids)
        array.push_back(id);
    return QString::fromStdString(array.dump());
}

// The ids of an anotherAddTargetList text that are whole numbers; anything else is passed over.
QList<qint64> storeListedIds(const std::optional<QString> &text)
{
    QList<qint64> ids;
    if (!text)
        return ids;
    // With exceptions turned off, malformed text gives a discarded value, so a damaged list reads
    // as empty instead of throwing.
    const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return ids;
    for (const auto &element : json) {
        if (const std::optional<qint64> id = jsonnumber::integerOf(element))
            ids.append(*id);
    }
    return ids;
}

// The stored creation time of a job row (of a child of parentId, when given); none when there is no such
// row or it has none.
DbResult<std::optional<QString>> storeCreatedOf(QSqlDatabase &db, qint64 id, std::optional<qint64> parentId = {})
{
    QSqlQuery query(db);
    // The parent id is bound as text because saveJob writes that column as text. Asking for the
    // parent as well keeps an id that belongs to some other job from lending its creation time.
    const DbStatus ran = parentId
        ? sql::query(query, u"SELECT created FROM job WHERE id = ? AND isChildJob = ? AND parentId = ?"_s,
                     { id, u"true"_s, QString::number(*parentId) })
        : sql::query(query, u"SELECT created FROM job WHERE id = ?"_s, { id });
    if (!ran)
        return ran.failureAs<std::optional<QString>>();
    if (!query.next() || query.value(0).isNull())
        return std::optional<QString>();
    return std::optional<QString>(query.value(0).toString());
}

} // namespace

namespace jobeditorstore {

QCoro::Task<DbResult<qint64>> saveJob(JobEditorRecords records, QList<std::optional<qint64>> extraJobIds)
{
    // The work owns copies of the records, so it does not depend on the coroutine's parameters.
    // These captures are const inside the lambda, which is why main and extras are copied again
    // before being changed.
    std::function<DbResult<qint64>(QSqlDatabase &)> work = [records, extraJobIds](QSqlDatabase &db) {
        return sql::inTransaction<qint64>(db, [&]() -> DbResult<qint64> {
            Job main = records.main;
            QList<Job> extras = records.extras;
            const std::optional<qint64> editedId = main.get(Job::id);
            if (editedId) {
                // An edit is no new job: the rows keep the time they were first saved, children included
                // (each new child row stands in for the old one whose runs it takes over).
                const auto created = storeCreatedOf(db, *editedId);
                if (!created)
                    return created.failureAs<qint64>();
                if (created.value())
                    main.set(Job::created, *created.value());
                // extraJobIds matches extras by position. An index past its end, or an entry
                // without an id, means a destination that was not saved before and keeps its new
                // creation time.
                for (qsizetype i = 0; i < extras.size() && i < extraJobIds.size(); ++i) {
                    if (!extraJobIds.at(i))
                        continue;
                    const auto childCreated = storeCreatedOf(db, *extraJobIds.at(i), *editedId);
                    if (!childCreated)
                        return childCreated.failureAs<qint64>();
                    if (childCreated.value())
                        extras[i].set(Job::created, *childCreated.value());
                }
                // Must come after the creation times were read, since it removes the rows that
                // hold them. Every child is replaced, even one whose destination did not change.
                const auto deleted = sql::exec(db, u"DELETE FROM job WHERE isChildJob = ? AND parentId = ?"_s,
                                               { u"true"_s, QString::number(*editedId) });
                if (!deleted)
                    return deleted.failureAs<qint64>();
            }
            QList<qint64> childIds;
            for (qsizetype i = 0; i < extras.size(); ++i) {
                const auto inserted = recordsql::insert(db, Job::tableName(), extras.at(i));
                if (!inserted)
                    return inserted;
                childIds.append(inserted.value());
                const std::optional<qint64> oldId = i < extraJobIds.size() ? extraJobIds.at(i) : std::nullopt;
                // The child has a new id, so its past runs must follow it: if old child 12 is now
                // row 20, history rows for job 12 are changed to 20. A new job has no earlier runs
                // to move.
                if (editedId && oldId) {
                    const auto moved = sql::exec(db, u"UPDATE history SET jobId = ? WHERE jobId = ?"_s,
                                                 { inserted.value(), *oldId });
                    if (!moved)
                        return moved.failureAs<qint64>();
                }
            }
            // Children are inserted before the main row because this list needs their ids. A job
            // without extras gets [], while a move job's list is left untouched here.
            if (main.typeCode() != JobTypeCode::move)
                main.set(Job::anotherAddTargetList, storeIdList(childIds));
            qint64 mainId = -1;
            if (editedId) {
                const auto updated = recordsql::update(db, Job::tableName(), main);
                if (!updated)
                    return updated.failureAs<qint64>();
                // An update that matches no row is not an SQL error, so the count has to be
                // checked; otherwise a job deleted while the editor was open would be reported as
                // saved.
                if (updated.value() != 1)
                    return DbResult<qint64>::failure(u"The edited job no longer exists"_s);
                mainId = *editedId;
            } else {
                const auto inserted = recordsql::insert(db, Job::tableName(), main);
                if (!inserted)
                    return inserted;
                mainId = inserted.value();
            }
            // A new main job has no id until its insert, so the children can only be linked now.
            // Without this link childJobs would not find them.
            for (qint64 childId : childIds) {
                const auto linked = sql::exec(db, u"UPDATE job SET parentId = ? WHERE id = ?"_s,
                                              { QString::number(mainId), childId });
                if (!linked)
                    return linked.failureAs<qint64>();
            }
            return mainId;
        });
    };
    co_return co_await onDatabase<qint64>(std::move(work));
}

QCoro::Task<DbResult<bool>> isNameFree(QString title, std::optional<qint64> editedJobId)
{
    std::function<DbResult<bool>(QSqlDatabase &)> work = [title, editedJobId](QSqlDatabase &db) -> DbResult<bool> {
        // Saved children carry the same title as their main job, so an edit that keeps its name
        // must ignore its own children as well as its own row. The NULL test matters: comparing a
        // NULL parentId gives NULL, and NOT would keep it NULL, so a child row without a parent
        // would drop out instead of counting as a clash.
        const DbResult<QList<Job>> rows = editedJobId
            ? recordsql::select<Job>(db,
                                     u"SELECT * FROM job WHERE title = ? AND id != ? AND NOT (isChildJob = 'true' "
                                     u"AND parentId IS NOT NULL AND parentId = ?)"_s,
                                     { title, *editedJobId, QString::number(*editedJobId) })
            : recordsql::select<Job>(db, u"SELECT * FROM job WHERE title = ?"_s, { title });
        if (!rows)
            return rows.failureAs<bool>();
        return rows.value().isEmpty();
    };
    co_return co_await onDatabase<bool>(std::move(work));
}

QCoro::Task<DbResult<QList<Job>>> childJobs(Job parent)
{
    // A job that was never saved has no id and so no children; it is answered without going to the
    // database.
    const std::optional<qint64> parentId = parent.get(Job::id);
    if (!parentId)
        co_return QList<Job>();
    const QList<qint64> listed = storeListedIds(parent.get(Job::anotherAddTargetList));
    std::function<DbResult<QList<Job>>(QSqlDatabase &)> work = [id = *parentId](QSqlDatabase &db) {
        return recordsql::select<Job>(db, u"SELECT * FROM job WHERE isChildJob = 'true' AND parentId = ? ORDER BY id"_s,
                                      { QString::number(id) });
    };
    DbResult<QList<Job>> children = co_await onDatabase<QList<Job>>(std::move(work));
    if (!children)
        co_return children;
    QList<Job> ordered = children.value();
    // Listed children come first in the list's order, and the rest share the rank just past its
    // end. With the list [9,4] and rows 4, 7, 9 the result is 9, 4, 7. The stable sort keeps
    // unlisted children in the id order of the query.
    std::stable_sort(ordered.begin(), ordered.end(), [&listed](const Job &a, const Job &b) {
        const auto rank = [&listed](const Job &job) {
            const qsizetype at = listed.indexOf(job.get(Job::id).value_or(-1));
            return at < 0 ? listed.size() : at;
        };
        return rank(a) < rank(b);
    });
    co_return ordered;
}

} // namespace jobeditorstore

bool loadJobIntoEditor(JobEditorState &state, const Job &job, const QList<Job> &children)
{
    // A job with no configuration text is let through, but a text that cannot be read refuses the
    // load before the name and destinations are touched. The type and connection are not taken
    // from the job here.
    if (!state.loadConfigJson(job.get(Job::configJson)).ok() && job.get(Job::configJson))
        return false;
    state.name = job.get(Job::title).value_or(QString());
    // Has to follow the load above, or the fields would show the numbers of the previous
    // configuration.
    state.showNumbersInFields();
    state.additionalDestinations.clear();
    for (const Job &child : children) {
        const auto remote = child.get(Job::dstRemote);
        const auto id = child.get(Job::id);
        if (!remote || !id)
            break;
        // The child's id travels with its destination, so the destination can still be matched to
        // its saved row after the user reorders or removes others.
        state.additionalDestinations.append({ *remote, child.get(Job::dstPath).value_or(QString()), *id });
    }
    return true;
}
