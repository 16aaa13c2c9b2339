#pragma once

#include "controller/mounts/MountTarget.h"
#include "db/Mount.h"
#include "util/ViewRef.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QProcessEnvironment;
struct MountPoint;

// The mount service: turns a saved Mount into rclone's "mount/mount" request, unmounts one mount point
// or all of them, and works out which saved mounts of the selected connection are mounted now. Every
// caller goes through it (mount manager, mount dialog, tray menu, automatic mounts). It keeps no state:
// the database holds each saved mount's status, rclone what is really mounted. UI thread only.
//
// After every mount, unmount or unmount-all request that was sent, the tray menu is rebuilt and the
// explorer panels refresh their local tabs, one second later (MountUi).

// Mounts the saved mount through the selected connection's rclone; true when rclone accepted it.
// Refused without a request (false, with the reason in the application log and the API call log):
// a record without remote name, mount point or mount type; a record saved for another connection; a
// size, age or custom flag value that rclone could not read. Flags that cannot take effect through
// this request are sent where rclone may still read them and named in a warning.
QCoro::Task<bool> mountRemote(Mount mount, ViewRef ref, bool showLoading = false);
// What mountRemote came to, with the reason when the mount folder was refused: on a host other than
// Windows the saved folder is looked at again first, as saving it did, since rclone covers whatever it
// has come to hold (a folder with entries, a file in its place, a folder it cannot read) and reports success.
struct MountOutcome
{
    bool mounted = false;
    mounttarget::UnixMountPoint::Refusal folderRefusal = mounttarget::UnixMountPoint::Refusal::none;
};
QCoro::Task<MountOutcome> mountSavedRemote(Mount mount, ViewRef ref, bool showLoading = false);
// Unmounts one mount point; an empty one answers false with no request.
QCoro::Task<bool> unmountRemote(QString mountPoint, ViewRef ref);
QCoro::Task<bool> unmountAllRemotes(ViewRef ref);
// The saved mounts of the selected connection, in database order, each "mounted" exactly when rclone
// lists it; a stored "mounted" that rclone does not list (of any connection) becomes "unmounted".
// The status writes are started, not awaited; the answered records carry the new status.
QCoro::Task<QList<Mount>> configuredMounts();
// Asks every explorer panel shown to refresh its local tab.
void refreshLocalTabs();
// The user's home folder: on Windows "USERPROFILE", else "HOMEDRIVE" and "HOMEPATH", else
// "C:\Users\" and "USERNAME" (or "User"); elsewhere the home folder of this process.
QString detectHomeDir();

// Steps of the service, for its implementation and its tests.
namespace mountdetail {

// The body of one "mount/mount" request; error set when the record cannot be sent.
struct MountRequest
{
    QString fs;
    QString mountPoint;
    QString mountType;
    QVariantMap mountOpt;
    QVariantMap vfsOpt;
    QVariantMap config; // flag names as typed ("cache-dir"); empty: no "_config"
    QStringList notApplied; // flags that the request cannot apply, as "--name" with the reason
    QString error;
};

// Builds the request from the record. The maps start from mountOptJson and vfsOptJson; the record's
// columns override them; mount and VFS flags among the custom flags go into the maps (they override the
// columns, as a later flag on rclone's command line does); other flags go to "_config".
MountRequest buildMountRequest(const Mount &mount);
// The "_config" entries rclone's global block does not know (it ignores them), as "--name" with the
// reason; none when the block's names are not known.
QStringList notAppliedGlobalFlags(const QVariantMap &config, const QSet<QString> &globalOptionNames);

// An object read from the text; anything else (absent, empty, an array, unreadable) an empty map.
QVariantMap _parseOptionMapJson(const std::optional<QString> &text);

// One flag of a custom-flags line: its name without "--", and its value text as written (quotes kept),
// none for a flag without a value.
struct CustomFlag
{
    QString name;
    std::optional<QString> value;

    bool operator==(const CustomFlag &) const = default;
};
// The line cut at white space outside quotes: a value in double or single quotes stays one token.
QStringList _splitCustomFlagTokens(const QString &line);
// The flags of the line, in order: tokens that do not begin with "--", a lone "--" and an empty name
// are skipped; "--name=value", or "--name value" when the next token does not begin with "--".
QList<CustomFlag> _readCustomFlags(const QString &line);
// One pair of wrapping double (or else single) quotes removed.
QString _stripWrappingQuotes(const QString &text);
// "true"/"false" in any case as booleans, a finite number (decimal, 0x-hexadecimal, fraction with an
// optional exponent) as a number, anything else as the text.
QVariant _parseFlagValue(const QString &text);

// rclone's file-system text without the brace groups it adds after a remote with overridden settings.
QString stripBraceGroups(const QString &fs);
// Whether rclone's active mount is the saved mount: the same mount point, and the file system as
// "name:path" or "name:/path" (the remote's own settings after a "," in its name ignored).
bool matchesActiveMount(const Mount &saved, const MountPoint &active);

QString detectHomeDir(const QProcessEnvironment &environment, bool windows);

} // namespace mountdetail
