// The batch dry run dialog: its durations, header line, footer badge, copied text, content height and
// statistic chips as tables, and one whole dry run against a real rclone with a changing, a passing, a
// failing and a skipped step. With VANTREL_BATCH_SHOTS naming a folder, pictures of the dialog are saved
// in both themes and three languages.
#include "controller/jobs/JobStatusNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/dryrun/BatchDryRunRules.h"
#include "view/components/AppTheme.h"
#include "view/components/SnackBar.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Statuses = QList<int>;

// Builds a finished step result by hand, so the text rules can be tested without rclone. The name
// doubles as the id, and the summary is derived from it: "Wait" gives "Wait summary", which is the
// text copyAllText() later expects.
DryRunStepResult resultOf(const QString &name, DryRunStatus status, QStringList details = {}, QVariantMap stats = {})
{
    DryRunStepResult result;
    result.id = name;
    result.name = name;
    result.status = status;
    result.summary = name + u" summary"_s;
    result.details = std::move(details);
    result.stats = std::move(stats);
    return result;
}

// Turns a list of status numbers into results named step1, step2 and so on, in list order. The
// numbers are cast straight to DryRunStatus, so a caller has to pass values of that enum.
QList<DryRunStepResult> resultsOf(const Statuses &statuses)
{
    QList<DryRunStepResult> results;
    for (int i = 0; i < statuses.size(); ++i)
        results << resultOf(u"step"_s + QString::number(i + 1), DryRunStatus(statuses[i]));
    return results;
}

} // namespace

// The table slots come in pairs: a slot ending in _data fills rows, and Qt Test calls its partner
// once for each row. They hand made-up results to the batchdryrunview functions, while
// closedWhileRunning() and wholeRun() drive a real dialog, each over a temporary folder of its
// own. They share m_world, built once, and the interface language, which has to be English for the
// expected texts to match.
class tst_BatchDryRunDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

    // Fetched anew at each call instead of being kept in a member. initTestCase() has set the
    // language by the time a test asks for it.
    const AppLocalizations &l10n() const { return *AppLocalizations::of(nullptr); }

private Q_SLOTS:
    // Qt Test runs this once before the other slots, and a failed check here keeps the test slots
    // from running at all. The failure message carries rclone's own output if there is a daemon
    // object to ask.
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { true });
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }
    // Runs after each test and each table row. It gives jobs up to 60 s to end, so that work
    // started by one test is not still running when the next one begins.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000); }
    void cleanupTestCase() { m_world.reset(); }

    // The rows sit on both sides of each change of format. Parts of a second are cut off, not
    // rounded: 59900 ms stays "59s", and anything under 1000 ms, zero included, becomes "< 1s".
    void formatDuration_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"< 1s"_s;
        QTest::newRow("half a second") << qint64(500) << u"< 1s"_s;
        QTest::newRow("one second") << qint64(1000) << u"1s"_s;
        QTest::newRow("45 s") << qint64(45000) << u"45s"_s;
        QTest::newRow("59.9 s") << qint64(59900) << u"59s"_s;
        QTest::newRow("60 s") << qint64(60000) << u"1m 0s"_s;
        QTest::newRow("125 s") << qint64(125000) << u"2m 5s"_s;
        QTest::newRow("180 s") << qint64(180000) << u"3m 0s"_s;
        // Minutes are not carried over into hours: 3725 s is 62 times 60 plus 5, so the text is
        // "62m 5s".
        QTest::newRow("over an hour") << qint64(3725000) << u"62m 5s"_s;
    }

    void formatDuration()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(batchdryrunview::formatDuration(std::chrono::milliseconds(milliseconds)), text);
    }

    // The footer badge, and the header's counts after the end (the run took 65 s).
    void badgeAndHeader_data()
    {
        QTest::addColumn<Statuses>("statuses");
        // The tone travels as an int, so the rows cast the enum on the way in and badgeAndHeader()
        // casts the result before comparing.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("header");
        using S = DryRunStatus;
        using T = batchdryrunview::OverallBadge::Tone;
        // The skipped step appears in neither text. The header names only states that occurred,
        // and the badge speaks of the failure alone.
        QTest::newRow("second of three failed")
            << Statuses { int(S::success), int(S::failed), int(S::skipped) } << int(T::failed) << u"1 step(s) failed"_s
            << u"1 passed · 1 failed (1m 5s)"_s;
        // The header's order is fixed and does not follow the steps: the warning comes first in
        // the list, yet "1 passed" is written before "1 warning".
        QTest::newRow("a warning and a success")
            << Statuses { int(S::warning), int(S::success) } << int(T::changes) << u"1 step(s) with changes, 1 OK"_s
            << u"1 passed · 1 warning (1m 5s)"_s;
        QTest::newRow("four successes") << Statuses { int(S::success), int(S::success), int(S::success),
                                                      int(S::success) }
                                        << int(T::allOk) << u"All 4 steps OK — no changes needed"_s
                                        << u"4 passed (1m 5s)"_s;
        // With nothing to count, the header falls back to "Complete" in front of the duration, and
        // the badge still counts as all OK.
        QTest::newRow("no steps") << Statuses {} << int(T::allOk) << u"All 0 steps OK — no changes needed"_s
                                  << u"Complete (1m 5s)"_s;
        // Steps still pending after the end mark a stopped run. They count towards the badge's
        // total of 3 but are absent from the header.
        QTest::newRow("cancelled with steps left pending")
            << Statuses { int(S::success), int(S::pending), int(S::pending) } << int(T::stopped)
            << u"Stopped: 1 of 3 steps OK"_s << u"1 passed (1m 5s)"_s;
        QTest::newRow("failure wins over warnings") << Statuses { int(S::warning), int(S::failed) } << int(T::failed)
                                                    << u"1 step(s) failed"_s << u"1 warning · 1 failed (1m 5s)"_s;
    }

    void badgeAndHeader()
    {
        QFETCH(Statuses, statuses);
        QFETCH(int, tone);
        QFETCH(QString, badge);
        QFETCH(QString, header);
        const batchdryrunview::OverallBadge overall = batchdryrunview::overallBadge(l10n(), resultsOf(statuses));
        QCOMPARE(int(overall.tone), tone);
        QCOMPARE(overall.text, badge);
        // This run has no steps and is never started. The results and times are set from outside,
        // which is all that the header line needs here.
        BatchDryRun run({}, ViewRef());
        run.results = resultsOf(statuses);
        run.startTime = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0));
        // The end is derived from a fixed start, so the clock has no part in the result: 65 s is
        // always written as "1m 5s".
        run.endTime = run.startTime.addSecs(65);
        QCOMPARE(batchdryrunview::headerStatusLine(l10n(), run), header);
    }

    // Covers the two texts of a run under way. Until a current step is set the line says
    // "Preparing...", and after that the zero-based index is shown counted from one, so index 1 of
    // three results reads "step 2 of 3".
    void headerWhileRunning()
    {
        BatchDryRun run({}, ViewRef());
        run.results = resultsOf({ 0, 0, 0 });
        run.isRunning = true;
        QCOMPARE(batchdryrunview::headerStatusLine(l10n(), run), u"Preparing..."_s);
        run.currentStepIndex = 1;
        QCOMPARE(batchdryrunview::headerStatusLine(l10n(), run), u"Running step 2 of 3..."_s);
    }

    void copyAllText()
    {
        QList<DryRunStepResult> results { resultOf(u"Copy photos"_s, DryRunStatus::warning,
                                                   { u"── Statistics ──"_s, u"Files to transfer: 2 / 3"_s }),
                                          resultOf(u"Wait"_s, DryRunStatus::skipped) };
        // Each step gives one block: a heading counted from one, the status, the summary, then its
        // detail lines unchanged. A blank line closes every block, the last one too, and a step
        // without details goes straight from its summary to that blank line.
        QCOMPARE(batchdryrunview::copyAllText(results),
                 u"═══ Step 1: Copy photos ═══\n"
                 "Status: warning\n"
                 "Summary: Copy photos summary\n"
                 "── Statistics ──\n"
                 "Files to transfer: 2 / 3\n"
                 "\n"
                 "═══ Step 2: Wait ═══\n"
                 "Status: skipped\n"
                 "Summary: Wait summary\n"
                 "\n"_s);
        // No results give an empty text, without a heading or a stray line break.
        QCOMPARE(batchdryrunview::copyAllText({}), QString());
    }

    void contentHeight_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("details"); // -1: no selection
        QTest::addColumn<bool>("stats");
        QTest::addColumn<int>("maxHeight");
        QTest::addColumn<int>("height");
        QTest::newRow("ten steps, no selection") << 10 << -1 << false << 1000 << 408;
        // The same ten steps would take 408, as the row above shows, so the window's limit of 300
        // decides.
        QTest::newRow("ten steps, a low window") << 10 << -1 << false << 300 << 300;
        QTest::newRow("one step: the lower bound") << 1 << -1 << false << 1000 << 240;
        QTest::newRow("details decide") << 2 << 10 << true << 1000 << 404;
        // Forty detail lines count for no more than 260, which leaves 180 of the 440 for
        // everything else in the content.
        QTest::newRow("details capped at 260") << 2 << 40 << false << 1000 << 440;
        // Without a limit this selection would need at least the 440 of the row above, so the
        // result is cut to the window's 400.
        QTest::newRow("details capped by the window") << 2 << 40 << true << 400 << 400;
    }

    void contentHeight()
    {
        QFETCH(int, steps);
        QFETCH(int, details);
        QFETCH(bool, stats);
        QFETCH(int, maxHeight);
        QFETCH(int, height);
        // The -1 that stands for "no selection" is raised to 0 here, because a list cannot be
        // built with a negative length. The result made in that case goes unused, since a null
        // pointer is passed in its place below.
        DryRunStepResult selected = resultOf(u"s"_s, DryRunStatus::success, QStringList(std::max(details, 0), u"x"_s));
        if (stats)
            selected.stats.insert(u"transfers"_s, 1);
        QCOMPARE(batchdryrunview::calculateContentHeight(steps, details < 0 ? nullptr : &selected, maxHeight), height);
    }

    void statChips_data()
    {
        QTest::addColumn<QVariantMap>("stats");
        QTest::addColumn<QStringList>("chips"); // text, with "!" in front of a warning chip
        // A count of zero gives no chip at all, so only the checks remain.
        QTest::newRow("zero deletes, twelve checks")
            << QVariantMap { { u"deletes"_s, 0 }, { u"totalChecks"_s, 12 } } << QStringList { u"12 checks"_s };
        QTest::newRow("three differences")
            << QVariantMap { { u"difference_count"_s, 3 } } << QStringList { u"!3 differences"_s };
        // A QVariantMap is sorted by key, which would put bytes first and transfers last. The
        // expected order differs, so statChips() has to impose its own. The value 1073741824 is
        // 1024 to the power of three, hence "1.00 GB", and the path entry yields no chip.
        QTest::newRow("all, in their order")
            << QVariantMap { { u"totalChecks"_s, 1 }, { u"deletedDirs"_s, 2 },
                             { u"deletes"_s, 3 },     { u"bytes"_s, qint64(1073741824) },
                             { u"transfers"_s, 4 },   { u"path"_s, u"r:x"_s } }
            << QStringList { u"4 files"_s, u"1.00 GB"_s, u"!3 deletes"_s, u"!2 dirs deleted"_s, u"1 checks"_s };
        QTest::newRow("none") << QVariantMap { { u"action"_s, u"create"_s } } << QStringList {};
    }

    void statChips()
    {
        QFETCH(QVariantMap, stats);
        QFETCH(QStringList, chips);
        QStringList texts;
        // The warning flag is folded into the text as a leading "!", so one list comparison covers
        // text, order and flag together.
        for (const batchdryrunview::StatChip &chip : batchdryrunview::statChips(l10n(), stats))
            texts << (chip.warning ? u"!"_s : QString()) + chip.text;
        QCOMPARE(texts, chips);
    }

    // The window closed while a step is simulated: the run ends after that step, on its own, and goes.
    void closedWhileRunning()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QList<BatchStep> steps {
            { u"s1"_s,
              BatchStepType::copyFolder,
              { { u"src_remote"_s, remote },
                { u"src_path"_s, u"src"_s },
                { u"dst_remote"_s, remote },
                { u"dst_path"_s, u"dst"_s } },
              0 },
            { u"s2"_s, BatchStepType::sleep, {}, 1 },
        };
        // Allocated on the heap because the test deletes the dialog in mid-run. The run is watched
        // through a QPointer, which turns null by itself when the run is destroyed.
        auto *dialog = new BatchDryRunDialog(u"Gone"_s, steps);
        QPointer<BatchDryRun> run(&dialog->run());
        QSignalSpy started(run.data(), &BatchDryRun::stepStarted);
        dialog->show();
        // wait() counts only signals that arrive after it is called, so the first step has to
        // start from the event loop and not inside show().
        QVERIFY(started.wait(10000));
        delete dialog;
        // Still there while its step waits for rclone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Pending deferred deletions have just been carried out, so a run that is still here was
        // really kept alive and was not merely waiting to be deleted.
        QVERIFY(run);
        QTRY_VERIFY_WITH_TIMEOUT(!run, 30000);
        // Still one start after the run has gone: the pause step never began.
        QCOMPARE(started.size(), 1);
    }

    // A whole dry run on screen: a copy that would transfer (warning), a folder (success), a folder
    // without its path (failed) and a pause that is then skipped; nothing is changed on disk.
    void wholeRun()
    {
        // The source holds two files that are missing from the destination, so the simulated copy
        // has exactly two files to report.
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        dir.createFile(u"src/b.txt"_s, "bravo");
        dir.createDir(u"dst"_s);
        const QString remote = m_world->rclone()->aliasFor(dir);
        const QList<BatchStep> steps {
            { u"s1"_s,
              BatchStepType::copyFolder,
              { { u"src_remote"_s, remote },
                { u"src_path"_s, u"src"_s },
                { u"dst_remote"_s, remote },
                { u"dst_path"_s, u"dst"_s } },
              0 },
            { u"s2"_s,
              BatchStepType::mkdir,
              { { u"remote"_s, remote }, { u"path"_s, u"made"_s }, { u"_name"_s, u"Make it"_s } },
              1 },
            { u"s3"_s, BatchStepType::mkdir, { { u"remote"_s, remote } }, 2 },
            { u"s4"_s, BatchStepType::sleep, { { u"sleep_seconds"_s, u"5"_s } }, 3 },
        };
        BatchDryRunDialog dialog(u"Nightly"_s, steps);
        // The texts and buttons are found by object name, so renaming a widget in the dialog
        // breaks these lookups even if the window looks the same.
        auto *status = dialog.findChild<QLabel *>(u"dryRunStatus"_s);
        QCOMPARE(status->text(), u"Preparing..."_s);
        QVERIFY(!dialog.findChild<QPushButton *>(u"close"_s)->isEnabled());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.run().endTime.isValid(), 60000);
        QCOMPARE(dialog.findChild<QLabel *>(u"dryRunTitle"_s)->text(), u"Dry Run: Nightly"_s);
        // Only the beginning is compared, since the duration in the brackets differs from run to
        // run.
        QVERIFY2(status->text().startsWith(u"1 passed · 1 warning · 1 failed ("_s), qPrintable(status->text()));
        QCOMPARE(dialog.findChild<QLabel *>(u"badgeText"_s)->text(), u"1 step(s) failed"_s);
        QVERIFY(dialog.findChild<QPushButton *>(u"close"_s)->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton *>(u"cancel"_s)->isVisible());
        QCOMPARE(dialog.run().results[3].status, DryRunStatus::skipped);
        QCOMPARE(dialog.findChild<QWidget *>(u"stepTile3"_s)->findChild<QLabel *>(u"tileSummary"_s)->text(),
                 u"Skipped (previous step failed)"_s);
        // The copy and the folder step were both reported without touching the disk, so neither
        // the file nor the folder may exist.
        QVERIFY(!QFileInfo::exists(dir.path() + u"/dst/a.txt"_s));
        QVERIFY(!QFileInfo::exists(dir.path() + u"/made"_s));

        // A tile click shows that step's details.
        QTest::mouseClick(dialog.findChild<QWidget *>(u"stepTile1"_s), Qt::LeftButton);
        // Tiles are numbered from zero and titles from one: stepTile1 selects index 1 and shows
        // "Step 2". The title uses the step's _name parameter.
        QCOMPARE(dialog.run().selectedStepIndex, 1);
        QCOMPARE(dialog.findChild<QLabel *>(u"detailTitle"_s)->text(), u"Step 2: Make it"_s);
        QTest::mouseClick(dialog.findChild<QWidget *>(u"stepTile0"_s), Qt::LeftButton);
        QStringList chips;
        for (QLabel *chip : dialog.findChildren<QLabel *>(u"statChipText"_s))
            chips << chip->text();
        QVERIFY2(chips.contains(u"2 files"_s), qPrintable(chips.join(u", "_s)));

        // Messages shown earlier are dropped first, so that the list compared below can hold only
        // the one for this copy.
        SnackBar::clearShown();
        dialog.findChild<QPushButton *>(u"copyAll"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), batchdryrunview::copyAllText(dialog.run().results));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(u"═══ Step 1: "_s));
        QCOMPARE(SnackBar::shown(), QList<QString> { u"Dry run results copied to clipboard"_s });
        QSignalSpy closed(&dialog, &BatchDryRunDialog::closeRequested);
        dialog.findChild<QPushButton *>(u"close"_s)->click();
        QCOMPARE(closed.size(), 1);

        const QString shots = qEnvironmentVariable("VANTREL_BATCH_SHOTS");
        if (shots.isEmpty())
            return;
        // From here on the slot only makes pictures: three languages in two themes, so six more
        // dry runs of the same steps, saved under names such as dryrun-de-dark.png.
        QDir().mkpath(shots);
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            for (const bool dark : { false, true }) {
                // Language and theme are set before the dialog is built, so that it is created
                // with both already in place.
                InterfaceLanguage::instance().setLocale(language);
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(language)));
                BatchDryRunDialog shot(u"Nightly"_s, steps);
                shot.show();
                QTRY_VERIFY_WITH_TIMEOUT(shot.run().endTime.isValid(), 60000);
                shot.selectStep(0);
                // Pictures only: the paints that follow the change settle before the picture.
                QTest::qWait(500);
                shot.grab().save(shots + u"/dryrun-"_s + language + (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
            }
        }
        // The language and theme are global to the process, so they are put back to English and
        // light after the last picture.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

// Supplies main() with the application object that widgets need, then runs the private slots. The
// moc file is included after it because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(tst_BatchDryRunDialog)
#include "tst_BatchDryRunDialog.moc"
