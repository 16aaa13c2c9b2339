#pragma once

#include <QList>
#include <QString>

#include <optional>

// A local place as the file system of the process that opens it resolves it, not as its text reads: the
// text cleaned ("a//./b/../c" gives "a/c", as rclone cleans a local path before it opens it), then the links
// of its longest existing part followed one by one, as the kernel follows them, and the part that does not
// exist yet kept as written. Whatever judges where a local path leads (the root rule, the protected places)
// asks this.
//
// A place inside a procfs, wherever that is mounted (/proc/<process>/..., "self", "thread-self", and with them
// root, cwd, fd/N), leads where that process stands, which differs between the process that asks and
// rclone's: such a place, one behind a loop of links, and one whose parts the file system will not describe
// (no right to look, a link too long to read) is "unresolved" and is judged by nobody, so whatever asks
// refuses it.
//
// The text alone does not say what a place is: a bind mount of "/" or a hard link to a file is another name
// for the same object. So on POSIX systems the place also carries what the file system says each existing
// part of it is (device and inode), and the root and "holds" questions are asked of those as well.
//
// On POSIX systems a "\" is an ordinary character of a name, as it is to the kernel and to rclone there.
//
// Reads the file system of this machine; safe from any thread.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity &) const = default;
};

struct ResolvedPlace
{
    QString path; // absolute, "/" separated, without a trailing "/" (but "/" and "C:/")
    bool unresolved = false;
    // The identity of "/" and of each part below it, as far as the place exists; empty where the system
    // gives none (Windows) or the place is unresolved.
    QList<FileIdentity> identities = {};

    // The identity of the place itself; none while it does not exist (or on Windows).
    std::optional<FileIdentity> identity() const;

    // The file system's root ("/", by its name or by its identity) or a drive root ("C:/").
    bool isRoot() const;

    // Whether `inner` is this place or lies below it: by whole path segments, or, where both are known, by
    // identity (one of inner's existing parts is this very place).
    bool holds(const ResolvedPlace &inner, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    bool operator==(const ResolvedPlace &) const = default;
};

// `absolutePath` must be absolute ("/x", "C:/x"; on Windows "\" counts as "/"); a relative path comes back
// unresolved.
ResolvedPlace resolvePlace(const QString &absolutePath);

// Whether `inner` is `outer` or lies below it, by whole path segments ("/a" holds "/a/b", not "/ab").
bool placeHolds(const QString &outer, const QString &inner, Qt::CaseSensitivity cs = Qt::CaseSensitive);
