// The batch runner's course with injected step executors: order, error policies, retries, variables
// between steps, cancel, and refusals of step lists it cannot run. The sleep step runs for real.
#include "controller/batch/BatchJobRunner.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = BatchExecutionEvent::Kind;
using Params = QMap<QString, QString>;

// The type matters even with an injected executor, because the runner checks destructive steps
// before it starts. The default, mkdir, passes that check without any parameters, so most tests
// can leave it out.
BatchStep step(const QString &id, int order, QMap<QString, QString> parameters = {},
               BatchStepType type = BatchStepType::mkdir)
{
    return { id, type, std::move(parameters), order };
}

// The steps go in as listed. Their order numbers decide the course of the run, so a test may list
// them out of order on purpose.
BatchJob jobOf(const QList<BatchStep> &steps)
{
    BatchJob job;
    job.set(BatchJob::title, u"Test batch"_s);
    job.setSteps(steps);
    return job;
}

// The events of a run as short texts: "started s1", "progress 0.33 Retrying (1/2)", ...
struct EventLog
{
    QStringList lines;

    // Attach before the run starts, or the first events are lost. The lambda keeps a pointer to
    // this log, which therefore must neither move nor go away while the runner can still emit
    // events.
    void attach(BatchJobRunner &runner)
    {
        QObject::connect(&runner, &BatchRun::executionEvent, &runner, [this](const BatchExecutionEvent &event) {
            switch (event.kind) {
            case Kind::stepStarted:
                lines << u"started "_s + event.stepId;
                break;
            case Kind::stepProgress:
                // Two decimals make fractions such as 1/3 comparable as text: "0.33".
                lines << u"progress "_s + QString::number(event.progress, 'f', 2) + u" "_s + event.message;
                break;
            case Kind::stepCompleted:
                lines << u"completed "_s + event.stepId;
                break;
            case Kind::stepFailed:
                lines << u"failed "_s + event.stepId + u": "_s + event.error;
                break;
            case Kind::batchFailed:
                // A failure that belongs to no step has an empty id, which leaves the "batch
                // failed : ..." with a space before the colon that several tests expect.
                lines << u"batch failed "_s + event.stepId + u": "_s + event.error;
                break;
            case Kind::batchCompleted:
                lines << u"batch completed"_s;
                break;
            }
        });
    }
};

} // namespace

// Most tests inject an executor that records its calls and returns made-up results, so order,
// policies, variable filling and refusals are checked without touching any remote. The usual
// course is to build a job with jobOf(), set the executor, attach an EventLog, call run() and
// compare the event lines. The executors capture locals of the test by reference, which works
// because run() returns only once the task has ended.
class tst_BatchRunner : public QObject
{
    Q_OBJECT

    static bool run(BatchJobRunner &runner)
    {
        // Two answers are nested here: an empty optional means that the task did not end within
        // the limit, while the bool inside is the runner's own verdict.
        const std::optional<bool> result = runTask(runner.execute(), 60000);
        // Aborts instead of returning false, since many tests expect false and would take a
        // hanging run for the failure they wait for.
        if (!result)
            qFatal("the batch never ended");
        return *result;
    }

private Q_SLOTS:
    void policies_data()
    {
        QTest::addColumn<Params>("parameters");
        QTest::addColumn<int>("failures"); // attempts that fail before one succeeds
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("events");
        // Step s2 does not appear at all: the run ends at the first failed step.
        const QStringList stopped { u"started s1"_s, u"failed s1: boom"_s, u"batch failed s1: boom"_s };
        // Nine failures are more than any row has attempts for, so s1 never succeeds in the rows
        // that use 9.
        QTest::newRow("no policy stops") << Params {} << 9 << false << stopped;
        // A policy word the runner doesn't know counts as stop, so a typing error cannot let a
        // batch run on past a failure.
        QTest::newRow("unknown word stops") << Params { { u"error_policy"_s, u"later"_s } } << 9 << false << stopped;
        const QStringList skipped {
            u"started s1"_s, u"failed s1: boom"_s, u"progress 1.00 Step failed but skipped by policy"_s,
            u"started s2"_s, u"completed s2"_s,    u"batch completed"_s
        };
        // The run goes to its end past the skipped step, but it did not succeed.
        QTest::newRow("Skip") << Params { { u"error_policy"_s, u"Skip"_s } } << 9 << false << skipped;
        // The older key "_errorPolicy" must keep working, with the same events as "error_policy".
        // The row above also shows that upper and lower case don't matter.
        QTest::newRow("old key skip") << Params { { u"_errorPolicy"_s, u"skip"_s } } << 9 << false << skipped;
        // A retry count of 2 means three attempts in all. The progress is the retry's number over
        // the attempts: 1/3 = 0.33, then 2/3 = 0.67. The step's failure is told once, after the
        // last attempt.
        QTest::newRow("RETRY 2, always failing")
            << Params { { u"error_policy"_s, u"RETRY"_s }, { u"retry_count"_s, u"2"_s } } << 9 << false
            << QStringList { u"started s1"_s, u"progress 0.33 Retrying (1/2)"_s, u"progress 0.67 Retrying (2/2)"_s,
                             u"failed s1: boom"_s, u"batch failed s1: boom"_s };
        // Without "retry_count" there are three retries, so four attempts and a first progress of
        // 1/4 = 0.25. The failed first attempt leaves no "failed" line, because the step succeeds
        // in the end.
        QTest::newRow("retry succeeds at the second attempt")
            << Params { { u"error_policy"_s, u"retry"_s } } << 1 << true
            << QStringList { u"started s1"_s,   u"progress 0.25 Retrying (1/3)"_s,
                             u"completed s1"_s, u"started s2"_s,
                             u"completed s2"_s, u"batch completed"_s };
        // -4 acts like 0 retries: the step still runs once and then fails the batch as under stop.
        QTest::newRow("negative retry count: one attempt")
            << Params { { u"error_policy"_s, u"retry"_s }, { u"retry_count"_s, u"-4"_s } } << 9 << false << stopped;
    }

    void policies()
    {
        QFETCH(Params, parameters);
        QFETCH(int, failures);
        QFETCH(bool, answer);
        QFETCH(QStringList, events);
        // s2 is listed first but has the higher order number, so the expected events also check
        // the sorting.
        BatchJobRunner runner(jobOf({ step(u"s2"_s, 1), step(u"s1"_s, 0, parameters) }), ViewRef());
        int attempts = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            // The count goes up only for s1, since the && stops before attempts++ for other steps.
            // With failures = 1 the first call sees 0 < 1 and fails, the second sees 1 < 1 and
            // succeeds, leaving attempts at 2.
            if (s.id == u"s1"_s && attempts++ < failures) {
                BatchStepResult failed = BatchStepResult::failure(s.id, u"boom"_s);
                // Stamps each result with its attempt number, so that the check at the end can
                // tell which attempt's result was stored.
                failed.outputs.insert(u"attempt"_s, qint64(attempts));
                co_return failed;
            }
            BatchStepResult ok { s.id, true, std::nullopt, {} };
            ok.outputs.insert(u"attempt"_s, qint64(attempts));
            co_return ok;
        });
        EventLog log;
        log.attach(runner);
        QCOMPARE(run(runner), answer);
        QCOMPARE(log.lines, events);
        // The stored result is the last attempt's, with is_success as a text.
        const BatchStepResult stored = runner.context().stepResults.value(u"s1"_s);
        QCOMPARE(stored.success, failures < attempts);
        QCOMPARE(stored.outputs.value(u"is_success"_s), QVariant(stored.success ? u"true"_s : u"false"_s));
        // With 9 failures and three attempts this is min(3, 10) = 3. With 1 failure and two
        // attempts it is min(2, 2) = 2.
        QCOMPARE(stored.outputs.value(u"attempt"_s).toLongLong(), qint64(std::min(attempts, failures + 1)));
    }

    void ordersAndPassesOutputsOn()
    {
        // Stored in the order 2, 0, 1; the second step reads the first one's output; a failed step's
        // outputs are there too.
        BatchJobRunner runner(jobOf({ step(u"c"_s, 2, { { u"path"_s, u"{{b.is_success}}/{{a.name}}"_s } }),
                                      step(u"a"_s, 0, { { u"error_policy"_s, u"skip"_s } }),
                                      step(u"b"_s, 1, { { u"path"_s, u"in/{{a.name}}"_s } }) }),
                              ViewRef());
        QStringList seen;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params params) -> QCoro::Task<BatchStepResult> {
            // Reads the params argument, which holds the filled-in values.
            seen << s.id + u"="_s + params.value(u"path"_s);
            // Step a fails but still returns an output, which the later steps must be able to
            // read.
            BatchStepResult result { s.id, s.id != u"a"_s, std::nullopt, {} };
            result.outputs.insert(u"name"_s, u"report.pdf"_s);
            co_return result;
        });
        // Step a failed under the skip policy: every step ran, and the run still answers "not succeeded".
        QVERIFY(!run(runner));
        // Step a has no path, so its entry is empty. In c the first variable becomes "true" from
        // b's result and the second comes from the failed step a.
        QCOMPARE(seen, (QStringList { u"a="_s, u"b=in/report.pdf"_s, u"c=true/report.pdf"_s }));
        QCOMPARE(runner.context().stepResults.value(u"a"_s).outputs.value(u"is_success"_s), QVariant(u"false"_s));
    }

    void outsideTextNeverFillsAnOption()
    {
        // A listing's output may name a file with a leading "--": it fills a path, never a flag.
        BatchJobRunner runner(jobOf({ step(u"list"_s, 0),
                                      step(u"copy"_s, 1,
                                           { { u"src_path"_s, u"{{list.file_list}}"_s },
                                             { u"_customFlags"_s, u"--transfers 2 {{list.file_list}}"_s } }) }),
                              ViewRef());
        int executed = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            ++executed;
            BatchStepResult result { s.id, true, std::nullopt, {} };
            result.outputs.insert(u"file_list"_s, u"--delete-excluded"_s);
            co_return result;
        });
        EventLog log;
        log.attach(runner);
        QVERIFY(!run(runner));
        // Only the listing ran. The copy step is refused while its parameters are being filled,
        // before the executor is called.
        QCOMPARE(executed, 1);
        QCOMPARE(log.lines.last(),
                 u"batch failed copy: Step output variables cannot be used in the option _customFlags"_s);
    }

    // Outside text may fill a remote or a path, but a step whose filled-in fields make an on-the-fly
    // remote or a connection string it was not saved with fails with the reason and never runs.
    void stepOutputsNeverMakeConnectionStrings_data()
    {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("runs");
        // A leading colon makes rclone build a remote from the text itself, with options of its
        // own, here even one that names a command to run.
        QTest::newRow("on-the-fly remote as the remote")
            << Params { { u"remote"_s, u"{{list.name}}"_s }, { u"path"_s, u"x"_s } }
            << u":webdav,url='http://127.0.0.1:9/',bearer_token_command='touch w'"_s << false;
        // Text after a comma overrides options of a configured remote, so "nas,url=..." would keep
        // the name but talk to another server.
        QTest::newRow("options over a configured remote as the source")
            << Params { { u"src_remote"_s, u"{{list.name}}"_s },
                        { u"src_path"_s, u"a"_s },
                        { u"dst_remote"_s, u"/"_s },
                        { u"dst_path"_s, u"tmp/b"_s } }
            << u"nas,url='http://127.0.0.1:8099/'"_s << false;
        // With no remote set, the path is all that rclone gets to parse, so "local:/etc" would be
        // read as a remote named local.
        QTest::newRow("a backend as the path of an empty remote")
            << Params { { u"path"_s, u"{{list.name}}"_s } } << u"local:/etc"_s << false;
        // The saved remote leaves a quote open. The output's "b'" would close it, and what follows
        // would then become a further option instead of a part of the URL.
        QTest::newRow("a quote that closes the saved remote's value")
            << Params { { u"dst_remote"_s, u":webdav,url='http://h/a"_s }, { u"dst_path"_s, u"{{list.name}}"_s } }
            << u"b',bearer_token_command=id:"_s << false;
        QTest::newRow("a name rclone refuses") << Params { { u"remote"_s, u"{{list.name}}"_s } } << u"'nas'"_s << false;
        // The remote is already fixed by the saved "nas", so commas and colons after it are only
        // part of a file name and must not be refused.
        QTest::newRow("a file name with commas and colons in a path")
            << Params { { u"remote"_s, u"nas"_s }, { u"path"_s, u"in/{{list.name}}"_s } } << u"report, v2: final.pdf"_s
            << true;
        // A connection string that was saved with the step is allowed; the output only adds to its
        // path.
        QTest::newRow("the saved connection string with an output in its path")
            << Params { { u"remote"_s, u":webdav,url='http://h/'"_s }, { u"path"_s, u"{{list.name}}"_s } } << u"docs"_s
            << true;
    }

    void stepOutputsNeverMakeConnectionStrings()
    {
        QFETCH(Params, params);
        QFETCH(QString, output);
        QFETCH(bool, runs);
        BatchJobRunner runner(jobOf({ step(u"list"_s, 0), step(u"use"_s, 1, params) }), ViewRef());
        QStringList executed;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            executed << s.id;
            BatchStepResult result { s.id, true, std::nullopt, {} };
            result.outputs.insert(u"name"_s, output);
            co_return result;
        });
        EventLog log;
        log.attach(runner);
        QCOMPARE(run(runner), runs);
        // The listing runs in every row, since the second step can be checked only once the first
        // one's output is known.
        const QStringList expected = runs ? QStringList { u"list"_s, u"use"_s } : QStringList { u"list"_s };
        QCOMPARE(executed, expected);
        if (!runs)
            QVERIFY2(log.lines.last().startsWith(u"batch failed use: A step output would make an on-the-fly remote or "
                                                 u"connection string, which the step was not saved with: "_s),
                     qPrintable(log.lines.last()));
    }

    void stepListsThatCannotRun_data()
    {
        QTest::addColumn<QString>("stepsJson");
        QTest::addColumn<bool>("answer");
        // An empty text counts as a batch with nothing to do: it succeeds and reports just its
        // completion.
        QTest::newRow("no steps") << QString() << true;
        QTest::newRow("not JSON") << u"[{"_s << false;
        QTest::newRow("unknown type") << uR"([{"id":"s1","type":"foo","parameters":{},"order":0}])"_s << false;
    }

    void stepListsThatCannotRun()
    {
        QFETCH(QString, stepsJson);
        QFETCH(bool, answer);
        BatchJob job;
        // Sets the raw text rather than using setSteps(), so that broken JSON and unknown types
        // can reach the runner.
        job.set(BatchJob::stepsJson, stepsJson);
        BatchJobRunner runner(job, ViewRef());
        int executed = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            ++executed;
            co_return BatchStepResult { s.id, true, std::nullopt, {} };
        });
        EventLog log;
        log.attach(runner);
        QCOMPARE(run(runner), answer);
        QCOMPARE(executed, 0);
        // Exactly one event, the end of the batch: no step may be announced when the list can't be
        // read.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith(answer ? u"batch completed"_s : u"batch failed : The steps"_s));
    }

    // A destructive step with a chosen value flag left empty, or without an endpoint, keeps the whole
    // batch from running: an empty "--min-age" on a Delete would remove everything under its path.
    void unfilledDestructiveStepsKeepTheBatchFromRunning_data()
    {
        QTest::addColumn<BatchStepType>("type");
        QTest::addColumn<Params>("parameters");
        // An empty refusal means that the batch is expected to run.
        QTest::addColumn<QString>("refusal");
        // "--min-age" needs a value and has none here, while "--rmdirs" is a plain switch. The
        // next row fills only the age and runs, so the switch without a value is no reason to
        // refuse.
        const Params deleteOld { { u"remote"_s, u"gdrive"_s },
                                 { u"path"_s, u"old"_s },
                                 { u"_flags"_s, u"[\"--min-age\",\"--rmdirs\"]"_s } };
        QTest::newRow("delete without its age")
            << BatchStepType::delete_ << deleteOld << u"Step 2 (Delete): --min-age has no value"_s;
        Params filled = deleteOld;
        filled.insert(u"_flagValues"_s, u"{\"--min-age\":\"30d\"}"_s);
        QTest::newRow("delete with its age") << BatchStepType::delete_ << filled << QString();
        QTest::newRow("rmdirs without a path")
            << BatchStepType::rmdirs << Params {} << u"Step 2 (Rmdirs): the path is empty"_s;
        // A sync deletes from the destination what the source lacks, so a missing source is
        // refused here, whereas the copy below may go without one.
        QTest::newRow("sync from nowhere") << BatchStepType::sync << Params { { u"dst_remote"_s, u"gdrive"_s } }
                                           << u"Step 2 (Sync): the source is empty"_s;
        QTest::newRow("copy may leave its source empty")
            << BatchStepType::copyFolder << Params { { u"dst_remote"_s, u"gdrive"_s } } << QString();
    }

    void unfilledDestructiveStepsKeepTheBatchFromRunning()
    {
        QFETCH(BatchStepType, type);
        QFETCH(Params, parameters);
        QFETCH(QString, refusal);
        // The step under test comes second, after a harmless one. That executed stays 0 shows that
        // all steps are checked before the first one starts; the message counts steps from 1,
        // hence "Step 2".
        BatchJobRunner runner(jobOf({ step(u"first"_s, 0), step(u"second"_s, 1, parameters, type) }), ViewRef());
        int executed = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            ++executed;
            co_return BatchStepResult { s.id, true, std::nullopt, {} };
        });
        EventLog log;
        log.attach(runner);
        QCOMPARE(run(runner), refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(executed, 2);
            return;
        }
        QCOMPARE(executed, 0);
        QCOMPARE(log.lines, QStringList { u"batch failed : Not run: "_s + refusal });
    }

    void cancelBeforeAndDuringRetries()
    {
        // Cancelled before it runs: only the batch's failure, and no step starts.
        BatchJobRunner early(jobOf({ step(u"s1"_s, 0) }), ViewRef());
        EventLog earlyLog;
        earlyLog.attach(early);
        // The cancel is remembered although nothing is running yet, so execute() must end at once.
        early.cancel();
        QVERIFY(!run(early));
        QCOMPARE(earlyLog.lines, QStringList { u"batch failed : Cancelled by user"_s });

        // Cancelled during a retried step: no further attempt starts.
        BatchJobRunner runner(
            jobOf({ step(u"s1"_s, 0, { { u"error_policy"_s, u"retry"_s }, { u"retry_count"_s, u"5"_s } }) }),
            ViewRef());
        int attempts = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            ++attempts;
            // Cancels from inside the attempt and then reports a failure. With five retries left,
            // a runner that looked only at the policy would go on to six attempts.
            runner.cancel();
            co_return BatchStepResult::failure(s.id, u"boom"_s);
        });
        QVERIFY(!run(runner));
        QCOMPARE(attempts, 1);
    }

    // A cancel wins over a last step that still gets done, and a step that raises tells its own failure
    // before the batch's, whatever its policy.
    void cancelAndExceptionsEndTheRunAsFailed_data()
    {
        QTest::addColumn<bool>("raise");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QStringList>("expected");
        // cancel() reports the batch's failure at once, while s2 is still running, so that line
        // comes before "completed s2". No "batch completed" follows, although every step got done.
        QTest::newRow("cancel during the last step")
            << false << u"stop"_s
            << QStringList { u"started s1"_s, u"completed s1"_s, u"started s2"_s,
                             u"batch failed s2: Cancelled by user"_s, u"completed s2"_s };
        // An exception ends the run under each policy: no skipping and no second attempt, unlike a
        // step that returns a failure.
        for (const QString &policy : { u"stop"_s, u"skip"_s, u"retry"_s }) {
            QTest::addRow("exception under %s", qPrintable(policy))
                << true << policy
                << QStringList { u"started s1"_s, u"completed s1"_s, u"started s2"_s, u"failed s2: Exception: boom"_s,
                                 u"batch failed s2: Exception: boom"_s };
        }
    }

    void cancelAndExceptionsEndTheRunAsFailed()
    {
        QFETCH(bool, raise);
        QFETCH(QString, policy);
        QFETCH(QStringList, expected);
        BatchJobRunner runner(jobOf({ step(u"s1"_s, 0), step(u"s2"_s, 1, { { u"error_policy"_s, policy } }) }),
                              ViewRef());
        EventLog log;
        log.attach(runner);
        int attempts = 0;
        runner.setStepExecutor([&](BatchStep s, BatchJobRunner::Params) -> QCoro::Task<BatchStepResult> {
            // s1 passes untouched, so the events also show a step that completed normally before
            // the run failed.
            if (s.id == u"s2"_s) {
                ++attempts;
                if (raise)
                    throw std::runtime_error("boom");
                runner.cancel();
            }
            co_return BatchStepResult { s.id, true, std::nullopt, {} };
        });
        QVERIFY(!run(runner));
        QCOMPARE(log.lines, expected);
        // Matters most in the "retry" row, where an exception treated like an ordinary failure
        // would lead to more attempts.
        QCOMPARE(attempts, 1);
    }

    void sleepTicksAndCancel()
    {
        // No executor is set, so the runner's own sleep step runs and the test takes about two
        // seconds.
        BatchJobRunner runner(jobOf({ step(u"nap"_s, 0, { { u"sleep_seconds"_s, u"2"_s } }, BatchStepType::sleep) }),
                              ViewRef());
        EventLog log;
        log.attach(runner);
        QVERIFY(run(runner));
        // Progress comes at the start and after each second: 0/2, 1/2 and 2/2.
        QCOMPARE(
            log.lines,
            (QStringList { u"started nap"_s, u"progress 0.00 Sleeping for 2 seconds..."_s, u"progress 0.50 1 / 2 sec"_s,
                           u"progress 1.00 2 / 2 sec"_s, u"completed nap"_s, u"batch completed"_s }));
        QCOMPARE(runner.context().stepResults.value(u"nap"_s).outputs.value(u"sleep_seconds"_s).toLongLong(), 2);

        BatchJobRunner cancelled(
            jobOf({ step(u"nap"_s, 0, { { u"sleep_seconds"_s, u"60"_s } }, BatchStepType::sleep) }), ViewRef());
        EventLog cancelLog;
        cancelLog.attach(cancelled);
        // Fires after 1.5 seconds, in the middle of a tick. The runner is the timer's context
        // object, so the call is dropped if the runner is gone by then.
        QTimer::singleShot(1500, &cancelled, [&cancelled] { cancelled.cancel(); });
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!run(cancelled));
        // Well below the 60 seconds asked for, so the sleep must have been cut short, with ample
        // room for a slow machine.
        QVERIFY(elapsed.elapsed() < 20000);
        // The tick running at the cancel still reports; the next one does not start.
        QStringList ends;
        // How many ticks get reported depends on timing, so the progress lines are left out of the
        // comparison.
        for (const QString &line : std::as_const(cancelLog.lines)) {
            if (!line.startsWith(u"progress"_s))
                ends << line;
        }
        // mid(1) drops "started nap". The batch failure appears twice: first from cancel() itself,
        // then again when the sleep step fails with its own reason.
        QCOMPARE(ends.mid(1),
                 (QStringList { u"batch failed nap: Cancelled by user"_s, u"failed nap: Cancelled during sleep"_s,
                                u"batch failed nap: Cancelled during sleep"_s }));
    }
};

// The event loop of a plain core application is enough here: it drives the coroutines and the
// timers of the sleep step.
QTEST_GUILESS_MAIN(tst_BatchRunner)
#include "tst_BatchRunner.moc"
