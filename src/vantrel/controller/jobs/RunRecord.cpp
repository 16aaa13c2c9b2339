/*
 * Writes the start and the end of a job's run to the History table, as two coroutines that share
 * no state but the row id. What open() returns must come back to complete() as historyId, which
 * fills in that same row and then stamps the saved job. Both report to RunsInDatabase around their
 * writes, so each successful open() needs its complete().
 */
#include "controller/jobs/RunRecord.h"

#include "db/DatabaseRelocation.h"
#include "db/History.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/CoreUi.h"
#include "util/ViewRef.h"

using namespace Qt::Literals::StringLiterals;

namespace runrecord {

QCoro::Task<Opened> open(Job job, RunExecution execution, QDateTime started)
{
    History history;
    // A job without an id is recorded under job id 0.
    history.set(History::jobId, job.get(Job::id).value_or(0));
    history.set(History::startTime, timetext::isoLocal(started));
    history.set(History::executionType, storedRunExecution(execution));
    history.set(History::status, storedRunStatus(RunStatus::running));
    // From here until complete() the database may not move: the run ends in the file it began in.
    RunsInDatabase::opening();
    const DbResult<qint64> recorded = co_await History::insertRow(history);
    // Reported on failure too, with 0 in place of a row id, so that opening() is followed by
    // opened() on both paths.
    RunsInDatabase::opened(recorded ? recorded.value() : 0);
    Opened opened;
    if (!recorded) {
        const QString title = job.get(Job::title).value_or(u"Rclone job"_s);
        opened.error = recorded.error();
        appLogError(u"Job \""_s + title + u"\" was not started: its run could not be recorded: "_s + opened.error);
        if (ViewRef::mainPage().mounted())
            CoreUi::instance().showSnackBar(AppLocalizations::of(nullptr)->runNotRecorded(title, opened.error), 4000);
        co_return opened;
    }
    opened.historyId = recorded.value();
    opened.startTime = history.get(History::startTime).value_or(QString());
    co_return opened;
}

QCoro::Task<> complete(qint64 historyId, std::optional<qint64> savedJobId, RunEnd end)
{
    if (historyId > 0) {
        const auto row = co_await History::getHistory(historyId);
        if (row && row.value()) {
            History history = *row.value();
            // None becomes null and a negative figure becomes 0: -3 is stored as 0, while 0 stays
            // a known zero.
            const auto figure = [&history](auto field, std::optional<qint64> value) {
                if (value)
                    history.set(field, std::max<qint64>(*value, 0));
                else
                    history.setNull(field);
            };
            figure(History::elapsedTime, end.elapsedSeconds);
            history.set(History::status, storedRunStatus(end.failed ? RunStatus::error : RunStatus::completed));
            figure(History::numBytes, end.bytes);
            figure(History::numFiles, end.files);
            if (!end.failure.isEmpty())
                history.set(History::failureDetails, end.failure);
            const DbStatus updated = co_await History::update(history);
            if (!updated)
                appLogError(u"Failed to complete job history: "_s + updated.error());
        } else if (!row) {
            appLogError(u"Failed to complete job history: "_s + row.error());
        }
    }
    if (savedJobId) {
        // Read again here, since the job may have been edited while the run went on.
        const auto saved = co_await Job::get(*savedJobId);
        if (saved && saved.value().get(Job::id)) {
            Job job = saved.value();
            // The time of completion, not the run's start.
            job.set(Job::lastExecution, timetext::savedTime(Clock::instance().now()));
            co_await Job::update(job);
        }
    }
    // No branch above returns early, so this is reached after a failed write too, and only once
    // both writes are over.
    RunsInDatabase::completed(historyId);
}

} // namespace runrecord
