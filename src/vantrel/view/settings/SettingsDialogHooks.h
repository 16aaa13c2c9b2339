#pragma once

#include <functional>

class QWidget;

// What the settings dialog reaches of other views. Filled at the GUI wiring point (installGuiHooks) and
// emptied by resetGuiHooks().
struct SettingsDialogHooks
{
    // Opens the connection manager over the given view (the Network & Misc tab's button). Without one (a
    // wiring fault) the button only logs a warning.
    static inline std::function<void(QWidget *context)> openConnectionManager;

    static void reset() { openConnectionManager = {}; }
};
