#pragma once

#include "config/RemoteProviderInfo.h"
#include "model/ProviderItem.h"
#include "model/RemoteAbout.h"
#include "model/RemoteItem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct NewRemoteProviderItem;

// The rules of the remote views that need no widget: which options the form shows and in which order,
// what stops a save, the text of the upstreams of union and combine remotes, the console command of
// rclone's own configuration, the check for remotes built on one before it is deleted and the usage
// figures of a remote.
// Plain functions over values; any thread.
namespace remoteform {

// Option name to fixed value (empty where the row fixes none): "name" or "name=value"; an entry with
// more than one "=" is ignored.
QMap<QString, QString> parseNecessaryOptions(const QStringList &necessaryOptions);
// The names of the necessary options in the row's order.
QStringList necessaryOrder(const QStringList &necessaryOptions);
// rclone's provider filter of an option: empty shows it, "!a,b" shows it for the other providers,
// "a,b" only for those. Names compare exactly.
bool shouldShowOption(const std::optional<QString> &filter, const QString &providerType);
// Marks every option that the row does not name as advanced and puts the necessary ones first in the
// row's order; a row without necessary options (and without allOptionsAdvanced) keeps rclone's flags.
void applyProviderRow(QList<Option> &options, const RemoteProviderInfo &row);

// The first option that stops a save: required, shown for the provider type, and empty (advanced ones
// included); none when the options may be saved.
std::optional<QString> firstMissingRequired(const QList<Option> &options, const QString &providerType);

// True when an example's own provider list names the provider type.
bool exampleMatchesProvider(const Example &example, const QString &providerType);

// ---- upstreams of union and combine ----
QString stripOuterDoubleQuotes(const QString &text);
// The entries of a stored "upstreams" line, without their quotes.
QStringList parseUpstreams(const QString &text);
// A union line: entries trimmed, an entry with a blank in double quotes (rclone splits at blanks).
QString unionUpstreamsText(const QStringList &entries);
// A directory and a remote path out of "dir=remote:path" (outer quotes dropped); both empty without "=".
std::pair<QString, QString> splitCombineEntry(const QString &entry);
// A combine line: "dir=remote" per filled pair, in double quotes when it holds a blank.
QString combineUpstreamsText(const QList<std::pair<QString, QString>> &pairs);
// A folder chosen in the picker as an option's text: "/x" on a local root, otherwise "remote:path".
QString pickedFolderText(const QString &remote, const QString &path);

// ---- the console route ----
struct ConsoleCommand
{
    QString program;
    QStringList arguments;
    // Windows: the program gets a console window of its own.
    bool newConsole = false;

    bool operator==(const ConsoleCommand &) const = default;
};
// The command that runs "rclone config" in a console window of its own, as an argument list: the
// rclone path is one argument and never passes through a shell or cmd's own parsing. os: "windows",
// "linux", "macos"; terminal: the terminal emulator found on Linux (its base name decides how it takes
// the command); none when there is no way to show a console.
std::optional<ConsoleCommand> consoleCommand(const QString &os, const QString &rclonePath, const QString &terminal);
// The terminal emulators tried on Linux, in order.
QStringList linuxTerminals();

// ---- remote panels ----
// The configured remotes an option value reaches, read as rclone reads file systems (ConnectionString): whole
// (an alias's or a crypt's "remote"), as an entry of a union's or combine's "upstreams" line, after "=" in
// "dir=name:path", and through connection strings at any depth: "name,opt=x:path" and a quoted "\"name\":path"
// name it, and ":alias,remote='name:x':" names it inside its option. "name://" (a URL's scheme) does not count.
QStringList remotesReachedBy(const QString &value);
// The other remotes whose configuration points into the remote: an option value that reaches it.
QStringList remotesPointingAt(const QList<RemoteItem> &remotes, const QString &remoteName);
// free as counted: a negative figure counts as 0.
qint64 countedFree(qint64 free);
// The list row's bar: used / (used + free), 0 when that sum is not positive; none for "Not measured".
std::optional<double> usageFraction(const RemoteAbout &about);
struct UsageShares
{
    double used = 0;
    double free = 0;
    double other = 0;
    bool hasOther = false;

    bool operator==(const UsageShares &) const = default;
};
// The chart's percentages over used + free (+ other when reported); all 0 when the sum is 0.
UsageShares usageShares(const RemoteAbout &about);
struct CardMetrics
{
    int fontSize = 14;
    double scale = 1;
    int spacing = 4;

    bool operator==(const CardMetrics &) const = default;
};
CardMetrics cardMetrics(int width);

// ---- provider catalogue ----
// A description broken after every 65 characters, each piece followed by a line break.
QString wrapText(const QString &text);
// The offers whose backend name or display name contains the text (case-insensitive), in order.
QList<NewRemoteProviderItem> filterProviders(const QList<NewRemoteProviderItem> &items, const QString &text);
// The catalogue's tabs as category names: "all" when there is an offer, then each category with an offer.
QStringList visibleTabs(const QList<NewRemoteProviderItem> &items);

} // namespace remoteform
