/*
 * Awaits the tray rebuild and the wrapped request, but only starts the tab refreshes.
 */
#include "app/GuiMountUi.h"

#include "util/Global.h"
#include "view/components/SharedDialogs.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/shell/ShellTray.h"

QCoro::Task<> GuiMountUi::setTrayContextMenu()
{
    if (Global::windowId == 0)
        co_await ShellTray::instance().setTrayContextMenu();
}

void GuiMountUi::refreshLocalTabs()
{
    // Each refresh runs on by itself, with the panel as context of the empty callback; an index
    // without a panel is skipped.
    for (int index = 0; index < 2; ++index) {
        if (ExplorerPanelView *panel = ExplorerPanelView::panel(index))
            QCoro::connect(panel->refreshLocalTab(), panel, [] {});
    }
}

QCoro::Task<bool> GuiMountUi::withProgress(std::function<QCoro::Task<bool>()> request)
{
    showLoadingDialog();
    const bool mounted = co_await request();
    hideLoadingDialog();
    co_return mounted;
}
