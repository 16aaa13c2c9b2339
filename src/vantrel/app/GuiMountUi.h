#pragma once

#include "controller/mounts/MountUi.h"

// The GUI's MountUi: the tray menu rebuilt (main window only: extra windows have no tray), the local tab
// of every explorer panel shown refreshed, and a request run under the main page's loading dialog.
// Installed once at the GUI wiring point (installGuiHooks).
class GuiMountUi final : public MountUi
{
public:
    QCoro::Task<> setTrayContextMenu() override;
    void refreshLocalTabs() override;
    QCoro::Task<bool> withProgress(std::function<QCoro::Task<bool>()> request) override;
};
