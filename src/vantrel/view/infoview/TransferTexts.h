#pragma once

#include <QString>

class AppLocalizations;
struct TransferJobStatusInfo;

// The transfer table's own words in the interface language. The rows keep rclone's and the job list's
// English words (they are compared and stored as they are); these turn them into what a row shows.

// The status cell's label: the status in the interface language, or the error text a failed file row shows
// in its place.
QString transferStatusText(const AppLocalizations *texts, const TransferJobStatusInfo &info);

// The line under the status cell: the status's explanation, or a failed job's own error text.
QString transferStatusExplainText(const AppLocalizations *texts, const TransferJobStatusInfo &info);

// A job's type ("Copy", "New Folder", ...) as its row shows it.
QString transferJobTypeText(const AppLocalizations *texts, const QString &jobType);

// A source or destination cell: the marks "(New)", "(Delete)" and "(Folder deleted)" in the interface language,
// a path as it is.
QString transferPlaceText(const AppLocalizations *texts, const QString &place);

// The file count line under a job's progress bar.
QString transferFilesText(const AppLocalizations *texts, const QString &files);
