#pragma once

#include <QString>

class QWidget;

// Opens an address (web page, "mailto:") in the program the desktop chooses for it, through
// QDesktopServices, so that tests intercept it with QDesktopServices::setUrlHandler. Answers whether the
// desktop took it; a failure is logged as "Could not launch <address>" and shown to no one. UI thread only.
bool launchURL(const QString &address);

// As launchURL, for an address the user asked for on the context's window: a failure (no desktop program to
// open it, such as a desktop without xdg-open) is also said there, as a snack bar "Could not launch <address>".
bool launchURLOrSay(QWidget *context, const QString &address);

// Opens a local item (remote and path joined) in the system's file manager; when the file manager cannot be
// started, the snack bar on the context's window says "Could not launch" with the item's path.
bool openInFileManagerOrSay(QWidget *context, const QString &remote, const QString &path);
