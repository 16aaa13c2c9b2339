#include "controller/ApiSettings.h"

namespace ApiSettings {

// Defaults of the settings until they are read from the settings controller.
bool showNetworkErrorDialog()
{
    return true;
}

bool dropboxExcludeDotFiles()
{
    return false;
}

} // namespace ApiSettings
