/*
 * Finds SMB mounts by running the mount program and reading the text it prints. findAllMounts()
 * runs it and hands the output to parseOutput(), which goes through parseLine() line by line;
 * findByLocalPath() filters that full list. A failed run is reported in the result's error, with
 * no mounts. The program's name is shared state, read anew at the start of each search.
 */
#include "platform/SmbMountFinder.h"

#include "platform/ToolProcess.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMountTimeoutMs = 10000;

QString &mountProgram()
{
    static QString program = u"mount"_s;
    return program;
}

} // namespace

void smbmounts::setMountProgram(const QString &program)
{
    mountProgram() = program.isEmpty() ? u"mount"_s : program;
}

std::optional<SmbMount> smbmounts::parseLine(const QString &line)
{
    const qsizetype on = line.indexOf(u" on "_s);
    if (on < 0)
        return std::nullopt;
    SmbMount mount;
    mount.remote = line.left(on).trimmed();
    const QString rest = line.mid(on + 4);
    const qsizetype open = rest.indexOf(u" ("_s);
    const qsizetype close = rest.lastIndexOf(u')');
    if (open < 0 || close < 0)
        return std::nullopt;
    // The " (" takes two characters, so a closing bracket before open + 2 would give mid() below a
    // negative length, which means "to the end".
    if (close < open + 2) {
        qWarning().noquote() << u"Error parsing line: "_s + line + u" - the options end before they begin"_s;
        return std::nullopt;
    }
    mount.local = rest.left(open).trimmed();
    // "/m (smbfs, mounted by ann)" has open at 2, so the options start at 4; "smbfs" is kept as an
    // option and "ann", after the 11 characters of the prefix, becomes mountedBy.
    for (const QString &part : rest.mid(open + 2, close - open - 2).split(u", "_s)) {
        if (part.startsWith(u"mounted by "_s))
            mount.mountedBy = part.mid(11);
        else
            mount.options.append(part);
    }
    return mount;
}

QList<SmbMount> smbmounts::parseOutput(const QString &output)
{
    QList<SmbMount> mounts;
    for (const QString &line : output.trimmed().split(u'\n', Qt::SkipEmptyParts)) {
        if (const std::optional<SmbMount> mount = parseLine(line))
            mounts.append(*mount);
    }
    return mounts;
}

QCoro::Task<SmbMountsResult> smbmounts::findAllMounts()
{
    const QString program = mountProgram();
    const QStringList arguments { u"-t"_s, u"smbfs"_s };
    const ToolResult run = co_await runTool(program, arguments, kMountTimeoutMs);
    SmbMountsResult result;
    if (!run.succeeded()) {
        const QString why = run.started ? QString::fromUtf8(run.standardError) : u"the program did not start"_s;
        result.error = u"Error finding SMB mounts: Failed to execute mount command: "_s + why;
        co_return result;
    }
    result.mounts = parseOutput(QString::fromUtf8(run.standardOutput));
    co_return result;
}

// The path is taken by value so that it outlives the suspension. It must equal the printed one
// exactly; no match gives an empty list without an error.
QCoro::Task<SmbMountsResult> smbmounts::findByLocalPath(QString localPath)
{
    SmbMountsResult all = co_await findAllMounts();
    SmbMountsResult found;
    found.error = all.error;
    for (const SmbMount &mount : all.mounts) {
        if (mount.local == localPath) {
            found.mounts.append(mount);
            break;
        }
    }
    co_return found;
}
