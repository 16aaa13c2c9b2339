/*
 * Lists drives with their free bytes, either by running Windows tools and parsing what they print
 * or from Qt's mounted volumes. The tool route tries PowerShell first and turns to one dir run per
 * drive letter when PowerShell cannot start, times out or returns an error code. The parsers take
 * decoded text and run nothing themselves. An unreadable figure becomes an empty freeSpace, not
 * zero, so an unknown amount stays distinct from a full drive.
 */
#include "platform/WindowsDrive.h"

#include "platform/ToolProcess.h"

#include <QRegularExpression>
#include <QStorageInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written to the standard output, not to the application log, as the drive query always did.
void printToConsole(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Empty text, text with group separators such as "1,024" and values beyond 64 bits all give
// nothing.
std::optional<qint64> toInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The predicate is taken by value because the coroutine uses it again after each suspension.
QCoro::Task<QList<WindowsDrive>> fallbackGetDrives(std::function<bool(const QString &)> rootExists)
{
    QList<WindowsDrive> drives;
    // One letter at a time, each run awaited before the next, so the list is in letter order.
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString name = QString(QChar(letter)) + u':';
        const QString root = name + u'\\';
        if (!rootExists(root))
            continue;
        const ToolResult run = co_await runTool(u"cmd"_s, drivetools::dirArguments(root), drivetools::toolTimeoutMs);
        // A letter whose dir cannot even be launched is left out; one whose dir ran but printed no
        // figure (another language, an error) is still listed.
        if (!run.started)
            continue;
        WindowsDrive drive { name, std::nullopt };
        if (run.succeeded())
            drive.freeSpace = drivetools::parseDirFreeSpace(decodeToolOutput(run.standardOutput));
        drives.append(drive);
    }
    co_return drives;
}

} // namespace

QString WindowsDrive::toString() const
{
    return u"DriveLetter: "_s + driveLetter + u", FreeSpace: "_s
        + (freeSpace ? QString::number(*freeSpace) : u"null"_s);
}

WindowsDrive WindowsDrive::parse(const QString &line)
{
    const QStringList fields = line.split(u',');
    // Empty fields count, so a drive without a free-space figure still has its three. Size is
    // required but not used.
    if (fields.size() < 3)
        return {};
    WindowsDrive drive;
    // The line "C:","1024","4096" in CSV quotes gives drive C: with 1024 free bytes.
    drive.driveLetter = QString(fields.at(0)).remove(u'"').trimmed();
    drive.freeSpace = toInteger(QString(fields.at(1)).remove(u'"').trimmed());
    return drive;
}

QCoro::Task<QList<WindowsDrive>>
WindowsDrive::getDrivesWithWindowsTools(std::function<bool(const QString &)> rootExists)
{
    const ToolResult run
        = co_await runTool(u"powershell"_s, drivetools::powerShellDriveListArguments(), drivetools::toolTimeoutMs);
    if (!run.started || run.timedOut) {
        printToConsole(u"Error executing PowerShell command: "_s
                       + (run.started ? u"timed out"_s : u"the program could not be started"_s));
        co_return co_await fallbackGetDrives(std::move(rootExists));
    }
    if (run.exitCode != 0) {
        printToConsole(u"PowerShell command failed: "_s + decodeToolOutput(run.standardError));
        co_return co_await fallbackGetDrives(std::move(rootExists));
    }
    // A successful run is final: even an empty list does not lead to the fallback.
    co_return drivetools::parsePowerShellDriveList(decodeToolOutput(run.standardOutput));
}

QList<WindowsDrive> WindowsDrive::getMountedVolumes()
{
    QList<WindowsDrive> drives;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        drives.append(WindowsDrive { volume.rootPath(), volume.bytesAvailable() });
    }
    return drives;
}

namespace drivetools {

QStringList powerShellDriveListArguments()
{
    // WindowsDrive::parse relies on this column order, with the caption first and the free space
    // second.
    return { u"-Command"_s,
             u"Get-WmiObject -Class Win32_LogicalDisk | Select-Object Caption,FreeSpace,Size | ConvertTo-Csv "
             "-NoTypeInformation"_s };
}

QList<WindowsDrive> parsePowerShellDriveList(const QString &output)
{
    QStringList lines;
    for (const QString &line : output.split(QRegularExpression(u"\r?\n|\r"_s))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    QList<WindowsDrive> drives;
    // Starts at 1 to skip the CSV header, which would otherwise parse as a drive named "Caption".
    // Blank lines are already gone, so the header is the first entry.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const WindowsDrive drive = WindowsDrive::parse(lines.at(i));
        if (!drive.driveLetter.isEmpty())
            drives.append(drive);
    }
    return drives;
}

QStringList dirArguments(const QString &driveRoot)
{
    // The /-c after dir turns off the thousands separators in its figures.
    return { u"/c"_s, u"dir"_s, u"/-c"_s, driveRoot };
}

std::optional<qint64> parseDirFreeSpace(const QString &output)
{
    static const QRegularExpression bytesFree(u"([\\d,]+)\\s+bytes free"_s);
    const QStringList lines = output.split(QRegularExpression(u"\r?\n|\r"_s));
    // Read from the end, because the summary comes last and a listed file name could hold the same
    // words.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).contains(u"bytes free"_s))
            continue;
        const QRegularExpressionMatch match = bytesFree.match(lines.at(i));
        // Commas are still removed: "2 Dir(s)  1,024 bytes free" captures "1,024" and gives 1024.
        // A line without a figure lets the search go on upwards.
        if (match.hasMatch())
            return toInteger(match.captured(1).remove(u','));
    }
    return std::nullopt;
}

} // namespace drivetools
