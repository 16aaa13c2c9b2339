/*
 * Tells where explorer items lie on this machine's disk and what is already there, so that a write
 * through a link can be noticed beforehand. The functions that take a FileItem first turn it into
 * a path with diskPathOf, which gives none unless the item is on a local root and the selected
 * rclone writes this disk. Those that take a path string skip that check, so their callers must
 * know that the path is on this disk. Nothing here changes the disk or keeps state, so each answer
 * holds only for the moment it was asked.
 */
#include "controller/jobs/LocalLanding.h"

#include "controller/connection/ConnectionController.h"
#include "util/RemotePath.h"
#include "util/ResolvedPlace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

bool locallanding::rcloneWritesThisDisk()
{
    const std::optional<ConnectionInfo> &connection = ConnectionController::instance().selectedConnection();
    if (!connection)
        return false;
    const QString host = QUrl(connection->remoteAddress).host();
    // QHostAddress parses numeric addresses only, so the name "localhost" needs its own
    // comparison.
    return connection->isInternal || host == u"localhost"_s || QHostAddress(host).isLoopback();
}

namespace {

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u"/"_s + name);
}

// The entry itself, links not followed.
bool existsAsEntry(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false for a dangling one; isSymLink() still finds that entry.
    return info.exists() || info.isSymLink();
}

std::optional<locallanding::LandingLink> linkAt(const QString &path, const QString &name)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return std::nullopt;
    return locallanding::LandingLink { name, path, info.symLinkTarget(), !info.exists() };
}

} // namespace

namespace locallanding {

std::optional<QString> diskPathOf(const FileItem &item)
{
    const QString root = remoteOf(item);
    if (!isLocalFs(root) || !rcloneWritesThisDisk())
        return std::nullopt;
    QString below = item.Path;
    while (below.startsWith(u'/'))
        below.remove(0, 1);
    // With root "/" and Path "/home/a/", below becomes "home/a/" and the result is "/home/a". The
    // size check in the loop keeps a bare root such as "/" from being cut to nothing.
    QString path = root + below;
    while (path.size() > root.size() && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QList<LandingLink> linksAtNames(const QString &folderPath, const QStringList &names)
{
    QList<LandingLink> links;
    for (const QString &name : names) {
        if (const std::optional<LandingLink> link = linkAt(joined(folderPath, name), name))
            links.append(*link);
    }
    return links;
}

QList<LandingLink> linksWhereItemsLand(const QList<FileItem> &items, const FileItem &folder, int limit)
{
    const std::optional<QString> receiving = diskPathOf(folder);
    if (!receiving)
        return {};
    QList<LandingLink> links;
    for (const FileItem &item : items) {
        const QString landing = joined(*receiving, item.Name);
        if (const std::optional<LandingLink> link = linkAt(landing, item.Name)) {
            links.append(*link);
            // isDir() below follows links, so without this a link to a folder would be walked as
            // if it were a merged folder.
            continue;
        }
        if (!item.IsDir || !QFileInfo(landing).isDir())
            continue;
        // A folder merges into the folder of its name: what it brings lands on the names below.
        const std::optional<QString> source = diskPathOf(item);
        QDirIterator walk(landing, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        // Counts every entry walked, link or not, and starts again for each item.
        for (int seen = 0; walk.hasNext() && seen < limit; ++seen) {
            const QString path = walk.next();
            const QFileInfo info = walk.fileInfo();
            if (!info.isSymLink())
                continue;
            const QString below = QDir(landing).relativeFilePath(path);
            if (source && !existsAsEntry(joined(*source, below)))
                continue;
            // Named from the receiving folder: a link at "inner/x" below the item "sub" is
            // reported as "sub/inner/x".
            links.append(*linkAt(path, item.Name + u"/"_s + below));
        }
    }
    return links;
}

std::optional<bool> nameExists(const FileItem &folder, const QString &name)
{
    const std::optional<QString> path = diskPathOf(folder);
    if (!path)
        return std::nullopt;
    return existsAsEntry(joined(*path, name));
}

bool placesIntoItself(const FileItem &item, const FileItem &folder)
{
    if (!item.IsDir)
        return false;
    const std::optional<QString> source = diskPathOf(item);
    const std::optional<QString> target = diskPathOf(folder);
    if (!source || !target)
        return false;
    const ResolvedPlace from = resolvePlace(*source);
    const ResolvedPlace into = resolvePlace(*target);
    if (from.unresolved || into.unresolved)
        return false;
    return from.holds(into);
}

QStringList entriesLeftIn(const QString &path, int limit)
{
    QStringList left;
    QDirIterator walk(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext() && left.size() < limit) {
        const QString entry = walk.next();
        // isDir() is also true for a link to a folder, so the link test keeps such links in the
        // list.
        const QFileInfo info = walk.fileInfo();
        // A folder is no loss of its own; what it holds is listed where it is found.
        if (info.isDir() && !info.isSymLink())
            continue;
        left.append(QDir(path).relativeFilePath(entry));
    }
    // Sorted after the walk has stopped: beyond the limit, these are the first entries found, not
    // the first by name.
    left.sort();
    return left;
}

} // namespace locallanding
