#include "platform/PackagedProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace platform {

QString defaultDpkgInfoFolder()
{
    return u"/var/lib/dpkg/info"_s;
}

bool isOwnedBySystemPackage(const QString &program, const QString &dpkgInfoFolder)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return false;
    // A list names the path the package put there, which may be a link to the file or another route to it
    // (/bin and /usr/bin on a merged system): only lines ending in one of the two names are resolved.
    const QByteArray targetName = '/' + QFile::encodeName(QFileInfo(target).fileName());
    const QByteArray givenName = '/' + QFile::encodeName(QFileInfo(program).fileName());
    QDirIterator lists(dpkgInfoFolder, { u"*.list"_s }, QDir::Files);
    while (lists.hasNext()) {
        QFile list(lists.next());
        if (!list.open(QIODevice::ReadOnly))
            continue;
        while (!list.atEnd()) {
            const QByteArray line = list.readLine().trimmed();
            if (!line.endsWith(targetName) && !line.endsWith(givenName))
                continue;
            if (QFileInfo(QFile::decodeName(line)).canonicalFilePath() == target)
                return true;
        }
    }
    return false;
}

bool canReplaceProgram(const QString &program)
{
    const QFileInfo target(QFileInfo(program).canonicalFilePath());
    if (!target.exists())
        return false;
    return QFileInfo(target.absolutePath()).isWritable();
}

} // namespace platform
