#include "view/batch/workspace/BatchJobHistoryDlg.h"

#include "controller/batch/BatchWorkspaceRules.h"
#include "controller/jobs/JobManagerRules.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "view/components/BusyIndicator.h"
#include "view/components/DatePickerField.h"
#include "view/components/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

enum HistoryDlgPage { historyDlgSpinner = 0, historyDlgMessage = 1, historyDlgTable = 2 };

} // namespace

BatchJobHistoryDlg::BatchJobHistoryDlg(BatchJob job, QWidget *parent)
    : QDialog(parent)
    , m_job(std::move(job))
{
    setObjectName(u"batchJobHistoryDialog"_s);
    const AppLocalizations *l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    setWindowTitle(l10n->historyOfBatchJob(m_job.get(BatchJob::title).value_or(QString())));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_stack = new QStackedWidget(this);
    m_stack->setFixedSize(900, 400);
    auto *spinnerPage = new QWidget(m_stack);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new BusyIndicator(40, 4, spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(u"historyMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_stack->addWidget(m_message);
    m_table = new QTableWidget(m_stack);
    m_table->setObjectName(u"historyTable"_s);
    m_table->setColumnCount(7);
    m_table->setHorizontalHeaderLabels({ l10n->startTime(), l10n->timeSpent(), l10n->status(), l10n->batchDryRunSteps(),
                                         l10n->failedStep(), l10n->log(), l10n->delete_() });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_stack->addWidget(m_table);
    layout->addWidget(m_stack, 1);

    auto *actions = new QHBoxLayout();
    m_fromField = new DatePickerField([this](QDate date) { QCoro::connect(setRange(date, m_to), this, [] {}); },
                                      u"MM/dd/yyyy"_s, this);
    m_fromField->setObjectName(u"fromDate"_s);
    m_fromField->setPlaceholderText(l10n->from() + u" · "_s + l10n->selectDate());
    m_toField = new DatePickerField([this](QDate date) { QCoro::connect(setRange(m_from, date), this, [] {}); },
                                    u"MM/dd/yyyy"_s, this);
    m_toField->setObjectName(u"toDate"_s);
    m_toField->setPlaceholderText(l10n->to() + u" · "_s + l10n->selectDate());
    actions->addWidget(m_fromField);
    actions->addWidget(m_toField);
    auto rangeButton = [this, actions](const QString &name, const QString &text, int days) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, days] {
            const QDate today = QDate::currentDate();
            QCoro::connect(setRange(today.addDays(-days), today), this, [] {});
        });
        actions->addWidget(button);
    };
    rangeButton(u"today"_s, l10n->today(), 0);
    rangeButton(u"lastWeek"_s, l10n->lastWeek(), 7);
    rangeButton(u"lastMonth"_s, l10n->lastMonth(), 30);
    actions->addStretch(1);
    auto *removeAll = new QPushButton(l10n->deleteAll(), this);
    removeAll->setObjectName(u"deleteAll"_s);
    connect(removeAll, &QPushButton::clicked, this, [this] { QCoro::connect(deleteAll(), this, [] {}); });
    actions->addWidget(removeAll);
    auto *close = new QPushButton(l10n->close(), this);
    close->setObjectName(u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    layout->addLayout(actions);
    m_stack->setCurrentIndex(historyDlgSpinner);
}

BatchJobHistoryDlg *BatchJobHistoryDlg::showDialog(QWidget *context, BatchJob job)
{
    auto *dialog = new BatchJobHistoryDlg(std::move(job), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QCoro::connect(dialog->loadHistory(), dialog, [] {});
    return dialog;
}

QCoro::Task<> BatchJobHistoryDlg::setRange(std::optional<QDate> from, std::optional<QDate> to)
{
    m_from = from;
    m_to = to;
    m_fromField->setText(from ? DatePickerField::formatDate(*from) : QString());
    m_toField->setText(to ? DatePickerField::formatDate(*to) : QString());
    co_await loadHistory();
}

QCoro::Task<> BatchJobHistoryDlg::loadHistory()
{
    QPointer self(this);
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_stack->setCurrentIndex(historyDlgSpinner);
    const auto [from, to] = BatchWorkspace::historyRange(m_from, m_to);
    const DbResult<QList<BatchJobHistory>> rows
        = co_await BatchJobHistory::getHistoryOfBatchJobWithDateRange(m_job.get(BatchJob::id).value_or(-1), from, to);
    // Only the latest request is shown when two overlap.
    if (!self || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (!rows) {
        m_rows.clear();
        m_loadError = rows.error();
        m_message->setText(AppLocalizations::of(this)->batchHistoryLoadFailed(rows.error()));
        m_stack->setCurrentIndex(historyDlgMessage);
    } else {
        m_loadError.clear();
        m_rows = rows.value();
        showRows();
    }
    emit loaded();
}

void BatchJobHistoryDlg::showRows()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_rows.isEmpty()) {
        m_message->setText(u"<h3>"_s + l10n->noExecutionHistoryYet().toHtmlEscaped() + u"</h3>"_s
                           + l10n->runBatchJobToSeeHistory().toHtmlEscaped());
        m_stack->setCurrentIndex(historyDlgMessage);
        return;
    }
    m_table->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        const BatchJobHistory &run = m_rows[row];
        const std::optional<QString> start = run.get(BatchJobHistory::startTime);
        const std::optional<QDateTime> parsed = start ? timetext::parseIso(*start) : std::nullopt;
        m_table->setItem(row, 0,
                         new QTableWidgetItem(!start       ? u"N/A"_s
                                                  : parsed ? parsed->toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                                           : *start));
        m_table->setItem(
            row, 1,
            new QTableWidgetItem(jobmanager::formatDuration(run.get(BatchJobHistory::elapsedTime).value_or(0))));
        const QString status = run.get(BatchJobHistory::status).value_or(QString());
        const QString word = status == u"success"_s ? l10n->success()
            : status == u"failed"_s                 ? l10n->failed()
            : status == u"cancelled"_s              ? l10n->cancelled()
                                                    : status;
        m_table->setItem(row, 2, new QTableWidgetItem(word));
        m_table->setItem(row, 3,
                         new QTableWidgetItem(QString::number(run.get(BatchJobHistory::stepsCompleted).value_or(0))
                                              + u" / "_s
                                              + QString::number(run.get(BatchJobHistory::totalSteps).value_or(0))));
        const QString failedStep = run.get(BatchJobHistory::failedStepId).value_or(QString());
        m_table->setItem(row, 4, new QTableWidgetItem(failedStep.isEmpty() ? u"-"_s : failedStep));
        auto *log = new QToolButton(m_table);
        log->setObjectName(u"viewLog"_s);
        log->setText(u"≡"_s);
        log->setToolTip(l10n->viewLog());
        connect(log, &QToolButton::clicked, this, [this, run] { showLog(run); });
        m_table->setCellWidget(row, 5, log);
        auto *remove = new QToolButton(m_table);
        remove->setObjectName(u"deleteRun"_s);
        remove->setText(u"🗑"_s);
        remove->setToolTip(l10n->delete_());
        const qint64 runId = run.get(BatchJobHistory::id).value_or(-1);
        connect(remove, &QToolButton::clicked, this, [this, runId] { QCoro::connect(deleteRun(runId), this, [] {}); });
        m_table->setCellWidget(row, 6, remove);
    }
    m_stack->setCurrentIndex(historyDlgTable);
}

void BatchJobHistoryDlg::showLog(const BatchJobHistory &run)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"executionLogDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n->executionLog());
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QPlainTextEdit(run.get(BatchJobHistory::executionLog).value_or(l10n->noLogAvailable()), dialog);
    text->setReadOnly(true);
    text->setMinimumSize(700, 400);
    layout->addWidget(text);
    auto *close = new QPushButton(l10n->close(), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

QCoro::Task<> BatchJobHistoryDlg::deleteRun(qint64 runId)
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const MessageBox::Button answer = co_await MessageBox::question(
        this, l10n->confirmDelete(), l10n->batchDeleteRunConfirm(), QMessageBox::Cancel | QMessageBox::Yes);
    if (!self || answer != QMessageBox::Yes)
        co_return;
    co_await BatchJobHistory::remove(runId);
    if (self)
        co_await loadHistory();
}

QCoro::Task<> BatchJobHistoryDlg::deleteAll()
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const MessageBox::Button answer = co_await MessageBox::question(
        this, l10n->confirmDelete(), l10n->deleteAllBatchJobHistory(), QMessageBox::Cancel | QMessageBox::Yes);
    if (!self || answer != QMessageBox::Yes)
        co_return;
    co_await BatchJobHistory::deleteAll(m_job.get(BatchJob::id).value_or(-1));
    if (self)
        co_await loadHistory();
}
