/*
 * Tells whether an rclone runs by asking it for its version; the check of the selected connection
 * hands over to the general one.
 */
#include "controller/connection/SelectedRcloneRuns.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "model/GetVersionResult.h"

QCoro::Task<bool> selectedRcloneRuns()
{
    const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
    if (!selected)
        co_return false;
    co_return co_await rcloneRuns(*selected);
}

QCoro::Task<bool> rcloneRuns(ConnectionInfo connection)
{
    if (connection.isInternal && EmbeddedRcloneManager::instance().port() == -1)
        co_return false;
    const GetVersionResult version = co_await API::getVersion(connection);
    // An error status such as 401 also gives true, since something answered.
    co_return version.connected() || version.statusCode > 0;
}
