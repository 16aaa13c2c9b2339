/*
 * Finds FUSE mounts by parsing the kernel's mount table and detaches those below a folder with the
 * fusermount helper. The table is read afresh on each call, so an answer holds only for that
 * moment.
 */
#include "support/FuseMounts.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace fusemounts {

namespace {

// A field of the mount table with its octal escapes (\040 a blank, \011 a tab, \012 a line break, \134 a
// backslash) written out.
QByteArray mountInfoUnescaped(const QByteArray &field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size() && octal(field.at(i + 1)) && octal(field.at(i + 2))
            && octal(field.at(i + 3))) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out.append(char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0')));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return out;
}

bool mountInfoTypeIsFuse(const QByteArray &type)
{
    return type == "fuse" || type == "fuseblk" || type.startsWith("fuse.");
}

} // namespace

QStringList fuseMountPointsIn(const QByteArray &mountInfo)
{
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The optional fields end with a lone "-"; the type follows it. Escaped paths hold no blank, so no
        // field before it is a lone "-".
        const qsizetype separator = fields.indexOf("-", 6);
        // Skips lines without a type, such as the empty one after the last line break.
        if (separator < 0 || separator + 1 >= fields.size())
            continue;
        if (mountInfoTypeIsFuse(fields.at(separator + 1)))
            points.append(QString::fromUtf8(mountInfoUnescaped(fields.at(4))));
    }
    return points;
}

QStringList fuseMountPoints()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return fuseMountPointsIn(table.readAll());
}

bool isFuseMounted(const QString &point)
{
    return fuseMountPoints().contains(point);
}

void unmountBelow(const QString &folder)
{
    // An empty folder would make the prefix below "/", which matches every mount.
    if (folder.isEmpty())
        return;
    const QString helper = QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()
        ? QStringLiteral("fusermount")
        : QStringLiteral("fusermount3");
    for (const QString &point : fuseMountPoints()) {
        // The added slash keeps "/tmp/ab" from counting as below "/tmp/a".
        if (point != folder && !point.startsWith(folder + u'/'))
            continue;
        QProcess unmount;
        unmount.start(helper, { QStringLiteral("-u"), QStringLiteral("-z"), point });
        // The result is not checked; a mount that fails does not stop the rest.
        unmount.waitForFinished(10000);
    }
}

ProgramInside::ProgramInside(const QString &folder)
{
    // Must be set before start(), which launches the program in that folder.
    m_program.setWorkingDirectory(folder);
    m_program.start(QStringLiteral("sleep"), { QStringLiteral("600") });
    m_program.waitForStarted(10000);
}

ProgramInside::~ProgramInside()
{
    m_program.kill();
    // Waits for the exit, because the folder stays busy while the program lives.
    m_program.waitForFinished(5000);
}

} // namespace fusemounts
