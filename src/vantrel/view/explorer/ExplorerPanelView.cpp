/*
 * Runs one explorer panel: a strip of tabs above a stack of their views, or a grid of remote cards
 * while no tab is open. m_tabs and m_selectedTabIndex hold the state; the strip is made anew from
 * them, so a change to either is followed by rebuildStrip() and showSelected(). At start the first
 * panel adds its local disk tab, then loadTabs() restores the stored ones, and saveTabs() writes
 * them back after changes. Work that waits for an answer can outlive the panel or a reset, so it
 * checks a QPointer, and where needed m_resetGeneration, when it resumes.
 */
#include "view/explorer/ExplorerPanelView.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomTabItem.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SharedDialogs.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/ExplorerView.h"
#include "view/explorer/LocalDiskRoots.h"
#include "view/explorer/MountedVolumes.h"
#include "view/mounts/MountDialog.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemotePanel.h"
#include "view/shell/MainPage.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QSettings>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSyncTurnMs = 3000;
// The room around the remote cards of an empty panel.
constexpr int explorerPanelCardAreaMargin = 9;

// Marks the menu entry that opens the new remote dialog. It is compared in code and not shown, as
// the entry's label comes from the translations.
const QString newRemoteValue = u"New Remote"_s;

QIcon remoteIcon(const RemoteItem &item, int size)
{
    const QString path
        = RemoteIcons::iconPath(item.remoteName, item.remoteType, item.isLocal, item.provider.value_or(QString()));
    return QIcon(QPixmap::fromImage(RemoteIconImage::image(path, size)));
}

// The "+" button: reloads the remote list when the pointer comes near, so that its menu is current.
class AddTabButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QToolButton::enterEvent(event);
        FetchRemoteList::instance().fetchAllRemoteDetails();
    }
};

} // namespace

ExplorerPanelView::ExplorerPanelView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(u"ExplorerPanelView"_s);
    // Puts the panel under its index, which is how panel() finds it for the calls that work across
    // panels.
    ExplorerPanel::place(m_options.panelIndex, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new QWidget(this);
    m_strip->setObjectName(u"explorerTabStrip"_s);
    m_strip->setFixedHeight(explorerrules::tabStripHeight);
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(0);
    column->addWidget(m_strip);
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_stack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body, 1);

    // The icon of an iCloud Photos tab turns while the library's batches reach the cache: one turn in 3 s,
    // until 3 s after the last batch.
    m_syncTurn = new QVariantAnimation(this);
    m_syncTurn->setStartValue(0.0);
    m_syncTurn->setEndValue(360.0);
    m_syncTurn->setDuration(kSyncTurnMs);
    // The turn has no end of its own; the quiet timer below stops it.
    m_syncTurn->setLoopCount(-1);
    connect(m_syncTurn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { turnICloudTabIcons(value.toReal()); });
    m_syncQuiet = new QTimer(this);
    m_syncQuiet->setSingleShot(true);
    m_syncQuiet->setInterval(kSyncTurnMs);
    connect(m_syncQuiet, &QTimer::timeout, this, [this] {
        // Stopping leaves the icons at the angle of the last step, so they are set upright by
        // hand.
        m_syncTurn->stop();
        turnICloudTabIcons(0);
    });
    connect(&ICloudProvider::instance(), &ICloudProvider::syncProgressChanged, this, [this] {
        if (m_syncTurn->state() != QAbstractAnimation::Running)
            m_syncTurn->start();
        // Starting a running single-shot timer begins its interval again, so the 3 seconds count
        // from the latest batch and not from the first.
        m_syncQuiet->start();
    });

    m_addButton = new AddTabButton(m_strip);
    m_addButton->setObjectName(u"addTabButton"_s);
    m_addButton->setFixedSize(explorerrules::addButtonWidth, explorerrules::tabStripHeight);
    m_addButton->setAutoRaise(true);
    m_addButton->setIconSize(QSize(15, 15));
    auto *menu = new QMenu(m_addButton);
    menu->setObjectName(u"addTabMenu"_s);
    // The entries are made each time the menu opens, so they follow the current remote list and
    // language without having to be kept up to date in between.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const auto &[value, label] : menuEntries()) {
            // An empty value stands for a divider, as menuEntries() builds it.
            if (value.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(label);
            if (value != newRemoteValue) {
                if (const std::optional<RemoteItem> item = FetchRemoteList::instance().getRemoteItem(value))
                    action->setIcon(remoteIcon(*item, 25));
            }
            connect(action, &QAction::triggered, this, [this, value] { handleMenuSelection(value); });
        }
    });
    connect(m_addButton, &QToolButton::clicked, this,
            [this, menu] { menu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height()))); });

    // The marker is a child of the strip but not in its layout. It can therefore lie over the tabs
    // at any place, and rebuildStrip(), which clears the layout, leaves it alone.
    m_dropMarker = new QWidget(m_strip);
    m_dropMarker->setObjectName(u"tabDropMarker"_s);
    m_dropMarker->setAutoFillBackground(true);
    m_dropMarker->hide();
    // The button takes drops like a tab. Its "tabIndex" is the tab count, so a tab dropped on it
    // goes to the end.
    m_addButton->setAcceptDrops(true);
    m_addButton->installEventFilter(this);

    m_emptyView = new QWidget(body);
    m_emptyView->setObjectName(u"explorerRemoteCards"_s);
    m_stack->addWidget(m_emptyView);
    // Cards are on show only while the panel has no tabs. With tabs open the change can wait,
    // since showSelected() builds the cards again when the last tab goes.
    connect(&FetchRemoteList::instance(), &FetchRemoteList::changed, this, [this] {
        if (m_tabs.isEmpty())
            rebuildEmptyView();
    });
    // These calls use the animation, the "+" button, the marker and the empty view, so they have
    // to come after all of those are made.
    rebuildStrip();
    rebuildEmptyView();
    showSelected();

    // Starting waits for the event loop, which lets the creator of the panel connect to started()
    // before it can be emitted.
    if (m_options.startAutomatically) {
        QPointer<ExplorerPanelView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->start();
        });
    }
}

ExplorerPanelView::~ExplorerPanelView() = default;

ExplorerPanelView *ExplorerPanelView::panel(int panelIndex)
{
    // Gives null when the index holds no panel or one of another class, so callers test the
    // result.
    return dynamic_cast<ExplorerPanelView *>(ExplorerPanel::at(panelIndex));
}

void ExplorerPanelView::openRemoteInPanels(const QString &remoteName)
{
    // A tab that already shows the remote is preferred, the first panel's before the second's.
    // Without one, the remote opens in the last active panel.
    for (int i = 0; i < 2; ++i) {
        if (ExplorerPanelView *shown = panel(i); shown && shown->isRemoteTabOpen(remoteName)) {
            shown->selectOrAddTabUsingRemoteName(remoteName);
            return;
        }
    }
    if (ExplorerPanelView *last = panel(ExplorerPanel::activeCount() - 1))
        last->addTab(remoteName);
}

void ExplorerPanelView::openSourceAndDestination(const QString &source, const QString &destination)
{
    // Both panels are brought up before panel(1) is asked for, so that the right one can be found.
    // An empty name below leaves its panel as it is.
    if (MainPage *page = MainPage::instance())
        page->showBothPanels();
    if (!source.isEmpty()) {
        if (ExplorerPanelView *left = panel(0))
            left->selectOrAddTabUsingRemoteName(source);
    }
    if (!destination.isEmpty()) {
        if (ExplorerPanelView *right = panel(1))
            right->selectOrAddTabUsingRemoteName(destination);
    }
}

QString ExplorerPanelView::tabMimeType()
{
    return u"application/x-vantrel-explorer-tab"_s;
}

void ExplorerPanelView::moveTabBetweenPanels(const TabDragData &data, int targetPanel, int targetIndex)
{
    // Both ends are looked up before anything changes, so a missing target does not cost the
    // source its tab.
    ExplorerPanelView *source = panel(data.panelIndex);
    ExplorerPanelView *target = panel(targetPanel);
    if (!source || !target)
        return;
    // Neither step stores anything by itself; both lists are written below, once the tab has left
    // one and joined the other. Root items and label are what travels. The target makes a new view
    // that starts at the first root, and the old view goes with the source's tab.
    source->removeTabByIndex(data.tabIndex, false);
    target->addTabWithRootItems(data.content.rootItems, targetIndex, data.content.tabLabel);
    source->saveTabs();
    target->saveTabs();
}

bool ExplorerPanelView::dropTab(const TabDragData &dragged, int index)
{
    if (dragged.panelIndex == m_options.panelIndex) {
        // A tab dropped on itself is refused, in line with the drag-move handling in
        // eventFilter().
        if (dragged.tabIndex == index)
            return false;
        // The drop counts as taken even where reorderTab() decides to leave the order as it is.
        reorderTab(dragged.tabIndex, index);
        return true;
    }
    if (m_options.onMoveTabBetweenPanels)
        m_options.onMoveTabBetweenPanels(dragged, index);
    else
        moveTabBetweenPanels(dragged, m_options.panelIndex, index);
    return true;
}

namespace {

// Reads the "panel:tab" text that eventFilter() puts on a drag, such as "0:2" for the first
// panel's third tab. The text holds just the two indexes, and the tab's content is read from the
// live panel. Both are therefore checked against the tabs of this moment, and a tab that is gone
// gives none.
std::optional<TabDragData> tabDragData(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(ExplorerPanelView::tabMimeType()))
        return std::nullopt;
    const QStringList parts = QString::fromLatin1(mime->data(ExplorerPanelView::tabMimeType())).split(u':');
    bool panelOk = false;
    bool tabOk = false;
    // value() gives an empty string for a missing part, and toInt() then reports failure through
    // the flag.
    const int panelIndex = parts.value(0).toInt(&panelOk);
    const int tabIndex = parts.value(1).toInt(&tabOk);
    ExplorerPanelView *source = ExplorerPanelView::panel(panelIndex);
    if (!panelOk || !tabOk || !source || tabIndex < 0 || tabIndex >= source->tabCount())
        return std::nullopt;
    return TabDragData { source->tab(tabIndex), panelIndex, tabIndex };
}

} // namespace

bool ExplorerPanelView::eventFilter(QObject *watched, QEvent *event)
{
    auto *item = qobject_cast<QWidget *>(watched);
    // The filter acts on direct children of the strip that carry a "tabIndex", which means the
    // tabs and the "+" button. Anything else passes through unchanged.
    if (!item || item->parentWidget() != m_strip || !item->property("tabIndex").isValid())
        return QWidget::eventFilter(watched, event);
    const int index = item->property("tabIndex").toInt();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press is noted and passed on, so the tab still gets its click. The position is in
        // the item's own coordinates, like the one of the move it is compared with.
        m_pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        // A small slip of the pointer during a click must not start a drag, so the left button has
        // to be held over the platform's drag distance. The "+" button accepts drops but cannot be
        // dragged.
        if (item == m_addButton || !(move->buttons() & Qt::LeftButton)
            || (move->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
            break;
        auto *mime = new QMimeData;
        mime->setData(tabMimeType(),
                      QString(QString::number(m_options.panelIndex) + u':' + QString::number(index)).toLatin1());
        auto *drag = new QDrag(item);
        drag->setMimeData(mime);
        // The picture is taken before the placeholder covers the tab, or the drag would show the
        // empty box.
        drag->setPixmap(item->grab());
        // While it is dragged, the tab's place is an empty box tinted with the primary colour.
        const QColor base = m_strip->palette().color(QPalette::Window);
        const QColor primary = AppTheme::current().primary;
        // Each channel is 70 % background and 30 % primary: a background of 1.0 with a primary of
        // 0.0 gives 0.7.
        const QColor tint = QColor::fromRgbF(base.redF() * 0.7f + primary.redF() * 0.3f,
                                             base.greenF() * 0.7f + primary.greenF() * 0.3f,
                                             base.blueF() * 0.7f + primary.blueF() * 0.3f);
        // exec() below runs its own event loop, in which a drop can rebuild the strip. If the tab
        // item is deleted there, the placeholder goes with it as its child. The QPointer is then
        // null and deleting it does nothing, where a plain pointer would dangle.
        QPointer<QWidget> placeholder = new QWidget(item);
        placeholder->setObjectName(u"tabDragPlaceholder"_s);
        placeholder->setAttribute(Qt::WA_StyledBackground);
        placeholder->setStyleSheet(
            u"#tabDragPlaceholder { background: %1; border-top-left-radius: 8px; border-top-right-radius: 8px; }"_s.arg(
                tint.name()));
        placeholder->setGeometry(item->rect());
        placeholder->show();
        drag->exec(Qt::MoveAction);
        delete placeholder.data();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const std::optional<TabDragData> dragged = tabDragData(drag->mimeData());
        if (!dragged || (dragged->panelIndex == m_options.panelIndex && dragged->tabIndex == index)) {
            drag->ignore();
            m_dropMarker->hide();
            return true;
        }
        drag->acceptProposedAction();
        // The marker stands at the left edge of the item under the pointer, because a dropped tab
        // goes in before that item.
        m_dropMarker->setGeometry(item->x(), 0, 2, m_strip->height());
        m_dropMarker->show();
        m_dropMarker->raise();
        return true;
    }
    case QEvent::DragLeave:
        m_dropMarker->hide();
        return true;
    case QEvent::Drop: {
        // Qt sends no leave event after a drop, so the marker has to be hidden here as well.
        m_dropMarker->hide();
        auto *drop = static_cast<QDropEvent *>(event);
        const std::optional<TabDragData> dropped = tabDragData(drop->mimeData());
        if (dropped && dropTab(*dropped, index))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the panel's tabs up in order: the first panel waits for its local disk tab, then the
// stored tabs follow. started() is emitted even when nothing could be restored, as long as the
// panel still exists.
QCoro::Task<> ExplorerPanelView::start()
{
    QPointer<ExplorerPanelView> self(this);
    if (m_options.panelIndex == 0)
        co_await addLocalDiskTab();
    // The panel may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    co_await loadTabs();
    if (self)
        Q_EMIT started();
}

ExplorerView *ExplorerPanelView::tabView(int index) const
{
    // The view can be null for a valid index too, since the tab holds it by a guarded pointer.
    return index >= 0 && index < m_tabs.size() ? m_tabs.at(index).view.data() : nullptr;
}

QString ExplorerPanelView::tabsKey() const
{
    return Global::panelTabsKey(m_options.panelIndex);
}

void ExplorerPanelView::addTab(const QString &remoteName, const QString &provider, const QString &remoteType, bool save)
{
    RemoteItem item;
    // What the remote list knows wins over the arguments. Type and provider are used when the list
    // lacks the name, and they then give the tab its icon.
    if (const std::optional<RemoteItem> known = FetchRemoteList::instance().getRemoteItem(remoteName)) {
        item = *known;
    } else {
        item = RemoteItem(remoteName, remoteType);
        if (!provider.isEmpty())
            item.provider = provider;
    }
    UsageDataCollector::instance().logEvent(u"open_remote_add_tab"_s,
                                            QVariantMap { { u"type"_s, remoteType }, { u"provider"_s, provider } });
    addTabWithRootItems({ item });
    // loadTabs() passes false here. A save after each restored tab would overwrite the stored list
    // with the part restored so far.
    if (save)
        saveTabs();
}

// Adds a tab for the given roots, selects it and gives it the keyboard. It stores nothing; callers
// that want the tab kept call saveTabs() afterwards.
void ExplorerPanelView::addTabWithRootItems(const QList<RemoteItem> &rootItems, std::optional<int> atIndex,
                                            const QString &tabLabel)
{
    // The label, the icon and the view all read the first root, so a tab without roots must not
    // come into being.
    if (rootItems.isEmpty())
        return;
    const AppLocalizations *texts = AppLocalizations::of(this);
    QList<RemoteItem> roots = rootItems;
    for (RemoteItem &root : roots) {
        // A display name that came with the root stays, such as that of a tab moved over from the
        // other panel.
        if (root.displayName)
            continue;
        root.displayName = root.isLocal ? explorerrules::localRootName(*texts, root.remoteName) : root.remoteName;
    }
    Tab tab;
    tab.content.tabLabel = tabLabel.isEmpty() ? roots.first().remoteName : tabLabel;
    tab.content.panelIndex = m_options.panelIndex;
    tab.content.rootItems = roots;
    const int count = int(m_tabs.size());
    // A missing or impossible index means the end. An index equal to the count is valid and means
    // the same.
    const int index = atIndex && *atIndex >= 0 && *atIndex <= count ? *atIndex : count;
    // The tab goes in before its view is made, because makeView() reads the roots from m_tabs at
    // this index.
    m_tabs.insert(index, tab);
    m_tabs[index].view = makeView(index);
    m_selectedTabIndex = index;
    rebuildStrip();
    showSelected();
    // The new tab's list takes the keyboard (the path field would otherwise get it, as the first field of
    // the page, and keep Ctrl+C and Ctrl+V for itself).
    if (ExplorerView *view = m_tabs.at(index).view)
        view->focusContent();
}

// Builds the view for the tab at index inside a frame of its own and puts the frame on the stack.
// The view's parent stays that frame: the methods that show or drop a tab reach the frame through
// view->parentWidget(), and deleting the frame deletes the view.
ExplorerView *ExplorerPanelView::makeView(int index)
{
    const Tab &tab = m_tabs.at(index);
    ExplorerViewConfig config;
    // The layout setting is read once for each view, and without a settings controller the view is
    // laid out horizontally.
    config.layout = SettingsController::hasInstance() ? SettingsController::instance().state().explorerViewLayout
                                                      : ExplorerViewLayout::horizontal;
    config.rootRemoteItems = tab.content.rootItems;
    // A view opens at the item of the tab's last selected folder if there is one, else at the
    // first root. A newly inserted tab has no selected folder yet.
    config.selectedRemoteItem = tab.hasSelectedFolder && tab.selectedFolder.remoteItem ? *tab.selectedFolder.remoteItem
                                                                                       : tab.content.rootItems.first();
    config.panelIndex = m_options.panelIndex;
    config.tabIndex = index;
    QPointer<ExplorerPanelView> self(this);
    auto *frame = new QFrame(m_stack->parentWidget());
    frame->setObjectName(u"explorerTabFrame"_s);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    // The callback has to know its view, which does not exist until the config has been handed
    // over. The shared holder is filled in right after the view is constructed.
    auto holder = std::make_shared<QPointer<ExplorerView>>();
    config.onSelectedItemChanged = [self, holder](const FileItem &folder) {
        if (!self)
            return;
        // The tab is found by its view and not by an index, which would be out of date after a tab
        // is moved or closed. While the constructor runs, the holder and the view of a tab just
        // inserted are both null, so a selection reported that early still reaches the new tab.
        for (Tab &entry : self->m_tabs) {
            if (entry.view == *holder) {
                entry.selectedFolder = folder;
                entry.hasSelectedFolder = true;
            }
        }
    };
    config.openRemoteTab = [self](const QString &name) {
        if (self)
            self->addTab(name);
    };
    auto *view = new ExplorerView(std::move(config), frame);
    *holder = view;
    frameLayout->addWidget(view);
    m_stack->addWidget(frame);
    return view;
}

void ExplorerPanelView::showSelected()
{
    if (m_tabs.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyView);
        rebuildEmptyView();
        return;
    }
    // The clamp keeps the lookup within the tabs whatever the selected index holds.
    const int index = std::clamp(m_selectedTabIndex, 0, int(m_tabs.size()) - 1);
    if (ExplorerView *view = m_tabs.at(index).view)
        m_stack->setCurrentWidget(view->parentWidget());
}

// Throws the tab items away and makes new ones from m_tabs, which gives each its current index,
// width and colours. The "+" button is taken out and put back, as it owns the menu and the
// connections made in the constructor.
void ExplorerPanelView::rebuildStrip()
{
    while (QLayoutItem *item = m_stripRow->takeAt(0)) {
        // An item may be removed while one of its own events is still being handled, as with a
        // drop that moves a tab, so it is deleted later and not at once. The layout item is
        // different: takeAt() hands it over and it has to be deleted here.
        if (QWidget *widget = item->widget(); widget && widget != m_addButton)
            widget->deleteLater();
        delete item;
    }
    const int count = int(m_tabs.size());
    // A panel that has not been given a size yet is reckoned as 600 wide; resizeEvent() corrects
    // this later.
    const double width = explorerrules::tabWidth(count, this->width() > 0 ? this->width() : 600);
    for (int i = 0; i < count; ++i) {
        const Tab &tab = m_tabs.at(i);
        CustomTabItem::Options options;
        options.label = tab.content.tabLabel;
        options.index = i;
        options.selectedIndex = m_selectedTabIndex;
        options.selected = i == m_selectedTabIndex;
        // The local tab at the front of the first panel gets no close button, matching the refusal
        // in removeTabByIndex().
        options.closable = !(m_options.panelIndex == 0 && i == 0 && tab.content.isLocal());
        options.width = int(width);
        options.icon = remoteIcon(tab.content.rootItems.first(), 24);
        QPointer<ExplorerPanelView> self(this);
        // Selecting rebuilds the strip and drops the very item whose handler is running, so the
        // work waits until the handler has returned. Closing below waits for the same reason.
        options.onTap = [self, i] {
            if (self)
                QTimer::singleShot(0, self, [self, i] { self->selectTab(i); });
        };
        options.onClose = [self, i] {
            if (self)
                QTimer::singleShot(0, self, [self, i] { self->removeTabByIndex(i); });
        };
        auto *item = new CustomTabItem(options, m_strip);
        item->setObjectName(u"explorerTab_"_s + QString::number(i));
        item->setToolTip(tab.content.tabLabel);
        item->setProperty("tabIndex", i);
        item->setAcceptDrops(true);
        item->installEventFilter(this);
        // An item made in the middle of a turn takes over the current angle, so that its icon does
        // not jump upright until the next step.
        if (m_syncTurn->state() == QAbstractAnimation::Running && isICloudTab(tab.content))
            item->setIconTurn(m_syncTurn->currentValue().toReal());
        m_stripRow->addWidget(item);
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_addButton->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().icon));
    m_addButton->setToolTip(texts->newRemote());
    // One past the last tab: a drop on the button is a drop before this index, which puts the tab
    // at the end.
    m_addButton->setProperty("tabIndex", count);
    // The colour is set on each rebuild because changeEvent() comes here when the palette changes.
    QPalette marker = m_dropMarker->palette();
    marker.setColor(QPalette::Window, AppTheme::current().primary);
    m_dropMarker->setPalette(marker);
    m_stripRow->addWidget(m_addButton);
    m_stripRow->addStretch(1);
}

// Fills the empty panel anew according to the remote list: a busy bar while it loads, a message
// when it failed, one large button when there are no remotes, else the cards.
void ExplorerPanelView::rebuildEmptyView()
{
    // The old cards and grid are about to go, so nothing may point at them any longer. Setting the
    // column count to 0 makes placeRemoteCards() lay out the new cards even if their number of
    // columns is the same as before.
    m_remoteCards.clear();
    m_cardGrid = nullptr;
    m_cardColumns = 0;
    // A widget accepts a new layout only after its old one is gone, so the layout is deleted at
    // once. That does not delete the widgets it managed, which follow below.
    delete m_emptyView->layout();
    const QList<QWidget *> children = m_emptyView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->deleteLater();
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *outer = new QVBoxLayout(m_emptyView);
    outer->setAlignment(Qt::AlignCenter);
    const RemoteListState state = FetchRemoteList::instance().state();
    if (state == RemoteListState::initial || state == RemoteListState::loading) {
        auto *busy = new QProgressBar(m_emptyView);
        // A range from 0 to 0 makes Qt show a moving busy bar without a percentage.
        busy->setRange(0, 0);
        busy->setFixedWidth(120);
        outer->addWidget(busy, 0, Qt::AlignCenter);
        return;
    }
    if (state == RemoteListState::error) {
        auto *label = new QLabel(texts->failedToLoadRemoteList(), m_emptyView);
        label->setObjectName(u"remoteListError"_s);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, AppTheme::current().error);
        label->setPalette(palette);
        outer->addWidget(label, 0, Qt::AlignCenter);
        return;
    }
    const QList<RemoteItem> remotes = FetchRemoteList::instance().remoteItemList();
    if (remotes.isEmpty()) {
        auto *add = new QToolButton(m_emptyView);
        add->setObjectName(u"addYourStorage"_s);
        add->setText(texts->clickToAddYourStorage());
        add->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        add->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().icon));
        add->setIconSize(QSize(160, 160));
        QFont font = add->font();
        font.setPointSize(20);
        font.setBold(true);
        add->setFont(font);
        connect(add, &QToolButton::clicked, this, [this] { handleMenuSelection(newRemoteValue); });
        outer->addWidget(add, 0, Qt::AlignCenter);
        return;
    }
    // The cards keep their size; where the panel cannot hold all of them they scroll, instead of being
    // squeezed onto one another.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_emptyView);
    scroll->setObjectName(u"remoteCardScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centre = new QVBoxLayout(content);
    centre->setContentsMargins(explorerPanelCardAreaMargin, explorerPanelCardAreaMargin, explorerPanelCardAreaMargin,
                               explorerPanelCardAreaMargin);
    auto *grid = new QWidget(content);
    grid->setMaximumWidth(800);
    m_cardGrid = new QGridLayout(grid);
    for (const RemoteItem &remote : remotes) {
        auto *card = new RemotePanel(remote, {}, true, m_options.panelIndex, RemoteViewMode::grid, grid);
        card->setObjectName(u"remoteCard_"_s + remote.remoteName);
        m_remoteCards.append(card);
    }
    // The content still has no parent at this point; setWidget() below hands it to the scroll
    // area, which then owns it.
    placeRemoteCards();
    centre->addWidget(grid, 0, Qt::AlignCenter);
    scroll->setWidget(content);
    // One whole card stays in view however small the panel gets, beside a vertical scroll bar.
    const QMargins inside = m_cardGrid->contentsMargins();
    const QWidget *first = m_remoteCards.first();
    // With a card 200 wide, grid margins of 9 on each side and a scroll bar of 14, the width comes
    // to 200 + 18 + 18 + 14 = 250. The list is not empty here, so there is a first card to
    // measure.
    scroll->setMinimumSize(first->minimumWidth() + inside.left() + inside.right() + 2 * explorerPanelCardAreaMargin
                               + style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                           first->minimumHeight() + inside.top() + inside.bottom() + 2 * explorerPanelCardAreaMargin);
    outer->addWidget(scroll);
}

void ExplorerPanelView::placeRemoteCards()
{
    if (!m_cardGrid || m_remoteCards.isEmpty())
        return;
    // The width the cards may take: the panel's, less the margins around them and a vertical scroll bar
    // (counted whether it shows or not, so that its coming does not change the columns).
    const QMargins inside = m_cardGrid->contentsMargins();
    // The layout may report -1 when it has no single spacing, and that would spoil the division
    // below.
    const int spacing = std::max(0, m_cardGrid->horizontalSpacing());
    const int available = width() - inside.left() - inside.right() - 2 * explorerPanelCardAreaMargin
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int cardWidth = m_remoteCards.first() ? m_remoteCards.first()->minimumWidth() : 0;
    // A row of n cards needs n card widths and n - 1 gaps, so one gap is added to the room before
    // dividing by card plus gap. With 620 available, cards of 200 and gaps of 10, this gives 630 /
    // 210 = 3.
    const int fitting = cardWidth > 0 ? (available + spacing) / (cardWidth + spacing) : 1;
    // The panel's width sets the upper limit and the cards' real size may lower it, but one column
    // remains in the narrowest panel.
    const int columns = std::max(1, std::min(explorerrules::cardColumns(width()), fitting));
    // Most steps of a resize leave the number of columns alone, and then the cards need not be
    // touched.
    if (columns == m_cardColumns)
        return;
    m_cardColumns = columns;
    // Each card leaves its old cell before the new ones are handed out, as a widget can have just
    // one place in the grid.
    for (const QPointer<QWidget> &card : std::as_const(m_remoteCards)) {
        if (card)
            m_cardGrid->removeWidget(card);
    }
    for (int i = 0; i < m_remoteCards.size(); ++i) {
        // Cards fill row by row: with 3 columns, the card at index 5 goes to row 1, column 2.
        if (QWidget *card = m_remoteCards.at(i))
            m_cardGrid->addWidget(card, i / columns, i % columns);
    }
    // The grid's new height reaches the scroll area now, not after a paint of cards squeezed together.
    m_cardGrid->activate();
}

// Makes the tab current and returns the remote and path it stands on. An index outside the tabs
// returns an empty map and leaves the selection as it was.
QVariantMap ExplorerPanelView::selectTab(int index, bool save)
{
    if (index < 0 || index >= m_tabs.size())
        return {};
    m_selectedTabIndex = index;
    rebuildStrip();
    showSelected();
    // The view takes the focus after showSelected(), since a widget that is still hidden cannot
    // hold it.
    if (ExplorerView *view = m_tabs.at(index).view) {
        view->focusContent();
        view->onTabActivated();
    }
    if (save)
        saveSelectedTab(index);
    const Tab &tab = m_tabs.at(index);
    // Until a folder has been selected in the tab, the start path of its first root stands in.
    const QString path = tab.hasSelectedFolder ? tab.selectedFolder.Path : tab.content.rootItems.first().path;
    return QVariantMap { { u"currentRemoteName"_s, tab.content.firstRootName() }, { u"path"_s, path } };
}

void ExplorerPanelView::removeTabByIndex(int index, bool save)
{
    // The first panel keeps its local tab whoever asks, and nothing is stored in that case.
    // resetTabs() empties the list itself for this reason.
    if (m_options.panelIndex == 0 && index == 0 && !m_tabs.isEmpty() && m_tabs.first().content.isLocal())
        return;
    if (index >= 0 && index < m_tabs.size()) {
        Tab tab = m_tabs.takeAt(index);
        if (tab.view) {
            // The frame is the page on the stack, so it is what gets removed; the view inside is
            // deleted along with it.
            QWidget *frame = tab.view->parentWidget();
            m_stack->removeWidget(frame);
            frame->deleteLater();
        }
        m_selectedTabIndex = explorerrules::selectionAfterRemove(m_selectedTabIndex, index);
        rebuildStrip();
        showSelected();
    }
    if (save)
        saveTabs();
}

void ExplorerPanelView::removeTabByRemoteName(const QString &remoteName)
{
    bool removed = false;
    // Running from the back keeps a removal from shifting tabs that are still to be looked at. The
    // list is stored once at the end and not for each tab.
    for (int i = int(m_tabs.size()) - 1; i >= 0; --i) {
        const ExplorerTabContent &content = m_tabs.at(i).content;
        if (!content.isLocal() && content.firstRootName() == remoteName) {
            removeTabByIndex(i, false);
            removed = true;
        }
    }
    if (removed)
        saveTabs();
}

bool ExplorerPanelView::isRemoteTabOpen(const QString &remoteName) const
{
    // Local tabs are left out, so a remote that shares its name with a local root is not mistaken
    // for one.
    return std::any_of(m_tabs.cbegin(), m_tabs.cend(), [&remoteName](const Tab &tab) {
        return !tab.content.isLocal() && tab.content.firstRootName() == remoteName;
    });
}

PanelLocation ExplorerPanelView::currentLocation() const
{
    const auto [remote, path] = getCurrentRemoteAndPath();
    return PanelLocation { remote, path };
}

std::pair<QString, QString> ExplorerPanelView::getCurrentRemoteAndPath(int tabIndex) const
{
    if (m_tabs.isEmpty())
        return {};
    // An index outside the tabs, such as -1, stands for the selected tab.
    const int index = tabIndex >= 0 && tabIndex < m_tabs.size() ? tabIndex : m_selectedTabIndex;
    const Tab &tab = m_tabs.at(std::clamp(index, 0, int(m_tabs.size()) - 1));
    if (tab.hasSelectedFolder) {
        // The item attached to the folder names the remote first; the folder's own field is used
        // when no item is attached.
        const QString remote = tab.selectedFolder.remoteItem ? tab.selectedFolder.remoteItem->remoteName
                                                             : tab.selectedFolder.Remote.value_or(QString());
        return { remote, tab.selectedFolder.Path };
    }
    return { tab.content.firstRootName(), tab.content.rootItems.first().path };
}

// Only the file-system part of the location counts: the tab is found or opened by it, and a path
// behind it is not opened.
void ExplorerPanelView::selectOrAddTabUsingRemoteName(const QString &location)
{
    const QString fs = getFsAndPath(location).fs;
    if (isLocalFs(fs)) {
        for (int i = 0; i < m_tabs.size(); ++i) {
            if (m_tabs.at(i).content.isLocal()) {
                selectTab(i);
                return;
            }
        }
        // A panel without a local tab opens none: the local roots belong to the first panel's tab.
        saveTabs();
        return;
    }
    for (int i = 0; i < m_tabs.size(); ++i) {
        const ExplorerTabContent &content = m_tabs.at(i).content;
        // Tabs are compared by the name of their first root and not by their label, which a caller
        // may have set to something else.
        if (!content.isLocal() && content.firstRootName() == fs) {
            selectTab(i);
            return;
        }
    }
    addTabWithRootItems({ RemoteItem(fs, u"remote"_s) });
    saveTabs();
}

void ExplorerPanelView::resetTabs()
{
    // A loadTabs() or addLocalDiskTab() that is still waiting sees the new number when it resumes
    // and gives up. Otherwise it would put tabs from before the reset into the emptied panel.
    ++m_resetGeneration;
    while (!m_tabs.isEmpty()) {
        Tab tab = m_tabs.takeLast();
        if (tab.view) {
            QWidget *frame = tab.view->parentWidget();
            m_stack->removeWidget(frame);
            frame->deleteLater();
        }
    }
    m_selectedTabIndex = 0;
    rebuildStrip();
    showSelected();
    // The local tab may still be on its way when the list is stored below. Nothing is lost by
    // that, as loadTabs() skips stored local tabs and start() makes the tab anew.
    if (m_options.panelIndex == 0)
        addLocalDiskTab();
    saveTabs();
}

void ExplorerPanelView::showMountDialog()
{
    // From the tray: nothing of a panel prefills it.
    MountDialog::showNewMount(this, -1);
}

// Moves a tab so that it stands before the tab at to, counted before the move. Here to may equal
// the tab count, which means the end and comes from a drop on the "+" button.
void ExplorerPanelView::reorderTab(int from, int to)
{
    const int count = int(m_tabs.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    // In the first panel a local tab at the front cannot be moved away, and place 0 takes no tab
    // but a local one, whether or not a local tab stands there now.
    if (m_options.panelIndex == 0 && count > 0) {
        const bool fixedLocal = m_tabs.first().content.isLocal();
        if (from == 0 && fixedLocal && to != 0)
            return;
        if (to == 0 && !m_tabs.at(from).content.isLocal())
            return;
    }
    const std::optional<int> target = explorerrules::reorderTarget(from, to);
    if (!target)
        return;
    // move() counts places as they are after the tab is taken out, which is what reorderTarget()
    // returns: tab 1 dropped before 4 moves to 3.
    m_tabs.move(from, *target);
    m_selectedTabIndex = explorerrules::selectionAfterMove(m_selectedTabIndex, from, *target);
    rebuildStrip();
    showSelected();
    saveTabs();
}

// Writes name, type and provider of each tab in their order. The folder a tab shows is not stored,
// so a restored tab starts at its root item.
void ExplorerPanelView::saveTabs()
{
    if (!m_options.preferences)
        return;
    QStringList texts;
    for (const Tab &tab : std::as_const(m_tabs)) {
        const ExplorerTabContent &content = tab.content;
        // loadTabs() looks a stored name up among rclone's remotes. That works because a tab is
        // labelled with its remote's name unless a caller passes another label.
        const QString name = content.isLocal() ? explorerrules::localTabMarker() : content.tabLabel;
        texts << explorerrules::storedTabText(name, content.remoteType(), content.provider());
    }
    PreferenceStore::write(*m_options.preferences, tabsKey(), texts);
}

void ExplorerPanelView::saveSelectedTab(int index)
{
    if (!m_options.preferences || index < 0 || index >= m_tabs.size())
        return;
    // The selection is stored by remote name and not by index, so it still fits when loadTabs()
    // skips some of the stored tabs.
    PreferenceStore::write(*m_options.preferences, tabsKey() + u"_selected"_s,
                           m_tabs.at(index).content.firstRootName());
}

QCoro::Task<> ExplorerPanelView::loadTabs()
{
    if (!m_options.preferences)
        co_return;
    QPointer<ExplorerPanelView> self(this);
    // Noted before the wait, so that a reset in the meantime shows as a different number
    // afterwards.
    const quint64 generation = m_resetGeneration;
    const QStringList texts = m_options.preferences->value(tabsKey()).toStringList();
    if (texts.isEmpty())
        co_return;
    // Without an answer the stored tabs stay: only a list that rclone gave can say a remote is gone.
    const std::optional<QStringList> configured = co_await API::fetchRemoteItemsResult();
    if (!self || generation != m_resetGeneration)
        co_return;
    for (const QString &text : texts) {
        const explorerrules::StoredTab stored = explorerrules::parseStoredTab(text);
        // addLocalDiskTab() makes the local tab from the roots found now, so a stored one would
        // only double it.
        if (explorerrules::isStoredLocalTab(stored.name))
            continue;
        const QString provider = stored.provider == u"null"_s ? QString() : stored.provider;
        // A tab comes back when its remote is in the list, when there was no list to check
        // against, or when it is the synthetic iCloud Photos remote, which is kept whatever the
        // list says.
        if (!configured || configured->contains(stored.name) || stored.remoteType == u"lumafold"_s) {
            addTab(stored.name, provider, stored.remoteType, false);
        } else {
            appLog(u"warning"_s, u"loadTabs: remote '"_s + stored.name + u"' not found, skipping."_s);
        }
    }
    if (m_tabs.isEmpty())
        co_return;
    const QString selected = m_options.preferences->value(tabsKey() + u"_selected"_s).toString();
    // The first tab is selected if none matches the stored name, for instance because its remote
    // is gone.
    int index = 0;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).content.firstRootName() == selected) {
            index = i;
            break;
        }
    }
    // Restoring the selection does not write it back.
    selectTab(index, false);
}

// The roots for making the local tab and for refreshing it both come from here. Without a value,
// both callers leave the tabs as they are.
QCoro::Task<std::optional<QList<RemoteItem>>> ExplorerPanelView::localRoots()
{
    co_return co_await localdisk::localRootItems();
}

QCoro::Task<> ExplorerPanelView::addLocalDiskTab()
{
    QPointer<ExplorerPanelView> self(this);
    const quint64 generation = m_resetGeneration;
    const std::optional<QList<RemoteItem>> roots = co_await localRoots();
    // After a reset another call is already making the tab, so this one must not add a second.
    if (!self || generation != m_resetGeneration || !roots || roots->isEmpty())
        co_return;
    m_localRootItems = *roots;
    const QString label = AppLocalizations::of(this)->localDisk();
    // The local disk tab stands first, before any tab restored meanwhile.
    addTabWithRootItems(m_localRootItems, m_options.panelIndex == 0 ? std::optional<int>(0) : std::nullopt, label);
    if (ConnectionController::instance().isMacOS()) {
        // This method runs again after resetTabs(), so the watcher is made once and kept, or each
        // change would be handled twice.
        if (!m_volumes) {
            m_volumes = new MountedVolumes(this);
            connect(m_volumes, &MountedVolumes::changed, this, [this] {
                // A hidden panel ignores the change.
                if (isVisible())
                    QCoro::connect(updateMountedVolumes(), this, [] {});
            });
        }
        m_volumes->startWatching();
        // Runs once right away, as the signal above reports later changes and not the volumes
        // already there.
        co_await updateMountedVolumes();
    }
}

// Brings the local roots in line with the volumes mounted now and hands just the differences to
// the open views. They keep standing where they are, unlike in refreshLocalTab(), which makes them
// anew.
QCoro::Task<> ExplorerPanelView::updateMountedVolumes()
{
    if (!m_volumes || !ConnectionController::instance().isMacOS())
        co_return;
    QPointer<ExplorerPanelView> self(this);
    const std::optional<MountedVolumes::Change> change = co_await m_volumes->update(m_localRootItems);
    if (!self || !change)
        co_return;
    for (const RemoteItem &gone : change->removed) {
        // An item is matched by its name and path together, so two volumes with the same name are
        // told apart.
        m_localRootItems.removeIf([&gone](const RemoteItem &item) {
            return item.isLocal && item.remoteName == gone.remoteName && item.path == gone.path;
        });
    }
    m_localRootItems.append(change->added);
    for (Tab &tab : m_tabs) {
        if (!tab.content.isLocal())
            continue;
        // The tab's own list is updated even when it has no view, because a view made later starts
        // from it.
        tab.content.rootItems = m_localRootItems;
        if (!tab.view)
            continue;
        for (const RemoteItem &item : change->added)
            tab.view->addLocalVolume(item);
        for (const RemoteItem &item : change->removed)
            tab.view->removeLocalVolume(item);
    }
}

// On macOS the volumes are compared and the views stay. Elsewhere, where the roots are to be
// rebuilt, the local tab gets new roots and a new view in the same place.
QCoro::Task<> ExplorerPanelView::refreshLocalTab()
{
    if (ConnectionController::instance().isMacOS()) {
        co_await updateMountedVolumes();
        co_return;
    }
    if (!localdisk::rebuildsOnRefresh())
        co_return;
    QPointer<ExplorerPanelView> self(this);
    const std::optional<QList<RemoteItem>> roots = co_await localRoots();
    if (!self || !roots)
        co_return;
    m_localRootItems = *roots;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs.at(i).content.isLocal())
            continue;
        Tab &tab = m_tabs[i];
        if (tab.view) {
            QWidget *frame = tab.view->parentWidget();
            m_stack->removeWidget(frame);
            frame->deleteLater();
        }
        tab.content.rootItems = m_localRootItems;
        // Roots and flag are set before makeView() reads them. With the old flag left on, the new
        // view would open at the item selected before, which may no longer be among the roots.
        tab.hasSelectedFolder = false;
        tab.view = makeView(i);
    }
    rebuildStrip();
    showSelected();
}

// Lists the "+" menu as pairs of value and label, where an empty pair is a divider. Two aliases
// followed by a remote give: alias, alias, divider, remote, divider, new remote.
QList<std::pair<QString, QString>> ExplorerPanelView::menuEntries() const
{
    QList<std::pair<QString, QString>> entries;
    const QList<RemoteItem> remotes = FetchRemoteList::instance().remoteItemList();
    const bool anyAlias = std::any_of(remotes.cbegin(), remotes.cend(),
                                      [](const RemoteItem &remote) { return remote.remoteType == u"alias"_s; });
    bool dividerPlaced = false;
    for (const RemoteItem &remote : remotes) {
        if (anyAlias && !dividerPlaced && remote.remoteType != u"alias"_s) {
            // Noted at the first remote that is not an alias, even if it opens the list and gets
            // no divider. There is one such divider at most.
            dividerPlaced = true;
            if (!entries.isEmpty())
                entries.append({ QString(), QString() });
        }
        // A synthetic remote (iCloud Photos) is named for the user by its display name.
        entries.append({ remote.remoteName, remote.displayName.value_or(remote.remoteName) });
    }
    // No divider is added when the list is empty, so the menu does not begin with one.
    if (!entries.isEmpty() && !entries.last().first.isEmpty())
        entries.append({ QString(), QString() });
    entries.append({ newRemoteValue, AppLocalizations::of(this)->newRemote() });
    return entries;
}

void ExplorerPanelView::handleMenuSelection(const QString &value)
{
    if (value == newRemoteValue) {
        NewRemoteDialog::openOver(this);
        return;
    }
    addTab(value);
}

void ExplorerPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The local tab's label was made in the language of its day: it takes the new one.
        const QString localDisk = AppLocalizations::of(this)->localDisk();
        for (Tab &tab : m_tabs) {
            // isStoredLocalTab() knows the text in each catalogue language, so the label is
            // recognised whichever language it was made in, and any other label stays.
            if (tab.content.isLocal() && explorerrules::isStoredLocalTab(tab.content.tabLabel))
                tab.content.tabLabel = localDisk;
        }
    }
    // The strip holds translated tooltips and theme colours from the time it was built, so either
    // change calls for a new one.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        rebuildStrip();
        if (m_tabs.isEmpty())
            rebuildEmptyView();
    }
}

void ExplorerPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Tab widths depend on the panel's width, so the strip is made again at each new size.
    rebuildStrip();
    placeRemoteCards();
}

bool ExplorerPanelView::isICloudTab(const ExplorerTabContent &content)
{
    // The first root decides, as a tab's icon is taken from it too.
    return !content.rootItems.isEmpty() && content.rootItems.first().remoteType == u"lumafold"_s;
}

void ExplorerPanelView::turnICloudTabIcons(qreal degrees)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!isICloudTab(m_tabs.at(i).content))
            continue;
        // The item is found by the object name rebuildStrip() gives it, so the two have to build
        // that name the same way.
        if (auto *item = m_strip->findChild<CustomTabItem *>(u"explorerTab_"_s + QString::number(i)))
            item->setIconTurn(degrees);
    }
}
