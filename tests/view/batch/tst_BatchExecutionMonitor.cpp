// The batch execution monitor against a real rclone: a whole run with its one history row, a cancel in
// the middle of a throttled copy, a job that was never saved, a failing step, a failing step that its
// policy skips (the run ends "with errors", never "success"); the saved job keeps its
// title and steps whatever the run carried. Also the log's value texts, the content height and the
// header and badge texts. With VANTREL_BATCH_SHOTS naming a folder, pictures of the monitor are saved.
#include "controller/batch/BatchJobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/BatchJob.h"
#include "db/BatchJobHistory.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RelayedBatchNotices.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/batch/monitor/BatchExecutionMonitor.h"
#include "view/batch/monitor/BatchExecutionMonitorState.h"
#include "view/batch/monitor/BatchMonitorRules.h"
#include "view/components/AppTheme.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Params = QMap<QString, QString>;

// Reads a job's history rows, waiting at most 10 s. The result has two layers to check, the task's
// and the query's, and if either fails the list is empty, just as it is for a job without rows.
QList<BatchJobHistory> historyOf(qint64 id)
{
    const auto rows = runTask(BatchJobHistory::getHistoryOfBatchJob(id), 10000);
    return rows && *rows ? rows->value() : QList<BatchJobHistory>();
}

// Reads a job back from the database. Both a failed query and a missing row come back as nullopt,
// so a test that dereferences the result directly relies on its insert having worked.
std::optional<BatchJob> savedJob(qint64 id)
{
    const auto row = runTask(BatchJob::get(id), 10000);
    return row && *row ? row->value() : std::nullopt;
}

} // namespace

// Most tests follow one path: insertJob() saves a job, a monitor is built from it or from an
// altered copy, runToRecord() shows the monitor and waits, and then the state, the history rows,
// the notices and the widgets are compared with each other. The world is shared by all tests,
// whereas the notice relay is new for each one.
class tst_BatchExecutionMonitor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    // Collects the notices sent by the runs. init() replaces it before each test, so the counts
    // compared in the tests start from zero.
    std::unique_ptr<RelayedBatchNotices> m_notices;

    // Saves a job and returns its new id, or -1 if the insert failed or took longer than 10 s.
    // Valid ids are positive, which is what the callers' checks for an id above 0 rely on.
    qint64 insertJob(const QString &title, const QList<BatchStep> &steps)
    {
        BatchJob job;
        job.set(BatchJob::title, title);
        job.set(BatchJob::connectionName, u"Test"_s);
        job.setSteps(steps);
        const auto id = runTask(BatchJob::insert(job), 10000);
        return id && *id ? id->value() : -1;
    }

    // Shows the monitor, which starts the run, and waits until the run has been recorded.
    bool runToRecord(BatchExecutionMonitor &monitor, int timeoutMs = 120000)
    {
        // The spy is connected before show(), because showing the monitor starts the run. As
        // wait() counts only signals that come after it is called, the record has to be reported
        // from the event loop.
        QSignalSpy recorded(&monitor.state(), &BatchExecutionMonitorState::recorded);
        monitor.show();
        return recorded.wait(timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { true });
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    void init()
    {
        // The old relay is destroyed before the new one is made. Assigning alone would build the
        // second while the first still existed, and two relays would overlap for a moment.
        m_notices.reset();
        m_notices = std::make_unique<RelayedBatchNotices>();
        QVERIFY(m_notices->start());
    }

    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000); }
    void cleanupTestCase()
    {
        // The relay goes before the world, the same order in which the members would be destroyed.
        m_notices.reset();
        m_world.reset();
    }

    // The rows sit on the limits of the rule: text is cut after 100 characters, and whole numbers
    // above 1024 get a readable size behind them.
    void formatOutputValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << QVariant() << u"null"_s;
        QTest::newRow("text of 100") << QVariant(QString(100, u'a')) << QString(100, u'a');
        // One character over the limit: the first 100 are kept and "..." takes the place of the
        // rest, so the result is longer than the text that was cut.
        QTest::newRow("text of 101") << QVariant(QString(100, u'a') + u"b"_s) << QString(100, u'a') + u"..."_s;
        QTest::newRow("empty text") << QVariant(QString()) << QString();
        // 1024 itself still stands bare, and the size begins at 1025.
        QTest::newRow("1024 bare") << QVariant(qint64(1024)) << u"1024"_s;
        QTest::newRow("1025 with size") << QVariant(qint64(1025)) << u"1025 (1.0 KB)"_s;
        // The unit is chosen before rounding: 1048575 is one short of a MiB, so it stays in KB and
        // its 1023.999 is rounded up to 1024.0.
        QTest::newRow("just under 1 MiB") << QVariant(qint64(1048575)) << u"1048575 (1024.0 KB)"_s;
        QTest::newRow("5 MiB") << QVariant(qint64(5 * 1048576)) << u"5242880 (5.0 MB)"_s;
        // From exactly 1024 to the power of three the unit is GB, written with two decimals where
        // KB and MB have one.
        QTest::newRow("1 GiB") << QVariant(qint64(1073741824)) << u"1073741824 (1.00 GB)"_s;
        QTest::newRow("negative") << QVariant(qint64(-7)) << u"-7"_s;
        // A plain int has to be treated like a qint64, although QVariant stores the two as
        // different types.
        QTest::newRow("int 2048") << QVariant(int(2048)) << u"2048 (2.0 KB)"_s;
        QTest::newRow("fraction") << QVariant(2.5) << u"2.5"_s;
        QTest::newRow("true") << QVariant(true) << u"true"_s;
    }

    void formatOutputValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(batchmonitor::formatOutputValue(value), text);
    }

    void texts_data()
    {
        using RunEnd = batchmonitor::RunEnd;
        QTest::addColumn<bool>("running");
        QTest::addColumn<RunEnd>("end");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("badge");
        // No step is known yet, so "..." stands in for its name and is followed by the text's own
        // "...", which makes six dots. The end value means nothing while running is true.
        QTest::newRow("before the first step")
            << true << RunEnd::failed << QString() << u"Running step ......"_s << QString();
        QTest::newRow("during step2") << true << RunEnd::failed << u"step2"_s << u"Running step step2..."_s
                                      << QString();
        QTest::newRow("succeeded") << false << RunEnd::success << u"s3"_s << u"Completed successfully"_s
                                   << u"All 3 steps completed"_s;
        // The badge's numbers come from the fixed arguments in texts(): 3 steps in total and 2
        // failed. The success row above uses only the total.
        QTest::newRow("past a failed step") << false << RunEnd::completedWithErrors << u"s3"_s
                                            << u"Completed with errors"_s << u"2 of 3 steps failed: boom"_s;
        QTest::newRow("failed") << false << RunEnd::failed << u"s1"_s << u"Failed"_s << u"Failed: boom"_s;
    }

    void texts()
    {
        QFETCH(bool, running);
        QFETCH(batchmonitor::RunEnd, end);
        QFETCH(QString, step);
        QFETCH(QString, header);
        QFETCH(QString, badge);
        QCOMPARE(batchmonitor::headerStatusText(running, end, step), header);
        // A running monitor has no end to report, so the badge is compared only for finished runs
        // and the two running rows leave that column empty.
        if (!running)
            QCOMPARE(batchmonitor::footerBadgeText(end, 3, 2, u"boom"_s), badge);
    }

    void contentHeight_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("height");
        // One step and two lines need less than the minimum, so 150 is returned.
        QTest::newRow("few: the lower bound") << 1 << 2 << 1000 << 150;
        // The taller of the two columns sets the height: here it is the steps, in the next row the
        // lines.
        QTest::newRow("steps decide") << 6 << 3 << 1000 << 450;
        QTest::newRow("lines decide") << 2 << 15 << 1000 << 390;
        QTest::newRow("half the window caps") << 2 << 100 << 1000 << 500;
        // Half of 240 is 120, which lies below the lower bound of 150. The cap therefore wins over
        // the bound, and a low window is never overfilled.
        QTest::newRow("a window under 300") << 2 << 100 << 240 << 120;
    }

    void contentHeight()
    {
        QFETCH(int, steps);
        QFETCH(int, lines);
        QFETCH(int, window);
        QFETCH(int, height);
        QCOMPARE(batchmonitor::computeContentHeight(steps, lines, window), height);
    }

    // Three steps in a saved job: one "success" row 3/3 holding the log, the last execution time written
    // and nothing else of the run's record: the title and steps the monitor was given stay unsaved.
    void threeStepsRecordOneSuccessRow()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QList<BatchStep> saved {
            { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"made"_s } }, 0 }
        };
        const qint64 id = insertJob(u"Nightly"_s, saved);
        QVERIFY(id > 0);
        // Kept as the raw stored text, so that the comparison after the run notices any rewriting
        // of the steps.
        const QString savedSteps = savedJob(id)->get(BatchJob::stepsJson).value_or(QString());

        // What an editor hands over: the saved id, an edited (unsaved) title and three steps.
        BatchJob edited;
        edited.set(BatchJob::id, id);
        edited.set(BatchJob::title, u"Batch Job"_s);
        // The steps are listed out of order on purpose: s3 comes first but has position 2, s1 has
        // 0 and s2 has 1. The run has to sort by position, and s2 copies into the folder that s1
        // makes.
        edited.setSteps({ { u"s3"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"third"_s } }, 2 },
                          { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"made"_s } }, 0 },
                          { u"s2"_s,
                            BatchStepType::copyFolder,
                            { { u"src_remote"_s, remote },
                              { u"src_path"_s, u"src"_s },
                              { u"dst_remote"_s, remote },
                              { u"dst_path"_s, u"made"_s } },
                            1 } });
        BatchExecutionMonitor monitor(edited);
        QVERIFY(runToRecord(monitor));
        BatchExecutionMonitorState &state = monitor.state();
        QVERIFY(!state.isRunning());
        QVERIFY(state.isSuccess());
        QVERIFY(QFile::exists(dir.path() + u"/made/a.txt"_s));
        QVERIFY(QFileInfo(dir.path() + u"/third"_s).isDir());

        const QList<BatchJobHistory> rows = historyOf(id);
        // The count is checked before the first row is read, since an empty list has no first row.
        QCOMPARE(rows.size(), 1);
        const BatchJobHistory &row = rows.first();
        QCOMPARE(row.get(BatchJobHistory::status), std::optional<QString>(u"success"_s));
        QCOMPARE(row.get(BatchJobHistory::stepsCompleted), std::optional<qint64>(3));
        QCOMPARE(row.get(BatchJobHistory::totalSteps), std::optional<qint64>(3));
        // The row holds the same log as the window, with the lines joined by line breaks.
        QCOMPARE(row.get(BatchJobHistory::executionLog), std::optional<QString>(state.log().join(u'\n')));

        // The log in running order, each line stamped, ending in the completion line.
        QStringList plain;
        for (const QString &line : state.log()) {
            // The stamp "[hh:mm:ss] " is 11 characters long: two brackets, eight for the time and
            // one space. That is why mid(11) yields the bare line here and in the other tests.
            QVERIFY2(QRegularExpression(u"^\\[\\d\\d:\\d\\d:\\d\\d\\] "_s).match(line).hasMatch(), qPrintable(line));
            plain << line.mid(11);
        }
        QCOMPARE(plain.first(), u"▶ Starting step: s1"_s);
        QVERIFY(plain.contains(u"    full_path: made"_s));
        QVERIFY(plain.contains(u"    is_success: true"_s));
        // The filter keeps the order of the log, so this proves the running order s1, s2, s3 and
        // also that no step was started twice.
        QCOMPARE(plain.filter(u"Starting step"_s),
                 (QStringList { u"▶ Starting step: s1"_s, u"▶ Starting step: s2"_s, u"▶ Starting step: s3"_s }));
        QCOMPARE(plain.last(), u"\n═══ Batch job completed successfully ═══"_s);

        // Only the last execution time reached the saved job.
        const std::optional<BatchJob> after = savedJob(id);
        QVERIFY(after);
        // The saved title and steps are unchanged although the run carried others: the run may
        // write its time into the job but must not save the whole object it was given.
        QCOMPARE(after->get(BatchJob::title), std::optional<QString>(u"Nightly"_s));
        QCOMPARE(after->get(BatchJob::stepsJson), std::optional<QString>(savedSteps));
        QVERIFY(!after->get(BatchJob::lastExecution).value_or(QString()).isEmpty());

        // The notice may arrive after the record, so the count is polled. Its subject carries the
        // title of the run, "Batch Job", and not the saved "Nightly".
        QTRY_COMPARE(m_notices->size(), 1);
        QCOMPARE(m_notices->notices()[0].subject, u"[Vantrel] BATCH SUCCESS — Batch Job"_s);
        QVERIFY(m_notices->notices()[0].lines.contains(u"Steps completed: 3/3"_s));

        // The window after the end.
        QCOMPARE(monitor.findChild<QLabel *>(u"monitorStatus"_s)->text(), u"Completed successfully"_s);
        QCOMPARE(monitor.findChild<QLabel *>(u"badgeText"_s)->text(), u"All 3 steps completed"_s);
        // The window is on screen, so an invisible Cancel button means that it was really hidden.
        QVERIFY(!monitor.findChild<QPushButton *>(u"cancel"_s)->isVisible());
        auto *close = monitor.findChild<QPushButton *>(u"close"_s);
        QVERIFY(close->isEnabled());
        QSignalSpy closed(&monitor, &BatchExecutionMonitor::closeRequested);
        close->click();
        QCOMPARE(closed.size(), 1);
        // The signal's argument tells the receiver whether the run succeeded.
        QCOMPARE(closed.first().first().toBool(), true);
        // The text document makes one block per line, so its blocks are the line breaks plus one.
        // Counting log entries would fall short, because the completion line begins with a line
        // break of its own: three entries ending in it make four blocks.
        QCOMPARE(monitor.findChild<QTextEdit *>(u"executionLog"_s)->document()->blockCount(),
                 state.log().join(u'\n').count(u'\n') + 1);
    }

    // A step that fails under the default policy: one "failed" row naming the step and its error, the
    // later step never started, and Close answers false.
    void failedStepRecordsOneFailedRow()
    {
        TestDir dir;
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QList<BatchStep> steps {
            { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, remote } }, 0 },
            { u"s2"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"x"_s } }, 1 }
        };
        const qint64 id = insertJob(u"Broken"_s, steps);
        // s1 has no path and no error_policy, so it fails under the default policy, which stops
        // the run. The database copy is used so that the run carries the id its row belongs to.
        BatchExecutionMonitor monitor(*savedJob(id));
        QVERIFY(runToRecord(monitor));
        QTRY_VERIFY(!monitor.state().isRunning());
        const QList<BatchJobHistory> rows = historyOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(BatchJobHistory::status), std::optional<QString>(u"failed"_s));
        QCOMPARE(rows[0].get(BatchJobHistory::failedStepId), std::optional<QString>(u"s1"_s));
        QCOMPARE(rows[0].get(BatchJobHistory::errorMessage),
                 std::optional<QString>(u"Missing required parameters: remote or path"_s));
        // The failed step is not counted as completed, so a failure in the first step leaves 0.
        QCOMPARE(rows[0].get(BatchJobHistory::stepsCompleted), std::optional<qint64>(0));
        // s2 would have succeeded on its own, so its pending state shows that the run ended before
        // reaching it.
        QCOMPARE(monitor.state().status(u"s2"_s), BatchExecutionMonitorState::StepStatus::pending);
        QCOMPARE(monitor.findChild<QLabel *>(u"badgeText"_s)->text(),
                 u"Failed: Missing required parameters: remote or path"_s);
        QSignalSpy closed(&monitor, &BatchExecutionMonitor::closeRequested);
        monitor.findChild<QPushButton *>(u"close"_s)->click();
        QCOMPARE(closed.first().first().toBool(), false);
    }

    // A copy from a folder that does not exist fails under the skip policy; the next step runs. The run is
    // "completed with errors" in every place that tells it: the window, the history row, the notice, the
    // last log line and Close's answer; never "success".
    void skippedFailureEndsWithErrors()
    {
        TestDir dir;
        const QString remote = m_world->rclone()->aliasFor(dir);
        // The error_policy parameter belongs to the single step: s1 may fail and be passed over,
        // while s2 carries no policy of its own.
        const qint64 id = insertJob(
            u"Partly"_s,
            { { u"s1"_s,
                BatchStepType::copyFolder,
                { { u"src_remote"_s, remote },
                  { u"src_path"_s, u"no-such-folder"_s },
                  { u"dst_remote"_s, remote },
                  { u"dst_path"_s, u"copy"_s },
                  { u"error_policy"_s, u"skip"_s } },
                0 },
              { u"s2"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"made"_s } }, 1 } });
        QVERIFY(id > 0);
        BatchExecutionMonitor monitor(*savedJob(id));
        QVERIFY(runToRecord(monitor));
        QTRY_VERIFY(!monitor.state().isRunning());
        BatchExecutionMonitorState &state = monitor.state();
        // The folder on disk proves that s2 really ran after the failure.
        QVERIFY(QFileInfo(dir.path() + u"/made"_s).isDir());
        QCOMPARE(state.status(u"s1"_s), BatchExecutionMonitorState::StepStatus::failed);
        QCOMPARE(state.status(u"s2"_s), BatchExecutionMonitorState::StepStatus::completed);
        QVERIFY(!state.isSuccess());
        QVERIFY(state.isCompletedWithErrors());
        // Kept once and compared below with the history row and the badge, so that all of them
        // have to tell the same error.
        const QString error = state.errorMessage();
        QVERIFY(!error.isEmpty());
        // The error names the folder rclone did not find; the log says the policy skipped the failure, with
        // no share of work done beside it.
        QVERIFY2(error.contains(u"directory not found: "_s + remote + u":no-such-folder"_s), qPrintable(error));
        QStringList skipLines;
        for (const QString &line : state.log()) {
            if (line.contains(u"skipped by policy"_s))
                skipLines << line.mid(11);
        }
        // Comparing the whole list checks two things at once: the line appears exactly once, and
        // nothing is added to it.
        QCOMPARE(skipLines, QStringList { u"  Step failed but skipped by policy"_s });

        const QList<BatchJobHistory> rows = historyOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(BatchJobHistory::status), std::optional<QString>(u"completedWithErrors"_s));
        // The skipped failure does not count as completed: of two steps only s2 does, so the row
        // says 1 of 2 and still names s1 as the failed step.
        QCOMPARE(rows[0].get(BatchJobHistory::stepsCompleted), std::optional<qint64>(1));
        QCOMPARE(rows[0].get(BatchJobHistory::totalSteps), std::optional<qint64>(2));
        QCOMPARE(rows[0].get(BatchJobHistory::failedStepId), std::optional<QString>(u"s1"_s));
        QCOMPARE(rows[0].get(BatchJobHistory::errorMessage), std::optional<QString>(error));

        QTRY_COMPARE(m_notices->size(), 1);
        QCOMPARE(m_notices->notices()[0].subject, u"[Vantrel] BATCH COMPLETED WITH ERRORS — Partly"_s);
        QVERIFY(m_notices->notices()[0].lines.contains(u"Failed Step: s1"_s));

        QCOMPARE(state.log().last().mid(11), u"\n═══ Batch job completed with errors ═══"_s);
        QCOMPARE(monitor.findChild<QLabel *>(u"monitorStatus"_s)->text(), u"Completed with errors"_s);
        // The tooltip is compared because it holds the complete message, error included.
        QCOMPARE(monitor.findChild<QLabel *>(u"badgeText"_s)->toolTip(), u"1 of 2 steps failed: "_s + error);
        QSignalSpy closed(&monitor, &BatchExecutionMonitor::closeRequested);
        monitor.findChild<QPushButton *>(u"close"_s)->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
    }

    // Cancel while a throttled copy runs: one "cancelled" row and one cancelled notice, and nothing more
    // once the runner has heard of it and ended.
    void cancelRecordsOneCancelledRow()
    {
        // The limit is an argument given to rclone at its start, so this test gets a daemon of its
        // own and the shared one stays unthrottled. Declared first, it is destroyed last, after
        // the monitor and the folder that depend on it.
        RcloneDaemon slow;
        RcloneDaemon::Options options;
        options.extraArgs = { u"--bwlimit"_s, u"32k"_s };
        QVERIFY2(slow.start(options), slow.output().constData());
        // The new connection has to be selected before the monitor is shown, or the copy would go
        // to the shared daemon at full speed.
        selectConnection(slow.address(), slow.user(), slow.password());
        TestDir dir;
        // 4 MiB at 32 KiB per second takes about 128 s, far longer than the wait before the click,
        // so the copy cannot finish before it is cancelled.
        dir.createFile(u"big/blob.bin"_s, QByteArray(4 * 1024 * 1024, 'x'));
        const QString remote = slow.aliasFor(dir);
        const qint64 id = insertJob(
            u"Slow"_s,
            { { u"slow"_s,
                BatchStepType::copyFolder,
                { { u"src_remote"_s, remote },
                  { u"src_path"_s, u"big"_s },
                  { u"dst_remote"_s, remote },
                  { u"dst_path"_s, u"copy"_s } },
                0 },
              { u"after"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"later"_s } }, 1 } });
        BatchExecutionMonitor monitor(*savedJob(id));
        QSignalSpy recorded(&monitor.state(), &BatchExecutionMonitorState::recorded);
        monitor.show();
        // Cancelling is tested in the middle of a step, so the click waits until the runner has a
        // job id.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.state().runner() && monitor.state().runner()->currentJobId(), 30000);
        // Taken before the click and held weakly: the pointer turns null when the runner is
        // deleted, which is how the test learns that it has ended.
        QPointer<BatchJobRunner> runner = monitor.state().runner();
        monitor.findChild<QPushButton *>(u"cancel"_s)->click();
        // The record is awaited first and the runner's end after it, since the monitor records the
        // cancel itself and does not depend on the runner's last word.
        QVERIFY(recorded.wait(30000));
        // The runner ends its step and goes; whatever it still reports records nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!runner, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);
        // Time passes on purpose: a late report must record nothing.
        QTest::qWait(200);
        // The shared connection is selected again for the tests that follow, but only now that the
        // runner is gone and no job is running.
        selectConnection(m_world->rclone()->address(), m_world->rclone()->user(), m_world->rclone()->password());
        const QList<BatchJobHistory> rows = historyOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].get(BatchJobHistory::status), std::optional<QString>(u"cancelled"_s));
        // The spy has been listening since before the start, so a second record at any point, even
        // during the pause above, would show here.
        QCOMPARE(recorded.size(), 1);
        QTRY_COMPARE(m_notices->size(), 1);
        QCOMPARE(m_notices->notices()[0].subject, u"[Vantrel] BATCH CANCELLED — Slow"_s);
        // The step after the cancelled one must not have run.
        QVERIFY(!QFileInfo::exists(dir.path() + u"/later"_s));
        QCOMPARE(monitor.state().errorMessage(), u"Cancelled by user"_s);
        // The header has no text of its own for a cancel: it reads "Failed", while the history row
        // and the notice say cancelled.
        QCOMPARE(monitor.findChild<QLabel *>(u"monitorStatus"_s)->text(), u"Failed"_s);
    }

    // A run of a job that was never saved (a single step): notices, but no row and no last execution.
    void unsavedJobWritesNoRow()
    {
        TestDir dir;
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QList<BatchStep> steps {
            { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"one"_s } }, 0 }
        };
        // A saved job with the same steps serves as a control: if the run were matched to a job by
        // anything other than its id, the row or the time would turn up here.
        const qint64 id = insertJob(u"Saved twin"_s, steps);
        BatchJob unsaved = *savedJob(id);
        // A null id is what marks a job as unsaved. The empty title makes the window and the
        // notice fall back to "Batch Job".
        unsaved.setNull(BatchJob::id);
        unsaved.set(BatchJob::title, QString());
        BatchExecutionMonitor monitor(unsaved);
        QVERIFY(runToRecord(monitor));
        QVERIFY(monitor.state().isSuccess());
        // The user is told, before the steps run, that the run is not kept.
        QVERIFY(!monitor.state().log().isEmpty());
        QCOMPARE(monitor.state().log().first().mid(11), BatchExecutionMonitorState::unsavedRunNotice());
        QVERIFY(historyOf(id).isEmpty());
        // Id 0 is asked for as well, in case a missing id were written as zero.
        QVERIFY(historyOf(0).isEmpty());
        QVERIFY(savedJob(id)->get(BatchJob::lastExecution).value_or(QString()).isEmpty());
        QTRY_COMPARE(m_notices->size(), 1);
        QCOMPARE(m_notices->notices()[0].subject, u"[Vantrel] BATCH SUCCESS — Batch Job"_s);
        QCOMPARE(monitor.findChild<QLabel *>(u"monitorTitle"_s)->text(), u"Batch Job"_s);
        const QString shots = qEnvironmentVariable("VANTREL_BATCH_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            for (const bool dark : { false, true }) {
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(u"en"_s)));
                // These runs use the saved twin, so they do write history rows for it. They have
                // to stay below the checks that its history is empty.
                BatchExecutionMonitor shot(*savedJob(id));
                QSignalSpy done(&shot.state(), &BatchExecutionMonitorState::recorded);
                shot.show();
                // The picture shows the finished state, so each run has to be recorded first.
                // Making a folder that already exists is no error for rclone, so the same step can
                // run again.
                QVERIFY(done.wait(60000));
                // Pictures only: the paints that follow the change settle before the picture.
                QTest::qWait(400);
                // The window is fitted to its final content before it is captured.
                shot.adjustSize();
                shot.grab().save(shots + u"/monitor-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s);
            }
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        }
    }
};

// Builds the application object before the test class, so widgets can be created in any slot. The
// moc include has to stay in this source file, as the class has no header.
QTEST_MAIN(tst_BatchExecutionMonitor)
#include "tst_BatchExecutionMonitor.moc"
