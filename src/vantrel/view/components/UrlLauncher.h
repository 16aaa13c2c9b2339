#pragma once

#include <QString>

// Opens an address (web page, "mailto:") in the program the desktop chooses for it, through
// QDesktopServices, so that tests intercept it with QDesktopServices::setUrlHandler. Answers whether the
// desktop took it; a failure is logged as "Could not launch <address>" and shown to no one. UI thread only.
bool launchURL(const QString &address);
