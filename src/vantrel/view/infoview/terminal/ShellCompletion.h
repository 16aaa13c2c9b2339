#pragma once

#include "model/RcloneCommand.h"

#include <QList>
#include <QString>

// What the terminal offers for the rclone command line being typed, read from the cursor's line only:
// the sub-commands that start with the word being typed, or, once a known sub-command is followed by
// white space, that sub-command's help.
namespace shellcompletion {

// The names the terminal knows before rclone has listed its own, in this order.
const QList<RcloneCommand> &builtInCommands();

struct Step
{
    enum class Kind {
        hide, // no rclone command line: nothing is shown, the help is forgotten
        help, // show the help of `command`
        suggest, // offer `suggestions`, matched against `prefix`
        none, // a word being typed that nothing else completes: nothing is offered
    };
    Kind kind = Kind::hide;
    QString command;
    QString prefix;
    QList<RcloneCommand> suggestions;
};

// The step for the cursor's line up to the cursor; text before its last "rclone " is ignored.
Step evaluate(const QString &lineToCursor, const QList<RcloneCommand> &commands);

// A command's help from its "Usage:" line on (all of it when it has none).
QString usagePart(const QString &help);

} // namespace shellcompletion
