#pragma once

#include <QString>

// A local place as the file system of the process that opens it resolves it, not as its text reads: the
// text cleaned ("a//./b/../c" gives "a/c", as rclone cleans a local path before it opens it), then the links
// of its longest existing part followed one by one, as the kernel follows them, and the part that does not
// exist yet kept as written. Whatever judges where a local path leads (the root rule, the protected places)
// asks this.
//
// /proc/<process>/... ("self", "thread-self", a process number, and with them root, cwd, fd/N) leads where
// that process stands, which differs between the process that asks and rclone's: such a place, and one
// behind a loop of links, is "unresolved" and is judged by nobody, so whatever asks refuses it.
//
// Reads the file system of this machine; safe from any thread.
struct ResolvedPlace
{
    QString path; // absolute, "/" separated, without a trailing "/" (but "/" and "C:/")
    bool unresolved = false;

    // The file system's root ("/") or a drive root ("C:/").
    bool isRoot() const;

    bool operator==(const ResolvedPlace &) const = default;
};

// `absolutePath` must be absolute ("/x", "C:/x"; "\" counts as "/"); a relative path comes back unresolved.
ResolvedPlace resolvePlace(const QString &absolutePath);

// Whether `inner` is `outer` or lies below it, by whole path segments ("/a" holds "/a/b", not "/ab").
bool placeHolds(const QString &outer, const QString &inner, Qt::CaseSensitivity cs = Qt::CaseSensitive);
