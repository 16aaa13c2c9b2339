/*
 * Builds the panel as a header row, with tabs on the left and controls on the right, above a stack
 * of tab bodies. Tabs and controls are not updated in place: rebuildStrip() and rebuildHeader()
 * throw them away and make them anew from the selected index, the settings, the filter, the
 * language and the theme. State must therefore be stored before a rebuild is called.
 * rebuildStrip() also brings the selected body to the front, which creates it if needed. A filter
 * choice goes to the shared TransfersFilterNotifier and is then applied to the transfer list.
 */
#include "view/infoview/InfoView.h"

#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/settings/SettingsController.h"
#include "db/DbJobGroupInfo.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomTabItem.h"
#include "view/components/KeyboardReach.h"
#include "view/infoview/InfoViewFeaturesTab.h"
#include "view/infoview/InfoViewLogTabView.h"
#include "view/infoview/InfoViewShellTab.h"
#include "view/infoview/InfoViewTransfersTabView.h"
#include "view/infoview/terminal/TerminalView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// These keys identify the tabs in comparisons, object names and usage event names, so they stay
// the same in every language. The visible labels come from AppLocalizations.
const QString transferKey = u"Transferring"_s;
const QString terminalKey = u"Terminal"_s;
const QString logKey = u"Log"_s;
const QString featuresKey = u"Features"_s;

bool showJobStateLog()
{
    // Without a settings controller the Log tab is shown.
    return !SettingsController::hasInstance() || SettingsController::instance().state().showJobStateLog;
}

// The filter button's label in the interface language (its object name keeps the English word).
QString transfersFilterLabel(const AppLocalizations *texts, TransfersFilter filter)
{
    switch (filter) {
    case TransfersFilter::all:
        return texts->transfersFilterAll();
    case TransfersFilter::running:
        return texts->transfersFilterRunning();
    case TransfersFilter::failedOrCanceled:
        return texts->transfersFilterFailedOrCanceled();
    case TransfersFilter::success:
        return texts->transfersFilterSuccess();
    }
    // Reached just for a value outside the four enumerators; it falls back to the untranslated key
    // word.
    return transfersFilterText(filter);
}

QString iconName(const QString &key)
{
    if (key == terminalKey)
        return u"app_registration"_s;
    if (key == logKey)
        return u"article"_s;
    if (key == featuresKey)
        return u"calendar"_s;
    return u"arrow_down"_s;
}

QToolButton *iconButton(const QString &objectName, const QString &icon, const QString &tooltip, int box,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(AppIcons::icon(icon, AppTheme::current().icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(box, box);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order of this list is the order of the tabs on screen, and a tab's index counts along it
// after hidden tabs are taken out.
const QStringList &InfoView::tabKeys()
{
    static const QStringList keys { transferKey, terminalKey, logKey, featuresKey };
    return keys;
}

InfoView::InfoView(OpenSourceAndDestination onOpenSourceAndDestination, std::function<void()> onToggleMaximized,
                   QWidget *parent)
    : QWidget(parent)
    , m_onOpenSourceAndDestination(std::move(onOpenSourceAndDestination))
    , m_onToggleMaximized(std::move(onToggleMaximized))
    , m_strip(new QWidget(this))
    , m_stripLayout(new QHBoxLayout(m_strip))
    , m_controls(new QWidget(this))
    , m_controlsLayout(new QHBoxLayout(m_controls))
    , m_snackBar(new QLabel(this))
{
    setObjectName(u"infoView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    m_strip->setObjectName(u"infoViewTabs"_s);
    m_strip->setFixedHeight(32);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(0);
    m_controls->setObjectName(u"infoViewControls"_s);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(0);
    header->addWidget(m_strip, 1);
    header->addWidget(m_controls, 0);
    column->addLayout(header);

    // Made right away, unlike the other bodies: it is the first tab, and body() returns it for the
    // first rebuildStrip() at the end of this constructor.
    m_transfers = new InfoViewTransfersTabView(
        m_onOpenSourceAndDestination, [this](const QString &text, int ms) { showSnackBar(text, ms); }, this);
    auto *bodyHost = new QWidget(this);
    m_body = new QStackedLayout(bodyHost);
    m_body->addWidget(m_transfers);
    column->addWidget(bodyHost, 1);

    // The snack bar is in no layout. It floats above the body, and showSnackBar() sizes and places
    // it by hand.
    m_snackBar->setObjectName(u"infoSnackBar"_s);
    m_snackBar->setAlignment(Qt::AlignCenter);
    m_snackBar->setAutoFillBackground(true);
    m_snackBar->hide();

    if (SettingsController::hasInstance()) {
        connect(&SettingsController::instance(), &SettingsController::settingChanged, this, [this](SettingKey key) {
            // Hiding or showing Log shifts the tabs after it and may change which one is selected,
            // so the controls have to follow the strip.
            if (key == SettingKey::showJobStateLog) {
                rebuildStrip();
                rebuildHeader();
            }
        });
    }
    connect(&JobStatusNotifier::instance(), &JobStatusNotifier::changed, this, &InfoView::onJobStatusChanged);
    connect(&TransfersFilterNotifier::instance(), &TransfersFilterNotifier::changed, this, &InfoView::rebuildHeader);
    rebuildStrip();
    rebuildHeader();
}

QWidget *InfoView::body(const QString &key)
{
    if (key == terminalKey)
        return shellTab();
    if (key == logKey)
        return logTab();
    if (key == featuresKey)
        return featuresTab();
    // The transfer list is also the answer for an unknown or empty key, so the caller gets a
    // widget in each case.
    return m_transfers;
}

InfoViewLogTabView *InfoView::logTab()
{
    if (!m_log) {
        m_log = new InfoViewLogTabView(this);
        m_body->addWidget(m_log);
    }
    return m_log;
}

InfoViewShellTab *InfoView::shellTab()
{
    if (!m_shell) {
        m_shell = new InfoViewShellTab(this);
        m_body->addWidget(m_shell);
    }
    return m_shell;
}

InfoViewFeaturesTab *InfoView::featuresTab()
{
    if (!m_features) {
        m_features = new InfoViewFeaturesTab(this);
        // The features tab has no message area of its own for such notices; they appear in this
        // panel's snack bar.
        connect(m_features, &InfoViewFeaturesTab::notice, this, &InfoView::showSnackBar);
        m_body->addWidget(m_features);
    }
    return m_features;
}

QStringList InfoView::visibleTabs() const
{
    QStringList tabs = tabKeys();
    if (!showJobStateLog())
        tabs.removeAll(logKey);
    return tabs;
}

// The stored index can point past the end once Log is hidden. With Features selected at 3 and
// three tabs left, the result is 2, which is Features again. The stored 3 is left alone, so the
// selection still fits when Log comes back.
int InfoView::selectedIndex() const
{
    return std::clamp(m_selectedIndex, 0, int(visibleTabs().size()) - 1);
}

QString InfoView::selectedTab() const
{
    return visibleTabs().value(selectedIndex());
}

// From 1400 pixels up a tab is 200 wide; below that the width shrinks with the square of the panel
// width, so 700 pixels give 200 * 0.5 * 0.5 = 50.
double InfoView::tabWidth(int panelWidth, int tabCount)
{
    const double w = panelWidth;
    double width = w >= 1400 ? 200.0 : 200.0 * (w / 1400.0) * (w / 1400.0);
    // The tabs together may not exceed the panel less 32 pixels. For a panel narrower than 32 this
    // limit is negative, and the last line lifts the result to 0.
    if (tabCount > 0)
        width = std::min(width, (w - 32.0) / tabCount);
    return std::max(width, 0.0);
}

// The index counts the visible tabs, not all keys. One outside the range is ignored, with no event
// logged and nothing rebuilt.
void InfoView::selectTab(int index)
{
    const QStringList tabs = visibleTabs();
    if (index < 0 || index >= tabs.size())
        return;
    // The hook is optional and is tested before the call.
    const auto &logUsageEvent = ConnectionHooks::logUsageEvent;
    if (logUsageEvent)
        logUsageEvent(u"click_infoview_tab_"_s + tabs.at(index), {});
    // Stored first, because both rebuilds read it. The terminal gets the focus after them, since
    // rebuildStrip() may hand the focus to the new tab item in place of the old one.
    m_selectedIndex = index;
    rebuildStrip();
    rebuildHeader();
    // What the user types next belongs to the terminal, not to the control that had the focus before.
    if (tabs.at(index) == terminalKey)
        shellTab()->terminalView()->setFocus(Qt::OtherFocusReason);
}

// Replaces all tab items and shows the body of the selected tab. Runs for a new selection, width,
// language or theme, and when Log appears or goes.
void InfoView::rebuildStrip()
{
    const QStringList tabs = visibleTabs();
    const int selected = selectedIndex();
    m_lastStripWidth = width();
    // The focus would be lost with the old items, so its position is noted and the new item at
    // that position takes it. This keeps keyboard users in the strip.
    int focusedTab = -1;
    for (int i = 0; i < m_stripLayout->count(); ++i) {
        if (QWidget *tab = m_stripLayout->itemAt(i)->widget(); tab && tab->hasFocus())
            focusedTab = i;
    }
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        // Deleted later, not at once: a tab's own tap handler leads here through selectTab(), and
        // the item must outlive that call.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    const auto labelOf = [texts](const QString &key) {
        return key == terminalKey ? texts->terminal()
            : key == logKey       ? texts->log()
            : key == featuresKey  ? texts->upcomingFeatures()
                                  : texts->transfer();
    };
    // The tabs grow with the panel; where labels show, a tab is never narrower than its longest label
    // needs (German and Japanese among them), as long as the strip has room.
    int itemWidth = int(tabWidth(width(), int(tabs.size())));
    // At 800 pixels or less the tabs show icons without labels, so the label width no longer
    // counts.
    const bool showLabels = width() > 800;
    if (showLabels && !tabs.isEmpty()) {
        int needed = 0;
        for (const QString &key : tabs)
            needed = std::max(needed, CustomTabItem::widthToShow(labelOf(key), font()));
        // With a panel of 1000 pixels, four tabs and a longest label needing 180, tabWidth() gives
        // 102 and the room per tab is 968 / 4 = 242, so each tab becomes 180 wide.
        itemWidth = std::max(itemWidth, std::min(needed, (width() - 32) / int(tabs.size())));
    }
    for (int i = 0; i < tabs.size(); ++i) {
        const QString &key = tabs.at(i);
        CustomTabItem::Options options;
        options.label = labelOf(key);
        options.index = i;
        options.selectedIndex = selected;
        options.selected = i == selected;
        options.onTap = [this, i] { selectTab(i); };
        options.width = itemWidth;
        options.icon = AppIcons::icon(iconName(key), AppTheme::current().icon);
        options.showLabel = showLabels;
        auto *item = new CustomTabItem(options, m_strip);
        item->setObjectName(u"infoTab_"_s + key);
        // Names the tab for assistive tools even while its label is not shown.
        item->setAccessibleName(options.label);
        // The same action as onTap, for use without the mouse. The captured index is the position
        // in the current list of visible tabs, which holds because the items are replaced whenever
        // that list changes.
        keyboardreach::makeReachable(item, [this, i] { selectTab(i); });
        m_stripLayout->addWidget(item);
        if (i == focusedTab) {
            // A widget that is still hidden does not take the focus at once, so it is shown first.
            item->show();
            item->setFocus(Qt::TabFocusReason);
        }
    }
    // Keeps the tabs to the left. This item has no widget, which is why loops over the layout test
    // for one.
    m_stripLayout->addStretch(1);
    // The body of a tab is created here when the tab is first selected, and joins the stack before
    // it is made current.
    m_body->setCurrentWidget(body(tabs.value(selected)));
    placeTabStops();
}

// Has to run after either rebuild, because new widgets start outside the intended tab order. On
// the first call, from the constructor, the controls row is still empty.
void InfoView::placeTabStops()
{
    // The tabs, then the controls beside them, in the window's reading order.
    QList<QWidget *> stops;
    for (QBoxLayout *row : { m_stripLayout, m_controlsLayout }) {
        for (int i = 0; i < row->count(); ++i) {
            if (QWidget *widget = row->itemAt(i)->widget())
                stops.append(widget);
        }
    }
    keyboardreach::placeInChain(m_strip, stops);
}

// Makes the controls for the selected tab. Transfer has filters and a clear button, Log has a
// clear button, and the maximize button is there for every tab.
void InfoView::rebuildHeader()
{
    while (QLayoutItem *item = m_controlsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    const QString tab = selectedTab();
    if (tab == transferKey) {
        const TransfersFilter current = TransfersFilterNotifier::instance().state();
        const QList<TransfersFilter> filters { TransfersFilter::all, TransfersFilter::running,
                                               TransfersFilter::failedOrCanceled, TransfersFilter::success };
        for (qsizetype i = 0; i < filters.size(); ++i) {
            const TransfersFilter filter = filters.at(i);
            auto *button = new QPushButton(transfersFilterLabel(texts, filter), m_controls);
            button->setObjectName(u"filter_"_s + transfersFilterText(filter));
            button->setCheckable(true);
            button->setChecked(filter == current);
            button->setFixedHeight(25);
            button->setCursor(Qt::PointingHandCursor);
            // The chosen filter is black on white in both themes. The others take the surface
            // colour, with white text in a dark theme.
            const QColor background = filter == current ? QColor(Qt::white) : theme.surface;
            const QColor text = filter != current && theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
            QPalette palette = button->palette();
            palette.setColor(QPalette::Button, background);
            palette.setColor(QPalette::ButtonText, text);
            button->setPalette(palette);
            QFont font = button->font();
            font.setPixelSize(12);
            button->setFont(font);
            // The label keeps a margin inside the button's border, whatever its length.
            button->setMinimumWidth(QFontMetrics(font).horizontalAdvance(button->text()) + 24);
            // The shared state is set before the list is filtered, so code that reads the notifier
            // meanwhile already sees the new choice.
            connect(button, &QPushButton::clicked, this, [this, filter] {
                TransfersFilterNotifier::instance().setState(filter);
                applyFilter(filter);
            });
            m_controlsLayout->addWidget(button);
            if (i + 1 < filters.size())
                m_controlsLayout->addSpacing(15);
        }
        m_controlsLayout->addSpacing(12);
        QToolButton *clear
            = iconButton(u"clearCompletedButton"_s, u"close"_s, texts->clearCompletedJobs(), 30, m_controls);
        // clearCompleted() reports a failure itself, so there is nothing to do when the task ends.
        connect(clear, &QToolButton::clicked, this, [this] { QCoro::connect(clearCompleted(), this, [] {}); });
        m_controlsLayout->addWidget(clear);
        m_controlsLayout->addSpacing(20);
    } else if (tab == logKey) {
        QToolButton *clear = iconButton(u"clearLogButton"_s, u"close"_s, texts->clearAllLogs(), 30, m_controls);
        connect(clear, &QToolButton::clicked, this, &InfoView::clearJobStateLogs);
        m_controlsLayout->addWidget(clear);
        m_controlsLayout->addSpacing(20);
    }
    QToolButton *maximize = iconButton(u"maximizeButton"_s, m_isMaximized ? u"arrow_down"_s : u"arrow_up"_s,
                                       m_isMaximized ? texts->panelRestore() : texts->panelMaximize(), 28, m_controls);
    maximize->setIconSize(QSize(24, 24));
    // The click does not change m_isMaximized. Whoever handles the callback must call
    // setMaximized(), or the icon and tooltip keep their old state.
    connect(maximize, &QToolButton::clicked, this, [this] {
        if (m_onToggleMaximized)
            m_onToggleMaximized();
    });
    m_controlsLayout->addWidget(maximize);
    placeTabStops();
}

void InfoView::setMaximized(bool maximized)
{
    if (m_isMaximized == maximized)
        return;
    // Just records the state and redraws the button; the panel's size is not changed here.
    m_isMaximized = maximized;
    rebuildHeader();
}

void InfoView::applyFilter(TransfersFilter filter)
{
    // The filter is applied before the tab rebuilds its rows.
    applyTransfersFilter(filter);
    m_transfers->rebuild();
}

QCoro::Task<> InfoView::clearCompleted()
{
    // The panel may be destroyed while the deletion is awaited. The guarded pointer then becomes
    // null, and the code after the await tests it before using the panel.
    QPointer<InfoView> self(this);
    // The list empties at once; the saved groups go in the background, and a failure is said.
    QCoro::Task<DbStatus> deletion = DbJobGroupInfo::deleteAll();
    CoreTransferredNotifier::instance().clearAllTransferredJobs();
    const DbStatus status = co_await std::move(deletion);
    if (!status.ok() && self)
        self->showSnackBar(AppLocalizations::of(self)->clearCompletedJobsFailed(status.error()), 5000);
}

void InfoView::clearJobStateLogs()
{
    APICallLogNotifier::instance().clearLogs();
}

void InfoView::onJobStatusChanged()
{
    // Which jobs match a filter depends on their status, so the current filter is applied again
    // after a change.
    applyFilter(TransfersFilterNotifier::instance().state());
}

void InfoView::showSnackBar(const QString &text, int durationMs)
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = m_snackBar->palette();
    palette.setColor(QPalette::Window, theme.inverseSurface);
    palette.setColor(QPalette::WindowText, theme.onInverseSurface);
    m_snackBar->setPalette(palette);
    m_snackBar->setText(text);
    m_snackBar->adjustSize();
    // Adds padding around the text, then centres the bar 12 pixels above the bottom edge. In a
    // panel of 1000 by 300, a text of 200 by 16 gives a bar of 224 by 28 at (388, 260).
    m_snackBar->resize(m_snackBar->width() + 24, m_snackBar->height() + 12);
    m_snackBar->move((width() - m_snackBar->width()) / 2, height() - m_snackBar->height() - 12);
    m_snackBar->show();
    m_snackBar->raise();
    // Ties each timer to its own message. If a second message replaces the first, the first timer
    // finds another serial and leaves the bar alone, so the second stays for its full time.
    const quint64 serial = ++m_snackBarSerial;
    QTimer::singleShot(durationMs, this, [this, serial] {
        if (serial == m_snackBarSerial)
            m_snackBar->hide();
    });
}

void InfoView::changeEvent(QEvent *event)
{
    // A new theme arrives as a new palette: the icons and filter buttons take its colours.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        rebuildStrip();
        rebuildHeader();
    }
    QWidget::changeEvent(event);
}

void InfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Tab sizes depend on the width alone, so a change of height, as when the panel is maximized,
    // keeps the existing items.
    if (width() != m_lastStripWidth)
        rebuildStrip();
}
