/*
 * Holds the rules behind the job editor: which steps a type has, how panels and typed numbers
 * become configuration, and which job records come out. The type decides the list of steps, and
 * that list in turn decides whether the number fields are checked and read. Typed numbers live in
 * text fields apart from the configuration: showNumbersInFields copies them out and
 * buildConfigJson copies them back. Its text is then passed to records, which combines it with the
 * ends and name held here.
 */
#include "controller/jobs/JobEditorState.h"

#include "db/TimeText.h"
#include "util/RemotePath.h"

#include <tuple>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Removes a single trailing colon, so "remote:" and "remote" are kept as the same name.
QString editorRemoteName(const QString &remote)
{
    return remote.endsWith(u':') ? remote.chopped(1) : remote;
}

// A path column holds text even for a remote's root: a null text would be stored as NULL, which the
// runner reads as no path at all.
QString editorPathColumn(const QString &path)
{
    return path.isNull() ? u""_s : path;
}

// Only local paths that do not start with a slash are changed; paths on other remotes stay
// relative to their remote.
QString editorPanelPath(const EditorLocation &location)
{
    return isLocalFs(location.remote) && !location.path.startsWith(u'/') ? addLeadingSlash(location.path)
                                                                         : location.path;
}

} // namespace

JobEditorState::JobEditorState(JobDialogMode mode, JobDialogType type)
    : m_mode(mode)
    , m_type(type)
{
    // The configuration's member initialiser has already run, so the fields start with a new job's
    // numbers.
    showNumbersInFields();
    if (mode == JobDialogMode::oneTime) {
        // A one-time run does not show the setup step, so it opens on the storage step.
        m_step = storageStep;
        m_visited[storageStep] = true;
    }
}

void JobEditorState::setType(JobDialogType type)
{
    m_type = type;
    // A move has no advanced or filter step: changing to it on step 3 goes back to step 0, while
    // on step 1 the step stays. The visited marks are left alone.
    if (!activeSteps(type).contains(m_step))
        m_step = activeSteps(type).first();
}

QList<int> JobEditorState::activeSteps(JobDialogType type)
{
    // Both lists must stay in ascending order, since onFirstShownStep compares step numbers and
    // next and previous walk by position.
    if (type == JobDialogType::move)
        return { setupStep, storageStep, scheduleStep };
    return { setupStep, storageStep, advancedStep, filterStep, scheduleStep };
}

QList<int> JobEditorState::shownSteps() const
{
    QList<int> steps = activeSteps(m_type);
    if (m_mode == JobDialogMode::oneTime) {
        steps.removeAll(setupStep);
        steps.removeAll(scheduleStep);
    }
    return steps;
}

bool JobEditorState::onFirstShownStep() const
{
    // Uses <= because a one-time run's first shown step is 1: a current step of 0 still counts as
    // first, which keeps previous from moving.
    return m_step <= shownSteps().first();
}

bool JobEditorState::onLastShownStep() const
{
    return m_step == shownSteps().last();
}

void JobEditorState::next()
{
    const QList<int> steps = activeSteps(m_type);
    // Moving by position skips the steps a type lacks: for a move job, storage (1) is followed by
    // schedule (4). A step outside the list gives -1 and, like the last step, stays where it is.
    const qsizetype at = steps.indexOf(m_step);
    if (at < 0 || at + 1 >= steps.size())
        return;
    // Marks the step being left, not the one entered; goTo marks the step it enters.
    m_visited[m_step] = true;
    m_step = steps.at(at + 1);
}

void JobEditorState::previous()
{
    if (onFirstShownStep())
        return;
    const QList<int> steps = activeSteps(m_type);
    const qsizetype at = steps.indexOf(m_step);
    if (at > 0)
        m_step = steps.at(at - 1);
}

void JobEditorState::goTo(int step)
{
    // Keeps the step within 0 to 4, so the write to m_visited stays inside its array.
    if (step < 0 || step >= stepCount)
        return;
    m_step = step;
    m_visited[step] = true;
}

JobTypeCode JobEditorState::typeCode() const
{
    switch (m_type) {
    case JobDialogType::copy:
        return JobTypeCode::copy;
    case JobDialogType::move:
        return JobTypeCode::move;
    case JobDialogType::sync:
        break;
    }
    // Only a sync direction of 1 gives a bisync; every other value gives a one-way sync. Copy and
    // move have returned by now, so the direction has no effect on them.
    return config.syncDirection == 1 ? JobTypeCode::bisync : JobTypeCode::sync;
}

bool JobEditorState::editsTypeCode(JobTypeCode code)
{
    return code == JobTypeCode::move || code == JobTypeCode::sync || code == JobTypeCode::bisync
        || code == JobTypeCode::copy;
}

// Overwrites whatever was typed, so it has to follow each change made directly to these four
// numbers; otherwise the next buildConfigJson would write the old texts back over them.
void JobEditorState::showNumbersInFields()
{
    transfersText = QString::number(config.transfers);
    multiThreadStreamsText = QString::number(config.multiThreadStreams);
    numEqualityCheckersText = QString::number(config.numEqualityCheckers);
    retriesText = QString::number(config.retries);
}

void JobEditorState::restoreDefaultSettings()
{
    // Takes only the named values from a default configuration, so the ends, paths and sync
    // direction the user chose survive.
    const JobConfig defaults;
    config.transfers = defaults.transfers;
    config.multiThreadStreams = defaults.multiThreadStreams;
    config.numEqualityCheckers = defaults.numEqualityCheckers;
    config.retries = defaults.retries;
    showNumbersInFields();
    config.customFlags.clear();
    config.checkSumEnabled = false;
}

QString JobEditorState::newJobName(const QDateTime &now)
{
    // The name is only as fine as one second: two calls within the same second give the same name.
    return u"Job_"_s + now.toLocalTime().toString(u"yyyyMMdd_HHmmss"_s);
}

void JobEditorState::prefill(const std::optional<EditorLocation> &sourcePanel,
                             const std::optional<EditorLocation> &destinationPanel)
{
    // A panel showing the root of its remote (the disk's "/", a drive, a remote's top) fills nothing in where
    // the job may delete or move away: a sync deletes at its destination (at both ends once it is made a
    // bisync), and a new job's type may still become a move. Only a one-time copy, whose type stays, takes
    // nothing away at either end. The user picks such a place on purpose, and the save names it if the type
    // cannot have it.
    const bool rootsTakeNothing = m_mode == JobDialogMode::oneTime && m_type == JobDialogType::copy;
    // Reduces every reason to ignore a panel (none given, no remote, a refused root) to an empty
    // location, so the code below only has to test the remote. The root check looks at the same
    // cleaned name and path that would be stored.
    const auto usable = [rootsTakeNothing](const std::optional<EditorLocation> &panel) {
        const EditorLocation location = panel.value_or(EditorLocation {});
        if (location.remote.isEmpty())
            return EditorLocation {};
        if (!rootsTakeNothing
            && rootRefusal(editorRemoteName(location.remote), editorPanelPath(location)) != RootRefusal::none)
            return EditorLocation {};
        return location;
    };
    const EditorLocation source = usable(sourcePanel);
    const EditorLocation destination = usable(destinationPanel);
    if (!source.remote.isEmpty())
        config.source = editorRemoteName(source.remote);
    // A panel without a remote once lent the destination the source's remote, which with no path is that
    // remote's root: the destination stays unset instead.
    if (!destination.remote.isEmpty())
        config.target = editorRemoteName(destination.remote);
    // The paths are assigned even when the remote was not, so a path from before the call does not
    // remain beside an end left unset.
    config.sourcePath = editorPanelPath(source);
    config.targetPath = editorPanelPath(destination);
}

bool JobEditorState::hasBothEnds() const
{
    const auto names = [](const std::optional<QString> &remote) {
        // The colon goes before the trim, so an unset remote, blanks or a lone ":" all count as no
        // name.
        return !editorRemoteName(remote.value_or(QString())).trimmed().isEmpty();
    };
    return names(config.source) && names(config.target);
}

std::optional<JobEditorState::NumberProblem> JobEditorState::numberProblem() const
{
    if (!activeSteps(m_type).contains(advancedStep))
        return std::nullopt;
    using Field = NumberProblem::Field;
    // The order here decides which problem is reported when several fields have one. The texts are
    // held by pointer, so each check reads the field as it stands now.
    const std::tuple<Field, const QString *, int> fields[] = {
        { Field::transfers, &transfersText, jobconfigleast::transfers },
        { Field::multiThreadStreams, &multiThreadStreamsText, jobconfigleast::multiThreadStreams },
        { Field::numEqualityCheckers, &numEqualityCheckersText, jobconfigleast::numEqualityCheckers },
        { Field::retries, &retriesText, jobconfigleast::retries },
    };
    for (const auto &[field, text, least] : fields) {
        bool ok = false;
        // An empty text, "2.5" or a number too large for an int leaves ok false, so overflow is
        // reported like any other text that is no number.
        const int value = text->toInt(&ok, 10);
        if (!ok || value < least)
            return NumberProblem { field, *text, least };
    }
    return std::nullopt;
}

std::optional<QString> JobEditorState::buildConfigJson(QString *error)
{
    if (activeSteps(m_type).contains(advancedStep)) {
        // All four fields are checked before any is stored, so one bad field leaves the
        // configuration's numbers as they were. For a move job this block is skipped and the
        // numbers already held go into the text.
        if (const std::optional<NumberProblem> problem = numberProblem()) {
            if (error)
                *error = u"\""_s + problem->text + u"\" is not a whole number of "_s + QString::number(problem->least)
                    + u" or more"_s;
            return std::nullopt;
        }
        // These conversions need no check of their own, because numberProblem has just accepted
        // the same texts.
        config.transfers = transfersText.toInt();
        config.multiThreadStreams = multiThreadStreamsText.toInt();
        config.numEqualityCheckers = numEqualityCheckersText.toInt();
        config.retries = retriesText.toInt();
    }
    return config.toText();
}

JobConfigRead JobEditorState::loadConfigJson(const std::optional<QString> &text)
{
    // Changes only the configuration; the number fields keep their old texts until
    // showNumbersInFields is called.
    return readJobConfig(text, config);
}

JobEditorRecords JobEditorState::records(RecordKind kind, const QString &configText, const QDateTime &now,
                                         std::optional<qint64> editedJobId) const
{
    const QString nowText = timetext::savedTime(now);
    // Builds what the main job and its extras have in common. Only the destination and the child
    // flag differ by argument, so each extra runs from the same source with the same
    // configuration.
    const auto base = [&](const QString &dstRemote, const QString &dstPath, bool child) {
        Job job;
        job.set(Job::type, qint64(typeCode()));
        job.set(Job::srcRemote, config.source.value_or(QString()));
        job.set(Job::srcPath, editorPathColumn(config.sourcePath));
        job.set(Job::dstRemote, dstRemote);
        job.set(Job::dstPath, editorPathColumn(dstPath));
        job.set(Job::configJson, configText);
        job.set(Job::isChildJob, child ? u"true"_s : u"false"_s);
        switch (kind) {
        case RecordKind::saved:
            job.set(Job::title, name);
            job.set(Job::lastUpdated, nowText);
            job.set(Job::created, nowText);
            // Without a connection the column stays unset instead of holding an empty name.
            if (!currentConnection.isEmpty())
                job.set(Job::connectionName, currentConnection);
            break;
        case RecordKind::runOnce:
            // The main job and its extras all carry -1, so the id cannot tell the records of one
            // run apart.
            job.set(Job::id, qint64(-1));
            if (child) {
                job.set(Job::title, u"Job_"_s + nowText);
                job.set(Job::lastUpdated, nowText);
                job.set(Job::created, nowText);
            } else {
                job.set(Job::title, u"Job_"_s + timetext::isoLocal(now));
                job.set(Job::lastUpdated, timetext::isoLocal(now));
                job.set(Job::created, timetext::isoLocal(now));
            }
            break;
        // Neither an id nor a connection name is set for a dry run.
        case RecordKind::dryRun:
            job.set(Job::title, name);
            job.set(Job::lastUpdated, nowText);
            job.set(Job::created, nowText);
            break;
        }
        return job;
    };

    JobEditorRecords out;
    if (m_type != JobDialogType::move) {
        for (const ExtraDestination &extra : additionalDestinations)
            out.extras.append(base(extra.remote, extra.path, true));
    }
    out.main = base(config.target.value_or(QString()), config.targetPath, false);
    // This id is what makes saveJob update a row; without it the same record is inserted as a new
    // job.
    if (kind == RecordKind::saved && editedJobId)
        out.main.set(Job::id, *editedJobId);
    return out;
}
