/*
 * Works out where a mount can go and whether that place is usable. The Windows part is plain
 * string work: saved mounts and present drives reduce the alphabet to the free letters, and a
 * folder target is composed into one saved string and split back out of it. The Unix part joins a
 * base folder and a name, has folderState look at the result on this machine or through rclone,
 * turns that state into a refusal, and creates the folder when nothing refuses it. Nothing is
 * remembered between calls; the selected connection is read again at each look.
 */
#include "controller/mounts/MountTarget.h"

#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "model/FileItem.h"
#include "model/JobGroupType.h"
#include "util/AppLog.h"
#include "util/Redact.h"
#include "util/RemotePath.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace mounttarget {

namespace {

const QString kLocalDrive = u"local drive"_s;

QStringList letters()
{
    QStringList list;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        list.append(QString(QChar(letter)) + u":"_s);
    return list;
}

// The parent part of a "/"-separated path and its last part.
std::pair<QString, QString> splitLast(const QString &path)
{
    // Both "data" and "/data" give an empty parent, so the caller decides what that means:
    // readUnixTarget turns it into "/", readWindowsTarget leaves it empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return { QString(), path };
    return { path.left(slash), path.mid(slash + 1) };
}

} // namespace

QStringList driveLetters()
{
    return QStringList { autoDrive } + letters();
}

std::optional<QString> driveLetterOf(const QString &drive)
{
    // Only a three-character text loses its slash: "y:/" becomes "y:" and then "Y:", while
    // "Y:/data" keeps its length and fails the size test.
    QString text = drive.trimmed();
    if (text.size() == 3 && (text.at(2) == u'\\' || text.at(2) == u'/'))
        text.chop(1);
    if (text.size() != 2 || text.at(1) != u':')
        return std::nullopt;
    const QChar letter = text.at(0).toUpper();
    if (letter < u'A' || letter > u'Z')
        return std::nullopt;
    return QString(letter) + u':';
}

DriveLetters freeDriveLetters(const QList<Mount> &savedMounts, const QStringList &localDrives)
{
    DriveLetters result;
    QStringList candidates = letters();
    for (const Mount &mount : savedMounts) {
        const QString saved = mount.get(Mount::mountPoint).value_or(QString());
        // Only a letter itself: "D:/Users/me/gdrive" is a folder on a drive, not the drive.
        const std::optional<QString> point = saved.size() == 2 ? driveLetterOf(saved) : std::nullopt;
        if (!point)
            continue;
        candidates.removeOne(*point);
        // Two saved mounts may share a letter: the second removal finds nothing, and the later
        // record's name replaces the earlier one.
        result.driveStatus.insert(*point, mount.get(Mount::remoteName).value_or(QString()));
    }
    // Runs after the saved mounts because it reads the names they left: with "gdrive" saved on Y:
    // and Y: present, the status becomes "gdrive (mounted)". A letter with no name recorded is
    // reported as a local drive.
    for (const QString &listed : localDrives) {
        const std::optional<QString> letter = driveLetterOf(listed);
        if (!letter)
            continue;
        const QString &drive = *letter;
        candidates.removeOne(drive);
        const QString status = result.driveStatus.value(drive);
        result.driveStatus.insert(drive, status.isEmpty() ? kLocalDrive : status + u" (mounted)"_s);
    }
    candidates.sort();
    result.freeLetters = candidates;
    return result;
}

std::optional<QString> autoDriveLetter(const QStringList &freeLetters)
{
    if (freeLetters.isEmpty())
        return std::nullopt;
    // Depends on the ascending order freeDriveLetters leaves: with F:, G: and X: free this gives
    // X:.
    return freeLetters.last();
}

QString windowsFolderTarget(const QString &drive, const QString &folderPath, const QString &folderName)
{
    const QString letter = drive.left(1).toUpper();
    // Empty parts are dropped, so leading, doubled and trailing separators vanish. A name that
    // itself holds separators adds several folders, and with no parts at all the result is the
    // drive's root.
    QStringList parts;
    for (const QString &part : QString(folderPath).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        parts.append(part);
    for (const QString &part : QString(folderName).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        parts.append(part);
    return letter + u":/"_s + parts.join(u'/');
}

WindowsTargetFields readWindowsTarget(const QString &saved, const QStringList &driveLetterList,
                                      const QStringList &localDiskNames)
{
    WindowsTargetFields fields;
    if (saved == autoDrive || (saved.size() == 2 && saved.at(1) == u':')) {
        fields.selectedDrive = driveLetterList.contains(saved) ? saved : autoDrive;
        return fields;
    }
    static const QRegularExpression form(u"^([A-Za-z]):[/\\\\](.*)$"_s);
    const QRegularExpressionMatch match = form.match(saved);
    if (!match.hasMatch())
        return fields;
    QString rest = match.captured(2);
    rest.replace(u'\\', u'/');
    // Trailing slashes go first, or splitLast would find an empty name. "D:/" leaves nothing here
    // and falls back to the letter-mode defaults.
    while (rest.endsWith(u'/'))
        rest.chop(1);
    const auto [parent, name] = splitLast(rest);
    if (name.isEmpty())
        return fields;
    const QString letter = match.captured(1).toUpper();
    QString drive;
    // The match ignores case and an ending slash, but selectedDrive takes the list's own spelling.
    for (const QString &candidate : localDiskNames) {
        if (candidate.compare(letter + u":/"_s, Qt::CaseInsensitive) == 0
            || candidate.compare(letter + u":"_s, Qt::CaseInsensitive) == 0) {
            drive = candidate;
            break;
        }
    }
    if (drive.isEmpty())
        drive = localDiskNames.isEmpty() ? letter + u":"_s : localDiskNames.first();
    fields.letterMode = false;
    fields.selectedDrive = drive;
    // The expression consumed the separator after the colon: for "D:/Users/me/gdrive" the parent
    // is "Users/me", and its leading slash is put back.
    fields.folderPath = parent.isEmpty() || parent == u"."_s ? QString() : addLeadingSlash(parent);
    fields.folderName = name;
    return fields;
}

QString joinUnixTarget(const QString &baseFolder, const QString &folderName)
{
    if (folderName.startsWith(u'/'))
        return folderName;
    if (folderName.isEmpty())
        return baseFolder;
    if (baseFolder.isEmpty())
        return folderName;
    if (baseFolder.endsWith(u'/'))
        return baseFolder + folderName;
    return baseFolder + u"/"_s + folderName;
}

UnixTargetFields readUnixTarget(const QString &saved)
{
    QString path = saved;
    // The size test leaves a lone "/" standing, which then counts as no path, since the root has
    // no last part to name.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path == u"/"_s)
        return {};
    const auto [parent, name] = splitLast(path);
    return { parent.isEmpty() ? u"/"_s : parent, name };
}

// The texts are taken by value: a coroutine that is suspended in a request may outlive its
// caller's arguments.
QCoro::Task<FolderState> folderState(QString path, bool local, QString rootFs)
{
    if (local) {
        const QFileInfo info(path);
        // Follows symbolic links: a link to a folder is judged by that folder, and a link whose
        // target is missing counts as absent.
        if (!info.exists())
            co_return FolderState::absent;
        if (!info.isDir())
            co_return FolderState::notFolder;
        // Must come before the listing: entryList also returns an empty list for a folder it
        // cannot read, which would then pass as empty.
        if (!info.isReadable())
            co_return FolderState::failed;
        const QDir folder(path);
        // Hidden and System make dot files, sockets and broken links count, so a folder holding
        // just ".keep" is not empty.
        const QStringList entries
            = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        co_return entries.isEmpty() ? FolderState::empty : FolderState::notEmpty;
    }

    // Asked first whether it is there at all: a listing cannot tell an absent folder from a failure.
    // The path goes relative to the root: rclone finds a folder by its parent's listing, whose entries
    // carry no leading "/".
    QString remote = path;
    while (remote.startsWith(u'/'))
        remote.remove(0, 1);
    const QJsonObject body { { u"fs"_s, API::prepareFs(rootFs) }, { u"remote"_s, remote } };
    const ApiResponse response = co_await ApiRequest::post(API::selectedTarget(), u"operations/stat"_s, body);
    // Collects the reason for the log line at the end, whichever step fails; decodeObject is given
    // the same variable to report into.
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200)
        error = u"Status Code: "_s + QString::number(response.statusCode) + u", "_s + redactAnswer(response.body);
    if (response.ok()) {
        if (const std::optional<QJsonObject> answer = ApiRequest::decodeObject(response.body, &error)) {
            const QJsonValue item = answer->value(u"item"_s);
            // rclone answers a null item for a path that does not exist. A missing key is
            // undefined in Qt, not null, so it goes on to the next test and ends as failed instead
            // of absent.
            if (item.isNull())
                co_return FolderState::absent;
            if (!item.isObject()) {
                appLogError(u"Failed to read the mount folder "_s + path + u": no item in rclone's answer"_s);
                co_return FolderState::failed;
            }
            // A missing or non-boolean "IsDir" reads as false, so an unclear answer ends in a
            // refusal.
            if (!item.toObject().value(u"IsDir"_s).toBool()) {
                appLogError(u"The mount folder "_s + path + u" is not a folder"_s);
                co_return FolderState::notFolder;
            }
            FileItem folder;
            folder.IsDir = true;
            folder.Remote = rootFs;
            folder.Path = remote;
            ListingOptions options;
            options.maxRetries = 1;
            const ListingResult listing = co_await API::fetchChildFileItemsResult(folder, false, options);
            // Tested before the items, since a failed listing without items would otherwise look
            // like an empty folder.
            if (!listing.ok)
                co_return FolderState::failed;
            co_return listing.items.isEmpty() ? FolderState::empty : FolderState::notEmpty;
        }
    }
    appLogError(u"Failed to read the mount folder "_s + path + u": "_s + error);
    co_return FolderState::failed;
}

namespace {

bool selectedIsEmbedded()
{
    // With no connection selected this is false, so folderState goes through rclone and does not
    // read this machine's disk.
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    return selected && selected->isInternal;
}

UnixMountPoint::Refusal refusalOf(FolderState state)
{
    // A new FolderState value needs its own case here: without one it would reach the final
    // return, and the mount would be allowed.
    switch (state) {
    case FolderState::notEmpty:
        return UnixMountPoint::Refusal::notEmpty;
    case FolderState::notFolder:
        return UnixMountPoint::Refusal::notFolder;
    case FolderState::failed:
        return UnixMountPoint::Refusal::unreadable;
    case FolderState::absent:
    case FolderState::empty:
        break;
    }
    return UnixMountPoint::Refusal::none;
}

} // namespace

QCoro::Task<UnixMountPoint::Refusal> mountPointRefusal(QString mountPoint, QString rootFs)
{
    const FolderState state = co_await folderState(mountPoint, selectedIsEmbedded(), rootFs);
    co_return refusalOf(state);
}

QCoro::Task<UnixMountPoint> determineUnixMountPoint(QString baseFolder, QString folderName, ViewRef ref, QString rootFs)
{
    UnixMountPoint result;
    const QString path = joinUnixTarget(baseFolder, folderName);
    const FolderState state = co_await folderState(path, selectedIsEmbedded(), rootFs);
    result.refusal = refusalOf(state);
    if (result.refusal != UnixMountPoint::Refusal::none)
        co_return result;
    // Runs for an existing empty folder as well as for an absent one. A negative result means
    // failure, and mountPoint then stays unset.
    const qint64 created = co_await API::createDirectoryJob(rootFs, path, JobGroupType::newFolder, ref, false);
    if (created < 0) {
        result.refusal = UnixMountPoint::Refusal::notCreated;
        co_return result;
    }
    // Joining onto "/" makes a relative path absolute and leaves an absolute one as it is: "mnt/x"
    // becomes "/mnt/x".
    result.mountPoint = joinUnixTarget(u"/"_s, path);
    co_return result;
}

} // namespace mounttarget
