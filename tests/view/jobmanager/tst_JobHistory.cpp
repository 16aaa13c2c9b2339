/*
 * Tests the job history window, its tables and their model against a real database and a running
 * rclone. Most tests insert runs, open a dialog or table for a job with the same id, wait for the
 * read to arrive and compare the model's rows with what was stored. The world, with its database
 * and clock, is shared by the whole class, so init() empties the history before each test and each
 * data row. Reads, sorts and dialog actions finish on later turns of the event loop, which is why
 * results are polled and spies are set up before the step they watch.
 */
#include "HistoryTables.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/BatchJob.h"
#include "db/BatchJobHistory.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/DbTestEnv.h"
#include "support/OutsideClick.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/batch/workspace/BatchJobHistoryDlg.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DatePickerField.h"
#include "view/components/MessageBox.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobHistoryModel.h"
#include "view/jobmanager/JobHistoryTable.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a run that is not stored yet and so has no id. Size, duration and file count stay
// missing, and the start time is kept as text exactly as given, which lets a test pass one that is
// no time at all.
History run(qint64 jobId, const QString &start, const QString &status = u"completed"_s)
{
    History row;
    row.set(History::jobId, jobId);
    row.set(History::startTime, start);
    row.set(History::status, status);
    row.set(History::executionType, 0);
    return row;
}

// Builds a job that is never stored: runs are tied to it by the id alone, so a test picks a number
// and uses it for both. The remotes differ at source and destination so that a tab text shows
// which end it was made from.
Job jobWithId(qint64 id, qint64 type = 9)
{
    Job job;
    job.set(Job::id, id);
    job.set(Job::title, u"Job "_s + QString::number(id));
    job.set(Job::type, type);
    job.set(Job::dstRemote, u"nas"_s);
    job.set(Job::dstPath, u"backup/2024"_s);
    job.set(Job::srcRemote, u"src"_s);
    job.set(Job::srcPath, u"from"_s);
    return job;
}

} // namespace

// The history window and its tables over a real database: the date range buttons under the test clock,
// the cells of a run, deleting, and the error details of a real failed run.
class tst_JobHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When the check for a ready world fails here, QTest skips the test functions, so they may use
    // m_world without testing it.
    void initTestCase()
    {
        TestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase() { m_world.reset(); }
    // QTest calls this before each data row too, not just before each function. Without it the
    // rows of dateButtons that follow the first would leave their runs behind for the tests after
    // them.
    void init()
    {
        const auto runs = runTask(History::getAll());
        // The runs go one statement at a time, which is slow for a large history; a test that
        // stores hundreds of runs can clear them itself with deleteAll.
        for (const History &row : runs->value())
            runTask(History::remove(*row.get(History::id)));
    }

    // A real failed run of the runner: its error shows underlined and opens its details. It runs first,
    // while the monitor still ticks on the real clock.
    void errorDetailsOfARealFailedRun()
    {
        TestDir dir;
        // This file makes the destination folder exist, so the missing source is the one thing the
        // run can fail on.
        dir.createFile(u"dst/.keep"_s, "");
        const QString remote = m_world->rclone()->aliasFor(dir);
        Job job;
        job.set(Job::title, u"Failing"_s);
        job.set(Job::type, 9);
        job.set(Job::srcRemote, remote);
        job.set(Job::srcPath, u"missing"_s);
        job.set(Job::dstRemote, remote);
        job.set(Job::dstPath, u"dst"_s);
        job.set(Job::configJson, JobConfig {}.toText());
        const qint64 id = runTask(Job::insert(job))->valueOr(-1);
        // The id given by the database goes back into the job, because the table looks up runs by
        // it.
        job.set(Job::id, id);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        QCOMPARE(runTask(runJob(job, ViewRef(), RunExecution::manual, false), 30000), std::optional<bool>(true));
        QVERIFY(ended.wait(60000));
        // The notifier belongs to the test object and so outlives the table, which is destroyed at
        // the end of this function.
        JobHistoryTable table(job, new DateRangeNotifier(this));
        // The table reads its runs in the background; the row appears some turns of the event loop
        // after the constructor returns.
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(&table)->rowCount(), 1, 10000);
        QCOMPARE(historyModel(&table)->data(historyModel(&table)->index(0, JobHistoryModel::status)).toString(),
                 u"Error"_s);
        // The dialog's action runs on a later turn of the event loop, after the dialog was taken from the
        // queue: what it saw is kept here and checked once it has run.
        bool seen = false;
        QString dialogName;
        QStringList messages;
        // The action is queued before the dialog is opened, since it is handed the next dialog. It
        // writes to local variables of this function, so the function has to wait for seen before
        // it goes on.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            seen = true;
            dialogName = dialog->objectName();
            if (auto *details = dialog->findChild<QTableWidget *>(u"errorDetailsTable"_s)) {
                // Column 1 holds the message; a run with one error gives one row.
                for (int row = 0; row < details->rowCount(); ++row)
                    messages.append(details->item(row, 1)->text());
            }
            // Pressed last, because the button ends the dialog whose table was just read.
            dialogseam::press(u"ok"_s)(dialog);
        });
        table.showErrorDetails(0);
        // The queue is already empty when the call returns: the dialog has taken its action,
        // though the action itself may not have run yet.
        QCOMPARE(dialogseam::pendingDialogActions(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
        QCOMPARE(dialogName, u"errorDetailsDialog"_s);
        QVERIFY2(messages.size() == 1 && messages.first().contains(u"directory not found"_s),
                 qPrintable(messages.join(u" | "_s)));
    }

    void dateButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("expected");
        // The clock stands at noon on 14 March. The day includes its first instant and
        // 23:59:59.000, but not 23:59:59.500: the range ends on the whole second.
        QTest::newRow("today") << int(JobHistoryDlg::QuickRange::today)
                               << QStringList { u"2025-03-14T00:00:00.000"_s, u"2025-03-14T23:59:59.000"_s };
        // Midnight at the start of the 14th already belongs to today and is left out.
        QTest::newRow("yesterday") << int(JobHistoryDlg::QuickRange::yesterday)
                                   << QStringList { u"2025-03-13T08:00:00.000"_s };
        // The range reaches back to 7 March, the same weekday a week before: one second after that
        // midnight counts, noon on the 6th does not. Today is part of it.
        QTest::newRow("last week") << int(JobHistoryDlg::QuickRange::lastWeek)
                                   << QStringList { u"2025-03-07T00:00:01.000"_s, u"2025-03-13T08:00:00.000"_s,
                                                    u"2025-03-14T00:00:00.000"_s, u"2025-03-14T23:59:59.000"_s };
        // The month is thirty days, not a calendar month: 14 March less 30 days is 12 February.
        // The run on that day counts and the one on the 11th does not.
        QTest::newRow("last month") << int(JobHistoryDlg::QuickRange::lastMonth)
                                    << QStringList { u"2025-02-12T10:00:00.000"_s, u"2025-03-06T12:00:00.000"_s,
                                                     u"2025-03-07T00:00:01.000"_s, u"2025-03-13T08:00:00.000"_s,
                                                     u"2025-03-14T00:00:00.000"_s, u"2025-03-14T23:59:59.000"_s };
    }
    void dateButtons()
    {
        QFETCH(int, button);
        QFETCH(QStringList, expected);
        // The clock is set before the button is used, since the ranges are worked out from the
        // current day.
        m_world->clock().setNow(QDateTime(QDate(2025, 3, 14), QTime(12, 0)));
        // Eight runs lie on both sides of the range ends. The last one, half a second before
        // midnight, is in none of the expected lists.
        const QStringList starts { u"2025-02-11T10:00:00.000"_s, u"2025-02-12T10:00:00.000"_s,
                                   u"2025-03-06T12:00:00.000"_s, u"2025-03-07T00:00:01.000"_s,
                                   u"2025-03-13T08:00:00.000"_s, u"2025-03-14T00:00:00.000"_s,
                                   u"2025-03-14T23:59:59.000"_s, u"2025-03-14T23:59:59.500"_s };
        for (const QString &start : starts)
            runTask(History::insert(run(60 + button, start)));
        // The button's number is part of the job id, so each data row reads a history of its own.
        JobHistoryDlg dialog({ jobWithId(60 + button) }, 0);
        JobHistoryTable *table = historyTables(dialog).first();
        QSignalSpy read(table, &JobHistoryTable::rowsRead);
        // A new window has no date range and shows the eight runs. Waiting for them first makes
        // sure that the read counted below comes from the button.
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(table)->rowCount(), 8, 10000);
        const qsizetype before = read.size();
        dialog.chooseQuickRange(JobHistoryDlg::QuickRange(button));
        // The row count cannot tell when the filtered read is in, so the test waits for one more
        // rowsRead signal.
        QTRY_VERIFY_WITH_TIMEOUT(read.size() > before, 10000);
        QStringList shown;
        for (const History &row : historyModel(table)->rows())
            shown.append(*row.get(History::startTime));
        // The stored form runs from year to millisecond at fixed widths, so sorting the text sorts
        // by time.
        shown.sort();
        QCOMPARE(shown, expected);
        // The button also fills the date fields, so the chosen range can be seen.
        QVERIFY(!dialog.findChild<DatePickerField *>(u"fromDate"_s)->text().isEmpty());
    }

    // One end alone filters nothing; a From date after the To date shows no run.
    void singleEndsAndReversedRange()
    {
        runTask(History::insert(run(42, u"2025-03-10T10:00:00.000"_s)));
        JobHistoryDlg dialog({ jobWithId(42) }, 0);
        JobHistoryTable *table = historyTables(dialog).first();
        QSignalSpy read(table, &JobHistoryTable::rowsRead);
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(table)->rowCount(), 1, 10000);
        const qsizetype before = read.size();
        dialog.setFromDate(QDateTime(QDate(2025, 3, 12), QTime(9, 0)));
        // With one end set the notifier still holds the empty range, so the tables have nothing
        // new to filter by.
        QCOMPARE(dialog.dateRange()->value(), DateRange {});
        dialog.setToDate(QDateTime(QDate(2025, 3, 11), QTime(9, 0)));
        // The second end completes the range and starts a read even though From lies after To;
        // that read finds no run.
        QTRY_VERIFY_WITH_TIMEOUT(read.size() > before, 10000);
        QCOMPARE(historyModel(table)->rowCount(), 0);
    }

    // Until a column is sorted the window lists a job's runs in the order they were recorded, whatever their
    // start times say, in the order the web route gives them, with a range and without.
    void runsInRecordedOrder_data()
    {
        QTest::addColumn<bool>("ranged");
        QTest::newRow("every run") << false;
        QTest::newRow("in a range") << true;
    }
    void runsInRecordedOrder()
    {
        QFETCH(bool, ranged);
        QList<qint64> recorded;
        // The times are out of order and 12:00 occurs twice, so a list ordered by start time would
        // differ from the order of the ids.
        for (const QString &start :
             { u"2025-03-10T10:00:00.000"_s, u"2025-03-10T12:00:00.000"_s, u"2025-03-10T11:00:00.000"_s,
               u"2025-03-10T12:00:00.000"_s, u"2025-03-10T09:00:00.000"_s })
            recorded << *runTask(History::insert(run(43, start)));
        // A run of another job, which must not turn up in either list.
        QVERIFY(runTask(History::insert(run(44, u"2025-03-10T13:00:00.000"_s))).value_or(-1) > 0);
        QList<qint64> served;
        const auto answer = runTask(History::getHistoryOfJob(43));
        QVERIFY(answer && answer->ok());
        for (const History &row : answer->value())
            served << *row.get(History::id);
        // The direct read is checked against the insert order first; the window is then held to
        // the same list.
        QCOMPARE(served, recorded);

        JobHistoryDlg dialog({ jobWithId(43) }, 0);
        JobHistoryTable *table = historyTables(dialog).first();
        QSignalSpy read(table, &JobHistoryTable::rowsRead);
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(table)->rowCount(), int(recorded.size()), 10000);
        if (ranged) {
            const qsizetype before = read.size();
            // Both ends are 09:00 on the same day, yet the runs from 10:00 to 12:00 have to stay.
            // The window widens the ends to the whole day, so the filter changes nothing but the
            // way the runs are read.
            dialog.setFromDate(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
            dialog.setToDate(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
            QTRY_VERIFY_WITH_TIMEOUT(read.size() > before, 10000);
        }
        QList<qint64> shown;
        for (const History &row : historyModel(table)->rows())
            shown << *row.get(History::id);
        QCOMPARE(shown, recorded);
    }

    // The From and To fields are date pickers: a date picked in each filters every tab as the quick
    // buttons do, once both ends are chosen; a From date after the To date shows no run.
    void datePickersFilterTheTables_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        // The runs sit on the edges of the range: the first second of the 10th and the last second
        // of the 11th count, while the last second of the 9th and the morning of the 12th do not.
        QTest::newRow("two days") << QDate(2025, 3, 10) << QDate(2025, 3, 11)
                                  << QStringList { u"2025-03-10T00:00:00.000"_s, u"2025-03-11T23:59:59.000"_s };
        // The same date in both fields covers that whole day.
        QTest::newRow("one day") << QDate(2025, 3, 12) << QDate(2025, 3, 12)
                                 << QStringList { u"2025-03-12T08:00:00.000"_s };
        QTest::newRow("from after to") << QDate(2025, 3, 12) << QDate(2025, 3, 10) << QStringList {};
    }
    void datePickersFilterTheTables()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        for (const QString &start : { u"2025-03-09T23:59:59.000"_s, u"2025-03-10T00:00:00.000"_s,
                                      u"2025-03-11T23:59:59.000"_s, u"2025-03-12T08:00:00.000"_s })
            runTask(History::insert(run(90, start)));
        // The second job has one run inside the first range and one before it. Its tab therefore
        // ends with one row when the range covers 10 March and with none in the other two cases.
        runTask(History::insert(run(91, u"2025-03-09T10:00:00.000"_s)));
        runTask(History::insert(run(91, u"2025-03-10T10:00:00.000"_s)));
        JobHistoryDlg dialog({ jobWithId(90), jobWithId(91) }, 0);
        JobHistoryTable *table = historyTables(dialog).first();
        // Both tabs finish their first read before a date is picked, so later row counts show the
        // effect of the filter.
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(table)->rowCount(), 4, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(dialog)[1])->rowCount(), 2, 10000);

        // Picks a date as a user does: the action for the calendar is queued, then the field's
        // button opens it. The action selects the date and presses OK. The helper returns once the
        // dialog has taken the action from the queue.
        const auto pick = [&dialog](const QString &field, const QDate &date) {
            auto *picker = dialog.findChild<DatePickerField *>(field);
            QVERIFY(picker);
            dialogseam::queueDialogAction([date](QDialog *calendarDialog) {
                calendarDialog->findChild<QCalendarWidget *>(u"datePickerCalendar"_s)->setSelectedDate(date);
                dialogseam::press(u"okButton"_s)(calendarDialog);
            });
            picker->findChild<QAction *>(u"datePickerButton"_s)->trigger();
            QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        };
        pick(u"fromDate"_s, from);
        // Polled, because the action may run a little after it left the queue, and the field gets
        // its text only then.
        QTRY_COMPARE(dialog.findChild<DatePickerField *>(u"fromDate"_s)->text(),
                     QLocale().toString(from, QLocale::ShortFormat));
        // The From date is shown in its field but does not filter until To is chosen.
        QCOMPARE(dialog.dateRange()->value(), DateRange {});
        // The spy starts after the From date was picked, so any signal it records belongs to the
        // To date.
        QSignalSpy read(table, &JobHistoryTable::rowsRead);
        pick(u"toDate"_s, to);
        QTRY_VERIFY_WITH_TIMEOUT(read.size() > 0, 10000);
        QCOMPARE(dialog.findChild<DatePickerField *>(u"toDate"_s)->text(),
                 QLocale().toString(to, QLocale::ShortFormat));
        // The picker gives a date without a time; From becomes the start of its day and To the
        // last whole second of its day.
        QCOMPARE(dialog.dateRange()->value(),
                 (DateRange { QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59, 59)) }));
        QStringList shown;
        for (const History &row : historyModel(table)->rows())
            shown.append(*row.get(History::startTime));
        shown.sort();
        QCOMPARE(shown, expected);
        // The other tab follows the same range.
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(dialog)[1])->rowCount(),
                                  from <= QDate(2025, 3, 10) && to >= QDate(2025, 3, 10) ? 1 : 0, 10000);
    }

    // The columns share the table's width: where all their wanted widths do not fit, each gives up what it
    // wants beyond its heading's need in proportion; room left goes to the start time.
    void columnWidths_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("wanted");
        QTest::addColumn<QList<int>>("least");
        QTest::addColumn<QList<int>>("widths");
        // The wanted widths take 300 of 400, and the 100 left over go to the second column.
        QTest::newRow("room left") << 400 << QList<int> { 100, 100, 100 } << QList<int> { 50, 50, 50 }
                                   << QList<int> { 100, 200, 100 };
        // The wanted widths fit exactly, so nothing is shrunk and nothing is left to hand out.
        QTest::newRow("exact") << 300 << QList<int> { 100, 100, 100 } << QList<int> { 50, 50, 50 }
                               << QList<int> { 100, 100, 100 };
        // 60 pixels are missing and each column can give up 20, so they all end at their least
        // width.
        QTest::newRow("shrunk alike") << 240 << QList<int> { 100, 100, 100 } << QList<int> { 80, 80, 80 }
                                      << QList<int> { 80, 80, 80 };
        // The columns want 350 and 100 are missing. They can give up 50, 100 and 0, so they lose a
        // third, two thirds and nothing of it. That gives 66.7 and 83.3; cut to whole pixels, 66
        // and 83 leave one over, and the second column ends at 84.
        QTest::newRow("shrunk by surplus")
            << 250 << QList<int> { 100, 150, 100 } << QList<int> { 50, 50, 100 } << QList<int> { 66, 84, 100 };
        // The third column is first raised from 80 to the 120 its heading needs. The total is then
        // 320, and the other two share the missing 20 evenly.
        QTest::newRow("heading wider than wanted")
            << 300 << QList<int> { 100, 100, 80 } << QList<int> { 50, 50, 120 } << QList<int> { 90, 90, 120 };
        // Headings win over the available width: the result is 180 wide although there is room for
        // 100.
        QTest::newRow("not even the least fits")
            << 100 << QList<int> { 100, 100, 100 } << QList<int> { 60, 60, 60 } << QList<int> { 60, 60, 60 };
    }
    void columnWidths()
    {
        QFETCH(int, available);
        QFETCH(QList<int>, wanted);
        QFETCH(QList<int>, least);
        QFETCH(QList<int>, widths);
        // The calculation is a static function of three inputs, so these rows need no table on
        // screen.
        QCOMPARE(JobHistoryTable::columnWidthsFor(available, wanted, least), widths);
    }

    // On the screen a new user starts with, every heading of the history table shows whole and no column
    // lies past the table's edge, in English and in German.
    void headingsFitAt1024_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("German") << u"de"_s;
    }
    void headingsFitAt1024()
    {
        QFETCH(QString, language);
        InterfaceLanguage::instance().setLocale(language);
        // A failed check returns from the function at once; the guard still sets the language back
        // to English for the tests that follow.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // The width the history window leaves its table on a 1024 wide screen.
        JobHistoryTable table(jobWithId(70), new DateRangeNotifier(this));
        table.resize(1024 - 2 * CustomDialog::horizontalPadding - 24 - 48, 400);
        table.show();
        // The sections get their final widths from the size the table has on screen, so they are
        // measured after it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QTableView *view = historyView(&table);
        const QHeaderView *header = view->horizontalHeader();
        // Measured in the header's own font, so the numbers fit the headings as they are drawn.
        const QFontMetrics metrics(header->font());
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            const QString heading = view->model()->headerData(column, Qt::Horizontal).toString();
            // The heading needs its text width and 8 pixels more. A failure names the heading that
            // is too narrow.
            QVERIFY2(header->sectionSize(column) >= metrics.horizontalAdvance(heading) + 8, qPrintable(heading));
            total += header->sectionSize(column);
        }
        // Compared with the viewport, not the whole table, because a frame or a vertical scroll
        // bar takes its width from the columns.
        QVERIFY2(total <= view->viewport()->width(),
                 qPrintable(QString::number(total) + u" > "_s + QString::number(view->viewport()->width())));
    }

    // The cells of a run in the interface language.
    void cells_data()
    {
        QTest::addColumn<QString>("language");
        // Manual, Scheduled, Running, Error, a missing start time and an unknown job type.
        QTest::addColumn<QStringList>("words");
        // The words are looked up by position in the checks below, so the three rows must keep the
        // same order.
        QTest::newRow("English") << u"en"_s << QStringList { u"Manual"_s, u"Scheduled"_s, u"Running"_s,
                                                             u"Error"_s,  u"N/A"_s,       u"Unknown"_s };
        QTest::newRow("German") << u"de"_s << QStringList { u"Manuell"_s, u"Geplant"_s, u"Läuft"_s,
                                                            u"Fehler"_s,  u"k. A."_s,   u"Unbekannt"_s };
        QTest::newRow("Japanese") << u"ja"_s << QStringList { u"手動"_s,   u"スケジュール実行"_s, u"実行中"_s,
                                                              u"エラー"_s, u"該当なし"_s,         u"不明"_s };
    }
    void cells()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, words);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // 10 is a job type the model has no name for, which gives the "Unknown" cell of the first
        // run.
        JobHistoryModel model(10);
        // The milliseconds are stored but not shown: 09:30:05.123 reads 09:30:05.
        History going = run(1, u"2025-03-14T09:30:05.123"_s, u"running"_s);
        going.set(History::id, 1);
        // This start time cannot be read as a date, and the cell then shows the word for a missing
        // value instead of the stored text.
        History done = run(1, u"not a time"_s, u"error"_s);
        done.set(History::id, 2);
        // 1048576 bytes in 2 seconds are 524288 bytes a second, shown as 512 KB/s.
        done.set(History::numBytes, 1048576);
        done.set(History::elapsedTime, 2);
        done.set(History::numFiles, 3);
        done.set(History::executionType, 1);
        // The rows are handed over directly, without a database, which is why the ids were set by
        // hand.
        model.setRows({ going, done });
        const auto text = [&model](int row, int column) { return model.data(model.index(row, column)).toString(); };
        QCOMPARE(text(0, JobHistoryModel::startTime), u"2025-03-14 09:30:05"_s);
        // The running entry has no duration, size or file count. Those cells show zero with their
        // units, and a missing duration reads "0", not "00:00:00".
        QCOMPARE(text(0, JobHistoryModel::timeSpent), u"0"_s);
        QCOMPARE(text(0, JobHistoryModel::totalSize), u"0 B"_s);
        QCOMPARE(text(0, JobHistoryModel::speed), u"0 B/s"_s);
        QCOMPARE(text(0, JobHistoryModel::files), u"0"_s);
        QCOMPARE(text(0, JobHistoryModel::executionType), words.at(0));
        QCOMPARE(text(0, JobHistoryModel::jobType), words.at(5));
        QCOMPARE(text(1, JobHistoryModel::startTime), words.at(4));
        QCOMPARE(text(1, JobHistoryModel::executionType), words.at(1));
        QCOMPARE(text(1, JobHistoryModel::timeSpent), u"00:00:02"_s);
        QCOMPARE(text(1, JobHistoryModel::speed), u"512 KB/s"_s);
        // The stored words are shown in the interface language.
        QCOMPARE(text(0, JobHistoryModel::status), words.at(2));
        QCOMPARE(text(1, JobHistoryModel::status), words.at(3));
        // The underline marks a run whose error details can be opened.
        QVERIFY(model.data(model.index(1, JobHistoryModel::status), Qt::FontRole).value<QFont>().underline());
        QVERIFY(!model.data(model.index(0, JobHistoryModel::status), Qt::FontRole).value<QFont>().underline());
        // Sorting compares stored values.
        model.sort(JobHistoryModel::totalSize, Qt::DescendingOrder);
        // The sort ends on a later turn of the event loop. The run with 1048576 bytes comes first;
        // the other has no size and counts as zero.
        QTRY_COMPARE_WITH_TIMEOUT(model.row(0).get(History::id), std::optional<qint64>(2), 5000);
    }

    // A missing value reads in the interface language in the details of a job group (type, start time,
    // time of a file) and in the details of a batch run without a failed step.
    // A database file as earlier versions left it, upgraded on opening: each run shows how it was started and
    // how it ended as those versions meant it; a missing execution type is a manual run, and a status text
    // this version does not write is shown as it stands, never as a success. Only the failed run is underlined.
    void runsOfAnEarlierVersion()
    {
        // The folder in use is remembered so the shared database can be put back.
        const QString kept = m_world->databaseFolder();
        // Set up before the first change, so a check that fails halfway still restores the folder.
        // The database is closed before the preference is written; the next access then opens the
        // shared file again.
        const auto restore = qScopeGuard([kept] {
            DbTestEnv::closeDatabase();
            writeDatabaseFolderPreference(kept);
        });
        // The open database has to be closed before the folder changes, so that the next access
        // opens the file in the new folder.
        DbTestEnv::closeDatabase();
        const QString folder = m_world->dir().createDir(u"earlier"_s);
        {
            // The inner block ends the direct connection before the application opens the same
            // file.
            RawDb raw(QDir(folder).filePath(Database::fileName()));
            // The script reports an error as text, so an empty string means that it ran through.
            QCOMPARE(raw.runScript(QStringLiteral(VANTREL_TEST_DATA_DIR) + u"/db/v12-runs.sql"_s), QString());
        }
        QVERIFY(writeDatabaseFolderPreference(folder));
        JobHistoryModel model(9);
        // This is the first access after the folder changed, so it opens the old file and brings
        // it up to date. A read that times out counts as a failure.
        QVERIFY(runTask(model.readRuns(1, std::nullopt, std::nullopt), 10000).value_or(false));
        QStringList shown;
        QList<bool> underlined;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex status = model.index(row, JobHistoryModel::status);
            // Both cells go into one string, so a mismatch shows the whole run at a glance.
            shown << model.data(model.index(row, JobHistoryModel::executionType)).toString() + u" / "_s
                    + model.data(status).toString();
            underlined << model.data(status, Qt::FontRole).value<QFont>().underline();
        }
        // The runs come in stored order. "stopped" appears untranslated because no known status
        // matches it, and the last run's empty status stays empty.
        QCOMPARE(shown,
                 (QStringList { u"Scheduled / Completed"_s, u"Manual / Error"_s, u"Manual / Unknown"_s,
                                u"Manual / Running"_s, u"Scheduled / stopped"_s, u"Manual / "_s }));
        QCOMPARE(underlined, (QList<bool> { false, true, false, false, false, false }));
    }

    void missingValuesInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("missing");
        QTest::newRow("English") << u"en"_s << u"N/A"_s;
        QTest::newRow("German") << u"de"_s << u"k. A."_s;
        QTest::newRow("Japanese") << u"ja"_s << u"該当なし"_s;
    }
    void missingValuesInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, missing);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // Fetched after the language was set, so the labels below come from the language under
        // test; only the word for a missing value is spelled out in the rows.
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        // The labels may hold rich text, which is reduced to what a reader sees. A label that was
        // not found gives an empty string, so the comparison fails instead of crashing.
        const auto plain = [](const QLabel *label) {
            return label ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
        };

        // The group has nothing but its id, so both its type and its start time are missing.
        DbJobGroupInfo group;
        group.set(DbJobGroupInfo::jobGroupIdString, u"job/4"_s);
        // The file has a name but no time; its cell in column 2 must show the missing word.
        DbTransferredItem file;
        file.set(DbTransferredItem::name, u"a.txt"_s);
        // Declared before the dialog, so that at the end of the function the dialog is destroyed
        // first and its context after it.
        QWidget context;
        std::unique_ptr<QDialog> details(makeJobGroupInfoDialog(group, { file }, &context));
        QStringList rows;
        for (const QLabel *label : details->findChildren<QLabel *>())
            rows << plain(label);
        QVERIFY2(rows.contains(texts->jobType() + u": "_s + missing), qPrintable(rows.join(u'\n')));
        QVERIFY2(rows.contains(texts->startTime() + u": "_s + missing), qPrintable(rows.join(u'\n')));
        const auto *files = details->findChild<QTableWidget *>(u"transferredItemsTable"_s);
        QVERIFY(files && files->rowCount() == 1);
        QCOMPARE(files->item(0, 2)->text(), missing);

        BatchJob job;
        job.set(BatchJob::title, u"Nightly"_s);
        BatchJobHistoryDlg history(job);
        // The run failed but names no failed step, which is the value the details have to replace.
        BatchJobHistory run;
        run.set(BatchJobHistory::status, u"failed"_s);
        // The call returns while the details are open, so the test can read them and close them
        // itself.
        QDialog *runDetails = history.showErrorDetails(run);
        QVERIFY(runDetails);
        QCOMPARE(plain(runDetails->findChild<QLabel *>(u"failedStepLine"_s)), texts->failedStep() + u": "_s + missing);
        runDetails->close();
    }

    // The delete column shows the shipped delete icon; a click on it asks first, and only Yes deletes the
    // run.
    void deleteAsksFirst()
    {
        runTask(History::insert(run(55, u"2025-03-10T10:00:00.000"_s)));
        runTask(History::insert(run(55, u"2025-03-11T10:00:00.000"_s)));
        JobHistoryTable table(jobWithId(55), new DateRangeNotifier(this));
        table.resize(1000, 300);
        // The click below goes to a place on screen, so the table needs a size and has to be
        // shown.
        table.show();
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(&table)->rowCount(), 2, 10000);
        const QModelIndex cell = historyModel(&table)->index(0, JobHistoryModel::deleteRow);
        const QIcon icon = cell.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // Icons have no comparison of their own, so both are drawn at the same size and compared
        // pixel by pixel.
        QCOMPARE(icon.pixmap(18).toImage(),
                 AppIcons::icon(u"delete"_s, AppTheme::current().error).pixmap(18).toImage());
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString());

        // The cell is looked up anew for each click, since the rows may have changed in between.
        // The click goes to the viewport, which is the widget that receives mouse events for the
        // cells.
        const auto clickDelete = [&table] {
            const QModelIndex first = historyModel(&table)->index(0, JobHistoryModel::deleteRow);
            QTest::mouseClick(historyView(&table)->viewport(), Qt::LeftButton, {},
                              historyView(&table)->visualRect(first).center());
        };
        // The list of questions may hold entries from earlier tests, so the test looks at how much
        // it grows.
        const qsizetype askedBefore = MessageBox::asked().size();
        // The answer is set before the click, because the click itself leads to the question.
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        clickDelete();
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(MessageBox::asked().size(), askedBefore + 1);
        QCOMPARE(MessageBox::asked().last().text, u"Delete this run from the history?"_s);
        // After Cancel both the database and the table on screen still hold two runs.
        QCOMPARE(runTask(History::getHistoryOfJob(55))->value().size(), 2);
        QCOMPARE(historyModel(&table)->rowCount(), 2);

        // Noted before the click: once the run is deleted, row 0 is the other one.
        const qint64 firstId = historyModel(&table)->run(0).id;
        MessageBox::setNextAnswer(QMessageBox::Yes);
        clickDelete();
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(&table)->rowCount(), 1, 10000);
        const auto left = runTask(History::getHistoryOfJob(55))->value();
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().get(History::id) != std::optional<qint64>(firstId));
    }

    // Delete all asks first, and a click beside the question answers as Cancel does: nothing is deleted.
    // Delete on a child's tab deletes that child's runs only, and every tab reads all its runs again.
    void deleteAllOnChildTab()
    {
        // One run for the first job and two for the second make the tabs tell apart by their row
        // counts.
        runTask(History::insert(run(50, u"2025-03-10T10:00:00.000"_s)));
        runTask(History::insert(run(51, u"2025-03-10T10:00:00.000"_s)));
        runTask(History::insert(run(51, u"2025-03-11T10:00:00.000"_s)));
        QWidget window;
        // The window is much larger than the dialog in it, which leaves free space beside the
        // question to click on.
        window.setGeometry(40, 40, 1600, 1000);
        // Opens on the second tab, the child's. The window owns the dialog and destroys it at the
        // end.
        auto *shown = new JobHistoryDlg({ jobWithId(50), jobWithId(51) }, 1, &window);
        shown->setGeometry(100, 100, 1150, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        JobHistoryDlg &dialog = *shown;
        QCOMPARE(dialog.findChild<QTabBar *>(u"historyTabs"_s)->currentIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(dialog)[1])->rowCount(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(dialog)[0])->rowCount(), 1, 10000);

        bool clicked = false;
        // The question is shown first, since a click beside it needs its place on screen. If it is
        // not exposed, clicked stays false and the check below fails.
        dialogseam::queueDialogAction([&clicked](QDialog *question) {
            question->show();
            if (QTest::qWaitForWindowExposed(question))
                clicked = clickBesideDialog(question);
        });
        // Waits for the whole task, so the question has been answered when the next line runs.
        runTask(dialog.deleteAll());
        QVERIFY(clicked);
        QCOMPARE(dialogseam::openedDialogs().last(), u"questionDialog"_s);
        QCOMPARE(runTask(History::getHistoryOfJob(51))->value().size(), 2);

        // The second time the question is answered with the button that confirms.
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        runTask(dialog.deleteAll());
        // Both tables read again after the deletion: the child's becomes empty, and the first job
        // keeps its run.
        QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(dialog)[1])->rowCount(), 0, 10000);
        QTRY_COMPARE(historyModel(historyTables(dialog)[0])->rowCount(), 1);
        // A tab is named after the destination for type 9 and after the source for type 3, where
        // the destination plays no part.
        QCOMPARE(JobHistoryDlg::tabText(jobWithId(50)), u"nas:backup/2024"_s);
        QCOMPARE(JobHistoryDlg::tabText(jobWithId(50, 3)), u"src:from"_s);
    }

    // The window's tabs carry their remote's icon (none for a name no remote has); its title row holds the
    // close button, and a click beside the window closes it too.
    void tabIconsCloseButtonAndOutsideClick()
    {
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        // The icons are looked up by remote name, so the list of remotes has to be there before
        // the window is built.
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000).value_or(false));
        Job known = jobWithId(70);
        known.set(Job::dstRemote, remote);
        // The second job points to "nas", a name that rclone does not know here, and gets no icon.
        const QList<Job> jobs { known, jobWithId(71) };
        QWidget window;
        window.setGeometry(40, 40, 1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The pointer turns null when the dialog is destroyed. Together with delete on close this
        // lets the test see that the window was really closed.
        QPointer<CustomDialog> dialog = JobHistoryDlg::makeDialog(&window, jobs, 0);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *tabs = dialog->findChild<QTabBar *>(u"historyTabs"_s);
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QVERIFY(!tabs->tabIcon(0).isNull());
        QVERIFY(tabs->tabIcon(1).isNull());
        auto *close = dialog->findChild<QToolButton *>(u"closeButton"_s);
        QVERIFY(close && close->isVisible());
        QVERIFY(dialog->titleWidget()->isAncestorOf(close));
        QTest::mouseClick(close, Qt::LeftButton);
        // Deletion on close is deferred to the event loop, so it is polled.
        QTRY_VERIFY(!dialog);

        // The first dialog is gone, so a second one is built for the click beside the window.
        dialog = JobHistoryDlg::makeDialog(&window, jobs, 1);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!dialog);
    }

    // A long history opens with one page; fetching more yields the rest in stored order; a sort and a
    // date range apply to every run, also those not loaded yet.
    void pagedReads()
    {
        const int total = 3000;
        const qint64 jobId = 77;
        const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
        const auto db = runTask(database(), 30000);
        QVERIFY(db && db->ok());
        std::function<DbResult<int>(QSqlDatabase &)> fill = [&](QSqlDatabase &sql) -> DbResult<int> {
            // One transaction holds the 3000 inserts. A failed insert returns its error before the
            // commit.
            sql.transaction();
            QSqlQuery query(sql);
            query.prepare(u"INSERT INTO history (jobId, startTime, status, numBytes, executionType) "
                          "VALUES (?, ?, 'completed', ?, 0)"_s);
            // Run 2990 gets the largest size and the others share the sizes 0 to 99, about thirty
            // runs to each. Sorting just the loaded page could not bring run 2990 to the top, and
            // the many ties test the second sort key.
            for (int i = 0; i < total; ++i) {
                query.addBindValue(jobId);
                // One run an hour, so run n starts n hours after the first and a full day holds 24
                // of them.
                query.addBindValue(first.addSecs(qint64(i) * 3600).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
                // The largest size lies in the last page.
                query.addBindValue(i == total - 10 ? 999999 : i % 100);
                if (!query.exec())
                    return DbResult<int>::failure(query.lastError().text());
            }
            sql.commit();
            return total;
        };
        QVERIFY(runTask(db->value()->run(fill), 60000));

        // Asks for pages until every run is in, waiting after each request for the count to grow.
        // The limit of 100 pages ends the loop if it does not. A failed wait leaves only this
        // helper, so the row count is compared again after each call.
        const auto fetchAll = [total](JobHistoryModel *model) {
            for (int pages = 0; model->rowCount() < total && pages < 100; ++pages) {
                const int before = model->rowCount();
                model->fetchMore({}); // nothing when a page is on its way already
                QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > before, 10000);
            }
        };
        {
            JobHistoryDlg dialog({ jobWithId(jobId) }, 0);
            JobHistoryModel *model = historyModel(historyTables(dialog).first());
            // A read may complete before anyone waits for it: wait for its effect, not for its signal. The
            // count follows the first rows.
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > 0, 10000);
            QCOMPARE(model->rowCount(), JobHistoryModel::kPageSize);
            // The total arrives apart from the first page, so it has its own wait.
            QTRY_COMPARE_WITH_TIMEOUT(model->totalRuns(), total, 10000);
            fetchAll(model);
            QCOMPARE(model->rowCount(), total);
            QVERIFY(!model->canFetchMore({}));
            // Row n must start n hours after the first run, which shows that no page was skipped,
            // repeated or put in the wrong place.
            for (int row = 0; row < total; ++row)
                QCOMPARE(*model->run(row).startTime,
                         first.addSecs(qint64(row) * 3600).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
        }

        // A new window, so that just the first page is loaded when the sort is asked for.
        JobHistoryDlg dialog({ jobWithId(jobId) }, 0);
        JobHistoryTable *table = historyTables(dialog).first();
        JobHistoryModel *model = historyModel(table);
        QSignalSpy read(table, &JobHistoryTable::rowsRead);
        QTRY_COMPARE_WITH_TIMEOUT(model->totalRuns(), total, 10000);
        QSignalSpy sorted(model, &JobHistoryModel::sorted);
        model->sort(JobHistoryModel::totalSize, Qt::DescendingOrder);
        QTRY_COMPARE_WITH_TIMEOUT(sorted.size(), 1, 10000);
        // The sort drops the order read so far and starts again with the first page.
        QCOMPARE(model->rowCount(), JobHistoryModel::kPageSize);
        QCOMPARE(model->run(0).numBytes, std::optional<qint64>(999999));
        // The pages that follow continue the order; equal sizes keep the stored order.
        fetchAll(model);
        QCOMPARE(model->rowCount(), total);
        // Sizes fall from row to row; where two are equal, the lower id comes first even though
        // the order is descending.
        for (int row = 1; row < total; ++row) {
            const HistoryRun &above = model->run(row - 1);
            const HistoryRun &below = model->run(row);
            QVERIFY(*above.numBytes > *below.numBytes || (above.numBytes == below.numBytes && above.id < below.id));
        }

        // Run 2995 starts at 19:00 on 4 May 2024. The same value at both ends selects that whole
        // day, which holds runs 2976 to 2999.
        const QDateTime late = first.addSecs(qint64(total - 5) * 3600);
        const qsizetype before = read.size();
        dialog.setFromDate(late);
        dialog.setToDate(late);
        QTRY_VERIFY_WITH_TIMEOUT(read.size() > before, 10000);
        QVERIFY(model->rowCount() >= 1);
        QVERIFY(model->rowCount() <= 24);
        // The total follows the filter: it counts the runs in the range, not the 3000 of the job.
        QCOMPARE(model->totalRuns(), model->rowCount());
        QVERIFY(!model->canFetchMore({}));
        for (int row = 0; row < model->rowCount(); ++row)
            QVERIFY(model->run(row).startTime->startsWith(late.toString(u"yyyy-MM-dd"_s)));
    }

    // The database pages a sorted history through its indexes; the runs, all pages read, come in the order
    // in which the model sorts runs it holds itself, with equal values in stored order both ways, missing
    // values as zero or empty, other jobs' runs and runs outside the date range left out.
    void pagedOrderIsTheHeldOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<bool>("ranged");
        // Seven columns in both directions give fourteen rows, named by column number and
        // direction; four more cover the stored order and date ranges.
        for (const int column :
             { int(JobHistoryModel::executionType), int(JobHistoryModel::startTime), int(JobHistoryModel::timeSpent),
               int(JobHistoryModel::status), int(JobHistoryModel::totalSize), int(JobHistoryModel::speed),
               int(JobHistoryModel::files) }) {
            for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
                const QByteArray tag = QByteArray::number(column)
                    + (order == Qt::AscendingOrder ? QByteArrayLiteral(" up") : QByteArrayLiteral(" down"));
                QTest::newRow(tag.constData()) << column << order << false;
            }
        }
        // -1 stands for no sort at all, so the runs are compared in the order they were stored.
        QTest::newRow("stored") << -1 << Qt::AscendingOrder << false;
        QTest::newRow("stored, ranged") << -1 << Qt::AscendingOrder << true;
        QTest::newRow("status down, ranged") << int(JobHistoryModel::status) << Qt::DescendingOrder << true;
        QTest::newRow("size up, ranged") << int(JobHistoryModel::totalSize) << Qt::AscendingOrder << true;
    }

    void pagedOrderIsTheHeldOrder()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(bool, ranged);
        const qint64 jobId = 81;
        const QDateTime first(QDate(2024, 3, 1), QTime(0, 0));
        const auto db = runTask(database(), 30000);
        QVERIFY(db && db->ok());
        // Ties in every column across page boundaries, missing values, and another job's runs between.
        std::function<DbResult<int>(QSqlDatabase &)> fill = [&](QSqlDatabase &sql) -> DbResult<int> {
            sql.transaction();
            QSqlQuery query(sql);
            query.prepare(u"INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes, "
                          "executionType) VALUES (?, ?, ?, ?, ?, ?, ?)"_s);
            // An invalid QVariant is bound as NULL, which is how a missing value gets into the
            // database.
            const auto value = [](bool missing, const QVariant &v) { return missing ? QVariant() : v; };
            for (int i = 0; i < 700; ++i) {
                // Every twelfth run goes to the next job id, so the wanted runs do not have
                // consecutive ids.
                query.addBindValue(i % 12 == 5 ? jobId + 1 : jobId);
                // Dividing by two gives neighbouring runs the same start time: runs 0 and 1 share
                // the first hour, runs 2 and 3 the second.
                query.addBindValue(
                    value(i % 97 == 3, first.addSecs(qint64(i / 2) * 3600).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)));
                // Both a missing duration and a real zero occur, and the two have to sort as
                // equal.
                query.addBindValue(value(i % 5 == 0, i % 11 == 0 ? 0 : (i * 37) % 50));
                // The empty third entry is bound as NULL, since the same remainder of 2 marks the
                // status as missing.
                const QString statuses[] = { u"error"_s, u"completed"_s, QString(), u"unknown"_s };
                query.addBindValue(value(i % 4 == 2, statuses[i % 4]));
                query.addBindValue(value(i % 9 == 0, (i * 13) % 20));
                // The sizes repeat after 300 runs, so equal ones lie far apart in the stored
                // order.
                query.addBindValue(value(i % 6 == 0, qint64((i * 7) % 300) * 1000));
                query.addBindValue(value(i % 10 == 0, i % 2));
                if (!query.exec())
                    return DbResult<int>::failure(query.lastError().text());
            }
            sql.commit();
            return 700;
        };
        QVERIFY(runTask(db->value()->run(fill), 60000));
        // The runs cover hours 0 to 349, so a range from hour 40 to hour 260 cuts some off at both
        // ends.
        const std::optional<QDateTime> start = ranged ? std::optional(first.addSecs(40 * 3600)) : std::nullopt;
        const std::optional<QDateTime> end = ranged ? std::optional(first.addSecs(260 * 3600)) : std::nullopt;

        auto held = runTask(History::getHistoryOfJobWithDateRange(jobId, start, end));
        QVERIFY(held && *held);
        QList<History> rows = held->value();
        // The reference must begin in stored order, because that is the order in which it keeps
        // runs with equal values.
        std::sort(rows.begin(), rows.end(),
                  [](const History &a, const History &b) { return *a.get(History::id) < *b.get(History::id); });
        // Requires more than two pages, or more than one with a range. With fewer runs the
        // comparison would not cross a page boundary.
        QVERIFY(rows.size() > (ranged ? 1 : 2) * JobHistoryModel::kPageSize);
        JobHistoryModel reference(9);
        // This model holds every run at once and sorts them itself; its result is what the paged
        // model is measured against.
        reference.setRows(rows);
        if (column >= 0) {
            QSignalSpy sorted(&reference, &JobHistoryModel::sorted);
            reference.sort(column, order);
            QTRY_COMPARE_WITH_TIMEOUT(sorted.size(), 1, 10000);
        }

        JobHistoryModel paged(9);
        // This model gets its runs from the database, a page at a time, for the same job and
        // range.
        QVERIFY(runTask(paged.readRuns(jobId, start, end), 10000).value_or(false));
        if (column >= 0) {
            QSignalSpy sorted(&paged, &JobHistoryModel::sorted);
            paged.sort(column, order);
            QTRY_COMPARE_WITH_TIMEOUT(sorted.size(), 1, 10000);
        }
        // After the sort a single page is loaded, however many runs there are.
        QCOMPARE(paged.rowCount(), std::min<int>(JobHistoryModel::kPageSize, int(rows.size())));
        // Scrolled to the end: pages follow until a short one shows that the last run is in.
        for (int pages = 0; paged.rowCount() < rows.size() && pages < 10; ++pages) {
            // Each request is followed by a wait for new rows, so the next one does not run into a
            // page still on its way.
            const int before = paged.rowCount();
            paged.fetchMore({});
            QTRY_VERIFY_WITH_TIMEOUT(paged.rowCount() > before, 10000);
        }
        QTRY_VERIFY(!paged.canFetchMore({}));
        QCOMPARE(paged.totalRuns(), rows.size());
        QList<qint64> expected;
        QList<qint64> shown;
        for (int row = 0; row < reference.rowCount(); ++row)
            expected << reference.run(row).id;
        for (int row = 0; row < paged.rowCount(); ++row)
            shown << paged.run(row).id;
        // Comparing the ids checks the order and also that no run is missing, doubled or taken
        // from the other job.
        QCOMPARE(shown, expected);
        // In one statement each: the next row's init would delete the runs one by one.
        runTask(History::deleteAll(jobId));
        // The runs stored under the neighbouring id have to go as well.
        runTask(History::deleteAll(jobId + 1));
    }

private:
    std::unique_ptr<ViewTestWorld> m_world;
};

// The class is declared in this source file, so the generated meta-object code is included below
// instead of being built from a header.
QTEST_MAIN(tst_JobHistory)
#include "tst_JobHistory.moc"
