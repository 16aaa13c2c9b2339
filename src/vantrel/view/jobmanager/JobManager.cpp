/*
 * Builds the jobs window: a table of batch jobs and saved jobs, with buttons and a menu that act
 * on them. readJobs loads both lists from the database, rebuild turns them into rows and restores
 * the selection, and updateButtons sets the buttons from the selection and the live runs. The
 * selection is kept as a job id, of a saved job or of a batch job but not both, so it outlasts a
 * new set of rows. Actions that wait are coroutines and can outlive the window, so they check a
 * QPointer before using members again.
 */
#include "view/jobmanager/JobManager.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobManagerActions.h"
#include "controller/jobs/JobManagerRules.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/JobTransfer.h"
#include "controller/scheduler/TaskScheduler.h"
#include "db/History.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "util/ViewRef.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/monitor/BatchExecutionMonitor.h"
#include "view/batch/workspace/BatchJobHistoryDlg.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"
#include "view/components/DraggableDialog.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/SharedDialogs.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManagerDelegate.h"
#include "view/jobmanager/JobManagerModel.h"
#include "view/jobs/JobDialog.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/schedules/SchedulingDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long Proceed waits for the stopped runs to be recorded as ended before it runs the job again.
constexpr std::chrono::seconds kJobManagerStopWait { 30 };
// rclone's own page on what --resync does and when bisync needs it.
constexpr char kBisyncResyncHelp[] = "https://rclone.org/bisync/#resync";

// Answers the name typed for the export file, or nullopt when the dialog was cancelled, since only
// OK and Enter fill the result. OK trims the text and Enter does not; either may hand back an
// empty string, which exportData treats like a cancel.
QCoro::Task<std::optional<QString>> askExportFileName(QWidget *context)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    auto *field = new QLineEdit();
    field->setObjectName(u"fileName"_s);
    field->setPlaceholderText(l10n->jsonAppendedAutomatically());
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(l10n->fileName()));
    layout->addWidget(field);
    auto *cancel = new QPushButton(l10n->cancel());
    cancel->setObjectName(u"cancel"_s);
    auto *ok = new QPushButton(l10n->ok());
    ok->setObjectName(u"ok"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(l10n->exportFileName()), content, { cancel, ok },
                                    std::nullopt, context);
    dialog->setObjectName(u"exportFileNameDialog"_s);
    dialog->setDismissible(false);
    QPointer<QDialog> guard(dialog);
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, result] {
        *result = field->text().trimmed();
        dialog->accept();
    });
    // Enter keeps the name as typed.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field, result] {
        *result = field->text();
        dialog->accept();
    });
    co_await dialogseam::openAndWait(dialog);
    if (guard)
        guard->deleteLater();
    co_return *result;
}

// A missing config, or one that is not a JSON object, gives an empty map, from which
// showScheduleDialog reads five empty texts.
QVariantMap jobConfigMapOf(const Job &job)
{
    return QJsonDocument::fromJson(job.get(Job::configJson).value_or(QString()).toUtf8()).object().toVariantMap();
}

} // namespace

// Lays out the window, shows the state before any job is read and then starts the first read. A
// jobId given by the caller is selected once that read brings the job in; -1 stands for no
// selection. The connection's name is taken here, and rebuild hands it to the row rules with each
// new set of rows.
JobManager::JobManager(std::optional<qint64> jobId, QWidget *parent, QSettings *preferences)
    : QWidget(parent)
    , m_selectedJobId(jobId.value_or(-1))
    , m_preferences(preferences)
    , m_scheduleFocusedDay(Clock::instance().now().toLocalTime().date())
{
    setObjectName(u"JobManager"_s);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (const auto &connection = ConnectionController::instance().selectedConnection())
        m_connection = connection->displayName;

    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(CustomDialog::titleLabel(l10n->jobs(), this));
    titleRow->addStretch(1);
    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(u"jobManagerMenu"_s);
    menuButton->setText(u"⚙"_s);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    menu->addAction(l10n->export_(), this, [this] {
        UsageDataCollector::instance().logEvent(u"click_export_jobs"_s);
        QCoro::connect(exportData(), this, [] {});
    });
    menu->addAction(l10n->import(), this, [this] {
        UsageDataCollector::instance().logEvent(u"click_import_jobs"_s);
        QCoro::connect(importData(), this, [] {});
    });
    menuButton->setMenu(menu);
    titleRow->addWidget(menuButton);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeJobManager"_s);
    close->setText(u"✕"_s);
    connect(close, &QToolButton::clicked, this, [this] { window()->close(); });
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    m_stack = new QStackedWidget(this);
    // 1140 wide, less on a screen without the room (the table scrolls sideways): the dialog's paddings
    // lie around it.
    m_stack->setMinimumSize(std::min(1140, dialogRoom(parent).width() - 2 * CustomDialog::horizontalPadding - 24), 400);
    // The order of the pages counts: rebuild shows index 0 of the stack, this busy page, while
    // loading and index 1, the table, afterwards.
    auto *busy = new QWidget(m_stack);
    auto *busyLayout = new QVBoxLayout(busy);
    busyLayout->addWidget(new BusyIndicator(40, 4, busy), 0, Qt::AlignCenter);
    m_stack->addWidget(busy);
    m_model = new JobManagerModel(this);
    m_view = new QTableView(m_stack);
    m_view->setObjectName(u"jobList"_s);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new JobManagerDelegate(m_view));
    // Two filters with separate work: the one on the viewport notes where the mouse was released,
    // the one on the view handles the keys. Qt calls the filter installed last first, so the
    // release point is known before the view emits clicked for the same release.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    // Tab leaves the table for the buttons under it; the arrows go over its cells.
    m_view->setTabKeyNavigation(false);
    // Clicks and arrow keys select nothing by themselves; rebuild selects the row of the chosen
    // job through the selection model. That lets selectRow refuse a child job without the view
    // marking it as selected.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(70);
    m_view->horizontalHeader()->setFixedHeight(40);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    // The name and the details share what the other columns leave, so that every column, History the last,
    // shows without scrolling sideways where the table is narrower than all of them at their widths.
    const int widths[] = { 40, 220, 90, 300, 150, 120, 100, 70 };
    // widths is indexed by column, so a new column in JobManagerModel needs its own entry, or the
    // loop reads past the array.
    for (int column = 0; column < JobManagerModel::count; ++column) {
        m_view->setColumnWidth(column, widths[column]);
        const bool shares = column == JobManagerModel::name || column == JobManagerModel::details;
        m_view->horizontalHeader()->setSectionResizeMode(column, shares ? QHeaderView::Stretch : QHeaderView::Fixed);
    }
    m_stack->addWidget(m_view);
    layout->addWidget(m_stack, 1);
    connect(m_view, &QTableView::clicked, this, &JobManager::onClicked);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && m_model->isBatchRow(index.row()))
            editBatchJob(m_model->batchJob(index.row()));
    });

    auto *actions = new QHBoxLayout();
    auto *add = new CustomFilledButton(l10n->addJob() + u" ▾"_s, {});
    add->setObjectName(u"addJob"_s);
    auto *addMenu = new QMenu(add);
    addMenu->addAction(l10n->addJob(), this, [this] {
        UsageDataCollector::instance().logEvent(u"click_add_job"_s, { { u"type"_s, u"single"_s } });
        // The callback may come after this window has closed, so it holds a QPointer rather than
        // this.
        openEditor(this, std::nullopt, [self = QPointer(this)] {
            if (self)
                QCoro::connect(self->refreshJobs(), self.data(), [] {});
        });
    });
    addMenu->addAction(l10n->addBatchJob() + u"  Beta"_s, this, [this] {
        UsageDataCollector::instance().logEvent(u"click_add_job"_s, { { u"type"_s, u"batch"_s } });
        const auto [left, right] = ExplorerPanel::compareSides(2);
        BatchWorkspaceDialog::openFromMenu(
            this, left, right, std::nullopt,
            [self = QPointer(this)] {
                if (self)
                    QCoro::connect(self->refreshJobs(), self.data(), [] {});
            },
            m_preferences);
    });
    connect(add, &QPushButton::clicked, this,
            [add, addMenu] { addMenu->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    m_edit = new CustomFilledButton(l10n->editJob(), [this] { edit(); });
    m_edit->setObjectName(u"editJob"_s);
    m_duplicate = new CustomFilledButton(l10n->duplicate(), [this] { QCoro::connect(duplicate(), this, [] {}); });
    m_duplicate->setObjectName(u"duplicate"_s);
    m_delete = new CustomFilledButton(l10n->delete_(), [this] { QCoro::connect(deleteSelected(), this, [] {}); });
    m_delete->setObjectName(u"delete"_s);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedSize(1, 20);
    m_dryRun = new CustomFilledButton(l10n->dryRun(), [this] { dryRun(); });
    m_dryRun->setObjectName(u"dryRun"_s);
    m_run = new CustomFilledButton(l10n->run(), [this] { QCoro::connect(run(), this, [] {}); });
    m_run->setObjectName(u"run"_s);
    for (QWidget *widget :
         std::initializer_list<QWidget *> { add, m_edit, m_duplicate, m_delete, separator, m_dryRun, m_run })
        actions->addWidget(widget);
    layout->addLayout(actions);

    // A run's end is what changes a saved job (its last execution): read the table then, not at every tick.
    connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEnded, this,
            [this] { QCoro::connect(readJobs(), this, [] {}); });
    connect(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed, this, &JobManager::updateButtons);
    rebuild();
    QCoro::connect(readJobs(), this, [] {});
}

// With a job the editor opens for editing, without one for adding. Copy and move jobs open as
// themselves; a job of any other type, bisync among them, opens as sync, while options.job still
// carries the job's own type.
JobDialog *JobManager::openEditor(QWidget *context, std::optional<Job> job, std::function<void()> onSaved)
{
    const JobTypeCode type = job ? job->typeCode() : JobTypeCode {};
    const JobDialogType editorType = type == JobTypeCode::copy ? JobDialogType::copy
        : type == JobTypeCode::move                            ? JobDialogType::move
                                                               : JobDialogType::sync;
    JobDialog::Options options;
    options.job = job;
    options.refreshJobs = std::move(onSaved);
    return JobDialog::show(context, job ? JobDialogMode::edit : JobDialogMode::add, editorType, std::move(options));
}

namespace {

// Answers a callback that the import calls with the flags it found risky; only Yes lets the import
// go on. It asks over the main page because importJobs has only a path and no widget to ask over.
// The lambda captures nothing: it is a coroutine, and captures would live in the lambda object,
// which may be gone when the answer comes.
ConfirmRiskyImport jobManagerImportConfirmation()
{
    // Flags that run programs or move rclone's own files, and every on-the-fly remote and connection
    // string, are shown before anything is stored.
    return [](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
        QWidget *context = qobject_cast<QWidget *>(ViewRef::mainPage().view());
        const AppLocalizations &l10n = *AppLocalizations::of(context);
        const QString text = jobImportReviewText(l10n, risky);
        const auto answer
            = co_await MessageBox::question(context, l10n.warning(), text, QMessageBox::Yes | QMessageBox::No);
        co_return answer == QMessageBox::Yes;
    };
}

} // namespace

QCoro::Task<bool> JobManager::importJobs(QString path)
{
    const DbResult<QList<Job>> imported = co_await importJobsFromFile(path, jobManagerImportConfirmation());
    co_return imported.ok();
}

void JobManager::showDialog(QWidget *context, std::optional<qint64> jobId, QSettings *preferences)
{
    UsageDataCollector::instance().logEvent(u"open_job_manager"_s);
    auto *body = new QWidget;
    auto *padding = new QVBoxLayout(body);
    padding->setContentsMargins(CustomDialog::horizontalPadding, 10, CustomDialog::horizontalPadding, 10);
    padding->addWidget(new JobManager(jobId, body, preferences));
    auto *dialog = new DraggableDialog(body, 1140, 400, context ? context->window() : nullptr);
    dialog->setObjectName(u"jobManagerDialog"_s);
    dismissOnOutsideClick(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::connect(dialogseam::openAndWait(dialog), dialog, [](bool) {});
}

// Reads the saved jobs and then the batch jobs, while the rows in place stay as they are. The two
// lists are replaced together, with no wait between them, and only if both reads succeeded, so
// rebuild never mixes a new list with an old one.
QCoro::Task<> JobManager::readJobs()
{
    QPointer<JobManager> self(this);
    ++m_jobTableReads;
    const DbResult<QList<Job>> jobs = co_await Job::getAll();
    if (!self)
        co_return;
    const DbResult<QList<BatchJob>> batchJobs = co_await BatchJob::getAll();
    if (!self || !jobs || !batchJobs)
        co_return;
    m_allJobs = jobs.value();
    m_allBatchJobs = batchJobs.value();
    m_isLoading = false;
    rebuild();
}

// Unlike a plain readJobs, this puts up the busy page until the lists are in, for example after a
// save or an import. The end of a run goes through readJobs alone, so the table stays in view.
QCoro::Task<> JobManager::refreshJobs()
{
    m_isLoading = true;
    rebuild();
    co_await readJobs();
}

// Redraws from the lists in memory, with no database read, so it also serves a new selection or an
// expanded row. The selection is put back by id after the rows are set, because a job's row number
// can change with each new set.
void JobManager::rebuild()
{
    m_stack->setCurrentIndex(m_isLoading ? 0 : 1);
    m_model->setRows(jobmanager::batchRows(m_allBatchJobs, m_connection),
                     jobmanager::jobRows(m_allJobs, m_connection, m_expandedJobIds), m_expandedJobIds);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // With no batch job chosen, m_selectedBatchJobId is empty and equals no stored id; with no
        // saved job chosen, m_selectedJobId is -1. A child job's row is not marked, even when its
        // id was handed to the constructor.
        const bool selected = m_model->isBatchRow(row)
            ? m_model->batchJob(row).get(BatchJob::id) == m_selectedBatchJobId
            : m_model->job(row).get(Job::id) == m_selectedJobId && !jobmanager::isChildJob(m_model->job(row));
        if (selected)
            m_view->selectionModel()->select(m_model->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    updateButtons();
}

// Works out which runs of the selected job are live, then sets the buttons from that.
// m_busyRcloneJobIds is built anew on each call, and run() reads it to decide whether to ask about
// stopping them. For a batch job it stays empty.
void JobManager::updateButtons()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const std::optional<Job> job = selectedJob();
    const std::optional<BatchJob> batchJob = selectedBatchJob();
    m_busyRcloneJobIds.clear();
    if (!batchJob && job) {
        // The selected job's own id and those of its children that are still in m_allJobs. For job
        // 7 with children 8 and 9, where 9 has been deleted, ids is {7, 8}. The job's id can be
        // dereferenced because selectedJob found the job by it.
        QList<qint64> ids { *job->get(Job::id) };
        for (const qint64 childId : jobmanager::childIdsOf(*job)) {
            if (jobmanager::findJob(m_allJobs, childId))
                ids.append(childId);
        }
        QList<RunKey> live;
        for (const JobStatsItemJobId &entry : CoreStatsNotifier::instance().state())
            live.append(entry.run);
        m_busyRcloneJobIds = jobmanager::busyRcloneJobIds(ids, live);
    }
    // The button stays enabled while it reads as running: pressing it then leads run() to offer to
    // stop the live runs and start again.
    m_run->setText(job && !m_busyRcloneJobIds.isEmpty() ? l10n->running() : l10n->run());
    m_dryRun->setEnabled(batchJob || (job && isJobTypeCode(job->get(Job::type).value_or(0))));
    // With nothing selected (an empty list among others) these have nothing to act on: disabled, they show so
    // in grey, rather than being pressed to no effect.
    const bool nothing = !job && !batchJob;
    for (QWidget *button : { static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_duplicate),
                             static_cast<QWidget *>(m_delete), static_cast<QWidget *>(m_run) }) {
        button->setProperty("greyed", nothing);
        button->setEnabled(!nothing);
    }
}

// Answers a copy, which stays as it is while an action waits. A selected id that is no longer in
// m_allJobs gives nullopt, so a deleted job counts as no selection although m_selectedJobId still
// holds its id.
std::optional<Job> JobManager::selectedJob() const
{
    if (m_selectedJobId == -1)
        return std::nullopt;
    for (const Job &job : m_allJobs) {
        if (job.get(Job::id) == m_selectedJobId)
            return job;
    }
    return std::nullopt;
}

std::optional<BatchJob> JobManager::selectedBatchJob() const
{
    if (!m_selectedBatchJobId)
        return std::nullopt;
    for (const BatchJob &batchJob : m_allBatchJobs) {
        if (batchJob.get(BatchJob::id) == m_selectedBatchJobId)
            return batchJob;
    }
    return std::nullopt;
}

// Sets one of the two ids and clears the other, so that selectedJob and selectedBatchJob do not
// both answer. A row out of range or a child job's row changes nothing, and the earlier selection
// stays.
void JobManager::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_model->isBatchRow(row)) {
        m_selectedBatchJobId = m_model->batchJob(row).get(BatchJob::id);
        m_selectedJobId = -1;
    } else {
        const Job &job = m_model->job(row);
        if (jobmanager::isChildJob(job))
            return;
        m_selectedJobId = job.get(Job::id).value_or(-1);
        m_selectedBatchJobId.reset();
    }
    rebuild();
}

bool JobManager::eventFilter(QObject *watched, QEvent *event)
{
    // clicked carries only the cell, so the point is kept for onClicked to tell which control
    // inside the cell was hit. The event is passed on, or the view would not emit clicked.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_releasePoint = static_cast<QMouseEvent *>(event)->position().toPoint();
    // Enter or Space on the keyboard's cell does what a click on it does: the row is chosen, the History
    // cell opens the history. The key goes no further (to the dialog's default button).
    if (m_view && watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool activation
            = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (activation && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // A held key is swallowed but acts once, on its first press; otherwise holding Space
            // on the expand cell would open and close the job over and over.
            if (const QModelIndex current = m_view->currentIndex(); current.isValid() && !key->isAutoRepeat()) {
                // Not on a schedule's link: those open by a click on them.
                m_releasePoint = QPoint(-1, -1);
                onClicked(current);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves both the mouse and the keyboard. A cell or control with an action of its own takes the
// click and returns; anything else selects the row. A batch job's recurring control opens its
// editor, while any control of a saved job opens the schedule held in its config.
void JobManager::onClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const JobManagerDelegate::Control control
        = JobManagerDelegate::controlAt(index, m_view->visualRect(index), m_releasePoint);
    if (m_model->isBatchRow(row)) {
        if (index.column() == JobManagerModel::history) {
            BatchJobHistoryDlg::showDialog(this, m_model->batchJob(row));
            return;
        }
        if (control == JobManagerDelegate::Control::recurring) {
            editBatchJob(m_model->batchJob(row));
            return;
        }
        selectRow(row);
        return;
    }
    // Copied, because toggling or selecting calls rebuild, which sets the model's rows anew.
    const Job job = m_model->job(row);
    if (control != JobManagerDelegate::Control::none) {
        showScheduleDialog(jobConfigMapOf(job));
        return;
    }
    switch (index.column()) {
    case JobManagerModel::expand:
        // A job without children has nothing to expand, so a click on its expand cell goes on to
        // select the row.
        if (!jobmanager::childIdsOf(job).isEmpty()) {
            toggleJobExpansion(job.get(Job::id).value_or(-1));
            return;
        }
        break;
    case JobManagerModel::history:
        showJobHistory(job);
        return;
    default:
        break;
    }
    selectRow(row);
}

void JobManager::toggleJobExpansion(qint64 jobId)
{
    if (jobId < 0)
        return;
    if (m_expandedJobIds.contains(jobId))
        m_expandedJobIds.removeAll(jobId);
    else
        m_expandedJobIds.append(jobId);
    rebuild();
}

// The history window gets a whole family: the parent first, then each child found in m_allJobs. It
// opens on the child that has the clicked job's destination. For parent 5 with children 6, 7 and
// 8, where 7 is missing, jobs is {5, 6, 8}; a click on 8, whose destination no other shares, gives
// tab 2, its place in that list and not among the child ids.
void JobManager::showJobHistory(const Job &job)
{
    UsageDataCollector::instance().logEvent(u"click_job_history"_s);
    QPointer<JobManager> self(this);
    const auto open = [self, job](Job parent) {
        if (!self)
            return;
        QList<Job> jobs { parent };
        int tab = 0;
        for (const qint64 childId : jobmanager::childIdsOf(parent)) {
            if (const std::optional<Job> child = jobmanager::findJob(self->m_allJobs, childId)) {
                jobs.append(*child);
                if (child->get(Job::dstRemote) == job.get(Job::dstRemote)
                    && child->get(Job::dstPath) == job.get(Job::dstPath))
                    tab = int(jobs.size()) - 1;
            }
        }
        JobHistoryDlg::showDialog(self, jobs, tab);
    };
    // A child knows its parent only by id, so the parent is read from the database and open runs
    // when the answer comes. It holds a copy of job and a QPointer, as both the caller's job and
    // the window may be gone by then.
    if (jobmanager::isChildJob(job) && job.get(Job::parentId)) {
        const qint64 parentId = job.get(Job::parentId)->toLongLong();
        QCoro::connect(Job::get(parentId), this,
                       [open](const DbResult<Job> &parent) { open(parent ? parent.value() : Job()); });
        return;
    }
    open(job);
}

// Shows the schedule held in a job's config together with its coming run times. Nothing opens and
// the answer is null when the fields count as empty; a schedule whose run times cannot be worked
// out brings up an error instead and also answers null.
CustomDialog *JobManager::showScheduleDialog(const QVariantMap &config)
{
    const auto text = [&config](const QString &key) {
        const QVariant value = config.value(key);
        return value.isNull() ? QString() : value.toString();
    };
    m_scheduleFields
        = { text(u"minutes"_s), text(u"hours"_s), text(u"daysOfWeek"_s), text(u"daysOfMonth"_s), text(u"months"_s) };
    if (m_scheduleFields.isEmpty())
        return nullptr;
    QString error;
    const std::optional<QList<QDateTime>> runs
        = getNextRunTimes(m_scheduleFields.minutes, m_scheduleFields.hours, m_scheduleFields.daysOfWeek,
                          m_scheduleFields.daysOfMonth, m_scheduleFields.months, 3, 0, &error);
    if (!runs) {
        // A saved schedule that the engine refuses never runs: say which field is at fault.
        const AppLocalizations *l10n = AppLocalizations::of(this);
        const QString problem = scheduleFieldsProblem(*l10n, m_scheduleFields, false).value_or(error);
        QCoro::connect(MessageBox::choice(this, l10n->error(), problem, { l10n->close() }), this, [](int) {});
        return nullptr;
    }
    m_nextRunTimes = *runs;
    const SchedulePreview preview = SchedulePreview::ofRunTimes(m_nextRunTimes);
    SchedulingDialog::Inputs inputs;
    inputs.fields = m_scheduleFields;
    inputs.preview = preview;
    inputs.selectedTab = m_selectedMonthIndex;
    inputs.focusedDay = m_scheduleFocusedDay;
    // Keeps the month and day last looked at, so the next schedule opens on them. months is copied
    // because preview is gone when the dialog calls back, and an index outside it is ignored.
    inputs.onSelectMonth = [self = QPointer(this), months = preview.monthsWithRuns](int index) {
        if (!self || index < 0 || index >= months.size())
            return;
        self->m_selectedMonthIndex = index;
        self->m_scheduleFocusedDay = months.at(index);
    };
    return SchedulingDialog::show(this, std::move(inputs));
}

QCoro::Task<> JobManager::duplicate()
{
    const std::optional<Job> job = selectedJob();
    const std::optional<BatchJob> batchJob = selectedBatchJob();
    if (!job && !batchJob)
        co_return;
    UsageDataCollector::instance().logEvent(u"click_duplicate_job"_s);
    QPointer<JobManager> self(this);
    if (batchJob) {
        // A batch job without a title is not copied, as the new title is made from the old one and
        // the titles in use.
        if (!batchJob->get(BatchJob::title))
            co_return;
        QStringList taken;
        for (const BatchJob &other : m_allBatchJobs)
            taken.append(other.get(BatchJob::title).value_or(QString()));
        // The id is left out, so the copy is stored as a job of its own. The schedule is copied
        // with its enabled flag, while the creation time is now and the last execution is null, as
        // the copy has never run.
        BatchJob copy;
        copy.set(BatchJob::title, jobmanager::duplicateTitle(*batchJob->get(BatchJob::title), taken));
        copy.set(BatchJob::stepsJson, batchJob->get(BatchJob::stepsJson));
        copy.set(BatchJob::connectionName, batchJob->get(BatchJob::connectionName));
        copy.set(BatchJob::scheduleEnabled, batchJob->get(BatchJob::scheduleEnabled));
        copy.set(BatchJob::scheduleMinutes, batchJob->get(BatchJob::scheduleMinutes));
        copy.set(BatchJob::scheduleHours, batchJob->get(BatchJob::scheduleHours));
        copy.set(BatchJob::scheduleDaysOfWeek, batchJob->get(BatchJob::scheduleDaysOfWeek));
        copy.set(BatchJob::scheduleDaysOfMonth, batchJob->get(BatchJob::scheduleDaysOfMonth));
        copy.set(BatchJob::scheduleMonths, batchJob->get(BatchJob::scheduleMonths));
        copy.set(BatchJob::created, timetext::savedTime(Clock::instance().now()));
        copy.setNull(BatchJob::lastExecution);
        co_await BatchJob::insert(copy);
    } else {
        co_await jobmanager::duplicateJob(*job, m_allJobs, m_connection);
    }
    if (!self)
        co_return;
    co_await readJobs();
    TaskScheduler::instance().rescheduleTasks();
}

QCoro::Task<> JobManager::deleteSelected()
{
    const std::optional<Job> job = selectedJob();
    const std::optional<BatchJob> batchJob = selectedBatchJob();
    if (!job && !batchJob)
        co_return;
    UsageDataCollector::instance().logEvent(u"click_delete_job"_s);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QPointer<JobManager> self(this);
    const QString title
        = job ? job->get(Job::title).value_or(QString()) : batchJob->get(BatchJob::title).value_or(l10n->batchJob());
    const QStringList choiceButtons1 { l10n->cancel(), l10n->delete_() };
    const int answer = co_await showQuestionDialog(this, l10n->confirmDelete(), l10n->confirmDeleteThisJob(title),
                                                   choiceButtons1, std::nullopt, 0);
    // The answer is an index into choiceButtons1: 1 is delete, and any other value leaves the job
    // alone. job and batchJob were copied before the question, so what is deleted is what the
    // question named.
    if (!self || answer != 1)
        co_return;
    if (job) {
        co_await jobmanager::deleteJobWithChildren(*job);
        if (!self)
            co_return;
        co_await readJobs();
    } else {
        co_await BatchJob::remove(*batchJob->get(BatchJob::id));
        if (!self)
            co_return;
        // Cleared before refreshJobs, whose first rebuild still works on the old lists: the
        // deleted job would otherwise stay selected, with its buttons enabled, until the read is
        // done.
        m_selectedBatchJobId.reset();
        co_await refreshJobs();
    }
    TaskScheduler::instance().rescheduleTasks();
}

void JobManager::editBatchJob(const BatchJob &batchJob)
{
    BatchWorkspaceDialog::openFromMenu(
        this, {}, {}, batchJob,
        [self = QPointer(this)] {
            if (self)
                QCoro::connect(self->refreshJobs(), self.data(), [] {});
        },
        m_preferences);
}

void JobManager::edit()
{
    UsageDataCollector::instance().logEvent(u"click_edit_job"_s);
    if (const std::optional<BatchJob> batchJob = selectedBatchJob()) {
        editBatchJob(*batchJob);
        return;
    }
    const std::optional<Job> job = selectedJob();
    if (!job)
        return;
    openEditor(this, job, [self = QPointer(this)] {
        if (self)
            QCoro::connect(self->refreshJobs(), self.data(), [] {});
    });
}

void JobManager::dryRun()
{
    UsageDataCollector::instance().logEvent(u"click_dry_run_job"_s);
    if (const std::optional<BatchJob> batchJob = selectedBatchJob()) {
        const QString title = batchJob->get(BatchJob::title).value_or(QString());
        BatchDryRunDialog::open(this, title.isEmpty() ? AppLocalizations::of(this)->batchJob() : title,
                                batchJob->steps());
        return;
    }
    const std::optional<Job> job = selectedJob();
    if (!job)
        return;
    // The children are read from the database first and the dialog opens when they arrive; if that
    // read fails, the dry run covers the job alone.
    QCoro::connect(Job::getChildJobs(*job), this, [self = QPointer(this), job](const DbResult<QList<Job>> &children) {
        if (self)
            JobDryRunDialog::showDialog(self, *job, children ? children.value() : QList<Job>(), ViewRef(self));
    });
}

// Reads the children one by one, in the order of childIdsOf. One that cannot be read, or whose
// answer has no id and so stands for no stored job, is left out, and the others are still
// returned.
QCoro::Task<QList<Job>> JobManager::readChildren(Job job)
{
    QList<Job> children;
    for (const qint64 id : jobmanager::childIdsOf(job)) {
        const DbResult<Job> child = co_await Job::get(id);
        if (child && child.value().get(Job::id))
            children.append(child.value());
    }
    co_return children;
}

// A batch job goes straight to its monitor. A saved job passes three steps: its children are read,
// live runs are stopped if the user agrees, then it starts, a bisync job by way of runBisync and
// any other with its children.
QCoro::Task<> JobManager::run()
{
    if (const std::optional<BatchJob> batchJob = selectedBatchJob()) {
        UsageDataCollector::instance().logEvent(u"click_run_batch_job"_s);
        QPointer<JobManager> self(this);
        const bool succeeded = co_await BatchExecutionMonitor::show(this, *batchJob);
        if (self && succeeded)
            co_await refreshJobs();
        co_return;
    }
    UsageDataCollector::instance().logEvent(u"click_run_job"_s);
    const std::optional<Job> job = selectedJob();
    if (!job)
        co_return;
    // Brings m_busyRcloneJobIds up to date. The copy below is needed because the stats notifier
    // can have the member rewritten during the waits.
    updateButtons();
    const QList<RunKey> busy = m_busyRcloneJobIds;
    QPointer<JobManager> self(this);
    const QList<Job> children = co_await readChildren(*job);
    if (!self)
        co_return;
    const bool bisync = job->typeCode() == JobTypeCode::bisync;
    if (!busy.isEmpty()) {
        const AppLocalizations *l10n = AppLocalizations::of(this);
        const QStringList choiceButtons2 { l10n->cancel(), l10n->proceed() };
        const int answer = co_await showQuestionDialog(this, l10n->warning(), l10n->jobAlreadyProgress(),
                                                       choiceButtons2, std::nullopt, 0);
        if (!self || answer != 1)
            co_return;
        // The runner refuses a job whose run is still recorded as running: wait for the stopped runs to end.
        co_await jobmanager::stopJobsAndWait(busy, kJobManagerStopWait);
        if (!self)
            co_return;
    }
    if (bisync)
        co_await runBisync(*job);
    else
        co_await runJob(*job, children, false);
}

// Decides from the latest run whether to ask about a resync. After a completed run the job starts
// at once, without one. Where no run is found, or the latest cannot be read, the question speaks
// of a first run; after any other status it speaks of a failed one.
QCoro::Task<> JobManager::runBisync(Job job)
{
    QPointer<JobManager> self(this);
    const DbResult<History> latest = co_await History::getLatestHistoryOfJob(job.get(Job::id).value_or(-1));
    if (!self)
        co_return;
    const bool neverRun = !latest || !latest.value().get(History::id);
    // Only a last run known to have completed goes on without asking: one that failed, one an earlier process
    // left unfinished ("unknown") and one whose status cannot be read may each have left bisync's listings
    // behind.
    const bool failed = !neverRun && runStatusOf(latest.value().get(History::status)) != RunStatus::completed;
    if (!neverRun && !failed) {
        co_await runJob(job, {}, false);
        co_return;
    }
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const QString message
        = neverRun ? l10n->confirmRunBisyncJobWithResyncItIsFirstRun() : l10n->confirmRunBisyncJobWasFailedBefore();
    const QStringList choiceButtons3 { l10n->cancel(), l10n->runWithoutResync(), l10n->runWithResync() };
    const DialogLink resyncHelp { l10n->whatIsResyncOption(), QString::fromLatin1(kBisyncResyncHelp) };
    // A resync can overwrite either side with the other: Cancel is the default.
    const int answer = co_await showQuestionDialog(this, l10n->confirmRun(), message, choiceButtons3, resyncHelp, 0);
    // Indexes into choiceButtons3: anything below 1 starts nothing, 1 runs without a resync and 2
    // runs with one, which is what the last argument below tests.
    if (!self || answer < 1)
        co_return;
    co_await runJob(job, {}, answer == 2);
}

// Passes two views to the run: this window, and one meant to last, the main page where it is
// mounted, because the window can close while the job runs. runHandled is emitted whatever came of
// the run, but only while the window exists.
QCoro::Task<> JobManager::runJob(Job job, QList<Job> children, bool withResync)
{
    const ViewRef stable = ViewRef::mainPage().mounted() ? ViewRef::mainPage() : ViewRef(this);
    QPointer<JobManager> self(this);
    co_await runSyncAndShowSnackBar(ViewRef(this), stable, job, children, withResync);
    if (self)
        Q_EMIT runHandled();
}

// Asks for a folder and a name, writes the jobs to a temporary file and has it copied to that
// folder. Leaving either question without an answer ends the export before anything is written.
QCoro::Task<> JobManager::exportData()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QPointer<JobManager> self(this);
    BrowseRemoteFolderDialog::Options options;
    options.title = l10n->selectExportLocation();
    const std::optional<FileItem> folder = co_await BrowseRemoteFolderDialog::pick(this, options);
    if (!self || !folder)
        co_return;
    std::optional<QString> name = co_await askExportFileName(this);
    if (!self || !name || name->isEmpty())
        co_return;
    // The test is case-sensitive: jobs becomes jobs.json and jobs.json stays, but jobs.JSON
    // becomes jobs.JSON.json.
    if (!name->endsWith(u".json"_s))
        *name += u".json"_s;
    const QString path = exportJobsToTempFile(m_allJobs, *name);
    if (path.isEmpty()) {
        const QStringList choiceButtons4 { l10n->close() };
        co_await MessageBox::choice(this, l10n->error(), l10n->errorExportingJobs(), choiceButtons4);
        co_return;
    }
    // The file holds the jobs' flags, passwords among them: it is gone once rclone has copied it, and so is the
    // folder made for it, which only an empty folder can be (never a recursive removal of a folder named by a path).
    const auto removed = qScopeGuard([path] {
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath());
    });
    // The guard above lives in the coroutine's frame, so the file lasts through this wait and its
    // removal is tried however exportData ends.
    const bool copied = co_await FileOperation::copyLocalFileToRemote(ViewRef(this), path, *folder);
    if (self && copied) {
        const QStringList choiceButtons5 { l10n->close() };
        co_await MessageBox::choice(this, l10n->success(),
                                    l10n->jobExportSuccessMsg(*name, folder->Path, remoteOf(*folder)), choiceButtons5);
    }
}

QCoro::Task<> JobManager::importData()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QPointer<JobManager> self(this);
    BrowseRemoteFolderDialog::Options options;
    options.title = l10n->selectFileToImport();
    options.selectFile = true;
    options.fileExtension = u".json"_s;
    const std::optional<FileItem> file = co_await BrowseRemoteFolderDialog::pick(this, options);
    if (!self || !file)
        co_return;
    const bool imported
        = (co_await importJobsFromRemoteFile(ViewRef(this), *file, jobManagerImportConfirmation())).ok();
    if (!self)
        co_return;
    if (!imported) {
        const QStringList choiceButtons6 { l10n->close() };
        co_await MessageBox::choice(this, l10n->error(), l10n->jobImportErrorMsg(), choiceButtons6);
        co_return;
    }
    const QString filePath = file->Path;
    // Splits the path for the message: backup/vm/jobs.json gives the name jobs.json and the folder
    // backup/vm. jobs.json alone has no slash, so lastIndexOf answers -1 and the folder is shown
    // as a dot.
    const qsizetype slash = filePath.lastIndexOf(u'/');
    const QString fileName = slash < 0 ? filePath : filePath.mid(slash + 1);
    const QString folderPath = slash < 0 ? u"."_s : filePath.left(slash);
    const QStringList choiceButtons7 { l10n->close() };
    co_await MessageBox::choice(this, l10n->success(), l10n->jobImportSuccessMsg(fileName, folderPath, remoteOf(*file)),
                                choiceButtons7);
    if (!self)
        co_return;
    // Reached once the message is closed. Imported jobs may bring schedules, so the scheduler is
    // told as well, as after a copy or a deletion.
    co_await refreshJobs();
    TaskScheduler::instance().rescheduleTasks();
}
