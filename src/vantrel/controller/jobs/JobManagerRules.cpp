/*
 * Works out what the job manager lists and shows, and stops the live runs of saved jobs. jobRows
 * builds its list from the small predicates and lookups above it, reading children from the
 * parent's id list. The text helpers answer an empty text where the stored value is missing or too
 * short. Two functions reach beyond their arguments: busyRcloneJobIds looks up groups in
 * JobGroupManager, and stopJobsAndWait follows JobStatusNotifier.
 */
#include "controller/jobs/JobManagerRules.h"

#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/rc/API.h"
#include "util/JsonNumber.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace jobmanager {

QList<qint64> childIdsOf(const Job &job)
{
    const QString text = job.get(Job::anotherAddTargetList).value_or(QString());
    if (text.trimmed().isEmpty())
        return {};
    // With the last argument false a syntax error gives a discarded value instead of an exception,
    // which the check below turns into an empty list.
    const nlohmann::json json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    QList<qint64> ids;
    if (json.is_discarded() || !json.is_array())
        return ids;
    for (const nlohmann::json &value : json) {
        // An entry that yields no integer is skipped; the others keep their order.
        if (const std::optional<qint64> id = jsonnumber::integerOf(value))
            ids.append(*id);
    }
    return ids;
}

bool isChildJob(const Job &job)
{
    // A missing value is not equal to "true", so such a job counts as top-level.
    return job.get(Job::isChildJob) == u"true"_s;
}

bool belongsTo(const std::optional<QString> &recordConnection, const std::optional<QString> &currentConnection)
{
    if (!currentConnection)
        return !recordConnection;
    return recordConnection == currentConnection;
}

std::optional<Job> findJob(const QList<Job> &jobs, qint64 id)
{
    for (const Job &job : jobs) {
        // The first row with the id decides: if it has no title the answer is none, and later rows
        // are not tried.
        if (job.get(Job::id) == id)
            return job.get(Job::title) ? std::optional<Job>(job) : std::nullopt;
    }
    return std::nullopt;
}

QList<Job> jobRows(const QList<Job> &allJobs, const std::optional<QString> &connection, const QList<qint64> &expanded)
{
    QList<Job> rows;
    for (const Job &job : allJobs) {
        if (isChildJob(job) || !belongsTo(job.get(Job::connectionName), connection))
            continue;
        rows.append(job);
        const std::optional<qint64> id = job.get(Job::id);
        if (!id || !expanded.contains(*id))
            continue;
        // Children follow in the order of the parent's list, not of the table; an id that findJob
        // cannot resolve adds no row.
        for (const qint64 childId : childIdsOf(job)) {
            if (const std::optional<Job> child = findJob(allJobs, childId))
                rows.append(*child);
        }
    }
    return rows;
}

QList<BatchJob> batchRows(const QList<BatchJob> &allBatchJobs, const std::optional<QString> &connection)
{
    QList<BatchJob> rows;
    for (const BatchJob &batchJob : allBatchJobs) {
        if (belongsTo(batchJob.get(BatchJob::connectionName), connection))
            rows.append(batchJob);
    }
    return rows;
}

QString duplicateTitle(const QString &title, const QStringList &taken)
{
    static const QRegularExpression numbered(u"\\((\\d+)\\)$"_s);
    qint64 n = 1;
    QString candidate;
    const QRegularExpressionMatch match = numbered.match(title);
    if (match.hasMatch()) {
        // "Photos (2)" gives n = 3 and the candidate "Photos (3)". Digits too large for qint64
        // read as 0, so that title starts again at 1.
        n = match.captured(1).toLongLong() + 1;
        candidate = title.left(match.capturedStart()) + u"("_s + QString::number(n) + u")"_s;
    } else {
        candidate = title + u" (1)"_s;
    }
    while (taken.contains(candidate)) {
        ++n;
        // Built on the whole title: if "Photos (3)" is taken, the copy of "Photos (2)" becomes
        // "Photos (2) (4)". For plain "Photos" the next try after "Photos (1)" is "Photos (2)".
        candidate = title + u" ("_s + QString::number(n) + u")"_s;
    }
    return candidate;
}

QString jobRowTime(const std::optional<QString> &text)
{
    if (!text || text->size() < 8)
        return {};
    // Drops the first 5 and the last 3 characters, whatever they are: a full time has 19, so 11
    // remain from index 5, and "2024-05-06 07:08:09" gives "05-06 07:08".
    return text->mid(5, text->size() - 8);
}

QString batchRowTime(const std::optional<QString> &text)
{
    if (!text || text->size() < 16)
        return {};
    // A fixed 11 characters, so a text with seconds and one without give the same result.
    return text->mid(5, 11);
}

QString endpointText(const std::optional<QString> &remote, const std::optional<QString> &path)
{
    if (!remote)
        return {};
    QString name = *remote;
    // The ":" is added back below, and the path brings its own slash. A missing path leaves
    // "remote:".
    if (name.endsWith(u":/"_s))
        name.chop(2);
    return name + u":"_s + path.value_or(QString());
}

QList<RunKey> busyRcloneJobIds(const QList<qint64> &savedJobIds, const QList<RunKey> &liveRuns)
{
    QList<RunKey> busy;
    for (const RunKey &run : liveRuns) {
        const JobGroupInfoPtr group = JobGroupManager::instance().groupOfRun(run);
        // Runs without a group, or whose group carries no saved job's id, are left out.
        if (group && group->jobManagerJobId && savedJobIds.contains(*group->jobManagerJobId))
            busy.append(run);
    }
    return busy;
}

QString formatDuration(qint64 seconds)
{
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    // 3725 % 3600 is 125, and 125 / 60 gives 2 minutes. Padding does not cut longer values: 360000
    // seconds read "100:00:00".
    return two(seconds / 3600) + u":"_s + two(seconds % 3600 / 60) + u":"_s + two(seconds % 60);
}

QList<std::pair<QString, QString>> errorDetailRows(const QString &failureDetails)
{
    QList<std::pair<QString, QString>> rows;
    // The runner's line for a failure no file was charged with names no file: its text is the message alone.
    static const QString groupFailure = u"Failure detail:"_s;
    for (const QString &line : failureDetails.split(u'\n')) {
        // Tested before the split at the colon, because the prefix holds a colon itself and would
        // otherwise appear as a file name.
        if (line.startsWith(groupFailure)) {
            const QString message = line.mid(groupFailure.size()).trimmed();
            if (!message.isEmpty())
                rows.append({ QString(), message });
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // Only the first colon separates: "a.txt : read error: EOF" gives "a.txt" and "read error:
        // EOF".
        rows.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return rows;
}

QCoro::Task<bool> stopJobsAndWait(QList<RunKey> runs, std::chrono::milliseconds timeout)
{
    JobStatusNotifier &monitor = JobStatusNotifier::instance();
    for (const RunKey &run : runs)
        co_await monitor.stopJob(run);
    // The time-out starts after the last stop request has been answered, so the requests do not
    // use it up.
    QDeadlineTimer deadline(timeout);
    while (true) {
        bool live = false;
        // Looked up before the first wait, since a run may have ended during the stop requests and
        // its signal would already be gone. An empty list answers true at once.
        for (const RunKey &run : runs)
            live = live || monitor.isRegistered(run);
        if (!live)
            co_return true;
        if (deadline.hasExpired())
            co_return false;
        // The signal may be about another run, so the loop checks all of them again after each
        // wake-up. The time left can reach 0 after the check above, hence at least 1 ms.
        co_await qCoro(&monitor, &JobStatusNotifier::jobEnded,
                       std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    }
}

} // namespace jobmanager
