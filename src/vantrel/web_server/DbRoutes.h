#pragma once

#include "db/Job.h"
#include "model/ConnectionInfo.h"
#include "web_server/WebTypes.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The routes under "/api/db/": the saved jobs (list, read, create, change, delete, run) and the job
// history, the saved job groups and their transferred files, as JSON. Every request here has passed the
// login filter. Creating never replaces an existing job (409); changing or running a missing one answers
// 404; deleting a job deletes its child jobs and the history of both. A job created without a connection
// belongs to the selected one, and every creation, change and deletion reschedules the scheduler, as the
// window's save does. A change is judged on the row it is written over: one stored meanwhile by another
// change makes it judged again. A place that only the selected rclone can tell about, while it does not run,
// is refused (503) rather than admitted unjudged. Database failures answer 500 with a
// fixed text; the driver's text (which may name files) stays on this side. UI thread only.
class DbRoutes
{
public:
    // Whether a route of this group takes the request; the others pass on to later routes.
    static bool takes(const WebRequest &request);
    static QCoro::Task<WebResponse> handle(WebRequest request);

    // Why a saved job may not reach its places, judged as a change of it through these routes is (the ends and
    // the places its options name, where they lead in the selected rclone's process), except that a folder
    // holding a protected place is not refused for that alone; empty when it may, and while no rclone answers,
    // when the run cannot reach anything. Every run of a saved job asks it, whichever way it is started, so that
    // no route reaches a protected place.
    static QCoro::Task<QString> placeRefusal(Job job, std::optional<ConnectionInfo> on = std::nullopt);
};
