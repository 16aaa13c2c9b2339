#pragma once

#include "model/RemoteItem.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

// A remote and a path in it, as an explorer panel's selected tab shows them.
struct PanelLocation
{
    QString remote;
    QString path;

    bool operator==(const PanelLocation &) const = default;
};

// An explorer panel as the views below the explorer reach it (the remote panel, the folder pickers, the job
// and mount editors, the menu's comparison and batch job), and the number of panels the main page shows. The
// explorer's panels implement it and take their place when they are made; the main page tells its panel count.
// UI thread only.
class ExplorerPanel
{
public:
    // The panel on screen at this index (0 the left, 1 the right), or none.
    static ExplorerPanel *at(int panelIndex);
    // Puts the panel widget at the index (0 or 1); the place is empty again once the widget is gone.
    static void place(int panelIndex, QWidget *panel);
    // The number of panels shown, for code without a view (1 or 2); 1 until the main page tells it.
    static int activeCount();
    static void setActiveCount(int count);

    // The remote and path of the selected tab of the panel at the index; nothing when that panel has no state
    // (the right one while one panel shows).
    static std::optional<PanelLocation> locationAt(int panelIndex);
    // The two sides of a comparison: the left panel, and the right one when two panels show, else the left
    // one again.
    static std::pair<PanelLocation, PanelLocation> compareSides(int panelCount);
    // Source and destination of a new batch job: the left and the right panel, empty where a panel has no
    // state.
    static std::pair<PanelLocation, PanelLocation> batchDefaults();

    // Opens a tab on the remote (also when one is open) and selects it.
    virtual void addTab(const QString &remoteName, const QString &provider = {}, const QString &remoteType = {},
                        bool save = true)
        = 0;
    // Closes every tab on the remote (after the remote was deleted).
    virtual void removeTabByRemoteName(const QString &remoteName) = 0;
    // The roots of the local disk tab.
    virtual const QList<RemoteItem> &localRootItems() const = 0;
    // The remote and path of the selected tab.
    virtual PanelLocation currentLocation() const = 0;

protected:
    ~ExplorerPanel() = default;
};
