#pragma once

#include "util/ViewRef.h"

#include <QString>

// The shared dialogs that core code asks for, with the settings that turn them off. Each shows
// through CoreUi, whose open flags keep one dialog of a kind on the screen: a request while one is
// open is dropped, neither shown nor queued. UI thread only.
namespace DialogRules {

// The network-error dialog, unless "vtrel.showNetworkErrorDialog" is off or one is open.
void showNetworkErrorDialog(const ViewRef &ref, const QString &message,
                            const QString &title = QStringLiteral("Network Error"));
// The Dropbox dot-file dialog, unless "vtrel.dropboxExcludeDotFiles" is on already or one is open.
void showDropboxDotFileDialog(const ViewRef &ref, const QString &lastError);

} // namespace DialogRules
