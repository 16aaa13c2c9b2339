/*
 * Joins the folder tree, the path row and the list or thumbnail grid of one explorer tab around a
 * single selected folder. Selections from each of them end in setSelectedFolder, which stores the
 * folder and reports it to the tab's owner, while the callers move the other panes along.
 * Refreshes reach the panes from user commands, from photo syncs and from a process-wide router
 * that offers finished job folders to each live view. Work that outlasts a call, such as
 * coroutines, timers and handlers, holds the view weakly and checks it before use.
 */
#include "view/explorer/ExplorerView.h"

#include "controller/UsageDataCollector.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/SharedDialogs.h"
#include "view/explorer/CreateAliasDialog.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/ExplorerPathField.h"
#include "view/explorer/ExplorerThumbnailView.h"
#include "view/explorer/ExplorerTreeView.h"
#include "view/explorer/ExplorerViewCommands.h"
#include "view/mounts/MountDialog.h"
#include "view/remotes/RemoteAddDialog.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Matches the row's contents: a 30 pixel box between margins of 5 above and below gives 40.
constexpr int pathRowHeight = 40;
// Used both as the handle's width and as the amount applyRatios takes off before it shares out the
// space, so the two stay in step.
constexpr int splitterWidth = 10;
// A first root with this remoteType gives the tab its thumbnail grid, its view mode button and its
// photo sync.
const QString iCloudType = u"lumafold"_s;

// The registry of open views. It is a function static, so it is built on first use, and it holds
// weak pointers, so an entry turns null when its view dies and does not dangle.
QList<QPointer<ExplorerView>> &views()
{
    static QList<QPointer<ExplorerView>> list;
    return list;
}

// Hands each folder that the job monitor publishes to the views on screen, once, and takes it off the
// list a second later whether a view took it or not: a folder no view shows must not stay for ever.
class JobStatusRouter : public QObject
{
public:
    // Called by each view's constructor, but only the first call makes the router. It has no
    // parent and is not deleted, so it keeps listening while no view is open.
    static void ensureWatching()
    {
        static JobStatusRouter *router = nullptr;
        if (!router)
            router = new JobStatusRouter;
    }

private:
    JobStatusRouter()
    {
        // Entries already published when the router starts count as seen and are not handed out;
        // only later additions are.
        m_seen = JobStatusNotifier::instance().state();
        connect(&JobStatusNotifier::instance(), &JobStatusNotifier::changed, this, &JobStatusRouter::onChanged);
    }

    // Finds the new entries by taking the old list away from the current one, copy by copy. Each
    // match uses up one old entry, so with A seen before and A, A, B published now, the first A is
    // matched and the second A and B are fresh. Entries that have gone are simply forgotten.
    void onChanged()
    {
        const QList<JobStatusItem> current = JobStatusNotifier::instance().state();
        QList<JobStatusItem> previous = m_seen;
        QList<JobStatusItem> fresh;
        for (const JobStatusItem &item : current) {
            if (const qsizetype at = previous.indexOf(item); at >= 0)
                previous.removeAt(at);
            else
                fresh << item;
        }
        // Stored before the entries are handed out, so that a change raised while the views reload
        // is compared with this list and does not deliver the same entries again.
        m_seen = current;
        for (const JobStatusItem &item : std::as_const(fresh)) {
            for (ExplorerView *view : ExplorerView::liveViews())
                view->takeJobStatusEntry(item);
            JobStatusNotifier::instance().removePathAfterDelay(item.path);
        }
    }

    QList<JobStatusItem> m_seen;
};

// The bar between tree and content: a small grip turned along the bar.
class SplitterHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // Draws two round-capped strokes, 12 long and 3 apart from centre to centre; with a pen 2 wide
    // that leaves a gap of about 1 between them. A horizontal splitter has its panes side by side,
    // so its bar stands upright and the strokes do too.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppTheme::current().onSurfaceVariant, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = rect().center();
        if (orientation() == Qt::Horizontal) {
            painter.drawLine(QPointF(centre.x() - 1.5, centre.y() - 6), QPointF(centre.x() - 1.5, centre.y() + 6));
            painter.drawLine(QPointF(centre.x() + 1.5, centre.y() - 6), QPointF(centre.x() + 1.5, centre.y() + 6));
        } else {
            painter.drawLine(QPointF(centre.x() - 6, centre.y() - 1.5), QPointF(centre.x() + 6, centre.y() - 1.5));
            painter.drawLine(QPointF(centre.x() - 6, centre.y() + 1.5), QPointF(centre.x() + 6, centre.y() + 1.5));
        }
    }
};

// QSplitter asks createHandle for each bar it needs, so overriding it is what puts the drawn grip
// in place.
class ExplorerSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override { return new SplitterHandle(orientation(), this); }
};

constexpr int kToolTipDelayMs = 1000;

// Shows a button's tooltip only once the pointer has rested on it for a second.
class SlowToolTip : public QObject
{
public:
    // The button is the parent, so this object and its timer go when the button goes and m_button
    // stays valid for as long as the timer can fire.
    explicit SlowToolTip(QToolButton *button)
        : QObject(button)
        , m_button(button)
    {
        m_wait.setSingleShot(true);
        m_wait.setInterval(kToolTipDelayMs);
        connect(&m_wait, &QTimer::timeout, this, [this] {
            // Checked again when the wait ends, since the pointer may no longer be over the
            // button, or the text may have been emptied, as it is for the star on an alias tab.
            if (m_button->underMouse() && !m_button->toolTip().isEmpty())
                QToolTip::showText(QCursor::pos(), m_button->toolTip(), m_button);
        });
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            // Returning true swallows Qt's own tooltip request, which would otherwise show the
            // text at the style's delay.
            return true; // the wait shows it
        case QEvent::Enter:
            m_wait.start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
            m_wait.stop();
            QToolTip::hideText();
            break;
        default:
            break;
        }
        // All other events, including the press that cancels the wait, go on to the button, so
        // clicks and hover effects work as usual.
        return false;
    }

private:
    QToolButton *m_button;
    QTimer m_wait;
};

QToolButton *rowButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    new SlowToolTip(button);
    return button;
}

} // namespace

ICloudViewMode &ICloudViewMode::instance()
{
    static auto *mode = new ICloudViewMode;
    return *mode;
}

// m_listPanels names the panels that show the list. The early return for an unchanged mode keeps a
// panel from being entered twice and keeps changed from being emitted for nothing.
void ICloudViewMode::setThumbnails(int panelIndex, bool thumbnails)
{
    if (thumbnails == this->thumbnails(panelIndex))
        return;
    if (thumbnails)
        m_listPanels.removeAll(panelIndex);
    else
        m_listPanels << panelIndex;
    Q_EMIT changed(panelIndex);
}

// Emits no changed signal, so a view that is already open keeps its current pane until its
// switchContent runs again.
void ICloudViewMode::reset()
{
    m_listPanels.clear();
}

// The order of the steps matters. Root folders and selection come first because the panes are
// given copies of them, the commands must exist before buildBody asks for their handlers, and the
// path row must exist before buildBody, whose switchContent call updates the row's buttons.
ExplorerView::ExplorerView(ExplorerViewConfig config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_layout(m_config.layout)
{
    setObjectName(u"ExplorerView"_s);
    JobStatusRouter::ensureWatching();
    // Clears out entries whose views have died before this one is added.
    views().removeAll(nullptr);
    views() << this;

    initializeRootFolders();
    const RemoteItem &wanted = m_config.selectedRemoteItem;
    // The wanted remote is selected only if it is one of the tab's roots, compared by name and
    // path together. Otherwise the first root is taken, and only a tab without roots falls back to
    // the wanted remote.
    const bool known = std::any_of(
        m_config.rootRemoteItems.cbegin(), m_config.rootRemoteItems.cend(),
        [&wanted](const RemoteItem &root) { return root.remoteName == wanted.remoteName && root.path == wanted.path; });
    if (known)
        m_selectedFolder = explorerrules::buildSelectedFolder(wanted);
    else if (!m_rootFolders.isEmpty())
        m_selectedFolder = m_rootFolders.first();
    else
        m_selectedFolder = explorerrules::buildSelectedFolder(wanted);

    // The commands reach the view only through these functions. Each tests the weak pointer, so a
    // command that finishes after the view has closed gets an empty folder or does nothing.
    ExplorerViewCommands::ViewAccess access;
    QPointer<ExplorerView> self(this);
    access.selectedFolder = [self] { return self ? self->m_selectedFolder : FileItem(); };
    access.rootRemoteItems = [self] { return self ? self->m_config.rootRemoteItems : QList<RemoteItem>(); };
    access.panelIndex = m_config.panelIndex;
    access.reloadRequired = [self](const QString &path) {
        if (self)
            self->reloadShownFolder(path);
    };
    access.selectFolder = [self](const FileItem &folder) {
        if (self)
            self->onFolderSelectedByListView(folder);
    };
    m_commands = new ExplorerViewCommands(std::move(access), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildPathRow();
    column->addWidget(m_pathRow);
    buildBody();
    column->addWidget(m_splitter, 1);

    // Belongs to no layout: it floats above the panes, and showSnackBar places it each time.
    m_snackBar = new QLabel(this);
    m_snackBar->setObjectName(u"explorerSnackBar"_s);
    m_snackBar->setAlignment(Qt::AlignCenter);
    m_snackBar->hide();

    if (isICloudTab()) {
        connect(&ICloudProvider::instance(), &ICloudProvider::syncProgressChanged, this,
                [this] { reloadShownFolder(m_selectedFolder.Path); });
    }
    // The mode is kept per panel and the signal goes to every view, so each view picks out its own
    // panel index. Tabs without a grid have nothing to switch.
    connect(&ICloudViewMode::instance(), &ICloudViewMode::changed, this, [this](int panelIndex) {
        if (panelIndex == m_config.panelIndex && isICloudTab())
            switchContent();
    });
    // Without a settings controller the tab keeps the layout its config gave it.
    if (SettingsController::hasInstance()) {
        connect(&SettingsController::instance(), &SettingsController::settingChanged, this, [this](SettingKey key) {
            if (key == SettingKey::explorerViewLayout)
                setLayoutMode(SettingsController::instance().state().explorerViewLayout);
        });
    }
    updateTexts();
    updateButtons();

    // Put off until the event loop runs, so that the owner's callback is not entered from within
    // this constructor. With this as the context object, the call is dropped if the view is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_config.panelIndex != 0 && m_config.onSelectedItemChanged)
            m_config.onSelectedItemChanged(m_selectedFolder);
        if (isICloudTab())
            syncICloudAndReload(true);
    });
}

ExplorerView::~ExplorerView()
{
    // The weak pointer still points here while this destructor runs, so the entry has to be
    // removed by its address.
    views().removeAll(this);
    views().removeAll(nullptr);
}

// Returns a snapshot, so the loop over it is not disturbed when a view registers or leaves the
// registry meanwhile. The raw pointers are meant for use at once, not for keeping.
QList<ExplorerView *> ExplorerView::liveViews()
{
    QList<ExplorerView *> live;
    for (const QPointer<ExplorerView> &view : std::as_const(views())) {
        if (view)
            live << view.data();
    }
    return live;
}

// The first root alone decides the kind of tab, here and in the two tests below; a tab without
// roots is of none of these kinds.
bool ExplorerView::isLocalTab() const
{
    return !m_config.rootRemoteItems.isEmpty() && m_config.rootRemoteItems.first().isLocal;
}

bool ExplorerView::isAliasTab() const
{
    return !m_config.rootRemoteItems.isEmpty() && m_config.rootRemoteItems.first().remoteType == u"alias"_s;
}

bool ExplorerView::isICloudTab() const
{
    return !m_config.rootRemoteItems.isEmpty() && m_config.rootRemoteItems.first().remoteType == iCloudType;
}

bool ExplorerView::showsThumbnails() const
{
    return isICloudTab() && ICloudViewMode::instance().thumbnails(m_config.panelIndex);
}

void ExplorerView::initializeRootFolders()
{
    m_rootFolders.clear();
    for (const RemoteItem &root : std::as_const(m_config.rootRemoteItems))
        m_rootFolders << explorerrules::buildRootFolder(root);
    // The tree takes new roots only when this number differs from the one it has, so each change
    // to m_rootFolders must raise it.
    ++m_rootVersion;
}

void ExplorerView::buildPathRow()
{
    m_pathRow = new QWidget(this);
    m_pathRow->setObjectName(u"explorerPathRow"_s);
    m_pathRow->setFixedHeight(pathRowHeight);
    m_pathRow->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_pathRow);
    row->setContentsMargins(0, 5, 8, 5);
    row->setSpacing(0);

    auto *box = new QFrame(m_pathRow);
    box->setObjectName(u"explorerPathBox"_s);
    box->setFixedHeight(30);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 0, 8, 0);
    boxRow->setSpacing(4);
    m_remoteLabel = new QLabel(box);
    m_remoteLabel->setObjectName(u"explorerRemoteLabel"_s);
    QFont bold = m_remoteLabel->font();
    bold.setBold(true);
    m_remoteLabel->setFont(bold);
    boxRow->addWidget(m_remoteLabel);
    m_chevron = new QLabel(box);
    m_chevron->setFixedSize(16, 16);
    boxRow->addWidget(m_chevron);
    QPointer<ExplorerView> self(this);
    ExplorerPathField::Access access;
    // The field asks for the folder each time it needs it and keeps no copy, so it follows the
    // selection without being told.
    access.selectedFolder = [self] { return self ? self->m_selectedFolder : FileItem(); };
    access.submit = [self](const QString &text) {
        if (!self)
            return;
        // A path entered hands the keyboard on: the field would keep Ctrl+C and Ctrl+V for itself.
        self->focusContent();
        self->handlePathChange(text);
    };
    m_pathField = new ExplorerPathField(std::move(access), box);
    m_pathField->setPathText(m_selectedFolder.Path);
    boxRow->addWidget(m_pathField, 1);
    boxRow->addSpacing(10);
    m_aliasStar = rowButton(u"aliasStarButton"_s, box);
    m_aliasStar->setFixedSize(24, 24);
    connect(m_aliasStar, &QToolButton::clicked, this, &ExplorerView::onAliasStar);
    boxRow->addWidget(m_aliasStar);
    row->addSpacing(8);
    row->addWidget(box, 1);
    row->addSpacing(8);

    m_viewMode = rowButton(u"viewModeButton"_s, m_pathRow);
    connect(m_viewMode, &QToolButton::clicked, this, &ExplorerView::onViewMode);
    row->addWidget(m_viewMode);
    m_mount = rowButton(u"mountButton"_s, m_pathRow);
    connect(m_mount, &QToolButton::clicked, this, &ExplorerView::onMount);
    row->addWidget(m_mount);
    m_editRemote = rowButton(u"editRemoteButton"_s, m_pathRow);
    connect(m_editRemote, &QToolButton::clicked, this, &ExplorerView::onEditRemote);
    row->addWidget(m_editRemote);
    m_reload = rowButton(u"reloadButton"_s, m_pathRow);
    connect(m_reload, &QToolButton::clicked, this, &ExplorerView::onReload);
    row->addWidget(m_reload);
}

void ExplorerView::buildBody()
{
    m_splitter = new ExplorerSplitter(m_layout == ExplorerViewLayout::horizontal ? Qt::Horizontal : Qt::Vertical, this);
    m_splitter->setObjectName(u"explorerSplitter"_s);
    m_splitter->setHandleWidth(splitterWidth);
    m_splitter->setChildrenCollapsible(true);

    // Tree and list each get a copy of the shared handlers with their own onFolderSelected. The
    // tree's version leaves the tree alone, since it already stands on the folder; the list's
    // version also makes the tree follow.
    ExplorerHandlers handlers = m_commands->handlers();
    QPointer<ExplorerView> self(this);

    ExplorerTreeConfig tree;
    tree.rootRemoteItems = m_config.rootRemoteItems;
    tree.rootFolders = m_rootFolders;
    tree.selectedFolder = m_selectedFolder;
    tree.rootVersion = m_rootVersion;
    tree.panelIndex = m_config.panelIndex;
    tree.handlers = handlers;
    tree.handlers.onFolderSelected = [self](const FileItem &folder) {
        if (self)
            self->onFolderSelectedByTreeView(folder);
    };
    m_tree = new ExplorerTreeView(std::move(tree), m_splitter);
    m_tree->setObjectName(u"explorerTree"_s);
    m_tree->setMinimumSize(0, 0);
    m_tree->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_splitter->addWidget(m_tree);

    m_contentHost = new QWidget(m_splitter);
    // The panes take the share of the width the ratios give them, not what their content would like:
    // a list's columns would otherwise squeeze the tree to a sliver on the first start.
    m_contentHost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_contentStack = new QStackedLayout(m_contentHost);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    ExplorerListConfig list;
    list.rootRemoteItems = m_config.rootRemoteItems;
    list.selectedRemoteItem = m_config.selectedRemoteItem;
    list.selectedFolder = m_selectedFolder;
    list.panelIndex = m_config.panelIndex;
    list.tabIndex = m_config.tabIndex;
    list.handlers = handlers;
    list.handlers.onFolderSelected = [self](const FileItem &folder) {
        if (self)
            self->onFolderSelectedByListView(folder);
    };
    m_list = new ExplorerListView(std::move(list), m_contentHost);
    m_list->setObjectName(u"explorerList"_s);
    m_contentStack->addWidget(m_list);
    // Only this kind of tab has a grid. Elsewhere m_grid stays null, so each use of it needs a
    // test. The grid gets just the four shared handlers named here besides its own selection; the
    // rest stay unset.
    if (isICloudTab()) {
        ExplorerThumbnailConfig grid;
        grid.selectedRemoteItem = m_config.selectedRemoteItem;
        grid.selectedFolder = m_selectedFolder;
        grid.panelIndex = m_config.panelIndex;
        grid.handlers.onFolderSelected = [self](const FileItem &folder) {
            if (self)
                self->onFolderSelectedByListView(folder);
        };
        grid.handlers.onDelete = handlers.onDelete;
        grid.handlers.onPaste = handlers.onPaste;
        grid.handlers.onReload = handlers.onReload;
        grid.handlers.onDrop = handlers.onDrop;
        m_grid = new ExplorerThumbnailView(std::move(grid), m_contentHost);
        m_grid->setObjectName(u"explorerThumbnails"_s);
        m_contentStack->addWidget(m_grid);
    }
    m_splitter->addWidget(m_contentHost);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 7);
    // QSplitter emits this for a moved handle and not for setSizes, so the ratios record what the
    // user dragged and are not worn down by the rounding in applyRatios. Sizes of 250 and 750 give
    // 0.25 and 0.75.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        const double extent = double(sizes.value(0) + sizes.value(1));
        if (extent <= 0)
            return;
        m_treeRatio = sizes.value(0) / extent;
        m_contentRatio = sizes.value(1) / extent;
    });
    switchContent();
    applyRatios();
}

// Shares the length along the splitter's direction, less the handle, by the stored ratios. With
// 0.25 and 0.75, a width of 810 leaves 800 to share, so the tree gets 200 and the content 600.
void ExplorerView::applyRatios()
{
    const int extent = m_layout == ExplorerViewLayout::horizontal ? m_splitter->width() : m_splitter->height();
    const int usable = std::max(extent - splitterWidth, 0);
    if (usable <= 0) {
        // There is no room to share yet, as before the first layout. QSplitter spreads sizes in
        // proportion, so 250 and 750 still convey the ratio.
        m_splitter->setSizes({ int(m_treeRatio * 1000), int(m_contentRatio * 1000) });
        return;
    }
    m_splitter->setSizes({ int(usable * m_treeRatio), int(usable * m_contentRatio) });
}

void ExplorerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before buildBody has made the splitter.
    if (m_splitter)
        applyRatios();
}

void ExplorerView::setLayoutMode(ExplorerViewLayout layout)
{
    if (layout == m_layout)
        return;
    // Must be set before applyRatios, which reads it to choose between width and height.
    m_layout = layout;
    m_splitter->setOrientation(layout == ExplorerViewLayout::horizontal ? Qt::Horizontal : Qt::Vertical);
    applyRatios();
}

// Falls back to the list whenever there is no grid. The buttons are updated too, because the view
// mode button shows the mode a press would bring.
void ExplorerView::switchContent()
{
    if (m_grid && showsThumbnails())
        m_contentStack->setCurrentWidget(m_grid);
    else
        m_contentStack->setCurrentWidget(m_list);
    updateButtons();
}

// Sets everything that depends on language or theme. It runs once at the end of construction and
// again from changeEvent; the palette is set on the row, a child, so this does not send the view
// another palette change.
void ExplorerView::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    QPalette rowPalette = m_pathRow->palette();
    rowPalette.setColor(QPalette::Window, theme.surface);
    m_pathRow->setPalette(rowPalette);
    // A folder without a remote shows its own name in the remote's place.
    m_remoteLabel->setText(m_selectedFolder.Remote.value_or(m_selectedFolder.Name));
    m_chevron->setPixmap(AppIcons::pixmap(u"chevron_right"_s, 16, theme.icon, devicePixelRatioF()));
    m_mount->setIcon(AppIcons::icon(u"drive_add"_s, theme.icon));
    m_mount->setToolTip(isAliasTab() ? texts->cannotMountAliasRemote() : texts->mount());
    m_editRemote->setIcon(AppIcons::icon(u"settings"_s, theme.icon));
    m_editRemote->setToolTip(texts->editRemote());
    m_reload->setIcon(AppIcons::icon(u"refresh"_s, theme.icon));
    m_reload->setToolTip(texts->reload());
    updateButtons();
}

// Also runs on each selection, since the star on an alias tab depends on the selected folder. The
// test of m_aliasStar covers calls made before the path row is built.
void ExplorerView::updateButtons()
{
    if (!m_aliasStar)
        return;
    const AppLocalizations *texts = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    if (isAliasTab()) {
        const bool filled = m_selectedFolder.Remote.has_value();
        // Shown in its colour although it takes no press.
        const QPixmap star
            = AppIcons::pixmap(filled ? u"star"_s : u"star_border"_s, 20, theme.secondary, devicePixelRatioF());
        QIcon icon(star);
        icon.addPixmap(star, QIcon::Disabled);
        m_aliasStar->setIcon(icon);
        m_aliasStar->setToolTip(QString());
        m_aliasStar->setEnabled(false);
    } else {
        m_aliasStar->setIcon(AppIcons::icon(u"star_border"_s, theme.icon));
        m_aliasStar->setToolTip(texts->createAsAlias());
        m_aliasStar->setEnabled(true);
    }
    m_viewMode->setVisible(isICloudTab());
    const bool thumbnails = showsThumbnails();
    m_viewMode->setIcon(AppIcons::icon(thumbnails ? u"view_list"_s : u"grid_view"_s, theme.icon));
    m_viewMode->setToolTip(thumbnails ? texts->listView() : texts->thumbnailView());
    // A local tab hides mounting and editing altogether. An alias tab keeps the mount button in
    // sight but disabled, and its tooltip from updateTexts gives the reason.
    m_mount->setVisible(!isLocalTab());
    m_mount->setEnabled(!isAliasTab());
    m_editRemote->setVisible(!isLocalTab());
}

void ExplorerView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        updateTexts();
}

// Stores and announces the selection but moves no pane; callers do that. The member is set first
// because updateButtons, and whatever the callback asks of the view, read it.
void ExplorerView::setSelectedFolder(const FileItem &folder)
{
    m_selectedFolder = folder;
    m_remoteLabel->setText(m_selectedFolder.Remote.value_or(m_selectedFolder.Name));
    updateButtons();
    if (m_config.onSelectedItemChanged)
        m_config.onSelectedItemChanged(folder);
}

// The hidden pane gets the folder as well, so switching between list and grid stays on the same
// folder.
void ExplorerView::showContentFolder(const FileItem &folder)
{
    m_list->setFolder(folder);
    if (m_grid)
        m_grid->setFolder(folder);
}

void ExplorerView::onFolderSelectedByTreeView(const FileItem &folder)
{
    m_pathField->closePopup();
    m_pathField->setPathText(folder.Path);
    setSelectedFolder(folder);
    showContentFolder(folder);
}

void ExplorerView::onFolderSelectedByListView(const FileItem &folder)
{
    onFolderSelectedByTreeView(folder);
    m_tree->folderSelected(folder);
}

// Runs up to the first wait at once and then goes on by itself, so callers may drop the returned
// task. The text is taken by value because a reference could outlive the caller's string.
QCoro::Task<> ExplorerView::handlePathChange(QString text)
{
    m_pathField->closePopup();
    if (text.isEmpty() || text == m_selectedFolder.Path)
        co_return;
    QPointer<ExplorerView> self(this);
    // Puts the shown folder's path back on the next turn of the event loop, once the field has
    // finished handling its own input. The path is read at that moment, so a selection made in
    // between is respected.
    auto restorePath = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_pathField->setPathText(self->m_selectedFolder.Path);
        });
    };
    // Without a remote there is nothing to ask about the path, so the text is put back without a
    // message.
    if (!m_selectedFolder.Remote) {
        restorePath();
        co_return;
    }
    const QString path = explorerrules::submittedPath(text);
    const std::optional<FileItem> folder = co_await API::checkFolderExists(*m_selectedFolder.Remote, path);
    // The tab may have been closed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    if (!folder) {
        restorePath();
        showSnackBar(AppLocalizations::of(this)->folderNotFound(), 2000, true);
        co_return;
    }
    // The answer is completed before use: it is marked as a directory, and if it names no remote
    // item it takes the one of the current selection.
    FileItem found = *folder;
    found.IsDir = true;
    if (!found.remoteItem)
        found.remoteItem = m_selectedFolder.remoteItem;
    // The path from the answer replaces what was typed, so the field shows the remote's own form
    // of it.
    m_pathField->setPathText(found.Path);
    m_pathField->setCursorPosition(int(found.Path.size()));
    setSelectedFolder(found);
    m_tree->folderSelected(found);
    showContentFolder(found);
}

// Marks the path in the tree and in the pane on screen, then tells listeners, with true because
// the content was marked too.
void ExplorerView::reloadShownFolder(const QString &path)
{
    m_tree->reloadRequired(path);
    if (m_grid && showsThumbnails())
        m_grid->reloadRequired(path);
    else
        m_list->reloadRequired(path);
    Q_EMIT reloadRequested(path, true);
}

// Returns false when the entry lies outside this view's remote. Otherwise the tree is marked at
// the shown folder, while the content is marked only if the entry's path concerns that folder; the
// signal carries that difference. Several views may take the same entry.
bool ExplorerView::takeJobStatusEntry(const JobStatusItem &entry)
{
    const FsAndPath parts = getFsAndPath(entry.path);
    if (!explorerrules::jobEntryMatchesView(parts.fs, isLocalTab(), m_selectedFolder))
        return false;
    const QString shown = m_selectedFolder.Path;
    m_tree->reloadRequired(shown);
    const bool content = explorerrules::jobEntryReloadsContent(parts.path, shown);
    if (content) {
        if (m_grid && showsThumbnails())
            m_grid->reloadRequired(shown);
        else
            m_list->reloadRequired(shown);
    }
    Q_EMIT reloadRequested(shown, content);
    return true;
}

void ExplorerView::focusContent()
{
    // The cast gives both branches a common type, as grid and list are different widget classes.
    QWidget *content = m_grid && showsThumbnails() ? static_cast<QWidget *>(m_grid) : m_list;
    if (content)
        content->setFocus(Qt::OtherFocusReason);
}

void ExplorerView::onTabActivated()
{
    if (isICloudTab() && SettingsController::hasInstance()
        && SettingsController::instance().state().icloudAutoSyncOnTabActivation)
        syncICloudAndReload(false);
}

// Reloads only when the sync reports success. The folder is read after the wait, so the reload
// goes to the one shown by then, not the one shown at the start.
QCoro::Task<> ExplorerView::syncICloudAndReload(bool)
{
    QPointer<ExplorerView> self(this);
    const bool synced = co_await ICloudProvider::instance().incrementalSyncICloudPhotos();
    if (synced && self)
        reloadShownFolder(m_selectedFolder.Path);
}

// Adding a volume that is already a root does nothing, so repeated notices leave no duplicates and
// cause no tree update.
void ExplorerView::addLocalVolume(const RemoteItem &item)
{
    const bool present = std::any_of(m_rootFolders.cbegin(), m_rootFolders.cend(), [&item](const FileItem &root) {
        return root.Remote == item.remoteName && root.Path == item.path;
    });
    if (present)
        return;
    m_rootFolders << explorerrules::buildRootFolder(item);
    ++m_rootVersion;
    m_tree->setRoots(m_rootFolders, m_rootVersion);
}

void ExplorerView::removeLocalVolume(const RemoteItem &item)
{
    // The slash keeps neighbours apart: with a volume at /mnt/usb, /mnt/usb/music is on it but
    // /mnt/usb2 is not.
    const bool onVolume = m_selectedFolder.Remote == item.remoteName
        && (m_selectedFolder.Path == item.path || m_selectedFolder.Path.startsWith(item.path + u'/'));
    const qsizetype removed = m_rootFolders.removeIf(
        [&item](const FileItem &root) { return root.Remote == item.remoteName && root.Path == item.path; });
    if (removed == 0)
        return;
    // The selection moves only if it was on the removed volume and another root remains. The tree
    // gets its new roots first, so that it no longer offers the volume when the first root is
    // selected.
    const bool moveSelection = onVolume && !m_rootFolders.isEmpty();
    ++m_rootVersion;
    m_tree->setRoots(m_rootFolders, m_rootVersion);
    if (moveSelection) {
        onFolderSelectedByTreeView(m_rootFolders.first());
        m_tree->scrollToTop();
    }
}

void ExplorerView::showSnackBar(const QString &text, int durationMs, bool error)
{
    const AppTheme &theme = AppTheme::current();
    const QColor ground = error ? theme.error : theme.inverseSurface;
    const QColor ink = error ? theme.onPrimary : theme.onInverseSurface;
    m_snackBar->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 4px; padding: 8px 16px; }"_s.arg(
        ground.name(), ink.name()));
    m_snackBar->setText(text);
    m_snackBar->adjustSize();
    // Centred, 16 above the bottom edge: in a view of 800 by 600, a label of 200 by 40 goes to
    // 300, 544. A view too low for it puts the label at the top, not above it.
    m_snackBar->move((width() - m_snackBar->width()) / 2, std::max(0, height() - m_snackBar->height() - 16));
    m_snackBar->show();
    m_snackBar->raise();
    QPointer<QLabel> bar(m_snackBar);
    QTimer::singleShot(durationMs, m_snackBar, [bar, text] {
        // A different message may have replaced this one meanwhile; it is then left for its own
        // timer to hide.
        if (bar && bar->text() == text)
            bar->hide();
    });
}

void ExplorerView::onAliasStar()
{
    if (isAliasTab())
        return;
    UsageDataCollector::instance().logEvent(u"click_show_create_alias"_s);
    showCreateAliasDialog(explorerrules::suggestedAliasName(m_selectedFolder, isLocalTab()));
}

// Does nothing while m_aliasDialog is set, so a second press opens no second dialog. open()
// returns at once and the name arrives later, hence the weak pointer in the callback.
void ExplorerView::showCreateAliasDialog(const QString &suggestedName)
{
    if (m_aliasDialog)
        return;
    QPointer<ExplorerView> self(this);
    auto *dialog = new CreateAliasDialog(
        suggestedName, m_selectedFolder,
        [self](const QString &name) {
            if (self && self->m_config.openRemoteTab)
                self->m_config.openRemoteTab(name);
        },
        this);
    m_aliasDialog = dialog;
    dialog->open();
}

void ExplorerView::onMount()
{
    UsageDataCollector::instance().logEvent(u"click_mount"_s);
    MountDialog::showNewMount(this, panelIndex());
}

void ExplorerView::onEditRemote()
{
    UsageDataCollector::instance().logEvent(u"click_edit_remote"_s);
    const QString remote = m_selectedFolder.Remote.value_or(QString());
    // A folder without a remote name has nothing to edit.
    if (remote.isEmpty())
        return;
    RemoteAddDialog::openOver(this, { std::nullopt, remote, {} });
}

void ExplorerView::onReload()
{
    m_pathField->closePopup();
    UsageDataCollector::instance().logEvent(u"click_reload"_s);
    // The commands' own reload comes first; marking the panes directly is the fallback when they
    // provide none.
    ExplorerHandlers handlers = m_commands->handlers();
    if (handlers.onReload)
        handlers.onReload(this, m_selectedFolder);
    else
        reloadShownFolder(m_selectedFolder.Path);
}

// Changes only the shared mode. The panes switch through its changed signal, which also reaches
// other views with the same panel index.
void ExplorerView::onViewMode()
{
    ICloudViewMode &mode = ICloudViewMode::instance();
    mode.setThumbnails(m_config.panelIndex, !mode.thumbnails(m_config.panelIndex));
}
