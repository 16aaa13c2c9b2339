#pragma once

#include "util/RemotePath.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <utility>

// Which forwarded remote-control calls may reach rclone, judged by their parameters. A web client may
// name configured remotes and plain local paths, nothing else: an on-the-fly remote (":webdav:") or a
// connection string ("remote,opt=x:") carries backend options, and some of those run programs
// ("bearer_token_command") or reach other hosts; "_config" can name a password command and further
// file systems; "_filter" makes rclone read local files. No local path may reach into rclone's
// configuration, the application's data or the web front end's folder: a copy into the front end is
// served without a login, and the others hold the secrets. review() and the path rules are plain
// functions for any thread; protectedLocations() reads the application's state on the UI thread.
class RcloneProxyPolicy
{
public:
    struct Review
    {
        // Why the call must not be forwarded; empty when it may.
        QString refusal;
        // The refusal is about the form of the body (not a JSON object), not about what it names.
        bool malformed = false;
        // The parameters to forward, written anew from what was checked, so that rclone reads exactly
        // that (a repeated key or a "_config" given as text cannot mean something else there).
        QByteArray body;
        // The plain local paths the call reaches ("/" or "\" separated as given; relative ones start
        // at rclone's working folder), each joined with its path inside.
        QStringList localPaths;
        // The file systems of configured remotes the call names, each with its path inside: one may
        // stand on a local folder (an alias or a local remote), which only rclone can tell.
        QList<std::pair<QString, QString>> remoteFileSystems;
    };

    // Where a forwarded call removes what it finds, by the parameters rclone reads for it: nowhere; at "fs"
    // with "remote" (purge, rmdirs, ...); at "fs" alone (delete); at the whole "dstFs" (a sync deletes there
    // what the source lacks); at the whole "srcFs" (a move takes everything away from there); at "srcFs" with
    // "srcRemote" (a file moved away).
    enum class DeletesAt { nowhere, fsAndRemote, fs, destination, source, sourceFile };

    // The file system and the path inside it where a call removes what it finds, from its checked body
    // (Review::body); none when it removes nothing, or the body names no such file system as text.
    static std::optional<std::pair<QString, QString>> deletionPlace(DeletesAt where, const QByteArray &body);

    // A checked body with the local places the call removes from or writes onto (its deletion place, and the
    // file a copy or move of one file lands on) written as the file system resolved them, when rclone names
    // places as this system does (judgePlace): the folders above each place followed, and the place itself
    // too where rclone opens it as a whole. What is checked before the call and what the call sends is then
    // one place, and a link changed in between changes nothing that is sent. `places` are those places as
    // judged, to be asked once more right before the call (JudgedPlace::stillJudged); `refusal` is set
    // when one of them cannot be resolved, or the root rule refuses it as resolved. A relative local path
    // starts at workingFolder; without one it is left as it is (the root rule refuses it).
    struct JudgedBody
    {
        QByteArray body;
        QList<JudgedPlace> places;
        QString refusal;
    };
    static JudgedBody judgedBody(DeletesAt where, const QByteArray &body, const QString &workingFolder,
                                 const QString &os);
    // The refusal of a call whose places changed after they were judged; empty when none did.
    static QString changedRefusal(const QList<JudgedPlace> &places);

    // Why removing at that place breaks the rule every deleting entry point keeps (never the root of a remote
    // or of the machine, nor above it, nor a place that leads there through links or /proc), in that rule's
    // words; empty when it keeps it. A relative local path starts at workingFolder (rclone's working folder,
    // which may be the machine's root). A configured remote that stands on a local folder (localRoot, as
    // rclone's "operations/fsinfo" names it) is judged where that folder leads as well.
    static QString rootRefusal(const std::pair<QString, QString> &place, const QString &workingFolder,
                               const QString &os, const QString &localRoot = QString());
    // The same, with the local places the remote wraps (wrappedLocalPlaces of rclone's configuration of its
    // remotes) judged as well; wrappers that loop are refused.
    static QString rootRefusal(const std::pair<QString, QString> &place, const QString &workingFolder,
                               const QString &os, const QString &localRoot, const WrappedLocalPlaces &wrapped);

    // The refusal of a deletion inside a configured remote that rclone's configuration does not describe
    // (rclone would not tell what it is), so that where it leads cannot be told.
    static QString undescribedRefusal(const std::pair<QString, QString> &place);

    // The refusal of a place whose way cannot be told (through a procfs, a loop of links or of wrappers).
    static QString unresolvedRefusal();

    // Reads the parameters of one call. `os` is the operating system the connection reports
    // ("windows", "macos", "linux", or empty when unknown).
    static Review review(const QByteArray &body, const QString &os);

    // The local folder that rclone's "operations/fsinfo" answer describes, as an absolute path; empty
    // when the file system is not a local one.
    static QString localRootOf(const QByteArray &fsinfoAnswer);

    // Whether a plain local path is relative to rclone's working folder.
    static bool isRelative(const QString &path, const QString &os);

    // What a call does with a place: only `place` itself (a listing, a folder made), or also everything that
    // lies below it (a copy, a sync, a deletion, a hash of every file).
    enum class Reach { place, placeAndBelow };

    // Why one of the local paths lies in (or is) a protected location, or, for a call that reaches below
    // its places, holds one; empty when none does. Each path is judged as written and where it leads
    // (links followed; a path through /proc is refused, as it leads where rclone's process stands).
    // Relative paths start at workingFolder.
    static QString refusalForLocalPaths(const QStringList &paths, const QString &workingFolder,
                                        const QStringList &protectedLocations, const QString &os,
                                        Reach reach = Reach::placeAndBelow);

    // The places no forwarded call may reach, as absolute paths: the application's data folder, its
    // preference folder, its database file, the web front end's folder, and rclone's configuration
    // where this machine knows it (the configured location, RCLONE_CONFIG, rclone's default places).
    static QStringList protectedLocations();
};
