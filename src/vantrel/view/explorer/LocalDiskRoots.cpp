/*
 * Builds the root items of the local disk tab from what the selected connection says about its
 * system. localRootItems() drives the rest: it settles the operating system, takes the Windows,
 * macOS or Linux branch and leaves the items themselves to the small builders. A whole-disk root
 * is told apart only by a marker option, which wholeDiskRoot() sets and isWholeDisk() reads back.
 * Home and cloud folders come from this machine, so they are added only when the connection is
 * internal, that is, when rclone sees the same disk.
 */
#include "view/explorer/LocalDiskRoots.h"

#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "model/GetVersionResult.h"
#include "platform/WindowsDrive.h"
#include "util/AppLog.h"
#include "util/RemotePath.h"

#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace localdisk {

namespace {

// The system the selected rclone reported; an external connection that was not probed yet is asked.
QCoro::Task<QString> selectedOs()
{
    // Copied, so that the probe below asks the connection that was selected at the start, whatever
    // is selected while the coroutine waits.
    const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection();
    if (!selected)
        co_return QString();
    if (!selected->os().isEmpty())
        co_return selected->os();
    // A failed probe gives an empty system, which localRootItems() logs as unsupported.
    const GetVersionResult probe = co_await API::getVersion(*selected);
    co_return probe.connected() ? ConnectionInfo::normalisedOs(probe.os) : QString();
}

bool isInternal()
{
    const std::optional<ConnectionInfo> &selected = ConnectionController::instance().selectedConnection();
    return selected && selected->isInternal;
}

QString loginName()
{
    // getpwuid() gives null when the user has no entry and otherwise points to storage that a
    // later call may overwrite, so the name is copied at once.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

} // namespace

RemoteItem localRoot(const QString &name, const QString &path)
{
    RemoteItem item(name, u"local"_s);
    item.isLocal = true;
    item.path = path;
    return item;
}

namespace {

const QString &wholeDiskOption()
{
    // One key for the writer and the reader of the marker, so the two cannot drift apart.
    static const QString key = u"_wholeDisk"_s;
    return key;
}

// A root that stands for the whole file system or drive and only opens on its path.
RemoteItem wholeDiskRoot(const QString &name, const QString &opensOn)
{
    RemoteItem item = localRoot(name, opensOn);
    item.options = QVariantMap { { wholeDiskOption(), true } };
    return item;
}

} // namespace

RemoteItem fileSystemRoot(const QString &homePath)
{
    return wholeDiskRoot(u"/"_s, removeLeadingSlash(homePath));
}

bool isWholeDisk(const RemoteItem &root)
{
    return root.isLocal && root.getOption(wholeDiskOption()).toBool();
}

QString rootFolderPath(const RemoteItem &root)
{
    // "C:/" opened on "Users/ann" gives an empty path, since its item stands for the drive; a
    // plain local root with that path gives "Users/ann".
    return isWholeDisk(root) ? QString() : root.path;
}

QList<RemoteItem> windowsDriveRoots(const QStringList &driveLetters, const QString &homeDrive, const QString &homePath)
{
    QList<RemoteItem> roots;
    for (const QString &letter : driveLetters) {
        // With homeDrive "C:" and homePath "Users/ann", the letters "C:" and "D:" give "C:/"
        // opened on "Users/ann" and "D:/" opened on its top. An empty homePath makes no drive the
        // home drive.
        const bool home = !homePath.isEmpty() && letter.compare(homeDrive, Qt::CaseInsensitive) == 0;
        roots << wholeDiskRoot(letter + u'/', home ? homePath : QString());
    }
    return roots;
}

void addCloudRoots(QList<RemoteItem> &roots, const QList<CloudFolder> &folders)
{
    static const QHash<CloudFolderType, QString> remoteTypes = { { CloudFolderType::googleDrive, u"drive"_s },
                                                                 { CloudFolderType::dropbox, u"dropbox"_s },
                                                                 { CloudFolderType::oneDrive, u"onedrive"_s },
                                                                 { CloudFolderType::iCloud, u"iclouddrive"_s } };
    for (const CloudFolder &folder : folders) {
        for (qsizetype j = 0; j < folder.paths.size(); ++j) {
            const QString path = convertToPosixPath(folder.paths.at(j));
            // Too short for a drive root and a folder below it.
            if (path.size() <= 3)
                continue;
            const QString name = path.left(3);
            const QString rest = path.mid(3);
            // value() gives an empty optional past the end of the list, so a path without a name
            // of its own takes the label of its service.
            const QString display = folder.displayNames.value(j).value_or(cloudFolderLabel(folder.type));
            // The later entry wins: a path listed twice ends up once, at the end, with the last
            // name and type.
            roots.removeIf(
                [&](const RemoteItem &item) { return item.isLocal && item.remoteName == name && item.path == rest; });
            RemoteItem item = localRoot(name, rest);
            item.displayName = display;
            item.options = QVariantMap { { u"_isLocalCloudFolder"_s, true },
                                         { u"_localCloudRemoteType"_s, remoteTypes.value(folder.type) } };
            roots << item;
        }
    }
}

bool rebuildsOnRefresh()
{
    // A missing connection counts as Windows here, as it does in localRootItems().
    const ConnectionController &connections = ConnectionController::instance();
    return !connections.selectedConnection() || connections.isWindows();
}

QCoro::Task<std::optional<QList<RemoteItem>>> localRootItems()
{
    // Tells a missing connection from a failed probe: both leave the system empty, but only the
    // first gets drive roots.
    const bool hasConnection = ConnectionController::instance().selectedConnection().has_value();
    const QString os = co_await selectedOs();
    const bool internal = isInternal();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!hasConnection || os == u"windows"_s) {
        QString homeDrive = u"C:/"_s;
        QString homePath;
        const QString profile = environment.value(u"UserProfile"_s, environment.value(u"USERPROFILE"_s));
        // "C:\Users\ann" splits into the drive "C:" and the folder "Users/ann". Three characters
        // or fewer name no folder below a drive, so homePath stays empty and homeDrive is then
        // ignored.
        if (internal && profile.size() > 3) {
            homeDrive = profile.left(1) + u':';
            homePath = convertToPosixPath(profile.mid(3));
        }
        const QList<WindowsDrive> drives = co_await WindowsDrive::getDrives(internal);
        QStringList letters;
        for (const WindowsDrive &drive : drives)
            letters << drive.driveLetter;
        QList<RemoteItem> roots = windowsDriveRoots(letters, homeDrive, homePath);
        if (internal)
            addCloudRoots(roots, getLocalCloudFolders());
        co_return roots;
    }
    if (os == u"macos"_s) {
        // The login "ann" opens "/" on "Users/ann"; an external connection or a failed lookup
        // leaves it at the top.
        const QString login = internal ? loginName() : QString();
        QList<RemoteItem> roots { fileSystemRoot(login.isEmpty() ? QString() : u"Users/"_s + login) };
        if (internal)
            addCloudRoots(roots, getLocalCloudFolders());
        co_return roots;
    }
    if (os == u"linux"_s)
        co_return QList<RemoteItem> { fileSystemRoot(internal ? environment.value(u"HOME"_s) : QString()) };
    // Known systems without the tab give no list at all, rather than an empty one, and log no
    // error.
    if (os == u"android"_s || os == u"ios"_s)
        co_return std::nullopt;
    appLogError(u"Unsupported OS for local disk tab: "_s + os);
    co_return std::nullopt;
}

} // namespace localdisk
