#pragma once

#include <QChar>
#include <QString>

#include <optional>

// The rules for names a user types: the name of an rclone remote, and the name of a file, folder, job,
// mount or batch. Each rule is one function that every route asking for such a name calls before anything
// is sent or stored; the message that explains a refusal is the catalogue's. Plain functions; any thread.
namespace namerules {

// rclone's rule for a remote's name (as rclone 1.60 reads its configuration file): letters A-Z and a-z,
// digits, "_", "-", "." and space; not empty, not starting with "-" or a space, not ending with a space.
// rclone itself may write a section it cannot read back ("[   ]"), after which it refuses the whole file.
bool isValidRemoteName(const QString &name);

enum class ItemNameFault {
    // "." or "..": no name of its own, it means this folder or the one above.
    dotName,
    // A path separator ("/"; also "\" where the rules are Windows'): the item would land elsewhere.
    separator,
    // A line break, a tab or another control character: shown as a blank or not at all, and carried on.
    controlCharacter,
};

// Why a typed name cannot name a file, folder, job, mount or batch; none when it can. windowsSeparators
// refuses "\" as well. The name is judged as it stands (callers trim first where they keep the trimmed text).
std::optional<ItemNameFault> itemNameFault(const QString &name, bool windowsSeparators = false);

// A character that counts as a control character in a name (Unicode's Cc, and the line and paragraph
// separators).
bool isControlCharacter(QChar c);

} // namespace namerules
