#pragma once

#include "db/Job.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The changes the job manager makes to saved jobs. Each awaits its statements in order on the database
// worker and answers false on the first failure.
namespace jobmanager {

// Copies the job and its children found among allJobs under a new title, unique among every saved job of
// every connection. The copies belong to the given connection. Answers the new parent's id.
QCoro::Task<std::optional<qint64>> duplicateJob(Job job, QList<Job> allJobs, std::optional<QString> connection);
// Deletes the job's children (every id it lists) and the job, each with its History rows.
QCoro::Task<bool> deleteJobWithChildren(Job job);

} // namespace jobmanager
