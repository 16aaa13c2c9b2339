#pragma once

#include <QWidget>

#include <functional>

// The views the main page hosts by name: the explorer panels, the information panel and the menu
// bar. Each later view installs its factory here; until then the page shows an empty widget named
// after the view ("ExplorerPanelView", "InfoView", "MainMenuBar"), so the layout keeps its shape.
struct ShellViews
{
    // The panel at the index (0 the left, 1 the right).
    static inline std::function<QWidget *(int panelIndex, QWidget *parent)> makeExplorerPanel;
    // The information panel; toggleMaximized asks the page to give it the whole content area.
    static inline std::function<QWidget *(QWidget *parent, std::function<void()> toggleMaximized)> makeInfoView;
    // The menu bar, given the panel count shown; its callbacks switch the panel count and the explorer layout.
    static inline std::function<QWidget *(QWidget *parent, int panelCount, std::function<void()> togglePanelCount,
                                          std::function<void()> toggleExplorerLayout)>
        makeMenuBar;
    // A change of connection: each panel's tabs go back to their start.
    static inline std::function<void(QWidget *panel)> resetPanelTabs;

    // Seen by tests: emptied between cases through resetGuiHooks(); the application fills them once.
    static void reset()
    {
        makeExplorerPanel = {};
        makeInfoView = {};
        makeMenuBar = {};
        resetPanelTabs = {};
    }

    // The hosted view or, without a factory, its empty stand-in.
    static QWidget *explorerPanel(int panelIndex, QWidget *parent)
    {
        QWidget *panel = makeExplorerPanel ? makeExplorerPanel(panelIndex, parent) : nullptr;
        if (!panel) {
            panel = new QWidget(parent);
            panel->setObjectName(QStringLiteral("ExplorerPanelView"));
        }
        panel->setProperty("panelIndex", panelIndex);
        return panel;
    }
    static QWidget *infoView(QWidget *parent, std::function<void()> toggleMaximized)
    {
        QWidget *view = makeInfoView ? makeInfoView(parent, std::move(toggleMaximized)) : nullptr;
        if (!view) {
            view = new QWidget(parent);
            view->setObjectName(QStringLiteral("InfoView"));
        }
        return view;
    }
    static QWidget *menuBar(QWidget *parent, int panelCount, std::function<void()> togglePanelCount,
                            std::function<void()> toggleExplorerLayout)
    {
        QWidget *bar = makeMenuBar
            ? makeMenuBar(parent, panelCount, std::move(togglePanelCount), std::move(toggleExplorerLayout))
            : nullptr;
        if (!bar) {
            bar = new QWidget(parent);
            bar->setObjectName(QStringLiteral("MainMenuBar"));
            bar->setFixedHeight(36);
        }
        return bar;
    }
};
