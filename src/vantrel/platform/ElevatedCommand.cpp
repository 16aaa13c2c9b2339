/*
 * Builds a PowerShell script that starts a program elevated, runs it and passes the exit code
 * back. Arguments are quoted twice, in a fixed order: first each one for the Windows command line,
 * then the joined line as one PowerShell literal.
 */
#include "platform/ElevatedCommand.h"

#include "platform/ToolProcess.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<int> runCommandAsAdminWinAsync(QString program, QStringList arguments)
{
    const ToolResult run
        = co_await runTool(u"powershell"_s, elevatedtools::elevatedPowerShellArguments(program, arguments),
                           elevatedtools::elevatedTimeoutMs);
    // The script's own catch exits with this same code, so a refused consent prompt and a
    // PowerShell that never started look alike to the caller.
    if (!run.started || run.timedOut)
        co_return elevatedtools::launchFailedCode;
    co_return run.exitCode;
}

namespace elevatedtools {

QString powerShellLiteral(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\'' || u == 0x2018 || u == 0x2019 || u == 0x201A || u == 0x201B)
            quoted += c;
        quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

QString windowsCommandLineArgument(const QString &argument)
{
    // An empty argument needs quotes too, or it would vanish from the joined command line.
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') && !argument.contains(u'"'))
        return argument;
    return quotedWindowsCommandLineArgument(argument);
}

QString quotedWindowsCommandLineArgument(const QString &argument)
{
    // Backslashes double only before a quote or the closing quote.
    QString quoted = u"\""_s;
    int backslashes = 0;
    for (const QChar c : argument) {
        // Backslashes are only counted until the next character shows whether they must double.
        // One before a quote becomes three, one before a letter stays one, and one at the end
        // becomes two.
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QStringList elevatedPowerShellArguments(const QString &program, const QStringList &arguments)
{
    QStringList commandLine;
    for (const QString &argument : arguments)
        commandLine.append(windowsCommandLineArgument(argument));
    // Stop turns every cmdlet error into an exception, so a failed start reaches the catch.
    QString script
        = u"$ErrorActionPreference = 'Stop'; try { $p = Start-Process -FilePath "_s + powerShellLiteral(program);
    // Start-Process rejects an empty argument list, so the parameter is left out.
    if (!commandLine.isEmpty())
        script += u" -ArgumentList "_s + powerShellLiteral(commandLine.join(u' '));
    script += u" -Verb RunAs -Wait -PassThru; exit $p.ExitCode } catch { exit "_s + QString::number(launchFailedCode)
        + u" }"_s;
    return { u"-NoProfile"_s, u"-NonInteractive"_s, u"-Command"_s, script };
}

} // namespace elevatedtools
