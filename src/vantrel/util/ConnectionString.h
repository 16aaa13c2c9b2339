#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// rclone's connection strings: a file-system text may set backend options for this use only, on the fly
// (":webdav,url=...:path") or over a configured remote ("remote,opt=value:path"). Some of those options
// make rclone run a program ("bearer_token_command"), others send a stored password to another address
// ("url") or make a library run one ("shared_credentials_file"), and an option's value may itself name
// a further file system (an alias's "remote", which rclone may even glue to the path that follows). No
// list of options can hold them all, so whoever passes a remote name, a path or a flag from outside the
// user's own hands to rclone names every connection string to the user first. Plain functions, any
// thread.
namespace ConnectionString {

struct Option
{
    QString name;
    QString value;

    bool operator==(const Option &) const = default;
};

// A file-system text as rclone splits it.
struct Parsed
{
    // The part before the options: ":backend" on the fly, else a configured remote's name.
    QString name;
    QList<Option> options;
    // What follows the colon that ends the remote part.
    QString path;

    bool operator==(const Parsed &) const = default;
};

// What a file-system text names, read the way rclone reads it. A text whose remote part rclone would
// refuse (a bad option name, an unclosed quote) still counts as a connection string when it begins like
// one, so that callers refuse rather than guess.
enum class FsKind {
    // No remote part: a path on the disk rclone runs on ("/data", "a,b", "C:/x" on Windows).
    local,
    // A configured remote without options ("remote:path").
    remote,
    // Options set in the text itself: on the fly (":backend...") or "remote,opt=value:"; also a remote
    // part that is no configured remote's name ("'remote':"), which rclone refuses.
    connectionString
};

// windowsDrives: a single letter before the colon is a drive ("C:/x"), as rclone reads it on Windows.
FsKind kindOf(const QString &fs, bool windowsDrives = false);

// The remote part and its options; none when the text holds no connection string that rclone would accept.
std::optional<Parsed> parse(const QString &fs);

// Whether an option of this name runs a program: rclone's "..._command" options and sftp's "ssh", in any
// case and with "-" for "_". A name outside ASCII counts too: rclone may fold it onto one of those.
bool runsProgram(const QString &optionName);

// The on-the-fly remotes and connection strings that a file-system text reaches rclone with: each as
// written up to the colon that ends its options (the whole text when none does). A remote part that
// rclone would not take as a configured remote's name ("remote,opt=x", ":backend", a quoted name) counts,
// whatever options it carries, so that nothing built in a text passes for a configured remote. Also read
// with its outer blanks trimmed, since some callers trim what they pass on. Empty for a local path and
// for a configured remote.
QStringList connectionStringsIn(const QString &fs);

// connectionStringsIn for a remote field and a path field: the remote as a name (with its colon), the
// path alone and the two joined as the runners join them (name, ":" and path), without repeats. An
// empty remote with a path is read as the runners join it too (":" and the path, an on-the-fly backend).
QStringList connectionStringsIn(const QString &remote, const QString &path);

// connectionStringsIn for texts that reach rclone as flags and flag values (a custom-flag text, one
// entry of a flag list, one flag's value), in any spelling: the whole text, each word between blanks,
// and what follows each "=" in a word, each quoted one without its quotes. A text or word that is a
// flag ("--name", "name=value") is read only from what follows its "="s.
QStringList connectionStringsInFlags(const QString &text);

// connectionStringsInFlags for a flag or a flag's value that reaches rclone in one piece, never split at its
// blanks (an entry of a batch step's flag list, the value given to one flag): the whole text (unless it is a
// flag) and what follows each "=", each quoted one also without its quotes.
QStringList connectionStringsInFlag(const QString &text);

} // namespace ConnectionString
