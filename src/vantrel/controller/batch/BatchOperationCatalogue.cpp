/*
 * Describes the rclone operations, flags and output variables a batch step can use, and checks
 * editor steps against that description. The English tables are built once, on first use, and the
 * operation and flag tables are handed out by reference. Two further tables map a flag name or an
 * English description to a member function of AppLocalizations, so the language is chosen at each
 * call and English remains as the fallback. The checks at the end read an operation's needs and a
 * flag's value kind from the same tables, and return their findings as text without changing the
 * step.
 */
#include "controller/batch/BatchOperationCatalogue.h"

#include "controller/batch/BatchEditorStep.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the flags shared by the folder-level transfers: copyFolder and sync take the plain list,
// and move takes the one with the extra flag. The list is kept in alphabetical order, so a new
// flag belongs at its sorted place.
QStringList catalogueTransferFlags(bool withDeleteEmptySrcDirs)
{
    QStringList list { u"--backup-dir"_s,
                       u"--check-first"_s,
                       u"--checksum"_s,
                       u"--compare-dest"_s,
                       u"--copy-dest"_s,
                       u"--create-empty-src-dirs"_s,
                       u"--delete-excluded"_s,
                       u"--exclude-from"_s,
                       u"--exclude-if-present"_s,
                       u"--fast-list"_s,
                       u"--files-from"_s,
                       u"--files-from-raw"_s,
                       u"--filter"_s,
                       u"--filter-from"_s,
                       u"--ignore-checksum"_s,
                       u"--ignore-existing"_s,
                       u"--ignore-times"_s,
                       u"--immutable"_s,
                       u"--include-from"_s,
                       u"--inplace"_s,
                       u"--links"_s,
                       u"--max-duration"_s,
                       u"--max-transfer"_s,
                       u"--metadata"_s,
                       u"--no-check-dest"_s,
                       u"--no-traverse"_s,
                       u"--size-only"_s,
                       u"--suffix"_s,
                       u"--suffix-keep-extension"_s,
                       u"--update"_s };
    // Placed right behind its sibling to keep the order: --create-empty-src-dirs is at index 5, so
    // the new flag lands at 6, ahead of --delete-excluded. If the sibling were removed from the
    // list, indexOf would give -1 and the flag would go to the very front.
    if (withDeleteEmptySrcDirs)
        list.insert(list.indexOf(u"--create-empty-src-dirs"_s) + 1, u"--delete-empty-src-dirs"_s);
    return list;
}

// Builds the table that operation() indexes by type. Values are matched to the members of
// OperationMeta by position alone, and swapping two of the neighbouring booleans would still
// compile. A row added or dropped in the middle shifts each later one: sync is the fifth row, so
// its enumeration value has to be 4.
QList<OperationMeta> makeOperations()
{
    using T = BatchStepType;
    // Shared by copyFolder and sync. What sync has beyond it, the choice of when to delete on the
    // destination, goes into the separate last list of its row, which is empty for the other
    // operations.
    const QStringList transfer = catalogueTransferFlags(false);
    // A check transfers nothing, so the list holds only ways to select files and ways to compare
    // them.
    const QStringList check { u"--download"_s,  u"--exclude-from"_s, u"--exclude-if-present"_s,
                              u"--fast-list"_s, u"--files-from"_s,   u"--files-from-raw"_s,
                              u"--filter"_s,    u"--filter-from"_s,  u"--include-from"_s,
                              u"--one-way"_s,   u"--size-only"_s };
    // Selection by age and size is listed for delete alone. The --rmdirs entry is a flag of
    // rclone's delete command and is unrelated to the rmdirs operation, which has its own row and
    // its own --leave-root flag.
    const QStringList deletion { u"--exclude-from"_s, u"--exclude-if-present"_s,
                                 u"--files-from"_s,   u"--files-from-raw"_s,
                                 u"--filter"_s,       u"--filter-from"_s,
                                 u"--include-from"_s, u"--max-age"_s,
                                 u"--max-size"_s,     u"--min-age"_s,
                                 u"--min-size"_s,     u"--rmdirs"_s };
    // In the order of the enumeration, so that an entry is found by its type's index.
    return {
        { T::mkdir,
          u"Mkdir"_s,
          u"Create a directory."_s,
          u"mkdir"_s,
          u"new-folder"_s,
          false,
          false,
          false,
          false,
          {},
          {} },
        { T::copy, u"Copy"_s, u"Legacy copy type."_s, u"copy"_s, u"copy-legacy"_s, true, true, false, false, {}, {} },
        { T::copyFolder,
          u"Copy Folder"_s,
          u"Copy folder content to destination."_s,
          u"copy"_s,
          u"folder-copy"_s,
          true,
          true,
          true,
          true,
          transfer,
          {} },
        { T::copyFile,
          u"Copy File"_s,
          u"Copy a single file from source to destination."_s,
          u"copyfile"_s,
          u"file-copy"_s,
          true,
          true,
          false,
          false,
          {},
          {} },
        { T::sync,
          u"Sync"_s,
          u"Synchronize destination with source."_s,
          u"sync"_s,
          u"sync"_s,
          true,
          true,
          true,
          true,
          transfer,
          { u"--delete-after"_s, u"--delete-before"_s, u"--delete-during"_s } },
        { T::check,
          u"Check"_s,
          u"Verify source and destination consistency."_s,
          u"check"_s,
          u"check-list"_s,
          true,
          true,
          false,
          true,
          check,
          {} },
        { T::move,
          u"Move"_s,
          u"Move files/folders to destination."_s,
          u"move"_s,
          u"move"_s,
          true,
          true,
          true,
          true,
          catalogueTransferFlags(true),
          {} },
        { T::rename,
          u"Rename"_s,
          u"Rename by moving to new path."_s,
          u"moveto"_s,
          u"file-rename"_s,
          true,
          true,
          false,
          false,
          { u"--delete-empty-src-dirs"_s, u"--metadata"_s },
          {} },
        { T::delete_,
          u"Delete"_s,
          u"Remove files in path with filter support."_s,
          u"delete"_s,
          u"sweep-delete"_s,
          false,
          false,
          true,
          true,
          deletion,
          {} },
        { T::deleteFile,
          u"Delete File"_s,
          u"Delete a single file."_s,
          u"deletefile"_s,
          u"bin"_s,
          false,
          false,
          false,
          false,
          {},
          {} },
        { T::purge,
          u"Purge"_s,
          u"Purge directory and all children."_s,
          u"purge"_s,
          u"purge"_s,
          false,
          false,
          false,
          false,
          {},
          {} },
        { T::rmdirs,
          u"Rmdirs"_s,
          u"Remove empty directories recursively."_s,
          u"rmdirs"_s,
          u"folder-delete"_s,
          false,
          false,
          false,
          false,
          { u"--leave-root"_s },
          {} },
        { T::filelist,
          u"File List"_s,
          u"List files and folders from path."_s,
          u"lsf"_s,
          u"file-list"_s,
          false,
          false,
          false,
          false,
          {},
          {} },
        { T::sleep,
          u"Sleep"_s,
          u"Pause for a specified duration."_s,
          u"sleep"_s,
          u"sleep"_s,
          false,
          false,
          false,
          false,
          {},
          {} },
    };
}

// Builds the flag table with name, English description and kind of value. An empty kind marks a
// plain switch, and takesValue() relies on that. A flag offered in an operation's list needs an
// entry here too, because a flag without one counts as taking no value, and destructiveStepGaps()
// would then not report a blank value for it. Some entries, such as --dry-run and --checkers, are
// in no operation's list but can still be looked up.
QList<FlagInfo> makeFlags()
{
    // Names are written with their leading dashes, exactly as steps store them, since the lookups
    // compare the whole string. Should a name occur twice, flagInfo() returns the first entry.
    return {
        { u"--dry-run"_s, u"Do a trial run with no permanent changes"_s, std::nullopt },
        { u"--interactive"_s, u"Enable interactive mode"_s, std::nullopt },
        { u"--verbose"_s, u"Print lots more stuff (repeat for more)"_s, std::nullopt },
        { u"--check-first"_s, u"Do all the checks before starting transfers"_s, std::nullopt },
        { u"--checksum"_s, u"Check for changes with size & checksum"_s, std::nullopt },
        { u"--size-only"_s, u"Skip based on size only, not modtime or checksum"_s, std::nullopt },
        { u"--ignore-existing"_s, u"Skip all files that exist on destination"_s, std::nullopt },
        { u"--ignore-times"_s, u"Transfer all unconditionally, ignoring size and time matches"_s, std::nullopt },
        { u"--update"_s, u"Skip files that are newer on the destination"_s, std::nullopt },
        { u"--no-traverse"_s, u"Don't traverse destination file system on copy"_s, std::nullopt },
        { u"--no-check-dest"_s, u"Don't check the destination, copy regardless"_s, std::nullopt },
        { u"--create-empty-src-dirs"_s, u"Create empty source dirs on destination after transfer"_s, std::nullopt },
        { u"--delete-empty-src-dirs"_s, u"Delete empty source directories after move"_s, std::nullopt },
        { u"--metadata"_s, u"Preserve metadata when copying objects"_s, std::nullopt },
        { u"--links"_s, u"Translate symlinks to/from regular files with a .rclonelink extension"_s, std::nullopt },
        { u"--ignore-checksum"_s, u"Skip post copy check of checksums"_s, std::nullopt },
        { u"--immutable"_s, u"Do not modify files, fail if existing files have been modified"_s, std::nullopt },
        { u"--inplace"_s, u"Download directly to destination file instead of atomic download to temp/rename"_s,
          std::nullopt },
        { u"--suffix-keep-extension"_s, u"Preserve the extension when using --suffix"_s, std::nullopt },
        { u"--delete-excluded"_s, u"Delete files on dest excluded from sync"_s, std::nullopt },
        { u"--max-transfer"_s, u"Maximum size of data to transfer (e.g. 1G)"_s, u"SizeSuffix"_s },
        { u"--max-duration"_s, u"Maximum duration rclone will transfer data for (e.g. 1h30m)"_s, u"Duration"_s },
        { u"--suffix"_s, u"Suffix to add to changed files"_s, u"string"_s },
        { u"--compare-dest"_s, u"Include additional server-side paths during comparison"_s, u"string"_s },
        { u"--copy-dest"_s, u"Implies --compare-dest but also copies files from paths into destination"_s,
          u"string"_s },
        { u"--backup-dir"_s, u"Make backups into hierarchy based in DIR"_s, u"string"_s },
        { u"--fast-list"_s, u"Use recursive list if available; uses more memory but fewer transactions"_s,
          std::nullopt },
        { u"--progress"_s, u"Show progress during transfer"_s, std::nullopt },
        { u"--exclude"_s, u"Exclude files matching pattern"_s, u"string"_s },
        { u"--exclude-from"_s, u"Read file exclude patterns from file"_s, u"string"_s },
        { u"--exclude-if-present"_s, u"Exclude directories if filename is present"_s, u"string"_s },
        { u"--include"_s, u"Include files matching pattern"_s, u"string"_s },
        { u"--include-from"_s, u"Read file include patterns from file"_s, u"string"_s },
        { u"--filter"_s, u"Add a file filtering rule"_s, u"string"_s },
        { u"--filter-from"_s, u"Read file filtering patterns from a file"_s, u"string"_s },
        { u"--files-from"_s, u"Read list of source-file names from file"_s, u"string"_s },
        { u"--files-from-raw"_s, u"Read list of source-file names from file without processing"_s, u"string"_s },
        { u"--max-age"_s, u"Only transfer files younger than this (e.g. 24h, 7d)"_s, u"Duration"_s },
        { u"--min-age"_s, u"Only transfer files older than this (e.g. 24h, 7d)"_s, u"Duration"_s },
        { u"--max-size"_s, u"Only transfer files smaller than this (e.g. 100M, 1G)"_s, u"SizeSuffix"_s },
        { u"--min-size"_s, u"Only transfer files bigger than this (e.g. 100M, 1G)"_s, u"SizeSuffix"_s },
        { u"--download"_s, u"Check by downloading rather than with hash"_s, std::nullopt },
        { u"--one-way"_s, u"Check one way only, source files must exist on destination"_s, std::nullopt },
        { u"--rmdirs"_s, u"Remove empty directories but leave root intact"_s, std::nullopt },
        { u"--leave-root"_s, u"Do not remove root directory if empty"_s, std::nullopt },
        { u"--checkers"_s, u"Number of checkers to run in parallel"_s, u"int"_s },
        { u"--delete-before"_s, u"When synchronizing, delete files on destination before transferring"_s,
          std::nullopt },
        { u"--delete-during"_s, u"When synchronizing, delete files during transfer"_s, std::nullopt },
        { u"--delete-after"_s, u"When synchronizing, delete files on destination after transferring"_s, std::nullopt },
    };
}

// One output variable as it is written in outputVariables(). Plain pointers to UTF-16 literals
// keep the rows short to write; outputRows() makes the QStrings from them. Each text must end in a
// null character, as literals do, because no length is stored.
struct CatalogueOutputRow
{
    // Unique within one operation only: total_size and dst_path occur under several operations
    // with different meanings.
    const char16_t *key;
    // Also the key into outputTexts(). Rewording it in just one of the two places breaks the
    // match, and outputDescription() then shows the English text in any language.
    const char16_t *description;
    // A label for the reader, such as "integer (bytes)" or a date pattern; no code in these
    // functions parses it.
    const char16_t *format;
    const char16_t *example;
};

// Turns the rows into the returned list, with is_success put in front so that each operation that
// has rows also offers it. A list of pairs keeps the order in which the rows were written. For
// sleep, the one row given becomes two entries: is_success, then sleep_seconds.
QList<std::pair<QString, OutputVarInfo>> outputRows(std::initializer_list<CatalogueOutputRow> rows)
{
    // These literals are also matched against outputTexts(), so the description has to stay equal
    // to the key there.
    QList<std::pair<QString, OutputVarInfo>> list { { u"is_success"_s,
                                                      { u"Whether this step succeeded"_s, u"boolean"_s, u"true"_s } } };
    // fromUtf16 copies the characters, so the result doesn't depend on the rows, which end with
    // the call.
    for (const CatalogueOutputRow &row : rows)
        list.append({ QString::fromUtf16(row.key),
                      { QString::fromUtf16(row.description), QString::fromUtf16(row.format),
                        QString::fromUtf16(row.example) } });
    return list;
}

using CatalogueText = QString (AppLocalizations::*)() const;

// The translated flag descriptions, by flag name.
const QHash<QString, CatalogueText> &flagTexts()
{
    // Stores member function pointers instead of finished texts, so that one table serves every
    // language: the caller applies the pointer to the catalogue it wants. A flag missing here
    // still gets its English description from makeFlags().
    static const QHash<QString, CatalogueText> texts {
        { u"--dry-run"_s, &AppLocalizations::batchFlagDryRun },
        { u"--interactive"_s, &AppLocalizations::batchFlagInteractive },
        { u"--verbose"_s, &AppLocalizations::batchFlagVerbose },
        { u"--check-first"_s, &AppLocalizations::batchFlagCheckFirst },
        { u"--checksum"_s, &AppLocalizations::batchFlagChecksum },
        { u"--size-only"_s, &AppLocalizations::batchFlagSizeOnly },
        { u"--ignore-existing"_s, &AppLocalizations::batchFlagIgnoreExisting },
        { u"--ignore-times"_s, &AppLocalizations::batchFlagIgnoreTimes },
        { u"--update"_s, &AppLocalizations::batchFlagUpdate },
        { u"--no-traverse"_s, &AppLocalizations::batchFlagNoTraverse },
        { u"--no-check-dest"_s, &AppLocalizations::batchFlagNoCheckDest },
        { u"--create-empty-src-dirs"_s, &AppLocalizations::batchFlagCreateEmptySrcDirs },
        { u"--delete-empty-src-dirs"_s, &AppLocalizations::batchFlagDeleteEmptySrcDirs },
        { u"--metadata"_s, &AppLocalizations::batchFlagMetadata },
        { u"--links"_s, &AppLocalizations::batchFlagLinks },
        { u"--ignore-checksum"_s, &AppLocalizations::batchFlagIgnoreChecksum },
        { u"--immutable"_s, &AppLocalizations::batchFlagImmutable },
        { u"--inplace"_s, &AppLocalizations::batchFlagInplace },
        { u"--suffix-keep-extension"_s, &AppLocalizations::batchFlagSuffixKeepExtension },
        { u"--delete-excluded"_s, &AppLocalizations::batchFlagDeleteExcluded },
        { u"--max-transfer"_s, &AppLocalizations::batchFlagMaxTransfer },
        { u"--max-duration"_s, &AppLocalizations::batchFlagMaxDuration },
        { u"--suffix"_s, &AppLocalizations::batchFlagSuffix },
        { u"--compare-dest"_s, &AppLocalizations::batchFlagCompareDest },
        { u"--copy-dest"_s, &AppLocalizations::batchFlagCopyDest },
        { u"--backup-dir"_s, &AppLocalizations::batchFlagBackupDir },
        { u"--fast-list"_s, &AppLocalizations::batchFlagFastList },
        { u"--progress"_s, &AppLocalizations::batchFlagProgress },
        { u"--exclude"_s, &AppLocalizations::batchFlagExclude },
        { u"--exclude-from"_s, &AppLocalizations::batchFlagExcludeFrom },
        { u"--exclude-if-present"_s, &AppLocalizations::batchFlagExcludeIfPresent },
        { u"--include"_s, &AppLocalizations::batchFlagInclude },
        { u"--include-from"_s, &AppLocalizations::batchFlagIncludeFrom },
        { u"--filter"_s, &AppLocalizations::batchFlagFilter },
        { u"--filter-from"_s, &AppLocalizations::batchFlagFilterFrom },
        { u"--files-from"_s, &AppLocalizations::batchFlagFilesFrom },
        { u"--files-from-raw"_s, &AppLocalizations::batchFlagFilesFromRaw },
        { u"--max-age"_s, &AppLocalizations::batchFlagMaxAge },
        { u"--min-age"_s, &AppLocalizations::batchFlagMinAge },
        { u"--max-size"_s, &AppLocalizations::batchFlagMaxSize },
        { u"--min-size"_s, &AppLocalizations::batchFlagMinSize },
        { u"--download"_s, &AppLocalizations::batchFlagDownload },
        { u"--one-way"_s, &AppLocalizations::batchFlagOneWay },
        { u"--rmdirs"_s, &AppLocalizations::batchFlagRmdirs },
        { u"--leave-root"_s, &AppLocalizations::batchFlagLeaveRoot },
        { u"--checkers"_s, &AppLocalizations::batchFlagCheckers },
        { u"--delete-before"_s, &AppLocalizations::batchFlagDeleteBefore },
        { u"--delete-during"_s, &AppLocalizations::batchFlagDeleteDuring },
        { u"--delete-after"_s, &AppLocalizations::batchFlagDeleteAfter },
    };
    return texts;
}

// The translated output variable descriptions, by their English text (several operations share one).
const QHash<QString, CatalogueText> &outputTexts()
{
    // Keyed by text because the variable name is not enough to tell meanings apart: deleted_path,
    // for example, is described differently for delete, purge and rmdirs. A key must equal the
    // description in outputVariables() character for character, including the quotes around "ok"
    // and "different".
    static const QHash<QString, CatalogueText> texts {
        { u"Whether this step succeeded"_s, &AppLocalizations::batchOutIsSuccess },
        { u"Full path of the created directory"_s, &AppLocalizations::batchOutCreatedFullPath },
        { u"Name of the created folder"_s, &AppLocalizations::batchOutCreatedFolderName },
        { u"Timestamp when the folder was created"_s, &AppLocalizations::batchOutCreatedAt },
        { u"Number of files transferred"_s, &AppLocalizations::batchOutFilesTransferred },
        { u"Total bytes transferred"_s, &AppLocalizations::batchOutBytesTransferred },
        { u"Destination path used"_s, &AppLocalizations::batchOutDestinationUsed },
        { u"Total number of differences found"_s, &AppLocalizations::batchOutDifferenceCount },
        { u"Result: \"ok\" if identical, \"different\" otherwise"_s, &AppLocalizations::batchOutCheckStatus },
        { u"Files missing from source (exist on destination)"_s, &AppLocalizations::batchOutMissingOnSource },
        { u"Files missing from destination (exist on source)"_s, &AppLocalizations::batchOutMissingOnDestination },
        { u"Source path used for check"_s, &AppLocalizations::batchOutCheckSource },
        { u"Destination path used for check"_s, &AppLocalizations::batchOutCheckDestination },
        { u"Original source path"_s, &AppLocalizations::batchOutMoveOldPath },
        { u"New destination path"_s, &AppLocalizations::batchOutMoveNewPath },
        { u"Name of the moved target"_s, &AppLocalizations::batchOutMoveTargetName },
        { u"Original file/folder path"_s, &AppLocalizations::batchOutRenameOldPath },
        { u"New file/folder path"_s, &AppLocalizations::batchOutRenameNewPath },
        { u"New name of the target"_s, &AppLocalizations::batchOutRenameTargetName },
        { u"Path that was deleted"_s, &AppLocalizations::batchOutDeletedPath },
        { u"Path that was purged"_s, &AppLocalizations::batchOutPurgedPath },
        { u"Path where empty dirs were removed"_s, &AppLocalizations::batchOutEmptyDirsPath },
        { u"Number of files found"_s, &AppLocalizations::batchOutFileCount },
        { u"List of matched file paths"_s, &AppLocalizations::batchOutFileList },
        { u"Total size of matched files"_s, &AppLocalizations::batchOutMatchedSize },
        { u"Pattern used for matching"_s, &AppLocalizations::batchOutPattern },
        { u"Number of seconds slept"_s, &AppLocalizations::batchOutSleepSeconds },
    };
    return texts;
}

} // namespace

namespace BatchCatalogue {

// Looks up the row by the numeric value of the type, so the type must be one that has a row; at()
// has no fallback for an index beyond the end. The reference stays valid for the rest of the
// program, as the table is a static that is never modified.
const OperationMeta &operation(BatchStepType type)
{
    static const QList<OperationMeta> operations = makeOperations();
    return operations.at(int(type));
}

// Gives the short title in the language of the given catalogue. isDefaultStepName() calls this
// with each supported language in turn, so changing a title here also changes which step names
// count as defaults.
QString operationTitle(BatchStepType type, const AppLocalizations &l10n)
{
    using T = BatchStepType;
    // There is no default case, which lets a compiler warn when a new type has not been given its
    // translated title.
    switch (type) {
    case T::mkdir:
        return l10n.batchOpMkdir();
    case T::copy:
        return l10n.batchOpCopy();
    case T::copyFolder:
        return l10n.batchOpCopyFolder();
    case T::copyFile:
        return l10n.batchOpCopyFile();
    case T::sync:
        return l10n.batchOpSync();
    case T::check:
        return l10n.batchOpCheck();
    case T::move:
        return l10n.batchOpMove();
    case T::rename:
        return l10n.batchOpRename();
    case T::delete_:
        return l10n.batchOpDelete();
    case T::deleteFile:
        return l10n.batchOpDeleteFile();
    case T::purge:
        return l10n.batchOpPurge();
    case T::rmdirs:
        return l10n.batchOpRmdirs();
    case T::filelist:
        return l10n.batchOpFileList();
    case T::sleep:
        return l10n.batchOpSleep();
    }
    // Reached only by a type without a case above. It shows the English title, provided the type
    // has a row in the table.
    return operation(type).title;
}

// Works like operationTitle(), with a switch that has no default and the English text of the table
// behind it. A new type therefore needs a case in both functions as well as a row in
// makeOperations().
QString operationDescription(BatchStepType type, const AppLocalizations &l10n)
{
    using T = BatchStepType;
    switch (type) {
    case T::mkdir:
        return l10n.batchOpMkdirDescription();
    case T::copy:
        return l10n.batchOpCopyDescription();
    case T::copyFolder:
        return l10n.batchOpCopyFolderDescription();
    case T::copyFile:
        return l10n.batchOpCopyFileDescription();
    case T::sync:
        return l10n.batchOpSyncDescription();
    case T::check:
        return l10n.batchOpCheckDescription();
    case T::move:
        return l10n.batchOpMoveDescription();
    case T::rename:
        return l10n.batchOpRenameDescription();
    case T::delete_:
        return l10n.batchOpDeleteDescription();
    case T::deleteFile:
        return l10n.batchOpDeleteFileDescription();
    case T::purge:
        return l10n.batchOpPurgeDescription();
    case T::rmdirs:
        return l10n.batchOpRmdirsDescription();
    case T::filelist:
        return l10n.batchOpFileListDescription();
    case T::sleep:
        return l10n.batchOpSleepDescription();
    }
    // As for the title, this falls back to English when no case matched.
    return operation(type).description;
}

// Names the type itself, where mkdir and copy have a wording of their own; the other types reuse
// the title. isDefaultStepName() compares with operationTitle() and not with these two wordings.
QString stepTypeName(BatchStepType type, const AppLocalizations &l10n)
{
    if (type == BatchStepType::mkdir)
        return l10n.batchOpCreateFolder();
    if (type == BatchStepType::copy)
        return l10n.batchOpCopyLegacy();
    return operationTitle(type, l10n);
}

// Tells whether a step still has the name that comes with its type, in any supported language. The
// comparison is exact and bound to the type: for a sync step "Sync" is a default name, whereas the
// English title of another type, "Copy File", matches only if some language uses that very text
// for sync.
bool isDefaultStepName(BatchStepType type, const QString &name)
{
    // Steps made before the names were translated carry the English name; later ones the name in the
    // language of their day, which need not be today's.
    static const std::vector<std::unique_ptr<AppLocalizations>> languages = [] {
        // Runs once, on the first call, and keeps a catalogue per language for the life of the
        // program, since loading them all for each name compared would be wasteful.
        std::vector<std::unique_ptr<AppLocalizations>> list;
        for (const QLocale &locale : AppLocalizationsDelegate::supportedLocales()) {
            // A locale for which no catalogue comes back is skipped, so the list holds no null
            // pointers and the comparison below can dereference each entry without a test.
            if (auto catalogue = lookupAppLocalizations(locale))
                list.push_back(std::move(catalogue));
        }
        return list;
    }();
    // The English title comes from the table and not from a catalogue, so it is recognised even
    // when no catalogue could be loaded.
    if (name == operation(type).title)
        return true;
    // Stops at the first language that matches. With an empty list any_of gives false, and only
    // the English title counts.
    return std::any_of(languages.begin(), languages.end(), [&](const std::unique_ptr<AppLocalizations> &l10n) {
        return name == operationTitle(type, *l10n);
    });
}

// Lists the types to choose from, in display order, which differs from the table only in that copy
// is left out. That legacy type keeps its row and its titles, so a step that has it can still be
// looked up and named.
QList<BatchStepType> offeredTypes()
{
    using T = BatchStepType;
    return { T::mkdir,   T::copyFolder, T::copyFile, T::sync,   T::check,    T::move, T::rename,
             T::delete_, T::deleteFile, T::purge,    T::rmdirs, T::filelist, T::sleep };
}

// Gives the one shared flag table, built on the first call. Callers may hold the reference, as
// nothing changes the list afterwards.
const QList<FlagInfo> &flags()
{
    static const QList<FlagInfo> list = makeFlags();
    return list;
}

// Searches by exact name, dashes and case included: "--suffix" is found, "suffix" and "--Suffix"
// are not. The result is a copy, or nullopt for an unknown flag, so callers must test it before
// use.
std::optional<FlagInfo> flagInfo(const QString &name)
{
    for (const FlagInfo &info : flags()) {
        if (info.name == name)
            return info;
    }
    return std::nullopt;
}

// Tries the translated text first, then the English one, and gives an empty string for a flag in
// neither table. Custom flags typed by the user may well end up there.
QString flagDescription(const QString &name, const AppLocalizations &l10n)
{
    // Comparing iterators from separate calls is valid because flagTexts() returns the same static
    // table each time.
    if (const auto found = flagTexts().constFind(name); found != flagTexts().cend())
        return (l10n.*found.value())();
    const std::optional<FlagInfo> info = flagInfo(name);
    return info ? info->description : QString();
}

// False has two meanings here: the flag is a plain switch, or it is not in the table at all. For
// example, --backup-dir gives true, while --checksum and an unknown --foo both give false.
bool takesValue(const QString &name)
{
    const std::optional<FlagInfo> info = flagInfo(name);
    return info && info->valueKind.has_value();
}

// Describes what a finished step offers to later use, by the name of the operation. The names are
// those of the step types and not the rclone commands of the table: a folder copy is "copyFolder"
// here, though its command is "copy". The parameter hides the function operation() within this
// body.
QList<std::pair<QString, OutputVarInfo>> outputVariables(const QString &operation)
{
    if (operation == u"mkdir"_s)
        return outputRows(
            { { u"full_path", u"Full path of the created directory", u"string", u"backup/backup_2026-03-13" },
              { u"folder_name", u"Name of the created folder", u"string", u"backup_2026-03-13" },
              { u"created_at", u"Timestamp when the folder was created", u"yyyy-MM-dd HH:mm:ss",
                u"2026-03-13 14:30:00" } });
    // The four copying operations report the same three values, so they share one branch.
    if (operation == u"copy"_s || operation == u"copyFolder"_s || operation == u"copyFile"_s || operation == u"sync"_s)
        return outputRows({ { u"files_transferred", u"Number of files transferred", u"integer", u"42" },
                            { u"total_size", u"Total bytes transferred", u"integer (bytes)", u"1073741824" },
                            { u"dst_path", u"Destination path used", u"string", u"remote:backup/photos" } });
    // The two lists of missing files are comma-separated text, unlike the newline-separated
    // file_list of filelist, so a consumer has to split them differently.
    if (operation == u"check"_s)
        return outputRows({ { u"difference_count", u"Total number of differences found", u"integer", u"3" },
                            { u"status", u"Result: \"ok\" if identical, \"different\" otherwise", u"string", u"ok" },
                            { u"missing_on_src", u"Files missing from source (exist on destination)",
                              u"string (comma-separated)", u"old_backup.zip, temp.log" },
                            { u"missing_on_dst", u"Files missing from destination (exist on source)",
                              u"string (comma-separated)", u"new_file.txt, report.pdf" },
                            { u"src_path", u"Source path used for check", u"string", u"gdrive:documents" },
                            { u"dst_path", u"Destination path used for check", u"string", u"s3:backup/documents" } });
    if (operation == u"move"_s)
        return outputRows({ { u"old_path", u"Original source path", u"string", u"documents/old_folder" },
                            { u"new_path", u"New destination path", u"string", u"archive/old_folder" },
                            { u"target_name", u"Name of the moved target", u"string", u"old_folder" } });
    if (operation == u"rename"_s)
        return outputRows({ { u"old_path", u"Original file/folder path", u"string", u"documents/report.txt" },
                            { u"new_path", u"New file/folder path", u"string", u"documents/report_final.txt" },
                            { u"target_name", u"New name of the target", u"string", u"report_final.txt" } });
    // delete, purge and rmdirs use the same variable name with different descriptions, and
    // therefore need a branch each.
    if (operation == u"delete"_s)
        return outputRows({ { u"deleted_path", u"Path that was deleted", u"string", u"temp/old_cache" } });
    if (operation == u"purge"_s)
        return outputRows({ { u"deleted_path", u"Path that was purged", u"string", u"temp/old_cache" } });
    if (operation == u"rmdirs"_s)
        return outputRows(
            { { u"deleted_path", u"Path where empty dirs were removed", u"string", u"temp/empty_dirs" } });
    if (operation == u"filelist"_s)
        return outputRows({ { u"file_count", u"Number of files found", u"integer", u"157" },
                            { u"file_list", u"List of matched file paths", u"string (newline-separated)",
                              u"logs/app.log\nlogs/error.log" },
                            { u"total_size", u"Total size of matched files", u"integer (bytes)", u"524288" },
                            { u"pattern", u"Pattern used for matching", u"string", u"*.log" } });
    if (operation == u"sleep"_s)
        return outputRows({ { u"sleep_seconds", u"Number of seconds slept", u"integer", u"30" } });
    // An operation without a branch gets an empty list, without even is_success, because
    // outputRows() was never called for it.
    return {};
}

// Finds the translation through the English description held in info. A description that isn't in
// the table is returned as it stands, so the result is blank only if the description or its
// translation is.
QString outputDescription(const OutputVarInfo &info, const AppLocalizations &l10n)
{
    if (const auto found = outputTexts().constFind(info.description); found != outputTexts().cend())
        return (l10n.*found.value())();
    return info.description;
}

// Picks out the types that remove something: sync deletes on the destination, move and rename take
// the source away, and the rest delete outright. destructiveStepGaps() looks at these types only.
bool isDestructive(BatchStepType type)
{
    using T = BatchStepType;
    switch (type) {
    case T::sync:
    case T::move:
    case T::rename:
    case T::delete_:
    case T::deleteFile:
    case T::purge:
    case T::rmdirs:
        return true;
    // A new type lands here and is treated as harmless until it is added above, so the decision
    // has to be made by hand.
    default:
        return false;
    }
}

// Lists, in English, what a destructive step lacks; an empty result means no gap was found. If the
// first step is a sync named "Photos" with a blank --backup-dir and no destination, the result is
// "Step 1 (Photos): --backup-dir has no value" and "Step 1 (Photos): the destination is empty".
QStringList destructiveStepGaps(const QList<BatchEditorStep> &steps)
{
    QStringList gaps;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const BatchEditorStep &step = steps.at(i);
        if (!isDestructive(step.type))
            continue;
        // Counts from 1 for the reader, and over all steps, so the number is the step's place in
        // the whole batch and not among the destructive ones.
        const QString who = u"Step "_s + QString::number(i + 1) + u" ("_s + step.name + u")"_s;
        for (const QString &flag : step.flags + step.syncFlags) {
            // value() gives an empty string when nothing is stored for the flag, so a missing
            // value and one made of blanks are reported alike. Plain switches are passed over.
            if (takesValue(flag) && step.flagValues.value(flag).trimmed().isEmpty())
                gaps << who + u": "_s + flag + u" has no value"_s;
        }
        // Both parts must be blank for a location to count as empty. A remote without a path or a
        // path without a remote is accepted.
        const auto empty = [](const QString &remote, const QString &path) {
            return remote.trimmed().isEmpty() && path.trimmed().isEmpty();
        };
        // needsSource decides which fields are read: types with a source use the src and dst
        // pairs, those without use the single remote and path. The source and path messages
        // therefore exclude each other for one step.
        const OperationMeta &meta = operation(step.type);
        if (meta.needsSource && empty(step.srcRemote, step.srcPath))
            gaps << who + u": the source is empty"_s;
        if (meta.needsDestination && empty(step.dstRemote, step.dstPath))
            gaps << who + u": the destination is empty"_s;
        if (!meta.needsSource && empty(step.remote, step.path))
            gaps << who + u": the path is empty"_s;
    }
    return gaps;
}

// Recognises rclone flags that reach beyond the transfer itself: they point to another
// configuration, run an external program or open the remote control interface. The flag may be
// given with any number of dashes, in any case and with its value attached.
// "--Password-Command=foo" becomes "password-command", which ends in "-command" and gives true.
bool isRiskyFlag(const QString &flag)
{
    // Blanks go first, because a leading one would keep the loop below from seeing the dashes.
    QString name = flag.trimmed();
    while (name.startsWith(u'-'))
        name.remove(0, 1);
    // Keeps what is before the first equals sign, or the whole text if there is none, so that a
    // value can't affect the match.
    name = name.section(u'=', 0, 0).toLower();
    // "rc" is matched whole and "rc-" as a prefix, which covers the remote control family without
    // catching other names that merely begin with those two letters.
    return name == u"config"_s || name.endsWith(u"-command"_s) || name == u"metadata-mapper"_s || name == u"rc"_s
        || name.startsWith(u"rc-"_s) || name == u"sftp-ssh"_s;
}

// Collects the risky flags of one step from each place where a flag can be entered, as typed and
// in order of first appearance. Custom flags "--rc -v --config=a.conf --rc" give "--rc" and
// "--config=a.conf".
QStringList riskyFlagsOf(const BatchEditorStep &step)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    // The keys of the stored values are included because a value may be kept for a flag that is in
    // neither list.
    QStringList candidates = step.flags + step.syncFlags + step.flagValues.keys();
    // Splits at whitespace only and gives quotes no meaning. Words without a leading dash are
    // taken for values and dropped; a quoted word that follows a blank and starts with a dash is
    // examined as a flag.
    for (const QString &token : step.customFlags.split(blanks, Qt::SkipEmptyParts)) {
        if (token.startsWith(u'-'))
            candidates << token;
    }
    QStringList risky;
    // as_const keeps the loop from detaching, and so possibly copying, the shared list.
    for (const QString &flag : std::as_const(candidates)) {
        // Repeats are dropped by exact spelling, so "--rc" entered twice appears once, while
        // "--rc" and "--RC" are both listed.
        if (isRiskyFlag(flag) && !risky.contains(flag))
            risky << flag;
    }
    return risky;
}

} // namespace BatchCatalogue
