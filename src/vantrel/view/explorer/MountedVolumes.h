#pragma once

#include "model/RemoteItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QFileSystemWatcher;
class QTimer;

// The volumes mounted under /Volumes of a macOS machine, as roots of the local disk tab: one root "/"
// opened on "Volumes/<name>", named after its SMB share when it is one. The folder is watched; a burst of
// changes gives one changed() a second after the last.
class MountedVolumes : public QObject
{
    Q_OBJECT

public:
    struct Change
    {
        QList<RemoteItem> added;
        QList<RemoteItem> removed;
    };

    explicit MountedVolumes(QObject *parent = nullptr);

    // Seen by tests: the folder watched is the system's "/Volumes"; tests watch a temporary one instead.
    static void setVolumesFolder(const QString &folder);
    // The volumes now mounted as (path below "/", folder name): directories only, no symbolic links and
    // not the start-up disk's entry (which leads back to "/").
    static QList<std::pair<QString, QString>> listMountedVolumes();

    // Starts the watch once; nothing when the folder does not exist.
    void startWatching();
    // The volume roots to add and to remove against the tab's roots; none while another update runs.
    QCoro::Task<std::optional<Change>> update(QList<RemoteItem> known);

Q_SIGNALS:
    void changed();

private:
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_debounce = nullptr;
    bool m_updating = false;
};
