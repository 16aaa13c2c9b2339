#pragma once

#include "model/RemoteItem.h"

#include <QList>
#include <QString>

class QWidget;

// An explorer panel as the views below the explorer reach it (the remote panel, the folder pickers), and the
// number of panels the main page shows. The explorer's panels implement it and take their place when they are
// made; the main page tells its panel count. UI thread only.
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

    // Opens a tab on the remote (also when one is open) and selects it.
    virtual void addTab(const QString &remoteName, const QString &provider = {}, const QString &remoteType = {},
                        bool save = true) = 0;
    // Closes every tab on the remote (after the remote was deleted).
    virtual void removeTabByRemoteName(const QString &remoteName) = 0;
    // The roots of the local disk tab.
    virtual const QList<RemoteItem> &localRootItems() const = 0;

protected:
    ~ExplorerPanel() = default;
};
