/*
 * Asks Windows command-line tools for registry values and drive labels. Each question has a
 * builder for the argument list and a parser for the output, and a blocking runner sits between
 * them. A failed run or an unfamiliar output ends as an empty optional.
 */
#include "platform/CloudDriveTools.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace clouddrivetools {

ToolResult runToolSync(const QString &program, const QStringList &arguments)
{
    ToolResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(toolTimeoutMs))
        return result;
    result.started = true;
    // Start and finish each get the full limit, and a killed process one more second to go away. A
    // timed-out result carries no output.
    if (!process.waitForFinished(toolTimeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    // A crashed process has no meaningful exit code, so it reports -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

QStringList regQueryArguments(const QString &key, const QString &valueName)
{
    return { u"query"_s, key, u"/v"_s, valueName };
}

std::optional<QString> parseRegQueryValue(const QString &output, const QString &valueName)
{
    static const QRegularExpression lineBreak(u"\r?\n"_s);
    static const QRegularExpression wideSpace(u"\\s{2,}"_s);
    const QStringList lines = output.split(lineBreak);
    for (const QString &line : lines) {
        if (!line.contains(valueName))
            continue;
        // A line such as "    Folder    REG_SZ    D:\My Drive" gives three parts. The single space
        // inside the data does not split it.
        const QStringList parts = line.trimmed().split(wideSpace);
        if (parts.size() >= 3)
            return parts.last().trimmed();
    }
    return std::nullopt;
}

QStringList driveLabelArguments(QChar driveLetter)
{
    // For the letter G the filter reads DeviceID='G:'. An unknown drive prints nothing, which the
    // parser turns into no label.
    const QString script = u"$d = Get-CimInstance -ClassName Win32_LogicalDisk -Filter \"DeviceID='"_s
        + QString(driveLetter) + u":'\"; if ($d) { $d.VolumeName }"_s;
    return { u"-NoProfile"_s, u"-Command"_s, script };
}

std::optional<QString> parseDriveLabel(const ToolResult &result)
{
    if (!result.succeeded())
        return std::nullopt;
    const QString label = decodeToolOutput(result.standardOutput).trimmed();
    if (label.isEmpty())
        return std::nullopt;
    return label;
}

} // namespace clouddrivetools
