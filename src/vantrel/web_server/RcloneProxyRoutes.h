#pragma once

#include "model/ConnectionInfo.h"
#include "web_server/RcloneProxyPolicy.h"
#include "web_server/WebTypes.h"

#include <QList>
#include <QStringList>

#include <utility>

#include <chrono>

#include <qcoro/qcorotask.h>

// POST "/api/rclone/<call>": forwards a remote-control call to the selected connection with the
// request frame's client (its credentials, certificate policy and a time limit) and hands back rclone's
// status and body. Only the calls a front end needs are forwarded (listing, statistics, job status and
// stop, file operations, version); calls that reveal secrets, change the configuration or run commands
// are refused with 403, and so are parameters that would reach past configured remotes and plain local
// folders (RcloneProxyPolicy): before such a call goes on, rclone is asked where the file systems it
// names stand, and a call that removes what it finds is refused at the root of a remote or of the machine, as
// everywhere else. Transport failures answer 502, no connection 503; rclone's refusal of the login is never passed
// on as a 401 (the web client would take it for its own logging out): 503 with a retry hint while the embedded
// rclone restarts, 502 for a connection of the user's. UI thread only.
class RcloneProxyRoutes
{
public:
    static bool takes(const WebRequest &request);
    static QCoro::Task<WebResponse> handle(WebRequest request);

    // The questions every call is asked before it goes on, for whatever else the web server starts on the
    // connection's rclone (a job saved or run through the web). Local paths are plain ones as rclone takes
    // them; remote file systems are asked of rclone ("operations/fsinfo") for the local folder they stand on.
    // Why one of the places lies in a protected place, or holds one (RcloneProxyPolicy::refusalForLocalPaths);
    // empty when none does.
    static QCoro::Task<QString> protectedPlaceRefusal(ConnectionInfo connection, QStringList localPaths,
                                                      QList<std::pair<QString, QString>> remoteFileSystems,
                                                      RcloneProxyPolicy::Reach reach);
    // Why removing at the place (a file system and the path inside it) breaks the root rule, judged where
    // the place leads in rclone's process (RcloneProxyPolicy::rootRefusal); empty when it keeps it.
    static QCoro::Task<QString> rootRefusalAt(ConnectionInfo connection, std::pair<QString, QString> place);

    // Seen by tests: the limit of the wait for rclone's answer (60 s), and a short one for a fake rclone that
    // never answers.
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);
};
