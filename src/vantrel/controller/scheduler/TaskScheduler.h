#pragma once

#include "db/BatchJob.h"
#include "db/Job.h"
#include "util/Clock.h"
#include "util/Schedule.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The schedule of one job or batch job: its switch and its five fields as stored (empty for every value).
struct TaskSchedule
{
    bool enableScheduling = false;
    ScheduleFields fields;

    bool operator==(const TaskSchedule &) const = default;
};

// Runs the saved jobs and batch jobs of the selected connection at the minutes of their schedules, in
// the main window process only. One minute ticker (a Clock timer re-armed to the next wall-clock minute)
// matches every task with the same parsed fields as the preview of run times (ScheduleMatcher), so the
// two cannot disagree; a minute that has passed while nothing ran is not made up. A schedule that cannot
// be read or never fires is skipped and logged; the others are registered. A job's or batch job's task
// never runs twice at once, across reschedules too: a minute that comes while it runs gives one more run
// after it, and a reschedule drops that held run but not the knowledge that a run is going on.
// Made on first use, never destroyed; UI thread only.
class TaskScheduler : public QObject
{
    Q_OBJECT

public:
    static TaskScheduler &instance();

    // Reads and registers every schedule of the selected connection. Does nothing in an extra window
    // process, or while a start is in progress or done.
    QCoro::Task<> startScheduler();
    // Drops every task and starts again, without waiting. A start in progress is abandoned and follows
    // with the records as they are now, so each enabled schedule ends up registered exactly once.
    void rescheduleTasks();

    // Every job of the selected connection that is not a child job, as fresh copies.
    QCoro::Task<QList<Job>> readJobs();
    // The schedule of a job's configuration text; none without a text, or when the text is no JSON
    // object or a schedule value has the wrong kind (*error then says why).
    static std::optional<TaskSchedule> loadSchedule(const Job &job, QString *error = nullptr);
    // A batch job's schedule; none unless its scheduleEnabled is 1.
    static std::optional<TaskSchedule> loadBatchJobSchedule(const BatchJob &batchJob);

    // Seen by tests: where the scheduler's start stands and which tasks it registered (their names "job:<id>",
    // "batch:<id>", in order of registration), which it shows nobody; a tick only tells once a task is due.
    bool isStarted() const { return m_started; }
    bool isStarting() const { return m_starting; }
    QStringList taskNames() const;
    // Checks the tasks against the minute now on the Clock, as the ticker does; for tests and the benchmark.
    void tickNow();

Q_SIGNALS:
    // A start has registered its tasks.
    void started();

private:
    using Action = std::function<QCoro::Task<>()>;
    // Whether a task's action runs, shared by the task of the same name after a reschedule.
    struct RunState
    {
        bool running = false;
        // The action to run once more when the running one ends.
        Action held;
    };
    struct Task
    {
        QString name;
        ScheduleMatcher matcher;
        Action action;
        std::shared_ptr<RunState> state;
        // The job a job's task runs, as read.
        std::optional<Job> job;
    };

    // What a job's configuration text gives the scheduler: its schedule or why it has none, and for an
    // enabled schedule its matcher or why it has none.
    struct ReadConfig
    {
        std::optional<TaskSchedule> schedule;
        QString error;
        std::optional<ScheduleMatcher> matcher;
        QString matcherError;
    };
    // A job's configuration text and what it gave.
    struct ReadText
    {
        QString text;
        ReadConfig read;
    };

    TaskScheduler() = default;
    QCoro::Task<> scheduleBatchJobs(std::vector<std::shared_ptr<Task>> &tasks, quint64 generation);
    static std::optional<ScheduleMatcher> matcherFor(const TaskSchedule &schedule, const QString &what);
    // The matcher of a schedule, or none with the reason in *error.
    static std::optional<ScheduleMatcher> parseMatcher(const TaskSchedule &schedule, QString *error);
    static ReadConfig readConfig(const Job &job);
    static QCoro::Task<> runTask(std::shared_ptr<Task> task);
    static QCoro::Task<> runJobTask(Job job);
    static QCoro::Task<> runBatchTask(BatchJob batchJob);
    void adoptRunStates(const std::vector<std::shared_ptr<Task>> &tasks);
    void arm();
    void cancelTimer();
    void tick();
    void startDue();

    std::vector<std::shared_ptr<Task>> m_tasks;
    // The tasks a reschedule dropped, until the next start has registered its own: a job read the same as
    // then keeps its task.
    std::vector<std::shared_ptr<Task>> m_previousTasks;
    // The tasks' matchers side by side, in the same order: a minute's check reads them in one sweep.
    std::vector<ScheduleMatcher> m_matchers;
    // The minute's matching tasks not yet started: a minute with many runs starts them in turns of about a
    // millisecond, each turn an event of its own, so that the window is not held for all of them at once.
    std::deque<std::shared_ptr<Task>> m_due;
    bool m_dueQueued = false;
    // The run states of the tasks by name, kept while their action runs even when the task is gone.
    QHash<QString, std::shared_ptr<RunState>> m_runStates;
    bool m_starting = false;
    bool m_started = false;
    bool m_restartPending = false;
    quint64 m_generation = 0;
    Clock::TimerId m_timer = 0;
    // The clock the timer was set on: a timer id means nothing to another clock.
    Clock *m_timerClock = nullptr;
    // The configurations read by the last start, by job id: a reschedule reads again only the texts that
    // changed since.
    QHash<qint64, ReadText> m_readConfigs;
    // Every job row of the last read, in the order read.
    QList<Job> m_lastRead;
    // The last wall-clock minute checked (minutes since an epoch of local dates): a minute that the
    // clock shows twice (daylight saving ends) is checked once.
    qint64 m_lastMinute = -1;
};
