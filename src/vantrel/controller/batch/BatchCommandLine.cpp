#include "controller/batch/BatchCommandLine.h"

#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchOperationCatalogue.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace BatchCommandLine {

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

QString shellWord(const QString &text)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_@%+=:,./-]+$"_s);
    return plain.match(text).hasMatch() ? text : shellQuote(text);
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
    const QString head = u"rclone "_s + meta.command;

    QStringList arguments;
    if (meta.needsSource) {
        arguments << shellQuote(joinRemotePath(step.srcRemote, step.srcPath));
        if (meta.needsDestination)
            arguments << shellQuote(joinRemotePath(step.dstRemote, step.dstPath));
    } else if (step.type == BatchStepType::mkdir && !step.folderName.isEmpty()) {
        const QString folder = step.path.isEmpty() ? step.folderName : step.path + u"/"_s + step.folderName;
        arguments << shellQuote(joinRemotePath(step.remote, folder));
    } else {
        arguments << shellQuote(joinRemotePath(step.remote, step.path));
    }
    if (step.type == BatchStepType::filelist && !step.pattern.isEmpty())
        arguments << u"--include "_s + shellQuote(step.pattern);

    QStringList options;
    for (const QString &flag : step.flags + step.syncFlags) {
        const QString value = step.flagValues.value(flag);
        if (BatchCatalogue::takesValue(flag) && !value.isEmpty())
            options << shellWord(flag) + u" "_s + shellQuote(value);
        else
            options << shellWord(flag);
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
