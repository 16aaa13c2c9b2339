#pragma once

#include "view/components/ExplorerPanel.h"

#include <QWidget>

// A panel in the explorer's place at an index, whose selected tab shows a fixed location, for the views that
// read the panels (the menu's comparison and batch job, the job and mount editors) without the explorer.
// The place is empty again once the panel is gone. For GUI tests only.
class FakeExplorerPanel : public QWidget, public ExplorerPanel
{
public:
    FakeExplorerPanel(int panelIndex, PanelLocation location, QList<RemoteItem> localRoots = {})
        : m_location(std::move(location))
        , m_roots(std::move(localRoots))
    {
        ExplorerPanel::place(panelIndex, this);
    }

    void addTab(const QString &, const QString &, const QString &, bool) override { }
    void removeTabByRemoteName(const QString &) override { }
    const QList<RemoteItem> &localRootItems() const override { return m_roots; }
    PanelLocation currentLocation() const override { return m_location; }

private:
    PanelLocation m_location;
    QList<RemoteItem> m_roots;
};
