/*
 * Shows the recorded runs of one batch job in a sortable table, with a date range, a log and an
 * error view for each run, and deletion. showDialog() opens the window and starts loadHistory(),
 * which shows the spinner, waits for the rows and hands them to showRows(). Changing the range or
 * deleting goes through loadHistory() again, so the table is refilled from the database and not
 * patched. The coroutines may outlive the dialog, so they check a QPointer after each wait before
 * touching a member. The sort column and order are kept in fields and applied again after each
 * refill.
 */
#include "view/batch/workspace/BatchJobHistoryDlg.h"

#include "controller/batch/BatchWorkspaceRules.h"
#include "controller/jobs/JobManagerRules.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/DatePickerField.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/SnackBar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// These values are the indexes of the pages in m_stack and must match the order in which the
// constructor adds them.
enum HistoryDlgPage { historyDlgSpinner = 0, historyDlgMessage = 1, historyDlgTable = 2 };
// The order carries meaning: the header labels follow it, sortByColumn() refuses everything from
// historyDlgLog on, and the last entry is the number of columns.
enum HistoryDlgColumn {
    historyDlgStart = 0,
    historyDlgElapsed,
    historyDlgStatus,
    historyDlgSteps,
    historyDlgFailedStep,
    historyDlgLog,
    historyDlgDelete,
    historyDlgColumns
};
// A role of its own, so that the key is never drawn as the cell's text.
constexpr int kHistoryDlgSortKey = Qt::UserRole + 1;
constexpr int kHistoryDlgCopiedMs = 2000;

// A cell that sorts by its sort key where it has one (seconds, completed steps, the text of a cell whose
// widget shows it), else by its text.
class HistoryDlgSortItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;

    bool operator<(const QTableWidgetItem &other) const override
    {
        const QVariant mine = data(kHistoryDlgSortKey);
        const QVariant theirs = other.data(kHistoryDlgSortKey);
        // The type of this item's key decides the comparison. As numbers 9 completed steps come
        // before 10, which as texts would be the other way round.
        if (mine.isValid() && theirs.isValid())
            return mine.typeId() == QMetaType::QString ? mine.toString() < theirs.toString()
                                                       : mine.toLongLong() < theirs.toLongLong();
        // Used by the start column, where "yyyy-MM-dd HH:mm:ss" sorts by time even as text.
        return text() < other.text();
    }
};

struct HistoryDlgStatusLook
{
    QString word;
    QString icon;
    QColor background;
    QColor foreground;
};

// Maps the stored status to the word, icon and colours of its chip. The comparison is exact, so
// the strings here must stay the ones that are stored in the history.
HistoryDlgStatusLook historyDlgStatusLook(const QString &status, const AppLocalizations &l10n)
{
    const AppTheme &theme = AppTheme::current();
    if (status == u"success"_s)
        return { l10n.success(), u"check_circle"_s, QColor(0xC8E6C9), QColor(0x1B5E20) };
    if (status == u"failed"_s)
        return { l10n.failed(), u"error"_s, withAlpha(theme.error, 45), theme.error };
    if (status == u"cancelled"_s)
        return { l10n.cancelled(), u"cancel"_s, QColor(0xFFE0B2), QColor(0xE65100) };
    if (status == u"completedWithErrors"_s)
        return { l10n.completedWithErrors(), u"warning"_s, QColor(0xFFF3C4), QColor(0x8A5300) };
    // An unknown status is shown as it is stored, in grey, and a missing one arrives here as an
    // empty word.
    return { status, u"help"_s, QColor(0xE0E0E0), QColor(0x424242) };
}

// The status pill of a run: icon and word in the foreground colour on a rounded ground.
class HistoryDlgStatusChip : public QWidget
{
public:
    HistoryDlgStatusChip(const HistoryDlgStatusLook &look, QWidget *parent)
        : QWidget(parent)
        , m_background(look.background)
    {
        setObjectName(u"statusChip"_s);
        // Keeps the icon's name readable from outside, since the label holds only the finished
        // pixmap.
        setProperty("statusIcon", look.icon);
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(4, 3, 4, 3);
        auto *pill = new QHBoxLayout();
        pill->setContentsMargins(8, 2, 10, 2);
        pill->setSpacing(4);
        auto *icon = new QLabel(this);
        icon->setPixmap(AppIcons::pixmap(look.icon, 14, look.foreground, devicePixelRatioF()));
        pill->addWidget(icon);
        m_word = new QLabel(look.word, this);
        m_word->setObjectName(u"statusWord"_s);
        QPalette colours = m_word->palette();
        colours.setColor(QPalette::WindowText, look.foreground);
        m_word->setPalette(colours);
        pill->addWidget(m_word);
        // Together with the stretch after the pill this centres it and keeps it at its natural
        // width in a wider cell.
        outer->addStretch(1);
        outer->addLayout(pill);
        outer->addStretch(1);
        // Kept for paintEvent(), which needs the place the layout has given the pill.
        m_pill = pill;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        // The layout's rectangle includes its margins, so the ground reaches past icon and word
        // but does not fill the cell. A radius of half the height makes the ends round: 20 high
        // gives 10.
        const QRect area = m_pill->geometry().adjusted(0, 0, 0, 0);
        painter.drawRoundedRect(area, area.height() / 2.0, area.height() / 2.0);
    }

private:
    QColor m_background;
    QLabel *m_word = nullptr;
    QHBoxLayout *m_pill = nullptr;
};

// The title row of the log and error dialogs: an icon and the title in bold.
QHBoxLayout *historyDlgTitleRow(QWidget *dialog, const QString &icon, const QColor &colour, const QString &title)
{
    // The row is created without a parent; the caller adds it to the dialog's layout, which then
    // owns it.
    auto *row = new QHBoxLayout();
    auto *picture = new QLabel(dialog);
    picture->setPixmap(AppIcons::pixmap(icon, 20, colour, dialog->devicePixelRatioF()));
    row->addWidget(picture);
    auto *text = new QLabel(title, dialog);
    text->setObjectName(u"dialogTitle"_s);
    text->setProperty(AppTheme::dialogTitleProperty, true);
    // The title takes the spare width, so a widget added later, such as the copy button of the
    // log, ends up at the right edge.
    row->addWidget(text, 1);
    return row;
}

} // namespace

BatchJobHistoryDlg::BatchJobHistoryDlg(BatchJob job, QWidget *parent)
    : QDialog(parent)
    , m_job(std::move(job))
{
    setObjectName(u"batchJobHistoryDialog"_s);
    dismissOnOutsideClick(this);
    const AppLocalizations *l10n = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    // Reads m_job, as the parameter has been moved from; a job without a title leaves the name in
    // the heading empty.
    setWindowTitle(l10n->historyOfBatchJob(m_job.get(BatchJob::title).value_or(QString())));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setProperty(AppTheme::dialogTitleProperty, true);
    layout->addWidget(title);
    m_stack = new QStackedWidget(this);
    // One fixed size for all pages, so the window does not jump when spinner, message and table
    // replace each other.
    m_stack->setFixedSize(900, 400);
    auto *spinnerPage = new QWidget(m_stack);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new BusyIndicator(40, 4, spinnerPage), 0, Qt::AlignCenter);
    // The first page added gets index 0, the message below 1 and the table 2, as HistoryDlgPage
    // expects.
    m_stack->addWidget(spinnerPage);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(u"historyMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_stack->addWidget(m_message);
    m_table = new QTableWidget(m_stack);
    m_table->setObjectName(u"historyTable"_s);
    m_table->setColumnCount(historyDlgColumns);
    m_table->setHorizontalHeaderLabels({ l10n->startTime(), l10n->timeSpent(), l10n->status(), l10n->batchDryRunSteps(),
                                         l10n->failedStep(), l10n->log(), l10n->delete_() });
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Set after the general mode, which would overwrite it. The start column takes whatever width
    // the others leave; their widths here hold only until showRows() fits them to their content.
    header->setSectionResizeMode(historyDlgStart, QHeaderView::Stretch);
    header->resizeSection(historyDlgElapsed, 110);
    header->resizeSection(historyDlgStatus, 150);
    header->resizeSection(historyDlgSteps, 80);
    header->resizeSection(historyDlgFailedStep, 150);
    header->resizeSection(historyDlgLog, 64);
    header->resizeSection(historyDlgDelete, 76);
    // Sorting is driven by these clicks and not by the table's own automatic sorting, which would
    // move rows while showRows() is still filling them.
    header->setSectionsClickable(true);
    // No mark is shown until a sort has been chosen; sortByColumn() turns it on.
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &BatchJobHistoryDlg::onHeaderClicked);
    m_stack->addWidget(m_table);
    layout->addWidget(m_stack, 1);

    auto *actions = new QHBoxLayout();
    // Each field changes its own end of the range and passes on the other, which is read when the
    // date is picked and not when the field is built.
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
            // Read at the click, so a dialog left open past midnight uses the new day. On 15 May,
            // 7 days give 8 May to 15 May, and 0 days give today for both ends.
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
    // With the dialog as context the continuation is dropped when the dialog goes away; the
    // coroutine itself guards its own use of the dialog.
    connect(removeAll, &QPushButton::clicked, this, [this] { QCoro::connect(deleteAll(), this, [] {}); });
    actions->addWidget(removeAll);
    auto *close = new QPushButton(l10n->close(), this);
    close->setObjectName(u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    layout->addLayout(actions);
    // The constructor loads nothing itself: the spinner stays until a loadHistory() started by the
    // caller has answered.
    m_stack->setCurrentIndex(historyDlgSpinner);
}

BatchJobHistoryDlg *BatchJobHistoryDlg::showDialog(QWidget *context, BatchJob job)
{
    // The parent is the top-level window of the context; without a context the dialog has no
    // parent.
    auto *dialog = new BatchJobHistoryDlg(std::move(job), context ? context->window() : nullptr);
    // The dialog deletes itself when closed, so a caller that keeps the returned pointer has to
    // watch for that, for example with a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once and leaves the dialog modal to its parent window; the rows arrive later
    // through loadHistory().
    dialog->open();
    QCoro::connect(dialog->loadHistory(), dialog, [] {});
    return dialog;
}

QCoro::Task<> BatchJobHistoryDlg::setRange(std::optional<QDate> from, std::optional<QDate> to)
{
    // Stored before the load, because loadHistory() takes the range from these fields and not from
    // parameters.
    m_from = from;
    m_to = to;
    // Both fields are written each time, so they also follow the range buttons; a missing date
    // clears its field.
    m_fromField->setText(from ? DatePickerField::formatDate(*from) : QString());
    m_toField->setText(to ? DatePickerField::formatDate(*to) : QString());
    co_await loadHistory();
}

QCoro::Task<> BatchJobHistoryDlg::loadHistory()
{
    QPointer self(this);
    // If requests 4 and 5 overlap and 4 answers last, its number no longer equals m_loadSerial and
    // its rows are dropped.
    const int serial = ++m_loadSerial;
    m_stack->setCurrentIndex(historyDlgSpinner);
    const auto [from, to] = BatchWorkspace::historyRange(m_from, m_to);
    // A job that was never saved has no id and asks with -1.
    const DbResult<QList<BatchJobHistory>> rows
        = co_await BatchJobHistory::getHistoryOfBatchJobWithDateRange(m_job.get(BatchJob::id).value_or(-1), from, to);
    // Only the latest request is shown when two overlap.
    if (!self || serial != m_loadSerial)
        co_return;
    if (!rows) {
        // The old rows go too, so that m_rows does not keep runs that the window no longer shows.
        m_rows.clear();
        // The texts are looked up only now, after the wait, when the dialog is known to be alive.
        m_message->setText(AppLocalizations::of(this)->batchHistoryLoadFailed(rows.error()));
        m_stack->setCurrentIndex(historyDlgMessage);
    } else {
        m_rows = rows.value();
        showRows();
    }
}

void BatchJobHistoryDlg::showRows()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_rows.isEmpty()) {
        // The label takes this as rich text because of the heading tags, so the translated texts
        // are escaped before they go in.
        m_message->setText(u"<h3>"_s + l10n->noExecutionHistoryYet().toHtmlEscaped() + u"</h3>"_s
                           + l10n->runBatchJobToSeeHistory().toHtmlEscaped());
        m_stack->setCurrentIndex(historyDlgMessage);
        return;
    }
    const AppTheme &theme = AppTheme::current();
    // Going through zero rows removes the old items and cell widgets. Without it a failed-step
    // link from the last load could remain in a row whose run has no failed step, as that cell
    // then gets no new widget.
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        const BatchJobHistory &run = m_rows[row];
        const std::optional<QString> start = run.get(BatchJobHistory::startTime);
        const std::optional<QDateTime> parsed = start ? timetext::parseIso(*start) : std::nullopt;
        // Three cases: no start time gives the "not available" text, a readable one is
        // reformatted, and one that cannot be parsed is shown as stored.
        auto *startItem = new HistoryDlgSortItem(!start       ? l10n->notAvailable()
                                                     : parsed ? parsed->toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                                              : *start);
        m_table->setItem(row, historyDlgStart, startItem);
        const qint64 elapsed = run.get(BatchJobHistory::elapsedTime).value_or(0);
        auto *elapsedItem = new HistoryDlgSortItem(jobmanager::formatDuration(elapsed));
        // Sorts by the number, since formatted durations do not compare in order of length. A run
        // without an elapsed time counts as 0.
        elapsedItem->setData(kHistoryDlgSortKey, elapsed);
        elapsedItem->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, historyDlgElapsed, elapsedItem);
        const HistoryDlgStatusLook look
            = historyDlgStatusLook(run.get(BatchJobHistory::status).value_or(QString()), *l10n);
        // The item beneath the chip carries the word the column sorts by.
        auto *statusItem = new HistoryDlgSortItem();
        statusItem->setData(kHistoryDlgSortKey, look.word);
        m_table->setItem(row, historyDlgStatus, statusItem);
        // The chip covers the item, but sorting compares items and not widgets, so both are
        // needed.
        m_table->setCellWidget(row, historyDlgStatus, new HistoryDlgStatusChip(look, m_table));
        const qint64 completed = run.get(BatchJobHistory::stepsCompleted).value_or(0);
        auto *stepsItem = new HistoryDlgSortItem(QString::number(completed) + u" / "_s
                                                 + QString::number(run.get(BatchJobHistory::totalSteps).value_or(0)));
        // Only the completed steps count for the order: "3 / 5" and "3 / 8" are equal here.
        stepsItem->setData(kHistoryDlgSortKey, completed);
        stepsItem->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, historyDlgSteps, stepsItem);
        const QString failedStep = run.get(BatchJobHistory::failedStepId).value_or(QString());
        // Left empty when a link is laid over the cell, as the item's text would otherwise be
        // drawn beneath it.
        auto *failedItem = new HistoryDlgSortItem(failedStep.isEmpty() ? u"-"_s : QString());
        // The key is a text in both cases, so rows with and without a failed step compare the same
        // way, and "-" comes before letters and digits.
        failedItem->setData(kHistoryDlgSortKey, failedStep.isEmpty() ? u"-"_s : failedStep);
        failedItem->setTextAlignment(Qt::AlignCenter);
        if (failedStep.isEmpty()) {
            failedItem->setForeground(theme.onSurfaceVariant);
        } else {
            auto *link = new QPushButton(failedStep, m_table);
            link->setObjectName(u"failedStepLink"_s);
            link->setProperty("role", u"dangerText"_s);
            link->setCursor(Qt::PointingHandCursor);
            QFont underlined = link->font();
            underlined.setUnderline(true);
            link->setFont(underlined);
            QPalette colours = link->palette();
            colours.setColor(QPalette::ButtonText, theme.error);
            link->setPalette(colours);
            link->setToolTip(l10n->errorDetails());
            // The run is captured as a copy, because m_rows is replaced by the next load while run
            // is only a reference into it.
            connect(link, &QPushButton::clicked, this, [this, run] { showErrorDetails(run); });
            m_table->setCellWidget(row, historyDlgFailedStep, link);
        }
        m_table->setItem(row, historyDlgFailedStep, failedItem);
        auto *log = new QToolButton(m_table);
        log->setObjectName(u"viewLog"_s);
        log->setAutoRaise(true);
        log->setIcon(AppIcons::icon(u"article"_s, theme.icon));
        log->setToolTip(l10n->viewLog());
        connect(log, &QToolButton::clicked, this, [this, run] { showLog(run); });
        m_table->setCellWidget(row, historyDlgLog, log);
        auto *remove = new QToolButton(m_table);
        remove->setObjectName(u"deleteRun"_s);
        remove->setAutoRaise(true);
        remove->setIcon(AppIcons::icon(u"delete"_s, theme.error));
        remove->setToolTip(l10n->delete_());
        // Only the id is needed for deleting, so the handler carries that and not the whole run.
        const qint64 runId = run.get(BatchJobHistory::id).value_or(-1);
        connect(remove, &QToolButton::clicked, this, [this, runId] { QCoro::connect(deleteRun(runId), this, [] {}); });
        m_table->setCellWidget(row, historyDlgDelete, remove);
    }
    // The fixed columns as wide as their headers and cells (chips and links in every language).
    for (int column = historyDlgElapsed; column < historyDlgColumns; ++column)
        m_table->resizeColumnToContents(column);
    // Done once all rows are filled, because sorting moves them and the loop above addresses them
    // by number. While no column is chosen the rows keep the order in which they were loaded.
    if (m_sortColumn >= 0)
        m_table->sortItems(m_sortColumn, m_sortOrder);
    m_stack->setCurrentIndex(historyDlgTable);
}

void BatchJobHistoryDlg::onHeaderClicked(int column)
{
    // A first click on a column sorts ascending, a second descending, a third ascending again;
    // another column starts ascending.
    const Qt::SortOrder order
        = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(column, order);
    // The header flips its own mark on any click; it shows the sort that holds.
    m_table->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
}

void BatchJobHistoryDlg::sortByColumn(int column, Qt::SortOrder order)
{
    // The log and delete columns hold only buttons and no items to compare. The fields stay as
    // they are, so onHeaderClicked() can put the mark back on the sort that holds.
    if (column < 0 || column >= historyDlgLog)
        return;
    // Remembered so that showRows() can apply the same sort after a reload.
    m_sortColumn = column;
    m_sortOrder = order;
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSortIndicator(column, order);
    m_table->sortItems(column, order);
}

QDialog *BatchJobHistoryDlg::showLog(const BatchJobHistory &run)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    const std::optional<QString> log = run.get(BatchJobHistory::executionLog);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"executionLogDialog"_s);
    // The returned dialog deletes itself when closed, so the pointer holds only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n->executionLog());
    auto *layout = new QVBoxLayout(dialog);
    QHBoxLayout *title = historyDlgTitleRow(dialog, u"terminal"_s, theme.icon, l10n->executionLog());
    auto *copy = new QToolButton(dialog);
    copy->setObjectName(u"copyLog"_s);
    copy->setAutoRaise(true);
    copy->setIcon(AppIcons::icon(u"menu_copy"_s, theme.icon));
    copy->setToolTip(l10n->copy());
    // Copies the log itself: without one the clipboard gets an empty text and not the placeholder
    // shown in the view.
    const QString copied = log.value_or(QString());
    connect(copy, &QToolButton::clicked, dialog, [dialog, copied, l10n] {
        QGuiApplication::clipboard()->setText(copied);
        SnackBar::show(dialog, l10n->copiedToClipboard(), kHistoryDlgCopiedMs);
    });
    title->addWidget(copy);
    layout->addLayout(title);
    // A plain-text view, so markup in a log line is shown literally. The placeholder stands in
    // only for a missing log, not for an empty one.
    auto *text = new QPlainTextEdit(log.value_or(l10n->noLogAvailable()), dialog);
    text->setObjectName(u"logText"_s);
    text->setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own and would undo these.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMinimumSize(700, 400);
    layout->addWidget(text);
    auto *close = new QPushButton(l10n->close(), dialog);
    close->setObjectName(u"close"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Does not block: the caller gets the dialog back while it is on screen.
    dialog->open();
    return dialog;
}

QDialog *BatchJobHistoryDlg::showErrorDetails(const BatchJobHistory &run)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"errorDetailsDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n->errorDetails());
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(historyDlgTitleRow(dialog, u"error"_s, theme.error, l10n->errorDetails()));
    const QString failedStep = run.get(BatchJobHistory::failedStepId).value_or(QString());
    auto *step = new QLabel(dialog);
    step->setObjectName(u"failedStepLine"_s);
    step->setTextFormat(Qt::RichText);
    // Label and step id are joined first and then escaped as a whole, so that markup in an id
    // stays text; only the bold tags around them take effect.
    step->setText(u"<b>"_s
                  + QString(l10n->failedStep() + u": "_s + (failedStep.isEmpty() ? l10n->notAvailable() : failedStep))
                        .toHtmlEscaped()
                  + u"</b>"_s);
    layout->addWidget(step);
    layout->addWidget(new QLabel(l10n->message() + u':', dialog));
    const std::optional<QString> message = run.get(BatchJobHistory::errorMessage);
    // The placeholder replaces a missing message; one stored as empty leaves the field empty.
    auto *text = new QPlainTextEdit(message.value_or(l10n->noDetailsAvailable()), dialog);
    text->setObjectName(u"errorText"_s);
    text->setReadOnly(true);
    // As in showLog(), this has to follow setReadOnly() to last.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette tinted = text->palette();
    // Base is the ground behind the text; the low alpha gives a light tint of the error colour and
    // keeps the text readable.
    tinted.setColor(QPalette::Base, withAlpha(theme.error, 28));
    text->setPalette(tinted);
    text->setMinimumSize(520, 160);
    layout->addWidget(text);
    auto *ok = new QPushButton(l10n->ok(), dialog);
    ok->setObjectName(u"ok"_s);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

QCoro::Task<> BatchJobHistoryDlg::deleteRun(qint64 runId)
{
    // The dialog can be closed while the question or the removal is pending, so self is checked
    // after both waits.
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const MessageBox::Button answer = co_await MessageBox::question(
        this, l10n->confirmDelete(), l10n->batchDeleteRunConfirm(), QMessageBox::Cancel | QMessageBox::Yes);
    // Only Yes deletes; any other answer ends here with the table unchanged.
    if (!self || answer != QMessageBox::Yes)
        co_return;
    // The result is not looked at: the reload that follows shows what the database holds
    // afterwards.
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
    // Only the job's id is passed, not the chosen dates, so the range on screen does not narrow
    // this call. As in loadHistory(), a job without an id is passed as -1.
    co_await BatchJobHistory::deleteAll(m_job.get(BatchJob::id).value_or(-1));
    // Reloads with the range still set, which then leads to the message page if no rows are left.
    if (self)
        co_await loadHistory();
}
