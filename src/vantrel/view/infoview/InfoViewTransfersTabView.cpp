#include "view/infoview/InfoViewTransfersTabView.h"

#include "controller/jobs/JobService.h"
#include "model/JobGroupInfo.h"

#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/API.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppTheme.h"
#include "view/components/MessageBox.h"
#include "view/infoview/TransferRowDelegate.h"
#include "view/infoview/TransferTableModel.h"
#include "view/infoview/TransferTexts.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <iterator>
#include <numeric>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The widths the columns have at least; a column whose title needs more (German, Japanese) is as wide as that.
// The status cell's words and Retry link need its 162 px in every language.
constexpr int columnWidths[] = { 50, 80, 80, 80, 162, 110, 80, 70, 80, 70 };
// The room the job, its source and its destination share when the table is wider than all columns' least
// widths, in these parts: the paths take more than the name.
constexpr int transferTextColumns[]
    = { TransferTableModel::jobColumn, TransferTableModel::sourceColumn, TransferTableModel::destinationColumn };
constexpr int transferTextShares[] = { 170, 210, 210 };

// The table repaints only the changed cells it shows. Qt's item views repaint the whole viewport for any
// change of more than one cell, and the monitor changes the rows of every job each second, most of them
// scrolled away or beneath another job: four live jobs would repaint the whole table four times a second.
// The rows have one height and nothing to edit, so the base class's remaining work (row heights, editors)
// is moot; with an assistive tool active the base class still runs, for its notifications.
class TransferTreeView : public QTreeView
{
public:
    using QTreeView::QTreeView;

    void doItemsLayout() override
    {
        m_layoutPending = false;
        QTreeView::doItemsLayout();
    }
    void reset() override
    {
        expectLayout();
        QTreeView::reset();
    }

protected:
    // Rows added or removed among shown rows lay the table out again and repaint it all, once the loop
    // comes round.
    void rowsInserted(const QModelIndex &parent, int start, int end) override
    {
        if (!parent.isValid() || isExpanded(parent))
            expectLayout();
        QTreeView::rowsInserted(parent, start, end);
    }
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        expectLayout();
        QTreeView::rowsAboutToBeRemoved(parent, start, end);
    }

    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        if (QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid()
            || topLeft.parent() != bottomRight.parent()) {
            QTreeView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        // A layout to come repaints everything; asking where the rows lie now would lay out at once.
        if (!isVisible() || m_layoutPending)
            return;
        const QRect first = visualRect(topLeft.siblingAtColumn(0));
        const QRect last = visualRect(bottomRight.siblingAtColumn(0));
        if (first.isEmpty() || last.isEmpty()) {
            // Rows that are not laid out yet (a collapsed job): the next layout paints them.
            QTreeView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        // Only the changed columns: a running job changes its figures, not its name or paths.
        int left = viewport()->width();
        int right = 0;
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            if (isColumnHidden(column))
                continue;
            const int x = columnViewportPosition(column);
            left = std::min(left, x);
            right = std::max(right, x + columnWidth(column));
        }
        if (right <= left)
            return;
        const QRect rows
            = QRect(left, first.top(), right - left, last.bottom() - first.top() + 1).intersected(viewport()->rect());
        if (!rows.isEmpty())
            viewport()->update(rows);
    }

private:
    // Until the loop comes round: a layout that Qt does another way (expanding rows) does not pass
    // through doItemsLayout(), and changed rows must not wait for one that never comes.
    void expectLayout()
    {
        if (m_layoutPending)
            return;
        m_layoutPending = true;
        QTimer::singleShot(0, this, [this] { m_layoutPending = false; });
    }

    bool m_layoutPending = false;
};

} // namespace

InfoViewTransfersTabView::InfoViewTransfersTabView(OpenSourceAndDestination onOpenSourceAndDestination,
                                                   ShowSnackBar showSnackBar, QWidget *parent)
    : QWidget(parent)
    , m_onOpenSourceAndDestination(std::move(onOpenSourceAndDestination))
    , m_showSnackBar(std::move(showSnackBar))
    , m_model(new TransferTableModel(this))
    , m_delegate(new TransferRowDelegate(m_model, this))
    , m_table(new TransferTreeView(this))
    , m_noJobs(new QLabel(this))
    , m_stack(new QStackedLayout(this))
    , m_refreshPause(this)
{
    setObjectName(u"transfersTab"_s);
    m_noJobs->setObjectName(u"noJobs"_s);
    m_noJobs->setAlignment(Qt::AlignCenter);
    m_table->setObjectName(u"transferTable"_s);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_delegate->prepare(m_table->font(), m_table->devicePixelRatioF());
    m_table->setRootIsDecorated(false);
    m_table->setItemsExpandable(false);
    m_table->setIndentation(0);
    m_table->setUniformRowHeights(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setMouseTracking(true);
    m_table->viewport()->installEventFilter(this);
    m_table->header()->setStretchLastSection(false);
    m_table->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->header()->setDefaultAlignment(Qt::AlignCenter);
    m_table->header()->setFixedHeight(32);
    m_table->header()->setSectionsClickable(false);
    m_stack->addWidget(m_noJobs);
    m_stack->addWidget(m_table);

    // Files of a job show beneath it: every job row stays open in the tree; the model decides which
    // file rows exist.
    connect(m_model, &QAbstractItemModel::modelReset, m_table, &QTreeView::expandAll);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &under, int first, int last) {
        if (!under.isValid()) {
            for (int row = first; row <= last; ++row)
                m_table->setExpanded(m_model->index(row, 0), true);
        } else {
            m_table->setExpanded(under, true);
        }
    });

    CoreTransferredNotifier &transferred = CoreTransferredNotifier::instance();
    m_refreshPause.setObjectName(u"transferRefreshPause"_s);
    m_refreshPause.setSingleShot(true);
    m_refreshPause.setInterval(refreshIntervalMs);
    connect(&m_refreshPause, &QTimer::timeout, this, [this] {
        if (!m_pendingGroups.isEmpty()) {
            refreshPendingGroups();
            m_refreshPause.start();
        }
    });
    connect(&transferred, &CoreTransferredNotifier::groupChanged, this, &InfoViewTransfersTabView::onGroupChanged);
    connect(&transferred, &CoreTransferredNotifier::listReset, this, &InfoViewTransfersTabView::rebuild);
    connect(&TransfersFilterNotifier::instance(), &TransfersFilterNotifier::changed, this,
            &InfoViewTransfersTabView::rebuild);
    retranslate();
    applyThemeColours();
    rebuild();
}

void InfoViewTransfersTabView::onGroupChanged(const QString &key)
{
    m_pendingGroups.insert(key);
    if (m_refreshPause.isActive())
        return;
    refreshPendingGroups();
    m_refreshPause.start();
}

void InfoViewTransfersTabView::refreshPendingGroups()
{
    const QSet<QString> keys = std::exchange(m_pendingGroups, {});
    for (const QString &key : keys)
        m_model->refreshGroup(key);
    updateShown();
}

void InfoViewTransfersTabView::rebuild()
{
    // The whole list is read again: changes of single groups waiting are in it.
    m_pendingGroups.clear();
    m_model->setFilter(TransfersFilterNotifier::instance().state());
    m_model->refreshAll();
    updateShown();
}

void InfoViewTransfersTabView::updateShown()
{
    const bool empty = CoreTransferredNotifier::instance().state().isEmpty();
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_noJobs) : m_table);
}

void InfoViewTransfersTabView::retranslate()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_noJobs->setText(texts->noJobs());
    m_model->setHeaderTitles({ QString(), texts->job(), texts->source(), texts->destination(), texts->status(),
                               texts->progress(), texts->percentage(), texts->timeLeft(), texts->speed(), QString() });
    fitColumns();
}

void InfoViewTransfersTabView::fitColumns()
{
    // The header's size hint of a section is its title in the header's font with the style's margins.
    // Every column fits the table's width, the figures at the right included; what the columns need beyond
    // that goes to the name and the paths, which elide. Only a table narrower than all least widths scrolls.
    QHeaderView *header = m_table->header();
    int widths[TransferTableModel::columnCount_];
    int total = 0;
    // The speed column holds the widest speed a row shows, in the rows' 12 px font inside the cell's insets.
    QFont figures = m_table->font();
    figures.setPixelSize(12);
    const int widestSpeed
        = QFontMetrics(figures).horizontalAdvance(FileSizeFormatter::transferSpeed(1023.99 * 1048576.0)) + 2 * 6 + 2;
    for (int column = 0; column < TransferTableModel::columnCount_; ++column) {
        widths[column] = std::max(columnWidths[column], header->sectionSizeHint(column));
        if (column == TransferTableModel::speedColumn)
            widths[column] = std::max(widths[column], widestSpeed);
        total += widths[column];
    }
    const int spare = m_table->viewport()->width() - total;
    if (spare > 0) {
        const int shares = std::accumulate(std::begin(transferTextShares), std::end(transferTextShares), 0);
        int given = 0;
        for (std::size_t i = 0; i < std::size(transferTextColumns); ++i) {
            const int more
                = i + 1 == std::size(transferTextColumns) ? spare - given : spare * transferTextShares[i] / shares;
            widths[transferTextColumns[i]] += more;
            given += more;
        }
    }
    for (int column = 0; column < TransferTableModel::columnCount_; ++column)
        m_table->setColumnWidth(column, widths[column]);
}

void InfoViewTransfersTabView::applyThemeColours()
{
    // The space beside and below the rows has the theme's surface, in a dark theme too.
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, AppTheme::current().surface);
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    m_table->setPalette(palette);
    // The viewport paints that space; under the application's style sheet it need not follow the table.
    m_table->viewport()->setPalette(palette);
}

void InfoViewTransfersTabView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Each language's theme has its own font, with titles of other widths.
    if (event->type() == QEvent::FontChange)
        fitColumns();
    // The theme in force is replaced before its palette reaches the widgets, and the table's viewport takes the
    // table's colours only while the new palette is handed on.
    if (event->type() == QEvent::PaletteChange)
        applyThemeColours();
    QWidget::changeEvent(event);
}

bool InfoViewTransfersTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        fitColumns();
        break;
    case QEvent::MouseMove: {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_table->indexAt(position);
        m_delegate->setHoveredRow(index);
        m_table->viewport()->setCursor(index.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_table->viewport()->update();
        break;
    }
    case QEvent::Leave:
        m_delegate->setHoveredRow({});
        m_table->viewport()->update();
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint position = mouse->position().toPoint();
            onClicked(m_table->indexAt(position), position);
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        const QModelIndex index = m_table->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (const TransferJob *row = m_model->rowAt(index))
            onRowDoubleTap(*row);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void InfoViewTransfersTabView::onClicked(const QModelIndex &index, const QPoint &position)
{
    const TransferJob *found = m_model->rowAt(index);
    const TransferJobStatusInfo *status = m_model->statusAt(index);
    if (!found || !status)
        return;
    const TransferJob row = *found;
    switch (index.column()) {
    case TransferTableModel::expandColumn:
        if (!row.isChild)
            toggleExpand(row);
        break;
    case TransferTableModel::cancelColumn:
        if (!row.isChild && !row.isFinish)
            QCoro::connect(showTransferCancellationDialog(transferJobKey(row)), this, [] {});
        break;
    case TransferTableModel::statusColumn: {
        const QRect cell = m_table->visualRect(index);
        const bool failed = status->status == TransferJobStatus::failed;
        if (failed && !row.isChild && TransferRowDelegate::retryLinkRect(cell, m_table->font()).contains(position)) {
            QCoro::connect(retryJob(row), this, [] {});
            break;
        }
        if ((failed || status->status == TransferJobStatus::canceled)
            && TransferRowDelegate::statusBoxRect(cell).contains(position))
            showErrorSheet(transferStatusText(AppLocalizations::of(this), *status),
                           transferStatusExplainText(AppLocalizations::of(this), *status), row.getSrcRemotePath());
        break;
    }
    default:
        break;
    }
}

void InfoViewTransfersTabView::toggleExpand(const TransferJob &row)
{
    const QString key = transferJobKey(row);
    // The statistics belong to the run that goes on under the group: a group of an earlier run leaves them
    // alone.
    if (const JobGroupInfoPtr group = transferJobGroup(row); group && group->run())
        CoreStatsNotifier::instance().toggleExpand(*group->run());
    CoreTransferredNotifier::instance().toggleExpand(key);
    // The user's own action shows at once.
    refreshPendingGroups();
}

QCoro::Task<> InfoViewTransfersTabView::showTransferCancellationDialog(QString jobGroupId)
{
    QPointer<InfoViewTransfersTabView> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QStringList buttons { texts->cancel(), texts->proceed() };
    const int choice = co_await MessageBox::choice(this, texts->warning(), texts->cancellingJobMsg(), buttons, 0);
    if (choice != 1)
        co_return;
    // The group's own run is cancelled, on its own connection. Not awaited: the row turns "Canceled" once the
    // monitor sees the job end; a failed stop request is written to the application log.
    QCoro::connect(JobService::cancel(JobGroupManager::instance().getJobGroupInfo(jobGroupId)),
                   &CoreTransferredNotifier::instance(), [](bool) {});
    if (self)
        self->m_model->refreshGroup(jobGroupId);
}

QCoro::Task<> InfoViewTransfersTabView::retryJob(TransferJob row)
{
    QPointer<InfoViewTransfersTabView> self(this);
    const JobGroupInfoPtr group = transferJobGroup(row);
    if (!group) {
        m_showSnackBar(AppLocalizations::of(this)->error(), 2000);
        co_return;
    }
    const FileOperation::RetryAnswer answer = co_await retryJobGroup(ViewRef(this), group);
    if (!self)
        co_return;
    if (answer.started)
        self->m_showSnackBar(AppLocalizations::of(self)->jobRetryStarted(), 2000);
    else if (!answer.declined.isEmpty())
        self->m_showSnackBar(answer.declined, 5000);
    else
        self->m_showSnackBar(AppLocalizations::of(self)->transferRestartFailed(), 3000);
}

void InfoViewTransfersTabView::onRowDoubleTap(const TransferJob &row)
{
    if (row.isChild)
        return;
    const JobGroupInfoPtr group = transferJobGroup(row);
    if (group && m_onOpenSourceAndDestination)
        m_onOpenSourceAndDestination(group->srcRemote, group->dstRemote);
}

void InfoViewTransfersTabView::showErrorSheet(const QString &message, const QString &details, const QString &file)
{
    if (m_errorSheet)
        m_errorSheet->deleteLater();
    QWidget *host = window();
    const AppTheme &theme = AppTheme::current();
    auto *sheet = new QFrame(host);
    m_errorSheet = sheet;
    sheet->setObjectName(u"errorSheet"_s);
    sheet->setFrameShape(QFrame::StyledPanel);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, theme.surface);
    palette.setColor(QPalette::WindowText, theme.onSurface);
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(sheet);
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *title = new QLabel(texts->errorDetails(), sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette errorPalette = title->palette();
    errorPalette.setColor(QPalette::WindowText, theme.error);
    title->setPalette(errorPalette);
    layout->addWidget(title);
    const QString text = u"Message: "_s + message + u"\nDetails: "_s + details + u"\nFile: "_s + file + u'\n';
    auto *body = new QLabel(text.trimmed(), sheet);
    body->setObjectName(u"errorSheetText"_s);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(texts->copyErrorText(), sheet);
    copy->setObjectName(u"copyErrorButton"_s);
    copy->setFixedSize(110, 34);
    auto *close = new QPushButton(texts->close(), sheet);
    close->setObjectName(u"closeErrorButton"_s);
    close->setFixedSize(80, 34);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QPointer<QFrame> guard(sheet);
    connect(copy, &QPushButton::clicked, this, [this, guard, text] {
        QGuiApplication::clipboard()->setText(text);
        if (guard)
            guard->deleteLater();
        m_showSnackBar(AppLocalizations::of(this)->errorTextCopied(), 1000);
    });
    connect(close, &QPushButton::clicked, sheet, &QObject::deleteLater);
    const int width = std::min(host->width() - 20, 560);
    sheet->setFixedWidth(std::max(width, 200));
    sheet->adjustSize();
    sheet->move((host->width() - sheet->width()) / 2, host->height() - sheet->height() - 10);
    sheet->show();
    sheet->raise();
}
