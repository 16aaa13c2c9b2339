#pragma once

#include "db/DbResult.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Moving the main database to another folder and resetting it. Both act on this process's shared
// handle only: other window processes keep the handles they have until they start again.

// What a relocation does when the new folder already holds a "vantrel.db": only the user can say
// which of the two files holds the data that matters.
enum class ExistingDatabase {
    // Switch nothing: answer false with relocationErrorCode() "destination_exists", so that the caller
    // can ask the user.
    ask,
    // Open the file found there; the current file stays where it is.
    use,
    // Keep the file found there beside it as a backup (relocationBackupPath()), then move the current
    // file in.
    replace,
};

// Moves "vantrel.db" (with its journal and write-ahead log) into the folder, stores the folder and
// opens the database there. True when the database now lives there or nothing had to change; false
// with relocationErrorCode() and relocationErrorMessage() set.
QCoro::Task<bool> relocateDatabaseTo(QString newFolder, ExistingDatabase existing = ExistingDatabase::ask);

// The file of the new folder that the last relocation found there already; what becomes of it is
// the caller's choice (ExistingDatabase).
QString relocationDestinationFile(const QString &newFolder);
// Seen by tests: where the replaced database was kept, which the move tells nobody; a test reads the file there.
// Where the last relocation that replaced a database kept that file; empty before the first.
QString relocationBackupPath();

// "permission_denied", "unknown_error" or, when the new folder holds a database already and nobody
// chose what becomes of it, "destination_exists", for the last failed relocation; none before the first.
std::optional<QString> relocationErrorCode();
std::optional<QString> relocationErrorMessage();

// True when a file can be written into the folder and deleted again.
QCoro::Task<bool> isFolderWritable(QString folder);

// Empties every table, closes the handle and deletes the file: the open handle's file, else
// "vantrel.db" in folder, else in currentDatabaseFolder(). A caller that clears the preferences first
// reads the folder before. A failure while emptying reaches the caller; a failure to delete the file
// is logged only.
QCoro::Task<DbStatus> deleteDatabase(QString folder = QString());
