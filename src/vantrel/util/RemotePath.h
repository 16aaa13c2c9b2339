#pragma once

#include "util/ResolvedPlace.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Conversions between the places the application keeps (a remote name plus a slash path) and the
// file-system and path arguments rclone takes. Local disks appear as remotes named after a local root:
// "/" on POSIX systems, a drive root such as "C:/" on Windows. Every path here uses "/" as separator.
//
// Two rules depend on the operating system of the rclone we talk to, which need not be ours. Each of them
// takes that system explicitly, and has a convenience form that asks remotePathStyle(). Every rule is total
// (no input fails) and, apart from that one question, pure; only the root rule (rootRefusal) also reads the
// file system and asks which remotes are configured.

// How the rclone at the other end names local places.
enum class PathStyle { Posix, Windows };

// Where the path rules ask about the selected connection, which comes later. Filled at core's wiring point
// (installSubsystemHooks()) and emptied by resetSubsystemHooks(). UI thread only.
struct RemotePathHooks
{
    // What the path rules know of one configured remote of the selected connection, from rclone's
    // configuration of it: its backend type ("alias", "local", "chunker", "union", ...) and the places it
    // wraps: its "remote" option (alias, chunker, hasher, crypt, compress and any other backend that stands
    // on one place) and its "upstreams" option (union and combine), as rclone's file holds them.
    struct ConfiguredRemote
    {
        QString type;
        QString remote;
        QString upstreams = {};
    };

    // The style of the selected connection's rclone, asked on every convenience call.
    static inline std::function<PathStyle()> pathStyle;
    // The configured remote of that name (without ":"); nothing while the remote list does not know it.
    static inline std::function<std::optional<ConfiguredRemote>(const QString &name)> configuredRemote;

    static void reset()
    {
        pathStyle = {};
        configuredRemote = {};
    }
};

// The style of the selected connection's rclone. With no hook installed this is the style of the system
// the application runs on.
PathStyle remotePathStyle();
bool remotePathRulesUseWindows();

// rclone's file-system text for a place, and whether that place is on a local disk.
struct FsString
{
    QString fs;
    bool isLocal = false;

    bool operator==(const FsString &) const = default;
};

// A file-system part and the path inside it.
struct FsAndPath
{
    QString fs;
    QString path;

    bool operator==(const FsAndPath &) const = default;
};

// Whether the name is a local root: "/" or a three-character drive root such as "C:/". A null text is none.
bool isLocalFs(const QString &name);

// One file-system text naming the folder `path` of the remote `name`, for the sync family, comparisons,
// mounts and core/command runs. A local place always comes out absolute: "/home/me", "C:/Users/me".
FsString makeFsString(const QString &name, const QString &path, PathStyle style);
FsString makeFsString(const QString &name, const QString &path);

// The file-system and path arguments of an operation on one file or folder. On Windows a path that names
// another drive ("D:/data") moves the operation to that drive.
FsAndPath getFsPath(const QString &name, const QString &path, PathStyle style);
FsAndPath getFsPath(const QString &name, const QString &path);

// Where a path inside a remote leads once normalised.
enum class PathReach { inside, root, aboveRoot };

struct NormalisedPath
{
    QString path; // empty when it climbs above the root
    PathReach reach = PathReach::inside;

    bool operator==(const NormalisedPath &) const = default;
};

// The path as rclone's backends resolve it: empty and "." parts dropped, each ".." taking away the part
// before it, one leading "/" kept and a trailing one dropped ("a//./b/../c/" gives "a/c"). rclone resolves
// "a/.." to the remote's root and "../x" to a place outside it, so whatever deletes checks this form, and
// sends it, rather than the text it was given.
NormalisedPath normaliseRemotePath(const QString &path);

// The file system and path that deleting `path` of the remote `name` takes: getFsPath's parts with the path
// normalised, and where that path leads. On Windows "D:/a/.." is the root of drive D:.
struct DeletionTarget
{
    FsAndPath where;
    PathReach reach = PathReach::inside;
};
DeletionTarget deletionTarget(const QString &name, const QString &path, PathStyle style);
DeletionTarget deletionTarget(const QString &name, const QString &path);

// The one rule that every operation able to delete keeps, wherever it starts (the explorer's delete, a saved
// Delete, Sync or Bisync job, a batch step that deletes, syncs or moves): it never takes the root of its
// remote, nor a place above it, as the place where it deletes. On the local file system the root is the
// machine's "/" or a drive root. The path is judged as rclone resolves it, and once more with the blanks
// around it taken away, so that neither "a/.." nor " / " slips through. A local place of an rclone that
// names places as this system does is judged where it leads as well (resolvePlace): a link to "/" or a
// bind mount of it is the root, and a place through a procfs ("/proc/self/root", "/dev/fd/3") or a loop
// of links is `unresolved`, as where it leads depends on the process that opens it. So is a place inside a
// remote that wraps another place, as the configured remotes tell (RemotePathHooks::configuredRemote):
// every place it wraps (an alias's, a chunker's, a crypt's "remote", each of a union's upstreams, the
// upstream of a combine that holds the path) followed in turn, to a local remote, a local path or a remote
// of another type; a local remote's relative path is taken from rclone's working folder, which is "/" for
// the rclone this system starts. A chain of wrappers that loops or does not end is `unresolved`. A remote
// of another type, or one the remote list does not know, is judged by its text only. Names inside a crypt
// remote are judged as given, which is where they lie when it does not encrypt names. This reads the file
// system; the other rules here do not.
enum class RootRefusal { none, root, aboveRoot, unresolved };
RootRefusal rootRefusal(const QString &name, const QString &path, PathStyle style);
RootRefusal rootRefusal(const QString &name, const QString &path);

// A place as the root rule judged it, carried to the call that sends it, so that the call sends the place
// that was judged and not its text again. For a local place of this machine (a local root as the remote, an
// rclone that names places as this system does) `where` is the path the file system resolved when it was
// judged, links and all followed: a link changed afterwards changes nothing that is sent. rclone follows the
// last part of a place it opens as a whole (a file system it lists, deletes in, syncs into or moves away
// from), so that part is followed as well; of an item it removes itself (a purge, a single file, an empty
// folder) it takes the link and not what it leads to, so there the last part stays as named and only the
// folders above it are followed. Any other place goes as deletionTarget gives it (rclone reads a remote's
// configuration itself).
struct JudgedPlace
{
    enum class Opened { asItem, asWhole };

    FsAndPath where; // what the call sends
    RootRefusal refusal = RootRefusal::none;
    // A local place: the resolved place (as a whole) or the resolved folder that holds it (an item), as the
    // file system described it when it was judged.
    std::optional<ResolvedPlace> resolved = {};

    // Whether the place is still what was judged: the resolved place (or its folder) still leads to the same
    // objects, none of its parts swapped for a link or for another folder since. Always so for other places.
    bool stillJudged() const;
    // rclone's file-system text of `where` ("/home/me/real", "gdrive:dir").
    QString fsText() const;
};
JudgedPlace judgePlace(const QString &name, const QString &path, JudgedPlace::Opened opened, PathStyle style);
JudgedPlace judgePlace(const QString &name, const QString &path, JudgedPlace::Opened opened);

// The file-system text of a place a call opens as a whole (the destination of a sync, the source of a move):
// where it led when judged for a local place of this machine (judgePlace), makeFsString's text otherwise.
QString judgedFsText(const QString &name, const QString &path);

// Where the configured remotes are read from: the remote of that name (without ":"), or nothing.
using ConfiguredRemoteLookup = std::function<std::optional<RemotePathHooks::ConfiguredRemote>(const QString &name)>;

// The local places on this machine that `path` of the configured remote `name` stands on, as rclone opens
// them, every wrapped place followed as the root rule follows it, with the remotes read from `lookup`.
// Empty when none is local (a remote of another type, one `lookup` does not know); `unresolved` when the
// wrappers loop or do not end.
struct WrappedLocalPlaces
{
    QStringList paths;
    bool unresolved = false;
};
WrappedLocalPlaces wrappedLocalPlaces(const QString &name, const QString &path, PathStyle style,
                                      const ConfiguredRemoteLookup &lookup);

// Where rclone sends a file-system text, read as rclone reads it: the remote part ends at the first colon
// after the remote's name (or its options), so "gdrive:dir/a:b" is the file "dir/a:b" of "gdrive"; a text
// with a path separator before that colon, or without a colon, is a local path ("/x/a:b"; on Windows also
// "C:\x" and "\\server"; on POSIX a "\" is a character of a name like any other). `fs` is the remote part
// without its colon ("gdrive", ":local", "gdrive,opt=v"), "/" or a drive root ("C:/") for an absolute local
// path and empty for a relative one; `path` what lies below it, without a leading "/" after a local root.
// Whatever decides where a call goes reads a text this way.
FsAndPath rclonePlace(const QString &text, PathStyle style);
FsAndPath rclonePlace(const QString &text);

// Splits one file-system text as it is stored back into its parts ("gdrive:docs", and the stored form of a
// drive root as a remote, "C:/:Users/me"), at its last colon. Only for reading stored texts back, never to
// decide where a call goes (rclonePlace).
FsAndPath getFsAndPath(const QString &text);

// The POSIX parent of a path; "" at the top ("a", "/a", "./a", "").
QString getParentPath(const QString &path);

QString addLeadingSlash(const QString &path);
// Each of these drops one character at most: "//a" gives "/a", "a//" gives "a/".
QString removeLeadingSlash(const QString &path);
QString removeTrailingSlash(const QString &path);
QString deleteColonInString(const QString &text);

// The path relative to the path part of `prefix` (what follows its first ":"), when the path lies inside
// it; otherwise the path unchanged. Only whole segments match: "back" is no prefix of "backup/x".
QString removePrefix(const QString &prefix, const QString &path);

// Every backslash turned into "/".
QString convertToPosixPath(const QString &path);

// The default folder of rclone's log file: the user's Documents folder. The embedded rclone that writes
// the log always runs on this machine, so the convenience form follows the local system.
QString getDefaultLogFolderPath(PathStyle style);
QString getDefaultLogFolderPath();
