#pragma once

#include <QString>

// The remote-control calls whose failure the user is told of, by what the call was meant to do.
enum class RcCall {
    copyFile,
    moveFile,
    copyFolder,
    syncFolders,
    moveFolder,
    twoWaySync,
    deleteFiles,
    deleteFile,
    deleteFolder,
    createFolder,
    mount,
    unmount,
    unmountAll,
    dryRun,
    dryRunDelete,
    readFlags,
    dedupe,
    jobStatus,
    version,
    compareFolders,
};

// A call that rclone answered with a failure: which call, the HTTP status it answered with (or the status
// of the command's result) and rclone's own reason, already free of secrets (empty when it gave none).
// The core hands this on; the words for it come from the catalogue (l10n/RcFailureTexts.h).
struct RcFailure
{
    RcCall call = RcCall::copyFile;
    int statusCode = 0;
    QString rcloneError;

    bool operator==(const RcFailure &) const = default;
};
