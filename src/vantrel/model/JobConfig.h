#pragma once

#include "util/Schedule.h"

#include <QString>
#include <QStringList>

#include <optional>

// The configuration text of a saved job (the "configJson" column of Job): one compact JSON object of
// 28 keys in a fixed order, written by the job editor and read by the editor, the runner, the dry run,
// the scheduler and the job manager. This is the value the text holds, with the editor's defaults, and
// its codec. Plain value type.
struct JobConfig
{
    // A remote name without its colon; none when no remote was ever chosen (written as null).
    std::optional<QString> source;
    QString sourcePath;
    std::optional<QString> target;
    QString targetPath;
    // 0 one way (to the destination), 1 both ways.
    int syncDirection = 0;
    bool createEmptyDir = true;
    int transfers = 4;
    int multiThreadStreams = 4;
    int numEqualityCheckers = 8;
    bool resyncEnabled = false;
    bool checkSumEnabled = false;
    bool forceSync = false;
    int retries = 3;
    QString customFlags;
    // The limits as typed: megabytes, an age such as "2y30d", a folder depth. Kept while switched off.
    QString maxSize;
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
    // The user's own patterns, checked or not, and the names of every checked pattern.
    QStringList excludeRules;
    QStringList excludeRulesEnabled;
    bool enableScheduling = false;
    ScheduleFields schedule;

    bool operator==(const JobConfig &) const = default;

    // The patterns checked in a new job's filter tree: the Google Docs and Box Docs categories.
    static QStringList defaultEnabledRules();
    // A new job as the editor starts it: the defaults above with defaultEnabledRules() checked.
    static JobConfig newJob();

    // The compact text, keys in their fixed order. The schedule texts are written without blanks.
    QString toText() const;
};

// The outcome of reading a configuration text into a JobConfig.
struct JobConfigRead
{
    enum class Outcome {
        // Every key was read (a missing or null key takes its default).
        complete,
        // No text: nothing was read and the value is unchanged.
        absent,
        // The text is not a JSON object, or a key holds a value of the wrong kind; the keys before that
        // one were read, the others kept what they had.
        failed
    };
    Outcome outcome = Outcome::absent;
    // Why the reading failed.
    QString error;

    bool ok() const { return outcome == Outcome::complete; }
};

// The least value of each number of the configuration that a run can use: below it rclone refuses the
// number or the run has no worker.
namespace jobconfigleast {
constexpr int transfers = 1;
constexpr int multiThreadStreams = 0;
constexpr int numEqualityCheckers = 1;
constexpr int retries = 1;
} // namespace jobconfigleast

// The first number of the configuration that rclone would refuse or that would leave a run without a
// worker (below its least value, jobconfigleast), named with its key; empty when every number can run.
QString jobConfigRangeError(const JobConfig &config);

// Reads the text into config, key by key in their fixed order; a null text is absent. A number with a
// fraction is not an integer. A key that is absent or null takes its value from defaults (the editor's
// own unless a reader such as the runner gives its own).
JobConfigRead readJobConfig(const std::optional<QString> &text, JobConfig &config, const JobConfig &defaults = {});
