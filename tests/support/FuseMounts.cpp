#include "support/FuseMounts.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The kernel writes a blank, a tab, a line break and a backslash of a path as "\ooo".
QByteArray fuseUnescapeMountField(const QByteArray &field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code < 256) {
                plain.append(char(code));
                i += 3;
                continue;
            }
        }
        plain.append(field.at(i));
    }
    return plain;
}

} // namespace

namespace fusemounts {

QStringList fuseMountPointsIn(const QByteArray &table)
{
    QStringList points;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 2 && fields.at(2).startsWith("fuse"))
            points.append(QString::fromUtf8(fuseUnescapeMountField(fields.at(1))));
    }
    return points;
}

QStringList fuseMountPoints()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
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
    if (folder.isEmpty())
        return;
    const QString helper = QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()
        ? QStringLiteral("fusermount")
        : QStringLiteral("fusermount3");
    for (const QString &point : fuseMountPoints()) {
        if (point != folder && !point.startsWith(folder + u'/'))
            continue;
        QProcess unmount;
        unmount.start(helper, { QStringLiteral("-u"), QStringLiteral("-z"), point });
        unmount.waitForFinished(10000);
    }
}

} // namespace fusemounts
