#pragma once

#include "controller/notify/NotificationMail.h"

#include <QString>

class AppLocalizations;

// The HTML bodies of the notice mails: one self-contained document with inline styles (a card on a grey
// page, a dark header bar, a title with a coloured status chip, sections of label and value rows, a
// footer). Pure functions of their arguments and the catalogue.
namespace NotificationMailLayout {

// "&", "<", ">", '"' and "'" as entities, the ampersand first.
QString escapeHtml(const QString &text);
// One label and value row; both are inserted unchanged.
QString buildHtmlRow(const QString &label, const QString &value);
// The chip colour of a job status.
QString chipColour(JobCompletionEmailStatus status);

// The document of a job notice; the texts derived by the mail (status, execution type, start time,
// average speed) are given beside the job's details.
QString buildJobCompletionHtml(const JobCompletionMail &job, const AppLocalizations &l10n, const QString &statusText,
                               const QString &executionTypeText, const QString &startTimeText,
                               const QString &averageSpeed);

// The document of a batch notice with the chip colour of its outcome.
QString buildBatchJobCompletionHtml(const BatchRunNotice &batch, const AppLocalizations &l10n,
                                    const QString &chipColour, const QString &statusText);

} // namespace NotificationMailLayout
