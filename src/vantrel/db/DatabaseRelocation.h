#pragma once

#include "db/DbResult.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Moving the main database to another folder and resetting it. Both act on this process's shared
// handle only: other window processes keep the handles they have until they start again.

// Moves "vantrel.db" (with its journal and write-ahead log) into the folder, stores the folder and
// opens the database there. True when the database now lives there or nothing had to change; false
// with relocationErrorCode() and relocationErrorMessage() set.
QCoro::Task<bool> relocateDatabaseTo(QString newFolder);

// "permission_denied" or "unknown_error" for the last failed relocation; none before the first.
std::optional<QString> relocationErrorCode();
std::optional<QString> relocationErrorMessage();

// True when a file can be written into the folder and deleted again.
QCoro::Task<bool> isFolderWritable(QString folder);

// Empties every table, closes the handle and deletes the file: the open handle's file, else
// "vantrel.db" in folder, else in currentDatabaseFolder(). A caller that clears the preferences first
// reads the folder before. A failure while emptying reaches the caller; a failure to delete the file
// is logged only.
QCoro::Task<DbStatus> deleteDatabase(QString folder = QString());
