#pragma once

#include <QtGlobal>

// The integer `type` of a saved job. The database row, exports, the web interface and the dry run's
// answers carry the bare number, so the values never change. A stored number outside these values is
// kept as it is and runs as no job at all.
enum class JobTypeCode : qint64 {
    delete_ = 3,
    rename = 4,
    move = 5,
    newFolder = 6,
    sync = 7,
    bisync = 8,
    copy = 9,
};

// Whether a stored number is one of the codes above, the only ones a run or a dry run takes.
constexpr bool isJobTypeCode(qint64 stored)
{
    return stored >= qint64(JobTypeCode::delete_) && stored <= qint64(JobTypeCode::copy);
}
