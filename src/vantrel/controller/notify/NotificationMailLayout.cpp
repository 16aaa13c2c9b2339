/*
 * Builds the HTML documents of the job and batch mails as a list of lines that is joined at the
 * end. Both builders escape their texts first, turn them into label and value rows, and then
 * append head, title, status chip, sections and footer in that order. The order matters because
 * appendHead leaves tables and cells open that appendFooterAndClose closes. The small helpers
 * insert what they are given as it stands, so escaping is the work of the two builders.
 */
#include "controller/notify/NotificationMailLayout.h"

#include "controller/notify/NoticeFormat.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace NotificationMailLayout {
namespace {

const QString sectionTableOpen = u"<table role=\"presentation\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"_s;

// The head of the document up to the opening of the card's content cell.
void appendHead(QStringList &lines, bool withSubtitleAndChipStyles, const QString &headerSubtitle)
{
    // The card is laid out by inline styles, which win over ordinary rules of a style block; the
    // narrow-screen rules therefore need "!important" to take effect.
    lines << u"<!doctype html>"_s << u"<html>"_s << u"<head>"_s << u"<meta charset=\"utf-8\">"_s
          << u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"_s << u"<style>"_s
          << u"  @media only screen and (max-width: 600px) {"_s
          << u"    .vt-container { padding: 16px 8px !important; }"_s << u"    .vt-panel { width: 100% !important; }"_s
          << u"    .vt-header-title { font-size: 18px !important; }"_s
          << u"    .vt-header-subtitle { font-size: 13px !important; }"_s
          << u"    .vt-title { font-size: 22px !important; }"_s;
    // The job mail asks for these two rules and gives its chip the class "vt-chip"; the batch mail
    // leaves them out, and its chip has no class.
    if (withSubtitleAndChipStyles)
        lines << u"    .vt-subtitle { font-size: 14px !important; }"_s
              << u"    .vt-chip { font-size: 12px !important; }"_s;
    // Two tables stay open after the last line here, the outer container and the panel, each with
    // an open row and cell. Whatever is appended next lands in the panel's content cell.
    lines
        << u"    .vt-section { padding: 18px !important; }"_s
        << u"    .vt-row-label, .vt-row-value { font-size: 14px !important; }"_s
        << u"    .vt-footer { font-size: 13px !important; }"_s << u"  }"_s << u"</style>"_s << u"</head>"_s
        << u"<body style=\"margin:0;padding:0;background:#eef2f7;font-family:Arial,Helvetica,sans-serif;color:#0f172a;font-size:15px;line-height:1.5;\">"_s
        << u"<table role=\"presentation\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" class=\"vt-container\" style=\"padding:24px 12px;\">"_s
        << u"<tr><td align=\"center\">"_s
        << u"<table role=\"presentation\" width=\"640\" cellspacing=\"0\" cellpadding=\"0\" class=\"vt-panel\" style=\"background:#ffffff;border-radius:14px;overflow:hidden;box-shadow:0 8px 24px rgba(15,23,42,0.12);\">"_s
        << u"<tr><td style=\"padding:18px 22px;background:#0b1220;color:#ffffff;\">"_s << sectionTableOpen << u"<tr>"_s
        << u"<td class=\"vt-header-title\" style=\"font-size:16px;font-weight:700;letter-spacing:0.4px;\">Vantrel</td>"_s
        << u"<td align=\"right\" class=\"vt-header-subtitle\" style=\"font-size:12px;opacity:0.7;\">"_s + headerSubtitle
            + u"</td>"_s
        << u"</tr>"_s << u"</table>"_s << u"</td></tr>"_s << u"<tr><td style=\"padding:22px 22px 26px 22px;\">"_s;
}

QString titleLine(const QString &title)
{
    // The title goes in as markup, so a job or batch name in it must already be escaped.
    return u"<h1 class=\"vt-title\" style=\"margin:0 0 6px 0;font-size:20px;line-height:1.3;\">"_s + title + u"</h1>"_s;
}

QString chipStyle(const QString &colour)
{
    // The returned text ends with the ">" that closes the opening tag, so the chip's text has to
    // follow it directly.
    return u"style=\"display:inline-block;padding:6px 12px;border-radius:999px;background:"_s + colour
        + u";color:#ffffff;font-size:12px;font-weight:700;letter-spacing:0.5px;\">"_s;
}

void appendSection(QStringList &lines, const QString &marginTop, const QString &heading, const QStringList &rows)
{
    // Without rows the heading is left out too. A job with no source, destination, type or name
    // therefore gets no SUMMARY box.
    if (rows.isEmpty())
        return;
    // The rows are complete table rows and are joined without a separator, so a section's whole
    // table content stands on one line of the document.
    lines << u"<div class=\"vt-section\" style=\"margin-top:"_s + marginTop
            + u";border:1px solid #e2e8f0;border-radius:12px;padding:16px;\">"_s
          << u"<div style=\"font-size:12px;font-weight:700;color:#64748b;letter-spacing:1px;margin-bottom:10px;\">"_s
            + heading + u"</div>"_s
          << sectionTableOpen << rows.join(QString()) << u"</table>"_s << u"</div>"_s;
}

void appendFooterAndClose(QStringList &lines, const AppLocalizations &l10n)
{
    // The "<br>" is added after escaping, so it stays a line break. The closing tags mirror
    // appendHead: first the panel's cell, row and table, then the container's.
    lines << u"<div class=\"vt-footer\" style=\"margin-top:22px;font-size:12px;color:#64748b;line-height:1.6;\">"_s
          << escapeHtml(l10n.emailJobNotificationFooterLine2()) + u"<br>"_s
          << escapeHtml(l10n.emailJobNotificationFooterLine3()) << u"</div>"_s << u"</td></tr>"_s << u"</table>"_s
          << u"</td></tr>"_s << u"</table>"_s << u"</body>"_s << u"</html>"_s;
}

QString joinLines(const QStringList &lines)
{
    return lines.join(u'\n') + u'\n';
}

} // namespace

QString escapeHtml(const QString &text)
{
    QString escaped = text;
    // The later replacements bring in ampersands of their own. With this step last, "<" would
    // become "&lt;" and then "&amp;lt;", and the reader would see "&lt;" instead of "<".
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    escaped.replace(u'"', u"&quot;"_s);
    escaped.replace(u'\'', u"&#39;"_s);
    return escaped;
}

QString buildHtmlRow(const QString &label, const QString &value)
{
    return u"<tr><td class=\"vt-row-label\" style=\"padding:6px 0;color:#475569;font-size:13px;width:40%;\">"_s + label
        + u"</td><td class=\"vt-row-value\" style=\"padding:6px 0;color:#0f172a;font-size:13px;font-weight:600;\">"_s
        + value + u"</td></tr>"_s;
}

// Cancelled shares the grey return at the end, which also gives the function a result for a value
// outside the enumeration.
QString chipColour(JobCompletionEmailStatus status)
{
    switch (status) {
    case JobCompletionEmailStatus::success:
        return u"#16a34a"_s;
    case JobCompletionEmailStatus::failed:
        return u"#dc2626"_s;
    case JobCompletionEmailStatus::partial:
        return u"#f97316"_s;
    case JobCompletionEmailStatus::cancelled:
        break;
    }
    return u"#64748b"_s;
}

QString buildJobCompletionHtml(const JobCompletionMail &job, const AppLocalizations &l10n, const QString &statusText,
                               const QString &executionTypeText, const QString &startTimeText,
                               const QString &averageSpeed)
{
    // Each text is escaped once here, and the code below uses these copies. Taking a field from
    // the job again would put raw text into the markup, and escaping a copy twice would show
    // entities to the reader.
    const QString destination = escapeHtml(job.destination);
    const QString duration = escapeHtml(job.duration);
    const QString executionType = escapeHtml(executionTypeText);
    const QString jobName = escapeHtml(job.jobName);
    const QString jobType = escapeHtml(job.jobTypeText);
    const QString source = escapeHtml(job.source);
    const QString speed = escapeHtml(averageSpeed);
    const QString startTime = escapeHtml(startTimeText);
    const QString status = escapeHtml(statusText);

    // The explicit QString gives both branches one type, also where Qt's string builder makes
    // concatenations of different lengths different types. A job named "Photos" with the status
    // text "failed" gives: Job "Photos" failed.
    const QString title
        = jobName.isEmpty() ? QString(u"Job "_s + status) : QString(u"Job \""_s + jobName + u"\" "_s + status);

    QStringList summary;
    if (!source.isEmpty())
        summary << buildHtmlRow(u"Source"_s, source);
    if (!destination.isEmpty())
        summary << buildHtmlRow(u"Destination"_s, destination);
    if (!jobType.isEmpty())
        summary << buildHtmlRow(u"Job Type"_s, jobType);
    if (!jobName.isEmpty())
        summary << buildHtmlRow(u"Job Name"_s, jobName);

    // The status and file count rows are added unconditionally, so this section appears for any
    // job, even one with 0 files.
    QStringList details;
    if (!executionType.isEmpty())
        details << buildHtmlRow(escapeHtml(l10n.executionType()), executionType);
    if (!startTime.isEmpty())
        details << buildHtmlRow(escapeHtml(l10n.startTime()), startTime);
    details << buildHtmlRow(u"Status"_s, status);
    details << buildHtmlRow(u"Files processed"_s, QString::number(job.totalFiles));
    // The row shows the readable size with the exact byte count in brackets; at 0 bytes it is left
    // out.
    if (job.totalBytes > 0) {
        details << buildHtmlRow(u"Data transferred"_s,
                                FileSizeFormatter::noticeBytes(job.totalBytes) + u" ("_s
                                    + QString::number(job.totalBytes) + u')');
    }
    if (!duration.isEmpty())
        details << buildHtmlRow(u"Duration"_s, duration);
    if (!speed.isEmpty())
        details << buildHtmlRow(escapeHtml(l10n.speed()), speed);

    QStringList lines;
    appendHead(lines, true, u"Job Notification"_s);
    lines << titleLine(title);
    lines << u"<span class=\"vt-chip\" "_s + chipStyle(chipColour(job.status)) + status + u"</span>"_s;
    appendSection(lines, u"20px"_s, u"SUMMARY"_s, summary);
    appendSection(lines, u"16px"_s, u"DETAILS"_s, details);
    appendFooterAndClose(lines, l10n);
    return joinLines(lines);
}

QString buildBatchJobCompletionHtml(const BatchRunNotice &batch, const AppLocalizations &l10n,
                                    const QString &chipColour, const QString &statusText)
{
    // The name and status are escaped here, but the chip colour goes into the style attribute as
    // given, so the caller must pass a plain CSS colour.
    const QString name = escapeHtml(batch.batchName);
    const QString status = escapeHtml(statusText);

    // Unlike the job mail, the batch mail keeps rows whose value is empty: a batch without a name
    // still shows its label.
    const QStringList summary { buildHtmlRow(escapeHtml(l10n.batchJob()), name), buildHtmlRow(u"Status"_s, status) };
    QStringList details {
        buildHtmlRow(escapeHtml(l10n.startTime()), escapeHtml(batch.startTime)),
        buildHtmlRow(escapeHtml(l10n.completedAt()), escapeHtml(batch.completionTime)),
        buildHtmlRow(escapeHtml(l10n.elapsedTime()), escapeHtml(batch.duration)),
        buildHtmlRow(escapeHtml(l10n.stepsCompleted()),
                     QString::number(batch.stepsCompleted) + u'/' + QString::number(batch.totalSteps)),
    };
    // What counts is whether an id is present, not its text: an empty id still adds the row.
    if (batch.failedStepId)
        details << buildHtmlRow(escapeHtml(l10n.failedStep()), escapeHtml(*batch.failedStepId));

    // Entries "a" and "b" give "a<br>", a line break, "b<br>" and a last line break. That last one
    // is chopped off below, because joinLines puts a line break after each element anyway.
    QString log;
    for (const QString &line : batch.executionLog)
        log += escapeHtml(line) + u"<br>\n"_s;

    QStringList lines;
    appendHead(lines, false, u"Batch Job Notification"_s);
    lines << titleLine(u"Batch Job \""_s + name + u"\" "_s + status);
    lines << u"<span "_s + chipStyle(chipColour) + status + u"</span>"_s;
    appendSection(lines, u"20px"_s, u"SUMMARY"_s, summary);
    appendSection(lines, u"16px"_s, u"DETAILS"_s, details);
    // The log is free text and not label and value rows, so its box is written out here instead of
    // through appendSection. The two divs closed after the log are the grey text area and the
    // section around it.
    lines
        << u"<div class=\"vt-section\" style=\"margin-top:16px;border:1px solid #e2e8f0;border-radius:12px;padding:16px;\">"_s
        << u"<div style=\"font-size:12px;font-weight:700;color:#64748b;letter-spacing:1px;margin-bottom:10px;\">EXECUTION LOG</div>"_s
        << u"<div style=\"background:#f8fafc;border-radius:8px;padding:12px;font-family:monospace;font-size:12px;line-height:1.6;max-height:400px;overflow-y:auto;white-space:pre-wrap;\">"_s;
    // Every log line is followed by "<br>" and a line break; an empty log leaves an empty line.
    if (log.isEmpty())
        lines << QString();
    else
        lines << log.chopped(1);
    lines << u"</div>"_s << u"</div>"_s;
    appendFooterAndClose(lines, l10n);
    return joinLines(lines);
}

} // namespace NotificationMailLayout
