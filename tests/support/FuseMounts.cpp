#include "support/FuseMounts.h"

#include "platform/MountDetach.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace fusemounts {

QStringList fuseMountPointsIn(const QByteArray &table)
{
    return mountdetach::mountPointsIn(table, "fuse");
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

ProgramInside::ProgramInside(const QString &folder)
{
    m_program.setWorkingDirectory(folder);
    m_program.start(QStringLiteral("sleep"), { QStringLiteral("600") });
    m_program.waitForStarted(10000);
}

ProgramInside::~ProgramInside()
{
    m_program.kill();
    m_program.waitForFinished(5000);
}

} // namespace fusemounts
