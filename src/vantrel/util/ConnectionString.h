#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// rclone's connection strings: a file-system text may set backend options for this use only, on the fly
// (":webdav,url=...:path") or over a configured remote ("remote,opt=value:path"). Some of those options
// make rclone run a program ("bearer_token_command"), and an option's value may itself name a further
// file system with options of its own (an alias's "remote", a union's "upstreams"). Whoever passes a
// remote name or a path from outside the user's own hands to rclone asks these rules first. Plain
// functions, any thread.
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
    // Options set in the text itself: on the fly (":backend...") or "remote,opt=value:".
    connectionString
};

// windowsDrives: a single letter before the colon is a drive ("C:/x"), as rclone reads it on Windows.
FsKind kindOf(const QString &fs, bool windowsDrives = false);

// The remote part and its options; none when the text holds no connection string that rclone would accept.
std::optional<Parsed> parse(const QString &fs);

// Whether an option of this name runs a program: rclone's "..._command" options and sftp's "ssh", in any
// case and with "-" for "_". A name outside ASCII counts too: rclone may fold it onto one of those.
bool runsProgram(const QString &optionName);

// The names of the program-running options that the text carries, as written, at any depth of nested
// connection strings; empty when it carries none. Also read with its outer blanks trimmed, since some
// callers trim what they pass on.
QStringList programOptionsIn(const QString &text);

// programOptionsIn for a remote name and a path inside it, each alone and joined as the runners join
// them (name, ":" and path), without repeats.
QStringList programOptionsIn(const QString &remote, const QString &path);

} // namespace ConnectionString
