#pragma once

#include <functional>

// The display connection breaking under the application (the X server ends: a logout, a killed X server). Qt's
// xcb platform tells it in a warning ("The X11 connection broke …") on the UI thread, and ends the process with
// exit(1) right after it, from the event loop. The hook runs in that warning: it stops the event loop from
// reading the broken connection again, so that the loop may turn on (timers, sockets, the database's answers)
// while the application ends as the quit does, and it never returns to Qt.
namespace displayloss {

// Installs the hook. onLoss runs once, on the UI thread, once the display connection has broken and the event
// loop reads it no more; it must end the process. Where the event loop cannot be kept from the connection (Qt's
// own loop without glib), Qt ends the process as before and the next start takes the runs over.
void install(std::function<void()> onLoss);

} // namespace displayloss
