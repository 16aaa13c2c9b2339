#include "controller/rc/ApiSettings.h"

#include "controller/settings/SettingsController.h"

namespace ApiSettings {

namespace {

// The defaults of SettingsState apply while no settings controller exists (core code under test).
SettingsState current()
{
    return SettingsController::hasInstance() ? SettingsController::instance().state() : SettingsState {};
}

} // namespace

bool showNetworkErrorDialog()
{
    return current().showNetworkErrorDialog;
}

bool dropboxExcludeDotFiles()
{
    return current().dropboxExcludeDotFiles;
}

} // namespace ApiSettings
