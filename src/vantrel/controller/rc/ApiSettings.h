#pragma once

// The few settings the remote-control client reads, in one place so that they follow the settings
// controller.
namespace ApiSettings {

bool showNetworkErrorDialog();
bool dropboxExcludeDotFiles();

} // namespace ApiSettings
