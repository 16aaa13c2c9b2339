/*
 * Gives callers a window control at any time: the installed one, or a fallback created on first
 * use.
 */
#include "platform/WindowControl.h"

class HeadlessWindowControl : public WindowControl
{
};

namespace {
WindowControl *s_installed = nullptr;
} // namespace

WindowControl::~WindowControl()
{
    // Destroying a control that is not the installed one must leave the pointer alone.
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
}
