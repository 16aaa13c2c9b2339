#pragma once

#include "db/DbResult.h"
#include "model/FileItem.h"
#include "model/RemoteItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ICloudPhotoCacheDb;

// The cached photo library as a read-only tree of virtual folders and files, answered from the photo
// cache alone (never the network):
//   ""                      the twelve root folders ("Shared Library" is served but not listed)
//   All Photos[/Y[/M[/D]]]  years, months, days (UTC calendar) and the photos of one day
//   Albums[/name]           the user albums and the photos of one (album names may hold "/")
//   <smart folder>          the photos of a smart folder ("Favorites", "Videos", ...)
// and the same below "Shared Library/" for the shared library. Every folder path it answers lists that
// folder when given back. Immutable; UI thread. The process-wide current adapter (current()) answers the
// explorer's listings and the job runner's walks.
class ICloudRemoteAdapter
{
public:
    ICloudRemoteAdapter(ICloudPhotoCacheDb &cache, RemoteItem remoteItem);

    static const QStringList &rootFolderNames();
    // The MIME type of a file name by its extension.
    static QString mimeTypeOf(const QString &fileName);

    const RemoteItem &remoteItem() const { return *m_remoteItem; }

    // The items of the folder; leading, trailing and doubled "/" change nothing, and a path outside the
    // tree lists nothing. A failure of the cache is answered as a failure.
    QCoro::Task<DbResult<QList<FileItem>>> listDirectory(QString path) const;

    // The slot every sign-in, session restore and remote-list load fills; empty without an iCloud sign-in.
    static std::shared_ptr<ICloudRemoteAdapter> current();
    static void setCurrent(std::shared_ptr<ICloudRemoteAdapter> adapter);

private:
    FileItem folderItem(const QString &name, const QString &path) const;
    QCoro::Task<DbResult<QList<FileItem>>> dateTree(QStringList rest, bool shared, QString base) const;
    QCoro::Task<DbResult<QList<FileItem>>> albums(QStringList rest, bool shared, QString base) const;
    QList<FileItem> rootFolders(const QString &prefix) const;

    ICloudPhotoCacheDb *m_cache;
    std::shared_ptr<const RemoteItem> m_remoteItem;
};
