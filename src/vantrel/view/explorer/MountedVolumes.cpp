/*
 * Finds the volumes in the watched folder and works out how they differ from the roots the local
 * disk tab already has. startWatching() turns folder events into changed(), which carries no data;
 * update() then lists the folder itself and compares it with the roots it is given. Volumes are
 * matched by exact path, so listing and comparing must use the same rootPathPrefix().
 */
#include "view/explorer/MountedVolumes.h"

#include "platform/SmbMountFinder.h"
#include "util/AppLog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDebounceMs = 1000;

QString &folderSetting()
{
    // Shared by the whole process. A watch that already runs stays on its old folder, so a change
    // belongs before startWatching().
    static QString folder = u"/Volumes"_s;
    return folder;
}

// "Volumes/" for the real folder: the roots' paths are below "/".
QString rootPathPrefix()
{
    // cleanPath() drops a trailing slash, so "/Volumes" and "/Volumes/" both give "Volumes/".
    QString prefix = QDir::cleanPath(folderSetting());
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    return prefix + u'/';
}

// The arguments are taken by value because they must last while the coroutine waits for the
// lookup.
QCoro::Task<RemoteItem> rootForVolume(QString path, QString name)
{
    QString displayName = name;
    std::optional<QVariantMap> options;
    const SmbMountsResult found = co_await smbmounts::findByLocalPath(u"/"_s + path);
    if (!found.mounts.isEmpty()) {
        const SmbMount &mount = found.mounts.first();
        // A blank share name keeps the folder's name as the label, but the mount details are still
        // stored.
        if (!mount.remote.trimmed().isEmpty())
            displayName = mount.remote.trimmed();
        options = QVariantMap { { u"smbRemotePath"_s, mount.remote },
                                { u"smbLocalPath"_s, mount.local },
                                { u"smbMountedBy"_s, mount.mountedBy } };
    }
    RemoteItem item(u"/"_s, u"local"_s);
    item.isLocal = true;
    item.path = path;
    item.displayName = displayName;
    item.options = options;
    co_return item;
}

} // namespace

MountedVolumes::MountedVolumes(QObject *parent)
    : QObject(parent)
{
}

void MountedVolumes::setVolumesFolder(const QString &folder)
{
    folderSetting() = folder.isEmpty() ? u"/Volumes"_s : folder;
}

QList<std::pair<QString, QString>> MountedVolumes::listMountedVolumes()
{
    QList<std::pair<QString, QString>> volumes;
    const QDir folder(folderSetting());
    if (!folder.exists())
        return volumes;
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // The canonical path is empty when the entry no longer exists, for example after an
        // unmount since the listing.
        if (entry.isSymLink() || entry.canonicalFilePath() == u"/"_s || entry.canonicalFilePath().isEmpty())
            continue;
        volumes.append({ rootPathPrefix() + entry.fileName(), entry.fileName() });
    }
    return volumes;
}

void MountedVolumes::startWatching()
{
    if (m_watcher || !QFileInfo(folderSetting()).isDir())
        return;
    m_watcher = new QFileSystemWatcher(this);
    // Resetting the pointer lets a later call try again, as the check at the top takes a set
    // m_watcher for a running watch.
    if (!m_watcher->addPath(folderSetting())) {
        appLogError(u"Failed to watch /Volumes: "_s + folderSetting() + u" cannot be watched"_s);
        delete m_watcher;
        m_watcher = nullptr;
        return;
    }
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &MountedVolumes::changed);
    // Starting a running timer restarts it: events at 0, 400 and 900 ms give one changed() at
    // about 1900 ms.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_debounce, qOverload<>(&QTimer::start));
}

QCoro::Task<std::optional<MountedVolumes::Change>> MountedVolumes::update(QList<RemoteItem> known)
{
    // An overlapping call gets no value, which differs from an empty Change: that one means
    // nothing differs.
    if (m_updating)
        co_return std::nullopt;
    m_updating = true;
    const QList<std::pair<QString, QString>> current = listMountedVolumes();
    const QString prefix = rootPathPrefix();
    QStringList knownPaths;
    Change change;
    for (const RemoteItem &item : known) {
        // Other roots, such as "/" opened on "Users/ann", fall outside the prefix and are never
        // reported as removed.
        if (item.isLocal && item.remoteName == u"/"_s && item.path.startsWith(prefix)) {
            knownPaths.append(item.path);
            const bool stillThere = std::any_of(current.cbegin(), current.cend(),
                                                [&item](const auto &volume) { return volume.first == item.path; });
            if (!stillThere)
                change.removed.append(item);
        }
    }
    // The object may be destroyed during a lookup, so it is checked after each wait, before
    // m_updating is touched again.
    QPointer<MountedVolumes> self(this);
    for (const auto &[path, name] : current) {
        if (knownPaths.contains(path))
            continue;
        RemoteItem root = co_await rootForVolume(path, name);
        if (!self)
            co_return std::nullopt;
        change.added.append(std::move(root));
    }
    m_updating = false;
    co_return change;
}
