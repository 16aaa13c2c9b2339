// The batch workspace dialog: how it starts, its save point, its layouts, saving into a real database,
// runs that never save, the questions before unsaved work or a step is dropped, the tab content seam,
// single-step runs, the toast's animation, the step strip's fades and long-press drag, the deletion of user
// templates, the run history dialog (chips, sorting, error details, the log's copy), and a new user's
// two-step batch run end to end against a real rclone. With VANTREL_BATCH_SHOTS naming a folder, pictures
// of both layouts and of the history dialog are saved there.
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchWorkspaceRules.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/BatchJobHistory.h"
#include "db/Database.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/DbTestEnv.h"
#include "support/LookShots.h"
#include "support/OutsideClick.h"
#include "support/PaintedContrast.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/batch/BatchImportReview.h"
#include "view/batch/BatchRiskText.h"
#include "view/batch/BatchStepTabContent.h"
#include "view/batch/workspace/BatchJobHistoryDlg.h"
#include "view/batch/workspace/BatchStepStrip.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/batch/workspace/OverlayToast.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"
#include "view/components/SnackBar.h"
#include "view/schedules/NumberInputField.h"
#include "view/schedules/SchedulingWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// A tab content that records what the workspace shows and lets the test edit the shown step.
class RecordingTabContent : public BatchStepTabContent
{
public:
    using BatchStepTabContent::BatchStepTabContent;

    // Called by the view when the shown step, its data or the tab changes. It keeps copies, so a
    // test reads what was last shown and not the view's live steps.
    void showStep(const QList<BatchEditorStep> &steps, int index, EditorTab tab) override
    {
        shownSteps = steps;
        shownIndex = index;
        shownTab = tab;
    }

    // Plays the user's part: takes a copy of the shown step, lets the test change it and reports
    // it under its index. shownSteps is not touched here; the change comes back through showStep
    // once the view has taken it over. Before the first showStep the index is -1, and value()
    // would yield a default step.
    void edit(const std::function<void(BatchEditorStep &)> &change)
    {
        BatchEditorStep step = shownSteps.value(shownIndex);
        change(step);
        Q_EMIT stepEdited(shownIndex, step);
    }

    QList<BatchEditorStep> shownSteps;
    // Stays -1 until the view has shown a step, so a test can tell "nothing shown" from the first
    // step at 0.
    int shownIndex = -1;
    EditorTab shownTab = EditorTab::basic;
};

// Sets the name on top of the type's defaults. Tests that store or import such steps call
// BatchWorkspace::renumber afterwards, which gives them the ids step1, step2 and so on.
BatchEditorStep workspaceTestStep(BatchStepType type, const QString &name)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.name = name;
    return step;
}

// The label's text carries markup, so it is read as HTML and reduced to the words the user sees;
// comparing the raw text would tie the test to the tags.
QString plainText(const QLabel *label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// Sends the event directly instead of posting it, so the scroll bar has its new value when this
// returns. The angle is in Qt's units, where 120 is one notch and a negative y turns the wheel
// towards the user.
void sendWheel(QWidget *target, QPoint angle)
{
    const QPointF at = target->rect().center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &wheel);
}

// Builds a history row without storing it. An empty failedStep leaves both the step id and the
// error message unset, and a missing log leaves its column unset, which the dialog shows
// differently from a filled one.
BatchJobHistory historyRun(qint64 jobId, const QString &start, const QString &status, qint64 elapsed,
                           const QString &failedStep, const std::optional<QString> &log)
{
    BatchJobHistory run;
    run.set(BatchJobHistory::batchJobId, jobId);
    run.set(BatchJobHistory::startTime, start);
    run.set(BatchJobHistory::status, status);
    run.set(BatchJobHistory::elapsedTime, elapsed);
    // Gives varied counts that still fit the total of 2: 3725 % 3 is 2, 90000 % 3 is 0, 59 % 3 is
    // 2 and 600 % 3 is 0.
    run.set(BatchJobHistory::stepsCompleted, elapsed % 3);
    run.set(BatchJobHistory::totalSteps, qint64(2));
    if (!failedStep.isEmpty()) {
        run.set(BatchJobHistory::failedStepId, failedStep);
        run.set(BatchJobHistory::errorMessage, u"copy failed: disk full"_s);
    }
    if (log)
        run.set(BatchJobHistory::executionLog, *log);
    return run;
}

// A job as the database would hold it, but without an id: that comes from insertJob. Its schedule
// is on with the minute "0", which is why opening it shows the summary "min: 0", and its risk
// "HIGH" is read back as TemplateRisk::high.
BatchJob storedJob(const QString &title, const QList<BatchEditorStep> &steps)
{
    BatchJob job;
    job.set(BatchJob::title, title);
    job.setSteps(BatchWorkspace::toBatchSteps(steps));
    job.set(BatchJob::description, u"Saved description"_s);
    job.set(BatchJob::risk, u"HIGH"_s);
    job.set(BatchJob::scheduleEnabled, qint64(1));
    job.set(BatchJob::scheduleMinutes, u"0"_s);
    job.set(BatchJob::connectionName, u"Embedded Rclone"_s);
    return job;
}

// Runs a task to its end and hands its result over, waiting at most 60 seconds. There is no value
// to return for a task that hangs, so the whole test program is ended with qFatal instead of going
// on with a made-up result.
template<typename T> T awaited(QCoro::Task<T> task)
{
    auto result = runTask(std::move(task), 60000);
    if (!result)
        qFatal("a task never ended");
    return std::move(*result);
}

// The counterpart for tasks without a result. It waits twice as long, 120 seconds.
void awaitedVoid(QCoro::Task<> task)
{
    if (!runTask(std::move(task), 120000))
        qFatal("a task never ended");
}

} // namespace

class tst_BatchWorkspace : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    // Filled by the runner that init installs and emptied before the next test. A test reads here
    // what would have been run, in the order it was asked for.
    QList<BatchRunRequest> m_runs;

    // Opens a shown workspace at a given size, by default wide enough for the layout with columns.
    // The caller owns the dialog, and as a local variable it is gone before cleanup destroys the
    // world whose settings it uses.
    std::unique_ptr<BatchWorkspaceDialog> open(BatchWorkspaceStart start = {}, QSize size = QSize(1500, 900))
    {
        // Replaces whatever the caller put there, so the template list and the panel's state come
        // from this test's own settings.
        start.preferences = &m_world->preferences();
        auto dialog = std::make_unique<BatchWorkspaceDialog>(std::move(start));
        dialog->resize(size);
        dialog->show();
        return dialog;
    }

    static QPushButton *button(QWidget *root, const QString &name) { return root->findChild<QPushButton *>(name); }

    // The strip is looked up by its object name; the callers use the result without a null check,
    // so renaming it would break them at once.
    static BatchStepStrip *stepStripOf(QWidget *view) { return view->findChild<BatchStepStrip *>(u"stepStrip"_s); }

    // The strip's nodes in their order; a rebuilt strip's old nodes, already out of its row, wait to go.
    static QList<BatchStepNode *> stripNodes(BatchStepStrip *strip)
    {
        QList<BatchStepNode *> nodes;
        // findChildren also returns nodes of an earlier build that are no longer in the layout.
        // Without the check for their place in the row, a strip of two steps could be counted as
        // four.
        for (BatchStepNode *node : strip->findChildren<BatchStepNode *>()) {
            if (node->parentWidget()->layout()->indexOf(node) >= 0)
                nodes << node;
        }
        // The order of children says nothing about their place on screen, so they are sorted by
        // the step index; tests can then use at(1) for the second step.
        std::sort(nodes.begin(), nodes.end(), [](auto *a, auto *b) { return a->index() < b->index(); });
        return nodes;
    }

    // The content of the step tabs: the step editor, or the fake a test put in its place.
    static QWidget *tabContentOf(QWidget *view)
    {
        // Returns the plain widget, because it may be either kind of content. Casting it to
        // RecordingTabContent is valid only while the maker set in init is in place.
        return view->findChild<QScrollArea *>(u"tabContentScroll"_s)->widget();
    }

    // The view's step strip holding more steps than fit, scrolled to its start; none if it never overflows.
    static BatchStepStrip *overfullStrip(BatchWorkspaceView *view)
    {
        // Nine steps on top of the one a blank workspace starts with make ten.
        for (int added = 0; added < 9; ++added)
            view->addStep(BatchStepType::mkdir);
        BatchStepStrip *strip = stepStripOf(view);
        QScrollBar *bar = strip->horizontalScrollBar();
        // The scroll range is known only after the layout has run, so it is waited for. Asking for
        // more than 100 pixels leaves room for the short scrolls and pans of the tests. The null
        // result lets the caller fail with QVERIFY, which cannot be used in a function that
        // returns a value.
        if (!QTest::qWaitFor([bar] { return bar->maximum() > 100; }))
            return nullptr;
        // Back to the start, wherever adding the steps has left the strip.
        bar->setValue(0);
        return strip;
    }

    // Yields the new row's id, or -1 if the insert failed. A test that goes on to read the job by
    // that id then fails there.
    qint64 insertJob(const BatchJob &job)
    {
        const DbResult<qint64> id = awaited(BatchJob::insert(job));
        return id ? id.value() : -1;
    }

private Q_SLOTS:
    // Runs before each test and also before each row of a table. Every run therefore begins with a
    // fresh world and database, the English language and no recorded runs.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        InterfaceLanguage::instance().setLocale(u"en"_s);
        m_runs.clear();
        // Has to be set before a workspace is opened, since the view takes its tab content from
        // this maker. It is a static setting that outlives the view, so cleanup takes it back.
        BatchWorkspaceView::setTabContentMaker([](QWidget *parent) { return new RecordingTabContent(parent); });
        // Stands in for the execution monitor: it notes the request and ends at once. Awaiting
        // run() in a test therefore returns without a monitor opening or rclone being called.
        BatchWorkspaceView::setRunner([this](QWidget *, BatchRunRequest request) -> QCoro::Task<> {
            m_runs.append(request);
            co_return;
        });
    }

    // Runs after a failed test too. Empty functions give the view its real step editor and its
    // real runner back before the world is taken down.
    void cleanup()
    {
        BatchWorkspaceView::setTabContentMaker({});
        BatchWorkspaceView::setRunner({});
        m_world.reset();
    }

    void startsBlankOrOnASavedJob_data()
    {
        // Both columns list source remote, source path, destination remote and destination path in
        // that order.
        QTest::addColumn<QStringList>("defaults");
        QTest::addColumn<QStringList>("endpoints");
        // Both parts are given on both sides, so they go into the first step as they are. In the
        // next row each side lacks one part, and the part it does have is dropped with it.
        QTest::newRow("both sides") << QStringList { u"a"_s, u"/left"_s, u"b"_s, u"/right"_s }
                                    << QStringList { u"a"_s, u"/left"_s, u"b"_s, u"/right"_s };
        // A panel at a remote's root fills nothing in: the user names that side.
        QTest::newRow("empty source remote with a path, destination at a root")
            << QStringList { u""_s, u"/left"_s, u"b"_s, u""_s } << QStringList { u""_s, u""_s, u""_s, u""_s };
    }

    void startsBlankOrOnASavedJob()
    {
        QFETCH(QStringList, defaults);
        QFETCH(QStringList, endpoints);
        BatchWorkspaceStart start;
        start.defaultSrcRemote = defaults[0];
        start.defaultSrcPath = defaults[1];
        start.defaultDstRemote = defaults[2];
        start.defaultDstPath = defaults[3];
        // open() adds the settings itself, so the start describes nothing but the endpoints here.
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        QCOMPARE(view->steps().size(), 1);
        const BatchEditorStep &step = view->steps().first();
        QCOMPARE(step.id, u"step1"_s);
        QCOMPARE(step.type, BatchStepType::copyFolder);
        QCOMPARE((QStringList { step.srcRemote, step.srcPath, step.dstRemote, step.dstPath }), endpoints);
        QVERIFY(view->startedBlank());
        QVERIFY(!view->currentJobId());
        // Endpoints filled in from the panels belong to the starting point. If they counted as an
        // edit, closing an untouched workspace would ask about unsaved work.
        QVERIFY(!view->hasChanges());
        QVERIFY(!button(dialog.get(), u"saveButton"_s)->isEnabled());
        QCOMPARE(view->content().description, u"Custom workflow"_s);
        // The cast relies on the maker from init. Index 0 shows that the step is on view from the
        // beginning, without a click.
        auto *content = static_cast<RecordingTabContent *>(tabContentOf(view));
        QCOMPARE(content->shownIndex, 0);
    }

    void opensASavedJobForEditing()
    {
        QList<BatchEditorStep> steps { workspaceTestStep(BatchStepType::mkdir, u"Make"_s),
                                       workspaceTestStep(BatchStepType::sync, u"Sync"_s) };
        // The stored steps need the ids and order a workspace would give them. If opening had to
        // correct them, the job would differ from its own saved state.
        BatchWorkspace::renumber(steps);
        const qint64 id = insertJob(storedJob(u"Saved"_s, steps));
        // Reads the job back rather than using the one just built, so the start carries the
        // database's id and values.
        const auto stored = awaited(BatchJob::get(id)).value();
        BatchWorkspaceStart start;
        start.initialJob = *stored;
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        QCOMPARE(view->currentJobId(), std::optional<qint64>(id));
        QCOMPARE(view->content().name, u"Saved"_s);
        QCOMPARE(view->steps().size(), 2);
        QCOMPARE(view->steps()[1].name, u"Sync"_s);
        QCOMPARE(view->content().risk, TemplateRisk::high);
        // A saved job opens with the panel folded whatever the preference says. The check further
        // down shows that this folding is not written to the settings, where it would change the
        // next blank workspace as well.
        QVERIFY(view->templatePanelCollapsed());
        QVERIFY(!view->hasChanges());
        QCOMPARE(view->scheduleSummaryText(), u"min: 0"_s);
        // The stored choice of the panel is left alone.
        QVERIFY(!m_world->preferences().contains(u"batch_template_panel_collapsed"_s));

        // Undecodable steps open as one Copy Folder step, with nothing unsaved.
        BatchJob broken = storedJob(u"Broken"_s, {});
        // Replaces the valid empty list with text that is no JSON. The id 99 was never inserted;
        // it just makes the job look like a stored one.
        broken.set(BatchJob::stepsJson, u"{not json"_s);
        broken.set(BatchJob::id, qint64(99));
        BatchWorkspaceStart brokenStart;
        brokenStart.initialJob = broken;
        auto second = open(brokenStart);
        QCOMPARE(second->view()->steps().size(), 1);
        QCOMPARE(second->view()->steps().first().type, BatchStepType::copyFolder);
        // The replacement step must be part of the starting point. Otherwise closing a job that
        // could not be read would ask whether to save a step the user never made.
        QVERIFY(!second->view()->hasChanges());
    }

    void saveFollowsTheSnapshot()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        QPushButton *save = button(dialog.get(), u"saveButton"_s);
        auto *name = dialog->findChild<QLineEdit *>(u"jobNameField"_s);
        // Typing and then clearing the name has to switch Save on and off again: the state is
        // found by comparing with the saved snapshot, not by noting that something was touched.
        QTest::keyClicks(name, u"Job "_s);
        QVERIFY(save->isEnabled());
        name->clear();
        QVERIFY(!save->isEnabled());
        // Typing a schedule value counts at once.
        view->selectStep(int(view->steps().size()));
        auto *scheduleSwitch = dialog->findChild<QCheckBox *>(u"scheduleSwitch"_s);
        // On and off again returns to the snapshot, so Save is disabled once more. The third click
        // leaves the schedule on for the typing below.
        scheduleSwitch->click();
        QVERIFY(save->isEnabled());
        scheduleSwitch->click();
        QVERIFY(!save->isEnabled());
        scheduleSwitch->click();
        NumberInputField *minutes
            = view->findChild<SchedulingWidget *>(u"schedulingWidget"_s)->field(ScheduleField::minutes);
        QVERIFY(minutes);
        // The keys go into the field without Enter or a change of focus, so the value has to reach
        // the workspace while it is being typed.
        QTest::keyClicks(minutes->edit(), u"5"_s);
        QCOMPARE(view->content().scheduleMinutes, u"5"_s);
        QCOMPARE(view->scheduleSummaryText(), u"min: 5"_s);
        QVERIFY(save->isEnabled());
        // An edit in the tab content goes into the step and counts too.
        view->selectStep(0);
        auto *content = static_cast<RecordingTabContent *>(tabContentOf(view));
        // Goes through the same signal the real editor uses. The two checks below follow the round
        // trip: the view takes the step over and then shows the changed list to its content again.
        content->edit([](BatchEditorStep &step) { step.srcPath = u"/changed"_s; });
        QCOMPARE(view->steps().first().srcPath, u"/changed"_s);
        QCOMPARE(content->shownSteps.first().srcPath, u"/changed"_s);
        QVERIFY(save->isEnabled());
    }

    // An imported batch is a change of its own: Save is offered at once and stores it, also when the file
    // holds exactly what the workspace showed (a saved job exported and imported again).
    void importedBatchCanBeSavedAtOnce_data()
    {
        // The second column is meant for the hard case, in which the imported file equals what is
        // on show and a comparison with the snapshot alone would find nothing to save.
        QTest::addColumn<bool>("overSavedJob");
        QTest::addColumn<bool>("sameContent");
        QTest::newRow("into a blank workspace") << false << false;
        QTest::newRow("over a saved job") << true << false;
        QTest::newRow("the saved job's own export") << true << true;
    }

    void importedBatchCanBeSavedAtOnce()
    {
        QFETCH(bool, overSavedJob);
        QFETCH(bool, sameContent);
        QList<BatchEditorStep> steps { workspaceTestStep(BatchStepType::mkdir, u"Make"_s) };
        BatchWorkspace::renumber(steps);
        BatchWorkspaceStart start;
        // Stays empty for the row that starts blank; the checks on the earlier job at the end run
        // only when it is set.
        std::optional<qint64> savedId;
        if (overSavedJob) {
            savedId = insertJob(storedJob(u"Saved"_s, steps));
            start.initialJob = *awaited(BatchJob::get(*savedId)).value();
        }
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        QPushButton *save = button(dialog.get(), u"saveButton"_s);
        QVERIFY(!save->isEnabled());

        // Starts from what the workspace shows, so the row with the same content exports exactly
        // that. The other rows swap in a name and a step of their own.
        BatchFileContent imported = view->content();
        if (!sameContent) {
            imported.name = u"Imported"_s;
            imported.steps = { workspaceTestStep(BatchStepType::mkdir, u"Made by the file"_s) };
            // The new step was built without an id, and the exported file should hold steps
            // numbered as a workspace numbers them.
            BatchWorkspace::renumber(imported.steps);
        }
        TestDir dir;
        const QString file
            = dir.createFile(u"batch.json"_s, BatchFile::buildExportJson(imported, QDate(2026, 1, 15)).toUtf8());
        // Hands the path to the next open-file picker in advance, so importFile goes through its
        // usual course without a dialog waiting for a person.
        FilePicker::setNextResult(FilePicker::Kind::openFile, file);
        awaitedVoid(view->importFile());
        QCOMPARE(view->toasts().last(), AppLocalizations::of(view)->batchJobImported());
        QCOMPARE(view->content().name, imported.name);
        // In the row with the same content nothing differs from the snapshot, and still there are
        // changes: the import itself is what counts.
        QVERIFY(view->hasChanges());
        QVERIFY(save->isEnabled());

        // Saved as a job of its own: the one the workspace showed before stays as it was.
        if (sameContent) {
            // The name has to be another one, since saving as a new job under a name already in
            // the database is refused, as savesIntoTheDatabase shows.
            dialog->findChild<QLineEdit *>(u"jobNameField"_s)->setText(u"Saved again"_s);
            imported.name = u"Saved again"_s;
        }
        awaitedVoid(view->save());
        QCOMPARE(view->toasts().last(), u"Batch job created"_s);
        QVERIFY(view->currentJobId());
        // An import cuts the tie to the job that was open. Otherwise saving would overwrite that
        // job with the content of the file.
        QVERIFY(view->currentJobId() != savedId);
        const auto stored = awaited(BatchJob::get(*view->currentJobId())).value();
        QCOMPARE(stored->get(BatchJob::title), std::optional<QString>(imported.name));
        QCOMPARE(stored->steps().size(), imported.steps.size());
        QVERIFY(!save->isEnabled());
        if (savedId)
            QCOMPARE(awaited(BatchJob::get(*savedId)).value()->get(BatchJob::title),
                     std::optional<QString>(u"Saved"_s));
    }

    // The limit for the compact layout depends on the panel: at 1200 pixels the workspace is
    // compact with the panel open and not with it folded, because the folded panel frees its width
    // for the columns.
    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide, panel open") << 1400 << false << false;
        QTest::newRow("narrow, panel open") << 1200 << false << true;
        QTest::newRow("narrow, panel collapsed") << 1200 << true << false;
        QTest::newRow("very narrow, panel collapsed") << 990 << true << true;
    }

    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, collapsed);
        QFETCH(bool, compact);
        // Written before the dialog is opened, as the panel takes its first state from this
        // setting.
        m_world->preferences().setValue(u"batch_template_panel_collapsed"_s, collapsed);
        auto dialog = open({}, QSize(width, 800));
        BatchWorkspaceView *view = dialog->view();
        // The window system may deliver the new size later, so the width is waited for before the
        // layout is judged by it.
        QTRY_COMPARE(view->width(), width);
        QCOMPARE(view->isCompact(), compact);
        // The action bar moves between the columns; a moved widget shows again on the next turn.
        QTRY_COMPARE(button(dialog.get(), u"templatesButton"_s)->isVisibleTo(dialog.get()), compact && collapsed);
        // The button above and this strip are the two ways to reach a folded panel. The button
        // serves the compact layout and the strip the wide one, so they are not on show together.
        QCOMPARE(dialog->findChild<QWidget *>(u"collapsedTemplateStrip"_s)->isVisibleTo(dialog.get()),
                 collapsed && !compact);
        // The dialog's width follows the panel and stays inside a small window.
        QCOMPARE(BatchWorkspaceDialog::sizeFor(QSize(2000, 1200), collapsed).width(), collapsed ? 1180 : 1460);
        QCOMPARE(BatchWorkspaceDialog::sizeFor(QSize(1000, 800), collapsed).width(), 952);
    }

    // Edit on a batch job of the job manager opens the workspace over the manager's dialog, yet at the
    // size it has over the main window: the smaller dialog that opened it does not squeeze it.
    void editFromTheJobManagerOpensAtItsOwnSize()
    {
        QWidget mainWindow;
        mainWindow.resize(1600, 1000);
        mainWindow.show();
        auto *managerContent = new QWidget;
        // Built like the job manager: a dialog over the main window with a content widget inside.
        // That content widget is what the workspace is opened from below.
        auto *manager = new CustomDialog(nullptr, managerContent, {}, 10, &mainWindow);
        manager->resize(900, 620);
        manager->show();
        BatchJob job = storedJob(u"Nightly"_s, { workspaceTestStep(BatchStepType::sync, u"Sync"_s) });
        // The job gets the id of its new row, so it opens as a saved job, with the panel folded.
        job.set(BatchJob::id, insertJob(job));
        // Makes a fresh start for each of the two dialogs, so they differ in nothing but the
        // widget they are opened from.
        const auto start = [&] {
            BatchWorkspaceStart from;
            from.initialJob = job;
            from.preferences = &m_world->preferences();
            return from;
        };
        QPointer<BatchWorkspaceDialog> fromManager = BatchWorkspaceDialog::showDialog(managerContent, start());
        QPointer<BatchWorkspaceDialog> fromMain = BatchWorkspaceDialog::showDialog(&mainWindow, start());
        QVERIFY(fromManager->isVisible());
        // The manager stays the parent, so the workspace lies over it; only the size and the place
        // are taken from the main window.
        QCOMPARE(fromManager->parentWidget(), manager);
        // The true stands for the folded panel, the state in which a saved job opens.
        const QSize own = BatchWorkspaceDialog::sizeFor(mainWindow.size(), true);
        QTRY_COMPARE(fromMain->size(), own);
        QTRY_COMPARE(fromManager->size(), own);
        QVERIFY(fromManager->width() >= fromManager->minimumSizeHint().width());
        QVERIFY(fromManager->height() >= fromManager->minimumSizeHint().height());
        // Over the middle of the main window, where it fits inside the window's insets.
        const QPoint offset = fromManager->geometry().center() - mainWindow.geometry().center();
        // Compares the two centres and allows 2 pixels in total, since halving odd sizes rounds.
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
        // The workspaces go before the manager that is parent to one of them, and the whole lot
        // goes before the main window on the stack.
        delete fromManager;
        delete fromMain;
        delete manager;
    }

    // The next workspace opens at the size the user gave the last one, kept inside the screen's free area, rather
    // than at its first size again.
    void reopensAtTheUsersSize()
    {
        // The remembered size is static and would leak from one test into the next, so it is
        // dropped before the test and, by the guard, after it, also if a check fails on the way.
        BatchWorkspaceDialog::forgetUsersSize();
        const auto forget = qScopeGuard([] { BatchWorkspaceDialog::forgetUsersSize(); });
        QWidget window;
        // The window fills the screen's free area, so it is the screen and not a small parent that
        // limits the dialogs.
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BatchWorkspaceStart start;
        start.preferences = &m_world->preferences();
        // A dialog opened this way deletes itself when it is closed. The QPointer turns null then,
        // which is how the test notices it.
        QPointer<BatchWorkspaceDialog> dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QSize first = dialog->size();
        // Time passes on purpose: the first size, as the window system reports it, is no choice of the user's.
        QTest::qWait(50);
        QVERIFY(!BatchWorkspaceDialog::usersSize());
        // Between its least size and the screen's free area, and not its first size.
        const QSize room = dialog->screen()->availableSize();
        // 60 by 40 pixels above the least size is a size the dialog can take, and bounding it by
        // the free area keeps it possible on a small screen too.
        const QSize chosen = (dialog->minimumSizeHint() + QSize(60, 40)).boundedTo(room);
        QVERIFY(chosen != first);
        dialog->resize(chosen);
        QTRY_COMPARE(dialog->size(), chosen);
        dialog->close();
        QTRY_VERIFY(!dialog);

        dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_COMPARE(dialog->size(), chosen);
        delete dialog.data();

        // One larger than the screen (another screen, an earlier arrangement) comes back inside it.
        dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The request is 300 pixels too large in both directions. How much of it the window system
        // grants is open, so the next line just waits until the remembered size is no longer the
        // earlier one.
        dialog->resize(room + QSize(300, 300));
        QTRY_VERIFY(BatchWorkspaceDialog::usersSize() && *BatchWorkspaceDialog::usersSize() != chosen);
        // Deleted and not closed: the size has been noted by the resize itself, as the line above
        // could already read it.
        delete dialog.data();
        dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY2(
            dialog->width() <= room.width() && dialog->height() <= room.height(),
            qPrintable(
                u"%1x%2 on %3x%4"_s.arg(dialog->width()).arg(dialog->height()).arg(room.width()).arg(room.height())));
        delete dialog.data();
    }

    void savesIntoTheDatabase()
    {
        int savedCalls = 0;
        BatchWorkspaceStart start;
        start.onSaved = [&savedCalls] { ++savedCalls; };
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        // Puts the name into the database behind the workspace's back, so the clash is found when
        // saving and not while typing.
        insertJob(storedJob(u"Taken"_s, view->steps()));
        auto *name = dialog->findChild<QLineEdit *>(u"jobNameField"_s);
        // The blanks around the name are dropped before the comparison; otherwise " Taken " would
        // slip past the check as a second "Taken".
        QTest::keyClicks(name, u" Taken "_s);
        awaitedVoid(view->save());
        QCOMPARE(view->toasts().last(), u"A batch job with this name already exists"_s);
        QVERIFY(view->hasChanges());
        // Differs from the stored name just in its capital, and that is enough: names are told
        // apart by case. setText replaces the refused text as a whole.
        name->setText(u"taken"_s);
        awaitedVoid(view->save());
        QCOMPARE(view->toasts().last(), u"Batch job created"_s);
        QVERIFY(view->currentJobId());
        QVERIFY(!view->hasChanges());
        QVERIFY(!button(dialog.get(), u"saveButton"_s)->isEnabled());
        // A second save after the job has an id must update that row. The toast says so, and the
        // stored job then has two steps.
        view->addStep(BatchStepType::sleep);
        awaitedVoid(view->save());
        QCOMPARE(view->toasts().last(), u"Batch job updated"_s);
        // Two successful saves, two calls: the refused save in between did not report anything as
        // saved.
        QCOMPARE(savedCalls, 2);
        const auto stored = awaited(BatchJob::get(*view->currentJobId())).value();
        QCOMPARE(stored->steps().size(), 2);
        // A schedule field the engine refuses is not stored.
        view->setScheduleEnabled(true);
        // "0," goes into the minutes, the first of the five cron fields. The workspace shows it as
        // typed, and the check comes with saving, where the message names the field.
        view->findChild<SchedulingWidget *>(u"schedulingWidget"_s)->setFields({ u"0,"_s, {}, {}, {}, {} });
        QCOMPARE(view->content().scheduleMinutes, u"0,"_s);
        awaitedVoid(view->save());
        QVERIFY(view->toasts().last().startsWith(u"Minute"_s));
        // The refused save leaves the row as the last good one wrote it, with the schedule off,
        // and onSaved is not called again.
        QCOMPARE(awaited(BatchJob::get(*view->currentJobId())).value()->get(BatchJob::scheduleEnabled), 0);
        QCOMPARE(savedCalls, 2);
    }

    void runsNeverSave()
    {
        QList<BatchEditorStep> steps { workspaceTestStep(BatchStepType::mkdir, u"Make"_s) };
        BatchWorkspace::renumber(steps);
        const qint64 id = insertJob(storedJob(u"Saved"_s, steps));
        BatchWorkspaceStart start;
        start.initialJob = *awaited(BatchJob::get(id)).value();
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        // Leaves the workspace with two unsaved changes, an empty name and a further step, to show
        // that a run takes what is on screen.
        dialog->findChild<QLineEdit *>(u"jobNameField"_s)->clear();
        view->addStep(BatchStepType::sleep);
        awaitedVoid(view->run());
        QCOMPARE(m_runs.size(), 1);
        const BatchRunRequest request = m_runs.first();
        QVERIFY(!request.dryRun);
        // The saved job's id travels beside the job, while the job in the request has no id of its
        // own. So the request cannot be mistaken for the stored row, whose steps differ.
        QCOMPARE(request.savedJobId, std::optional<qint64>(id));
        QVERIFY(!request.job.get(BatchJob::id));
        // A run needs a title even where the name field is empty, and falls back to this one.
        QCOMPARE(request.job.get(BatchJob::title), u"Batch Job"_s);
        QCOMPARE(request.job.steps().size(), 2);
        // The saved row keeps its title and steps; the workspace still has its changes.
        const auto stored = awaited(BatchJob::get(id)).value();
        QCOMPARE(stored->get(BatchJob::title), u"Saved"_s);
        QCOMPARE(stored->steps().size(), 1);
        QVERIFY(view->hasChanges());

        awaitedVoid(view->dryRun());
        QVERIFY(m_runs.last().dryRun);
        // A dry run is not tied to the saved job, although the workspace has one open.
        QVERIFY(!m_runs.last().savedJobId);
    }

    void compactWorkspaceStacksTheEndpointCards_data()
    {
        // The saved job opens with the panel folded, so 1500 pixels give the wide layout and 900
        // the compact one.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide: side by side") << 1500 << false;
        QTest::newRow("compact: stacked, the editor wide enough for both") << 900 << true;
    }

    // The workspace's compact layout (a saved job opens with the template panel folded away) stacks the step
    // editor's endpoint cards, however wide the editor is.
    void compactWorkspaceStacksTheEndpointCards()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        // Puts the real step editor back in place of the recording content, since the two endpoint
        // cards are part of that editor.
        BatchWorkspaceView::setTabContentMaker({});
        QList<BatchEditorStep> steps { workspaceTestStep(BatchStepType::copyFolder, u"Copy"_s) };
        BatchWorkspace::renumber(steps);
        BatchWorkspaceStart start;
        start.initialJob = *awaited(BatchJob::get(insertJob(storedJob(u"Copy"_s, steps)))).value();
        auto dialog = open(start, QSize(width, 900));
        QTRY_COMPARE(dialog->view()->isCompact(), compact);
        auto *source = dialog->findChild<QWidget *>(u"card_src"_s);
        auto *destination = dialog->findChild<QWidget *>(u"card_dst"_s);
        QVERIFY(source && destination);
        // Different tops mean one card lies below the other, equal tops mean side by side. The
        // cards move when the layout has run, so the state is waited for.
        QTRY_COMPARE(destination->y() != source->y(), compact);
        // Shows that the editor had over 600 pixels in the compact case as well: the stacking
        // follows the workspace's layout and is no result of a narrow editor.
        QVERIFY(dialog->findChild<QWidget *>(u"tabContentScroll"_s)->width() > 600);
    }

    // Run with a destructive step left unfilled names the step and sends nothing; once it is filled in
    // the run goes.
    void runRefusesUnfilledDestructiveSteps()
    {
        // The step has a remote and a flag that narrows what is deleted, but the flag has no
        // value. Run without it, the step would reach more files than the user meant.
        BatchEditorStep cleanup = workspaceTestStep(BatchStepType::delete_, u"Clean"_s);
        cleanup.remote = u"gdrive"_s;
        cleanup.flags = { u"--min-age"_s };
        QList<BatchEditorStep> steps { cleanup };
        BatchWorkspace::renumber(steps);
        BatchWorkspaceStart start;
        start.initialJob = *awaited(BatchJob::get(insertJob(storedJob(u"Cleanup"_s, steps)))).value();
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        awaitedVoid(view->run());
        // The refusal comes before the runner is called, so no request is recorded at all.
        QVERIFY(m_runs.isEmpty());
        QVERIFY(!view->toasts().isEmpty());
        // The toast is the very text the shared rule gives for these steps, and it names the flag,
        // so the user knows what to fill in.
        QCOMPARE(view->toasts().last(), BatchImportReview::runRefusalText(view, view->steps()));
        QVERIFY2(view->toasts().last().contains(u"--min-age has no value"_s), qPrintable(view->toasts().last()));

        // The same step with the value 7d. It is stored as a second job and opened in a second
        // workspace, and the single recorded run at the end is the one of that workspace.
        steps.first().flagValues.insert(u"--min-age"_s, u"7d"_s);
        BatchWorkspaceStart filled;
        filled.initialJob = *awaited(BatchJob::get(insertJob(storedJob(u"Filled"_s, steps)))).value();
        auto second = open(filled);
        awaitedVoid(second->view()->run());
        QCOMPARE(m_runs.size(), 1);
    }

    void asksBeforeUnsavedWorkIsDropped()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        const QString templateId = view->allTemplates().first().id;
        // Nothing unsaved: no question.
        QVERIFY(awaited(view->applyTemplate(templateId)));
        QCOMPARE(view->selectedTemplateId(), std::optional<QString>(templateId));
        QVERIFY(!view->hasChanges());
        view->addStep(BatchStepType::sleep);
        const int steps = int(view->steps().size());
        // Answers are queued before the question comes up, so no message box has to be operated.
        // After No the call returns false and the steps stay as they were.
        MessageBox::setNextAnswer(QMessageBox::No);
        QVERIFY(!awaited(view->applyTemplate(view->allTemplates()[1].id)));
        QCOMPARE(view->steps().size(), steps);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QVERIFY(awaited(view->applyTemplate(view->allTemplates()[1].id)));
        // The steps of the new template are numbered from step1 again and are not appended to the
        // old ones.
        QCOMPARE(view->steps().first().id, u"step1"_s);
        QVERIFY(!view->hasChanges());

        // Closing with changes asks; No keeps the dialog.
        view->addStep(BatchStepType::sleep);
        MessageBox::setNextAnswer(QMessageBox::No);
        // reject() asks without waiting for the answer. The queue running empty is the sign that
        // the question has been put, and only then does the visible dialog prove something.
        dialog->reject();
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QVERIFY(dialog->isVisible());
        MessageBox::setNextAnswer(QMessageBox::Yes);
        dialog->reject();
        QTRY_VERIFY(!dialog->isVisible());
        // Two questions about templates and two about closing. The first template was applied with
        // nothing unsaved and added none.
        QCOMPARE(MessageBox::asked().size(), 4);
    }

    // A click beside the workspace closes it at once without changes and asks first with them; a click
    // beside a batch job's run history closes it.
    void closesFromOutside()
    {
        QWidget window;
        // Larger than the workspace, so there is a strip of the window beside the dialog to click
        // on.
        window.setGeometry(40, 40, 1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BatchWorkspaceStart start;
        start.preferences = &m_world->preferences();
        QPointer<BatchWorkspaceDialog> dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Makes sure the first click meets an unchanged workspace; the empty list of questions
        // below would otherwise mean nothing.
        QVERIFY(!dialog->view()->hasChanges());
        QVERIFY(clickBesideDialog(dialog));
        // The closed dialog deletes itself, which sets the QPointer to null.
        QTRY_VERIFY(!dialog);
        QVERIFY(MessageBox::asked().isEmpty());

        dialog = BatchWorkspaceDialog::showDialog(&window, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->view()->addStep(BatchStepType::sleep);
        MessageBox::setNextAnswer(QMessageBox::No);
        QVERIFY(clickBesideDialog(dialog));
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        // The pointer is tested first: if the dialog had closed in spite of No, the call would go
        // to a deleted object.
        QVERIFY(dialog && dialog->isVisible());
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!dialog);
        QCOMPARE(MessageBox::asked().size(), 2);

        BatchJob job = storedJob(u"Nightly"_s, {});
        // The history is read by job id, so the job is stored first and given the id of its row.
        job.set(BatchJob::id, insertJob(job));
        QPointer<BatchJobHistoryDlg> history = BatchJobHistoryDlg::showDialog(&window, job);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QVERIFY(clickBesideDialog(history));
        QTRY_VERIFY(!history);
    }

    // The schedule section is headed in the interface language.
    void scheduleSectionHeading_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::newRow("en") << u"en"_s << u"Cron Schedule"_s;
        QTest::newRow("de") << u"de"_s << u"Cron-Zeitplan"_s;
        QTest::newRow("ja") << u"ja"_s << u"Cron スケジュール"_s;
    }
    void scheduleSectionHeading()
    {
        QFETCH(QString, language);
        QFETCH(QString, heading);
        // Set before the dialog is opened, as the heading takes its text from the language at that
        // time.
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        // One past the last step is the schedule section; its heading can be seen only while that
        // section is selected.
        view->selectStep(int(view->steps().size()));
        auto *label = dialog->findChild<QLabel *>(u"scheduleHeading"_s);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->text(), heading);
    }

    void deletingAStepAsksAndFlagsItsReferences()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        view->addStep(BatchStepType::copyFolder);
        view->addStep(BatchStepType::copyFolder);
        auto *content = static_cast<RecordingTabContent *>(tabContentOf(view));
        // Edits the third step, which is selected because it was added last. It refers to step2,
        // the one about to be deleted.
        content->edit([](BatchEditorStep &step) { step.srcPath = u"{{step2.dst_path}}"_s; });
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        QVERIFY(!awaited(view->deleteStepAt(1)));
        QCOMPARE(view->steps().size(), 3);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QVERIFY(awaited(view->deleteStepAt(1)));
        QCOMPARE(view->steps().size(), 2);
        // After the deletion the old step3 is itself step2. Left alone, its reference would now
        // point at the step itself, so it is renamed to a step that does not exist and stands out
        // as broken.
        QCOMPARE(view->steps()[1].srcPath, u"{{removed_step2.dst_path}}"_s);
        // The message counts the references that lost their step; here there is one.
        QVERIFY(view->toasts().last().contains(u"1"_s));
        // The strip's node shows the issue.
        QTRY_VERIFY(stripNodes(stepStripOf(view)).size() == 2);
        // isHidden asks whether the badge itself was hidden, which does not depend on the strip
        // being scrolled or the window being shown.
        QVERIFY(!stripNodes(stepStripOf(view))[1]->findChild<QLabel *>(u"issueBadge"_s)->isHidden());
        // The last step cannot go, and nothing asks.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        // Takes the list from two steps to one. The next call returns false without a question and
        // gives its reason in a toast.
        QVERIFY(awaited(view->deleteStepAt(0)));
        QVERIFY(!awaited(view->deleteStepAt(0)));
        QCOMPARE(view->toasts().last(), u"At least one step is required."_s);
    }

    void singleStepRunAsksForDependencies()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        // With the first Copy Folder step the list is copyFolder, mkdir, copyFolder. The last one
        // is selected, and the edit below makes it depend on step1.
        view->addStep(BatchStepType::mkdir);
        view->addStep(BatchStepType::copyFolder);
        auto *content = static_cast<RecordingTabContent *>(tabContentOf(view));
        content->edit([](BatchEditorStep &step) { step.srcPath = u"{{step1.dst_path}}"_s; });
        // Choices are numbered by button; 0 is Cancel, and nothing reaches the runner.
        MessageBox::setNextChoice(0);
        awaitedVoid(view->runSingleStep(2, false));
        QVERIFY(m_runs.isEmpty());
        // Enter runs nothing more than was asked for: Cancel is the default.
        QCOMPARE(MessageBox::asked().constLast().defaultIndex, 0);
        MessageBox::setNextChoice(1);
        awaitedVoid(view->runSingleStep(2, true));
        QCOMPARE(m_runs.size(), 1);
        const QList<BatchStep> ran = m_runs.first().job.steps();
        // Choice 1 runs the step together with the steps before it. All three go, the mkdir in the
        // middle included, although just step1 is referred to; the order 2 shows that the step
        // kept its place.
        QCOMPARE(ran.size(), 3);
        QCOMPARE(ran[2].order, 2);
        QVERIFY(m_runs.first().dryRun);
        // The second argument asked for a dry run, and the request carries that on without a saved
        // job.
        QVERIFY(!m_runs.first().savedJobId);
        // A step without references runs alone, keeping its id, under "Step" when it has no name.
        content->edit([](BatchEditorStep &step) {
            step.srcPath = QString();
            step.name = QString();
        });
        awaitedVoid(view->runSingleStep(2, false));
        QCOMPARE(m_runs.last().job.steps().size(), 1);
        // Running alone does not turn it into step1: the id stays the one the user sees in the
        // strip.
        QCOMPARE(m_runs.last().job.steps().first().id, u"step3"_s);
        QCOMPARE(m_runs.last().job.get(BatchJob::title), u"Step"_s);
    }

    void reorderAndTabsThroughTheView()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        view->addStep(BatchStepType::sleep);
        view->addStep(BatchStepType::check);
        // The last added step, a check, is selected here and has a filters tab.
        view->selectTab(EditorTab::filters);
        QCOMPARE(view->openTab(), EditorTab::filters);
        view->selectStep(1);
        // A sleep step has no filters tab, so the first tab is opened instead. The choice is not
        // forgotten: back on the copy step, filters is open again.
        QCOMPARE(view->openTab(), EditorTab::basic);
        view->selectStep(0);
        QCOMPARE(view->openTab(), EditorTab::filters);
        view->reorderStep(2, 0);
        QCOMPARE(view->steps().first().type, BatchStepType::check);
        // The copy step was selected at index 0. With the check step moved in front of it, the
        // selection goes along to index 1 and so stays on the same step.
        QCOMPARE(view->selectedStepIndex(), 1);
    }

    void historyDialogAsksAndReportsFailures()
    {
        BatchJob job = storedJob(u"Nightly"_s, {});
        job.set(BatchJob::id, insertJob(job));
        // Two runs a day apart, stored in the order they happened, while the dialog lists the
        // newest first.
        for (const QString &start : { u"2026-03-01T10:00:00.000"_s, u"2026-03-02T10:00:00.000"_s }) {
            BatchJobHistory run;
            run.set(BatchJobHistory::batchJobId, *job.get(BatchJob::id));
            run.set(BatchJobHistory::startTime, start);
            run.set(BatchJobHistory::status, u"success"_s);
            QVERIFY(awaited(BatchJobHistory::insert(run)) > 0);
        }
        // The dialog is not shown here; loadHistory is awaited directly, so the rows are complete
        // when they are read.
        BatchJobHistoryDlg dialog(job);
        awaitedVoid(dialog.loadHistory());
        QCOMPARE(dialog.rows().size(), 2);
        const qint64 newest = *dialog.rows().first().get(BatchJobHistory::id);
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        awaitedVoid(dialog.deleteRun(newest));
        // Cancel leaves the row in place; after Yes the list is one shorter without a further
        // loadHistory by the test.
        QCOMPARE(dialog.rows().size(), 2);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        awaitedVoid(dialog.deleteRun(newest));
        QCOMPARE(dialog.rows().size(), 1);

        // A load that fails ends the spinner and says why.
        const QString path = QDir(m_world->databaseFolder()).filePath(Database::fileName());
        {
            // Opens the database file on a connection of its own and drops the table. The braces
            // close that connection again before the dialog reads.
            RawDb raw(path);
            QVERIFY(raw.exec(u"DROP TABLE batch_job_history"_s));
        }
        awaitedVoid(dialog.loadHistory());
        auto *message = dialog.findChild<QLabel *>(u"historyMessage"_s);
        // The stack shows one page at a time, so the message being on top also means that the
        // spinner is gone.
        QCOMPARE(dialog.findChild<QStackedWidget *>()->currentWidget(), message);
        const QString failed = u"Could not load the history: "_s;
        QVERIFY(message->text().startsWith(failed));
        // The text has to go on behind the prefix: the reason itself is left open, but it must not
        // be missing.
        QVERIFY(message->text().size() > failed.size());
    }

    // The toast's one animation: in over the first tenth (sliding up from 30 % of its height, easing out),
    // held, out over the last fifth.
    void toastFadesAndSlides_data()
    {
        // Progress runs from 0 to 1 over the whole animation. The drop is a share of the toast's
        // own height, so 0.3 means it starts 30 % lower than it will rest.
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("drop");
        QTest::newRow("start") << 0.0 << 0.0 << 0.3;
        // At 0.05 half of the fade-in is over. The opacity grows evenly to 0.5, while the drop
        // eases out with the cube: 0.3 * (1 - 0.5)^3 = 0.0375.
        QTest::newRow("half way in, eased") << 0.05 << 0.5 << 0.0375;
        QTest::newRow("in place") << 0.1 << 1.0 << 0.0;
        QTest::newRow("held") << 0.5 << 1.0 << 0.0;
        QTest::newRow("fade out starts") << 0.8 << 1.0 << 0.0;
        // The fade-out covers 0.8 to 1.0, so at 0.9 half of it remains: (1.0 - 0.9) / 0.2 = 0.5.
        // The toast does not slide on its way out.
        QTest::newRow("half way out") << 0.9 << 0.5 << 0.0;
        QTest::newRow("gone") << 1.0 << 0.0 << 0.0;
    }

    void toastFadesAndSlides()
    {
        QFETCH(qreal, progress);
        QFETCH(qreal, opacity);
        QFETCH(qreal, drop);
        const OverlayToast::Frame frame = OverlayToast::frameAt(progress);
        // The values come from floating-point arithmetic, so they are compared with a tolerance
        // that also works where the expected value is 0.
        QVERIFY2(qAbs(frame.opacity - opacity) < 1e-6, qPrintable(QString::number(frame.opacity)));
        QVERIFY2(qAbs(frame.drop - drop) < 1e-6, qPrintable(QString::number(frame.drop)));
    }

    // Toasts are not queued: two are on screen together, centred at the bottom, the later one on top, and
    // each goes once its animation has ended.
    void toastsOverlapAndGoByThemselves()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        view->showSnack(u"first"_s);
        view->showSnack(u"second, a longer message"_s);
        const QList<OverlayToast *> toasts = dialog->findChildren<OverlayToast *>();
        QCOMPARE(toasts.size(), 2);
        // The animations are checked to be running and then paused, so that the positions below
        // are the ones the test sets and not those of the passing time.
        for (OverlayToast *toast : toasts) {
            QCOMPARE(toast->findChild<QPropertyAnimation *>()->state(), QAbstractAnimation::Running);
            QCOMPARE(toast->findChild<QPropertyAnimation *>()->duration(), OverlayToast::kDurationMs);
            toast->findChild<QPropertyAnimation *>()->pause();
        }
        OverlayToast *later = toasts[1];
        QCOMPARE(later->text(), u"second, a longer message"_s);
        // The later toast is drawn over the earlier one.
        QVERIFY(dialog->children().indexOf(later) > dialog->children().indexOf(toasts[0]));
        // Half way is within the held phase, so this gives the resting place the next checks start
        // from.
        later->setProgress(0.5);
        QCOMPARE(later->opacity(), 1.0);
        QVERIFY(qAbs(later->geometry().center().x() - dialog->width() / 2) <= 1);
        const int restingTop = later->y();
        // Inside the dialog, with its lower edge less than 80 pixels above the dialog's.
        QVERIFY(later->geometry().bottom() < dialog->height() && later->geometry().bottom() > dialog->height() - 80);
        later->setProgress(0.0);
        QCOMPARE(later->opacity(), 0.0);
        // At progress 0 the toast stands lower by 0.3 of its height, rounded to whole pixels, in
        // line with frameAt.
        QCOMPARE(later->y(), restingTop + qRound(0.3 * later->height()));
        for (OverlayToast *toast : toasts) {
            QSignalSpy gone(toast, &QObject::destroyed);
            // Jumps to one millisecond before the end and lets the animation finish by itself, so
            // the deletion is tested without sitting through the full time. The spy is set up
            // first, or the signal could be missed.
            toast->findChild<QPropertyAnimation *>()->setCurrentTime(OverlayToast::kDurationMs - 1);
            toast->findChild<QPropertyAnimation *>()->resume();
            QVERIFY(gone.wait(OverlayToast::kDurationMs));
        }
        QVERIFY(dialog->findChildren<OverlayToast *>().isEmpty());
        // The list of texts outlives the widgets, which is why other tests can read
        // toasts().last() at any time.
        QCOMPARE(view->toasts(), (QStringList { u"first"_s, u"second, a longer message"_s }));
    }

    // With more steps than fit, a fade covers each end the strip can still scroll towards; a vertical
    // wheel scrolls it sideways and never past its ends.
    void stepStripFadesFollowTheScroll()
    {
        auto dialog = open({}, QSize(1000, 760));
        BatchWorkspaceView *view = dialog->view();
        BatchStepStrip *strip = overfullStrip(view);
        QVERIFY(strip);
        QScrollBar *bar = strip->horizontalScrollBar();
        auto *back = strip->findChild<QWidget *>(u"stripFadeBack"_s);
        auto *forward = strip->findChild<QWidget *>(u"stripFadeForward"_s);
        // At the start there is nothing to scroll back to, so just the forward fade is on show.
        QVERIFY(!back->isVisible());
        QVERIFY(forward->isVisible());
        // The fade lies over the nodes at the edge. It lets the mouse through, or those nodes
        // could not be clicked or dragged.
        QVERIFY(forward->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(forward->geometry().right(), strip->viewport()->geometry().right());
        // A fade appears once more than 2 pixels are left on its side: not at 2, but at 3. The
        // same limit holds at the far end, counted back from the maximum.
        bar->setValue(2);
        QVERIFY(!back->isVisible());
        bar->setValue(3);
        QVERIFY(back->isVisible());
        bar->setValue(bar->maximum() - 3);
        QVERIFY(forward->isVisible());
        bar->setValue(bar->maximum() - 2);
        QVERIFY(!forward->isVisible());

        bar->setValue(0);
        sendWheel(strip->viewport(), QPoint(0, -120));
        // One notch of 120 units moves the strip 120 pixels forward.
        QCOMPARE(bar->value(), 120);
        // Forty more notches ask for 4800 pixels, more than the strip has, and the value stops at
        // the maximum. The big turn back afterwards stops at 0 in the same way.
        for (int turn = 0; turn < 40; ++turn)
            sendWheel(strip->viewport(), QPoint(0, -120));
        QCOMPARE(bar->value(), bar->maximum());
        sendWheel(strip->viewport(), QPoint(0, 120 * 100));
        QCOMPARE(bar->value(), 0);
    }

    // A node's drag starts once the button has been held for the long press, not on the first move: a
    // move before then pans the strip, and a quick click selects the step.
    void stepDragStartsAfterALongPress()
    {
        auto dialog = open({}, QSize(1000, 760));
        BatchWorkspaceView *view = dialog->view();
        BatchStepStrip *strip = overfullStrip(view);
        QVERIFY(strip);
        QScrollBar *bar = strip->horizontalScrollBar();
        // Both spies run through the whole test, so the counts below add up over the three
        // gestures: a pan, a click and a drag.
        QSignalSpy dragging(strip, &BatchStepStrip::draggingChanged);
        QSignalSpy clicked(strip, &BatchStepStrip::stepClicked);

        BatchStepNode *node = stripNodes(strip).at(1);
        const QPoint at = node->rect().center();
        QTest::mousePress(node, Qt::LeftButton, {}, at);
        // A move of 40 pixels to the left with the left button held. The event is built by hand so
        // that it carries the pressed button; the content follows the pointer, which puts the
        // scroll bar at 40.
        QMouseEvent move(QEvent::MouseMove, at - QPoint(40, 0), node->mapToGlobal(at - QPoint(40, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(node, &move);
        QCOMPARE(bar->value(), 40);
        // Time passes on purpose: a press that moved must not turn into a drag.
        QTest::qWait(2 * BatchStepNode::kLongPressMs);
        QTest::mouseRelease(node, Qt::LeftButton, {}, at - QPoint(40, 0));
        // A pan is neither a drag nor a click: the release after it must not select the step the
        // pointer happened to be on.
        QCOMPARE(dragging.size(), 0);
        QCOMPARE(clicked.size(), 0);

        // The nodes are looked up again for each gesture, as the strip may have been rebuilt and
        // an old pointer would be of no use.
        node = stripNodes(strip).at(2);
        QTest::mouseClick(node, Qt::LeftButton, {}, node->rect().center());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toInt(), 2);
        QCOMPARE(dragging.size(), 0);

        node = stripNodes(strip).at(3);
        QElapsedTimer held;
        // The clock starts before the press, so the time measured cannot be shorter than the real
        // hold.
        held.start();
        QTest::mousePress(node, Qt::LeftButton, {}, node->rect().center());
        QVERIFY(dragging.wait(5000));
        QVERIFY2(held.elapsed() >= BatchStepNode::kLongPressMs, qPrintable(QString::number(held.elapsed())));
        QCOMPARE(dragging.first().first().toBool(), true);
        // Here no platform carries the drag, so it ends at once and the strip is idle again.
        QTRY_COMPARE(dragging.size(), 2);
        QCOMPARE(dragging.last().first().toBool(), false);
        QTest::mouseRelease(node, Qt::LeftButton, {}, node->rect().center());
        // Still the one click from before: the release that follows a drag does not count as a
        // click on the node.
        QCOMPARE(clicked.size(), 1);
    }

    // A node accepts another node's index, not its own; the drop reorders the workspace's steps.
    void droppingANodeOnAnotherReorders()
    {
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        // The steps are now copyFolder, sleep, check.
        view->addStep(BatchStepType::sleep);
        view->addStep(BatchStepType::check);
        BatchStepStrip *strip = stepStripOf(view);
        // Plays a drag from node to node with two events: the enter event, in which the target
        // decides whether it takes the data, and the drop. The data is the source's index as
        // decimal text under the node's own type.
        auto drop = [strip](int from, int to) {
            BatchStepNode *target = stripNodes(strip).at(to);
            QMimeData data;
            data.setData(BatchStepNode::mimeType(), QByteArray::number(from));
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            // A target that refuses the enter event gets no drop in a real drag either, so none is
            // sent.
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(!drop(1, 1));
        QCOMPARE(view->steps()[1].type, BatchStepType::sleep);
        // Moves the copy step from the front to the place of the last one, which gives sleep,
        // check, copyFolder. The ids are dealt out anew by position, so the copy step is step3
        // now.
        QVERIFY(drop(0, 2));
        QCOMPARE(view->steps()[0].type, BatchStepType::sleep);
        QCOMPARE(view->steps()[2].type, BatchStepType::copyFolder);
        QCOMPARE(view->steps()[2].id, u"step3"_s);
    }

    // User templates carry a delete cross, built-in ones do not; the deletion asks first, clears the
    // selection of the deleted template and stores the remaining list at once.
    void userTemplatesAreDeletedFromTheirCards()
    {
        const QList<BatchTemplate> stored {
            BatchTemplates::makeUserTemplate(u"Mine A"_s, u"first"_s, TemplateRisk::low,
                                             { workspaceTestStep(BatchStepType::mkdir, u"A"_s) }, 1),
            BatchTemplates::makeUserTemplate(u"Mine B"_s, u"second"_s, TemplateRisk::high,
                                             { workspaceTestStep(BatchStepType::sleep, u"B"_s) }, 2),
        };
        // Stored before the workspace is opened, so that they are in its list from the start.
        BatchTemplates::saveUserTemplates(m_world->preferences(), stored);
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        auto *cards = dialog->findChild<QListWidget *>(u"templateCards"_s);
        // Eight built-in templates and the two stored above.
        QCOMPARE(cards->count(), 10);
        // The cards on show, by template id (replaced cards wait for their deletion).
        auto card = [cards](const QString &id) -> QWidget * {
            for (int row = 0; row < cards->count(); ++row)
                if (cards->item(row)->data(Qt::UserRole).toString() == id)
                    return cards->itemWidget(cards->item(row));
            return nullptr;
        };
        auto deleteCross = [card](const QString &id) -> QToolButton * {
            QWidget *shown = card(id);
            return shown ? shown->findChild<QToolButton *>(u"deleteTemplate"_s) : nullptr;
        };
        int crosses = 0;
        // Counts the crosses over the whole list: with two user templates, two is right only if no
        // built-in card has one.
        for (const BatchTemplate &each : view->allTemplates())
            crosses += deleteCross(each.id) ? 1 : 0;
        QCOMPARE(crosses, 2);
        const QString first = stored[0].id;
        QVERIFY(deleteCross(first));
        QVERIFY(card(u"tpl_cold_archive"_s) && !deleteCross(u"tpl_cold_archive"_s));

        // The name bar shows the applied template's icon.
        auto *tile = dialog->findChild<QLabel *>(u"templateIconTile"_s);
        // Without a template applied there is no icon to show, so the tile takes no part in the
        // name bar.
        QVERIFY(!tile->isVisible());
        QVERIFY(awaited(view->applyTemplate(first)));
        QVERIFY(tile->isVisible());
        // makeUserTemplate was given no icon, and "sparkle" is what such a template shows.
        QCOMPARE(tile->property("templateIcon").toString(), u"sparkle"_s);
        QVERIFY(!tile->pixmap().isNull());

        // Drops what earlier steps may have left in the queue, so the choices below meet the right
        // question.
        MessageBox::clearTestAnswers();
        // Choice 0 cancels: the ten templates and the selection are unchanged afterwards.
        MessageBox::setNextChoice(0);
        deleteCross(first)->click();
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(MessageBox::asked().last().title, u"Delete Template"_s);
        QCOMPARE(MessageBox::asked().last().text, u"Are you sure you want to delete this template?"_s);
        QCOMPARE(view->allTemplates().size(), 10);
        QCOMPARE(view->selectedTemplateId(), std::optional<QString>(first));

        MessageBox::setNextChoice(1);
        deleteCross(first)->click();
        QTRY_COMPARE(view->allTemplates().size(), 9);
        // The selection would otherwise name a template that is no longer in the list.
        QCOMPARE(view->selectedTemplateId(), std::nullopt);
        // Reads the settings and not the view, to show that the deletion has been stored without a
        // further Save.
        const auto kept = BatchTemplates::loadUserTemplates(m_world->preferences());
        QVERIFY(kept);
        QCOMPARE(kept->size(), 1);
        QCOMPARE(kept->first().id, stored[1].id);
        // The cards are rebuilt after the list has changed, so their number is waited for.
        QTRY_COMPARE(cards->count(), 9);
        QVERIFY(!deleteCross(first));
    }

    // Saving or deleting a template changes the list as it is stored now: two workspaces open at once keep
    // each other's templates, and a stored list that cannot be read is never written over (the user is
    // told). Stored templates without an id get ids of their own, the same in every workspace, so that a
    // click applies the one clicked and a delete removes that one only.
    void userTemplatesChangeWhatIsStoredNow()
    {
        QSettings &preferences = m_world->preferences();
        const QLatin1StringView key(BatchTemplates::kUserTemplatesKey);
        // Two templates without an id, as a list from elsewhere might hold them. Both workspaces
        // opened below read the same settings.
        preferences.setValue(key, uR"([{"name": "One", "steps": [{"op": "mkdir", "name": "first"}]},
                                      {"name": "Two", "steps": [{"op": "sleep", "name": "second"}]}])"_s);
        auto first = open();
        auto second = open();
        BatchWorkspaceView *a = first->view();
        BatchWorkspaceView *b = second->view();
        // Leaves the built-in templates out, so the lists compared are those that can change.
        const auto userIds = [](const QList<BatchTemplate> &templates) {
            QStringList ids;
            for (const BatchTemplate &each : templates)
                if (!each.isBuiltIn)
                    ids << each.id;
            return ids;
        };
        const auto storedNames = [&preferences] {
            QStringList names;
            for (const BatchTemplate &each : BatchTemplates::readUserTemplates(preferences).templates)
                names << each.name;
            return names;
        };
        // Both have an id now, the two differ, and the second workspace has arrived at the same
        // ones. If the ids were made at random while reading, a template chosen in one window
        // would be unknown in the other.
        const QStringList ids = userIds(a->allTemplates());
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids[0] != ids[1]);
        QCOMPARE(userIds(b->allTemplates()), ids);
        // Applying the second id has to bring the second template's step. With empty or equal ids
        // the first match would be taken.
        QVERIFY(awaited(a->applyTemplate(ids[1])));
        QCOMPARE(a->steps().first().name, u"second"_s);

        const auto saveTemplate = [](BatchWorkspaceDialog *dialog, const QString &name) {
            dialog->findChild<QLineEdit *>(u"jobNameField"_s)->setText(name);
            // The question for the template's details is a dialog. Its answer, a press on
            // saveButton, is queued before saveAsTemplate opens it.
            dialogseam::queueDialogAction(dialogseam::press(u"saveButton"_s));
            awaitedVoid(dialog->view()->saveAsTemplate());
        };
        saveTemplate(first.get(), u"From A"_s);
        // The second workspace was opened before "From A" existed. Its save still keeps that
        // template, because it adds to the list as stored now and not to the one it once read.
        saveTemplate(second.get(), u"From B"_s);
        QCOMPARE(storedNames(), (QStringList { u"One"_s, u"Two"_s, u"From A"_s, u"From B"_s }));
        // The ids given to the two nameless-id templates have not changed through the two saves.
        QCOMPARE(userIds(BatchTemplates::readUserTemplates(preferences).templates).mid(0, 2), ids);
        QCOMPARE(b->toasts().last(), u"Template saved."_s);

        MessageBox::clearTestAnswers();
        MessageBox::setNextChoice(1);
        // Choice 1 confirms. Just "One" goes, and "From B", which this workspace did not save
        // itself, stays.
        QVERIFY(awaited(a->deleteUserTemplate(ids[0])));
        QCOMPARE(storedNames(), (QStringList { u"Two"_s, u"From A"_s, u"From B"_s }));
        QCOMPARE(userIds(a->allTemplates()).size(), 3);

        // Valid JSON, but with a plain string for the categories, which makes the list count as
        // unreadable.
        const QString unreadable = uR"([{"id": "user_1", "name": "Kept", "categories": "backup"}])"_s;
        const QString told
            = u"The saved templates could not be read, so they were left untouched and the change was not saved."_s;
        preferences.setValue(key, unreadable);
        saveTemplate(first.get(), u"Overwrites?"_s);
        QCOMPARE(a->toasts().last(), told);
        // Compared as the raw stored text, so even a rewrite with the same meaning would show.
        QCOMPARE(preferences.value(key).toString(), unreadable);
        MessageBox::setNextChoice(1);
        // The user said yes, yet the call returns false: the deletion would have had to write the
        // list. Both ways of changing it give the same message.
        QVERIFY(!awaited(b->deleteUserTemplate(ids[1])));
        QCOMPARE(b->toasts().last(), told);
        QCOMPARE(preferences.value(key).toString(), unreadable);
    }

    // The run table: a chip per status with its icon, columns that sort (time spent by its seconds) while
    // the log and delete columns do not, the failed step opening the error details, and the log's copy.
    void historyDialogChipsSortingAndDetails()
    {
        BatchJob job = storedJob(u"Nightly"_s, {});
        job.set(BatchJob::id, insertJob(job));
        const qint64 jobId = *job.get(BatchJob::id);
        // Stored oldest first, with times picked for the display: 3725 seconds are 01:02:05, and
        // 90000 seconds are 25:00:00, with the hours running on past a day.
        const QList<BatchJobHistory> runs {
            historyRun(jobId, u"2026-03-01T10:00:00.000"_s, u"success"_s, 3725, {}, u"step1 done"_s),
            historyRun(jobId, u"2026-03-02T10:00:00.000"_s, u"failed"_s, 90000, u"step2"_s, u"line one\nline two"_s),
            historyRun(jobId, u"2026-03-03T10:00:00.000"_s, u"cancelled"_s, 59, {}, std::nullopt),
            historyRun(jobId, u"2026-03-04T10:00:00.000"_s, u""_s, 600, {}, std::nullopt),
        };
        for (const BatchJobHistory &run : runs)
            QVERIFY(awaited(BatchJobHistory::insert(run)) > 0);
        BatchJobHistoryDlg dialog(job);
        dialog.show();
        awaitedVoid(dialog.loadHistory());
        auto *table = dialog.findChild<QTableWidget *>(u"historyTable"_s);
        QCOMPARE(table->rowCount(), 4);
        // Joins the chip's icon name and its word, so one string shows both. Status is column 2
        // and is a widget, not the text of the table's item.
        auto chipOf = [table](int row) -> QString {
            QWidget *chip = table->cellWidget(row, 2);
            return chip->property("statusIcon").toString() + u' ' + chip->findChild<QLabel *>(u"statusWord"_s)->text();
        };
        auto column = [table](int index) {
            QStringList texts;
            for (int row = 0; row < table->rowCount(); ++row)
                texts.append(table->item(row, index)->text());
            return texts;
        };
        // Newest first.
        QCOMPARE(chipOf(0), u"help "_s);
        QCOMPARE(chipOf(1), u"cancel Cancelled"_s);
        QCOMPARE(chipOf(2), u"error Failed"_s);
        QCOMPARE(chipOf(3), u"check_circle Success"_s);
        QCOMPARE(column(1), (QStringList { u"00:10:00"_s, u"00:00:59"_s, u"25:00:00"_s, u"01:02:05"_s }));

        QHeaderView *header = table->horizontalHeader();
        // Clicks 10 pixels inside the section's left edge, away from the border, where a press
        // would resize the column. The position is taken in the viewport, which is where the
        // header receives its mouse events.
        auto clickHeader = [header](int section) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
        };
        // The first click on the column sorts upwards, the second one downwards.
        clickHeader(1);
        QCOMPARE(column(1), (QStringList { u"00:00:59"_s, u"00:10:00"_s, u"01:02:05"_s, u"25:00:00"_s }));
        // The chips moved with their rows.
        QCOMPARE(chipOf(0), u"cancel Cancelled"_s);
        QCOMPARE(chipOf(3), u"error Failed"_s);
        clickHeader(1);
        QCOMPARE(column(1), (QStringList { u"25:00:00"_s, u"01:02:05"_s, u"00:10:00"_s, u"00:00:59"_s }));
        // Columns 5 and 6 hold the log and the delete button. Clicks on them must leave the order
        // from the last sort as it is.
        clickHeader(5);
        clickHeader(6);
        QCOMPARE(column(1), (QStringList { u"25:00:00"_s, u"01:02:05"_s, u"00:10:00"_s, u"00:00:59"_s }));
        clickHeader(0);
        // The start is shown without the "T" and the milliseconds of the stored text.
        QCOMPARE(column(0).first(), u"2026-03-01 10:00:00"_s);

        // Sorted by start, the failed run is row 1: its failed step opens the error details.
        QCOMPARE(table->item(0, 4)->text(), u"-"_s);
        // A failed run has a button in column 4 in place of the plain "-", and the button carries
        // the id of the failed step.
        auto *link = qobject_cast<QPushButton *>(table->cellWidget(1, 4));
        QVERIFY(link);
        QCOMPARE(link->text(), u"step2"_s);
        link->click();
        QDialog *details = nullptr;
        // The assignment inside the check is on purpose: it is repeated until the dialog exists,
        // and the pointer is then ready for use.
        QTRY_VERIFY((details = dialog.findChild<QDialog *>(u"errorDetailsDialog"_s)));
        QCOMPARE(plainText(details->findChild<QLabel *>(u"failedStepLine"_s)), u"Failed Step: step2"_s);
        QCOMPARE(details->findChild<QPlainTextEdit *>(u"errorText"_s)->toPlainText(), u"copy failed: disk full"_s);
        details->findChild<QPushButton *>(u"ok"_s)->click();
        QTRY_VERIFY(!dialog.findChild<QDialog *>(u"errorDetailsDialog"_s));
        // The cancelled run has neither a failed step nor a message, so both lines fall back to
        // their placeholder texts.
        QDialog *noDetails = dialog.showErrorDetails(runs[2]);
        QCOMPARE(plainText(noDetails->findChild<QLabel *>(u"failedStepLine"_s)), u"Failed Step: N/A"_s);
        QCOMPARE(noDetails->findChild<QPlainTextEdit *>(u"errorText"_s)->toPlainText(), u"No details available"_s);
        noDetails->close();

        // The log's copy button puts the log on the clipboard and says so; no log copies an empty text.
        SnackBar::clearShown();
        qobject_cast<QToolButton *>(table->cellWidget(1, 5))->click();
        QDialog *log = nullptr;
        QTRY_VERIFY((log = dialog.findChild<QDialog *>(u"executionLogDialog"_s)));
        QCOMPARE(log->findChild<QPlainTextEdit *>(u"logText"_s)->toPlainText(), u"line one\nline two"_s);
        // Puts a known text on the clipboard first, so the next check can only pass if the button
        // has replaced it.
        QGuiApplication::clipboard()->setText(u"before"_s);
        log->findChild<QToolButton *>(u"copyLog"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"line one\nline two"_s);
        QCOMPARE(SnackBar::shown(), QList<QString> { u"Copied to clipboard"_s });
        log->close();
        QDialog *empty = dialog.showLog(runs[2]);
        QCOMPARE(empty->findChild<QPlainTextEdit *>(u"logText"_s)->toPlainText(), u"No log available"_s);
        empty->findChild<QToolButton *>(u"copyLog"_s)->click();
        // The placeholder "No log available" is for reading. What gets copied is the log itself,
        // and for a run without one that is an empty text.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        empty->close();
    }

    // A new user opens the workspace from the menu's entry, applies a template of two steps (make a folder,
    // copy into it) between two alias remotes, names the folder in the step editor and runs it: the file
    // arrives in the new folder on disk. Nothing is stored until Save.
    void newUserRunsATwoStepBatchEndToEnd()
    {
        // The world from init has no rclone. It is taken down before the new one is made, so that
        // the two do not exist side by side.
        m_world.reset();
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        InterfaceLanguage::instance().setLocale(u"en"_s);
        TestDir sourceDir;
        TestDir targetDir;
        sourceDir.createFile(u"report.txt"_s, "quarterly numbers");
        // The two alias remotes lead to folders on this disk, so the result of the run can be
        // checked as ordinary files.
        const QString source = m_world->rclone()->aliasFor(sourceDir);
        const QString target = m_world->rclone()->aliasFor(targetDir);
        // The list of remotes is loaded up front, so that the new remotes are known when the
        // workspace opens.
        runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 30000);

        BatchEditorStep makeFolder = workspaceTestStep(BatchStepType::mkdir, u"Make folder"_s);
        makeFolder.remote = target;
        makeFolder.path = u"incoming"_s;
        BatchEditorStep copyInto = workspaceTestStep(BatchStepType::copyFolder, u"Copy into it"_s);
        copyInto.srcRemote = source;
        // An empty path means the root of the alias, that is the source folder itself, so
        // report.txt lands directly in the target folder.
        copyInto.srcPath = QString();
        copyInto.dstRemote = target;
        copyInto.dstPath = u"incoming"_s;
        BatchTemplates::saveUserTemplates(
            m_world->preferences(),
            { BatchTemplates::makeUserTemplate(u"Make and fill"_s, u"A folder, then a copy into it"_s,
                                               TemplateRisk::low, { makeFolder, copyInto }, 1) });

        QWidget mainWindow;
        mainWindow.resize(1600, 1000);
        mainWindow.show();
        // The two pairs are the remote and path of the panels. The paths are empty, and the
        // endpoints come from the template anyway.
        BatchWorkspaceDialog::openFromMenu(&mainWindow, { source, {} }, { target, {} }, std::nullopt, {},
                                           &m_world->preferences());
        BatchWorkspaceDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = mainWindow.findChild<BatchWorkspaceDialog *>()));
        BatchWorkspaceView *view = dialog->view();

        // The user template is found by its tag and applied with a click on its card.
        button(dialog, u"tag_user"_s)->click();
        auto *cards = dialog->findChild<QListWidget *>(u"templateCards"_s);
        QTRY_COMPARE(cards->count(), 1);
        const QRect card = cards->visualItemRect(cards->item(0));
        // The click goes to the viewport at the middle of the row, as a user's would, so the card
        // has to let it through to the list.
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, card.center());
        QTRY_COMPARE(view->steps().size(), 2);
        QCOMPARE(view->steps()[1].id, u"step2"_s);

        // The folder gets its own name in the step editor, in both steps.
        auto *content = static_cast<RecordingTabContent *>(tabContentOf(view));
        // Applying the template leaves its first step selected, the one that makes the folder. The
        // second step has to be selected before its own edit.
        content->edit([](BatchEditorStep &step) { step.path = u"inbox"_s; });
        view->selectStep(1);
        content->edit([](BatchEditorStep &step) { step.dstPath = u"inbox"_s; });
        auto *name = dialog->findChild<QLineEdit *>(u"jobNameField"_s);
        QCOMPARE(name->text(), u"Make and fill"_s);
        // The field already holds the template's name; with it selected, the typed text replaces
        // it.
        name->selectAll();
        QTest::keyClicks(name, u"Fill the inbox"_s);

        // The run opens the execution monitor, which runs the steps once it is on screen.
        BatchWorkspaceView::setRunner({});
        bool monitorEnded = false;
        // Handles the monitor when it opens: shows it, waits up to 90 seconds for its close button
        // to be enabled, which marks the end of the run, and closes it.
        dialogseam::queueDialogAction([&monitorEnded](QDialog *monitor) {
            QCOMPARE(monitor->objectName(), u"batchExecutionMonitor"_s);
            monitor->show();
            QPushButton *close = monitor->findChild<QPushButton *>(u"close"_s);
            QVERIFY(close);
            QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 90000);
            // Set before the click on close, so the wait below knows that the run has ended and
            // was not just cut short. That wait is longer than the one in here, 120 against 90
            // seconds.
            monitorEnded = true;
            close->click();
        });
        button(dialog, u"runButton"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(monitorEnded, 120000);
        QFile copied(targetDir.filePath(u"inbox/report.txt"_s));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("quarterly numbers"));
        // The template's folder name must not turn up: the run used the edited steps and not the
        // template as stored.
        QVERIFY(!QDir(targetDir.filePath(u"incoming"_s)).exists());
        // The run stored nothing; Save does.
        QCOMPARE(awaited(BatchJob::getAll()).value().size(), 0);
        button(dialog, u"saveButton"_s)->click();
        // Asks the database again at each try, since the click starts the save without waiting for
        // it.
        QTRY_COMPARE(awaited(BatchJob::getAll()).value().size(), 1);
        const BatchJob saved = awaited(BatchJob::getAll()).value().first();
        QCOMPARE(saved.get(BatchJob::title).value_or(saved.toString()), u"Fill the inbox"_s);
    }

    // The operation picker, the new step and its node in the strip name the operation in the interface
    // language, and the new step is named in it.
    void operationNamesInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<BatchStepType>("type");
        QTest::addColumn<QString>("title");
        using T = BatchStepType;
        // One line per operation with its German and Japanese title. The loop below makes two rows
        // of each, and the English sync row is added at the end.
        const QList<std::tuple<T, QString, QString>> names {
            { T::mkdir, u"Ordner erstellen"_s, u"フォルダ作成"_s },
            { T::copyFolder, u"Ordner kopieren"_s, u"フォルダをコピー"_s },
            { T::copyFile, u"Datei kopieren"_s, u"ファイルをコピー"_s },
            { T::sync, u"Synchronisieren"_s, u"同期"_s },
            { T::check, u"Prüfen"_s, u"チェック"_s },
            { T::move, u"Verschieben"_s, u"移動"_s },
            { T::rename, u"Umbenennen"_s, u"名前を変更"_s },
            { T::delete_, u"Löschen"_s, u"削除"_s },
            { T::deleteFile, u"Datei löschen"_s, u"ファイルを削除"_s },
            { T::purge, u"Vollständig löschen"_s, u"完全削除"_s },
            { T::rmdirs, u"Leere Ordner entfernen"_s, u"空フォルダを削除"_s },
            { T::filelist, u"Dateiliste"_s, u"ファイル一覧"_s },
            { T::sleep, u"Warten"_s, u"待機"_s },
        };
        // Holds the table to the catalogue: an operation newly offered fails here until its titles
        // are added.
        QCOMPARE(names.size(), BatchCatalogue::offeredTypes().size());
        for (const auto &[type, german, japanese] : names) {
            const QString stored = BatchStepTypeExtension::storedName(type);
            QTest::newRow(qPrintable(u"de "_s + stored)) << u"de"_s << type << german;
            QTest::newRow(qPrintable(u"ja "_s + stored)) << u"ja"_s << type << japanese;
        }
        QTest::newRow("en sync") << u"en"_s << T::sync << u"Sync"_s;
    }

    void operationNamesInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(BatchStepType, type);
        QFETCH(QString, title);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        auto dialog = open();
        BatchWorkspaceView *view = dialog->view();
        // The picker's buttons are named after the stored name of the type, which is the same in
        // all languages, so the button is found whatever its text says.
        const QString choice = u"addStep_"_s + BatchStepTypeExtension::storedName(type);
        // Shared with the queued action, which runs later, from inside the click on addStep. An
        // empty text afterwards would mean that the button was not found.
        auto offered = std::make_shared<QString>();
        dialogseam::queueDialogAction([choice, offered](QDialog *picker) {
            if (auto *button = picker->findChild<QPushButton *>(choice)) {
                *offered = button->text();
                button->click();
            }
        });
        button(dialog.get(), u"addStep"_s)->click();
        QTRY_COMPARE(view->steps().size(), 2);
        QCOMPARE(*offered, title);
        const BatchEditorStep &added = view->steps().last();
        QCOMPARE(added.type, type);
        // The title becomes the step's own name at the moment it is added, in the language set at
        // that time.
        QCOMPARE(added.name, title);
        QTRY_COMPARE(stripNodes(stepStripOf(view)).size(), 2);
        // The node has a line for the operation beside the step's name, and both happen to read
        // the same for a new step.
        const auto *operation = stripNodes(stepStripOf(view)).last()->findChild<QLabel *>(u"stepOperation"_s);
        QVERIFY(operation);
        QCOMPARE(operation->text(), title);
    }

    // A saved step keeps the name it was saved with whatever the language; only the node's operation line
    // follows the language, and opening the job leaves nothing to save.
    void savedStepNamesStayAsStored()
    {
        // Stored under English names while English is set; the switch to German comes after the
        // job is in the database.
        QList<BatchEditorStep> steps { workspaceTestStep(BatchStepType::sync, u"Sync"_s),
                                       workspaceTestStep(BatchStepType::mkdir, u"Mkdir"_s) };
        BatchWorkspace::renumber(steps);
        const qint64 id = insertJob(storedJob(u"Saved"_s, steps));
        const auto stored = awaited(BatchJob::get(id)).value();
        InterfaceLanguage::instance().setLocale(u"de"_s);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        BatchWorkspaceStart start;
        start.initialJob = *stored;
        auto dialog = open(start);
        BatchWorkspaceView *view = dialog->view();
        QCOMPARE(view->steps().size(), 2);
        QCOMPARE(view->steps()[0].name, u"Sync"_s);
        QCOMPARE(view->steps()[1].name, u"Mkdir"_s);
        // If the names were translated on opening, the job would differ from its snapshot, and an
        // untouched job would ask to be saved.
        QVERIFY(!view->hasChanges());
        const QList<BatchStepNode *> nodes = stripNodes(stepStripOf(view));
        QCOMPARE(nodes.size(), 2);
        // This line is made from the step's type, so it follows the language while the name above
        // stays "Sync".
        QCOMPARE(nodes[0]->findChild<QLabel *>(u"stepOperation"_s)->text(), u"Synchronisieren"_s);
        QCOMPARE(nodes[1]->findChild<QLabel *>(u"stepOperation"_s)->text(), u"Ordner erstellen"_s);
        // On the way back into the database the name is the parameter "_name", and that too is
        // still the stored one.
        QCOMPARE(BatchWorkspace::toBatchSteps(view->steps())[0].parameters.value(u"_name"_s), u"Sync"_s);
    }

    // Pictures of the operation picker and of a strip of named operations in both themes and three
    // languages, saved into the folder VANTREL_LOOK_SHOTS names.
    // The template cards are made for the width the list is laid out at, not the one it has before it is
    // first shown: the titles of the built-in templates show whole.
    void templateTitlesShowWholeOnFirstOpening()
    {
        auto dialog = open();
        auto *cards = dialog->findChild<QListWidget *>(u"templateCards"_s);
        QVERIFY(cards);
        QTRY_VERIFY(cards->count() > 0);
        // The tooltip holds the full title and the label what is painted. Titles up to 24
        // characters have to show whole; those that do not are collected, so a failure names them
        // with what was shown instead.
        const auto shortened = [cards] {
            QStringList cut;
            // A short title fits any card at this width; a long one may end in an ellipsis.
            for (const QLabel *title : cards->findChildren<QLabel *>(u"templateName"_s)) {
                if (title->text().contains(u'…') && title->toolTip().size() <= 24)
                    cut << title->toolTip() + u" as "_s + title->text();
            }
            return cut;
        };
        QTRY_VERIFY2(shortened().isEmpty(), qPrintable(shortened().join(u", "_s)));
        // A card made for the width before the first layout would leave its title far less room
        // than 100 pixels.
        for (const QLabel *title : cards->findChildren<QLabel *>(u"templateName"_s))
            QVERIFY2(title->width() > 100, qPrintable(title->toolTip()));
    }

    // The risk badges, green, orange and red, read at 4.5:1 or more on the surface they are painted on, in
    // both themes and languages: the one on each built-in template's card and the one in the name bar.
    void riskBadgesRead_data() { lookshots::addLanguageThemeRows(); }
    void riskBadgesRead()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // Language and theme both belong to the whole application, so both are put back, also when
        // a check below fails.
        const auto reset = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        // Tall enough for every built-in card to show without scrolling.
        auto dialog = open({}, QSize(1500, 1500));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        BatchWorkspaceView *view = dialog->view();
        auto *cards = dialog->findChild<QListWidget *>(u"templateCards"_s);
        QVERIFY(cards);
        QTRY_VERIFY(cards->count() > 0);
        QApplication::processEvents();
        const AppLocalizations *texts = AppLocalizations::of(view);
        QStringList dim;
        // Takes the first built-in template of each risk. The three entries demanded below make
        // sure that green, orange and red are all looked at.
        QHash<TemplateRisk, QString> firstOfRisk;
        for (const BatchTemplate &each : view->allTemplates()) {
            if (each.isBuiltIn && !firstOfRisk.contains(each.risk))
                firstOfRisk.insert(each.risk, each.id);
        }
        QCOMPARE(firstOfRisk.size(), 3);
        // On the cards, as the panel first shows them: the risk's word begins a card's details line.
        for (auto it = firstOfRisk.cbegin(); it != firstOfRisk.cend(); ++it) {
            const QString word = batchRiskText(*texts, it.key());
            QListWidgetItem *item = nullptr;
            for (int row = 0; row < cards->count(); ++row) {
                if (cards->item(row)->data(Qt::UserRole).toString() == it.value())
                    item = cards->item(row);
            }
            QVERIFY2(item && cards->itemWidget(item), qPrintable(it.value()));
            const QWidget *card = cards->itemWidget(item);
            // The card's place within the visible part of the list. A card partly scrolled out
            // would be missing from the picture, and the contrast would be measured on something
            // else.
            const int top = card->mapTo(cards->viewport(), QPoint(0, 0)).y();
            QVERIFY2(top >= 0 && top + card->height() <= cards->viewport()->height(), qPrintable(it.value()));
            const auto *details = card->findChild<QLabel *>(u"templateDetails"_s);
            QVERIFY(details);
            // The risk's word is painted in bold at the start of a longer line. Its width is
            // therefore measured in bold, which keeps the rest of the line, in other colours, out
            // of the measured area.
            QFont bold = details->font();
            bold.setBold(true);
            const QRect inside = details->contentsRect();
            // The area is given in the dialog's coordinates, since the picture is one of the whole
            // dialog: the card's real background is then part of it.
            const QRect area(details->mapTo(dialog.get(), inside.topLeft()),
                             QSize(QFontMetrics(bold).horizontalAdvance(word), inside.height()));
            const double contrast = paintedTextContrast(dialog->grab().toImage(), area);
            // Weak contrasts are collected instead of ending the test, so one failure lists all
            // the badges concerned with their values.
            if (contrast < 4.5)
                dim << word + u" on its card: "_s + QString::number(contrast, 'f', 2);
        }
        // In the name bar, once the template is applied.
        for (auto it = firstOfRisk.cbegin(); it != firstOfRisk.cend(); ++it) {
            // Nothing has been edited, so each template replaces the one before without a
            // question.
            QVERIFY(awaited(view->applyTemplate(it.value())));
            QApplication::processEvents();
            auto *badge = dialog->findChild<QLabel *>(u"riskBadge"_s);
            QTRY_VERIFY(badge->isVisible());
            // The badge in the name bar is a label of its own, so its whole rectangle can be
            // measured.
            const double contrast = paintedTextContrast(dialog->grab().toImage(),
                                                        QRect(badge->mapTo(dialog.get(), QPoint(0, 0)), badge->size()));
            if (contrast < 4.5)
                dim << badge->text() + u" in the name bar: "_s + QString::number(contrast, 'f', 2);
        }
        QVERIFY2(dim.isEmpty(), qPrintable(dim.join(u", "_s)));
    }

    void operationPickerPictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            QTest::newRow(qPrintable(u"light "_s + language)) << false << language;
            QTest::newRow(qPrintable(u"dark "_s + language)) << true << language;
        }
    }

    void operationPickerPictures()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        // Left before language and theme are touched: a normal run makes no pictures and has
        // nothing to put back.
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS names no folder");
        QDir().mkpath(folder);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        const auto reset = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        const QString suffix = (dark ? u"dark_"_s : u"light_"_s) + language + u".png"_s;
        auto dialog = open({}, QSize(1460, 900));
        BatchWorkspaceView *view = dialog->view();
        // These operations have long names in German and are the likeliest to be cut off in the
        // strip.
        for (const BatchStepType type : { BatchStepType::rmdirs, BatchStepType::purge, BatchStepType::deleteFile })
            view->addStep(type);
        QApplication::processEvents();
        QVERIFY(dialog->grab().save(folder + u"/workspace_operations_"_s + suffix));
        // Tells the test that the picker did open and that its picture could be written. It is
        // shared, as the queued action runs later.
        auto saved = std::make_shared<bool>(false);
        dialogseam::queueDialogAction([folder, suffix, saved](QDialog *picker) {
            picker->show();
            QApplication::processEvents();
            *saved = picker->grab().save(folder + u"/operation_picker_"_s + suffix);
            // A button narrower than its size hint cuts its text off, so the picture test also
            // fails if a translation has outgrown the picker.
            for (const QPushButton *each : picker->findChildren<QPushButton *>())
                QVERIFY2(each->width() >= each->sizeHint().width(), qPrintable(each->text() + u" is cut off"_s));
            // Closes the picker without a choice, so no step is added after the picture.
            picker->reject();
        });
        button(dialog.get(), u"addStep"_s)->click();
        QTRY_VERIFY(*saved);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light en") << false << u"en"_s;
        QTest::newRow("dark en") << true << u"en"_s;
        QTest::newRow("light de") << false << u"de"_s;
        QTest::newRow("dark de") << true << u"de"_s;
        QTest::newRow("light ja") << false << u"ja"_s;
        QTest::newRow("dark ja") << true << u"ja"_s;
    }

    void pictures()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        const QString folder = qEnvironmentVariable("VANTREL_BATCH_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_BATCH_SHOTS names no folder");
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        QDir().mkpath(folder);
        // The pictures are to show the real step editor and not the blank recording content.
        BatchWorkspaceView::setTabContentMaker({});
        const QString suffix = (dark ? u"dark_"_s : u"light_"_s) + language + u".png"_s;
        // A user template with a long name, so the pictures show how the cards deal with one.
        BatchTemplates::saveUserTemplates(
            m_world->preferences(),
            { BatchTemplates::makeUserTemplate(u"Nightly photo backup with a long name"_s, u"Photos to two clouds"_s,
                                               TemplateRisk::low, { workspaceTestStep(BatchStepType::sync, u"Sync"_s) },
                                               1) });
        // 1460 by 900 gives the wide layout and 1000 by 760 the compact one. The compact one gets
        // six further steps instead of one.
        for (const bool compact : { false, true }) {
            auto dialog = open({}, compact ? QSize(1000, 760) : QSize(1460, 900));
            BatchWorkspaceView *view = dialog->view();
            QVERIFY(awaited(view->applyTemplate(view->allTemplates()[2].id)));
            for (int added = 0; added < (compact ? 6 : 1); ++added)
                view->addStep(BatchStepType::mkdir);
            view->showSnack(AppLocalizations::of(view)->batchTemplateSaved());
            // Stops the toast in its held phase, at full opacity and in place. Otherwise its look
            // would depend on how long the picture took.
            for (OverlayToast *toast : dialog->findChildren<OverlayToast *>()) {
                toast->findChild<QPropertyAnimation *>()->pause();
                toast->setProgress(0.5);
            }
            QApplication::processEvents();
            QVERIFY(dialog->grab().save(folder + (compact ? u"/compact_"_s : u"/wide_"_s) + suffix));
            if (!compact) {
                // The filter is used just for the picture of the panel in the wide layout, where
                // the panel is beside the columns.
                dialog->findChild<QPushButton *>(u"tag_user"_s)->click();
                QApplication::processEvents();
                QVERIFY(dialog->findChild<QWidget *>(u"templatePanel"_s)
                            ->grab()
                            .save(folder + u"/template_panel_"_s + suffix));
            }
            // Selects the schedule section behind the last step and switches it on, so the picture
            // shows its fields.
            view->selectStep(int(view->steps().size()));
            view->setScheduleEnabled(true);
            QApplication::processEvents();
            QVERIFY(dialog->grab().save(folder + (compact ? u"/compact_schedule_"_s : u"/wide_schedule_"_s) + suffix));
        }
        // The history needs a job with a row of its own, because the runs below are stored under
        // its id.
        BatchJob job = storedJob(u"Nightly"_s, {});
        job.set(BatchJob::id, insertJob(job));
        const qint64 jobId = *job.get(BatchJob::id);
        {
            // Edit on the job in the job manager: the workspace over the manager's dialog.
            QWidget mainWindow;
            mainWindow.resize(1600, 1000);
            mainWindow.show();
            auto *managerContent = new QWidget;
            CustomDialog manager(nullptr, managerContent, {}, 10, &mainWindow);
            manager.resize(900, 620);
            manager.show();
            BatchWorkspaceStart start;
            start.initialJob = storedJob(u"Nightly"_s, { workspaceTestStep(BatchStepType::sync, u"Sync"_s) });
            start.preferences = &m_world->preferences();
            // Opened from inside the manager, yet waited for at the size it has over the main
            // window; the picture would otherwise catch it in between.
            QPointer<BatchWorkspaceDialog> edited = BatchWorkspaceDialog::showDialog(managerContent, start);
            QTRY_COMPARE(edited->size(), BatchWorkspaceDialog::sizeFor(mainWindow.size(), true));
            QApplication::processEvents();
            QVERIFY(edited->grab().save(folder + u"/edit_from_job_manager_"_s + suffix));
            delete edited;
        }
        {
            // Edit on the job in the job manager: the workspace over the manager's dialog.
            QWidget mainWindow;
            mainWindow.resize(1600, 1000);
            mainWindow.show();
            auto *managerContent = new QWidget;
            CustomDialog manager(nullptr, managerContent, {}, 10, &mainWindow);
            manager.resize(900, 620);
            manager.show();
            BatchWorkspaceStart start;
            start.initialJob = storedJob(u"Nightly"_s, { workspaceTestStep(BatchStepType::sync, u"Sync"_s) });
            start.preferences = &m_world->preferences();
            QPointer<BatchWorkspaceDialog> edited = BatchWorkspaceDialog::showDialog(managerContent, start);
            QTRY_COMPARE(edited->size(), BatchWorkspaceDialog::sizeFor(mainWindow.size(), true));
            QApplication::processEvents();
            QVERIFY(edited->grab().save(folder + u"/edit_from_job_manager_"_s + suffix));
            delete edited;
        }
        // One run per chip: success, failure, cancellation and a status the dialog has no word of
        // its own for.
        for (const BatchJobHistory &run :
             { historyRun(jobId, u"2026-03-01T10:00:00.000"_s, u"success"_s, 3725, {}, u"done"_s),
               historyRun(jobId, u"2026-03-02T10:00:00.000"_s, u"failed"_s, 90000, u"step2"_s, u"line"_s),
               historyRun(jobId, u"2026-03-03T10:00:00.000"_s, u"cancelled"_s, 59, {}, std::nullopt),
               historyRun(jobId, u"2026-03-04T10:00:00.000"_s, u"queued"_s, 600, {}, std::nullopt) })
            QVERIFY(awaited(BatchJobHistory::insert(run)) > 0);
        BatchJobHistoryDlg history(job);
        history.show();
        awaitedVoid(history.loadHistory());
        QApplication::processEvents();
        QVERIFY(history.grab().save(folder + u"/history_"_s + suffix));
        // The rows come newest first, so index 2 is the run of 2 March, the failed one, with both
        // an error and a log to show.
        QDialog *details = history.showErrorDetails(history.rows()[2]);
        QApplication::processEvents();
        QVERIFY(details->grab().save(folder + u"/history_error_"_s + suffix));
        details->close();
        QDialog *log = history.showLog(history.rows()[2]);
        QApplication::processEvents();
        QVERIFY(log->grab().save(folder + u"/history_log_"_s + suffix));
        log->close();
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }
};

// The application object made here is shared by all tests of the class, which is why language,
// theme, clipboard and the static settings are put back or set anew between them.
QTEST_MAIN(tst_BatchWorkspace)
#include "tst_BatchWorkspace.moc"
