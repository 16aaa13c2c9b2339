/*
 * Builds the content of the main window and keeps it in step with the selected rclone connection,
 * with explorer panels when one works and explanatory panels when none does. The shape on screen
 * follows from m_connectedLayout, m_viewCount, m_shellMaximized and m_infoViewHeight: a method
 * changes one of these and calls rebuild(), which makes a new widget tree and lets the update
 * methods fill in texts and badges. The constructor shows a first page from stored values; start()
 * then registers the page and launches the probe, whose answer confirms or switches the layout.
 * Later connection changes arrive through onConnectionChanged(). The coroutines can outlast the
 * page, so they hold a QPointer to it and test that before touching the page again after a wait.
 */
#include "view/shell/MainPage.h"

#include "controller/UsageDataCollector.h"
#include "controller/chat/ChatStatus.h"
#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/mounts/MountController.h"
#include "controller/rc/API.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/settings/SettingsController.h"
#include "controller/state/AlertNotifier.h"
#include "db/Database.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/ViewRef.h"
#include "util/WindowControl.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CloseButtonInReach.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/KeyboardReach.h"
#include "view/components/LogView.h"
#include "view/components/SharedDialogs.h"
#include "view/components/ShellKeys.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/infoview/InfoView.h"
#include "view/shell/ShellRules.h"
#include "view/shell/ShellViews.h"
#include "web_server/WebServer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The page that start() registered. Being a QPointer, it turns null by itself when that page is
// destroyed, so instance() returns null and not a dangling pointer.
QPointer<MainPage> s_page;
const QString panelCountKey = u"panelCount"_s;

void mainPageLogUsage(const QString &event, const QVariantMap &parameters = {})
{
    UsageDataCollector::instance().logEvent(event, parameters);
}

// Scaled contents let a pixmap with more pixels than 24 by 24, as on a dense screen, still fill
// exactly this box. An empty pixmap is accepted too; the home icon starts that way and gets its
// picture in updateTexts().
QLabel *fixedIcon(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(24, 24);
    label->setScaledContents(true);
    return label;
}

// The strip between the panels and the information panel; a vertical drag shares the height.
class ResizeHandle : public QWidget
{
public:
    explicit ResizeHandle(MainPage *page, QWidget *parent)
        : QWidget(parent)
        , m_page(page)
    {
        setObjectName(u"infoViewResizeHandle"_s);
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    // Sets the starting point of the drag; without it the first move would be measured from the
    // end of the previous drag.
    void mousePressEvent(QMouseEvent *event) override { m_last = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Global coordinates are needed because the handle itself moves as the height changes,
        // which would distort a distance measured in its own coordinates.
        const double y = event->globalPosition().y();
        m_page->dragInfoViewHandle(y - m_last);
        // Each call to the page carries only the step since the last event: a pointer going from
        // 500 to 503 and then to 507 reports 3 and then 4, not 3 and 7.
        m_last = y;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Mid), 2, Qt::SolidLine, Qt::RoundCap));
        const int centre = width() / 2;
        painter.drawLine(centre - 12, 4, centre + 12, 4);
        painter.drawLine(centre - 12, 7, centre + 12, 7);
    }

private:
    MainPage *m_page;
    double m_last = 0;
};

} // namespace

// Leaves a complete page on screen without asking the connection anything; the probing belongs to
// start(). The stack, the layout flag and the panel count must be set before rebuild(), which
// reads all of them.
MainPage::MainPage(QSettings *preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(u"mainPage"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_currentConnection = ConnectionController::instance().selectedConnection();
    // The page is built for the connection selected at start; the probe decides whether it stays.
    m_connectedLayout = m_currentConnection.has_value();
    // Built once with the stored panel count, not first with one panel and then again with two.
    m_viewCount = shellrules::panelCountFromStored(
        m_preferences->contains(panelCountKey) ? m_preferences->value(panelCountKey) : QVariant());
    rebuild();
    connect(&ConnectionController::instance(), &ConnectionController::changed, this, &MainPage::onConnectionChanged);
    connect(&WebServer::instance().runningNotifier(), &WebServerRunningNotifier::changed, this,
            &MainPage::updateWebBadge);
    connect(&ChatStatus::instance(), &ChatStatus::changed, this, &MainPage::updateChatBadges);
    // Whether a chat badge is visible depends on these three settings, so other keys are ignored.
    connect(&SettingsController::instance(), &SettingsController::settingChanged, this, [this](SettingKey key) {
        if (key == SettingKey::slackNotifyEnabled || key == SettingKey::discordNotifyEnabled
            || key == SettingKey::telegramNotifyEnabled)
            updateChatBadges();
    });
}

// Only the page registered by start() undoes the registration. A page that was never started, or
// that a later one has replaced, must not stop the shell keys or clear the reference the current
// page relies on. The comparison still works here because the QPointer is cleared only after this
// body has run.
MainPage::~MainPage()
{
    if (s_page == this) {
        ShellKeys::instance().stop();
        ViewRef::setMainPage(nullptr);
    }
}

MainPage *MainPage::instance()
{
    return s_page.data();
}

// To be called once the page is constructed. The page is registered first because work begun
// further down, such as the connection manager button of the dialog, finds it through instance().
// initializeControllers() is not awaited: it runs to its first wait, then start() returns and the
// event loop carries it on.
void MainPage::start()
{
    s_page = this;
    ViewRef::setMainPage(this);
    ShellKeys::instance().start();
    loadPanelCount();
    initializeControllers();
}

// Returns the live explorer panels from left to right. The list is empty on the page without a
// connection and while the information panel fills the page, since no explorer panels are made
// then.
QList<QWidget *> MainPage::panels() const
{
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &panel : m_panels) {
        if (panel)
            shown << panel.data();
    }
    return shown;
}

void MainPage::loadPanelCount()
{
    const QVariant stored = m_preferences->contains(panelCountKey) ? m_preferences->value(panelCountKey) : QVariant();
    const int count = shellrules::panelCountFromStored(stored);
    // Told even when the count is unchanged, because the constructor reads the stored count
    // without passing it to ExplorerPanel. The rebuild below is skipped when the page already has
    // the right number of panels.
    ExplorerPanel::setActiveCount(count);
    if (count != m_viewCount) {
        m_viewCount = count;
        rebuild();
    }
}

// Flips between one and two panels and stores the choice for the next start. The usage event
// carries the new count, as m_viewCount has already changed by then.
void MainPage::togglePanelCount()
{
    m_viewCount = m_viewCount == 1 ? 2 : 1;
    rebuild();
    mainPageLogUsage(u"on_toggle_view_count"_s, { { u"viewCount"_s, QString::number(m_viewCount) } });
    ExplorerPanel::setActiveCount(m_viewCount);
    PreferenceStore::write(*m_preferences, panelCountKey, m_viewCount);
}

// Unlike togglePanelCount(), this does not write the preference: a user who chose one panel gets
// one again at the next start. With two panels already shown nothing is rebuilt, so their contents
// stay as they are.
void MainPage::showBothPanels()
{
    if (m_viewCount == 2)
        return;
    m_viewCount = 2;
    ExplorerPanel::setActiveCount(2);
    rebuild();
}

void MainPage::updateExplorerLayout()
{
    SettingsController &settings = SettingsController::instance();
    const ExplorerViewLayout layout = settings.state().explorerViewLayout;
    const bool vertical = layout == ExplorerViewLayout::vertical;
    // The event names the layout in use before the change: going from vertical to horizontal logs
    // the vertical one.
    UsageDataCollector::instance().logEvent(
        u"on_update_explorer_layout"_s,
        { { u"layout"_s, vertical ? u"ExplorerViewLayout.vertical"_s : u"ExplorerViewLayout.horizontal"_s } });
    // The setting has to change before rebuild(), so that the new widgets are made while the new
    // layout is already in force.
    settings.updateExplorerViewLayout(vertical ? ExplorerViewLayout::horizontal : ExplorerViewLayout::vertical);
    rebuild();
}

// Sends the startup event and repeats it every telemetryIntervalMs for as long as the page lives,
// from the main window (id 0) only. Both initializeControllers() and switchToConnected() may call
// it; m_telemetryStarted turns away a second call while a timer is pending, so that two chains
// never run side by side.
void MainPage::startTelemetry()
{
    if (Global::windowId != 0 || m_telemetryStarted)
        return;
    m_telemetryStarted = true;
    sendStartupEvent();
    QPointer<MainPage> self(this);
    Clock::instance().singleShot(telemetryIntervalMs, this, [self] {
        if (!self)
            return;
        // The flag must fall first, or the guard at the top would refuse this call and the chain
        // would end after one round.
        self->m_telemetryStarted = false;
        self->startTelemetry();
    });
}

void MainPage::toggleShellMaximized()
{
    m_shellMaximized = !m_shellMaximized;
    rebuild();
}

// Takes the vertical step of a drag, and nextInfoViewHeight() decides the new height from it and
// the window's height. The height is kept as a double although the widget gets whole pixels, so
// fractions of slow drags add up: 200.4 shows as 200, and a further 0.7 in the same direction
// gives 201.1, shown as 201.
void MainPage::dragInfoViewHandle(double dy)
{
    const double windowHeight = window() ? window()->height() : height();
    const double next = shellrules::nextInfoViewHeight(m_infoViewHeight, dy, windowHeight);
    if (next == m_infoViewHeight)
        return;
    m_infoViewHeight = next;
    // Only the fixed height changes, without a rebuild, because the handle being dragged would
    // otherwise be replaced in the middle of the drag.
    if (m_infoView)
        m_infoView->setFixedHeight(int(m_infoViewHeight));
}

// Replaces the whole widget tree according to the current fields. The lists are emptied first so
// that the build methods, which append to them, leave only widgets of the new page there. Callers
// may sit inside the old page, as the panel button of the menu bar does, which is why the old tree
// cannot be deleted on the spot. State kept inside the old panels goes with them unless it is
// stored elsewhere.
void MainPage::rebuild()
{
    QWidget *old = m_page;
    m_panels.clear();
    m_versionLabels.clear();
    m_webBadges.clear();
    m_chatBadges.clear();
    m_noRcloneLabels.clear();
    m_infoView = nullptr;
    m_handle = nullptr;
    m_titleBar = nullptr;
    // m_page has to point to the new, still empty widget before the build methods run, since they
    // put their layout and children into it.
    m_page = new QWidget(this);
    if (m_connectedLayout)
        buildConnected();
    else
        buildNoConnection();
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_page);
    if (old) {
        // Out of the page at once (its views are no longer the page's), deleted once its events end.
        m_stack->removeWidget(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The widgets are built without their changing texts and states, so these calls are part of
    // every build; without them labels would be empty and badges would show regardless of the
    // settings.
    updateTexts();
    updateWebBadge();
    updateChatBadges();
}

QWidget *MainPage::buildTitleBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(u"mainTitleBar"_s);
    bar->setFixedHeight(34);
    // Qt hands a mouse press that a plain label ignores up to the bar, whereas a tool button takes
    // its own. A drag that begins on the icon or the name therefore moves the window, and one that
    // begins on a button does not.
    bar->installEventFilter(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 2, 8, 0);
    row->setSpacing(0);
    row->addWidget(fixedIcon(AppIcons::appIcon(24, devicePixelRatioF()), bar));
    row->addSpacing(8);
    auto *name = new QLabel(u"Vantrel"_s, bar);
    name->setObjectName(u"productName"_s);
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    row->addWidget(name);
    // Only the main window carries the home icon, which tells it apart from further windows. Its
    // picture and tooltip come from updateTexts().
    if (Global::windowId == 0) {
        row->addSpacing(8);
        m_homeIcon = fixedIcon(QPixmap(), bar);
        m_homeIcon->setObjectName(u"homeIcon"_s);
        row->addWidget(m_homeIcon);
    }
    row->addStretch();
    struct Button
    {
        const char *name;
        QString text;
    };
    const Button buttons[]
        = { { "minimizeButton", u"\u2013"_s }, { "maximizeButton", u"\u25a1"_s }, { "closeButton", u"\u00d7"_s } };
    for (const Button &kind : buttons) {
        auto *button = new QToolButton(bar);
        // The names are more than labels for styling: the connections below find the buttons by
        // them, and the dialog without a connection looks up closeButton in the same way.
        button->setObjectName(QLatin1StringView(kind.name));
        button->setText(kind.text);
        button->setAutoRaise(true);
        button->setFixedSize(40, 32);
        // Clicking a window button leaves the keyboard focus where it was, for example in an
        // explorer panel.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    connect(bar->findChild<QToolButton *>(u"minimizeButton"_s), &QToolButton::clicked, this,
            [this] { window()->showMinimized(); });
    connect(bar->findChild<QToolButton *>(u"maximizeButton"_s), &QToolButton::clicked, this,
            [this] { window()->isMaximized() ? window()->showNormal() : window()->showMaximized(); });
    // The window system's close request takes the same way: the notice, then hide or end.
    connect(bar->findChild<QToolButton *>(u"closeButton"_s), &QToolButton::clicked, this,
            [this] { window()->close(); });
    return bar;
}

// Makes the badges and labels and records them in the member lists; their texts and visibility
// come from the update methods. Only a connected page gets the connection line at the right end.
QWidget *MainPage::buildStatusBar(QWidget *parent, bool connected)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(u"statusBar"_s);
    bar->setFixedHeight(26);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    auto *version = new QLabel(bar);
    version->setObjectName(u"versionLabel"_s);
    m_versionLabels << version;
    row->addWidget(version);
    // The web server's badge: a globe drawn from the shipped icons (no installed font need have one) and
    // "Web :<port>".
    auto *web = new QWidget(bar);
    web->setObjectName(u"webServerBadge"_s);
    // A plain QWidget does not reliably paint a style sheet background by itself; this attribute
    // makes it do so, which the orange badge depends on.
    web->setAttribute(Qt::WA_StyledBackground);
    web->setStyleSheet(u"#webServerBadge { background: #e65100; border-radius: 4px; }"
                       u" QLabel { background: transparent; color: white; }"_s);
    auto *webRow = new QHBoxLayout(web);
    webRow->setContentsMargins(6, 1, 6, 1);
    webRow->setSpacing(4);
    auto *globe = new QLabel(web);
    globe->setObjectName(u"webServerIcon"_s);
    globe->setPixmap(AppIcons::pixmap(u"globe"_s, 12, Qt::white, devicePixelRatioF()));
    webRow->addWidget(globe);
    auto *webText = new QLabel(web);
    webText->setObjectName(u"webServerText"_s);
    webRow->addWidget(webText);
    m_webBadges << web;
    row->addWidget(web);
    // The chat bots' control connections; the no-connection page has no Discord badge.
    struct ChatBadge
    {
        const char *name;
        ChatService service;
    };
    const ChatBadge chatBadges[] = { { "slackBadge", ChatService::slack },
                                     { "discordBadge", ChatService::discord },
                                     { "telegramBadge", ChatService::telegram } };
    for (const ChatBadge &kind : chatBadges) {
        if (!connected && kind.service == ChatService::discord)
            continue;
        auto *badge = new QLabel(bar);
        badge->setObjectName(QLatin1StringView(kind.name));
        // The service travels with the badge as an int, and updateChatBadges() casts it back, so
        // one list can hold the badges of different services even when one of them is left out.
        badge->setProperty("chatService", int(kind.service));
        m_chatBadges << badge;
        row->addWidget(badge);
    }
    row->addStretch();
    if (connected) {
        m_connectionLabel = new QLabel(bar);
        m_connectionLabel->setObjectName(u"connectionInfo"_s);
        m_connectionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(m_connectionLabel);
    }
    return bar;
}

void MainPage::buildConnected()
{
    buildMainLayout(true);
}

// Builds both kinds of page, so the two cannot drift apart: the flag decides only which panels are
// made and what the status bar holds. From top to bottom come title bar, menu bar, content and
// status bar, with the content taking all spare height.
void MainPage::buildMainLayout(bool connected)
{
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = buildTitleBar(m_page);
    column->addWidget(m_titleBar);
    QWidget *menu = ShellViews::menuBar(
        m_page, m_viewCount, [this] { togglePanelCount(); }, [this] { updateExplorerLayout(); });
    // The menu bar gets the same filter as the title bar, so the window can be dragged by it as
    // well.
    menu->installEventFilter(this);
    column->addWidget(menu);
    column->addSpacing(4);

    auto *content = new QWidget(m_page);
    content->setObjectName(u"contentArea"_s);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    m_infoView = ShellViews::infoView(content, [this] { toggleShellMaximized(); });
    // The panel is made again on every change; its button offers the way back while it fills the page.
    if (auto *info = qobject_cast<InfoView *>(m_infoView))
        info->setMaximized(m_shellMaximized);
    // A maximized information panel replaces the others instead of covering them: neither explorer
    // panels nor handle are created, and leaving this state builds them anew.
    if (m_shellMaximized) {
        contentColumn->addWidget(m_infoView, 1);
    } else {
        m_panelArea = new QWidget(content);
        m_panelArea->setObjectName(u"panelRow"_s);
        m_panelRow = new QHBoxLayout(m_panelArea);
        m_panelRow->setContentsMargins(0, 0, 0, 0);
        m_panelRow->setSpacing(0);
        for (int i = 0; i < m_viewCount; ++i) {
            // The divider stands before every panel but the first, so a single panel has none. It
            // takes 5 + 1 + 5 = 11 pixels; in an area 1011 pixels wide, two panels of equal
            // stretch get 500 each, minimum widths permitting.
            if (i > 0) {
                m_panelRow->addSpacing(5);
                auto *divider = new QFrame(m_panelArea);
                divider->setObjectName(u"panelDivider"_s);
                divider->setFrameShape(QFrame::VLine);
                divider->setFixedWidth(1);
                m_panelRow->addWidget(divider);
                m_panelRow->addSpacing(5);
            }
            if (connected) {
                QWidget *panel = ShellViews::explorerPanel(i, m_panelArea);
                m_panels << panel;
                m_panelRow->addWidget(panel, 1);
            } else {
                m_panelRow->addWidget(buildNoRclonePanel(i, m_panelArea), 1);
            }
        }
        contentColumn->addWidget(m_panelArea, 1);
        m_handle = new ResizeHandle(this, content);
        contentColumn->addWidget(m_handle);
        // Brings a dragged height back after a rebuild. As this panel is fixed and the panel area
        // stretches, each pixel one gains is taken from the other.
        m_infoView->setFixedHeight(int(m_infoViewHeight));
        contentColumn->addWidget(m_infoView);
    }
    column->addWidget(content, 1);
    column->addWidget(buildStatusBar(m_page, connected));
}

// Without a working connection the window stays what it is with one: its title bar with the close button,
// the menu bar (settings, the connection manager, the tray after closing), the information panel; only the
// explorer panels say that no rclone is connected instead of listing files.
void MainPage::buildNoConnection()
{
    buildMainLayout(false);
}

// Stands in for an explorer panel and is made once for each panel position, so the page keeps its
// one or two columns. The labels stay empty here; updateTexts() fills them and tells them apart by
// object name.
QWidget *MainPage::buildNoRclonePanel(int panelIndex, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(u"noRclonePanel"_s);
    panel->setProperty("panelIndex", panelIndex);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // With 2 parts of the free height above and 3 below, the text sits a little above the middle:
    // of 500 spare pixels, 200 go above and 300 below.
    column->addStretch(2);
    auto *title = new QLabel(panel);
    title->setObjectName(u"noRcloneTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setProperty("role", u"onSurface"_s);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    // What kept the embedded rclone from running, when that is known.
    auto *cause = new QLabel(panel);
    cause->setObjectName(u"noRcloneCause"_s);
    // The cause can contain a file path, and plain text keeps characters such as < or & in it from
    // being read as markup.
    cause->setTextFormat(Qt::PlainText);
    cause->setAlignment(Qt::AlignCenter);
    cause->setWordWrap(true);
    cause->setProperty("role", u"error"_s);
    column->addWidget(cause);
    auto *hint = new QLabel(panel);
    hint->setObjectName(u"noRcloneHint"_s);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setProperty("role", u"onSurfaceVariant"_s);
    column->addWidget(hint);
    column->addStretch(3);
    m_noRcloneLabels << title << cause << hint;
    return panel;
}

// Gives the text for the right end of the status bar: empty when nothing is selected, a notice
// when the embedded rclone is neither running nor starting, otherwise version, address and system.
QString MainPage::connectionLine() const
{
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    if (!selected)
        return {};
    // The embedded rclone's address stays stored after a start that failed: nothing listens there then.
    const EmbeddedRcloneManager &embedded = EmbeddedRcloneManager::instance();
    if (selected->isInternal && embedded.port() == -1 && !embedded.isStarting())
        return AppLocalizations::of(this)->rcloneNotRunning();
    // Works on a copy, so that filling the gaps below does not alter the connection the controller
    // holds.
    ConnectionInfo shown = *selected;
    // An external connection learns its version and system from the probe only.
    if (m_currentConnection && m_currentConnection->remoteAddress == shown.remoteAddress) {
        if (shown.rcloneVersion.isEmpty())
            shown.rcloneVersion = m_currentConnection->rcloneVersion;
        if (shown.os().isEmpty())
            shown.setOs(m_currentConnection->os());
    }
    return shellrules::connectionLineText(AppLocalizations::of(this)->connectedTo(), shown.rcloneVersion,
                                          shown.remoteAddress, shown.os());
}

// Fills in every text that depends on language, connection or the state of the embedded rclone. It
// runs after each build, on language and palette changes and whenever the connection changes, so
// it must stay repeatable and cope with labels that are missing on the current page.
void MainPage::updateTexts()
{
    const QString version = u"Vantrel "_s + Global::appVersion;
    for (const QPointer<QLabel> &label : std::as_const(m_versionLabels)) {
        if (label)
            label->setText(version);
    }
    if (m_homeIcon) {
        m_homeIcon->setToolTip(AppLocalizations::of(this)->mainWindow());
        // Read as PNG and only as PNG: a reader left to find the format itself first loads every image
        // format plugin Qt has to ask each of them, which a start should not pay for.
        QImageReader reader(u":/assets/images/home.png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        QPixmap home = QPixmap::fromImage(reader.read());
        const qreal ratio = devicePixelRatioF();
        // The picture is scaled to device pixels and then marked with the ratio. At a ratio of 2
        // it becomes 48 pixels wide and is still laid out as 24, which keeps it sharp.
        home = home.scaled(QSize(24, 24) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        home.setDevicePixelRatio(ratio);
        m_homeIcon->setPixmap(home);
    }
    if (m_connectionLabel)
        m_connectionLabel->setText(connectionLine());
    // The labels below exist only on the page without a connection, so a connected page is
    // finished here.
    if (m_noRcloneLabels.isEmpty())
        return;
    const AppLocalizations *texts = AppLocalizations::of(this);
    const RcloneProgramProblem &problem = EmbeddedRcloneManager::instance().programProblem();
    // Stays empty when the program is neither missing nor refused execution. The cause label is
    // then hidden, and the layout leaves no gap for it.
    QString cause;
    if (problem.kind == RcloneProgramProblem::Kind::missing)
        cause = texts->rcloneProgramMissing();
    else if (problem.kind == RcloneProgramProblem::Kind::notExecutable)
        cause = texts->rcloneProgramNotExecutable(QDir::toNativeSeparators(problem.executable));
    for (const QPointer<QLabel> &label : std::as_const(m_noRcloneLabels)) {
        if (!label)
            continue;
        const QString name = label->objectName();
        if (name == u"noRcloneTitle"_s)
            label->setText(texts->noRcloneConnected());
        else if (name == u"noRcloneHint"_s)
            label->setText(texts->noRcloneConnectedHint());
        else
            label->setText(cause);
        if (name == u"noRcloneCause"_s)
            label->setVisible(!cause.isEmpty());
    }
}

// The port is written even while the server is stopped, so the badge already has its text when it
// becomes visible.
void MainPage::updateWebBadge()
{
    WebServer &server = WebServer::instance();
    const bool running = server.runningNotifier().state();
    for (const QPointer<QWidget> &badge : std::as_const(m_webBadges)) {
        if (!badge)
            continue;
        if (auto *label = badge->findChild<QLabel *>(u"webServerText"_s))
            label->setText(u"Web :"_s + QString::number(server.config().port));
        badge->setVisible(running);
    }
}

// Two facts are shown independently: the setting decides whether a badge is visible, the bot's
// connection decides its colour and sign. An enabled bot that is offline thus shows a grey badge
// with a warning sign instead of vanishing.
void MainPage::updateChatBadges()
{
    const SettingsState &settings = SettingsController::instance().state();
    for (const QPointer<QLabel> &badge : std::as_const(m_chatBadges)) {
        if (!badge)
            continue;
        const auto service = ChatService(badge->property("chatService").toInt());
        const bool enabled = service == ChatService::slack ? settings.slackNotifyEnabled
            : service == ChatService::discord              ? settings.discordNotifyEnabled
                                                           : settings.telegramNotifyEnabled;
        const QString name = service == ChatService::slack ? u"Slack"_s
            : service == ChatService::discord              ? u"Discord"_s
                                                           : u"Telegram"_s;
        const bool connected = ChatStatus::instance().isConnected(service);
        badge->setProperty("connected", connected);
        // A ticked circle while the bot is online, a warning sign while it is not.
        badge->setText((connected ? u"\u2714 "_s : u"\u26A0 "_s) + name);
        badge->setStyleSheet(
            connected ? u"QLabel { background: #2e7d32; color: white; border-radius: 4px; padding: 1px 6px; }"_s
                      : u"QLabel { background: #757575; color: white; border-radius: 4px; padding: 1px 6px; }"_s);
        badge->setVisible(enabled);
    }
}

// Tab and Shift+Tab follow the reading order on screen instead of the order in which widgets were
// created. When no target is found, Qt's own handling takes over.
bool MainPage::focusNextPrevChild(bool next)
{
    if (QWidget *to = keyboardreach::nextInReadingOrder(this, QApplication::focusWidget(), next)) {
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void MainPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        updateTexts();
}

// Watches title bar and menu bar to move the window, and a double click on the title bar to toggle
// maximizing. Presses, moves and releases are passed on after being noted, so the menus still
// receive their clicks; only that double click is consumed.
bool MainPage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool mouseEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    if (mouseEvent && (watched == m_titleBar || watched->objectName() == u"MainMenuBar"_s)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The window follows the pointer only once it is dragged with the button held: a press and release at
        // the same instant (a tap on a touchpad) would leave the window manager moving the window after a button
        // that is no longer down, until the next click.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_movePressedAt = mouse->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_movePressedAt.reset();
        } else if (event->type() == QEvent::MouseMove && m_movePressedAt) {
            // The release may have gone to another window, so a move without the left button drops
            // the remembered press.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                // The distance is the sum of both axes. With Qt's default of 10 pixels, a movement
                // of 6 right and 3 down gives 9 and does nothing yet, while 6 and 4 reach 10 and
                // start the move.
                m_movePressedAt.reset();
            } else if ((mouse->globalPosition().toPoint() - *m_movePressedAt).manhattanLength()
                       >= QApplication::startDragDistance()) {
                // Forgotten before the move begins, so that further mouse moves do not start it
                // again and a release kept by the window system leaves nothing behind.
                m_movePressedAt.reset();
                WindowControl::instance().startMove();
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_titleBar) {
            window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the selected connection for its version and returns true only if it answers. On success
// m_currentConnection holds the connection with what the answer told; on failure it is left alone,
// and the caller decides what that means for the page. Both initializeControllers() and
// switchToConnected() depend on it.
QCoro::Task<bool> MainPage::testSelectedConnection()
{
    QPointer<MainPage> self(this);
    // Copied on purpose: the selection can change during the waits below, and the whole probe must
    // concern one and the same connection.
    const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
    // A note from an earlier probe must not show up in a dialog about this one.
    m_loginNotAskedAt.reset();
    if (!selected)
        co_return false;
    // The saved login goes only to a listener that asks for it the way rclone does.
    const rcloneprobe::LoginRequest login = co_await ConnectionController::instance().checkExternalLogin(*selected);
    if (!self)
        co_return false;
    // An external connection stops here, before the version request that would carry the login,
    // unless the controller allows it to receive credentials. The address is noted only if
    // something answered in another way than rclone, so the dialog can name it; other failures
    // leave the general message. Internal connections skip this gate.
    if (!selected->isInternal && !ConnectionController::instance().mayReceiveCredentials(*selected)) {
        if (login == rcloneprobe::LoginRequest::otherAnswer)
            m_loginNotAskedAt = selected->remoteAddress;
        co_return false;
    }
    const GetVersionResult result = co_await API::getVersion(*selected);
    if (!self || !result.connected())
        co_return false;
    ConnectionInfo probed = *selected;
    result.applyTo(probed);
    m_currentConnection = probed;
    // Stored with what the probe learnt while the page goes on: the page shows it from its own copy.
    if (probed.isInternal)
        ConnectionController::instance().setInternalConnection(probed);
    co_return true;
}

// Runs the start sequence: probe and database together, then the layout the probe calls for, then
// the lists that need a working rclone. Without a connection it ends in the dialog instead, and
// the lists wait for switchToConnected().
QCoro::Task<> MainPage::initializeControllers()
{
    QPointer<MainPage> self(this);
    // The connection is asked at once, while the database opens: the connected page waits for the slower of
    // the two, not for one after the other.
    QCoro::Task<bool> probe = testSelectedConnection();
    // A database that cannot be opened leaves this run without saving anything: say so, and where.
    if (Global::windowId == 0) {
        const DbResult<DatabasePtr> db = co_await database();
        if (!db && self) {
            const QString file = QDir(currentDatabaseFolder()).filePath(Database::fileName());
            AlertNotifier::instance().showAlert(u"The database could not be opened, so nothing is saved in this run "
                                                u"(jobs, history, mounts).\n\nFile: "_s
                                                + QDir::toNativeSeparators(file) + u"\nReason: "_s + db.error()
                                                + u"\n\nThe file was left as it is."_s);
        }
        // What the opening did on its own (a database found after a move cut short) is told once.
        if (const QStringList notices = takeDatabaseNotices(); !notices.isEmpty() && self)
            AlertNotifier::instance().showAlert(notices.join(u"\n\n"_s));
    }
    // Tested before the probe's result is awaited, because the page may have been closed while the
    // database was opening or its messages were prepared.
    if (!self)
        co_return;
    const bool connected = co_await std::move(probe);
    if (!self)
        co_return;
    if (connected) {
        // A page built for the selected connection is already right and keeps its panels; a
        // rebuild is needed only if it started without one.
        if (!m_connectedLayout) {
            m_connectedLayout = true;
            rebuild();
        }
        // Needed even without a rebuild, since the probe may have supplied the version and system
        // that the connection line lacked.
        updateTexts();
        Q_EMIT connectionChecked(true);
        // A QCoro task starts running when it is called, so all three are under way before the
        // first wait. If they take 1, 3 and 2 seconds, the page waits about 3 and not 6. Awaiting
        // each call directly would run them one after the other.
        auto providers = Providers::instance().init();
        auto remotes = FetchRemoteList::instance().fetchAllRemoteDetails();
        auto mounts = MountController::instance().init();
        co_await providers;
        co_await remotes;
        co_await mounts;
        if (self)
            startTelemetry();
        co_return;
    }
    // The selected connection did not answer, so the page built for it gives way to the one
    // without a connection. The connection copy is dropped with it, so that connectionLine()
    // cannot borrow details from it.
    if (m_connectedLayout) {
        m_connectedLayout = false;
        m_currentConnection.reset();
        rebuild();
    }
    // Sent before the dialog, because the wait below lasts until the user answers it and listeners
    // would learn the result only then.
    Q_EMIT connectionChecked(false);
    co_await showNoConnectionDialog();
}

// Tells the user why no rclone is reachable and offers the connection manager and the log. The
// message starts with the general text and gains a paragraph for each known cause: a program that
// could not be run, a refused configuration, a listener that did not ask for rclone's login.
// m_dialogShowing keeps a second dialog from opening on top of the first.
QCoro::Task<> MainPage::showNoConnectionDialog()
{
    if (m_dialogShowing)
        co_return;
    QPointer<MainPage> self(this);
    m_dialogShowing = true;
    mainPageLogUsage(u"show_no_connection_dialog"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    QList<ButtonAction> actions;
    actions << ButtonAction { texts->rcloneConnections(),
                              [] {
                                  mainPageLogUsage(u"click_connection_manager"_s);
                                  ConnectionManagerDialog::show(MainPage::instance());
                              },
                              false };
    actions << ButtonAction { texts->applicationLog(),
                              [self] {
                                  // The button can be pressed long after this lambda was made, so
                                  // it checks that the page still exists before opening the log
                                  // for it.
                                  mainPageLogUsage(u"click_application_log"_s);
                                  if (self)
                                      openLogView(self);
                              },
                              std::nullopt };
    actions << ButtonAction::closing(texts->close(), false);
    // When the embedded rclone could not even be run, the user learns why and what to do about it.
    QString message = texts->noValidConnection();
    const QString cause
        = EmbeddedRcloneManager::programProblemText(*texts, EmbeddedRcloneManager::instance().programProblem());
    if (!cause.isEmpty())
        message += u"\n\n"_s + cause;
    // The embedded rclone ran and then refused its configuration file: its own words, and the file they are
    // about (not while a connection of the user's own is the one that does not work).
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    const auto refusal = EmbeddedRcloneManager::instance().configRefusal();
    if (refusal && (!selected || selected->isInternal))
        message += u"\n\n"_s + refusal->text(*texts);
    if (m_loginNotAskedAt)
        message += u"\n\n"_s + texts->connectionNoRcloneLogin(*m_loginNotAskedAt);
    // The dialog's texts are made in a statement of their own: GCC 12 may destroy the temporaries of a
    // co_await's full expression twice.
    QDialog *dialog = shareddialogs::makeChoiceDialog(texts->noConnection(), message, actions, false,
                                                      shareddialogs::mainPageContext());
    // Remembered so that closeNoConnectionDialog() can dismiss the dialog from outside while this
    // coroutine waits for an answer.
    m_noConnectionDialog = dialog;
    // The window's own close stays in reach while the question blocks the window.
    if (m_titleBar)
        keepCloseButtonInReach(dialog, m_titleBar->findChild<QAbstractButton *>(u"closeButton"_s));
    QCoro::Task<bool> choice = shareddialogs::runChoiceDialog(dialog);
    co_await std::move(choice);
    if (self)
        m_dialogShowing = false;
}

// Does nothing when no dialog is on screen, so callers need not check first.
void MainPage::closeNoConnectionDialog()
{
    if (m_noConnectionDialog && m_noConnectionDialog->isVisible())
        m_noConnectionDialog->reject();
}

// Handles a new selection in one of three ways: with none, only the texts change and the layout
// stays; on a page without a connection, the selection is probed first; on a connected page, it is
// taken over at once without a probe.
void MainPage::onConnectionChanged()
{
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    if (!selected) {
        updateTexts();
        return;
    }
    if (!m_connectedLayout) {
        // The page began (or fell back) without a connection: a working one switches it.
        switchToConnected();
        return;
    }
    // Only a different address counts as a switch. A change that merely adds details to the same
    // connection must not reset the tabs the user has open.
    if (m_currentConnection && m_currentConnection->remoteAddress != selected->remoteAddress) {
        m_currentConnection = selected;
        if (ShellViews::resetPanelTabs) {
            // The open tabs belong to the previous rclone, so every panel starts afresh; the
            // panels themselves are kept and no rebuild is needed.
            for (QWidget *panel : panels())
                ShellViews::resetPanelTabs(panel);
        }
    }
    updateTexts();
}

// Moves a page without a connection to the connected layout once the new selection answers. If it
// does not, the page stays as it is and no dialog appears. m_switching admits one probe at a time,
// so change signals that arrive during a probe do not start another.
QCoro::Task<> MainPage::switchToConnected()
{
    if (m_switching)
        co_return;
    m_switching = true;
    QPointer<MainPage> self(this);
    const bool connected = co_await testSelectedConnection();
    if (!self)
        co_return;
    // Cleared before the result is looked at, so that a failed attempt does not block the next
    // change of connection.
    m_switching = false;
    // The layout is checked again because initializeControllers() may have switched the page
    // during the wait; a second switch would rebuild the panels and fetch the lists once more.
    if (!connected || m_connectedLayout)
        co_return;
    m_connectedLayout = true;
    rebuild();
    Q_EMIT connectionChecked(true);
    // These are the steps initializeControllers() takes after a successful probe; a page that
    // started without a connection has not run them yet.
    auto providers = Providers::instance().init();
    auto remotes = FetchRemoteList::instance().fetchAllRemoteDetails();
    auto mounts = MountController::instance().init();
    co_await providers;
    co_await remotes;
    co_await mounts;
    if (self)
        startTelemetry();
}
