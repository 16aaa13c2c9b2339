/*
 * Turns a saved mount into rclone's mount request, sends it, and brings the saved mounts' status
 * in line with rclone's own mount list. A start passes through buildMountRequest, then the
 * ownership check, the request's own error, the folder check and the warning about ignored flags;
 * a refusal at one of these steps ends it before anything is sent. Mounting and unmounting both
 * end in scheduleRefresh, which reaches the interface through the installed MountUi, if there is
 * one. configuredMounts goes the other way: it starts from what rclone lists and matches the saved
 * mounts against it.
 */
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountUi.h"

#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiRequest.h"
#include "model/MountPoint.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/RcloneUnits.h"
#include "util/RemotePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace mountdetail;

namespace {

// These texts are what the saved rows hold as their status: configuredMounts compares rows with
// them and writes them back, so a changed text would leave earlier rows unrecognised.
const QString kMounted = u"mounted"_s;
const QString kUnmounted = u"unmounted"_s;
constexpr qint64 kRefreshDelayMs = 1000;

// How a mount or VFS flag of rclone's command line is written into the request's option maps.
enum class FlagKind { boolean, duration, size, text, textList, fileMode, integer, cacheMode };

// Where one flag goes: routedValue reads its text by kind, and buildMountRequest stores the result
// under key in the block that vfs selects.
struct RoutedFlag
{
    QString key; // the option's name in its block
    bool vfs = false; // "vfsOpt", else "mountOpt"
    FlagKind kind = FlagKind::text;
};

// rclone's mount and VFS flags (rclone mount --help) and where "mount/mount" reads them. Given as
// global flags in "_config" they would be ignored.
const QHash<QString, RoutedFlag> &routedFlags()
{
    // Built once, on the first call. buildMountRequest compares a constFind of one call with the
    // constEnd of another, which holds because both come from this same table. The keys have no
    // leading dashes and are matched by exact case.
    static const QHash<QString, RoutedFlag> flags {
        { u"allow-non-empty"_s, { u"AllowNonEmpty"_s, false, FlagKind::boolean } },
        { u"allow-other"_s, { u"AllowOther"_s, false, FlagKind::boolean } },
        { u"allow-root"_s, { u"AllowRoot"_s, false, FlagKind::boolean } },
        { u"async-read"_s, { u"AsyncRead"_s, false, FlagKind::boolean } },
        { u"attr-timeout"_s, { u"AttrTimeout"_s, false, FlagKind::duration } },
        { u"daemon"_s, { u"Daemon"_s, false, FlagKind::boolean } },
        { u"daemon-timeout"_s, { u"DaemonTimeout"_s, false, FlagKind::duration } },
        { u"daemon-wait"_s, { u"DaemonWait"_s, false, FlagKind::duration } },
        { u"debug-fuse"_s, { u"DebugFUSE"_s, false, FlagKind::boolean } },
        { u"default-permissions"_s, { u"DefaultPermissions"_s, false, FlagKind::boolean } },
        { u"devname"_s, { u"DeviceName"_s, false, FlagKind::text } },
        { u"fuse-flag"_s, { u"ExtraFlags"_s, false, FlagKind::textList } },
        { u"max-read-ahead"_s, { u"MaxReadAhead"_s, false, FlagKind::size } },
        { u"network-mode"_s, { u"NetworkMode"_s, false, FlagKind::boolean } },
        { u"noappledouble"_s, { u"NoAppleDouble"_s, false, FlagKind::boolean } },
        { u"noapplexattr"_s, { u"NoAppleXattr"_s, false, FlagKind::boolean } },
        { u"option"_s, { u"ExtraOptions"_s, false, FlagKind::textList } },
        { u"volname"_s, { u"VolumeName"_s, false, FlagKind::text } },
        { u"write-back-cache"_s, { u"WritebackCache"_s, false, FlagKind::boolean } },
        { u"dir-cache-time"_s, { u"DirCacheTime"_s, true, FlagKind::duration } },
        { u"dir-perms"_s, { u"DirPerms"_s, true, FlagKind::fileMode } },
        { u"file-perms"_s, { u"FilePerms"_s, true, FlagKind::fileMode } },
        { u"gid"_s, { u"GID"_s, true, FlagKind::integer } },
        { u"no-checksum"_s, { u"NoChecksum"_s, true, FlagKind::boolean } },
        { u"no-modtime"_s, { u"NoModTime"_s, true, FlagKind::boolean } },
        { u"no-seek"_s, { u"NoSeek"_s, true, FlagKind::boolean } },
        { u"poll-interval"_s, { u"PollInterval"_s, true, FlagKind::duration } },
        { u"read-only"_s, { u"ReadOnly"_s, true, FlagKind::boolean } },
        { u"uid"_s, { u"UID"_s, true, FlagKind::integer } },
        { u"umask"_s, { u"Umask"_s, true, FlagKind::integer } },
        { u"vfs-cache-max-age"_s, { u"CacheMaxAge"_s, true, FlagKind::duration } },
        { u"vfs-cache-max-size"_s, { u"CacheMaxSize"_s, true, FlagKind::size } },
        { u"vfs-cache-mode"_s, { u"CacheMode"_s, true, FlagKind::cacheMode } },
        { u"vfs-cache-poll-interval"_s, { u"CachePollInterval"_s, true, FlagKind::duration } },
        { u"vfs-case-insensitive"_s, { u"CaseInsensitive"_s, true, FlagKind::boolean } },
        { u"vfs-disk-space-total-size"_s, { u"DiskSpaceTotalSize"_s, true, FlagKind::size } },
        { u"vfs-fast-fingerprint"_s, { u"FastFingerprint"_s, true, FlagKind::boolean } },
        { u"vfs-read-ahead"_s, { u"ReadAhead"_s, true, FlagKind::size } },
        { u"vfs-read-chunk-size"_s, { u"ChunkSize"_s, true, FlagKind::size } },
        { u"vfs-read-chunk-size-limit"_s, { u"ChunkSizeLimit"_s, true, FlagKind::size } },
        { u"vfs-read-wait"_s, { u"ReadWait"_s, true, FlagKind::duration } },
        { u"vfs-used-is-size"_s, { u"UsedIsSize"_s, true, FlagKind::boolean } },
        { u"vfs-write-back"_s, { u"WriteBack"_s, true, FlagKind::duration } },
        { u"vfs-write-wait"_s, { u"WriteWait"_s, true, FlagKind::duration } },
    };
    return flags;
}

// Go's strconv.ParseBool.
std::optional<bool> parseGoBool(const QString &text)
{
    // Only these exact spellings count: "True" reads as true, while "yes", "on" or "tRUE" read as
    // nothing and so refuse the mount.
    static const QStringList yes { u"1"_s, u"t"_s, u"T"_s, u"TRUE"_s, u"true"_s, u"True"_s };
    static const QStringList no { u"0"_s, u"f"_s, u"F"_s, u"FALSE"_s, u"false"_s, u"False"_s };
    if (yes.contains(text))
        return true;
    if (no.contains(text))
        return false;
    return std::nullopt;
}

// An integer as rclone's integer flags read it (Go's base 0): 0x hexadecimal, 0o or a leading 0 octal,
// 0b binary, otherwise decimal; an optional sign.
std::optional<qint64> parseGoInteger(const QString &text)
{
    // The form is checked first because a digit that does not fit its base must refuse the value:
    // "09" starts like an octal number, but 9 is no octal digit, so it does not match.
    static const QRegularExpression form(u"^([+-]?)(0[xX][0-9a-fA-F]+|0[oO]?[0-7]*|0[bB][01]+|[1-9]\\d*)$"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(2);
    int base = 10;
    // A lone "0" skips this and stays decimal. "022" has the marker "2", so it loses one character
    // and is read in base 8, giving 18; "0x1F" loses two and gives 31; "0o17" loses two and gives
    // 15.
    if (digits.size() > 1 && digits.at(0) == u'0') {
        const QChar marker = digits.at(1).toLower();
        base = marker == u'x' ? 16 : marker == u'b' ? 2 : 8;
        digits = digits.mid(marker == u'x' || marker == u'b' || marker == u'o' ? 2 : 1);
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, base);
    // Reached by a number too large for 64 bits and by "0o" with no digits after it, which passes
    // the form above.
    if (!ok)
        return std::nullopt;
    return match.captured(1) == u"-"_s ? -value : value;
}

// The flag's value in the type its option has; nothing when it does not read as such.
std::optional<QVariant> routedValue(const RoutedFlag &flag, const std::optional<QString> &written)
{
    // A boolean flag written alone means true; any other kind needs a value, and without one the
    // mount is refused.
    if (!written)
        return flag.kind == FlagKind::boolean ? std::optional<QVariant>(true) : std::nullopt;
    // The tokens still carry the quotes they were typed with, so --volname="My Disk" arrives with
    // them and yields My Disk.
    const QString text = _stripWrappingQuotes(written->trimmed());
    switch (flag.kind) {
    case FlagKind::boolean:
        if (const auto value = parseGoBool(text))
            return QVariant(*value);
        return std::nullopt;
    case FlagKind::duration:
        if (const auto value = rcloneunits::parseDuration(text))
            return QVariant(*value);
        return std::nullopt;
    case FlagKind::size:
        if (const auto value = rcloneunits::parseSize(text))
            return QVariant(*value);
        return std::nullopt;
    case FlagKind::fileMode:
        if (const auto value = rcloneunits::parseOctal(text))
            return QVariant(*value);
        return std::nullopt;
    case FlagKind::integer:
        if (const auto value = parseGoInteger(text))
            return QVariant(*value);
        return std::nullopt;
    case FlagKind::cacheMode: {
        // Case is forgiven here, unlike for booleans: "Full" is accepted and sent as "full".
        const QString mode = text.toLower();
        if (mode == u"off"_s || mode == u"minimal"_s || mode == u"writes"_s || mode == u"full"_s)
            return QVariant(mode);
        return std::nullopt;
    }
    case FlagKind::text:
    case FlagKind::textList:
        return QVariant(text);
    }
    return std::nullopt;
}

// An absent column and an empty one look the same through this; code that must tell them apart
// reads the column directly.
QString textOf(const Mount &mount, Field<QString> field)
{
    return mount.get(field).value_or(QString());
}

// A size or time column: a whole number in its unit (bytes, nanoseconds) as the dialog saves it, or
// rclone's own form; the fallback when empty or absent; nothing when it does not read.
std::optional<qint64> readColumn(const std::optional<QString> &stored, qint64 fallback,
                                 std::optional<qint64> (*rcloneForm)(const QString &))
{
    const QString text = stored.value_or(QString()).trimmed();
    if (text.isEmpty())
        return fallback;
    // The plain number has to be tried first: rclone's size form counts a bare number in KiB,
    // whereas the saved 1048576 means that many bytes and must come back unchanged. "10G" is no
    // whole number and goes on to the rclone form.
    if (const auto whole = rcloneunits::parseInteger(text))
        return whole;
    return rcloneForm(text);
}

// A permission column: octal digits as typed; the default when empty or absent; nothing when it does not read.
std::optional<qint64> readPermissions(const std::optional<QString> &stored, qint64 fallback)
{
    const QString text = stored.value_or(QString()).trimmed();
    if (text.isEmpty())
        return fallback;
    // The digits are read in base 8, so "644" becomes 6 * 64 + 4 * 8 + 4 = 420, the number that
    // goes into the request.
    return rcloneunits::parseOctal(text);
}

QString describeMount(const Mount &mount)
{
    return textOf(mount, Mount::remoteName) + u":"_s + textOf(mount, Mount::remotePath) + u" on "_s
        + textOf(mount, Mount::mountPoint);
}

// Reports a refusal in both the application log and the API call log. It does not stop anything by
// itself: the caller still has to return.
void refuseMount(const ViewRef &ref, const QString &reason)
{
    appLogError(u"mountRemote - "_s + reason);
    addAPICallLog(ref, u"ERROR"_s, u"Mount"_s, OperationStatus::failed, reason);
}

// Once the request is answered: the tray menu and the local tabs show the new state a second later.
void scheduleRefresh()
{
    Clock::instance().singleShot(kRefreshDelayMs, QCoreApplication::instance(), [] {
        // The interface is looked up when the timer fires, not when it is set, since it may have
        // been installed or withdrawn in between.
        if (MountUi *ui = MountUi::installed())
            ui->setTrayContextMenu();
        refreshLocalTabs();
    });
}

// The request is taken by value, so the coroutine owns it while it is suspended and the caller's
// copy may go away.
QCoro::Task<bool> sendMount(MountRequest request, ViewRef ref)
{
    // An empty map is passed as no config at all.
    const std::optional<QVariantMap> config
        = request.config.isEmpty() ? std::nullopt : std::optional<QVariantMap>(request.config);
    co_return co_await API::mount(request.fs, request.mountPoint, request.mountType, request.mountOpt, request.vfsOpt,
                                  ref, config);
}

// rclone's own text of a file system as its mount list shows it ("name:root", or the root alone for a
// local file system); empty when rclone cannot tell.
QCoro::Task<QString> rcloneFsText(QString fs)
{
    const QJsonObject body { { u"fs"_s, fs } };
    const ApiResponse response = co_await ApiRequest::post(API::selectedTarget(), u"operations/fsinfo"_s, body);
    if (!response.ok())
        co_return QString();
    QString error;
    const std::optional<QJsonObject> answer = ApiRequest::decodeObject(response.body, &error);
    // Both fields must be there as strings. Every failure in this function ends in an empty text,
    // which configuredMounts never takes for a match.
    if (!answer || !answer->value(u"Name"_s).isString() || !answer->value(u"Root"_s).isString())
        co_return QString();
    const QString name = answer->value(u"Name"_s).toString();
    const QString root = answer->value(u"Root"_s).toString();
    // Name "work" with root "docs" gives "work:docs"; name "local" with root "/srv/media" gives
    // "/srv/media" alone.
    co_return name == u"local"_s ? root : name + u":"_s + root;
}

// Must build the same text as the fs of buildMountRequest, so that rclone is asked about the very
// file system a mount of this row would use.
QString requestFs(const Mount &mount)
{
    const QString path = textOf(mount, Mount::remotePath);
    return textOf(mount, Mount::remoteName) + u":"_s + path;
}

// Not owned: nothing here deletes it. It is null until install is called, so each use has to check
// it, and whoever installs an interface must install null before destroying it.
MountUi *mountUiInstalled = nullptr;

} // namespace

MountUi *MountUi::installed()
{
    return mountUiInstalled;
}

void MountUi::install(MountUi *ui)
{
    mountUiInstalled = ui;
}

namespace mountdetail {

QVariantMap _parseOptionMapJson(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    // Text that is not valid JSON, or is JSON but no object, counts as no options and raises no
    // error.
    return document.isObject() ? document.object().toVariantMap() : QVariantMap {};
}

// Splits at white space outside quotes and leaves the quotes in the tokens. The line --volname "My
// Disk" --read-only gives three tokens, the second being "My Disk" with its quotes.
QStringList _splitCustomFlagTokens(const QString &line)
{
    QStringList tokens;
    QString token;
    bool inToken = false;
    QChar quote;
    for (const QChar c : line) {
        // Inside quotes, spaces and the other kind of quote are ordinary characters; only the
        // quote that opened the stretch closes it. There is no escape character.
        if (!quote.isNull()) {
            token += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c.isSpace()) {
            if (inToken)
                tokens.append(token);
            token.clear();
            inToken = false;
            continue;
        }
        // A quote may also open in the middle of a token, which keeps --option="a b" in one piece.
        if (c == u'"' || c == u'\'')
            quote = c;
        token += c;
        inToken = true;
    }
    // A quote left open runs to the end of the line.
    if (inToken)
        tokens.append(token);
    return tokens;
}

QList<CustomFlag> _readCustomFlags(const QString &line)
{
    QList<CustomFlag> flags;
    const QStringList tokens = _splitCustomFlagTokens(line.trimmed());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        // Skips single-dash options, stray words and a bare "--". Values that belong to a flag do
        // not get here, as the flag before them has already taken them.
        if (!token.startsWith(u"--"_s) || token == u"--"_s)
            continue;
        const QString body = token.mid(2);
        // Split at the first equals sign only, so --option=a=b has the name option and the value
        // a=b.
        const qsizetype equals = body.indexOf(u'=');
        CustomFlag flag;
        if (equals >= 0) {
            flag.name = body.left(equals);
            flag.value = body.mid(equals + 1);
        } else {
            flag.name = body;
            // The next token is the value unless it starts another flag. In --read-only --uid 1000
            // the first flag has no value and the second takes 1000. A quoted "--x" still counts
            // as a value, since its token begins with the quote. Advancing i keeps the value from
            // being read again as a token.
            if (i + 1 < tokens.size() && !tokens.at(i + 1).startsWith(u"--"_s))
                flag.value = tokens.at(++i);
        }
        if (flag.name.isEmpty())
            continue;
        flags.append(flag);
    }
    return flags;
}

QString _stripWrappingQuotes(const QString &text)
{
    // A single quote character is both first and last, so without this check it would pass for a
    // quoted empty text.
    if (text.size() < 2)
        return text;
    for (const QChar quote : { u'"', u'\'' }) {
        if (text.front() == quote && text.back() == quote)
            return text.mid(1, text.size() - 2);
    }
    return text;
}

// Guesses the type of a flag that has no entry in routedFlags. The order matters: true and false,
// then hexadecimal, whole number, fraction, and otherwise the text itself. So "0x10" gives 16,
// "007" gives 7, "1.5" a double, and "10M" stays text.
QVariant _parseFlagValue(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == u"true"_s)
        return true;
    if (lower == u"false"_s)
        return false;
    static const QRegularExpression hex(u"^([+-]?)0[xX]([0-9a-fA-F]+)$"_s);
    if (const QRegularExpressionMatch match = hex.match(text); match.hasMatch()) {
        bool ok = false;
        const qint64 value = match.captured(2).toLongLong(&ok, 16);
        if (ok)
            return match.captured(1) == u"-"_s ? -value : value;
        // Hexadecimal digits beyond 64 bits stay text, since the decimal forms below could not
        // read them.
        return text;
    }
    static const QRegularExpression whole(u"^[+-]?\\d+$"_s);
    // A whole number too large for 64 bits is not returned here but falls through to the fraction
    // form, where it becomes a double and may lose its last digits.
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (ok)
            return value;
    }
    static const QRegularExpression fraction(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    if (fraction.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        // JSON has no number for infinity, so a value beyond the range of a double, such as 1e999,
        // stays text.
        if (ok && std::isfinite(value))
            return value;
    }
    return text;
}

// Builds the whole request without sending anything. A non-empty error means the request is
// incomplete and must not be sent. Values are laid down in layers, later ones winning: the stored
// option JSON, then the mount's own columns, then the custom flags, and last the cache folder.
MountRequest buildMountRequest(const Mount &mount)
{
    MountRequest request;
    const QString remoteName = textOf(mount, Mount::remoteName);
    const QString remotePath = textOf(mount, Mount::remotePath);
    request.mountPoint = textOf(mount, Mount::mountPoint);
    request.mountType = textOf(mount, Mount::mountCmdType);
    // Returning before fs is set is what lets mountSavedRemote recognise this case. An empty
    // remote path is allowed and gives "name:", the root of the remote.
    if (remoteName.isEmpty() || request.mountPoint.isEmpty() || request.mountType.isEmpty()) {
        request.error = u"The mount has no remote name, mount point or mount type"_s;
        return request;
    }
    request.fs = remoteName + u":"_s + remotePath;

    request.mountOpt = _parseOptionMapJson(mount.get(Mount::mountOptJson));
    request.mountOpt.insert(u"VolumeName"_s, textOf(mount, Mount::volumeName));
    // An absent column compares unequal to 1 and therefore means false; the same holds for the
    // other switches.
    request.mountOpt.insert(u"NetworkMode"_s, mount.get(Mount::networkMode) == 1);
    request.mountOpt.insert(u"AllowOther"_s, mount.get(Mount::allowOther) == 1);

    const std::optional<qint64> cacheMaxSize
        = readColumn(mount.get(Mount::vfsCacheMaxSize), VFSOption::defaultCacheMaxSize, rcloneunits::parseSize);
    const std::optional<qint64> cacheMaxAge
        = readColumn(mount.get(Mount::vfsCacheMaxAge), VFSOption::defaultCacheMaxAge, rcloneunits::parseDuration);
    const std::optional<qint64> dirCacheTime
        = readColumn(mount.get(Mount::vfsDirCacheTime), VFSOption::defaultDirCacheTime, rcloneunits::parseDuration);
    if (!cacheMaxSize) {
        request.error = u"The cache size \""_s + textOf(mount, Mount::vfsCacheMaxSize)
            + u"\" is no size rclone reads (such as 10G, 512M or off)"_s;
        return request;
    }
    if (!cacheMaxAge) {
        request.error = u"The cache age \""_s + textOf(mount, Mount::vfsCacheMaxAge)
            + u"\" is no duration rclone reads (such as 2h, 1h30m, 7d or off)"_s;
        return request;
    }
    if (!dirCacheTime) {
        request.error = u"The folder cache time \""_s + textOf(mount, Mount::vfsDirCacheTime)
            + u"\" is no duration rclone reads (such as 5m, 1h or off)"_s;
        return request;
    }
    // The stored JSON goes in first, because the columns below must replace entries of the same
    // name. All three readings were checked above, so they can be dereferenced.
    request.vfsOpt = _parseOptionMapJson(mount.get(Mount::vfsOptJson));
    request.vfsOpt.insert(u"CacheMode"_s, mount.get(Mount::vfsCacheMode).value_or(u"off"_s));
    request.vfsOpt.insert(u"CacheMaxSize"_s, *cacheMaxSize);
    request.vfsOpt.insert(u"CacheMaxAge"_s, *cacheMaxAge);
    request.vfsOpt.insert(u"DirCacheTime"_s, *dirCacheTime);
    request.vfsOpt.insert(u"ReadOnly"_s, mount.get(Mount::readOnly) == 1);
    // A mistyped permission must not quietly open the mount to everyone with the wide defaults.
    const std::optional<qint64> filePerms
        = readPermissions(mount.get(Mount::vfsFilePerms), VFSOption::defaultFilePerms);
    if (!filePerms) {
        request.error = u"The file permissions \""_s + textOf(mount, Mount::vfsFilePerms)
            + u"\" are no octal permission bits (such as 644 or 0600)"_s;
        return request;
    }
    const std::optional<qint64> dirPerms = readPermissions(mount.get(Mount::vfsDirPerms), VFSOption::defaultDirPerms);
    if (!dirPerms) {
        request.error = u"The directory permissions \""_s + textOf(mount, Mount::vfsDirPerms)
            + u"\" are no octal permission bits (such as 755 or 0700)"_s;
        return request;
    }
    request.vfsOpt.insert(u"FilePerms"_s, *filePerms);
    request.vfsOpt.insert(u"DirPerms"_s, *dirPerms);

    // Keys of the list options a custom flag has already written in this request, to tell the
    // first occurrence from a repeated one.
    QStringList listsStarted;
    // Flags come after the columns and override them: --read-only=false wins over a mount saved as
    // read-only. If a flag is repeated, its last value stands, except for the list kinds.
    for (const CustomFlag &flag : _readCustomFlags(textOf(mount, Mount::customFlags))) {
        const auto routed = routedFlags().constFind(flag.name);
        // A name outside the table is taken for a global flag of rclone and goes into the config.
        // Whether rclone knows it is checked later, in notAppliedGlobalFlags.
        if (routed == routedFlags().constEnd()) {
            request.config.insert(
                flag.name, flag.value ? _parseFlagValue(_stripWrappingQuotes(flag.value->trimmed())) : QVariant(true));
            continue;
        }
        const std::optional<QVariant> value = routedValue(*routed, flag.value);
        if (!value) {
            request.error = u"The flag --"_s + flag.name + u" has no value rclone reads: \""_s
                + flag.value.value_or(QString()) + u"\""_s;
            return request;
        }
        if (routed->key == u"AllowNonEmpty"_s) {
            request.notApplied.append(u"--allow-non-empty (a mount is never made over a non-empty folder)"_s);
            continue;
        }
        // A reference, so that the inserts below land in the request itself.
        QVariantMap &block = routed->vfs ? request.vfsOpt : request.mountOpt;
        if (routed->kind == FlagKind::textList) {
            // Repeated as on rclone's command line: each one adds an entry.
            QVariantList list;
            // The first occurrence starts from an empty list and so replaces a list from the
            // stored JSON; later ones extend it. With [x] stored, --option a --option b gives
            // first [a], then [a, b].
            if (listsStarted.contains(routed->key))
                list = block.value(routed->key).toList();
            listsStarted.append(routed->key);
            list.append(*value);
            block.insert(routed->key, list);
        } else {
            block.insert(routed->key, *value);
        }
    }
    const QString cacheDir = textOf(mount, Mount::cacheDir).trimmed();
    // Placed after the flags, so a filled cache folder column overrides a --cache-dir among them.
    if (!cacheDir.isEmpty())
        request.config.insert(u"cache-dir"_s, cacheDir);
    // The stored JSON can bring this option in as well, so it is removed once everything has been
    // merged.
    request.mountOpt.remove(u"AllowNonEmpty"_s);
    return request;
}

QStringList notAppliedGlobalFlags(const QVariantMap &config, const QSet<QString> &globalOptionNames)
{
    QStringList notApplied;
    // An empty set means the names are not known, not that rclone has none; without this return
    // each flag would be reported as ignored.
    if (globalOptionNames.isEmpty())
        return notApplied;
    for (auto it = config.begin(); it != config.end(); ++it) {
        // rclone's names have another spelling than the command line, so the converted name is
        // looked up while the message shows both.
        const QString option = api::detail::_toRcloneCamelCase(it.key());
        if (!globalOptionNames.contains(option))
            notApplied.append(u"--"_s + it.key() + u" (rclone has no global option \""_s + option
                              + u"\" to set for a mount and ignores it)"_s);
    }
    return notApplied;
}

QString stripBraceGroups(const QString &fs)
{
    // The shortest match is needed: "a{x}b{y}c" becomes "abc", while a greedy one would also
    // remove the b between the groups. "work{a1b2}:docs" becomes "work:docs".
    static const QRegularExpression braces(u"\\{.*?\\}"_s);
    QString stripped = fs;
    return stripped.remove(braces);
}

bool matchesActiveMount(const Mount &saved, const MountPoint &active)
{
    if (textOf(saved, Mount::mountPoint) != active.mountPoint)
        return false;
    // rclone names a remote given with its own settings ("name,key=value") as "name{hash}".
    const QString name = textOf(saved, Mount::remoteName).section(u',', 0, 0);
    // A missing path stands for the root. An empty one stays empty, but since both forms below are
    // tried, it finds the same mounts.
    const QString path = saved.get(Mount::remotePath).value_or(u"/"_s);
    const QString fs = stripBraceGroups(active.fs);
    const QString withoutSlash = name + u":"_s + removeLeadingSlash(path);
    const QString withSlash = name + u":"_s + addLeadingSlash(path);
    // The saved path may have been typed with or without its leading slash, so "docs" matches both
    // "work:docs" and "work:/docs".
    return fs == withoutSlash || fs == withSlash;
}

QString detectHomeDir(const QProcessEnvironment &environment, bool windows)
{
    // QDir::homePath() serves only when HOME is not set.
    if (!windows)
        return environment.value(u"HOME"_s, QDir::homePath());
    const QString profile = environment.value(u"USERPROFILE"_s);
    if (!profile.isEmpty())
        return profile;
    // Both halves are needed, as "C:" and "\Users\me" only make a path together. If either is
    // unset, the path is put together from the user name, with "User" as the last resort.
    if (environment.contains(u"HOMEDRIVE"_s) && environment.contains(u"HOMEPATH"_s))
        return environment.value(u"HOMEDRIVE"_s) + environment.value(u"HOMEPATH"_s);
    return u"C:\\Users\\"_s + environment.value(u"USERNAME"_s, u"User"_s);
}

} // namespace mountdetail

// Keeps only whether the mount was made; a caller that has to explain a refused folder needs the
// outcome of mountSavedRemote.
QCoro::Task<bool> mountRemote(Mount mount, ViewRef ref, bool showLoading)
{
    const MountOutcome outcome = co_await mountSavedRemote(std::move(mount), ref, showLoading);
    co_return outcome.mounted;
}

QCoro::Task<MountOutcome> mountSavedRemote(Mount mount, ViewRef ref, bool showLoading)
{
    using Refusal = mounttarget::UnixMountPoint::Refusal;
    MountRequest request = buildMountRequest(mount);
    // Such a request names nothing that could be described to the user, so it goes to the
    // application log only and not to the API call log.
    if (request.mountPoint.isEmpty() || request.mountType.isEmpty() || request.fs.isEmpty()) {
        appLogError(u"mountRemote - "_s + request.error);
        co_return MountOutcome {};
    }
    // The automatic mounts go through every saved mount: one saved for another rclone is not ours.
    const QString owner = textOf(mount, Mount::rcloneInfo);
    const QString selected = ConnectionController::instance().selectedMountOwner();
    // A mount saved without an owner passes. This comes before the request's own error, so a mount
    // of another connection is reported as such and not for its values.
    if (!owner.isEmpty() && !ConnectionController::instance().ownsMount(owner)) {
        refuseMount(ref,
                    u"The mount "_s + describeMount(mount) + u" belongs to the connection "_s + owner + u", not to "_s
                        + selected + u": it is not mounted"_s);
        co_return MountOutcome {};
    }
    if (!request.error.isEmpty()) {
        refuseMount(ref, request.error + u"; "_s + describeMount(mount) + u" is not mounted"_s);
        co_return MountOutcome {};
    }
    if (!ConnectionController::instance().isWindows()) {
        // Checked right before sending, and for connections that are not on Windows only. This is
        // the one refusal whose kind is handed on in the outcome; the others return a default one.
        const Refusal refusal = co_await mounttarget::mountPointRefusal(request.mountPoint);
        if (refusal != Refusal::none) {
            const QString why = refusal == Refusal::notEmpty ? u"it is not empty"_s
                : refusal == Refusal::notFolder              ? u"it is not a folder"_s
                                                             : u"it cannot be read"_s;
            refuseMount(ref,
                        u"The mount folder "_s + request.mountPoint + u" of "_s + describeMount(mount)
                            + u" is refused: "_s + why + u"; it is not mounted"_s);
            co_return MountOutcome { false, refusal };
        }
    }
    // Relies on the names of the last fetch by MountController. These flags do not stop the mount;
    // they are only reported.
    request.notApplied += notAppliedGlobalFlags(request.config, MountController::instance().globalOptionNames());
    if (!request.notApplied.isEmpty()) {
        const QString warning
            = u"Mount "_s + describeMount(mount) + u": not applied: "_s + request.notApplied.join(u"; "_s);
        appLogWarning(warning);
        // Logged as a success because the mount goes ahead without these flags.
        addAPICallLog(ref, u"WARNING"_s, u"Mount"_s, OperationStatus::success, warning);
    }

    bool mounted = false;
    MountUi *ui = MountUi::installed();
    if (showLoading && ui) {
        // The lambda keeps its own copies and passes them by value, so the started coroutine does
        // not depend on the lambda or on this function's variables.
        std::function<QCoro::Task<bool>()> send = [request, ref] { return sendMount(request, ref); };
        mounted = co_await ui->withProgress(std::move(send));
    } else {
        mounted = co_await sendMount(request, ref);
    }
    // Runs after a failed request too, so that the interface shows the real state either way.
    scheduleRefresh();
    // A request that rclone turned down also carries Refusal::none: the kind of refusal speaks of
    // the folder only.
    co_return MountOutcome { mounted, Refusal::none };
}

QCoro::Task<bool> unmountRemote(QString mountPoint, ViewRef ref)
{
    // Without a mount point no request is sent and no refresh is scheduled.
    if (mountPoint.isEmpty())
        co_return false;
    const bool unmounted = co_await API::unmount(mountPoint, ref);
    scheduleRefresh();
    co_return unmounted;
}

QCoro::Task<bool> unmountAllRemotes(ViewRef ref)
{
    const bool unmounted = co_await API::unmountAllActiveMounts(ref);
    scheduleRefresh();
    co_return unmounted;
}

// Returns the saved mounts of the selected connection with their status as rclone reports it. It
// first takes back every "mounted" status, then sets it again where an active mount is found, so a
// mount that ended unnoticed does not stay marked.
QCoro::Task<QList<Mount>> configuredMounts()
{
    QList<MountPoint> active = co_await API::fetchMountList();
    QList<Mount> all = co_await Mount::getAll();
    // Covers all saved mounts, also those of other connections, which the next step leaves out of
    // the result.
    for (Mount &mount : all) {
        if (mount.get(Mount::status) == kMounted) {
            mount.set(Mount::status, kUnmounted);
            mount.setNull(Mount::lastError);
            Mount::updateStatus(mount.get(Mount::id, -1), kUnmounted);
        }
    }
    QList<Mount> kept;
    for (const Mount &mount : std::as_const(all)) {
        if (ConnectionController::instance().ownsMount(mount.get(Mount::rcloneInfo).value_or(QString())))
            kept.append(mount);
    }
    // Done once up front, because the comparison with rclone's own text further down needs both
    // sides without their brace groups.
    for (MountPoint &entry : active)
        entry.fs = stripBraceGroups(entry.fs);

    // rclone lists some file systems under a text of its own (an alias as the folder it stands for); for
    // a saved mount whose mount point is in use, rclone is asked for that text.
    QHash<QString, QString> rcloneTexts;
    for (Mount &mount : kept) {
        bool mounted = false;
        // The cheap comparison by text comes first; only a mount it does not find costs a request
        // to rclone.
        for (const MountPoint &entry : std::as_const(active)) {
            if (matchesActiveMount(mount, entry)) {
                mounted = true;
                break;
            }
        }
        for (qsizetype i = 0; !mounted && i < active.size(); ++i) {
            // Another mount point cannot be this mount, so rclone is not asked about it.
            if (active.at(i).mountPoint != textOf(mount, Mount::mountPoint))
                continue;
            const QString fs = requestFs(mount);
            // Each text is asked for once per call. A failed answer is kept as an empty text too,
            // so it is not asked for again.
            if (!rcloneTexts.contains(fs))
                rcloneTexts.insert(fs, stripBraceGroups(co_await rcloneFsText(fs)));
            const QString text = rcloneTexts.value(fs);
            // An empty text means rclone could not tell. Otherwise a saved "media:" that rclone
            // resolves to "/srv/media" matches an active entry listed under that folder.
            mounted = !text.isEmpty() && text == active.at(i).fs;
        }
        if (mounted) {
            mount.set(Mount::status, kMounted);
            mount.setNull(Mount::lastError);
            Mount::updateStatus(mount.get(Mount::id, -1), kMounted);
        }
    }
    co_return kept;
}

void refreshLocalTabs()
{
    // Without an installed interface this does nothing.
    if (MountUi *ui = MountUi::installed())
        ui->refreshLocalTabs();
}

QString detectHomeDir()
{
#ifdef Q_OS_WIN
    const bool windows = true;
#else
    const bool windows = false;
#endif
    // Goes by the system this program was built for and its own environment, not by the
    // connection's system as mountSavedRemote does.
    return mountdetail::detectHomeDir(QProcessEnvironment::systemEnvironment(), windows);
}
