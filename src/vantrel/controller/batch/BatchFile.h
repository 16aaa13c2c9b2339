#pragma once

#include "controller/batch/BatchTemplate.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// What a batch file holds of the workspace: the job's name, description, risk, steps and schedule.
struct BatchFileContent
{
    QString name;
    QString description;
    TemplateRisk risk = TemplateRisk::medium;
    QList<BatchEditorStep> steps;
    int scheduleEnabled = 0;
    QString scheduleMinutes;
    QString scheduleHours;
    QString scheduleDaysOfWeek;
    QString scheduleDaysOfMonth;
    QString scheduleMonths;

    bool operator==(const BatchFileContent &) const = default;
};

enum class ExportFormat { json, shell };

namespace ExportFormatX {
QList<ExportFormat> all();
QString extension(ExportFormat format);
QString localizedTitle(ExportFormat format, const AppLocalizations &l10n);
QString localizedSubtitle(ExportFormat format, const AppLocalizations &l10n);
} // namespace ExportFormatX

// A file name without extension: lower case, white space as "_", only ASCII letters and digits, Hangul,
// CJK ideographs, kana and "_-." kept, runs of a separator collapsed and separators trimmed; the fallback
// when nothing is left.
QString sanitizeExportBaseName(const QString &text, const QString &fallback = QStringLiteral("batch_job"));

// A batch file read back: the content, or why it cannot be read (the workspace stays as it was).
struct BatchImportResult
{
    std::optional<BatchFileContent> content;
    QString error;
};

// A step of an imported file that would make rclone run a program or read another configuration, with
// those flags, or whose remotes, paths or flag values hold on-the-fly remotes or connection strings;
// such steps are confirmed before the import is taken.
struct RiskyImportStep
{
    int index = 0;
    QString name;
    // The flags as written, then the on-the-fly remotes and connection strings as written.
    QStringList flags;
};

// A step whose fields use the output of an earlier step ("{{step1.dst_path}}"), which exists only in a run
// of the batch job: no script can be written for it. index counts from 0; reference is the first such
// variable as written.
struct ScriptGap
{
    int index = 0;
    QString name;
    QString reference;
};

namespace BatchFile {

// The export object, keys in file order; "exportedAt" is the given day.
BatchEditorStep::Json buildExportMap(const BatchFileContent &content, QDate today);
// The export object written with two-space indentation.
QString buildExportJson(const BatchFileContent &content, QDate today);
// The bash script of the steps: each step's command, followed by what its error policy does when it fails.
// Content with a ScriptGap gives a script that only says so and fails.
QString buildShellScript(const BatchFileContent &content);
std::optional<ScriptGap> shellScriptGap(const BatchFileContent &content);

// The file name the save dialog suggests for an export request: the requested name without a typed
// extension of the format, sanitised, then the format's extension.
QString suggestedFileName(const QString &requestedName, ExportFormat format, const QString &defaultBase);

// A batch file's text read as JSON; a compact step form is accepted, an empty step list gives one Copy
// Folder step.
BatchImportResult parseImport(const QString &text);
QList<RiskyImportStep> riskyImportSteps(const BatchFileContent &content);
// The question the import asks about such steps: each step, and under it each item with what it does.
QString riskyImportReviewText(const AppLocalizations &l10n, const QList<RiskyImportStep> &risky);

} // namespace BatchFile
