#include "controller/SubsystemHooks.h"

#include "controller/ApiHooks.h"
#include "controller/ConnectionController.h"
#include "controller/FetchRemoteList.h"
#include "util/Global.h"
#include "util/RemotePath.h"
#include "util/comm/CommServer.h"
#include "web_server/WebServerHooks.h"

#include <QSysInfo>

void installSubsystemHooks()
{
    // Later subsystems add their line here, each under a comment naming what it answers.

    // The remote list answers the client's questions about remotes (Dropbox Business, backend types)
    // and reloads after a remote is created, updated or deleted.
    ApiHooks &api = ApiHooks::instance();
    api.isDropboxBusiness = [](const QString &name) { return FetchRemoteList::instance().isDropboxBusiness(name); };
    api.getRemoteType = [](const QString &name) { return FetchRemoteList::instance().getRemoteType(name); };
    api.fetchAllRemoteDetails = [] { return FetchRemoteList::instance().fetchAllRemoteDetails(); };

    // The path rules follow the operating system of the rclone we talk to; with no connection
    // selected, the one we run on.
    setRemotePathStyleSource([] {
        const ConnectionController &connections = ConnectionController::instance();
        if (!connections.selectedConnection())
            return QSysInfo::productType() == QStringLiteral("windows") ? PathStyle::Windows : PathStyle::Posix;
        return connections.isWindows() ? PathStyle::Windows : PathStyle::Posix;
    });

    // The per-window preference keys count the windows the comm server has logged in.
    Global::setCommClientCountSource([] { return Global::commServer().clientCount(); });

    // The web server's run route (WebServerHooks::runJob) is given the job engine's runJob here once
    // the engine exists; until then the route answers 503 "App not ready".
}

void resetSubsystemHooks()
{
    ApiHooks::instance() = ApiHooks {};
    setRemotePathStyleSource({});
    Global::setCommClientCountSource(nullptr);
    WebServerHooks::reset();
}
