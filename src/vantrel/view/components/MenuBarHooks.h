#pragma once

#include "db/BatchJob.h"

#include <QString>

#include <functional>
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

// The dialogs the menu bar opens that belong to other views. Each view that provides one installs it at
// the GUI wiring point (installGuiHooks); an empty one is a wiring fault, and its button only logs a
// warning. The connection manager is ShellViews::openConnectionManager, shared with the "No connection"
// dialog. UI thread only.
struct MenuBarHooks
{
    enum class JobType { sync, copy };

    // A one-time sync or copy job for panel 0.
    static inline std::function<void(QWidget *context, JobType type)> showOneTimeJobDialog;
    // A new saved sync job.
    static inline std::function<void(QWidget *context)> showAddJobDialog;
    static inline std::function<void(QWidget *context, PanelLocation left, PanelLocation right)> showCompareDialog;
    // The batch workspace: a new batch job starting from source and destination, or the saved job to
    // edit; onSaved runs after each save.
    static inline std::function<void(QWidget *context, PanelLocation source, PanelLocation destination,
                                     std::optional<BatchJob> job, std::function<void()> onSaved)>
        showBatchWorkspace;
    static inline std::function<void(QWidget *context)> showJobManager;
    static inline std::function<void(QWidget *context)> showNewRemoteDialog;
    static inline std::function<void(QWidget *context)> showRemoteManager;
    static inline std::function<void(QWidget *context)> showMountManager;
    // The remote and path of the selected tab of a panel (0 left, 1 right); nothing when that panel has
    // no state (the right one while one panel shows).
    static inline std::function<std::optional<PanelLocation>(int panelIndex)> panelLocation;

    static void reset()
    {
        showOneTimeJobDialog = {};
        showAddJobDialog = {};
        showCompareDialog = {};
        showBatchWorkspace = {};
        showJobManager = {};
        showNewRemoteDialog = {};
        showRemoteManager = {};
        showMountManager = {};
        panelLocation = {};
    }

    // The two sides of a comparison: the left panel, and the right one when two panels show, else the
    // left one again.
    static std::pair<PanelLocation, PanelLocation> compareSides(int panelCount)
    {
        const PanelLocation left = location(0);
        return { left, panelCount >= 2 ? location(1) : left };
    }
    // Source and destination of a new batch job: the left and the right panel, empty where a panel has
    // no state.
    static std::pair<PanelLocation, PanelLocation> batchDefaults() { return { location(0), location(1) }; }

private:
    static PanelLocation location(int panelIndex)
    {
        const std::optional<PanelLocation> found = panelLocation ? panelLocation(panelIndex) : std::nullopt;
        return found.value_or(PanelLocation {});
    }
};
