#include "controller/batch/BatchCommandLine.h"

#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchStepOptions.h"
#include "util/RemotePath.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isDeletion(BatchStepType type)
{
    return type == BatchStepType::delete_ || type == BatchStepType::deleteFile || type == BatchStepType::purge
        || type == BatchStepType::rmdirs;
}

// One positional argument. rclone reads an argument that begins with "-" as a flag ("--config=x"), so such a
// path (only a local one without a remote can begin so) gets "./" in front: the same file, never a flag.
QString cliPositional(const QString &place)
{
    return BatchCommandLine::shellQuote(place.startsWith(u'-') ? u"./"_s + place : place);
}

// The place as the runner names it to rclone. A local root ("/", "C:/") and its path give an absolute
// path, and a remote keeps the path as typed, a leading "/" included: "loc:/data" of a local-type remote
// is absolute, "loc:data" would be relative. Without a remote, the path as typed.
QString cliPlace(const QString &remote, const QString &path, bool oneFileOrFolder)
{
    if (remote.trimmed().isEmpty())
        return cliPositional(BatchCommandLine::joinRemotePath(remote, path));
    if (oneFileOrFolder) {
        const FsAndPath where = getFsPath(remote, path);
        return cliPositional(where.fs + where.path);
    }
    return cliPositional(makeFsString(remote, path).fs);
}

// The runner's own refusal of the step, before it sends anything (a missing place, a deletion at a root,
// a sync into one or a move out of one): the command refuses with the same words rather than reach the
// whole remote, or the whole disk, where the run would not.
std::optional<QString> cliRefusal(const BatchEditorStep &step)
{
    if (step.type == BatchStepType::sleep)
        return std::nullopt;
    return batchopts::stepRefusal(step.type, step.toBatchStep(0).parameters);
}

} // namespace

namespace BatchCommandLine {

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

QString shellWord(const QString &text)
{
    // Every character is checked: a pattern's "$" would also match before a final line break.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || QStringView(u"_@%+=:,./-").contains(c);
    };
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), plain) ? text : shellQuote(text);
}

QString singleLine(const QString &text)
{
    QString line = text;
    line.replace(u"\r\n"_s, u" "_s);
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    return line;
}

QString joinRemotePath(const QString &remoteText, const QString &pathText)
{
    QString remote = remoteText.trimmed();
    QString path = pathText.trimmed();
    if (remote.isEmpty())
        return path;
    if (!remote.endsWith(u':') && !(remote.size() >= 2 && remote.at(1) == u':'))
        remote += u':';
    if (path.isEmpty())
        return remote;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    return remote + path;
}

QString buildStepCommand(const BatchEditorStep &step)
{
    if (step.type == BatchStepType::sleep)
        return u"sleep "_s + QString::number(step.sleepSeconds);
    const OperationMeta &meta = BatchCatalogue::operation(step.type);
    QString head = u"rclone "_s + meta.command;

    // A refused step fails as the run's does, and the step's error policy decides what follows.
    if (const std::optional<QString> refusal = cliRefusal(step))
        return u"echo "_s + shellQuote(singleLine(*refusal)) + u" >&2; false"_s;

    QStringList arguments;
    if (step.type == BatchStepType::copyFile) {
        // rclone has no command named after the step. As the runner does: a wildcard copies the matching
        // files of its folder, keeping their subpaths; one file goes into a folder under its own name
        // ("copy"), or to a name with an extension ("copyto").
        if (batchopts::containsWildcard(step.srcPath)) {
            const auto [base, pattern] = batchopts::parseWildcardPath(step.srcPath);
            head = u"rclone copy"_s;
            arguments << cliPlace(step.srcRemote, base, false) << cliPlace(step.dstRemote, step.dstPath, false)
                      << u"--include "_s + BatchCommandLine::shellQuote(u'/' + pattern);
        } else {
            const bool toName = batchopts::looksLikeFile(step.dstPath);
            head = toName ? u"rclone copyto"_s : u"rclone copy"_s;
            arguments << cliPlace(step.srcRemote, step.srcPath, true) << cliPlace(step.dstRemote, step.dstPath, toName);
        }
    } else if (meta.needsSource) {
        // The runner hands whole folders to rclone as one file-system text.
        arguments << cliPlace(step.srcRemote, step.srcPath, false);
        if (meta.needsDestination)
            arguments << cliPlace(step.dstRemote, step.dstPath, false);
    } else if (isDeletion(step.type) && !step.remote.trimmed().isEmpty()) {
        const DeletionTarget target = deletionTarget(step.remote, step.path);
        arguments << cliPositional(target.where.fs + target.where.path);
    } else if (step.type == BatchStepType::mkdir && !step.folderName.isEmpty()) {
        const QString folder = step.path.isEmpty() ? step.folderName : step.path + u"/"_s + step.folderName;
        arguments << cliPlace(step.remote, folder, true);
    } else {
        arguments << cliPlace(step.remote, step.path, true);
    }
    if (step.type == BatchStepType::filelist && !step.pattern.isEmpty())
        arguments << u"--include "_s + shellQuote(step.pattern);

    QStringList options;
    for (const QString &flag : step.flags + step.syncFlags) {
        // As the run reads them (batchopts::buildExtraConfig): a flag with a value takes it, whether the
        // catalogue knows the flag or not; the checksum switch is a switch whatever its value.
        const QString value = step.flagValues.value(flag);
        if (value.isEmpty() || flag == u"--checksum"_s)
            options << shellWord(flag);
        else if (BatchCatalogue::takesValue(flag))
            options << shellWord(flag) + u" "_s + shellQuote(value);
        else
            options << shellWord(flag + u"="_s + value);
    }
    const std::pair<const char16_t *, const QString *> plainValues[] = {
        { u"--transfers", &step.transfers }, { u"--checkers", &step.checkers }, { u"--bwlimit", &step.bwLimit },
        { u"--include", &step.include },     { u"--exclude", &step.exclude },   { u"--min-age", &step.minAge },
        { u"--max-age", &step.maxAge },      { u"--min-size", &step.minSize },  { u"--max-size", &step.maxSize },
    };
    for (const auto &[name, value] : plainValues) {
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty())
            options << QString::fromUtf16(name) + u" "_s + shellQuote(trimmed);
    }
    if (step.type == BatchStepType::rmdirs && step.leaveRoot)
        options << u"--leave-root"_s;
    if (step.errorPolicy == u"retry"_s)
        options << u"--retries "_s + QString::number(step.retryCount);
    // The runner splits custom flags at white space; each piece is one word here too.
    static const QRegularExpression blanks(u"\\s+"_s);
    for (const QString &token : step.customFlags.split(blanks, Qt::SkipEmptyParts))
        options << shellWord(token);

    QString command = head;
    if (!arguments.isEmpty())
        command += u" "_s + arguments.join(u' ');
    if (!options.isEmpty())
        command += u" \\\n  "_s + options.join(u' ');
    return command;
}

QString buildCliPreview(const QList<BatchEditorStep> &steps)
{
    QString preview;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const BatchEditorStep &step = steps.at(i);
        preview += u"# Step "_s + QString::number(i + 1) + u": "_s + singleLine(step.name) + u"\n"_s;
        preview += buildStepCommand(step) + u"\n"_s;
        preview += u"# Error policy: "_s + singleLine(step.errorPolicy) + u"\n\n"_s;
    }
    return preview;
}

} // namespace BatchCommandLine
