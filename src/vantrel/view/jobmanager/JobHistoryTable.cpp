/*
 * Shows the runs of one job in a table view over JobHistoryModel and starts the reads that fill
 * it. The constructor starts the first read, a change of the shared range starts another, and a
 * confirmed deletion ends in one that keeps the loaded rows. All go through readHistory, and
 * rowsRead follows only when the model answers that the rows were shown. Column widths are worked
 * out again on each resize of the viewport. The coroutines may outlast the widget, so after a wait
 * they test a QPointer before touching members.
 */
#include "view/jobmanager/JobHistoryTable.h"

#include "controller/UsageDataCollector.h"
#include "controller/jobs/JobManagerRules.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/MessageBox.h"
#include "view/jobmanager/JobHistoryModel.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

JobHistoryTable::JobHistoryTable(Job job, DateRangeNotifier *range, QWidget *parent)
    : QWidget(parent)
    , m_job(std::move(job))
    , m_range(range)
    , m_model(new JobHistoryModel(m_job.get(Job::type).value_or(0), this))
    , m_view(new QTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view->setObjectName(u"jobHistoryTable"_s);
    m_view->setModel(m_model);
    // Qt sorts by the header's current section as soon as sorting is enabled and turns the sort
    // indicator on with it, so the model must be set before this and the indicator hidden after
    // it.
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    // Fixed row heights and section sizes: the view never measures rows, so a long history scrolls freely.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(32);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(false);
    // The widths follow the view's width, so that the last column does not lie past its edge.
    m_view->viewport()->installEventFilter(this);
    fitColumns();
    layout->addWidget(m_view);
    connect(m_view, &QTableView::clicked, this, &JobHistoryTable::onClicked);
    connect(m_range, &DateRangeNotifier::changed, this, [this] { QCoro::connect(readHistory(), this, [] {}); });
    QCoro::connect(readHistory(), this, [] {});
}

QCoro::Task<> JobHistoryTable::readHistory(bool keepLoaded)
{
    const std::optional<qint64> id = m_job.get(Job::id);
    // Copied before the wait, because setValue can change the notifier's range while the read is
    // on its way.
    const DateRange range = m_range->value();
    QPointer<JobHistoryTable> self(this);
    // The model answers false when the read failed or a newer read replaced it.
    // Chosen before the co_await: GCC 12 mishandles a conditional inside a co_await's full expression.
    const int keptRows = keepLoaded ? m_model->rowCount() : 0;
    const bool shown = co_await m_model->readRuns(id.value_or(-1), range.start, range.end, keptRows);
    if (self && shown)
        Q_EMIT rowsRead();
}

// Cuts in two passes where the columns are too wide: in proportion, rounded down, then by single
// pixels. With wanted {100, 60}, least {50, 40} and 130 available, the total is 160 and the spare
// 50 + 20 = 70, so 30 must go. The cuts are 50 * 30 / 70 = 21 and 20 * 30 / 70 = 8, which is 29;
// the last pixel comes from the first column, giving {78, 52}.
QList<int> JobHistoryTable::columnWidthsFor(int available, const QList<int> &wanted, const QList<int> &least)
{
    QList<int> widths;
    int total = 0;
    int spare = 0;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        widths << std::max(wanted.at(i), least.value(i));
        total += widths.last();
        spare += widths.last() - least.value(i);
    }
    if (total <= available) {
        if (JobHistoryModel::startTime < widths.size())
            widths[JobHistoryModel::startTime] += available - total;
        return widths;
    }
    // Never more than the spare, so that the pixel loop below can end: while given is less than
    // give, some column is still wider than its least. Where spare is 0, give is 0 too and both
    // loops are skipped, the division with them.
    const int give = std::min(total - available, spare);
    int given = 0;
    for (qsizetype i = 0; i < widths.size() && spare > 0; ++i) {
        const int part = int(qint64(widths.at(i) - least.value(i)) * give / spare);
        widths[i] -= part;
        given += part;
    }
    // What the rounding left over, a pixel at a time from the columns that still have more than they need.
    for (qsizetype i = 0; given < give; i = (i + 1) % widths.size()) {
        if (widths.at(i) > least.value(i)) {
            --widths[i];
            ++given;
        }
    }
    return widths;
}

bool JobHistoryTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void JobHistoryTable::fitColumns()
{
    // One width for each column in the order of JobHistoryModel::Column, 940 pixels in all. A
    // column added there needs an entry here, since columnWidthsFor returns as many widths as this
    // list has.
    static const QList<int> wanted { 110, 170, 100, 100, 100, 110, 80, 90, 80 };
    const QHeaderView *header = m_view->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    QList<int> least;
    for (int column = 0; column < JobHistoryModel::count; ++column)
        least << metrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + margins;
    // A width the user dragged lasts until the viewport is next resized, for this sets the columns
    // back to the computed ones.
    const QList<int> widths = columnWidthsFor(m_view->viewport()->width(), wanted, least);
    for (int column = 0; column < int(widths.size()); ++column) {
        if (m_view->columnWidth(column) != widths.at(column))
            m_view->setColumnWidth(column, widths.at(column));
    }
}

void JobHistoryTable::onClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The reference points into the model's rows, which a read can replace, so only the id, passed
    // by value, goes into the coroutine.
    const HistoryRun &row = m_model->run(index.row());
    if (index.column() == JobHistoryModel::deleteRow) {
        QCoro::connect(deleteRow(row.id), this, [] {});
        return;
    }
    if (index.column() == JobHistoryModel::status && runStatusOf(row.status) == RunStatus::error)
        showErrorDetails(index.row());
}

// The run is named by its id, not by its row, because a read or a sort can move the rows while the
// question is open. Any answer but Yes leaves the run alone.
QCoro::Task<> JobHistoryTable::deleteRow(qint64 historyId)
{
    UsageDataCollector::instance().logEvent(u"click_delete_job_history"_s);
    QPointer<JobHistoryTable> self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const MessageBox::Button answer = co_await MessageBox::question(
        this, l10n->confirmDelete(), l10n->jobHistoryDeleteRunConfirm(), QMessageBox::Cancel | QMessageBox::Yes);
    if (!self || answer != QMessageBox::Yes)
        co_return;
    co_await History::remove(historyId);
    // The rows loaded so far stay loaded, so the table keeps its place.
    if (self)
        co_await readHistory(true);
}

void JobHistoryTable::showErrorDetails(int row)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // A run without stored details is parsed as an empty text. Where no rows come out, a message
    // takes the table's place, so the dialog opens either way.
    const auto rows = jobmanager::errorDetailRows(m_model->run(row).failureDetails.value_or(QString()));
    QWidget *content = nullptr;
    if (rows.isEmpty()) {
        content = CustomDialog::messageLabel(l10n->noDetailsAvailable());
    } else {
        auto *table = new QTableWidget(int(rows.size()), 3);
        table->setObjectName(u"errorDetailsTable"_s);
        table->setHorizontalHeaderLabels({ l10n->fileName(), l10n->message(), QString() });
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setColumnWidth(0, 300);
        table->setColumnWidth(1, 640);
        table->setColumnWidth(2, 40);
        for (int i = 0; i < rows.size(); ++i) {
            table->setItem(i, 0, new QTableWidgetItem(rows[i].first));
            table->setItem(i, 1, new QTableWidgetItem(rows[i].second));
            // Drawn from the shipped icons: no installed font need have a copy glyph.
            auto *copy = new QPushButton(AppIcons::icon(u"menu_copy"_s, AppTheme::current().icon), QString());
            copy->setObjectName(u"copyMessage"_s);
            copy->setToolTip(l10n->copy());
            copy->setFlat(true);
            // Copied into the handler because rows is gone by the time the button is pressed: this
            // method returns while the dialog is still open.
            const QString message = rows[i].second;
            connect(copy, &QPushButton::clicked, copy, [message] { QApplication::clipboard()->setText(message); });
            table->setCellWidget(i, 2, copy);
        }
        table->setMinimumSize(std::min(1000, dialogRoom(this).width() - 2 * CustomDialog::horizontalPadding - 124),
                              400);
        content = table;
    }
    auto *ok = new QPushButton(l10n->ok());
    ok->setObjectName(u"ok"_s);
    auto *dialog
        = new CustomDialog(CustomDialog::titleLabel(l10n->errorDetails()), content, { ok }, std::nullopt, this);
    dialog->setObjectName(u"errorDetailsDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::connect(dialogseam::openAndWait(dialog), this, [](bool) {});
}
