#pragma once

#include "web_server/WebTypes.h"

#include <qcoro/qcorotask.h>

// The routes under "/api/db/": the saved jobs (list, read, create, change, delete, run) and the job
// history, the saved job groups and their transferred files, as JSON. Every request here has passed the
// login filter. Creating never replaces an existing job (409); changing or running a missing one answers
// 404; deleting a job deletes its child jobs and the history of both. Database failures answer 500 with a
// fixed text; the driver's text (which may name files) stays on this side. UI thread only.
class DbRoutes
{
public:
    // Whether a route of this group takes the request; the others pass on to later routes.
    static bool takes(const WebRequest &request);
    static QCoro::Task<WebResponse> handle(WebRequest request);
};
