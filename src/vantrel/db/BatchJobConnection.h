#pragma once

#include "db/DbResult.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The connection name that saved batch jobs record, kept in step with the connection they belong
// to: renamed with it and deleted with it, as the saved jobs are.
QCoro::Task<DbStatus> updateBatchJobConnectionName(QString oldName, QString newName);
QCoro::Task<DbStatus> deleteBatchJobsByConnectionName(QString connectionName);
