#pragma once

#include "controller/jobs/JobEditorState.h"
#include "db/DbResult.h"
#include "db/Job.h"

#include <QList>

#include <optional>

#include <qcoro/qcorotask.h>

// What the job editor reads and writes in the database. Each write is one transaction: a failure leaves
// the rows as they were. Runs on the shared database handle of the process, so that work the editor
// started still finds it after the editor has closed.
namespace jobeditorstore {

// Stores the records of a save: in an edit the edited job's children are deleted by their parentId,
// the extras are inserted as its new children (the history of the child an extra was loaded from moves
// to the new id), the main job is inserted or, with an id, updated, and each child gets the main job's
// id as parentId. A sync or copy job lists its children's ids in anotherAddTargetList. extraJobIds holds
// per extra the id of the child it was loaded from. An edit keeps the creation time stored with the job
// (and with the child an extra was loaded from). Answers the main job's id.
QCoro::Task<DbResult<qint64>> saveJob(JobEditorRecords records, QList<std::optional<qint64>> extraJobIds);

// Whether no other job has exactly this title; in an edit the edited job and its children are not
// counted.
QCoro::Task<DbResult<bool>> isNameFree(QString title, std::optional<qint64> editedJobId);

// The child jobs of a parent: the rows that name it as parentId, in the order of its
// anotherAddTargetList, then by id. An id in the list whose row is gone, or that SQLite gave to an
// unrelated job since, is no child.
QCoro::Task<DbResult<QList<Job>>> childJobs(Job parent);

} // namespace jobeditorstore

// Fills the editor from a saved job and its children as an edit opens it: the configuration text,
// the name, the numbers in their fields and one extra destination per child. False when the
// configuration text could not be read; what was read before the failure stays.
bool loadJobIntoEditor(JobEditorState &state, const Job &job, const QList<Job> &children);
