#include "util/RemotePath.h"

#include "util/ConnectionString.h"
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

// Longer chains of wrapped places than this are taken for loops: rclone would follow them without end. A
// union of unions may fan out; past this many places the wrappers are not followed further.
constexpr int remotePathWrapDepth = 32;
constexpr int remotePathWrapPlaces = 256;

// `inner` below `outer`, one "/" between them, as rclone joins a remote's root and a path inside it.
QString remotePathJoined(const QString &outer, const QString &inner, bool windows)
{
    const QString rest = removeLeadingSlash(inner);
    if (outer.isEmpty())
        return inner;
    if (rest.isEmpty())
        return outer;
    if (outer.endsWith(u'/') || (windows && outer.endsWith(u'\\')))
        return outer + rest;
    return outer + u'/' + rest;
}

// The entries of a space-separated option as rclone reads it: blanks separate, double quotes keep blanks in
// an entry and a doubled quote inside them is one quote.
QStringList remotePathSpaceSeparated(const QString &text)
{
    QStringList entries;
    QString entry;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                entry += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                entry += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !entry.isEmpty())
                entries.append(entry);
            entry.clear();
            any = false;
        } else {
            entry += c;
        }
    }
    if (any || !entry.isEmpty())
        entries.append(entry);
    return entries;
}

// The places `path` of one configured remote stands on, as its backend reads its options.
QStringList remotePathWrappedTexts(const RemotePathHooks::ConfiguredRemote &remote, const QString &path, bool windows)
{
    if (!remote.remote.isEmpty())
        return { remotePathJoined(remote.remote, path, windows) };
    QStringList places;
    if (remote.type == u"combine"_s) {
        // "dir=remote:path" each: a path's first folder names the upstream; the root stands on all of them.
        const NormalisedPath normalised = normaliseRemotePath(path);
        const QString first = normalised.path.section(u'/', 0, 0, QString::SectionSkipEmpty);
        const QString rest = normalised.path.section(u'/', 1, -1, QString::SectionSkipEmpty);
        for (const QString &entry : remotePathSpaceSeparated(remote.upstreams)) {
            const qsizetype equals = entry.indexOf(u'=');
            if (equals < 0)
                continue;
            if (first.isEmpty() || normalised.reach != PathReach::inside)
                places.append(entry.mid(equals + 1));
            else if (entry.left(equals) == first)
                places.append(remotePathJoined(entry.mid(equals + 1), rest, windows));
        }
        return places;
    }
    // A union's upstream may end in ":ro", ":nc" or ":writeback", which is no part of its place.
    for (QString entry : remotePathSpaceSeparated(remote.upstreams)) {
        for (const QString &mode : { u":ro"_s, u":nc"_s, u":writeback"_s }) {
            if (entry.endsWith(mode) && entry.size() > mode.size()) {
                entry.chop(mode.size());
                break;
            }
        }
        places.append(remotePathJoined(entry, path, windows));
    }
    return places;
}

} // namespace

WrappedLocalPlaces wrappedLocalPlaces(const QString &name, const QString &path, PathStyle style,
                                      const ConfiguredRemoteLookup &lookup)
{
    WrappedLocalPlaces found;
    if (!lookup)
        return found;
    const bool windows = style == PathStyle::Windows;
    struct Pending
    {
        QString name;
        QString path;
        int depth = 0;
    };
    QList<Pending> pending { { name, path, 0 } };
    int followed = 0;
    while (!pending.isEmpty()) {
        const Pending at = pending.takeFirst();
        if (at.depth >= remotePathWrapDepth || ++followed > remotePathWrapPlaces)
            return { {}, true };
        const std::optional<RemotePathHooks::ConfiguredRemote> remote = lookup(at.name);
        if (!remote)
            continue;
        QStringList locals;
        if (remote->type == u"local"_s) {
            locals.append(at.path);
        } else {
            for (const QString &target : remotePathWrappedTexts(*remote, at.path, windows)) {
                // ":type:path" and "name,opt=v:path" make a remote on the fly, judged by their text.
                const FsAndPath place = rclonePlace(target, style);
                switch (ConnectionString::kindOf(target, windows)) {
                case ConnectionString::FsKind::remote:
                    pending.append({ place.fs, place.path, at.depth + 1 });
                    break;
                case ConnectionString::FsKind::local:
                    if (!target.isEmpty())
                        locals.append(target);
                    break;
                case ConnectionString::FsKind::connectionString:
                    break;
                }
            }
        }
        for (const QString &local : std::as_const(locals)) {
            // A relative place starts at rclone's working folder: "/" for the rclone this system starts. On
            // Windows only a place from a drive root is judged where it leads; a relative one by its text.
            if (!windows)
                found.paths.append(local.startsWith(u'/') ? local : u'/' + local);
            else if (local.size() > 2 && local.at(1) == u':' && (local.at(2) == u'/' || local.at(2) == u'\\'))
                found.paths.append(local);
        }
    }
    return found;
}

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
    if (style != localStyle())
        return RootRefusal::none;
    // Both spellings lead somewhere on this machine; rclone opens the one it was given.
    for (const QString &given : { path, path.trimmed() }) {
        QStringList locals;
        if (isLocalFs(name)) {
            const DeletionTarget target = deletionTarget(name, given, style);
            locals.append(target.where.fs + target.where.path);
        } else {
            const WrappedLocalPlaces places = wrappedLocalPlaces(name, given, style, RemotePathHooks::configuredRemote);
            if (places.unresolved)
                return RootRefusal::unresolved;
            locals = places.paths;
        }
        for (const QString &local : std::as_const(locals)) {
            const ResolvedPlace place = resolvePlace(local);
            if (place.unresolved)
                return RootRefusal::unresolved;
            if (place.isRoot())
                return RootRefusal::root;
        }
    }
    return RootRefusal::none;
}

RootRefusal rootRefusal(const QString &name, const QString &path)
{
    return rootRefusal(name, path, remotePathStyle());
}

JudgedPlace judgePlace(const QString &name, const QString &path, JudgedPlace::Opened opened, PathStyle style)
{
    JudgedPlace judged { deletionTarget(name, path, style).where, rootRefusal(name, path, style) };
    if (judged.refusal != RootRefusal::none || !isLocalFs(name) || style != localStyle())
        return judged;
    const QString absolute = judged.where.fs + judged.where.path;
    QString folder = absolute;
    QString item;
    if (opened == JudgedPlace::Opened::asItem) {
        const qsizetype slash = absolute.lastIndexOf(u'/');
        // The root rule refused every place without a part below its root.
        folder = absolute.left(std::max<qsizetype>(slash, 1));
        if (isDriveRoot(folder + u'/'))
            folder += u'/';
        item = absolute.mid(slash + 1);
    }
    const ResolvedPlace resolved = resolvePlace(folder);
    if (resolved.unresolved) {
        judged.refusal = RootRefusal::unresolved;
        return judged;
    }
    judged.resolved = resolved;
    QString sent = resolved.path;
    if (!item.isEmpty())
        sent += (sent.endsWith(u'/') ? QString() : u"/"_s) + item;
    const qsizetype rootSize = sent.startsWith(u'/') ? 1 : 3;
    judged.where = { sent.left(rootSize), sent.mid(rootSize) };
    return judged;
}

JudgedPlace judgePlace(const QString &name, const QString &path, JudgedPlace::Opened opened)
{
    return judgePlace(name, path, opened, remotePathStyle());
}

QString judgedFsText(const QString &name, const QString &path)
{
    const JudgedPlace judged = judgePlace(name, path, JudgedPlace::Opened::asWhole);
    return judged.resolved ? judged.fsText() : makeFsString(name, path).fs;
}

bool JudgedPlace::stillJudged() const
{
    return !resolved || resolvePlace(resolved->path) == *resolved;
}

QString JudgedPlace::fsText() const
{
    if (isLocalFs(where.fs))
        return where.fs + where.path;
    return (where.fs.endsWith(u':') ? where.fs : where.fs + u':') + where.path;
}

FsAndPath rclonePlace(const QString &text, PathStyle style)
{
    const bool windows = style == PathStyle::Windows;
    switch (ConnectionString::kindOf(text, windows)) {
    case ConnectionString::FsKind::remote: {
        const qsizetype colon = text.indexOf(u':');
        return { text.left(colon), text.mid(colon + 1) };
    }
    case ConnectionString::FsKind::connectionString:
        if (const std::optional<ConnectionString::Parsed> parsed = ConnectionString::parse(text)) {
            const qsizetype end = text.size() - parsed->path.size() - 1;
            return { text.left(end), parsed->path };
        }
        return { text, QString() };
    case ConnectionString::FsKind::local:
        break;
    }
    QString local = text;
    if (windows && (local.startsWith(u'\\') || (local.size() >= 2 && local.at(0).isLetter() && local.at(1) == u':')))
        local.replace(u'\\', u'/');
    if (windows && local.size() >= 2 && local.at(0).isLetter() && local.at(1) == u':'
        && (local.size() == 2 || local.at(2) == u'/'))
        return { local.left(2) + u'/', local.mid(3) };
    if (local.startsWith(u'/'))
        return { u"/"_s, local.mid(1) };
    return { QString(), local };
}

FsAndPath rclonePlace(const QString &text)
{
    return rclonePlace(text, remotePathStyle());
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
