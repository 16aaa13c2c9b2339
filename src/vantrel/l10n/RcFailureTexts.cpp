/*
 * Builds the sentence for a failed remote-control call in two steps: the call's enum value becomes
 * a phrase of the given catalogue, and that phrase is set into a sentence with the status code
 * and, when there is one, rclone's own reason. The log variant takes the same path with the
 * English catalogue, so both wordings carry the same facts.
 */
#include "l10n/RcFailureTexts.h"

#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"

namespace rcfailure {

QString callText(const AppLocalizations &l10n, RcCall call)
{
    // With no default label, a compiler that warns about unhandled enum values can point out a
    // call added without a phrase; such a call would get the null text below.
    switch (call) {
    case RcCall::copyFile:
        return l10n.rcCallCopyFile();
    case RcCall::moveFile:
        return l10n.rcCallMoveFile();
    case RcCall::copyFolder:
        return l10n.rcCallCopyFolder();
    case RcCall::syncFolders:
        return l10n.rcCallSyncFolders();
    case RcCall::moveFolder:
        return l10n.rcCallMoveFolder();
    case RcCall::twoWaySync:
        return l10n.rcCallTwoWaySync();
    case RcCall::deleteFiles:
        return l10n.rcCallDeleteFiles();
    case RcCall::deleteFile:
        return l10n.rcCallDeleteFile();
    case RcCall::deleteFolder:
        return l10n.rcCallDeleteFolder();
    case RcCall::createFolder:
        return l10n.rcCallCreateFolder();
    case RcCall::mount:
        return l10n.rcCallMount();
    case RcCall::unmount:
        return l10n.rcCallUnmount();
    case RcCall::unmountAll:
        return l10n.rcCallUnmountAll();
    case RcCall::dryRun:
        return l10n.rcCallDryRun();
    case RcCall::dryRunDelete:
        return l10n.rcCallDryRunDelete();
    case RcCall::readFlags:
        return l10n.rcCallReadFlags();
    case RcCall::dedupe:
        return l10n.rcCallDedupe();
    case RcCall::jobStatus:
        return l10n.rcCallJobStatus();
    case RcCall::version:
        return l10n.rcCallVersion();
    case RcCall::compareFolders:
        return l10n.rcCallCompareFolders();
    }
    return QString();
}

QString text(const AppLocalizations &l10n, const RcFailure &failure)
{
    const QString call = callText(l10n, failure.call);
    if (failure.rcloneError.isEmpty())
        return l10n.rcCallFailed(call, failure.statusCode);
    // rclone's reason is passed on as received, so it stays in rclone's wording within a
    // translated sentence.
    return l10n.rcCallFailedSaying(call, failure.statusCode, failure.rcloneError);
}

QString logText(const RcFailure &failure)
{
    return text(englishAppLocalizations(), failure);
}

} // namespace rcfailure
