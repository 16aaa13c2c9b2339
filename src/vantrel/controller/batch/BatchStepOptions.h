#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

struct FsString;
enum class PathReach;
enum class BatchStepType;

// How a batch step's parameters become rclone options, shared by the runner and the dry run.
namespace batchopts {

using Params = QMap<QString, QString>;
// Option names without dashes to values, in order; a later entry replaces an earlier one of its name.
using OptionList = QList<std::pair<QString, QVariant>>;

QString param(const Params &params, const QString &key);

// What a step's failure does to the steps after it.
enum class ErrorPolicy { stop, skip, retry };
// The step's "error_policy", else its "_errorPolicy", in any case; stop for any other word or none. The
// runner and the dry run decide by this one rule whether later steps go on after a failure.
ErrorPolicy errorPolicy(const Params &params);
// The parameter as a decimal integer; the fallback when it is missing, empty or no integer.
int intParam(const Params &params, const QString &key, int fallback);

// A JSON array of texts; empty for anything else.
QStringList decodeFlags(const QString &text);
// A JSON object, keys and values as texts; empty for anything else.
QMap<QString, QString> decodeFlagValues(const QString &text);

// The step's extra options: its custom flags, its flags with their values, the bandwidth limit, the
// include rules, the age and size limits and the dry-run switch. forDryRun leaves out what a dry run
// passes otherwise (custom flags are kept; the dry-run switch is dropped).
OptionList buildExtraConfig(const Params &params);
// The exclude rules, one per non-empty line; none when there are none.
std::optional<QStringList> buildExcludeRules(const Params &params);
// True when the step's flags hold "--checksum" exactly.
bool checksumSwitch(const Params &params);

// The extra options of a job request: rclone's filter options (include rules, age and size limits) go to
// the request's "_filter", which rclone applies; the bandwidth limit apart, as rclone takes none from a
// job's "_config" (it becomes rclone's own limit while the step runs); everything else to its "_config".
struct RequestOptions
{
    std::optional<QVariantMap> config;
    QJsonObject filter;
    // The last "bwlimit" as written: a bare flag gives "true", which rclone refuses as a rate.
    std::optional<QString> bandwidthLimit;
};
RequestOptions splitRequestOptions(const OptionList &options);

// The options as command-line flags, each "--name" (a true switch) or "--name=value"; include and
// exclude rules give one flag per line. What a dry run may not pass on is left out by the request itself
// (API::runDryRunWithCoreCommand).
QStringList commandLineFlags(const OptionList &options);

// The parameter keys whose values become rclone options: outside text may never fill them.
bool isOptionKey(const QString &key);

// A path that names the root of its remote ("", "/", ".", "a/..", blanks around any of them).
bool isRootPath(const QString &path);

// Why a step may not delete at a place of a remote (the shared root rule, rootRefusal): above the
// remote's root never; at the root only with allow_root "true".
enum class DeletionRefusal { none, root, aboveRoot };
DeletionRefusal deletionRefusal(const Params &params, const QString &remote, const QString &path);

// The end of a transfer step at which it deletes, when that end is refused: a sync deletes at its
// destination what the source lacks, a move (and a rename) removes from its source what it moved. None
// for a step that deletes nowhere or whose ends are allowed. message is the step's failure text.
struct TransferRefusal
{
    DeletionRefusal refusal = DeletionRefusal::none;
    QString message;
};
std::optional<TransferRefusal> transferRefusal(const QString &operation, const Params &params);

// Why the runner fails a step before it sends rclone anything: a place it needs is missing, or the step
// would delete at the root of a remote (or above it) or move away from there. The text is the step's
// failure as the run reports it; the command-line preview and the exported script refuse such a step
// with the same text. None when the run would go ahead. The parameters are the resolved ones; a place
// that holds a variable is judged by its text as written.
std::optional<QString> stepRefusal(BatchStepType type, const Params &params);

bool looksLikeFile(const QString &path);
bool containsWildcard(const QString &path);
// The base folder and the pattern of a wildcard path.
std::pair<QString, QString> parseWildcardPath(const QString &path);
// "**" any run, "*" any run without "/", "?" one character but "/"; anchored.
QString globToRegexForPath(const QString &pattern);
// "*" any run, "?" one character; anchored.
QString globToRegex(const QString &pattern);

// How a step names the folder to refresh after its job: a local path as "/:<path>", else "remote:path".
QString refreshTextOf(const FsString &fs);
// The last part of a slash-separated path; empty slashes are skipped ("a/b/" gives "b").
QString lastComponent(const QString &path);
// The folder and the name with one slash between them; the name alone when the folder is empty.
QString joinPath(const QString &folder, const QString &name);

// The on-the-fly remotes and connection strings (util/ConnectionString.h) of everything in the
// parameters that rclone may read as a file system: each end's remote and path, alone and joined, every
// flag entry and flag value as the runner hands it over (in one piece), and the custom flags in any spelling.
QStringList connectionStringsOf(const Params &params);

} // namespace batchopts
