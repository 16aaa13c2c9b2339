/*
 * Exercises the job manager window from the outside: jobs and runs are written straight to the
 * database, a manager is opened over them, and its cells, buttons, dialogs and files on disk are
 * compared with what was stored. One world with an rclone daemon is built for the whole class,
 * while the job and run tables are emptied before every test. The rows load asynchronously, so a
 * test waits until jobsLoading turns false before it reads or clicks a row. A dialog is answered
 * by an action queued before the call that opens it, because that call waits for the answer.
 * Settings that reach beyond one test, such as the daemon's bandwidth limit or the URL handler,
 * are put back by scope guards.
 */
#include "HistoryTables.h"
#include "config/RemoteIcons.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobManagerRules.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/JobTransfer.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/LookShots.h"
#include "support/ManualClock.h"
#include "support/OutsideClick.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ScheduleRunTable.h"
#include "support/TemporaryHome.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/batch/workspace/BatchWorkspaceView.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomTabItem.h"
#include "view/components/DialogSeam.h"
#include "view/components/DraggableDialog.h"
#include "view/components/SharedDialogs.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobHistoryModel.h"
#include "view/jobmanager/JobHistoryTable.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobmanager/JobManagerDelegate.h"
#include "view/jobmanager/JobManagerModel.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/schedules/ScheduleTimeTable.h"
#include "view/schedules/SchedulingDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a job in memory without storing it. The one remote serves as source and destination, the
// creation time is fixed so that the created cell can be compared with a constant, and last
// execution stays unset, which the list shows as an empty cell.
Job savedJob(const QString &title, qint64 type, const QString &remote, const QString &src, const QString &dst,
             const QString &connection = u"Test"_s, const QString &config = {})
{
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, type);
    job.set(Job::srcRemote, remote);
    job.set(Job::srcPath, src);
    job.set(Job::dstRemote, remote);
    job.set(Job::dstPath, dst);
    // An empty argument stands for the text of a default JobConfig, so a test that wants settings
    // that cannot be read has to pass its own non-empty text.
    job.set(Job::configJson, config.isEmpty() ? JobConfig {}.toText() : config);
    job.set(Job::connectionName, connection);
    job.set(Job::created, u"2025-03-14 09:30:05"_s);
    job.set(Job::isChildJob, u"false"_s);
    return job;
}

// Waits for the insert to finish and gives the new id, or -1 if the database refused the job. The
// callers do not check for -1, so a failed insert shows up later as a row or job that cannot be
// found.
qint64 insert(Job job)
{
    return runTask(Job::insert(std::move(job)))->valueOr(-1);
}

// A parent with two children, stored as the editor stores them.
qint64 insertFamily(const QString &remote)
{
    // The children are stored before the parent because the parent's target list is made of their
    // ids.
    QList<qint64> children;
    for (const QString &dst : { u"c1"_s, u"c2"_s }) {
        Job child = savedJob(u"Family"_s, 9, remote, u"src"_s, dst);
        child.set(Job::isChildJob, u"true"_s);
        // The parent belongs to "Test". With a different connection on the children, a list that
        // filtered them by connection would lose them when the parent is expanded.
        child.set(Job::connectionName, u"Elsewhere"_s);
        children.append(insert(child));
    }
    Job parent = savedJob(u"Family"_s, 9, remote, u"src"_s, u"dst"_s);
    // The list is written in reverse order of insertion: children with ids 1 and 2 give "[2,1]".
    // This lets a test tell the order of the list (c2, c1) from the order of the ids (c1, c2).
    parent.set(Job::anotherAddTargetList,
               u"["_s + QString::number(children[1]) + u","_s + QString::number(children[0]) + u"]"_s);
    const qint64 parentId = insert(parent);
    // The link back to the parent needs the parent's id, so it can be written only after the
    // parent is stored.
    for (const qint64 child : children)
        runTask(Job::updateParentId(child, parentId));
    return parentId;
}

// The job list as the window shows it, and its rows.
QTableView *jobList(const JobManager &manager)
{
    return manager.findChild<QTableView *>(u"jobList"_s);
}

JobManagerModel *jobRows(const JobManager &manager)
{
    return qobject_cast<JobManagerModel *>(jobList(manager)->model());
}

// While the jobs are read the busy page stands in for the list.
bool jobsLoading(const JobManager &manager)
{
    // The list is expected to be a page of a stacked widget. If its parent is anything else the
    // answer is "loading", so a test runs into its timeout and does not read rows too early.
    QTableView *list = jobList(manager);
    const auto *stack = qobject_cast<QStackedWidget *>(list->parentWidget());
    return !stack || stack->currentWidget() != list;
}

// Gives -1 when the job has no row, be it hidden, removed or a child of a collapsed parent.
// Expanding a parent moves the rows below it, so a row number must be looked up again afterwards.
int rowOf(JobManager &manager, qint64 jobId)
{
    for (int row = 0; row < jobRows(manager)->rowCount(); ++row) {
        if (jobRows(manager)->data(jobRows(manager)->index(row, 0), JobManagerModel::jobIdRole).toLongLong() == jobId)
            return row;
    }
    return -1;
}

QString cell(JobManager &manager, int row, int column)
{
    return jobRows(manager)->data(jobRows(manager)->index(row, column)).toString();
}

// A field passed as an empty string sets no limit. Minutes "30", hours "23" and no days of the
// month mean 23:30 on every day, which the daily job of the schedule test relies on.
QString scheduledConfig(const QString &minutes, const QString &hours, const QString &daysOfMonth)
{
    JobConfig config;
    config.enableScheduling = true;
    config.schedule.minutes = minutes;
    config.schedule.hours = hours;
    config.schedule.daysOfMonth = daysOfMonth;
    return config.toText();
}

// Clicks the centre of a control of a list cell, as the user would.
void clickControl(JobManager &manager, int row, int column, JobManagerDelegate::Control control)
{
    const QModelIndex index = jobRows(manager)->index(row, column);
    // Both the cell's rectangle and the control's are in viewport coordinates, which is why the
    // click is sent to the viewport and not to the table itself.
    const QRect area = JobManagerDelegate::controlRect(index, jobList(manager)->visualRect(index), control);
    // An empty area means the cell offers no such control. QVERIFY returns from this helper only:
    // the failure is recorded, but the calling test carries on with its next line.
    QVERIFY(!area.isEmpty());
    QTest::mouseClick(jobList(manager)->viewport(), Qt::LeftButton, {}, area.center());
}

// The schedule view the manager opened over itself, if any.
CustomDialog *openScheduleView(JobManager &manager)
{
    // A view that was closed can still be a child of the manager for a while, so existence is not
    // enough and visibility decides.
    for (CustomDialog *dialog : manager.findChildren<CustomDialog *>(u"schedulingDialog"_s)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Whether the picture shows the icon, drawn over the area's background, somewhere inside the area.
bool showsIcon(const QImage &picture, const QRect &area, const QPixmap &icon)
{
    const QImage shot = picture.convertToFormat(QImage::Format_ARGB32);
    QImage expected(icon.size(), QImage::Format_ARGB32);
    // The background is sampled two pixels in from the top left corner, so that spot must be
    // plain: neither a border nor part of an icon. The icon's half transparent edges are blended
    // with this colour, as they are in the list.
    expected.fill(shot.pixelColor(area.topLeft() + QPoint(2, 2)));
    {
        // The inner block ends the painter before the picture is read pixel by pixel below.
        QPainter painter(&expected);
        painter.drawPixmap(0, 0, icon);
    }
    // Each colour channel may differ by up to 3, to allow for rounding when edges are blended: 200
    // matches 203 but not 204. Alpha is not compared.
    const auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3;
    };
    // QRect's bottom is the last row inside, hence the + 1. For an area of rows 0 to 29 and an
    // icon 24 high, the last y tried is 6, since 6 + 24 <= 30. The same holds for x and the right
    // edge.
    for (int y = area.top(); y + expected.height() <= area.bottom() + 1; ++y) {
        for (int x = area.left(); x + expected.width() <= area.right() + 1; ++x) {
            bool same = true;
            // The flag in both loop conditions leaves a position at its first differing pixel,
            // which keeps trying every offset of the area affordable.
            for (int iy = 0; same && iy < expected.height(); ++iy) {
                for (int ix = 0; same && ix < expected.width(); ++ix)
                    same = near(shot.pixel(x + ix, y + iy), expected.pixel(ix, iy));
            }
            if (same)
                return true;
        }
    }
    // Also the answer for an area smaller than the icon, where the loops never run. A check that
    // an icon is absent therefore says something only if the area is known to be a real cell.
    return false;
}

} // namespace

// The job manager against a real rclone and a real database: its rows, expansion, actions and the
// faults it once had (a Proceed refused as already running, copy titles checked against the shown rows
// only, the job table read at every monitor tick).
class tst_JobManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes QtTest skip the test functions, so they can use the world and its
    // rclone without checking for them.
    void initTestCase()
    {
        TestWorld::Options options;
        options.rclone = true;
        m_world = std::make_unique<ViewTestWorld>(options);
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase() { m_world.reset(); }
    // Runs before each test function and each of its data rows, which is why the tests may expect
    // exact row and run counts. Batch jobs are not removed here: a test that stores one has to
    // take it away itself, or it appears as an extra row in later managers.
    void init()
    {
        // The result is kept in a local because the loop walks a list held inside it, which must
        // outlive the loop's header.
        const auto jobs = runTask(Job::getAll());
        for (const Job &job : jobs->value())
            runTask(Job::remove(*job.get(Job::id)));
        const auto runs = runTask(History::getAll());
        for (const History &row : runs->value())
            runTask(History::remove(*row.get(History::id)));
    }
    // The notifier is one instance for the whole process, so a run still going would carry over
    // into the next test. Waiting for the end keeps its late writes out of tables that have just
    // been emptied.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000); }

    // Row order and cells per type; another connection's job is hidden; a parent expands into its children.
    void rowsAndExpansion()
    {
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 sync = insert(savedJob(u"S"_s, 7, remote, u"a"_s, u"b"_s));
        Job del = savedJob(u"D"_s, 3, remote, u"gone"_s, QString());
        del.set(Job::lastExecution, u"2025-04-01 10:11:12"_s);
        const qint64 deleteId = insert(del);
        insert(savedJob(u"Other"_s, 9, remote, u"a"_s, u"b"_s, u"Elsewhere"_s));
        const qint64 parent = insertFamily(remote);
        JobManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // Six jobs are stored but three are shown: "Other" belongs to another connection, and the
        // two children stay hidden while their parent is collapsed.
        QCOMPARE(jobRows(manager)->rowCount(), 3);
        QCOMPARE(rowOf(manager, sync), 0);
        QCOMPARE(rowOf(manager, deleteId), 1);
        QCOMPARE(rowOf(manager, parent), 2);
        QCOMPARE(cell(manager, 0, JobManagerModel::type), u"Sync"_s);
        // A job with two ends shows both as remote:path with an arrow between them; the delete job
        // in the next row has no destination and shows its source alone.
        QCOMPARE(cell(manager, 0, JobManagerModel::details), remote + u":a → "_s + remote + u":b"_s);
        QCOMPARE(cell(manager, 1, JobManagerModel::details), remote + u":gone"_s);
        // The cell leaves out the year and the seconds: 2025-04-01 10:11:12 becomes 04-01 10:11.
        QCOMPARE(cell(manager, 1, JobManagerModel::lastExecution), u"04-01 10:11"_s);
        QCOMPARE(cell(manager, 0, JobManagerModel::lastExecution), QString());
        QCOMPARE(cell(manager, 0, JobManagerModel::createdAt), u"03-14 09:30"_s);
        // The expand cell carries the state of a parent as text: empty for a job without children,
        // one sign while collapsed and another once expanded.
        QCOMPARE(cell(manager, 0, JobManagerModel::expand), QString());
        QCOMPARE(cell(manager, 2, JobManagerModel::expand), u"›"_s);

        // The two children are inserted directly below their parent in row 2, so they take rows 3
        // and 4 and the count goes from 3 to 5.
        manager.toggleJobExpansion(parent);
        QCOMPARE(jobRows(manager)->rowCount(), 5);
        QCOMPARE(cell(manager, 2, JobManagerModel::expand), u"⌄"_s);
        // The children, of another connection, show beneath the parent in the order of its list.
        QCOMPARE(jobRows(manager)->job(3).get(Job::dstPath), std::optional<QString>(u"c2"_s));
        QCOMPARE(jobRows(manager)->job(4).get(Job::dstPath), std::optional<QString>(u"c1"_s));
        // Row 3 is a child. Choosing it leaves nothing selected, which reads as -1, so the actions
        // on a selected job cannot reach a child by itself.
        manager.selectRow(3);
        QCOMPARE(manager.selectedJobId(), -1);
        manager.toggleJobExpansion(parent);
        QCOMPARE(jobRows(manager)->rowCount(), 3);
    }

    // Edit, Duplicate, Delete and Run act on the selected job: in an empty manager they cannot be pressed (and show
    // so); a selected job enables them.
    void actionsNeedASelection()
    {
        const QStringList actions { u"editJob"_s, u"duplicate"_s, u"delete"_s, u"run"_s };
        // Names are collected in the order of the actions list, so the result can be compared with
        // that list as a whole. A button that is not found counts as disabled; the last check of
        // the test, which expects all four names, proves that they exist.
        const auto enabled = [&actions](JobManager &manager) {
            QStringList found;
            for (const QString &name : actions) {
                auto *button = manager.findChild<QPushButton *>(name);
                if (button && button->isEnabled())
                    found << name;
            }
            return found;
        };
        {
            JobManager empty;
            QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(empty), 10000);
            QCOMPARE(jobRows(empty)->rowCount(), 0);
            QCOMPARE(enabled(empty), QStringList());
        }
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 id = insert(savedJob(u"S"_s, 7, remote, u"a"_s, u"b"_s));
        // The id given to the constructor is the job the manager selects once its rows have
        // loaded.
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // Retried, because the buttons may follow the selection a little later than the list page
        // appears.
        QTRY_COMPARE(enabled(manager), actions);
    }

    // The title of a copy is unique among the jobs of every connection, not only among the rows shown.
    void duplicateTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("elsewhere");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Backup") << u"Backup"_s << QStringList {} << u"Backup (1)"_s;
        QTest::newRow("taken on another connection")
            << u"Backup"_s << QStringList { u"Backup (1)"_s } << u"Backup (2)"_s;
        // Counting goes on from the trailing 2: 3 is taken on the other connection, so the number
        // becomes 4, and it is added behind the whole title instead of replacing the (2).
        QTest::newRow("Backup (2) (4)") << u"Backup (2)"_s << QStringList { u"Backup (3)"_s } << u"Backup (2) (4)"_s;
        // With the next number free, the trailing one is replaced: 12 becomes 13 and no second
        // pair of brackets is added.
        QTest::newRow("Nightly (13)") << u"Nightly (12)"_s << QStringList {} << u"Nightly (13)"_s;
        // A number in brackets that is not at the end belongs to the title, so counting starts at
        // 1.
        QTest::newRow("A (1) B (1)") << u"A (1) B"_s << QStringList {} << u"A (1) B (1)"_s;
    }
    void duplicateTitles()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, elsewhere);
        QFETCH(QString, expected);
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 id = insert(savedJob(title, 9, remote, u"a"_s, u"b"_s));
        // These jobs have no row in the manager opened below, which shows connection "Test". A
        // check against the visible rows would miss them and hand out a title that is taken.
        for (const QString &other : elsewhere)
            insert(savedJob(other, 9, remote, u"a"_s, u"b"_s, u"Elsewhere"_s));
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        runTask(manager.duplicate());
        QStringList titles;
        for (const Job &job : manager.allJobs())
            titles.append(job.get(Job::title).value_or(QString()));
        QVERIFY2(titles.contains(expected), qPrintable(titles.join(u", "_s)));
        // Duplicating does not move the selection to the copy, so a second press would copy the
        // original again.
        QCOMPARE(manager.selectedJobId(), id);
    }

    // Follows a family of three through a copy, a cancelled delete and a confirmed one. The job
    // count goes from 3 to 6, stays at 6 and ends at 3, and those left must be the copies. A run
    // stored for each original shows whether the runs share the fate of their jobs.
    void duplicateAndDeleteWithChildren()
    {
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 parent = insertFamily(remote);
        const Job parentJob = runTask(Job::get(parent))->value();
        QList<qint64> ids = { parent };
        // A list such as "[2,1]" loses its brackets and is split at the comma, so ids holds the
        // parent followed by both children. The text is wrapped in a new QString because remove
        // changes the string it is called on.
        for (const QString &id :
             QString(*parentJob.get(Job::anotherAddTargetList)).remove(u'[').remove(u']').split(u','))
            ids.append(id.toLongLong());
        for (const qint64 id : ids) {
            History row;
            row.set(History::jobId, id);
            row.set(History::status, u"completed"_s);
            row.set(History::startTime, u"2025-03-14T09:30:05"_s);
            runTask(History::insert(row));
        }
        JobManager manager(parent);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        runTask(manager.duplicate());
        QCOMPARE(manager.allJobs().size(), 6);
        // The copied parent is expected last, as its children have to be stored before it for
        // their ids to go into its list.
        const Job copy = manager.allJobs().last();
        QCOMPARE(copy.get(Job::title), std::optional<QString>(u"Family (1)"_s));
        const nlohmann::json copyChildren = nlohmann::json::parse(copy.get(Job::anotherAddTargetList)->toStdString());
        QCOMPARE(int(copyChildren.size()), 2);
        // The copied list keeps the order of the original, so its first entry is still the child
        // with destination c2.
        const Job firstCopy = runTask(Job::get(copyChildren[0].get<qint64>()))->value();
        QCOMPARE(firstCopy.get(Job::dstPath), std::optional<QString>(u"c2"_s));
        // The copied child must point at the copied parent. If it kept the old parent id, deleting
        // the original family would leave the copy with broken links. The column holds text, so
        // the number is converted for the comparison.
        QCOMPARE(firstCopy.get(Job::parentId), std::optional<QString>(QString::number(*copy.get(Job::id))));
        QCOMPARE(firstCopy.get(Job::isChildJob), std::optional<QString>(u"true"_s));

        // Cancel keeps the job, its children and all their runs.
        QString question;
        // Queued before the delete is started, because the confirmation opens inside that call.
        // Button 0 is Cancel and button 1 confirms. The question is read before the press, while
        // the label certainly exists.
        dialogseam::queueDialogAction([&question](QDialog *dialog) {
            if (auto *text = dialog->findChild<QLabel *>(u"dialogMessage"_s))
                question = text->text();
            dialogseam::press(u"choiceButton0"_s)(dialog);
        });
        runTask(manager.deleteSelected());
        QCOMPARE(question, u"Are you sure you want to delete Family?"_s);
        QCOMPARE(manager.allJobs().size(), 6);
        QVERIFY(rowOf(manager, parent) >= 0);
        for (const qint64 id : ids) {
            const auto kept = runTask(Job::get(id));
            QVERIFY(kept && kept->ok() && kept->value().get(Job::id));
            QCOMPARE(runTask(History::getHistoryOfJob(id))->value().size(), 1);
        }

        // This time the confirming button is pressed, and the same list of ids must lose both its
        // jobs and their runs.
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        runTask(manager.deleteSelected());
        QCOMPARE(manager.allJobs().size(), 3);
        for (const qint64 id : ids) {
            // A job that is gone may come back either as a failed read or as a job without an id,
            // and both count as removed.
            QVERIFY(!runTask(Job::get(id))->ok() || !runTask(Job::get(id))->value().get(Job::id));
            QVERIFY(runTask(History::getHistoryOfJob(id))->value().isEmpty());
        }
        QCOMPARE(rowOf(manager, parent), -1);
    }

    // A job kept running reads "Running"; Proceed stops it, waits for its end and runs it again, which
    // the runner then accepts.
    void proceedStopsThenRunsAgain()
    {
        TestDir dir;
        // 400 KiB at the limit of 10 KiB per second set below takes about 40 seconds, long enough
        // for the test to find the job running and to stop it midway.
        dir.createFile(u"src/big.bin"_s, QByteArray(400 * 1024, 'x'));
        const QString remote = m_world->rclone()->aliasFor(dir);
        // rclone's bandwidth limit is one for the whole daemon (a job's own "bwlimit" option does not slow
        // it): without it the copy ends within a second, before the test can see it running.
        m_world->rclone()->call(u"core/bwlimit"_s, { { u"rate"_s, u"10k"_s } });
        // The daemon is shared by the whole class, so the limit must be lifted even when a check
        // leaves this test early; otherwise the copies of later tests would crawl and time out.
        const auto unthrottle = qScopeGuard([this] {
            m_world->rclone()->call(u"core/bwlimit"_s, { { u"rate"_s, u"off"_s } });
        });
        const qint64 id = insert(savedJob(u"Slow"_s, 9, remote, u"src"_s, u"dst"_s));
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        QSignalSpy handled(&manager, &JobManager::runHandled);
        runTask(manager.run(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.findChild<QPushButton *>(u"run"_s)->text(), u"Running"_s, 30000);
        // Kept to tell the runs apart later: the second run must show up under a different key.
        const QList<RunKey> first = manager.busyRcloneJobIds();
        QCOMPARE(first.size(), 1);

        // Button 1 of the question about the running job is Proceed. It has to be queued first,
        // because the second run call asks before it does anything else.
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        runTask(manager.run(), 60000);
        // Two runs of the job: the stopped one, completed, and the new one, accepted and running.
        QTRY_COMPARE_WITH_TIMEOUT(runTask(History::getHistoryOfJob(id))->value().size(), 2, 30000);
        // Both halves are needed. Between the stop and the new start the list may be empty, and
        // before the stop is noticed it may still hold the first run.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.busyRcloneJobIds().isEmpty() && manager.busyRcloneJobIds() != first, 30000);
        const auto history = runTask(History::getHistoryOfJob(id));
        const QList<History> rows = history->value();
        // In the order they were recorded: the stopped run, then the new one.
        QVERIFY(*rows[0].get(History::id) < *rows[1].get(History::id));
        // The exact final status of the stopped run is left open here; what matters is that it no
        // longer reads as running once its successor has started.
        QVERIFY(rows[0].get(History::status) != u"running"_s);
        // The second copy is throttled as well and would need its full 40 seconds. Stopping it
        // here spares cleanup, which waits for running jobs, most of that time.
        runTask(jobmanager::stopJobsAndWait(manager.busyRcloneJobIds(), std::chrono::seconds(30)), 40000);
    }

    // Run on a saved job that cannot be prepared says why in the manager, which stays open; nothing is copied
    // and no run is recorded.
    void runThatCannotBePreparedSaysWhy()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_world->rclone()->aliasFor(dir);
        // The settings are well-formed JSON, but retries holds a word where a number is expected,
        // so the failure comes from reading the settings and not from parsing the text.
        const qint64 id
            = insert(savedJob(u"Broken"_s, 9, remote, u"src"_s, u"dst"_s, u"Test"_s, u"{\"retries\":\"often\"}"_s));
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // The world outlives the single test and keeps the messages of earlier ones, so the list
        // is emptied for the count of exactly one below.
        m_world->coreUi().windowSnackBars.clear();
        // Created before the run is started, since the signal may already be emitted while that
        // call is being waited for.
        QSignalSpy handled(&manager, &JobManager::runHandled);
        runTask(manager.run(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000);
        const auto &shown = m_world->coreUi().windowSnackBars;
        QCOMPARE(shown.size(), 1);
        // Each entry pairs the widget the message was shown over with its text, so this proves
        // that the message appeared in the manager itself.
        QCOMPARE(shown.first().first, &manager);
        QCOMPARE(shown.first().second,
                 u"Job Broken was not started: its settings are missing or cannot be read; open the job and save it "
                 "again."_s);
        QVERIFY(!m_world->coreUi().closedRoutes.contains(&manager));
        QCOMPARE(runTask(History::getHistoryOfJob(id))->value().size(), 0);
        QVERIFY(!dir.exists(u"dst"_s));
    }

    // The monitor's ticks do not read the job table; a run's end does.
    void readsOnChangeOnly()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const qint64 id = insert(savedJob(u"Quick"_s, 9, remote, u"src"_s, u"dst"_s));
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // Taken after loading has ended, so that the first read does not count as a change.
        const int before = manager.jobTableReads();
        // The monitor's signal is emitted by hand, which gives five ticks at once without waiting
        // for the real timer and without any job running.
        for (int tick = 0; tick < 5; ++tick)
            Q_EMIT CoreStatsNotifier::instance().changed();
        QCOMPARE(manager.jobTableReads(), before);
        QSignalSpy ended(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded);
        runTask(manager.run(), 30000);
        QVERIFY(ended.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(manager.jobTableReads() > before, 10000);
        // The upper bound matters as much as the increase: starting and ending one run may cost
        // two reads at most, however many ticks fall in between.
        QVERIFY(manager.jobTableReads() <= before + 2);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.allJobs().first().get(Job::lastExecution).value_or(QString()).isEmpty(),
                                 10000);
    }

    // A bisync job whose last run is not known to have completed asks about --resync: one that never ran,
    // failed, was left unfinished by an earlier process, or whose stored status is none the runner writes.
    // A completed last run goes straight to the runner.
    void bisyncQuestion_data()
    {
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<bool>("asks");
        // An empty status means that no run is stored at all, not a run with an empty status.
        QTest::newRow("never run") << QString() << true;
        QTest::newRow("error") << u"error"_s << true;
        QTest::newRow("left unfinished") << u"unknown"_s << true;
        // The trailing blank is deliberate. The status has to match exactly, so a comparison that
        // trimmed it would take this run for a completed one and skip the question.
        QTest::newRow("unreadable status") << u"Completed "_s << true;
        QTest::newRow("completed") << u"completed"_s << false;
    }
    void bisyncQuestion()
    {
        QFETCH(QString, lastStatus);
        QFETCH(bool, asks);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        dir.createFile(u"dst/b.txt"_s, "b");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const qint64 id = insert(savedJob(u"Bi"_s, 8, remote, u"src"_s, u"dst"_s));
        if (!lastStatus.isEmpty()) {
            History row;
            row.set(History::jobId, id);
            row.set(History::status, lastStatus);
            row.set(History::startTime, u"2025-03-14T09:30:05"_s);
            runTask(History::insert(row));
        }
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // The question's link opens rclone's page on --resync through the desktop, and leaves it open.
        UrlRecorder recorder;
        // The handler is registered for the whole process and refers to a local object. The guard
        // below is declared after the recorder and so runs before it is destroyed, leaving no
        // handler pointing at a dead object.
        QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"https"_s); });
        // The list of opened dialogs grows over the whole test run, so what is counted is the
        // increase since this point.
        const qsizetype opened = dialogseam::openedDialogs().size();
        QStringList seen;
        // An action is queued only when a question is expected. Queued for the completed case, it
        // would stay unused and answer the first dialog of a later test.
        if (asks) {
            dialogseam::queueDialogAction([&seen](QDialog *dialog) {
                auto *frame = qobject_cast<CustomDialog *>(dialog);
                auto *link = dialog->findChild<QLabel *>(u"questionLink"_s);
                if (!frame || !link)
                    return;
                seen << qobject_cast<QLabel *>(frame->titleWidget())->text();
                seen << link->text();
                // The spy is in place before the link is activated, so an empty spy afterwards
                // shows that the link did not close the question.
                QSignalSpy finished(dialog, &QDialog::finished);
                Q_EMIT link->linkActivated(u"resync"_s);
                seen << (finished.isEmpty() ? u"open"_s : u"closed"_s);
                // The question is answered with Cancel, so no bisync starts and there is nothing
                // to wait for afterwards.
                dialogseam::press(u"choiceButton0"_s)(dialog);
            });
        }
        runTask(manager.run(), 30000);
        QCOMPARE(dialogseam::openedDialogs().size() - opened, asks ? 1 : 0);
        if (asks) {
            QCOMPARE(seen.size(), 3);
            QCOMPARE(seen.at(0), u"Confirm Run"_s);
            // The angle brackets around the words show that they are the content of a tag in the
            // label's rich text, that is the link itself, and not plain text beside it.
            QVERIFY2(seen.at(1).contains(u">What is --resync option?<"_s), qPrintable(seen.at(1)));
            QCOMPARE(seen.at(2), u"open"_s);
            QCOMPARE(recorder.opened, QList<QUrl> { QUrl(u"https://rclone.org/bisync/#resync"_s) });
        } else {
            QVERIFY(recorder.opened.isEmpty());
        }
    }

    // The manager opens as a dialog the user can drag about; a click beside it closes it. A click beside
    // one of its confirmations closes that as a Cancel would: nothing is deleted.
    void managerAndConfirmationsCloseFromOutside()
    {
        QWidget window;
        // Larger than the manager shown over it, so that some of the window is left beside a
        // dialog to click on.
        window.setGeometry(40, 40, 1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A QPointer turns null when its object is deleted, so waiting for that proves the dialog
        // was destroyed and not merely hidden.
        QPointer<QDialog> shown;
        bool acted = false;
        bool draggable = false;
        QPoint moved;
        bool clicked = false;
        // The findings are stored in locals and checked after the dialog is gone. A QVERIFY inside
        // the lambda would return from the lambda only, and the test would go on.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            shown = dialog;
            acted = true;
            draggable = qobject_cast<DraggableDialog *>(dialog) != nullptr;
            dialog->show();
            if (!QTest::qWaitForWindowExposed(dialog))
                return;
            const QPoint placed = dialog->pos();
            // The drag takes hold close to the top left corner and moves 90 to the right and 30
            // up. The dialog must follow by exactly that distance.
            dragDialogBy(dialog, QPoint(6, 6), QPoint(90, -30));
            moved = dialog->pos() - placed;
            clicked = clickBesideDialog(dialog);
        });
        JobManager::showDialog(&window);
        QTRY_VERIFY(acted);
        QTRY_VERIFY(!shown);
        QVERIFY(draggable);
        QCOMPARE(moved, QPoint(90, -30));
        QVERIFY(clicked);

        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 id = insert(savedJob(u"Kept"_s, 9, remote, u"a"_s, u"b"_s));
        auto *manager = new JobManager(id, &window);
        manager->resize(1180, 520);
        manager->show();
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(*manager), 10000);
        QCOMPARE(manager->selectedJobId(), id);
        clicked = false;
        // Only the click beside the question answers it; no button is pressed. The delete call can
        // return only if that click closes the dialog.
        dialogseam::queueDialogAction([&clicked](QDialog *dialog) {
            dialog->show();
            if (QTest::qWaitForWindowExposed(dialog))
                clicked = clickBesideDialog(dialog);
        });
        runTask(manager->deleteSelected());
        QVERIFY(clicked);
        // Confirms that the dialog clicked away was the question, so the job was kept by the
        // dismissal and not because nothing was asked.
        QCOMPARE(dialogseam::openedDialogs().last(), u"questionDialog"_s);
        QVERIFY(runTask(Job::get(id))->value().get(Job::id));
        QCOMPARE(manager->allJobs().size(), 1);
    }

    // Export writes every job to a file copied into a remote folder; import copies it back and inserts its
    // jobs as new ones.
    void exportAndImport()
    {
        // rclone copies the import file into the data folder: below a temporary home for this case.
        const TemporaryHome home;
        TestDir dir;
        // The empty file is there to make the folder exist, since the export copies into it.
        dir.createFile(u"exports/.keep"_s, "");
        const QString remote = m_world->rclone()->aliasFor(dir);
        const qint64 id = insert(savedJob(u"Exported"_s, 9, remote, u"a"_s, u"b"_s));
        FileItem folder;
        folder.IsDir = true;
        folder.Remote = remote;
        folder.Path = u"exports"_s;
        folder.Name = u"exports"_s;
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // Queued actions answer dialogs in the order they open: first the folder picker, then the
        // prompt for a file name.
        dialogseam::queueDialogAction(BrowseRemoteFolderDialog::answer(folder));
        dialogseam::queueDialogAction([](QDialog *dialog) {
            // The blanks around the name are there to be trimmed, and no extension is given: "
            // jobs  " has to arrive in the folder as jobs.json.
            dialog->findChild<QLineEdit *>(u"fileName"_s)->setText(u"  jobs  "_s);
            dialogseam::press(u"ok"_s)(dialog);
        });
        MessageBox::setNextChoice(0);
        runTask(manager.exportData(), 60000);
        QVERIFY(QFile::exists(dir.filePath(u"exports/jobs.json"_s)));
        QCOMPARE(MessageBox::asked().last().title, u"Success"_s);

        // The folder item is reused for the import and turned into the file that was just written;
        // the remote stays the same.
        FileItem file = folder;
        file.IsDir = false;
        file.Path = u"exports/jobs.json"_s;
        file.Name = u"jobs.json"_s;
        dialogseam::queueDialogAction(BrowseRemoteFolderDialog::answer(file));
        MessageBox::setNextChoice(0);
        runTask(manager.importData(), 60000);
        QVERIFY(MessageBox::asked().last().text.contains(u"Path: exports"_s));
        QStringList titles;
        const auto saved = runTask(Job::getAll());
        QVERIFY(saved && saved->ok());
        for (const Job &job : saved->value())
            titles << job.get(Job::title).value_or(QString());
        // The original is still stored at the time of the import, so the imported job gets a free
        // title in the same way a copy does, and the original is left as it was.
        QCOMPARE(titles, QStringList({ u"Exported"_s, u"Exported (1)"_s }));
        // The downloaded import file must be gone afterwards. Hidden and system entries are
        // counted too, so that a leftover dot file would fail the check.
        QVERIFY(QDir(jobImportFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // Edit on a saved batch job opens the batch workspace on that job, with nothing wired beforehand.
    void editOpensTheBatchWorkspace()
    {
        BatchJob batch;
        batch.set(BatchJob::title, u"Nightly mirror"_s);
        batch.set(BatchJob::connectionName, u"Test"_s);
        batch.setSteps({ { u"s1"_s, BatchStepType::mkdir, {}, 0 } });
        const auto batchId = runTask(BatchJob::insert(batch));
        QVERIFY(batchId && batchId->ok());
        // Removal is tied to the scope because init does not clear batch jobs, and a failed check
        // would otherwise leave this one behind for the following tests.
        const auto removeBatch = qScopeGuard([&batchId] { runTask(BatchJob::remove(batchId->value())); });
        const auto saved = runTask(BatchJob::get(batchId->value()));
        QVERIFY(saved && saved->ok() && saved->value());
        JobManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        manager.editBatchJob(*saved->value());
        BatchWorkspaceDialog *dialog = nullptr;
        // The assignment within the condition is intended: the lookup is repeated until the dialog
        // exists, and the pointer found last is used below. The dialog is looked for among the
        // manager's own children.
        QTRY_VERIFY((dialog = manager.findChild<BatchWorkspaceDialog *>()));
        QCOMPARE(dialog->view()->content().name, u"Nightly mirror"_s);
        QCOMPARE(dialog->view()->steps().size(), 1);
        delete dialog;
    }

    // The underlined schedule of a job opens its schedule view with the runs of the next three months
    // with runs (from the application's clock), its month tabs and its calendar; the month tab chosen
    // there is where the next view starts, also one opened by another job's recurring-event icon.
    void scheduleCellOpensScheduleView()
    {
        // The expected dates below all follow from this moment, Thursday 20 November 2025 at
        // 10:00; with the real clock they would change from day to day.
        ScopedManualClock clock(QDateTime(QDate(2025, 11, 20), QTime(10, 0)));
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        // Runs at 06:00 on the 1st and the 15th. Both days of November lie behind the clock, so
        // the first run to come is on 1 December.
        const qint64 twiceMonthly = insert(savedJob(u"Twice monthly"_s, 9, remote, u"a"_s, u"b"_s, u"Test"_s,
                                                    scheduledConfig(u"0"_s, u"6"_s, u"1,15"_s)));
        // Runs daily at 23:30, which is still ahead at 10:00, so unlike the job above its first
        // run falls on the clock's own day.
        const qint64 daily
            = insert(savedJob(u"Daily"_s, 9, remote, u"a"_s, u"b"_s, u"Test"_s, scheduledConfig(u"30"_s, u"23"_s, {})));
        const qint64 plain = insert(savedJob(u"Plain"_s, 9, remote, u"a"_s, u"b"_s));
        JobManager manager;
        manager.resize(1180, 520);
        // The window has to be on screen before any click, because the rectangles of cells and
        // controls come from the laid-out table.
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);

        // An unscheduled job's schedule text is no control: a click on it selects the row.
        const QModelIndex plainCell = jobRows(manager)->index(rowOf(manager, plain), JobManagerModel::schedule);
        QVERIFY(JobManagerDelegate::controlRect(plainCell, jobList(manager)->visualRect(plainCell),
                                                JobManagerDelegate::Control::scheduleText)
                    .isEmpty());
        QTest::mouseClick(jobList(manager)->viewport(), Qt::LeftButton, {},
                          jobList(manager)->visualRect(plainCell).center());
        QCOMPARE(manager.selectedJobId(), plain);
        QVERIFY(!openScheduleView(manager));

        clickControl(manager, rowOf(manager, twiceMonthly), JobManagerModel::schedule,
                     JobManagerDelegate::Control::scheduleText);
        CustomDialog *dialog = openScheduleView(manager);
        QVERIFY(dialog);
        // The plain job was selected by the click before. Opening a schedule must leave that
        // selection alone, or the action buttons would silently turn to another job.
        QCOMPARE(manager.selectedJobId(), plain);
        auto *view = dialog->findChild<SchedulingDialog *>();
        QVERIFY(view);
        QStringList runs;
        // Rows are numbered from 1. Ten are read although six are expected, three months with two
        // runs each, so that surplus runs would be noticed in the last four.
        for (int i = 1; i <= 10; ++i)
            runs << scheduleRunTime(view, i);
        QCOMPARE(
            runs,
            (QStringList { u"2025-12-01 06:00"_s, u"2025-12-15 06:00"_s, u"2026-01-01 06:00"_s, u"2026-01-15 06:00"_s,
                           u"2026-02-01 06:00"_s, u"2026-02-15 06:00"_s, QString(), QString(), QString(), QString() }));
        QStringList tabs;
        for (const CustomTabItem *tab : view->findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>())
            tabs << tab->options().label;
        // One tab for each month that has runs. November has none left after the 20th, so the
        // first tab is December and the three months reach into the next year.
        QCOMPARE(tabs, (QStringList { u"2025-12"_s, u"2026-01"_s, u"2026-02"_s }));
        ScheduleCalendar *calendar = view->findChild<ScheduleTimeTable *>()->calendar();
        // Days are kept as one number made of year, month and day: 15 January 2026 is 20260115.
        // The day after has no run and must be missing.
        QVERIFY(calendar->daysWithRuns().contains(20260115));
        QVERIFY(!calendar->daysWithRuns().contains(20260116));
        // The first view starts on the clock's month.
        QCOMPARE(calendar->yearShown(), 2025);
        // Months count from 1, so this is November, although the first tab and the first run are
        // in December: without an earlier choice the calendar follows the clock and not the runs.
        QCOMPARE(calendar->monthShown(), 11);
        QCOMPARE(view->findChild<QLineEdit *>(u"field_daysofthemonth"_s)->text(), u"1,15"_s);

        // Index 2 is the third tab, 2026-02. The choice is made just before closing so that the
        // next view can be checked for it.
        QTest::mouseClick(view->findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().at(2),
                          Qt::LeftButton);
        // A click beside the view closes it.
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!openScheduleView(manager));

        clickControl(manager, rowOf(manager, daily), JobManagerModel::name, JobManagerDelegate::Control::recurring);
        dialog = openScheduleView(manager);
        QVERIFY(dialog);
        view = dialog->findChild<SchedulingDialog *>();
        // The manager hands the last choice on from one job's view to the next: the tab with index
        // 2, and with it the calendar on month 2, February.
        QCOMPARE(view->selectedTab(), 2);
        QCOMPARE(view->findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 2);
        QCOMPARE(scheduleRunTime(view, 1), u"2025-11-20 23:30"_s);
        dialog->close();
    }

    // A schedule without any field opens nothing; one that the engine refuses says which field is wrong.
    void scheduleViewOfEmptyAndRefusedSchedules()
    {
        JobManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        // Switching the schedule on is not a field of its own, and the minutes are null, so there
        // is nothing to work out runs from and no view is returned.
        QVERIFY(!manager.showScheduleDialog({ { u"enableScheduling"_s, true }, { u"minutes"_s, QVariant() } }));
        MessageBox::setNextChoice(0);
        // The record of message boxes is never reset here, so the count before the call is what
        // shows that exactly one more was asked.
        const qsizetype asked = MessageBox::asked().size();
        // Hours end at 23, so 25 is refused, and the message has to name the hour and not the
        // valid minutes.
        QVERIFY(!manager.showScheduleDialog({ { u"minutes"_s, u"0"_s }, { u"hours"_s, u"25"_s } }));
        QTRY_COMPARE(MessageBox::asked().size(), asked + 1);
        QCOMPARE(MessageBox::asked().last().title, u"Error"_s);
        QVERIFY2(MessageBox::asked().last().text.contains(u"Hour"_s), qPrintable(MessageBox::asked().last().text));
        QVERIFY(!openScheduleView(manager));
    }

    // The icons under a job's name by type: a configured remote's own picture, the local disk's for a
    // remote that is not configured (no picture at all for a job of another type), and the operation.
    void jobRowIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("icons");
        QTest::newRow("delete") << 3 << QStringList { u"src"_s, u"delete"_s };
        // Rename and new folder work on the destination, which is the unconfigured remote here, so
        // they show the local disk. Delete and the unknown type show the source instead.
        QTest::newRow("rename") << 4 << QStringList { u"local"_s, u"edit_document"_s };
        QTest::newRow("move") << 5 << QStringList { u"src"_s, u"arrow_down"_s, u"local"_s };
        QTest::newRow("new folder") << 6 << QStringList { u"local"_s, u"create_new_folder"_s };
        QTest::newRow("sync") << 7 << QStringList { u"src"_s, u"arrow_forward"_s, u"local"_s };
        QTest::newRow("bisync") << 8 << QStringList { u"src"_s, u"sync_alt"_s, u"local"_s };
        QTest::newRow("copy") << 9 << QStringList { u"src"_s, u"arrow_forward"_s, u"local"_s };
        QTest::newRow("other") << 1 << QStringList { u"src"_s };
    }
    void jobRowIcons()
    {
        QFETCH(int, type);
        QFETCH(QStringList, icons);
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        // The remotes' details have to be fetched first. The picture depends on the remote's type,
        // and a remote that is not known yet would be taken for one that is not configured.
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000).value_or(false));
        Job job = savedJob(u"J"_s, type, remote, u"a"_s, u"b"_s);
        // savedJob uses one remote for both ends. Changing the destination makes the two pictures
        // differ, so the expected lists also prove which end each icon stands for.
        job.set(Job::dstRemote, u"notConfigured"_s);
        QStringList shown;
        for (const JobRowIcon &icon : JobManagerDelegate::jobIcons(job)) {
            if (!icon.appIcon.isEmpty()) {
                // A name alone is not enough: it must also belong to an icon that can be drawn, or
                // the row would show a gap.
                QVERIFY(!AppIcons::pixmap(icon.appIcon, icon.size, Qt::black).isNull());
                shown << icon.appIcon;
            } else if (icon.remotePicture == RemoteIcons::iconPathForType(u"alias"_s)) {
                shown << u"src"_s;
            } else {
                QCOMPARE(icon.remotePicture, RemoteIcons::localIconPath());
                shown << u"local"_s;
            }
        }
        QCOMPARE(shown, icons);
    }

    // The list draws the shipped icons, no font glyph: the recurring-event icon of a scheduled job,
    // the operation icon under a job's name and the history icon.
    void listDrawsShippedIcons()
    {
        const QString remote = m_world->rclone()->aliasFor(m_world->dir());
        const qint64 scheduled
            = insert(savedJob(u"Nightly"_s, 7, remote, u"a"_s, u"b"_s, u"Test"_s, scheduledConfig(u"0"_s, u"3"_s, {})));
        const qint64 removal = insert(savedJob(u"Clean"_s, 3, remote, u"old"_s, QString()));
        JobManager manager;
        manager.resize(1180, 520);
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        QTableView *view = jobList(manager);
        // The picture is taken of the viewport, not of the whole table, so that it shares its
        // origin with the cell rectangles from visualRect and needs no correction for the headers.
        const QImage picture = view->viewport()->grab().toImage();
        const QColor colour = AppTheme::current().icon;
        const auto area = [&](qint64 id, int column) {
            return view->visualRect(jobRows(manager)->index(rowOf(manager, id), column));
        };
        QVERIFY(showsIcon(picture, area(scheduled, JobManagerModel::name),
                          AppIcons::pixmap(u"event_repeat"_s, JobManagerDelegate::recurringIconSize, colour)));
        // Guards against a match by chance. The search for the delete icon further down succeeds
        // in this same cell, so the miss here is not due to an empty or wrong area.
        QVERIFY(!showsIcon(picture, area(removal, JobManagerModel::name),
                           AppIcons::pixmap(u"event_repeat"_s, JobManagerDelegate::recurringIconSize, colour)));
        QVERIFY(showsIcon(picture, area(scheduled, JobManagerModel::name),
                          AppIcons::pixmap(u"arrow_forward"_s, 24, colour)));
        // The size has to be the one used in the list, 20 here and 24 for the arrow, because the
        // search compares pixel by pixel and finds no scaled icon.
        QVERIFY(showsIcon(picture, area(removal, JobManagerModel::name), AppIcons::pixmap(u"delete"_s, 20, colour)));
        for (const qint64 id : { scheduled, removal }) {
            // An empty text rules out a font glyph in the history cell, so what is seen there is
            // painted.
            QCOMPARE(cell(manager, rowOf(manager, id), JobManagerModel::history), QString());
            QVERIFY(showsIcon(picture, area(id, JobManagerModel::history),
                              AppIcons::pixmap(u"restore"_s, JobManagerDelegate::historyIconSize, colour)));
        }
    }

    // A batch job's row names the kinds of its steps, once each, in the interface language.
    void batchRowNamesItsOperations_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("details");
        QTest::newRow("en") << u"en"_s << u"Create Folder, Move, Delete File, Sync"_s;
        QTest::newRow("de") << u"de"_s << u"Ordner erstellen, Verschieben, Datei löschen, Synchronisieren"_s;
        QTest::newRow("ja") << u"ja"_s << u"フォルダを作成, 移動, ファイルを削除, 同期"_s;
    }

    void batchRowNamesItsOperations()
    {
        QFETCH(QString, language);
        QFETCH(QString, details);
        BatchJob batch;
        batch.set(BatchJob::title, u"Kinds"_s);
        batch.set(BatchJob::connectionName, u"Test"_s);
        using T = BatchStepType;
        // Five steps of four kinds: creating a folder occurs as first and fourth step. It must be
        // named once, at the place where it first appears, which gives folder, move, delete, sync.
        batch.setSteps({ { u"s1"_s, T::mkdir, {}, 0 },
                         { u"s2"_s, T::move, {}, 1 },
                         { u"s3"_s, T::deleteFile, {}, 2 },
                         { u"s4"_s, T::mkdir, {}, 3 },
                         { u"s5"_s, T::sync, {}, 4 } });
        const auto batchId = runTask(BatchJob::insert(batch));
        QVERIFY(batchId && batchId->ok());
        const auto removeBatch = qScopeGuard([&batchId] { runTask(BatchJob::remove(batchId->value())); });
        // Set before the manager is built, so that its rows are made in this language from the
        // start.
        InterfaceLanguage::instance().setLocale(language);
        // The language belongs to the whole application, and other tests compare English texts, so
        // it is restored even when a check fails.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        JobManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
        QStringList shown;
        for (int row = 0; row < jobRows(manager)->rowCount(); ++row) {
            // The name cell holds the title followed by a line break and more text, so the break
            // is part of the search. Collecting every match also shows that the batch job has
            // exactly one row.
            if (cell(manager, row, JobManagerModel::name).startsWith(u"Kinds\n"_s))
                shown << cell(manager, row, JobManagerModel::details);
        }
        QCOMPARE(shown, QStringList { details });
    }

    // Pictures of the windows in both themes and three languages, when VANTREL_LOOK_SHOTS names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        // Without the variable the test counts as skipped, not as passed, and nothing below is
        // stored or drawn.
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS is not set");
        QDir().mkpath(folder);
        registerAppFonts();
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "hello");
        dir.createFile(u"dst/old.txt"_s, "old");
        const QString remote = m_world->rclone()->aliasFor(dir);
        Job scheduled
            = savedJob(u"Nightly photos backup to the NAS"_s, 7, remote, u"src"_s, u"dst"_s, u"Test"_s,
                       uR"j({"createEmptyDir": true, "enableScheduling": true, "minutes": "0", "hours": "3"})j"_s);
        scheduled.set(Job::lastExecution, u"2025-04-01 10:11:12"_s);
        const qint64 id = insert(scheduled);
        insert(savedJob(u"Delete old logs"_s, 3, remote, u"logs/old"_s, QString()));
        const qint64 family = insertFamily(remote);
        // Four runs that differ in each column: they start on 10, 11, 12 and 13 March, the second
        // one failed, sizes go from 1 to 4 MiB, and the execution type alternates between 0 and 1.
        for (int i = 0; i < 4; ++i) {
            History row;
            row.set(History::jobId, id);
            row.set(History::startTime, u"2025-03-1"_s + QString::number(i) + u"T09:30:05"_s);
            row.set(History::status, i == 1 ? u"error"_s : u"completed"_s);
            row.set(History::numBytes, 1048576 * (i + 1));
            row.set(History::elapsedTime, 3725 * i);
            row.set(History::numFiles, 12 * i);
            row.set(History::executionType, i % 2);
            runTask(History::insert(row));
        }
        insert(savedJob(u"Rename report"_s, 4, remote, QString(), u"reports/2024"_s));
        insert(savedJob(u"Mirror both ways"_s, 8, remote, u"src"_s, u"dst"_s, u"Test"_s,
                        scheduledConfig(u"15"_s, u"7,19"_s, {})));
        BatchJob batch;
        batch.set(BatchJob::title, u"Weekly archive"_s);
        batch.set(BatchJob::connectionName, u"Test"_s);
        batch.set(BatchJob::scheduleEnabled, 1);
        batch.set(BatchJob::scheduleMinutes, u"0"_s);
        batch.set(BatchJob::scheduleHours, u"2"_s);
        batch.set(BatchJob::scheduleDaysOfWeek, u"0"_s);
        batch.setSteps({ { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, remote }, { u"path"_s, u"made"_s } }, 0 },
                         { u"s2"_s, BatchStepType::sync, {}, 1 } });
        const auto batchId = runTask(BatchJob::insert(batch));
        QVERIFY(batchId && batchId->ok());
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000).value_or(false));
        const Job job = runTask(Job::get(id))->value();
        // Three languages in two themes give six rounds over the same stored jobs, so the pictures
        // differ in nothing but language and theme.
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            for (const bool dark : { false, true }) {
                // Language and theme are set before any window of the round is built, since the
                // windows are created anew inside the blocks below.
                InterfaceLanguage::instance().setLocale(language);
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(language)));
                // Makes the file names unique per round, for example jobmanager-de-dark.
                const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);
                const auto save = [&](QWidget *widget, const QString &name) {
                    widget->ensurePolished();
                    lookshots::take(widget, folder, name + suffix);
                };
                {
                    JobManager manager(id);
                    QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
                    manager.toggleJobExpansion(family);
                    manager.resize(1180, 760);
                    manager.show();
                    save(&manager, u"jobmanager"_s);
                }
                {
                    // The clock is fixed for this block only, so the schedule view shows the same
                    // months whenever the pictures are taken.
                    ScopedManualClock clock(QDateTime(QDate(2025, 11, 20), QTime(10, 0)));
                    JobManager manager;
                    QTRY_VERIFY_WITH_TIMEOUT(!jobsLoading(manager), 10000);
                    CustomDialog *schedule = manager.showScheduleDialog(
                        { { u"minutes"_s, u"0"_s }, { u"hours"_s, u"6"_s }, { u"daysOfMonth"_s, u"1,15"_s } });
                    QVERIFY(schedule);
                    QTRY_VERIFY(schedule->isVisible());
                    save(schedule, u"scheduleview"_s);
                    schedule->close();
                }
                {
                    JobHistoryDlg history({ job, job }, 0);
                    // The table fills asynchronously. Waiting for all four runs keeps an empty or
                    // half-filled table out of the picture.
                    QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(history).first())->rowCount(), 4, 10000);
                    history.resize(1160, 520);
                    history.show();
                    save(&history, u"jobhistory"_s);
                    history.setFromDate(QDateTime(QDate(2025, 3, 11), QTime(0, 0)));
                    // The end of the range is given as midnight, yet the run at 09:30 on 12 March
                    // must count: the last day is included whole. With 11 March as the start, two
                    // of the four runs remain.
                    history.setToDate(QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
                    QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(history).first())->rowCount(), 2, 10000);
                    save(&history, u"jobhistory-range"_s);
                }
                {
                    // Without a parent nothing else deletes the window, so the guard does it, also
                    // when a check leaves the block early.
                    CustomDialog *window = JobHistoryDlg::makeDialog(nullptr, { job, job }, 0);
                    const auto remove = qScopeGuard([window] { delete window; });
                    auto *history = window->findChild<JobHistoryDlg *>();
                    QTRY_COMPARE_WITH_TIMEOUT(historyModel(historyTables(*history).first())->rowCount(), 4, 10000);
                    window->show();
                    save(window, u"jobhistory-window"_s);
                }
                {
                    // An otherwise unused widget, needed as the context from which the translated
                    // texts are looked up.
                    QWidget context;
                    const AppLocalizations *l10n = AppLocalizations::of(&context);
                    // Built directly from the translated texts, so the question can be pictured
                    // without a bisync job being run. Its three choices are in the order in which
                    // the buttons are numbered, with Cancel as 0.
                    QDialog *question = shareddialogs::makeQuestionDialog(
                        l10n->confirmRun(), l10n->confirmRunBisyncJobWithResyncItIsFirstRun(),
                        { l10n->cancel(), l10n->runWithoutResync(), l10n->runWithResync() },
                        DialogLink { l10n->whatIsResyncOption(), u"https://rclone.org/bisync/#resync"_s }, nullptr);
                    const auto remove = qScopeGuard([question] { delete question; });
                    question->show();
                    save(question, u"bisync-question"_s);
                }
                {
                    JobDryRunDialog dryRun(job, {}, ViewRef());
                    dryRun.show();
                    // Taken right after showing and before the test waits for the end, so that the
                    // dialog is caught while the dry run is still at work.
                    save(&dryRun, u"dryrun-running"_s);
                    QSignalSpy finished(&dryRun, &JobDryRunDialog::finished);
                    QVERIFY(finished.wait(60000));
                    dryRun.resize(620, 400);
                    save(&dryRun, u"dryrun-result"_s);
                }
            }
        }
        // Language and theme apply to the whole application, so both are put back to English and
        // light once the last round is done.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

private:
    // Empty until initTestCase has built it and again after cleanupTestCase. The single tests
    // borrow it and must not reset it.
    std::unique_ptr<ViewTestWorld> m_world;
};

// Generates a main function that creates the application object before the test class. The
// included moc file is needed because a class with Q_OBJECT is declared in a source file here, not
// in a header.
QTEST_MAIN(tst_JobManager)
#include "tst_JobManager.moc"
