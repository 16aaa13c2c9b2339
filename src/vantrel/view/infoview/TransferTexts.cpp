/*
 * Translates the English words held in transfer rows at the moment they are shown, leaving the
 * rows as they are. Each function compares the stored word or status with those it knows and asks
 * AppLocalizations for the matching text. What it does not recognise, such as a path or an error
 * message, is passed through unchanged.
 */
#include "view/infoview/TransferTexts.h"

#include "l10n/AppLocalizations.h"
#include "model/JobGroupType.h"
#include "model/TransferJob.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The English word a row's status carries when it is not an error text of rclone's.
QString englishStatusWord(TransferJobStatus status)
{
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later.
    switch (status) {
    case TransferJobStatus::queued:
        return u"Queued"_s;
    case TransferJobStatus::running:
        return u"Running"_s;
    case TransferJobStatus::successOperated:
        return u"Success"_s;
    case TransferJobStatus::successNoOperation:
        return u"No Changes"_s;
    case TransferJobStatus::failed:
        return u"Failed"_s;
    case TransferJobStatus::canceled:
        return u"Canceled"_s;
    }
    return {};
}

} // namespace

QString transferStatusText(const AppLocalizations *texts, const TransferJobStatusInfo &info)
{
    // A label that differs from its status's own English word is a message in its own right and is
    // shown as it stands. A failed row labelled "Failed" goes on to the translation; one labelled
    // "directory not found" is returned here.
    if (info.label != englishStatusWord(info.status))
        return info.label;
    switch (info.status) {
    case TransferJobStatus::queued:
        return texts->transferStatusQueued();
    case TransferJobStatus::running:
        return texts->transferStatusRunning();
    case TransferJobStatus::successOperated:
        return texts->transferStatusSuccess();
    case TransferJobStatus::successNoOperation:
        return texts->transferStatusNoChanges();
    case TransferJobStatus::failed:
        return texts->transferStatusFailed();
    case TransferJobStatus::canceled:
        return texts->transferStatusCanceled();
    }
    return info.label;
}

// Chooses by status alone, not by label. errorText counts only for a failed row, so a text left in
// another status is not shown.
QString transferStatusExplainText(const AppLocalizations *texts, const TransferJobStatusInfo &info)
{
    switch (info.status) {
    case TransferJobStatus::queued:
        return texts->transferExplainQueued();
    case TransferJobStatus::running:
        return texts->transferExplainRunning();
    case TransferJobStatus::successOperated:
        return texts->transferExplainChanged();
    case TransferJobStatus::successNoOperation:
        return texts->transferExplainNoChanges();
    case TransferJobStatus::failed:
        // "Error" is the monitor's stand-in where rclone gave no text: the user reads the general sentence.
        return info.errorText.isEmpty() || info.errorText == u"Error"_s ? texts->transferExplainFailed()
                                                                        : info.errorText;
    case TransferJobStatus::canceled:
        return texts->transferExplainCanceled();
    }
    return info.getStatusExplain();
}

// The word is first turned into the enum, so the translations hang on the type and not on the
// spelling. A word that maps to none comes back untouched.
QString transferJobTypeText(const AppLocalizations *texts, const QString &jobType)
{
    switch (JobGroupTypes::fromDisplayWord(jobType)) {
    case JobGroupType::copy:
        return texts->copy();
    case JobGroupType::move:
        return texts->move();
    case JobGroupType::download:
        return texts->download();
    case JobGroupType::delete_:
        return texts->delete_();
    case JobGroupType::sync:
        return texts->sync();
    case JobGroupType::newFolder:
        return texts->newFolder();
    case JobGroupType::rename:
        return texts->rename();
    case JobGroupType::upload:
        return texts->upload();
    case JobGroupType::none:
        break;
    }
    return jobType;
}

// The marks must match in full and in the same case: "(New)" is translated, while a path such as
// "/docs/(New)" stays as it is.
QString transferPlaceText(const AppLocalizations *texts, const QString &place)
{
    if (place == u"(New)"_s)
        return texts->transferPlaceNew();
    if (place == u"(Delete)"_s)
        return texts->transferPlaceDelete();
    if (place == u"(Folder deleted)"_s)
        return texts->transferPlaceFolderDeleted();
    return place;
}

QString transferFilesText(const AppLocalizations *texts, const QString &files)
{
    // A job that counts no files (a new folder, a rename) has no line rather than a label without a number.
    if (files.isEmpty())
        return {};
    return texts->transferFiles(files);
}
