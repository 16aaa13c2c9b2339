#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "view/components/ExplorerPanel.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class ExplorerView;
class QHBoxLayout;
class QScrollArea;
class QSettings;
class QStackedLayout;
class QTimer;
class QToolButton;

// One tab of a panel: the roots it shows and its label. A plain value; the panel keeps the view.
struct ExplorerTabContent
{
    QString tabLabel;
    int panelIndex = 0;
    QList<RemoteItem> rootItems;

    bool isLocal() const { return !rootItems.isEmpty() && rootItems.first().isLocal; }
    QString remoteType() const { return rootItems.isEmpty() ? QString() : rootItems.first().remoteType; }
    std::optional<QString> provider() const { return rootItems.isEmpty() ? std::nullopt : rootItems.first().provider; }
    QString firstRootName() const { return rootItems.isEmpty() ? QString() : rootItems.first().remoteName; }
};

// What a dragged tab carries.
struct TabDragData
{
    ExplorerTabContent content;
    int panelIndex = 0;
    int tabIndex = 0;
};

// One explorer panel of the main window: a strip of tabs (each an ExplorerView on one or more roots)
// with a "+" menu of the configured remotes, or the remotes to open while it has no tab. Panel 0 begins
// with the local disk tab, which can be neither closed nor moved from position 0. The remote tabs are
// stored in the preference store ("tabs_<panel>") and come back at the next start. The rest of the
// application reaches a panel through panel(index), the views below the explorer through ExplorerPanel. UI
// thread only.
class ExplorerPanelView : public QWidget, public ExplorerPanel
{
    Q_OBJECT

public:
    struct Options
    {
        int panelIndex = 0;
        QSettings *preferences = nullptr;
        // Moves a dragged tab of the other panel into this one before the index (the main page).
        std::function<void(const TabDragData &data, int targetIndex)> onMoveTabBetweenPanels;
        // Starts adding the local disk tab and restoring the stored tabs after the current task
        // (off for tests that drive each step themselves).
        bool startAutomatically = true;
    };

    explicit ExplorerPanelView(Options options, QWidget *parent = nullptr);
    ~ExplorerPanelView() override;

    // The panel on screen at this index (0 the left, 1 the right), or none.
    static ExplorerPanelView *panel(int panelIndex);
    // A remote chosen in the tray: the panel that has a tab on it selects it, else the last panel
    // shown opens one.
    static void openRemoteInPanels(const QString &remoteName);
    // A job's source in the left panel and its destination in the right one (both panels shown).
    static void openSourceAndDestination(const QString &source, const QString &destination);
    // A tab dragged from another panel and dropped before the tab at targetIndex of targetPanel: it
    // leaves its panel (the fixed local tab stays) and opens there; both panels store their tabs.
    static void moveTabBetweenPanels(const TabDragData &data, int targetPanel, int targetIndex);
    // What a dragged tab carries in the drag's data.
    static QString tabMimeType();
    // A drop of tab data on the tab item at index (tabCount(): the "+" button); answers whether it was
    // taken.
    bool dropTab(const TabDragData &data, int index);

    int panelIndex() const { return m_options.panelIndex; }
    int tabCount() const { return int(m_tabs.size()); }
    const ExplorerTabContent &tab(int index) const { return m_tabs.at(index).content; }
    // Seen by tests: the strip paints which tab is selected, and the tabs' explorer views sit in a stack
    // with no name per tab, so tests ask the panel for the selected index and the view of a tab.
    int selectedTabIndex() const { return m_selectedTabIndex; }
    ExplorerView *tabView(int index) const;

    const QList<RemoteItem> &localRootItems() const override { return m_localRootItems; }
    PanelLocation currentLocation() const override;

    // Opens a tab on the remote (also when one is open) and selects it.
    void addTab(const QString &remoteName, const QString &provider = {}, const QString &remoteType = {},
                bool save = true) override;
    // Adds a tab on the roots and selects it; does not save.
    void addTabWithRootItems(const QList<RemoteItem> &rootItems, std::optional<int> atIndex = std::nullopt,
                             const QString &tabLabel = {});
    // Brings the tab of a location ("remote:path", or a local path) to the front, or opens one.
    void selectOrAddTabUsingRemoteName(const QString &location);
    // Answers {"currentRemoteName", "path"}, empty for an index that is not a tab's.
    QVariantMap selectTab(int index, bool save = true);
    void removeTabByIndex(int index, bool save = true);
    // Closes every tab on the remote (after the remote was deleted).
    void removeTabByRemoteName(const QString &remoteName) override;
    bool isRemoteTabOpen(const QString &remoteName) const;
    // (remote name, folder path) of the tab, or of the selected one when index is not a tab's.
    std::pair<QString, QString> getCurrentRemoteAndPath(int tabIndex = -1) const;
    // Closes every tab; panel 0 gets its local disk tab again. The stored list becomes empty.
    void resetTabs();
    void showMountDialog();
    QCoro::Task<> refreshLocalTab();
    // macOS: brings the volume roots of the local disk tab up to date with /Volumes.
    QCoro::Task<> updateMountedVolumes();
    void reorderTab(int from, int to);
    void saveTabs();
    QCoro::Task<> loadTabs();
    QCoro::Task<> addLocalDiskTab();
    void handleMenuSelection(const QString &value);

    // The "+" menu's entries as (value, label); an empty value is a divider.
    QList<std::pair<QString, QString>> menuEntries() const;

Q_SIGNALS:
    // The start (local disk tab and stored tabs) has ended.
    void started();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tab
    {
        ExplorerTabContent content;
        QPointer<ExplorerView> view;
        FileItem selectedFolder;
        bool hasSelectedFolder = false;
    };

    QCoro::Task<> start();
    ExplorerView *makeView(int index);
    void rebuildStrip();
    void rebuildEmptyView();
    // Puts the remote cards into as many columns as the panel's width holds; the same cards, moved only
    // when the number of columns changes.
    void placeRemoteCards();
    void showSelected();
    void saveSelectedTab(int index);
    QString tabsKey() const;
    QCoro::Task<std::optional<QList<RemoteItem>>> localRoots();
    static bool isICloudTab(const ExplorerTabContent &content);
    void turnICloudTabIcons(qreal degrees);

    Options m_options;
    QList<Tab> m_tabs;
    int m_selectedTabIndex = 0;
    QList<RemoteItem> m_localRootItems;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripRow = nullptr;
    QToolButton *m_addButton = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_emptyView = nullptr;
    // The remote cards of the empty view, in the order of the remote list, and the grid they are in.
    QList<QPointer<QWidget>> m_remoteCards;
    QPointer<class QGridLayout> m_cardGrid;
    int m_cardColumns = 0;
    quint64 m_resetGeneration = 0;
    QWidget *m_dropMarker = nullptr;
    QPoint m_pressPosition;
    class MountedVolumes *m_volumes = nullptr;
    class QVariantAnimation *m_syncTurn = nullptr;
    QTimer *m_syncQuiet = nullptr;
};
