/*
 * Reads the matching setting on each call and hands the dialog to CoreUi only when that setting
 * allows it.
 */
#include "controller/rc/DialogRules.h"

#include "controller/rc/ApiSettings.h"
#include "util/CoreUi.h"

namespace DialogRules {

void showNetworkErrorDialog(const ViewRef &ref, const QString &message, const QString &title)
{
    if (!ApiSettings::showNetworkErrorDialog())
        return;
    CoreUi::showNetworkErrorDialog(ref, message, title);
}

void showDropboxDotFileDialog(const ViewRef &ref, const QString &lastError)
{
    // Here a setting that is on suppresses the dialog.
    if (ApiSettings::dropboxExcludeDotFiles())
        return;
    CoreUi::showDropboxDotFileDialog(ref, lastError);
}

} // namespace DialogRules
