/*
 * Works out what a shell line being typed could be completed with, looking only at the text before
 * the cursor. evaluate() finds the last rclone call in it and decides between suggesting commands,
 * giving help for a finished one, or nothing. The command list is passed in; builtInCommands()
 * supplies a fixed one whose second field is empty. usagePart() trims a help text separately.
 */
#include "view/infoview/terminal/ShellCompletion.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace shellcompletion {

const QList<RcloneCommand> &builtInCommands()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays good.
    static const QList<RcloneCommand> commands = [] {
        const QStringList names {
            u"about"_s,       u"authorize"_s, u"backend"_s,    u"cat"_s,
            u"check"_s,       u"cleanup"_s,   u"config"_s,     u"copy"_s,
            u"copyto"_s,      u"copyurl"_s,   u"cryptcheck"_s, u"cryptdecode"_s,
            u"dedupe"_s,      u"delete"_s,    u"deletefile"_s, u"genautocomplete"_s,
            u"gendocs"_s,     u"hashsum"_s,   u"help"_s,       u"link"_s,
            u"listremotes"_s, u"ls"_s,        u"lsd"_s,        u"lsf"_s,
            u"lsjson"_s,      u"lsl"_s,       u"md5sum"_s,     u"mkdir"_s,
            u"mount"_s,       u"move"_s,      u"moveto"_s,     u"ncdu"_s,
            u"obscure"_s,     u"purge"_s,     u"rc"_s,         u"rcat"_s,
            u"rclcat"_s,      u"rmdir"_s,     u"rmdirs"_s,     u"selfupdate"_s,
            u"serve"_s,       u"settier"_s,   u"sha1sum"_s,    u"size"_s,
            u"sync"_s,        u"test"_s,      u"touch"_s,      u"tree"_s,
            u"version"_s,
        };
        QList<RcloneCommand> list;
        for (const QString &name : names)
            list << RcloneCommand { name, QString() };
        return list;
    }();
    return commands;
}

Step evaluate(const QString &lineToCursor, const QList<RcloneCommand> &commands)
{
    // The two patterns exclude each other: the first needs a space after the command, the second
    // allows none. "rclone copy " asks for help, "rclone copy" still suggests.
    static const QRegularExpression complete(u"^rclone\\s+([a-zA-Z0-9]+)\\s+$"_s);
    static const QRegularExpression typing(u"^rclone\\s+([a-zA-Z0-9]*)$"_s);
    Step step;
    // The last call counts, so in "cd x && rclone syn" only "rclone syn" is looked at. Without the
    // space after rclone there is no step yet.
    const qsizetype at = lineToCursor.lastIndexOf(u"rclone "_s);
    if (at < 0)
        return step;
    const QString tail = lineToCursor.mid(at);
    if (const QRegularExpressionMatch match = complete.match(tail); match.hasMatch()) {
        const QString name = match.captured(1);
        const bool known = std::any_of(commands.cbegin(), commands.cend(),
                                       [&name](const RcloneCommand &command) { return command.name == name; });
        if (known) {
            step.kind = Step::Kind::help;
            step.command = name;
            return step;
        }
    }
    if (const QRegularExpressionMatch match = typing.match(tail); match.hasMatch()) {
        const QString prefix = match.captured(1);
        QList<RcloneCommand> matching;
        for (const RcloneCommand &command : commands) {
            if (command.name.startsWith(prefix))
                matching << command;
        }
        step.prefix = prefix;
        // A single match is worth suggesting only if it adds something: "syn" offers sync, but
        // "sync" typed in full gives none. "copy" still suggests, as copyto and copyurl match too.
        // An empty prefix matches the whole list.
        if (matching.size() >= 2 || (matching.size() == 1 && matching.first().name != prefix)) {
            step.kind = Step::Kind::suggest;
            step.suggestions = matching;
        } else {
            step.kind = Step::Kind::none;
        }
        return step;
    }
    return step;
}

QString usagePart(const QString &help)
{
    // The first "Usage:" counts, in this exact case; a help text without it is returned whole
    // rather than empty.
    const qsizetype at = help.indexOf(u"Usage:"_s);
    return at < 0 ? help : help.mid(at);
}

} // namespace shellcompletion
