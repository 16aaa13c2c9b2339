#include "util/WindowControl.h"

#include <QTimer>

#include <utility>

namespace {
WindowControl *s_installed = nullptr;
// A request to show the window that came before the window existed, and the startup token it came with.
bool s_showPending = false;
QString s_pendingToken;
} // namespace

// The comm server starts long before the window (rclone starts in between): a second start's
// "activate_app" in that time is held here instead of being lost.
class HeadlessWindowControl : public WindowControl
{
public:
    void show() override { s_showPending = true; }
    void showAndFocusForLaunch(const QString &startupToken) override
    {
        s_showPending = true;
        s_pendingToken = startupToken;
    }
    // Seen by tests: a show asked before the window comes, taken back.
    void hide() override
    {
        s_showPending = false;
        s_pendingToken.clear();
    }
};

WindowControl::~WindowControl()
{
    if (s_installed == this)
        s_installed = nullptr;
}

WindowControl &WindowControl::instance()
{
    static HeadlessWindowControl *headless = new HeadlessWindowControl;
    return s_installed ? *s_installed : *headless;
}

void WindowControl::install(WindowControl *control)
{
    s_installed = control;
    if (!control || !std::exchange(s_showPending, false))
        return;
    // Not at once: the start order installs the control as soon as the window is made, before its
    // placement, which would otherwise hide it again when it starts minimised.
    QTimer::singleShot(0, control, [control, token = std::exchange(s_pendingToken, QString())] {
        control->showAndFocusForLaunch(token);
    });
}
