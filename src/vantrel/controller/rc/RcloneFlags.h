#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How the command line of an rclone dry run is written so that nothing in it can make rclone act: the
// dry-run switch comes first, right after the command, where no flag can take it for its value; every
// flag, ours and the user's, is one word that never takes the next one; the positional words (file
// systems) come after "--", so that a remote whose name begins with "-" is not read as a flag. Plain
// functions, any thread, except dryRunArguments: its refusal is a text of the interface language, so it
// runs on the UI thread.
namespace rcloneflags {

// What rclone's help says of its flags: those that need a value, and those that may stand alone
// (switches, counters, and flags with a value of their own for a bare use).
struct FlagKinds
{
    QSet<QString> needValue;
    QSet<QString> standAlone;
};
// The kinds of the flags listed in rclone's help ("rclone help flags", "rclone <command> --help").
FlagKinds parseFlagKinds(const QString &help);

// Flags that reach beyond the transfer they are given to: they run a program, open a server, write
// files, wait for the console or read another configuration. An import names them for review; a dry run
// never passes them on. Names as rclone spells them, without the dashes.
bool reachesOutside(const QString &name);
// What a dry run never passes on: those, and any spelling of the dry-run switch itself.
bool isUnsafeForDryRun(const QString &name);

// The arguments of a dry run: "--dry-run", the flags, "--", the positional words. Each flag is given as
// "--name" or "--name=value" (nothing else is a flag; a short form or a stray word is refused). A flag
// unsafe for a dry run is left out. A bare flag stays bare only when rclone says it may stand alone; one
// that rclone says needs a value is refused, and any other is written "--name=true", which takes no next
// word whatever the flag is. None, with *error naming the flag, when a flag is refused.
std::optional<QStringList> dryRunArguments(const QStringList &positionals, const QStringList &flags,
                                           const std::optional<FlagKinds> &kinds, QString *error);

} // namespace rcloneflags
