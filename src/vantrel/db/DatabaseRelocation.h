#pragma once

#include "db/DbResult.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Moving the main database to another folder and resetting it. A move is told to the other holders
// (DatabaseHooks): the scheduler and the other window processes follow it.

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

// Moves "vantrel.db" (with its journal and write-ahead log; when it is a link, the file it leads to) into
// the folder (made owner-only when the move makes it, and removed again when the move fails), opens the
// database there and then stores the folder (the folder as absoluteDatabaseFolder() gives it). Uses a
// database found there only when it is one of ours. True when the database
// now lives there or nothing had to change (the same folder, also by another name); false with
// relocationErrorCode() and relocationErrorMessage() set, the database where it was and the preference
// unchanged. Refused while a run is in flight (RunsInDatabase). A move cut short by the end of the
// process is settled by the next opening (settleInterruptedRelocation).
QCoro::Task<bool> relocateDatabaseTo(QString newFolder, ExistingDatabase existing = ExistingDatabase::ask);

// The folder the user typed, as the database uses it: trimmed, "~" standing for the home folder, cleaned.
// None for a relative path, which would lie in whatever folder the application was started from; empty
// for an empty text.
std::optional<QString> absoluteDatabaseFolder(const QString &typed);

// Runs whose record is open in the current database, from the moment it is being written until the run
// is completed in it: a relocation is refused while any is, so that every run completes in the database
// it started in. UI thread.
namespace RunsInDatabase {
// The run's record is being written.
void opening();
// It was written under that id (none: it was not written, the run does not start).
void opened(qint64 historyId);
// A run an earlier process started and this one took over, to follow it and record its end here.
void adopted(qint64 historyId);
// The run with that id was completed; ids this process did not open or adopt are ignored.
void completed(qint64 historyId);
int count();
} // namespace RunsInDatabase

// Seen by tests: the move's steps, so that a test process can end at each ("marked", "set aside",
// "copied", "moved", "opened", "stored") and the next start be seen to find the database. Called on the
// thread that takes the step.
void setRelocationStepHook(std::function<void(const QString &step)> hook);

// Called by the opening with the folder the preference names: when a move out of that folder was cut
// short, finishes or undoes it, stores the folder that holds the database, tells the user
// (addDatabaseNotice) and answers that folder; otherwise answers the folder unchanged. Fails when the file
// is in neither folder: no new database may take its place.
DbResult<QString> settleInterruptedRelocation(const QString &folder);

// The file of the new folder that the last relocation found there already; what becomes of it is
// the caller's choice (ExistingDatabase).
QString relocationDestinationFile(const QString &newFolder);
// Where the last relocation that replaced a database kept that file, for the user to be told; empty
// before the first.
QString relocationBackupPath();

// "permission_denied", "disk_full", "unknown_error", "not_absolute" (a relative folder), "runs_in_flight",
// "not_our_database" (asked to use a file found there that is no database of ours: another program's, one of
// a newer version, no SQLite file at all; it is left as it was), "not_main_window" (asked in an extra window)
// or, when the new folder holds a database already and nobody chose what becomes of it,
// "destination_exists", for the last failed relocation; none before the first.
std::optional<QString> relocationErrorCode();
std::optional<QString> relocationErrorMessage();

// Seen by tests: whether this user writes into a folder whatever its mode (root does), which decides if a
// read-only folder can be tried. True when a file can be written into the folder and deleted again.
QCoro::Task<bool> isFolderWritable(QString folder);

// Empties every table, closes the handle and deletes the file: the open handle's file, else
// "vantrel.db" in folder, else in currentDatabaseFolder(). A caller that clears the preferences first
// reads the folder before. A failure while emptying reaches the caller; a failure to delete the file
// is logged only.
QCoro::Task<DbStatus> deleteDatabase(QString folder = QString());
