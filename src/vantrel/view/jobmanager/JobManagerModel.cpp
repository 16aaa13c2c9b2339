/*
 * Turns saved batch jobs and jobs into the texts, alignments and flags of a flat table. setRows
 * replaces the whole content at once; data then sends a row to batchData or jobData by its
 * position, and these answer the row-wide roles before choosing a text by column. Nothing is
 * cached, so a job's JSON configuration is parsed and its next run worked out again whenever a
 * cell asks. Schedules have two sources: a job keeps its own in that configuration, a batch job in
 * separate fields.
 */
#include "view/jobmanager/JobManagerModel.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/jobs/JobManagerRules.h"
#include "l10n/AppLocalizations.h"
#include "util/Schedule.h"

#include <QFont>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

// The reset makes views drop their indexes, and references obtained earlier from job() or
// batchJob() must not be kept across it. The expanded ids only choose the arrow in the first
// column; they neither add nor hide rows, so the caller passes just the job rows to be shown.
void JobManagerModel::setRows(QList<BatchJob> batchRows, QList<Job> jobRows, QList<qint64> expanded)
{
    beginResetModel();
    m_batchRows = std::move(batchRows);
    m_jobRows = std::move(jobRows);
    m_expanded = std::move(expanded);
    endResetModel();
}

int JobManagerModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none. With 2 batch rows and 3 job rows the
    // count is 5, and row 3 is the job at position 1.
    return parent.isValid() ? 0 : int(m_batchRows.size() + m_jobRows.size());
}

int JobManagerModel::columnCount(const QModelIndex &parent) const
{
    // The last enumerator doubles as the number of columns, so a new column must be put before it.
    return parent.isValid() ? 0 : int(Column::count);
}

QString JobManagerModel::typeWord(const QObject *context, qint64 type)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    // The stored number is cast unchecked; one that matches no listed code ends in the default and
    // gives an empty text.
    switch (JobTypeCode(type)) {
    case JobTypeCode::delete_:
        return l10n->delete_();
    case JobTypeCode::rename:
        return l10n->rename();
    case JobTypeCode::move:
        return l10n->move();
    case JobTypeCode::newFolder:
        return l10n->newFolder();
    case JobTypeCode::sync:
        return l10n->sync();
    case JobTypeCode::bisync:
        return u"Bi-sync"_s;
    case JobTypeCode::copy:
        return l10n->copy();
    default:
        return {};
    }
}

QString JobManagerModel::pathText(const Job &job)
{
    const QString source = jobmanager::endpointText(job.get(Job::srcRemote), job.get(Job::srcPath));
    const QString destination = jobmanager::endpointText(job.get(Job::dstRemote), job.get(Job::dstPath));
    // Types that work on one end show only that end, even if the job has the other one filled in
    // too.
    switch (job.typeCode()) {
    case JobTypeCode::delete_:
        return source;
    case JobTypeCode::rename:
    case JobTypeCode::newFolder:
        return destination;
    case JobTypeCode::move:
    case JobTypeCode::sync:
    case JobTypeCode::bisync:
    case JobTypeCode::copy:
        return source + u" → "_s + destination;
    default:
        // For other types the source is preferred, and the destination is used only when the
        // source text is empty.
        return source.isEmpty() ? destination : source;
    }
}

bool JobManagerModel::isScheduled(const Job &job)
{
    // With exceptions turned off, broken JSON gives a discarded value that is not an object, so
    // the job counts as unscheduled. A job without a configuration is read as an empty object.
    const nlohmann::json config
        = nlohmann::json::parse(job.get(Job::configJson).value_or(u"{}"_s).toStdString(), nullptr, false);
    // The order matters: reading a missing key of a constant object is undefined, and get would
    // throw on a value of another type. A text "true" or a number 1 therefore counts as off.
    return config.is_object() && config.contains("enableScheduling") && config["enableScheduling"].is_boolean()
        && config["enableScheduling"].get<bool>();
}

QString JobManagerModel::scheduleText(const QObject *context, const Job &job, bool *scheduled)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    const nlohmann::json config
        = nlohmann::json::parse(job.get(Job::configJson).value_or(u"{}"_s).toStdString(), nullptr, false);
    const bool on = isScheduled(job);
    // Set before the first return, so the caller gets the configuration's switch on every path,
    // whatever text is returned.
    if (scheduled)
        *scheduled = on;
    if (!on)
        return l10n->unscheduled();
    // A missing key or a value that is not a string becomes an empty text instead of an exception.
    const auto text = [&config](const char *key) {
        const auto it = config.find(key);
        return it != config.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const auto times = getNextRunTimes(text("minutes"), text("hours"), text("daysOfWeek"), text("daysOfMonth"),
                                       text("months"), 1, 1);
    // Covers both a failed calculation and one that finds no time, so first() below is never
    // called on an empty list.
    if (!times || times->isEmpty())
        return l10n->unscheduled();
    return times->first().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

QString JobManagerModel::batchDetails(const BatchJob &batchJob)
{
    const AppLocalizations &l10n = *AppLocalizations::of(nullptr);
    QStringList kinds;
    for (const BatchStep &step : batchJob.steps()) {
        const QString word = BatchCatalogue::stepTypeName(step.type, l10n);
        // Compares the displayed words, not the type codes, and keeps the order of first
        // appearance: steps worded A, B, A give "A, B".
        if (!kinds.contains(word))
            kinds.append(word);
    }
    return kinds.join(u", "_s);
}

QString JobManagerModel::batchScheduleText(const QObject *context, const BatchJob &batchJob)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    // Only 1 means on, and a missing value counts as 0. batchData makes the same test for
    // scheduledRole, so the two must change together or the recurring icon and this text would
    // disagree.
    if (batchJob.get(BatchJob::scheduleEnabled).value_or(0) != 1)
        return l10n->unscheduled();
    const auto times = getNextRunTimes(batchJob.get(BatchJob::scheduleMinutes).value_or(QString()),
                                       batchJob.get(BatchJob::scheduleHours).value_or(QString()),
                                       batchJob.get(BatchJob::scheduleDaysOfWeek).value_or(QString()),
                                       batchJob.get(BatchJob::scheduleDaysOfMonth).value_or(QString()),
                                       batchJob.get(BatchJob::scheduleMonths).value_or(QString()), 1, 1);
    // The schedule is on but no next time came back, so the cell says so without a date.
    if (!times || times->isEmpty())
        return l10n->scheduled();
    return times->first().toLocalTime().toString(u"MM-dd HH:mm"_s);
}

QVariant JobManagerModel::jobData(const Job &job, int column, int role) const
{
    // The id, child, alignment and schedule flags are answered before the column switch, so an
    // index of any column can be asked for the row's id. A job without an id reports -1.
    if (role == jobIdRole)
        return QVariant::fromValue(job.get(Job::id).value_or(-1));
    if (role == childRole)
        return jobmanager::isChildJob(job);
    if (role == Qt::TextAlignmentRole)
        return column == expand || column == createdAt || column == history
            ? QVariant(Qt::AlignCenter)
            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The underline marks the text as clickable; the delegate's controlRect measures the text with
    // this same font.
    if (role == Qt::FontRole && column == schedule) {
        QFont font;
        font.setUnderline(isScheduled(job));
        return font;
    }
    if (role == scheduledRole)
        return isScheduled(job);
    // Tool tips mostly repeat the display text, so a text cut short in a narrow column can still
    // be read. Roles not handled here return nothing and leave the view to its defaults.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case expand: {
        // Only a job with child jobs gets an arrow, pointing down when its id is among the
        // expanded ones, and the arrow has no tool tip.
        if (role == Qt::ToolTipRole || jobmanager::childIdsOf(job).isEmpty())
            return {};
        return m_expanded.contains(job.get(Job::id).value_or(-1)) ? u"⌄"_s : u"›"_s;
    }
    case name:
        return job.get(Job::title).value_or(QString());
    case type:
        return typeWord(this, job.get(Job::type).value_or(0));
    case details:
        return pathText(job);
    case schedule:
        return scheduleText(this, job);
    case lastExecution:
        return jobmanager::jobRowTime(job.get(Job::lastExecution));
    case createdAt:
        return jobmanager::jobRowTime(job.get(Job::created));
    case history:
        // The delegate draws the history icon.
        return role == Qt::ToolTipRole ? AppLocalizations::of(this)->history() : QString();
    default:
        return {};
    }
}

QVariant JobManagerModel::batchData(const BatchJob &batchJob, int column, int role) const
{
    // Batch ids have a role of their own, and jobIdRole gets no answer here, so a batch id cannot
    // be taken for a job's.
    if (role == batchJobIdRole)
        return QVariant::fromValue(batchJob.get(BatchJob::id).value_or(-1));
    if (role == scheduledRole)
        return batchJob.get(BatchJob::scheduleEnabled).value_or(0) == 1;
    if (role == Qt::TextAlignmentRole)
        return column == createdAt || column == history ? QVariant(Qt::AlignCenter)
                                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const AppLocalizations *l10n = AppLocalizations::of(this);
    switch (column) {
    case name:
        // The delegate paints title and step count itself, so this two-line text serves the tool
        // tip and others that read the display role. The outer QString completes the concatenation
        // before it becomes a QVariant.
        return QString(batchJob.get(BatchJob::title).value_or(l10n->untitled()) + u"\n"_s
                       + l10n->batchStepsCountLabel(qint64(batchJob.steps().size())));
    case type:
        return l10n->batchJob();
    case details:
        return batchDetails(batchJob);
    case schedule:
        return batchScheduleText(this, batchJob);
    case lastExecution:
        return jobmanager::batchRowTime(batchJob.get(BatchJob::lastExecution));
    case createdAt:
        return jobmanager::batchRowTime(batchJob.get(BatchJob::created));
    case history:
        return role == Qt::ToolTipRole ? l10n->history() : QString();
    default:
        return {};
    }
}

QVariant JobManagerModel::data(const QModelIndex &index, int role) const
{
    // The row must be checked before job() is called, which subtracts the batch rows and reads the
    // list without a check of its own. A column out of range needs none, as the switches below
    // return an empty value for it.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (isBatchRow(index.row()))
        return batchData(batchJob(index.row()), index.column(), role);
    return jobData(job(index.row()), index.column(), role);
}

QVariant JobManagerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers get no text, in place of the numbers the base class would supply.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const AppLocalizations *l10n = AppLocalizations::of(this);
    switch (section) {
    case name:
        return l10n->jobName();
    case type:
        return l10n->jobType();
    case details:
        return l10n->details();
    case schedule:
        return l10n->upcomingSchedule();
    case lastExecution:
        return l10n->lastExecution();
    case createdAt:
        return l10n->createdAt();
    case history:
        return l10n->history();
    default:
        return {};
    }
}
