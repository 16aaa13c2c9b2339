#include "controller/settings/SettingsController.h"
#include "db/BatchJob.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "model/JobTypeCode.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "view/batch/workspace/BatchJobHistoryDlg.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/MessageBox.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManager.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Asks the question of a row, the view made and driven by the row itself; answers once the question was answered.
using Ask = std::function<void(QWidget &context)>;

qint64 savedJob(const QString &title, JobTypeCode type)
{
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, qint64(type));
    job.set(Job::srcRemote, u"first"_s);
    job.set(Job::srcPath, u"a"_s);
    job.set(Job::dstRemote, u"second"_s);
    job.set(Job::dstPath, u"b"_s);
    job.set(Job::configJson, u"{}"_s);
    job.set(Job::isChildJob, u"false"_s);
    job.set(Job::connectionName, u"Test"_s);
    return runTask(Job::insert(std::move(job)))->valueOr(-1);
}

bool jobsLoaded(const JobManager &manager)
{
    const auto *list = manager.findChild<QTableView *>();
    const auto *stack = list ? qobject_cast<QStackedWidget *>(list->parentWidget()) : nullptr;
    return stack && stack->currentWidget() == list;
}

// A Job Manager with one saved job of the type, selected.
Ask withJobManager(JobTypeCode type, std::function<QCoro::Task<>(JobManager &)> act)
{
    return [type, act](QWidget &) {
        const qint64 id = savedJob(u"Nightly"_s, type);
        QVERIFY(id > 0);
        JobManager manager(id);
        QTRY_VERIFY_WITH_TIMEOUT(jobsLoaded(manager), 10000);
        runTask(act(manager), 10000);
        runTask(Job::remove(id));
    };
}

} // namespace

Q_DECLARE_METATYPE(Ask)

// Every question of the application whose answer destroys data, stops work or runs more than was asked for, asked
// by its own view: its default (what Enter typed out of habit answers) is the answer that changes nothing.
class tst_DestructiveQuestions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase() { m_world.reset(); }
    void init() { MessageBox::clearTestAnswers(); }

    void theSafeAnswerIsTheDefault_data()
    {
        QTest::addColumn<Ask>("ask");
        // How the question is asked: "box" for a message box (the safe answer's index among its texts, or its
        // standard button), "dialog" for a dialog of our own (the safe button's text).
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("safe");
        const auto texts = [] { return AppLocalizations::of(nullptr); };

        QTest::newRow("delete a job") << withJobManager(JobTypeCode::sync, [](JobManager &manager) {
            return manager.deleteSelected();
        }) << u"dialog"_s << texts()->cancel();
        QTest::newRow("run a two-way sync with a resync")
            << withJobManager(JobTypeCode::bisync, [](JobManager &manager) { return manager.run(); }) << u"dialog"_s
            << texts()->cancel();
        QTest::newRow("delete all runs of a job") << Ask([](QWidget &) {
            const qint64 id = savedJob(u"Weekly"_s, JobTypeCode::copy);
            const std::optional<DbResult<Job>> job = runTask(Job::get(id));
            QVERIFY(job && job->ok());
            JobHistoryDlg history({ job->value() }, 0);
            runTask(history.deleteAll(), 10000);
            runTask(Job::remove(id));
        }) << u"dialog"_s << texts()->cancel();
        QTest::newRow("delete a run of a batch job") << Ask([](QWidget &) {
            BatchJobHistoryDlg history(BatchJob {});
            runTask(history.deleteRun(1), 10000);
        }) << u"box"_s << u"Cancel"_s;
        QTest::newRow("delete all runs of a batch job") << Ask([](QWidget &) {
            BatchJobHistoryDlg history(BatchJob {});
            runTask(history.deleteAll(), 10000);
        }) << u"box"_s << u"Cancel"_s;
        QTest::newRow("reset the compare filters") << Ask([](QWidget &) {
            FilterSettingsDialog filters;
            runTask(filters.resetToDefault(), 10000);
        }) << u"box"_s << u"0"_s;
        QTest::newRow("update rclone, stopping every transfer") << Ask([](QWidget &) {
            // An rclone of the user's own, in a folder of the test: not one the system updates.
            TestDir dir;
            const QString program = dir.createFile(u"bin/rclone"_s, "#!/bin/sh\n");
            QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QString before = SettingsController::instance().state().localRcloneLocation;
            SettingsController::instance().updateLocalRcloneLocation(program);
            const auto restore
                = qScopeGuard([&before] { SettingsController::instance().updateLocalRcloneLocation(before); });
            ConnectionManagerDialog connections;
            runTask(connections.selfUpdate(), 20000);
        }) << u"box"_s << u"0"_s;
    }
    void theSafeAnswerIsTheDefault()
    {
        QFETCH(Ask, ask);
        QFETCH(QString, kind);
        QFETCH(QString, safe);
        QWidget context;
        QString defaultAnswer = u"(not asked)"_s;
        if (kind == u"dialog"_s) {
            dialogseam::queueDialogAction([&defaultAnswer](QDialog *dialog) {
                QPushButton *fallback = nullptr;
                defaultAnswer = u"(none)"_s;
                for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                    if (button->isDefault()) {
                        defaultAnswer = button->text();
                        fallback = button;
                    }
                }
                // The default answers, as Enter would.
                if (fallback)
                    fallback->click();
                else
                    dialog->reject();
            });
        } else {
            // Queued as the safe answer, so that nothing is destroyed whatever the box defaults to.
            bool isIndex = false;
            const int index = safe.toInt(&isIndex);
            if (isIndex)
                MessageBox::setNextChoice(index);
            else
                MessageBox::setNextAnswer(safe == u"No"_s ? QMessageBox::No : QMessageBox::Cancel);
        }
        ask(context);
        if (QTest::currentTestFailed())
            return;
        if (kind == u"box"_s && !MessageBox::asked().isEmpty()) {
            const MessageBox::Asked &asked = MessageBox::asked().constLast();
            defaultAnswer = asked.defaultIndex >= 0            ? QString::number(asked.defaultIndex)
                : asked.defaultButton == QMessageBox::Cancel   ? u"Cancel"_s
                : asked.defaultButton == QMessageBox::No       ? u"No"_s
                : asked.defaultButton == QMessageBox::NoButton ? u"(none)"_s
                                                               : u"a destroying answer"_s;
        }
        QCOMPARE(defaultAnswer, safe);
    }
};

QTEST_MAIN(tst_DestructiveQuestions)

#include "tst_DestructiveQuestions.moc"
