/*
 * Builds the main page's menu: a strip of four tabs and, under it, a ribbon of buttons for the
 * selected tab. Tab clicks, the pin and closeStep() each change a copy of the menu state and hand
 * it to setState(), which rebuilds the strip and then folds, unfolds or swaps the ribbon. Widgets
 * replaced in this way are hidden at once and deleted later, since the click being handled may
 * come from one of them. Ribbon buttons go through act(), which runs closeStep() before the
 * button's own action. The last state outlives a bar, so the next bar of the same main page
 * carries on from it.
 */
#include "view/menu/MainMenuBar.h"

#include "controller/UsageDataCollector.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "platform/UpdateChecker.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomMainMenuButton.h"
#include "view/components/CustomMenuItem.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/HoverWidget.h"
#include "view/components/KeyboardReach.h"
#include "view/components/ProductLinks.h"
#include "view/components/SharedDialogs.h"
#include "view/components/UrlLauncher.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/AboutDialog.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int firstButtonLeft = 12;
constexpr int buttonSpacing = 21;
// Used on both sides of the one-pixel line, so two groups stand 18 + 1 + 18 = 37 pixels apart,
// against 21 between neighbouring buttons.
constexpr int separatorSpace = 18;
constexpr int pinGap = 8;

// The state of the last bar, for the bar that the same main page makes next.
QPointer<QWidget> s_owner;
// Counts only while s_owner is the page of the bar that asks. s_owner is a QPointer and empties
// when the page is destroyed, so a later page starts from the stored preference instead of this.
MenuBarState s_lastState;

// The main page the bar belongs to, or none.
QWidget *ownerOf(QWidget *widget)
{
    // The search starts at the widget itself. A bar that stands in no main page gets null, and
    // then neither takes over the shared state nor writes to it.
    for (QWidget *ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<MainPage *>(ancestor))
            return ancestor;
    }
    return nullptr;
}

void logUsage(const QString &event, const QVariantMap &parameters = {})
{
    UsageDataCollector::instance().logEvent(event, parameters);
}

QIcon icon(const QString &name)
{
    return AppIcons::icon(name, Qt::black);
}

// The tab strip's background: the theme's primary colour.
class TabStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The theme is asked at each paint, so the strip needs no more than a repaint to follow a
        // change of colours.
        painter.fillRect(rect(), AppTheme::current().primary);
    }
};

// The blank stretch of a ribbon: a click on it folds an unpinned ribbon.
class BlankStretch : public QWidget
{
public:
    // The ribbon passes act({}) here, a callback with no action of its own, so a click does no
    // more than run closeStep().
    BlankStretch(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(u"ribbonBlank"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    // A plain QWidget ignores a press and Qt then offers it to the parent. Accepting it keeps it
    // from the bar, where it would start a window move.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The release has to be inside the stretch, so pressing here and letting go elsewhere
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The thin line between the two groups of a ribbon.
class RibbonSeparator : public QWidget
{
public:
    explicit RibbonSeparator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(1, 25);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(AppTheme::current().onSurface, 77));
    }
};

// The divider under the ribbon.
class RibbonDivider : public QWidget
{
public:
    explicit RibbonDivider(QWidget *parent)
        : QWidget(parent)
    {
        // This pixel is the 1 in the "ribbonHeight + 1" that the area's height is set to.
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(AppTheme::current().divider, 200));
    }
};

// The pin button: a chevron while pinned, a push pin turned a quarter turn while unpinned.
class PinButton : public HoverWidget
{
public:
    // The pinned look is fixed for the life of the button. Toggling the pin changes the menu
    // state, and a ribbon that stays open is rebuilt with a new button in the other look.
    PinButton(bool pinned, std::function<void()> onClick, QWidget *parent)
        : HoverWidget(parent)
        , m_pinned(pinned)
        , m_onClick(std::move(onClick))
    {
        setObjectName(u"menuPinButton"_s);
        setProperty("pinned", pinned);
        // Makes Qt repaint the widget when the pointer enters or leaves, which the hover
        // background needs.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            painter.fillPath(path, withAlpha(theme.onSurface, 51));
        }
        const int size = m_pinned ? 16 : 15;
        const QColor colour = m_pinned ? theme.onSurface : withAlpha(theme.onSurface, 204);
        const QPixmap pixmap
            = AppIcons::pixmap(m_pinned ? u"menu_chevron_up"_s : u"menu_push_pin"_s, size, colour, devicePixelRatioF());
        // The origin moves to the middle of the button, so the quarter turn is about the centre.
        // The icon is then drawn from minus half its size: a 16-pixel chevron starts at -8, a
        // 15-pixel pin at -7.5.
        painter.translate(width() / 2.0, height() / 2.0);
        if (!m_pinned)
            painter.rotate(90);
        painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0), pixmap);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (isClickRelease(event) && m_onClick) {
            // Called through a local copy, so the callable stays alive for the whole call whatever
            // the action does to this button.
            const auto onClick = m_onClick;
            onClick();
        }
    }

private:
    bool m_pinned;
    std::function<void()> m_onClick;
};

// The face of the add-job menu: a ribbon button with a drop-down arrow after its label. It follows the
// pointer itself and takes the hover colours of the other ribbon buttons.
class AddJobButton : public HoverWidget
{
public:
    // The callback receives the button itself, which openAddJobMenu() uses as the anchor for the
    // menu.
    AddJobButton(const QString &label, std::function<void(QWidget *)> onClick, QWidget *parent)
        : HoverWidget(parent)
        , m_label(label)
        , m_onClick(std::move(onClick))
    {
        setObjectName(u"menuButton_addJob"_s);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // These sums mirror paintEvent() and have to change with it. Across: margin 10, icon 20,
        // gap 8, label, gap 2, arrow 18, margin 10, so a 60-pixel label gives 128. Down: a label
        // no taller than the icon gives 20 + 4 + 12 = 36 for the face, plus 20 for the clear bands
        // above and below it, 56 in all.
        const QFontMetrics metrics(labelFont());
        return QSize(10 + 20 + 8 + metrics.horizontalAdvance(m_label) + 2 + 18 + 10,
                     qMax(20, metrics.height()) + 4 + 12 + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An empty set of colours is passed, as addButton() does for a button that is not
        // highlighted, so both kinds look alike.
        const CustomMainMenuButton::Resolved colours = CustomMainMenuButton::colours(AppTheme::current(), {});
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The face leaves 10 pixels clear at the top and the bottom. The focus ring's inset and
        // the position of the drop-down menu count on the same 10.
        const QRectF face = QRectF(rect()).adjusted(0, 10, 0, -10);
        QPainterPath path;
        path.addRoundedRect(face, 8, 8);
        painter.fillPath(path, colours.background);
        if (isHovered())
            painter.fillPath(path, colours.overlay);
        const QColor colour = isHovered() ? colours.hoverText : colours.text;
        const qreal dpr = devicePixelRatioF();
        qreal x = face.left() + 10;
        painter.drawPixmap(QPointF(x, face.center().y() - 10), AppIcons::pixmap(u"menu_add"_s, 20, colour, dpr));
        x += 28;
        const QFont font = labelFont();
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        // One spare pixel in the text rectangle and one after it together make the gap of 2 that
        // sizeHint() allows for.
        const int textWidth = metrics.horizontalAdvance(m_label) + 1;
        painter.drawText(QRectF(x, face.top(), textWidth, face.height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        x += textWidth + 1;
        painter.drawPixmap(QPointF(x, face.center().y() - 9), AppIcons::pixmap(u"menu_drop_down"_s, 18, colour, dpr));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (isClickRelease(event) && m_onClick)
            m_onClick(this);
    }

private:
    QFont labelFont() const
    {
        // Measuring and painting both take the font from here; with different fonts the label
        // would no longer fit the width asked for.
        QFont f = font();
        f.setPixelSize(14);
        return f;
    }

    QString m_label;
    std::function<void(QWidget *)> m_onClick;
};

// One entry of the add-job menu: icon, text and an optional "Beta" badge, 48 pixels high.
QWidgetAction *addJobEntry(QMenu *menu, const QString &objectName, const QString &iconName, const QString &text,
                           bool beta)
{
    const AppTheme &theme = AppTheme::current();
    auto *action = new QWidgetAction(menu);
    action->setObjectName(objectName);
    action->setText(text);
    auto *row = new QWidget(menu);
    row->setFixedHeight(48);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    auto *iconLabel = new QLabel(row);
    iconLabel->setPixmap(AppIcons::pixmap(iconName, 20, theme.onSurface, row->devicePixelRatioF()));
    layout->addWidget(iconLabel);
    auto *label = new QLabel(text, row);
    layout->addWidget(label);
    if (beta) {
        auto *badge = new QLabel(u"Beta"_s, row);
        badge->setObjectName(u"betaBadge"_s);
        QFont font = badge->font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        badge->setFont(font);
        QPalette palette = badge->palette();
        palette.setColor(QPalette::Window, theme.badgeBackground);
        palette.setColor(QPalette::WindowText, theme.badgeText);
        badge->setPalette(palette);
        // A label does not fill its background by default, so without this the badge's window
        // colour would not show.
        badge->setAutoFillBackground(true);
        badge->setContentsMargins(6, 1, 6, 1);
        layout->addWidget(badge);
    }
    layout->addStretch();
    // The action takes ownership of the row, and the menu owns the action, so the whole entry goes
    // when the menu does.
    action->setDefaultWidget(row);
    // A widget entry is not triggered by the menu itself: a click on the row does it.
    row->installEventFilter(menu);
    // Leads the menu's event filter from the row back to its action. The icon and text labels
    // leave mouse events unhandled, so a click on one of them travels up to the row and is caught
    // there as well.
    row->setProperty("entryAction", QVariant::fromValue<QObject *>(action));
    return action;
}

// Triggers the entry under a click and closes the menu.
class AddJobMenu : public QMenu
{
public:
    explicit AddJobMenu(QWidget *parent)
        : QMenu(parent)
    {
        setObjectName(u"addJobMenu"_s);
        // openAddJobMenu() makes a new menu each time and keeps no pointer to it; closing is what
        // frees it.
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (auto *action = qobject_cast<QAction *>(watched->property("entryAction").value<QObject *>())) {
                // Closed first, so that whatever the action opens does not compete with an open
                // popup. Deletion on close waits for the event loop, so the action is still there
                // to be triggered on the next line.
                close();
                action->trigger();
                return true;
            }
        }
        return QMenu::eventFilter(watched, event);
    }
};

// Shows the menu's letters while Alt is held in the bar's window.
class AltWatcher : public QObject
{
public:
    // Being a child of the bar, the watcher is destroyed with it, and Qt then drops the filter
    // from the application by itself.
    AltWatcher(QWidget *bar, std::function<void(bool)> onShown)
        : QObject(bar)
        , m_bar(bar)
        , m_onShown(std::move(onShown))
    {
        // Installed on the application because Alt may be pressed while the focus is anywhere in
        // the window. The filter returns false for each event, so it watches without taking
        // anything away.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool alt = key->key() == Qt::Key_Alt;
            // True just for an Alt press while the bar's own window is active; with a dialog in
            // front, or on the release of Alt, it is false.
            const bool down
                = alt && event->type() == QEvent::KeyPress && QApplication::activeWindow() == m_bar->window();
            // Ordinary typing is passed over while the letters are hidden. Once they show, another
            // key hides them: Alt then H arrives as a press that is not Alt, so down is false. Alt
            // together with Ctrl or Shift does not show them either.
            if (alt || m_shown)
                setShown(down && !(key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)));
            break;
        }
        // When the user leaves with Alt+Tab, the release of Alt may go to another window and not
        // be seen here, so losing activation hides the letters too.
        case QEvent::ApplicationDeactivate:
        case QEvent::WindowDeactivate:
            setShown(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void setShown(bool shown)
    {
        // An application-wide filter can see one key press several times on its way from the
        // window to the focus widget, and a held key repeats. Passing on changes alone keeps the
        // tabs from being updated each time.
        if (shown == m_shown)
            return;
        m_shown = shown;
        m_onShown(shown);
    }

    QWidget *m_bar;
    std::function<void(bool)> m_onShown;
    bool m_shown = false;
};

// Gives the capital for a letter that is A to Z in either case, and a null QChar for anything
// else: 'r' becomes 'R', while 'é' becomes 'É', lies outside the range and yields null.
QChar latinLetter(QChar c)
{
    const QChar upper = c.toUpper();
    return upper >= u'A' && upper <= u'Z' ? upper : QChar();
}

} // namespace

// Gives each title a letter of its own, in order: the first free Latin letter of the title, else
// one from the English title at the same place, else the first free letter of the alphabet. Home,
// Remote, Settings, Help give H, R, S and E, since Help finds its H taken. A first title in
// Cyrillic letters has no Latin letter and falls back to the H of Home.
QList<QChar> MainMenuBar::mnemonics(const QStringList &titles)
{
    static const QStringList english { u"Home"_s, u"Remote"_s, u"Settings"_s, u"Help"_s };
    QList<QChar> letters;
    const auto firstFree = [&letters](const QString &text) {
        for (const QChar c : text) {
            const QChar letter = latinLetter(c);
            if (!letter.isNull() && !letters.contains(letter))
                return letter;
        }
        return QChar();
    };
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QChar letter = firstFree(titles.at(i));
        // value() returns an empty string past the end of the English list, so a further title
        // would go straight to the alphabet.
        if (letter.isNull())
            letter = firstFree(english.value(i));
        if (letter.isNull())
            letter = firstFree(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s);
        // Appended even when null, so that the list keeps one entry per title and an index means
        // the same tab in both.
        letters.append(letter);
    }
    return letters;
}

// The order of the steps matters: the state is settled first, since the strip and the ribbon are
// built from it, and the animation has to exist before rebuildRibbon(), which asks whether it is
// running. The preferences may be null; the menu then starts as visible and nothing is stored.
MainMenuBar::MainMenuBar(int panelCount, std::function<void()> onTogglePanelCount,
                         std::function<void()> onToggleExplorerLayout, QSettings *preferences, QWidget *parent)
    : QWidget(parent)
    , m_panelCount(panelCount)
    , m_onTogglePanelCount(std::move(onTogglePanelCount))
    , m_onToggleExplorerLayout(std::move(onToggleExplorerLayout))
    , m_preferences(preferences)
{
    setObjectName(u"MainMenuBar"_s);
    QWidget *owner = ownerOf(this);
    // A bar without a main page is kept out by the first test; otherwise it would match an s_owner
    // that is empty and take a state that is not its own.
    if (owner && s_owner == owner) {
        m_state = s_lastState;
    } else {
        const bool visible = !m_preferences || m_preferences->value(menuVisibleKey, true).toBool();
        m_state = MenuBarState::fromStored(visible);
    }
    s_owner = owner;
    s_lastState = m_state;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip = new TabStrip(this);
    m_strip->setObjectName(u"menuTabStrip"_s);
    m_strip->setFixedHeight(stripHeight);
    auto *stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    // The tabs have a layout to themselves, so that an item's index in it is the index of its
    // menu.
    m_tabs = new QHBoxLayout;
    m_tabs->setContentsMargins(0, 0, 0, 0);
    m_tabs->setSpacing(0);
    stripLayout->addLayout(m_tabs);
    column->addWidget(m_strip);

    m_area = new QWidget(this);
    m_area->setObjectName(u"ribbonArea"_s);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_areaLayout->setSpacing(0);
    column->addWidget(m_area);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // One eased value drives both height and opacity: at 0.5 the area has half its full height and
    // is half transparent. The bound keeps a curve that overshoots from giving a negative height
    // or an opacity above 1.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = qBound(0.0, value.toDouble(), 1.0);
        m_area->setFixedHeight(qRound(t * (ribbonHeight + 1)));
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_area->graphicsEffect()))
            effect->setOpacity(t);
    });
    // Runs when the animation reaches its end, not when animateArea() stops it half way. After
    // closing, this is where the old ribbon is finally removed; until then it has to stay so that
    // there is something to see folding.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Removing the effect also deletes it, and the area is painted directly again.
        m_area->setGraphicsEffect(nullptr);
        if (!m_state.isRibbonShown()) {
            m_area->setFixedHeight(0);
            rebuildRibbon(false);
        } else {
            m_area->setFixedHeight(ribbonHeight + 1);
        }
    });

    rebuildStrip();
    rebuildRibbon(false);

    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(u"menuKey"_s);
    connect(menuKey, &QShortcut::activated, this, [this] {
        // F10 works both ways: from inside the bar it returns the focus to the widget remembered
        // by focusMenu(), from anywhere else it enters the bar.
        if (isAncestorOf(QApplication::focusWidget())) {
            if (m_focusBeforeMenu)
                m_focusBeforeMenu->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        // "none" asks for the selected tab, or Home if there is none, and false leaves the ribbon
        // as it is.
        focusMenu(MenuBarState::none, false);
    });
    new AltWatcher(this, [this](bool shown) { showMnemonics(shown); });
}

void MainMenuBar::setupShortcuts()
{
    for (QShortcut *old : findChildren<QShortcut *>(u"menuLetter"_s, Qt::FindDirectChildrenOnly))
        delete old;
    // The same titles in the same order as in rebuildStrip(), so the letter shown on a tab is the
    // one that opens it.
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QList<QChar> letters = mnemonics({ texts->home(), texts->remote(), texts->settings(), texts->help() });
    for (int i = 0; i < letters.size(); ++i) {
        auto *shortcut = new QShortcut(QKeySequence(u"Alt+"_s + letters.at(i)), this);
        shortcut->setObjectName(u"menuLetter"_s);
        connect(shortcut, &QShortcut::activated, this, [this, i] { focusMenu(i, true); });
    }
}

void MainMenuBar::showMnemonics(bool shown)
{
    // Remembered as well as applied, because a strip rebuilt while Alt is still held has to draw
    // its new tabs with the letters showing.
    m_mnemonicsShown = shown;
    for (CustomMenuItem *item : m_strip->findChildren<CustomMenuItem *>())
        item->setMnemonic(item->mnemonic(), shown);
}

// Moves the keyboard focus to a tab and, if select is true, opens its ribbon too. The index may be
// "none" for the current tab.
void MainMenuBar::focusMenu(int index, bool select)
{
    // A focus already inside the bar is not remembered; otherwise moving between tabs would
    // overwrite the place in the page that Escape and F10 return to.
    QWidget *focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus))
        m_focusBeforeMenu = focus;
    if (index == MenuBarState::none)
        index = m_state.selectedMenuIndex == MenuBarState::none ? MenuBarState::home : m_state.selectedMenuIndex;
    // A menu that is already selected and open is left alone, so pressing its letter again just
    // moves the focus to its tab.
    if (select && !(m_state.selectedMenuIndex == index && m_state.isRibbonShown()))
        selectMenu(index);
    // Looked up after selectMenu(), which may have replaced all the tabs. A new tab may not be on
    // screen yet, and a hidden widget takes no focus, hence the show().
    if (QWidget *tab = tabAt(index)) {
        tab->show();
        tab->setFocus(Qt::ShortcutFocusReason);
    }
}

QWidget *MainMenuBar::tabAt(int index) const
{
    // The strip's own items: those of the strip before are on their way out.
    QLayoutItem *item = index >= 0 && index < m_tabs->count() ? m_tabs->itemAt(index) : nullptr;
    // Behind the tabs stands the stretch that rebuildStrip() adds; it has no widget, so its index
    // gives null like one out of range.
    return item ? item->widget() : nullptr;
}

// Lists the keyboard stops in visual order: the tabs first, then the reachable controls of the
// ribbon from left to right. keyOnTab() relies on the tabs coming first. Spacings have no widget
// and are skipped.
QList<QWidget *> MainMenuBar::tabStops() const
{
    QList<QWidget *> stops;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (QWidget *tab = m_tabs->itemAt(i)->widget())
            stops.append(tab);
    }
    if (m_ribbon) {
        const QLayout *row = m_ribbon->layout();
        for (int i = 0; row && i < row->count(); ++i) {
            QWidget *widget = row->itemAt(i)->widget();
            if (widget && keyboardreach::isReachable(widget))
                stops.append(widget);
        }
    }
    return stops;
}

// Qt puts newly made widgets at the end of the window's focus chain, so after a rebuild Tab would
// reach them last. This moves them back to the bar's place, and has to follow each rebuild.
void MainMenuBar::placeTabStops()
{
    keyboardreach::placeInChain(this, tabStops());
}

void MainMenuBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed once more on showing, since the chain spans the whole window and other widgets may
    // have joined it after the bar was built.
    placeTabStops();
}

// Left and Right move the focus around the tabs without selecting one; Down goes into the ribbon.
void MainMenuBar::keyOnTab(int index, int key)
{
    const int count = MenuBarState::groupCount;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Adding count - 1 instead of subtracting 1 keeps the sum from going negative. With four
        // tabs, Left on tab 0 gives (0 + 3) % 4 = 3, and Right on tab 3 gives (3 + 1) % 4 = 0.
        const int next = (index + (key == Qt::Key_Right ? 1 : count - 1)) % count;
        if (QWidget *tab = tabAt(next))
            tab->setFocus(Qt::TabFocusReason);
    } else if (key == Qt::Key_Down) {
        // The tabs fill the places 0 to count - 1, so the stop at count is the first ribbon
        // control. With the ribbon folded there are no more stops than tabs and Down does nothing.
        const QList<QWidget *> stops = tabStops();
        if (stops.size() > count) {
            stops.at(count)->show();
            stops.at(count)->setFocus(Qt::TabFocusReason);
        }
    }
}

// Selected and unselected tabs are measured in the same bold 12-pixel font, so selecting one does
// not shift the others. rebuildStrip() adds 50 for the space around the text: a title 34 pixels
// wide makes a tab of 84.
int MainMenuBar::calculateTextWidth(const QString &text, const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    return QFontMetrics(font).horizontalAdvance(text);
}

void MainMenuBar::selectMenu(int index)
{
    // Worked out on a copy, since setState() compares the new state with the current one to see
    // what has to be redone.
    MenuBarState next = m_state;
    next.selectMenu(index);
    setState(next);
}

// Of the three ways to change the state, this one also writes to the preferences; the selected tab
// is carried over just by the shared state.
void MainMenuBar::toggleMenuVisibility()
{
    MenuBarState next = m_state;
    next.toggleMenuVisibility();
    setState(next);
    // Not awaited: a failure to store leaves the new state for this run.
    if (m_preferences)
        PreferenceStore::write(*m_preferences, menuVisibleKey, next.isMenuVisible);
}

void MainMenuBar::closeStep()
{
    MenuBarState next = m_state;
    next.closeStep();
    setState(next);
}

// The one place where m_state changes after construction. When the ribbon appears or disappears,
// the area is animated. When it stays open but shows another group or pin, it is swapped with a
// fade: with Home open and Remote chosen, shown stays true while m_ribbonGroup is still home.
// Otherwise the strip alone is rebuilt.
void MainMenuBar::setState(const MenuBarState &next)
{
    // Many callers run closeStep() whether or not there is anything to fold; without this test
    // each such call would rebuild the strip and its shortcuts.
    if (next == m_state)
        return;
    // Both comparisons need the old state, so they come before it is replaced.
    const bool wasShown = m_state.isRibbonShown();
    const bool pinChanged = next.isMenuVisible != m_state.isMenuVisible;
    m_state = next;
    // Just the bar of the page on record may update the shared state; a bar elsewhere would
    // otherwise pass its own state to the page's next bar.
    if (s_owner && s_owner == ownerOf(this))
        s_lastState = m_state;
    rebuildStrip();
    const bool shown = m_state.isRibbonShown();
    if (shown != wasShown) {
        // For opening, the ribbon has to be there before the area grows. For closing, the old one
        // stays and is cleared when the animation has finished.
        if (shown)
            rebuildRibbon(false);
        animateArea(shown);
    } else if (shown && (m_state.selectedMenuIndex != m_ribbonGroup || pinChanged)) {
        rebuildRibbon(true);
    }
}

void MainMenuBar::rebuildStrip()
{
    // The focus is noted as an index, because the tab that holds it is about to be replaced.
    int focusedTab = MenuBarState::none;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (QWidget *tab = m_tabs->itemAt(i)->widget(); tab && tab->hasFocus())
            focusedTab = i;
    }
    // takeAt() hands over the layout item, which is deleted here, and returns null once the layout
    // is empty. The widget is not owned by the item and is dealt with separately.
    while (QLayoutItem *item = m_tabs->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QStringList titles { texts->home(), texts->remote(), texts->settings(), texts->help() };
    const QList<QChar> letters = mnemonics(titles);
    QWidget *refocus = nullptr;
    for (int i = 0; i < titles.size(); ++i) {
        auto *item = new CustomMenuItem(
            titles.at(i), i == m_state.selectedMenuIndex, [this, i] { selectMenu(i); },
            calculateTextWidth(titles.at(i), font()) + 50, m_strip);
        // The number at the end of the name is read back by eventFilter() to tell which tab a key
        // was pressed on, so the two have to agree.
        item->setObjectName(u"menuTab"_s + QString::number(i));
        item->setAccessibleName(titles.at(i));
        item->setMnemonic(letters.at(i), m_mnemonicsShown);
        clickable(item);
        keyboardreach::Ring ring;
        // A function rather than a colour, so the theme is looked up when the ring needs it.
        // Whether the tab is selected is captured for good, as a change of selection makes new
        // tabs.
        ring.colour = [selected = i == m_state.selectedMenuIndex] {
            return selected ? AppTheme::current().focusedBorder : AppTheme::current().onPrimary;
        };
        ring.radius = 2;
        keyboardreach::makeReachable(
            item, [this, i] { selectMenu(i); }, ring);
        m_tabs->addWidget(item);
        if (i == focusedTab)
            refocus = item;
    }
    // Keeps the tabs together at the left; added last, it leaves their indexes untouched.
    m_tabs->addStretch();
    placeTabStops();
    if (refocus) {
        // Shown now rather than by the layout's queued show: a hidden widget takes no focus.
        refocus->show();
        refocus->setFocus(Qt::TabFocusReason);
    }
    // The letters come from the titles, so a rebuild after a change of language needs new
    // shortcuts too.
    setupShortcuts();
}

// Replaces the ribbon with one for the current state, or just clears it if none is to be shown.
// With animate the new ribbon fades in, unless the area is being animated already.
void MainMenuBar::rebuildRibbon(bool animate)
{
    // The focus is kept by object name, as the new ribbon has none of the old widgets. The pin
    // button is in each ribbon and "jobManager" in both Home and Remote, so the focus on one of
    // them survives a switch between the two.
    QString focused;
    if (m_ribbon && m_ribbon->isAncestorOf(QApplication::focusWidget()))
        focused = QApplication::focusWidget()->objectName();
    if (m_ribbon) {
        // Out at once, deleted later: the click that changed the state may come from inside it.
        m_areaLayout->removeWidget(m_ribbon);
        m_ribbon->hide();
        m_ribbon->deleteLater();
        m_ribbon.clear();
    }
    // What is left in the layout is the divider of the previous ribbon, which no member points to.
    while (QLayoutItem *item = m_areaLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_ribbonGroup = MenuBarState::none;
    if (!m_state.isRibbonShown()) {
        // While the animation runs the height belongs to it, and its finished handler sets the
        // final value. The same test guards the full height further down.
        if (m_animation->state() != QAbstractAnimation::Running)
            m_area->setFixedHeight(0);
        return;
    }
    m_ribbonGroup = m_state.selectedMenuIndex;
    m_ribbon = buildRibbon(m_ribbonGroup);
    m_areaLayout->addWidget(m_ribbon);
    m_areaLayout->addWidget(new RibbonDivider(m_area));
    placeTabStops();
    if (!focused.isEmpty()) {
        if (auto *again = m_ribbon->findChild<QWidget *>(focused)) {
            again->show();
            again->setFocus(Qt::TabFocusReason);
        }
    }
    if (m_animation->state() != QAbstractAnimation::Running)
        m_area->setFixedHeight(ribbonHeight + 1);
    if (animate && m_animation->state() != QAbstractAnimation::Running) {
        // A switch between groups fades the new ribbon in.
        auto *effect = new QGraphicsOpacityEffect(m_ribbon);
        effect->setOpacity(0);
        m_ribbon->setGraphicsEffect(effect);
        // A child of the ribbon, so it ends with the ribbon if that is replaced in the middle of
        // the fade.
        auto *fade = new QVariantAnimation(m_ribbon);
        fade->setDuration(animationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect is the context of this connection. When animateArea() or a new effect removes
        // it, the connection goes with it and the rest of the fade touches nothing.
        connect(fade, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
        connect(fade, &QVariantAnimation::finished, m_ribbon, [ribbon = m_ribbon] {
            if (ribbon)
                ribbon->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Starts folding or unfolding the area. The start is at the full end of the range even if an
// earlier run was cut short: 0 for opening, 1 for closing.
void MainMenuBar::animateArea(bool opening)
{
    m_animation->stop();
    // One effect at a time: a ribbon still fading in would be painted by two.
    if (m_ribbon)
        m_ribbon->setGraphicsEffect(nullptr);
    auto *effect = new QGraphicsOpacityEffect(m_area);
    effect->setOpacity(opening ? 0 : 1);
    // The area takes ownership of the effect and deletes the one it had, so a run interrupted by
    // another leaves nothing behind.
    m_area->setGraphicsEffect(effect);
    // Backward plays the same 0 to 1 range from its end, so the height shrinks without other start
    // and end values.
    m_animation->setDirection(opening ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // Bouncing in and out; played backwards when closing, so the closing curve is the mirrored one.
    m_animation->setEasingCurve(opening ? QEasingCurve::OutBounce : QEasingCurve::InBounce);
    m_animation->start();
}

// Also brings the widget's Escape and arrow keys to eventFilter(), so a new control in the bar
// should be passed through here.
void MainMenuBar::clickable(QWidget *widget)
{
    // A press on a control is the control's, not the start of a window move (the bar is the window's drag
    // area).
    widget->installEventFilter(this);
}

bool MainMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // The press is taken away from the control as well, so controls in the bar have to act on the
    // release, as PinButton and AddJobButton do.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QString name = watched->objectName();
        if (key == Qt::Key_Escape) {
            // Out of the bar: an unpinned ribbon folds, the focus goes back to where it was.
            closeStep();
            if (m_focusBeforeMenu)
                m_focusBeforeMenu->setFocus(Qt::ShortcutFocusReason);
            // The key is not swallowed, so after the ribbon has folded Escape still goes on to the
            // control.
            return false;
        }
        if (name.startsWith(u"menuTab"_s) && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Down)) {
            // "menuTab" has seven characters, so mid(7) leaves the number: "menuTab2" gives 2.
            // Arrow keys on ribbon controls do not get here and keep their usual meaning.
            keyOnTab(name.mid(7).toInt(), key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Wraps a button's action so that an unpinned ribbon folds before the action opens something over
// it. An empty action is allowed and leaves just the folding.
std::function<void()> MainMenuBar::act(std::function<void()> action)
{
    // The wrapper is stored in widgets and may be called when the bar is gone, so it holds a
    // guarded pointer and checks it before anything else.
    QPointer<MainMenuBar> self(this);
    return [self, action = std::move(action)] {
        if (!self)
            return;
        self->closeStep();
        if (action)
            action();
    };
}

void MainMenuBar::openJobDialog(JobDialogType type)
{
    // Sync and Copy run once from here, while addJob() opens the same dialog in its add mode.
    JobDialog::show(this, JobDialogMode::oneTime, type);
}

QWidget *MainMenuBar::addButton(QHBoxLayout *row, QWidget *parent, const QString &name, const QString &iconName,
                                const QString &label, std::function<void()> action, bool highlighted, bool rotateIcon)
{
    // Left empty unless the button is highlighted, so that it keeps the ordinary ribbon colours.
    CustomMainMenuButton::Colours colours;
    if (highlighted) {
        // Fixed when the button is built. A palette change makes changeEvent() rebuild an open
        // ribbon, which brings the new theme's colours in.
        const AppTheme &theme = AppTheme::current();
        colours.background = withAlpha(theme.primary, 100);
        colours.overlay = theme.isDark() ? theme.secondary : theme.primary;
    }
    // Mouse and keyboard get the same wrapped action, so both fold the ribbon first.
    const std::function<void()> pressed = act(std::move(action));
    auto *button = new CustomMainMenuButton(icon(iconName), label, pressed, rotateIcon, colours, parent);
    button->setObjectName(u"menuButton_"_s + name);
    keyboardreach::Ring ring;
    ring.radius = 8;
    ring.inset = 10;
    keyboardreach::makeReachable(button, pressed, ring);
    button->setAccessibleName(label);
    button->setProperty("iconName", iconName);
    button->setProperty("iconTurned", rotateIcon);
    clickable(button);
    // 21 pixels from the previous button; none at the start and after a separator (it brings its own).
    if (row->count() > 0 && !row->itemAt(row->count() - 1)->spacerItem())
        row->addSpacing(buttonSpacing);
    row->addWidget(button);
    return button;
}

// The second spacing has to stay last: addButton() recognises by this spacer that it must not add
// its own 21 pixels.
void MainMenuBar::addSeparator(QHBoxLayout *row, QWidget *parent)
{
    row->addSpacing(separatorSpace);
    row->addWidget(new RibbonSeparator(parent));
    row->addSpacing(separatorSpace);
}

QWidget *MainMenuBar::buildAddJobButton(QWidget *parent)
{
    // Not wrapped in act(): the ribbon has to stay while the menu hangs from this button. The
    // folding comes in addJob(), once an entry is chosen.
    auto *face = new AddJobButton(
        AppLocalizations::of(this)->addJob(), [this](QWidget *anchor) { openAddJobMenu(anchor); }, parent);
    clickable(face);
    keyboardreach::Ring ring;
    // The same 8 and 10 that AddJobButton paints its face with, so the ring matches the visible
    // face and not the taller widget.
    ring.radius = 8;
    ring.inset = 10;
    keyboardreach::makeReachable(
        face, [this, face] { openAddJobMenu(face); }, ring);
    return face;
}

QWidget *MainMenuBar::buildMenuToggleButton(QWidget *parent)
{
    // Not wrapped in act() either, so that the toggle starts from the state as it stands and not
    // from one that closeStep() has already changed.
    auto *pin = new PinButton(
        m_state.isMenuVisible, [this] { toggleMenuVisibility(); }, parent);
    clickable(pin);
    keyboardreach::makeReachable(pin, [this] { toggleMenuVisibility(); });
    return pin;
}

// Makes the ribbon for a group but does not place it; rebuildRibbon() adds it to the area. Each
// ribbon ends with the blank stretch and the pin button, and a group not listed here has nothing
// else.
QWidget *MainMenuBar::buildRibbon(int group)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *ribbon = new QWidget(m_area);
    ribbon->setObjectName(u"ribbon"_s + QString::number(group));
    ribbon->setFixedHeight(ribbonHeight);
    auto *row = new QHBoxLayout(ribbon);
    row->setContentsMargins(firstButtonLeft, 0, 0, 0);
    row->setSpacing(0);
    // The actions below use this without testing it, because act() has checked that the bar is
    // still there before it calls them.
    QPointer<MainMenuBar> self(this);

    switch (group) {
    case MenuBarState::home:
        addButton(
            row, ribbon, u"sync"_s, u"menu_sync"_s, texts->sync(),
            [self] {
                logUsage(u"show_sync_job_dlg"_s);
                self->openJobDialog(JobDialogType::sync);
            },
            true);
        addButton(
            row, ribbon, u"copy"_s, u"menu_copy"_s, texts->copy(),
            [self] {
                logUsage(u"show_copy_job_dlg"_s);
                self->openJobDialog(JobDialogType::copy);
            },
            true);
        addButton(
            row, ribbon, u"compare"_s, u"menu_compare"_s, texts->compare(),
            [self] {
                logUsage(u"show_sync_folder_compare_dlg"_s);
                const auto [left, right] = ExplorerPanel::compareSides(self->m_panelCount);
                SyncFolderCompareDlg::show(self, left.path, left.remote, right.path, right.remote, self->m_preferences);
            },
            true);
        addSeparator(row, ribbon);
        row->addWidget(buildAddJobButton(ribbon));
        addButton(row, ribbon, u"jobManager"_s, u"menu_job_manager"_s, texts->jobManager(),
                  [self] { JobManager::showDialog(self, std::nullopt, self->m_preferences); });
        addButton(row, ribbon, u"newWindow"_s, u"menu_new_window"_s, texts->newWindow(), [] {
            logUsage(u"click_new_window"_s);
            shellwindow::createClientWindow();
        });
        break;
    case MenuBarState::remote:
        addButton(row, ribbon, u"newRemote"_s, u"menu_add"_s, texts->newRemoteMenuBar(), [self] {
            logUsage(u"show_remote_dialog"_s, { { u"is_edit"_s, false } });
            NewRemoteDialog::openOver(self);
        });
        addButton(row, ribbon, u"remoteManager"_s, u"menu_cloud"_s, texts->remoteManagerMenuBar(), [self] {
            logUsage(u"show_remote_manager"_s);
            RemoteManagerDialog::openOver(self, self->m_preferences);
        });
        addButton(row, ribbon, u"mountManager"_s, u"menu_mount"_s, texts->mountManagerMenuBar(), [self] {
            logUsage(u"show_mount_manager"_s);
            MountManagerDlg::showManager(self);
        });
        addSeparator(row, ribbon);
        addButton(row, ribbon, u"jobManager"_s, u"menu_job_manager"_s, texts->jobManager(),
                  [self] { JobManager::showDialog(self, std::nullopt, self->m_preferences); });
        break;
    case MenuBarState::settings: {
        addButton(row, ribbon, u"rcloneConnections"_s, u"menu_connections"_s, texts->rcloneConnections(), [self] {
            logUsage(u"show_connection_manager"_s);
            // Over the main page, as from the "No connection" dialog.
            ConnectionManagerDialog::show(MainPage::instance());
        });
        addButton(row, ribbon, u"generalSettings"_s, u"menu_settings"_s, texts->generalSettings(), [self] {
            logUsage(u"show_settings_dialog"_s);
            // Modal; a click beside it does not close it, Escape does as its Close does.
            SettingsDialog::open(self->window());
        });
        addSeparator(row, ribbon);
        // Read when the ribbon is built; for a vertical layout the button's icon is turned.
        const bool vertical = SettingsController::instance().state().explorerViewLayout == ExplorerViewLayout::vertical;
        addButton(
            row, ribbon, u"layout"_s, u"menu_layout"_s, texts->layout(),
            [self] {
                if (self->m_onToggleExplorerLayout)
                    self->m_onToggleExplorerLayout();
            },
            false, vertical);
        // The count comes from the constructor and does not change within a bar: 2 shows the split
        // icon, another number the single one.
        addButton(row, ribbon, u"panelCount"_s, m_panelCount == 2 ? u"menu_view_split"_s : u"menu_view_single"_s,
                  texts->panelCount(), [self] {
                      if (self->m_onTogglePanelCount)
                          self->m_onTogglePanelCount();
                  });
        break;
    }
    case MenuBarState::help:
        addButton(row, ribbon, u"checkForUpdates"_s, u"menu_update"_s, texts->checkForUpdates(), [self] {
            logUsage(u"click_check_for_updates"_s);
            self->checkForUpdates();
        });
        addButton(row, ribbon, u"feedback"_s, u"menu_feedback"_s, texts->feedback(), [self] {
            logUsage(u"click_feedback"_s);
            launchURLOrSay(self, productlinks::feedbackAddress());
        });
        addButton(row, ribbon, u"guidesAndHelp"_s, u"menu_guide"_s, texts->guidesAndHelp(), [self] {
            logUsage(u"click_guide_and_help"_s);
            launchURLOrSay(self, productlinks::guidesAddress());
        });
        addSeparator(row, ribbon);
        addButton(row, ribbon, u"about"_s, u"menu_about"_s, texts->about(), [self] {
            logUsage(u"click_about"_s);
            VantrelAboutDialog::showAboutDialog(self);
        });
        break;
    default:
        break;
    }
    // The stretch factor of 1 gives the blank part all the spare width, which holds the buttons at
    // the left and the pin at the right edge.
    row->addWidget(new BlankStretch(act({}), ribbon), 1);
    row->addSpacing(pinGap);
    row->addWidget(buildMenuToggleButton(ribbon), 0, Qt::AlignBottom);
    return ribbon;
}

void MainMenuBar::openAddJobMenu(QWidget *face)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *menu = new AddJobMenu(this);
    QPointer<MainMenuBar> self(this);
    // Reached by a click through AddJobMenu's filter or by the keyboard through the menu itself;
    // both end in the action's triggered signal.
    auto choose = [self](const QString &type) {
        if (self)
            self->addJob(type);
    };
    QWidgetAction *single = addJobEntry(menu, u"addJobSingle"_s, u"menu_document"_s, texts->addJob(), false);
    connect(single, &QAction::triggered, this, [choose] { choose(u"single"_s); });
    menu->addAction(single);
    QWidgetAction *batch = addJobEntry(menu, u"addJobBatch"_s, u"menu_cards"_s, texts->addBatchJob(), true);
    connect(batch, &QAction::triggered, this, [choose] { choose(u"batch"_s); });
    menu->addAction(batch);
    // The entry the arrows are on shows, as the pointer's does.
    connect(menu, &QMenu::hovered, menu, [single, batch](QAction *active) {
        for (QWidgetAction *entry : { single, batch }) {
            QWidget *row = entry->defaultWidget();
            if (!row)
                continue;
            QPalette palette = row->palette();
            // Both rows are set on each change, so the entry just left is cleared as the new one
            // is marked.
            palette.setColor(QPalette::Window, withAlpha(AppTheme::current().onSurface, entry == active ? 31 : 0));
            row->setPalette(palette);
            row->setAutoFillBackground(entry == active);
            row->setProperty("active", entry == active);
        }
    });
    // Opens at the lower edge of the painted face, 10 pixels above that of the widget: a button 56
    // pixels high puts the menu at 46. popup() returns at once, and the choice arrives later
    // through the signals above.
    menu->popup(face->mapToGlobal(QPoint(0, face->height() - 10)));
}

// "single" opens the job dialog, set to sync at first; any other value goes to the batch
// workspace.
void MainMenuBar::addJob(const QString &type)
{
    closeStep();
    logUsage(u"click_add_job"_s, { { u"type"_s, type } });
    if (type == u"single"_s) {
        JobDialog::show(this, JobDialogMode::add, JobDialogType::sync);
        return;
    }
    const auto [source, destination] = ExplorerPanel::batchDefaults();
    BatchWorkspaceDialog::openFromMenu(this, source, destination, std::nullopt, {}, m_preferences);
}

// Starts the check and returns at once; the answer is shown in a dialog when it arrives.
void MainMenuBar::checkForUpdates()
{
    QPointer<MainMenuBar> self(this);
    // The bar is handed over as a parameter, not captured. Parameters are copied into the
    // coroutine's own frame, while captures live in this lambda, which is gone when the function
    // returns and the coroutine is still waiting.
    auto run = [](QPointer<MainMenuBar> bar) -> QCoro::Task<> {
        const UpdateCheckResult result = co_await UpdateChecker::instance().checkForUpdates();
        // The bar may have been destroyed during the wait; then there is nobody to tell and the
        // result is dropped.
        if (!bar)
            co_return;
        // Fetched after the wait, so the dialog speaks the language in use now and not the one at
        // the click.
        const AppLocalizations *texts = AppLocalizations::of(bar);
        const QString title = texts->checkForUpdates();
        switch (result.status) {
        case UpdateCheckResult::Status::updateAvailable: {
            // Copied out as text, so the download button carries the address itself and does not
            // depend on the result.
            const QString address = result.item.downloadUrl.toString();
            QList<ButtonAction> actions { ButtonAction { texts->download(), [address] { launchURL(address); }, true },
                                          ButtonAction::closing(texts->close(), false) };
            const QString message = texts->updateAvailable(result.item.displayVersion());
            // The bar is not used after this wait, so it needs no second check.
            co_await showChoiceDialog(title, message, actions);
            break;
        }
        case UpdateCheckResult::Status::upToDate: {
            const QString message = texts->upToDate();
            co_await showMessageDialog(title, message);
            break;
        }
        case UpdateCheckResult::Status::noFeed: {
            const QString message = texts->noUpdateFeed();
            co_await showMessageDialog(title, message);
            break;
        }
        case UpdateCheckResult::Status::failed: {
            const QString message = texts->updateCheckFailed(result.error);
            co_await showMessageDialog(title, message);
            break;
        }
        }
    };
    // The task is already running when it gets here, up to its first wait. Nothing depends on its
    // end, hence the empty callback.
    QCoro::connect(run(self), this, [] {});
}

void MainMenuBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Setting up the widget can send change events before the constructor has made the animation;
    // there is nothing to rebuild then.
    if (!m_animation)
        return;
    // Titles, letters and several colours are fixed when the widgets are built, so a new language
    // or palette needs new widgets and not just a repaint.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        rebuildStrip();
        if (m_state.isRibbonShown() && m_animation->state() != QAbstractAnimation::Running)
            rebuildRibbon(false);
    }
}
