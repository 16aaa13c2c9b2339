#pragma once

#include "db/Job.h"
#include "model/JobConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class JobDialogType { sync, copy, move };
enum class JobDialogMode { add, edit, oneTime };

// One extra destination of a sync or copy job; jobId is the saved child job it was loaded from.
struct ExtraDestination
{
    QString remote;
    QString path;
    std::optional<qint64> jobId;

    bool operator==(const ExtraDestination &) const = default;
};

// A remote and a folder as an explorer panel shows them; the remote may end in ":".
struct EditorLocation
{
    QString remote;
    QString path;
};

// The records an action of the editor builds from its state: the main job and one job per extra
// destination, in order.
struct JobEditorRecords
{
    Job main;
    QList<Job> extras;
};

// What the job editor holds while it is open: the job's name and type, the configuration that
// becomes its configuration text, the extra destinations, the number fields as typed and the step
// the editor shows. Plain value on the UI thread; the editor's pages read and change it and the
// dialog redraws from it.
class JobEditorState
{
public:
    enum Step { setupStep = 0, storageStep = 1, advancedStep = 2, filterStep = 3, scheduleStep = 4, stepCount = 5 };

    JobEditorState(JobDialogMode mode, JobDialogType type);

    JobDialogMode mode() const { return m_mode; }
    JobDialogType type() const { return m_type; }
    // Changes the type; a current step the new type lacks gives way to its first step.
    void setType(JobDialogType type);

    // The steps of a type, and those the editor shows (run once skips the setup and schedule steps).
    static QList<int> activeSteps(JobDialogType type);
    QList<int> shownSteps() const;
    int currentStep() const { return m_step; }
    bool visited(int step) const { return m_visited.at(step); }
    bool onFirstShownStep() const;
    bool onLastShownStep() const;
    void next();
    void previous();
    void goTo(int step);

    // The type a save gives the job: copy, move, sync or, for a two-way sync, bisync.
    JobTypeCode typeCode() const;
    // Whether the editor has the form of a saved job of this type code (those typeCode() gives); a
    // Delete, Rename or New Folder job would become a sync job by its save.
    static bool editsTypeCode(JobTypeCode code);

    // The job's name as typed; the configuration with the editor's values; the four number fields
    // as typed (transfers, multi-thread streams, equality checkers, retries).
    QString name;
    JobConfig config = JobConfig::newJob();
    QList<ExtraDestination> additionalDestinations;
    QString transfersText;
    QString multiThreadStreamsText;
    QString numEqualityCheckersText;
    QString retriesText;
    // The display name of the connection the saved job belongs to; empty without one.
    QString currentConnection;

    // The four number fields show the configuration's numbers.
    void showNumbersInFields();
    // The advanced page's Restore Default: the four numbers, the custom flags and the checksum switch.
    void restoreDefaultSettings();

    // The name a new job starts with: "Job_" and the local time as yyyyMMdd_HHmmss.
    static QString newJobName(const QDateTime &now);
    // Sets the source from the source panel and the destination from the other one (the same panel
    // when only one shows); a panel without a remote leaves its end unset, and so does one at the root of
    // its remote unless the editor runs a copy once.
    void prefill(const std::optional<EditorLocation> &sourcePanel,
                 const std::optional<EditorLocation> &destinationPanel);

    // Whether the job names a remote at both ends: without one there is nothing to run or try.
    bool hasBothEnds() const;

    // A number field of the advanced page whose text cannot run: no whole number, or one below the
    // least value a run can use (jobconfigleast).
    struct NumberProblem
    {
        enum class Field { transfers, multiThreadStreams, numEqualityCheckers, retries };
        Field field = Field::transfers;
        QString text;
        int least = 0;

        bool operator==(const NumberProblem &) const = default;
    };
    // The first number field that cannot run, in the page's order; none when all can, and for a type
    // whose editor does not show the fields (move), since they do not apply to it.
    std::optional<NumberProblem> numberProblem() const;

    // The configuration text of the present state: the number fields are read into the configuration
    // first, for the types that show them. None, with *error saying why, when numberProblem() names a
    // field; nothing is read then.
    std::optional<QString> buildConfigJson(QString *error = nullptr);
    // Reads a saved configuration text into the state (see readJobConfig).
    JobConfigRead loadConfigJson(const std::optional<QString> &text);

    enum class RecordKind { saved, runOnce, dryRun };
    // The records of an action, from a configuration text built just before. A move job has no extras:
    // its form has no extra destinations, and entries an earlier type left would become children that
    // no list shows, no run starts and no deletion reaches.
    JobEditorRecords records(RecordKind kind, const QString &configText, const QDateTime &now,
                             std::optional<qint64> editedJobId = std::nullopt) const;

private:
    JobDialogMode m_mode;
    JobDialogType m_type;
    int m_step = 0;
    std::array<bool, stepCount> m_visited { true, false, false, false, false };
};
