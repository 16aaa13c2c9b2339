#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

// What a mount change asks of the GUI: the tray menu rebuilt with the new mount states, the explorer
// panels' local tabs refreshed with the new drives and mount points, and a request run under a modal
// progress indicator. The GUI installs its implementation at its wiring point (installGuiHooks); tests
// install their own. Without one nothing is shown and a request runs as it is. UI thread only.
class MountUi
{
public:
    virtual ~MountUi() = default;

    virtual QCoro::Task<> setTrayContextMenu() = 0;
    virtual void refreshLocalTabs() = 0;
    // Runs the request while the indicator is shown; mountRemote's showLoading.
    virtual QCoro::Task<bool> withProgress(std::function<QCoro::Task<bool>()> request) = 0;

    // The installed implementation; nullptr when none is.
    static MountUi *installed();
    // Installs an implementation (not owned); nullptr removes it.
    static void install(MountUi *ui);
};
