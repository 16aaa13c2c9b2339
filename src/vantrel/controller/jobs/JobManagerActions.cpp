/*
 * Duplicates and deletes saved jobs together with their children, one awaited statement after
 * another. There is no transaction around a sequence: the first failure ends it, and the rows
 * changed before it stay changed. A copy is written in three steps, since parent and children name
 * each other by ids that exist only after an insert: the children, then the parent with their ids,
 * then the parent's id into each child.
 */
#include "controller/jobs/JobManagerActions.h"

#include "controller/jobs/JobManagerRules.h"
#include "db/History.h"
#include "db/TimeText.h"
#include "util/Clock.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace jobmanager {

QCoro::Task<std::optional<qint64>> duplicateJob(Job job, QList<Job> allJobs, std::optional<QString> connection)
{
    const std::optional<QString> title = job.get(Job::title);
    if (!title)
        co_return std::nullopt;
    // Titles are compared with those in the caller's list, not with the database, so the list has
    // to be current.
    QStringList taken;
    for (const Job &other : allJobs) {
        if (const auto otherTitle = other.get(Job::title))
            taken.append(*otherTitle);
    }
    const QString newTitle = duplicateTitle(*title, taken);
    const QString now = timetext::savedTime(Clock::instance().now());
    // Parent and children all get the same new title. No id is set here, and the last execution
    // starts empty because the copy has not run yet.
    const auto copyOf = [&](const Job &from) {
        Job copy;
        copy.set(Job::title, newTitle);
        copy.set(Job::type, from.get(Job::type));
        copy.set(Job::srcRemote, from.get(Job::srcRemote));
        copy.set(Job::srcPath, from.get(Job::srcPath));
        copy.set(Job::dstRemote, from.get(Job::dstRemote));
        copy.set(Job::dstPath, from.get(Job::dstPath));
        copy.set(Job::configJson, from.get(Job::configJson));
        copy.set(Job::lastExecution, QString());
        copy.set(Job::created, now);
        copy.set(Job::lastUpdated, now);
        copy.set(Job::connectionName, connection);
        return copy;
    };
    QList<qint64> childIds;
    for (const qint64 childId : childIdsOf(job)) {
        const std::optional<Job> child = findJob(allJobs, childId);
        // A listed child that has no row in allJobs, or no title, is left out, and the new parent
        // does not list it.
        if (!child)
            continue;
        Job copy = copyOf(*child);
        copy.set(Job::isChildJob, u"true"_s);
        const DbResult<qint64> id = co_await Job::insert(copy);
        if (!id)
            co_return std::nullopt;
        childIds.append(id.value());
    }
    Job parent = copyOf(job);
    QStringList idTexts;
    for (const qint64 id : childIds)
        idTexts.append(QString::number(id));
    // Children 12 and 13 give "[12,13]"; without children the text is "[]", which childIdsOf reads
    // as no ids.
    parent.set(Job::anotherAddTargetList, u"["_s + idTexts.join(u',') + u"]"_s);
    parent.set(Job::isChildJob, u"false"_s);
    const DbResult<qint64> parentId = co_await Job::insert(parent);
    if (!parentId)
        co_return std::nullopt;
    // Only now is the parent's id known, so the children inserted above are linked in a second
    // pass.
    for (const qint64 childId : childIds) {
        const auto moved = co_await Job::updateParentId(childId, parentId.value());
        if (!moved)
            co_return std::nullopt;
    }
    co_return parentId.value();
}

QCoro::Task<bool> deleteJobWithChildren(Job job)
{
    QList<qint64> ids = childIdsOf(job);
    // The job itself goes last: a failure at one of the children leaves its row, and with it the
    // list of their ids, in place.
    if (const std::optional<qint64> id = job.get(Job::id))
        ids.append(*id);
    for (const qint64 id : ids) {
        const auto jobRemoved = co_await Job::remove(id);
        if (!jobRemoved)
            co_return false;
        const auto historyRemoved = co_await History::deleteAll(id);
        if (!historyRemoved)
            co_return false;
    }
    co_return true;
}

} // namespace jobmanager
