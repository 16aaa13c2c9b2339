#include "util/RemotePath.h"

#include "util/ResolvedPlace.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr PathStyle localStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

bool isDriveRoot(const QString &name)
{
    return name.size() == 3 && name.at(1) == u':' && name.at(2) == u'/';
}

} // namespace

PathStyle remotePathStyle()
{
    return RemotePathHooks::pathStyle ? RemotePathHooks::pathStyle() : localStyle();
}

bool remotePathRulesUseWindows()
{
    return remotePathStyle() == PathStyle::Windows;
}

bool isLocalFs(const QString &name)
{
    if (name.isNull())
        return false;
    return name == u"/" || isDriveRoot(name);
}

FsString makeFsString(const QString &name, const QString &path, PathStyle style)
{
    if (!isLocalFs(name))
        return { name + u':' + path, false };

    // A local place must reach rclone as an absolute path. Gluing the path straight onto the root would give
    // drive-relative texts on Windows ("C:" then "Users/me" means the current folder of drive C), paths relative
    // to rclone's working folder elsewhere ("home/me"), and "/:/x" for a "/" root on a Windows connection.
    // Joining the root and the path with exactly one "/" is right for both styles, so today the style does not
    // change the answer; the parameter keeps the call sites honest about which connection they mean.
    Q_UNUSED(style)
    return { name + removeLeadingSlash(path), true };
}

FsString makeFsString(const QString &name, const QString &path)
{
    return makeFsString(name, path, remotePathStyle());
}

FsAndPath getFsPath(const QString &name, const QString &path, PathStyle style)
{
    QString fs = name;
    QString rest = path;
    const bool local = isLocalFs(name);
    if (local && style == PathStyle::Windows && rest.size() > 2 && rest.at(1) == u':' && rest.at(2) == u'/') {
        fs = rest.left(3);
        rest = rest.mid(3);
    }
    if (!local && !fs.endsWith(u':'))
        fs += u':';
    return { fs, removeLeadingSlash(rest) };
}

FsAndPath getFsPath(const QString &name, const QString &path)
{
    return getFsPath(name, path, remotePathStyle());
}

NormalisedPath normaliseRemotePath(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (parts.isEmpty())
                return { QString(), PathReach::aboveRoot };
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    const QString lead = path.startsWith(u'/') ? u"/"_s : QString();
    return { lead + parts.join(u'/'), parts.isEmpty() ? PathReach::root : PathReach::inside };
}

DeletionTarget deletionTarget(const QString &name, const QString &path, PathStyle style)
{
    const FsAndPath split = getFsPath(name, path, style);
    const NormalisedPath normalised = normaliseRemotePath(split.path);
    return { { split.fs, normalised.path }, normalised.reach };
}

DeletionTarget deletionTarget(const QString &name, const QString &path)
{
    return deletionTarget(name, path, remotePathStyle());
}

RootRefusal rootRefusal(const QString &name, const QString &path, PathStyle style)
{
    const PathReach asGiven = deletionTarget(name, path, style).reach;
    const PathReach trimmed = deletionTarget(name, path.trimmed(), style).reach;
    if (asGiven == PathReach::aboveRoot || trimmed == PathReach::aboveRoot)
        return RootRefusal::aboveRoot;
    if (asGiven == PathReach::root || trimmed == PathReach::root)
        return RootRefusal::root;
    if (!isLocalFs(name) || style != localStyle())
        return RootRefusal::none;
    // Both spellings lead somewhere on this machine; rclone opens the one it was given.
    for (const QString &given : { path, path.trimmed() }) {
        const DeletionTarget target = deletionTarget(name, given, style);
        const ResolvedPlace place = resolvePlace(target.where.fs + target.where.path);
        if (place.unresolved)
            return RootRefusal::unresolved;
        if (place.isRoot())
            return RootRefusal::root;
    }
    return RootRefusal::none;
}

RootRefusal rootRefusal(const QString &name, const QString &path)
{
    return rootRefusal(name, path, remotePathStyle());
}

FsAndPath getFsAndPath(const QString &text)
{
    if (text.contains(u":/:"_s)) {
        // A drive root used as a remote name: "C:/" then ":" then the path.
        const qsizetype colon = text.indexOf(u':');
        return { text.left(colon + 2), removeLeadingSlash(text.mid(colon + 3)) };
    }
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0)
        return { text.left(colon), removeLeadingSlash(text.mid(colon + 1)) };
    return { text, removeLeadingSlash(text) };
}

QString getParentPath(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {}; // "." : no folder above a bare name
    QString parent = trimmed.left(slash);
    while (parent.endsWith(u'/'))
        parent.chop(1);
    // Empty when the parent is the root "/"; "." (as in "./a") is the top as well.
    if (parent == u"."_s)
        return {};
    return parent;
}

QString addLeadingSlash(const QString &path)
{
    return path.startsWith(u'/') ? path : u'/' + path;
}

QString removeLeadingSlash(const QString &path)
{
    return path.startsWith(u'/') ? path.mid(1) : path;
}

QString removeTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

QString deleteColonInString(const QString &text)
{
    return text.endsWith(u':') ? text.chopped(1) : text;
}

QString removePrefix(const QString &prefix, const QString &path)
{
    const qsizetype colon = prefix.indexOf(u':');
    const QString part = colon >= 0 ? prefix.mid(colon + 1) : prefix;
    if (!path.startsWith(part))
        return path;
    const QString rest = path.mid(part.size());
    // "backup" contains "backup/x" but not "backupold/x": the cut must fall between two segments.
    const bool atBoundary = part.isEmpty() || part.endsWith(u'/') || rest.isEmpty() || rest.startsWith(u'/');
    return atBoundary ? removeLeadingSlash(rest) : path;
}

QString convertToPosixPath(const QString &path)
{
    return QString(path).replace(u'\\', u'/');
}

QString getDefaultLogFolderPath(PathStyle style)
{
    if (style == PathStyle::Windows) {
        const QString user = qEnvironmentVariable("USERNAME");
        if (!user.isEmpty())
            return u"C:\\Users\\"_s + user + u"\\Documents"_s;
    }
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + u"/Documents"_s;
    return style == PathStyle::Windows ? QDir::toNativeSeparators(documents) : documents;
}

QString getDefaultLogFolderPath()
{
    return getDefaultLogFolderPath(localStyle());
}
