/*
 * Detaches a mount with the lazy unmount of the fusermount helper and judges the outcome by the
 * kernel's mount table. detach runs the tool and then asks isMounted, which has mountPointsIn
 * split and decode the table. Outside Linux both answer false.
 */
#include "platform/MountDetach.h"

#include "platform/ToolProcess.h"
#include "util/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The kernel writes a blank, a tab, a line break and a backslash of a path as "\ooo".
QByteArray unescapeMountTableField(const QByteArray &field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            // "\040" is octal for 32, a blank. Three octal digits reach 511, so a value that does
            // not fit a byte is left as plain text.
            if (ok && code < 256) {
                plain.append(char(code));
                // Steps over the three digits; the loop's own step covers the backslash.
                i += 3;
                continue;
            }
        }
        plain.append(field.at(i));
    }
    return plain;
}

QString lazyUnmountTool()
{
    for (const QString &tool : { u"fusermount3"_s, u"fusermount"_s }) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

namespace mountdetach {

QStringList mountPointsIn(const QByteArray &table, const QByteArray &typePrefix)
{
    QStringList points;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Splitting at blanks comes before decoding, because a blank inside a path is still
        // escaped then. An empty prefix lets every type through.
        if (fields.size() > 2 && fields.at(2).startsWith(typePrefix))
            points.append(QString::fromUtf8(unescapeMountTableField(fields.at(1))));
    }
    return points;
}

bool isMounted(const QString &point)
{
#ifdef Q_OS_LINUX
    QFile table(u"/proc/self/mounts"_s);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QStringList points = mountPointsIn(table.readAll());
    // The table holds the path the kernel resolved. Only the parent folder is resolved here: the mount point
    // itself belongs to the mounted server, which may no longer answer.
    const QFileInfo info(QDir::cleanPath(point));
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    // Tries the path as given, then with its parent resolved: if /home/link leads to /data,
    // /home/link/mnt is also looked up as /data/mnt. The parent is empty when it does not exist.
    return points.contains(info.filePath())
        || (!parent.isEmpty() && points.contains(QDir::cleanPath(parent + u'/' + info.fileName())));
#else
    Q_UNUSED(point)
    return false;
#endif
}

QCoro::Task<bool> detach(QString point, int timeoutMs)
{
#ifdef Q_OS_LINUX
    // An absolute path cannot begin with a dash, so the tool does not take it for an option.
    if (!QDir::isAbsolutePath(point))
        co_return false;
    const QString tool = lazyUnmountTool();
    if (tool.isEmpty()) {
        appLogError(u"Cannot detach the mount at "_s + point + u": no fusermount3 or fusermount found"_s);
        co_return false;
    }
    const QStringList arguments { u"-u"_s, u"-z"_s, QDir::cleanPath(point) };
    const ToolResult result = co_await runTool(tool, arguments, timeoutMs);
    if (!result.succeeded())
        appLogError(u"Detaching the mount at "_s + point + u" failed: "_s
                    + (result.timedOut ? u"time-out"_s : QString::fromUtf8(result.standardError).trimmed()));
    // The table decides, not the exit code: a mount that went away by itself still counts as
    // detached.
    co_return !isMounted(point);
#else
    Q_UNUSED(point)
    Q_UNUSED(timeoutMs)
    co_return false;
#endif
}

} // namespace mountdetach
