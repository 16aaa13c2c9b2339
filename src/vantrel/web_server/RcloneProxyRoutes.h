#pragma once

#include "web_server/WebTypes.h"

#include <QStringList>

#include <chrono>

#include <qcoro/qcorotask.h>

// POST "/api/rclone/<call>": forwards a remote-control call to the selected connection with the
// request frame's client (its credentials, certificate policy and a time limit) and hands back rclone's
// status and body. Only the calls a front end needs are forwarded (listing, statistics, job status and
// stop, file operations, version); calls that reveal secrets, change the configuration or run commands
// are refused with 403, and so are parameters that would reach past configured remotes and plain local
// folders (RcloneProxyPolicy): before such a call goes on, rclone is asked where the file systems it
// names stand. Transport failures answer 502, no connection 503. UI thread only.
class RcloneProxyRoutes
{
public:
    static bool takes(const WebRequest &request);
    static QCoro::Task<WebResponse> handle(WebRequest request);

    // The forwarded calls, by name ("operations/list").
    static const QStringList &allowedCalls();

    // The limit of the wait for rclone's answer (60 s); tests shorten it.
    static std::chrono::milliseconds timeout();
    // Seen by tests:
    static void setTimeout(std::chrono::milliseconds timeout);
};
