/*
 * Shows the run history of several jobs, one tab and one table for each, with a single date range
 * shared by all the tables. Job, tab, table and stack page with the same index belong together,
 * and tab changes and deletion rely on that. The date fields and quick buttons store the two ends
 * and finish in updateTabs, which widens them to whole days and publishes them through the shared
 * notifier. Deleting asks first, removes the runs of the job selected at that moment and then
 * publishes an empty range.
 */
#include "view/jobmanager/JobHistoryDlg.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DatePickerField.h"
#include "view/components/DialogSeam.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SharedDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// An end of the range as the From and To fields show it: the locale's short date.
QString historyRangeText(const QDateTime &date)
{
    return QLocale().toString(date.date(), QLocale::ShortFormat);
}

} // namespace

// The list is moved into m_jobs, so the body must read the member and not the emptied parameter.
// The notifier is created in the initialiser list because each table built below is handed it.
JobHistoryDlg::JobHistoryDlg(QList<Job> jobs, int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_jobs(std::move(jobs))
    , m_selectedTab(initialTab)
    , m_range(new DateRangeNotifier(this))
{
    setObjectName(u"JobHistoryDlg"_s);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(u"historyTabs"_s);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_stack = new QStackedWidget(this);
    // 1100 wide, less on a screen without the room (the tables scroll sideways).
    m_stack->setMinimumSize(std::min(1100, dialogRoom(parent).width() - 2 * CustomDialog::horizontalPadding - 24), 400);
    // Tab, table and stack page are added in the same pass, which keeps their indexes equal.
    // Adding one without the others would make selectTab show, and deleteAll clear, the wrong job.
    for (const Job &job : m_jobs) {
        const QString text = tabText(job);
        const int index = m_tabBar->addTab(text);
        m_tabBar->setTabToolTip(index, text);
        // A remote that is not in the list gets no icon; its tab then has only the text.
        if (const std::optional<RemoteItem> remote = FetchRemoteList::instance().getRemoteItem(tabRemoteName(job))) {
            const QString picture = RemoteIcons::iconPath(remote->remoteName, remote->remoteType, remote->isLocal,
                                                          remote->provider.value_or(QString()));
            m_tabBar->setTabIcon(index, QIcon(QPixmap::fromImage(RemoteIconImage::image(picture, 20))));
        }
        auto *table = new JobHistoryTable(job, m_range, m_stack);
        m_tables.append(table);
        m_stack->addWidget(table);
    }
    // Without jobs the stack holds this one message page and m_tables stays empty, so selectTab
    // ignores whatever index it gets.
    if (m_jobs.isEmpty()) {
        auto *empty = new QLabel(AppLocalizations::of(this)->notConnectedToAnyRemote(), m_stack);
        empty->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(empty);
    }
    // Brings a tab number from outside into range: with three jobs 5 becomes 2 and -1 becomes 0.
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in
    // order.
    m_selectedTab = std::clamp(initialTab, 0, std::max<int>(0, int(m_jobs.size()) - 1));
    m_tabBar->setCurrentIndex(m_selectedTab);
    m_stack->setCurrentIndex(m_selectedTab);
    // Connected only now, because QTabBar already reports a change when its first tab is added, at
    // which time the tables are not complete.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);

    auto *actions = new QHBoxLayout();
    // The From and To fields open a calendar; a picked date is an end of the range, as the quick buttons
    // set them, and the range comes into force once both ends are chosen.
    const auto dateField = [&](const QString &name, const QString &label, std::function<void(QDate)> onPicked) {
        auto *field = new DatePickerField(std::move(onPicked), u"MM/dd/yyyy"_s, this);
        field->setObjectName(name);
        // Empty, the field names its end, as a label does; the hint would not fit beside it in every
        // language, so it comes with the name as the tooltip.
        field->setPlaceholderText(label);
        field->setToolTip(label + u" · "_s + l10n->selectDate());
        field->setFixedWidth(150);
        actions->addWidget(field);
        return field;
    };
    // Midnight is only a provisional time for both ends. updateTabs later puts the From date at
    // 00:00:00 and the To date at 23:59:59.
    m_fromText
        = dateField(u"fromDate"_s, l10n->from(), [this](QDate date) { setFromDate(QDateTime(date, QTime(0, 0))); });
    m_toText = dateField(u"toDate"_s, l10n->to(), [this](QDate date) { setToDate(QDateTime(date, QTime(0, 0))); });
    // The click handler captures range by value, as it runs long after this lambda's parameters
    // are gone.
    const auto quick = [&](const QString &name, const QString &text, QuickRange range) {
        auto *button = new CustomFilledButton(text, [this, range] { chooseQuickRange(range); });
        button->setObjectName(name);
        actions->addWidget(button);
    };
    quick(u"today"_s, l10n->today(), QuickRange::today);
    quick(u"yesterday"_s, l10n->yesterday(), QuickRange::yesterday);
    quick(u"lastWeek"_s, l10n->lastWeek(), QuickRange::lastWeek);
    quick(u"lastMonth"_s, l10n->lastMonth(), QuickRange::lastMonth);
    actions->addSpacing(20);
    // The click handler cannot wait, so the deletion runs on as a coroutine and nothing follows
    // its end here.
    auto *deleteAllButton
        = new CustomFilledButton(l10n->deleteAll(), [this] { QCoro::connect(deleteAll(), this, [] {}); });
    deleteAllButton->setObjectName(u"deleteAll"_s);
    actions->addWidget(deleteAllButton);
    // window() is the dialog around this widget; closing just the widget would leave an empty
    // frame open.
    auto *close = new CustomFilledButton(l10n->close(), [this] { window()->close(); });
    close->setObjectName(u"close"_s);
    actions->addWidget(close);
    layout->addLayout(actions);
}

// WA_DeleteOnClose makes the dialog delete itself, so the caller has nothing to free. How it was
// closed makes no difference, and the answer is dropped.
void JobHistoryDlg::showDialog(QWidget *context, QList<Job> jobs, int initialTab)
{
    CustomDialog *dialog = makeDialog(context, std::move(jobs), initialTab);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::connect(dialogseam::openAndWait(dialog), dialog, [](bool) {});
}

CustomDialog *JobHistoryDlg::makeDialog(QWidget *context, QList<Job> jobs, int initialTab)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    // Read before the list is moved into the content below, after which jobs must not be used. An
    // empty list or a first job without a title gives an empty name.
    const QString name = jobs.isEmpty() ? QString() : jobs.first().get(Job::title).value_or(QString());
    auto *content = new JobHistoryDlg(std::move(jobs), initialTab);
    auto *titleRow = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(CustomDialog::titleLabel(l10n->historyOfJobName(name), titleRow), 1);
    auto *close = new QToolButton(titleRow);
    close->setObjectName(u"closeButton"_s);
    close->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().icon));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    titleLayout->addWidget(close, 0, Qt::AlignTop);
    // The dialog is parented to the top-level window and not to the context widget itself; without
    // a context it has no parent.
    auto *dialog = new CustomDialog(titleRow, content, {}, std::nullopt, context ? context->window() : nullptr);
    dialog->setObjectName(u"jobHistoryDialog"_s);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    dismissOnOutsideClick(dialog);
    return dialog;
}

// Gives the name as stored in the job, or an empty string when there is none. tabText and the tab
// icon use it as the key for looking up the remote.
QString JobHistoryDlg::tabRemoteName(const Job &job)
{
    const bool source = job.typeCode() == JobTypeCode::delete_;
    return (source ? job.get(Job::srcRemote) : job.get(Job::dstRemote)).value_or(QString());
}

// Prefers the name from the remote list and falls back to the stored one when the remote is not
// found there. A remote "backup" with path "docs/a" gives "backup:docs/a"; an absent path leaves
// "backup:".
QString JobHistoryDlg::tabText(const Job &job)
{
    const bool source = job.typeCode() == JobTypeCode::delete_;
    const QString remote = tabRemoteName(job);
    const QString path = (source ? job.get(Job::srcPath) : job.get(Job::dstPath)).value_or(QString());
    const std::optional<RemoteItem> item = FetchRemoteList::instance().getRemoteItem(remote);
    return (item ? item->remoteName : remote) + u":"_s + path;
}

// Serves both the tab bar's signal and direct calls. Setting the bar to the index it already has
// emits nothing, so the signal does not loop back. Indexes without a table are ignored, including
// the -1 an empty bar reports.
void JobHistoryDlg::selectTab(int index)
{
    if (index < 0 || index >= m_tables.size())
        return;
    m_selectedTab = index;
    m_tabBar->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
}

// Sets one end only. Until the other end is chosen too, updateTabs publishes nothing and the
// tables keep their range.
void JobHistoryDlg::setFromDate(const QDateTime &date)
{
    m_fromText->setText(historyRangeText(date));
    m_fromDate = date;
    updateTabs();
}

void JobHistoryDlg::setToDate(const QDateTime &date)
{
    m_toText->setText(historyRangeText(date));
    m_toDate = date;
    updateTabs();
}

// The ranges count back from now and are not calendar weeks or months: 604800 seconds are 7 days
// and 2592000 are 30. As updateTabs widens both ends to whole days, the last week chosen at noon
// on 15 June covers 8 June 00:00:00 to 15 June 23:59:59, which touches eight dates.
void JobHistoryDlg::chooseQuickRange(QuickRange range)
{
    // Converted to local time because the date part is taken later, and near midnight the UTC date
    // can be a different day.
    const QDateTime now = Clock::instance().now().toLocalTime();
    QDateTime from = now;
    QDateTime to = now;
    switch (range) {
    case QuickRange::today:
        break;
    case QuickRange::yesterday:
        from = to = now.addSecs(-24 * 3600);
        break;
    case QuickRange::lastWeek:
        from = now.addSecs(-604800);
        break;
    case QuickRange::lastMonth:
        from = now.addSecs(-2592000);
        break;
    }
    // Both ends are replaced before the one updateTabs call. Going through setFromDate and
    // setToDate would publish in between a range with one new and one old end.
    m_fromText->setText(historyRangeText(from));
    m_toText->setText(historyRangeText(to));
    m_fromDate = from;
    m_toDate = to;
    updateTabs();
}

// Both ends must be set before anything is published. Widening an end that already covers its
// whole day changes nothing, so repeated calls are harmless.
void JobHistoryDlg::updateTabs()
{
    if (!m_fromDate || !m_toDate)
        return;
    m_fromDate = QDateTime(m_fromDate->date(), QTime(0, 0, 0));
    m_toDate = QDateTime(m_toDate->date(), QTime(23, 59, 59));
    m_range->setValue(DateRange { m_fromDate, m_toDate });
}

QCoro::Task<> JobHistoryDlg::deleteAll()
{
    UsageDataCollector::instance().logEvent(u"click_delete_all_history"_s);
    // Without jobs there is nothing to ask about.
    if (m_selectedTab < 0 || m_selectedTab >= m_jobs.size())
        co_return;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // Copied before the question opens: the selected tab could change during the wait, and the job
    // deleted must be the one named in the question.
    const Job job = m_jobs.at(m_selectedTab);
    QPointer<JobHistoryDlg> self(this);
    // A click beside the question answers as Cancel does: nothing is deleted.
    const QStringList choiceButtons1 { l10n->cancel(), l10n->delete_() };
    const int answer = co_await showQuestionDialog(this, l10n->confirmDelete(), l10n->deleteAllHistory(tabText(job)),
                                                   choiceButtons1, std::nullopt, 0);
    // The answer is an index into choiceButtons1, so 1 is Delete; reordering that list would
    // change what this test means. The window may also have been destroyed while the question was
    // open.
    if (!self || answer != 1)
        co_return;
    // A job without an id has no runs to look up, so the deletion is skipped and just the range is
    // reset.
    if (const std::optional<qint64> id = job.get(Job::id))
        co_await History::deleteAll(*id);
    // Checked again, as the deletion was a second wait. The empty range has neither end and so
    // holds back no run.
    if (self)
        m_range->setValue(DateRange {});
}
