#include "controller/scheduler/TaskScheduler.h"

#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchRunRecord.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobRunner.h"
#include "db/Database.h"
#include "db/TimeText.h"
#include "model/JobConfig.h"
#include "util/AppLog.h"
#include "util/Global.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The wall-clock minute of a local time, counted from an epoch of local dates.
qint64 minuteKey(const QDateTime &local)
{
    return local.date().toJulianDay() * 1440 + local.time().hour() * 60 + local.time().minute();
}

std::optional<QString> selectedConnectionName()
{
    const auto &selected = ConnectionController::instance().selectedConnection();
    if (!selected)
        return std::nullopt;
    return selected->displayName;
}

QString timeStamp()
{
    return u"["_s + Clock::instance().now().toLocalTime().toString(u"HH:mm:ss"_s) + u"]"_s;
}

} // namespace

TaskScheduler &TaskScheduler::instance()
{
    static TaskScheduler *scheduler = new TaskScheduler;
    return *scheduler;
}

QStringList TaskScheduler::taskNames() const
{
    QStringList names;
    for (const auto &task : m_tasks)
        names << task->name;
    return names;
}

std::optional<TaskSchedule> TaskScheduler::loadSchedule(const Job &job, QString *error)
{
    const auto text = job.get(Job::configJson);
    if (!text || text->isEmpty())
        return std::nullopt;
    JobConfig config;
    const JobConfigRead read = readJobConfig(text, config);
    if (!read.ok()) {
        if (error)
            *error = read.error;
        return std::nullopt;
    }
    TaskSchedule schedule;
    schedule.enableScheduling = config.enableScheduling;
    schedule.fields = config.schedule;
    return schedule;
}

std::optional<TaskSchedule> TaskScheduler::loadBatchJobSchedule(const BatchJob &batchJob)
{
    if (batchJob.get(BatchJob::scheduleEnabled).value_or(0) != 1)
        return std::nullopt;
    TaskSchedule schedule;
    schedule.enableScheduling = true;
    schedule.fields.minutes = batchJob.get(BatchJob::scheduleMinutes).value_or(QString());
    schedule.fields.hours = batchJob.get(BatchJob::scheduleHours).value_or(QString());
    schedule.fields.daysOfWeek = batchJob.get(BatchJob::scheduleDaysOfWeek).value_or(QString());
    schedule.fields.daysOfMonth = batchJob.get(BatchJob::scheduleDaysOfMonth).value_or(QString());
    schedule.fields.months = batchJob.get(BatchJob::scheduleMonths).value_or(QString());
    return schedule;
}

std::optional<ScheduleMatcher> TaskScheduler::parseMatcher(const TaskSchedule &schedule, QString *error)
{
    const auto matcher
        = ScheduleMatcher::parse(schedule.fields.minutes, schedule.fields.hours, schedule.fields.daysOfWeek,
                                 schedule.fields.daysOfMonth, schedule.fields.months, error);
    if (!matcher)
        return std::nullopt;
    if (!matcher->canFire()) {
        *error = u"its minutes or hours name no time"_s;
        return std::nullopt;
    }
    return matcher;
}

std::optional<ScheduleMatcher> TaskScheduler::matcherFor(const TaskSchedule &schedule, const QString &what)
{
    QString error;
    const auto matcher = parseMatcher(schedule, &error);
    if (!matcher)
        appLogWarning(u"Schedule of "_s + what + u" skipped: "_s + error);
    return matcher;
}

TaskScheduler::ReadConfig TaskScheduler::readConfig(const Job &job)
{
    ReadConfig read;
    read.schedule = loadSchedule(job, &read.error);
    if (read.schedule && read.schedule->enableScheduling)
        read.matcher = parseMatcher(*read.schedule, &read.matcherError);
    return read;
}

QCoro::Task<QList<Job>> TaskScheduler::readJobs()
{
    const std::optional<QString> connection = selectedConnectionName();
    // A row unchanged since the last read is taken as it was read then: the tasks of both reads share one
    // copy of it, and the old tasks go without freeing their jobs one by one.
    std::function<DbResult<QList<Job>>(QSqlDatabase &)> work
        = [previous = m_lastRead](QSqlDatabase &db) -> DbResult<QList<Job>> {
        QList<Job> jobs;
        jobs.reserve(previous.size());
        std::optional<QList<int>> columns;
        // Both reads come in the table's order of ids; a row of an id not read before is new.
        qsizetype next = 0;
        const DbStatus status = recordsql::forEachQueryRow(db, u"SELECT * FROM job"_s, {}, [&](const QSqlQuery &row) {
            Job job;
            if (!columns)
                columns = job.columnsIn(row);
            job.fillFromQuery(row, *columns);
            const qint64 id = job.get(Job::id).value_or(0);
            while (next < previous.size() && previous.at(next).get(Job::id).value_or(0) < id)
                ++next;
            if (next < previous.size() && previous.at(next) == job)
                jobs.append(previous.at(next++));
            else
                jobs.append(std::move(job));
        });
        if (!status)
            return status.failureAs<QList<Job>>();
        return jobs;
    };
    const DbResult<QList<Job>> all = co_await onDatabase<QList<Job>>(std::move(work));
    QList<Job> jobs;
    if (!all) {
        appLogError(u"Scheduler could not read the jobs: "_s + all.error());
        co_return jobs;
    }
    m_lastRead = all.value();
    jobs.reserve(all.value().size());
    for (const Job &job : all.value()) {
        if (job.get(Job::isChildJob) == u"true"_s)
            continue;
        const auto name = job.get(Job::connectionName);
        const bool belongs = connection ? name == *connection : (!name || name->isEmpty());
        if (!belongs)
            continue;
        // A record is a value: the copy holds the same set fields and values.
        jobs.append(job);
    }
    co_return jobs;
}

QCoro::Task<> TaskScheduler::startScheduler()
{
    if (Global::windowId != 0)
        co_return;
    if (m_starting) {
        appLogInfo(u"Scheduler start already in progress, skipping."_s);
        co_return;
    }
    if (m_started) {
        appLogInfo(u"Scheduler already running, skipping."_s);
        co_return;
    }
    m_starting = true;
    const quint64 generation = m_generation;
    appLogInfo(u"Starting scheduler..."_s);

    std::vector<std::shared_ptr<Task>> tasks;
    const QList<Job> jobs = co_await readJobs();
    tasks.reserve(jobs.size());
    // Each configuration text is read once: a job whose text is unchanged since the last start gets what it
    // gave then.
    QHash<qint64, ReadText> readConfigs;
    readConfigs.reserve(jobs.size());
    // Both the jobs and the tasks of the last start come in the order of ids.
    std::size_t previous = 0;
    for (const Job &job : jobs) {
        const std::optional<QString> text = job.get(Job::configJson);
        if (!text || text->isEmpty())
            continue;
        const qint64 id = job.get(Job::id).value_or(0);
        const auto earlier = m_readConfigs.constFind(id);
        const bool same
            = earlier != m_readConfigs.constEnd() && (earlier->text.isSharedWith(*text) || earlier->text == *text);
        const ReadConfig &read = readConfigs.insert(id, same ? *earlier : ReadText { *text, readConfig(job) })->read;
        const auto what
            = [&job]() -> QString { return u"job \""_s + job.get(Job::title).value_or(QString()) + u"\""_s; };
        if (!read.schedule) {
            if (!read.error.isEmpty())
                appLogWarning(u"Schedule of "_s + what() + u" skipped: "_s + read.error);
            continue;
        }
        if (!read.schedule->enableScheduling)
            continue;
        if (!read.matcher) {
            appLogWarning(u"Schedule of "_s + what() + u" skipped: "_s + read.matcherError);
            continue;
        }
        while (previous < m_previousTasks.size() && m_previousTasks[previous]->job
               && m_previousTasks[previous]->job->get(Job::id).value_or(0) < id)
            ++previous;
        if (previous < m_previousTasks.size() && m_previousTasks[previous]->job == job) {
            // The same record and so the same text and matcher: the task as it was.
            tasks.push_back(m_previousTasks[previous++]);
            continue;
        }
        auto task = std::make_shared<Task>();
        task->name = u"job:"_s + QString::number(id);
        task->matcher = *read.matcher;
        task->action = [job] { return runJobTask(job); };
        task->job = job;
        tasks.push_back(std::move(task));
    }
    m_readConfigs = std::move(readConfigs);
    if (generation == m_generation)
        co_await scheduleBatchJobs(tasks, generation);

    m_starting = false;
    if (generation != m_generation) {
        // A reschedule came while this start read the database: its records may be stale, so the
        // start is made again from the beginning and this one registers nothing.
        m_restartPending = false;
        startScheduler();
        co_return;
    }
    adoptRunStates(tasks);
    m_previousTasks.clear();
    m_tasks = std::move(tasks);
    m_matchers.clear();
    m_matchers.reserve(m_tasks.size());
    for (const auto &task : m_tasks)
        m_matchers.push_back(task->matcher);
    m_started = true;
    arm();
    Q_EMIT started();
}

QCoro::Task<> TaskScheduler::scheduleBatchJobs(std::vector<std::shared_ptr<Task>> &tasks, quint64 generation)
{
    const std::optional<QString> connection = selectedConnectionName();
    if (!connection)
        co_return;
    const DbResult<QList<BatchJob>> batchJobs = co_await BatchJob::getByConnectionName(*connection);
    if (generation != m_generation)
        co_return;
    if (!batchJobs) {
        appLogError(u"Scheduler could not read the batch jobs: "_s + batchJobs.error());
        co_return;
    }
    for (const BatchJob &batchJob : batchJobs.value()) {
        const auto schedule = loadBatchJobSchedule(batchJob);
        if (!schedule)
            continue;
        const auto matcher
            = matcherFor(*schedule, u"batch job \""_s + batchJob.get(BatchJob::title).value_or(QString()) + u"\""_s);
        if (!matcher)
            continue;
        auto task = std::make_shared<Task>();
        task->name = u"batch:"_s + QString::number(batchJob.get(BatchJob::id).value_or(0));
        task->matcher = *matcher;
        task->action = [batchJob] { return runBatchTask(batchJob); };
        tasks.push_back(task);
    }
}

void TaskScheduler::rescheduleTasks()
{
    if (Global::windowId != 0)
        return;
    appLogInfo(u"Rescheduling all tasks..."_s);
    ++m_generation;
    // The old tasks' future minutes go with them; a run still going on does not, and keeps its name
    // from starting again until it ends.
    for (const auto &state : std::as_const(m_runStates))
        state->held = {};
    if (!m_tasks.empty())
        m_previousTasks = std::move(m_tasks);
    m_tasks.clear();
    m_matchers.clear();
    // Nor do this minute's runs not yet started: a job removed or rescheduled meanwhile does not start.
    m_due.clear();
    m_started = false;
    cancelTimer();
    if (m_starting) {
        // The start in progress sees the new generation and starts again when its reading ends.
        m_restartPending = true;
        return;
    }
    startScheduler();
}

void TaskScheduler::adoptRunStates(const std::vector<std::shared_ptr<Task>> &tasks)
{
    QHash<QString, std::shared_ptr<RunState>> states;
    states.reserve(qsizetype(tasks.size()));
    for (const auto &task : tasks) {
        std::shared_ptr<RunState> state = m_runStates.value(task->name);
        task->state = state ? state : std::make_shared<RunState>();
        states.insert(task->name, task->state);
    }
    // A task that is gone but still runs keeps its state, should it come back while it runs.
    for (auto it = m_runStates.cbegin(); it != m_runStates.cend(); ++it) {
        if (it.value()->running && !states.contains(it.key()))
            states.insert(it.key(), it.value());
    }
    m_runStates = std::move(states);
}

void TaskScheduler::cancelTimer()
{
    if (m_timer && m_timerClock == &Clock::instance())
        Clock::instance().cancel(m_timer);
    m_timer = 0;
}

void TaskScheduler::arm()
{
    cancelTimer();
    const QDateTime now = Clock::instance().now();
    const QDateTime minuteStart(now.date(), QTime(now.time().hour(), now.time().minute()), now.timeSpec());
    // Aim a little after the full minute, so that a timer firing early still lands in that minute.
    qint64 wait = now.msecsTo(minuteStart.addSecs(60));
    if (wait <= 0)
        wait = 60000;
    m_timerClock = &Clock::instance();
    m_timer = Clock::instance().singleShot(wait, this, [this] {
        m_timer = 0;
        tick();
    });
}

void TaskScheduler::tick()
{
    tickNow();
    if (m_started)
        arm();
}

void TaskScheduler::tickNow()
{
    const QDateTime now = Clock::instance().now().toLocalTime();
    const qint64 minute = minuteKey(now);
    // Daylight saving's end shows an hour of minutes again: they were checked the first time. A clock
    // set back further starts afresh.
    if (minute <= m_lastMinute && m_lastMinute - minute <= 60)
        return;
    m_lastMinute = minute;
    const ScheduleMatcher::Minute at = ScheduleMatcher::minuteOf(now.date(), now.time());
    for (std::size_t i = 0; i < m_matchers.size(); ++i) {
        if (m_matchers[i].matches(at))
            m_due.push_back(m_tasks[i]);
    }
    startDue();
}

void TaskScheduler::startDue()
{
    // A start runs until the job's first wait, which may be a while when the database answers at once.
    constexpr qint64 turnNs = 1'000'000;
    QElapsedTimer turn;
    turn.start();
    while (!m_due.empty()) {
        if (turn.nsecsElapsed() >= turnNs) {
            if (!m_dueQueued) {
                m_dueQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_dueQueued = false;
                        startDue();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        const std::shared_ptr<Task> task = std::move(m_due.front());
        m_due.pop_front();
        runTask(task);
    }
}

QCoro::Task<> TaskScheduler::runTask(std::shared_ptr<Task> task)
{
    const std::shared_ptr<RunState> state = task->state;
    if (state->running) {
        state->held = task->action;
        co_return;
    }
    state->running = true;
    for (Action action = task->action; action; action = std::exchange(state->held, {}))
        co_await action();
    state->running = false;
}

QCoro::Task<> TaskScheduler::runJobTask(Job job)
{
    appLogInfo(u"Task running for job: "_s + job.get(Job::title).value_or(QString()));
    const DbResult<QList<Job>> children = co_await Job::getChildJobs(job);
    if (!children)
        appLogError(u"Error fetching child jobs: "_s + children.error());
    co_await runJob(job, ViewRef::mainPage(), RunExecution::scheduled);
    if (children) {
        for (const Job &child : children.value())
            co_await runJob(child, ViewRef::mainPage(), RunExecution::scheduled);
    }
}

QCoro::Task<> TaskScheduler::runBatchTask(BatchJob batchJob)
{
    const QString title = batchJob.get(BatchJob::title).value_or(QString());
    appLogInfo(u"Batch job running: "_s + title);
    const QDateTime start = Clock::instance().now().toLocalTime();
    QStringList lines;
    int stepsCompleted = 0;
    std::optional<QString> failedStepId;
    std::optional<QString> errorMessage;
    bool success = false;
    bool ranToEnd = false;
    bool stepFailed = false;

    const auto runner = std::make_unique<BatchJobRunner>(batchJob, ViewRef::mainPage());
    QObject::connect(runner.get(), &BatchRun::executionEvent, runner.get(), [&](const BatchExecutionEvent &event) {
        using Kind = BatchExecutionEvent::Kind;
        switch (event.kind) {
        case Kind::stepStarted:
            lines << timeStamp() + u" ▶ Starting step: "_s + event.stepId;
            break;
        case Kind::stepCompleted:
            ++stepsCompleted;
            lines << timeStamp() + u" ✓ Completed step: "_s + event.stepId;
            break;
        case Kind::stepFailed:
            stepFailed = true;
            failedStepId = event.stepId;
            errorMessage = event.error;
            lines << timeStamp() + u" ✗ Failed step: "_s + event.stepId;
            lines << timeStamp() + u"   Error: "_s + event.error;
            break;
        case Kind::batchFailed:
            failedStepId = event.stepId;
            errorMessage = event.error;
            lines << timeStamp() + u" ═══ Batch job failed at step "_s + event.stepId + u" ═══"_s;
            break;
        case Kind::batchCompleted:
            ranToEnd = true;
            lines << timeStamp()
                    + (stepFailed ? u" ═══ Batch job completed with errors ═══"_s
                                  : u" ═══ Batch job completed successfully ═══"_s);
            break;
        case Kind::stepProgress:
            break;
        }
    });
    success = co_await runner->execute();
    QObject::disconnect(runner.get(), &BatchRun::executionEvent, nullptr, nullptr);

    BatchRunRecord record;
    record.batchJobId = batchJob.get(BatchJob::id).value_or(0);
    record.title = title.isEmpty() ? u"Batch Job"_s : title;
    record.startTime = start;
    record.endTime = Clock::instance().now().toLocalTime();
    record.status = batchRunStatus(false, ranToEnd || success, stepFailed);
    record.stepsCompleted = stepsCompleted;
    record.totalSteps = batchJob.stepCount();
    record.failedStepId = failedStepId;
    record.errorMessage = errorMessage;
    record.logLines = lines;
    co_await recordBatchRun(record);
}
