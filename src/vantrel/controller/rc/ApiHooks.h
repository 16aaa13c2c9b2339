#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What the remote-control client asks of parts of the application that sit above it: the remote list,
// the iCloud Photos adapter, the comparison's progress. Filled at the wiring point (installSubsystemHooks)
// and emptied by reset(); an empty function gives the neutral answer noted beside it.
struct ApiHooks
{
    // FetchRemoteList::isDropboxBusiness; empty: false.
    static inline std::function<bool(const QString &remoteName)> isDropboxBusiness;
    // FetchRemoteList::getRemoteType; empty: nothing.
    static inline std::function<std::optional<QString>(const QString &remoteName)> getRemoteType;
    // FetchRemoteList::fetchAllRemoteDetails, awaited after a remote is created, updated or deleted;
    // empty: nothing to reload.
    static inline std::function<QCoro::Task<bool>()> fetchAllRemoteDetails;
    // ICloudRemoteAdapter::listDirectory of activeICloudAdapter; empty: no iCloud sign-in.
    static inline std::function<QCoro::Task<QList<FileItem>>(QString path)> iCloudListDirectory;

    static void reset()
    {
        isDropboxBusiness = {};
        getRemoteType = {};
        fetchAllRemoteDetails = {};
        iCloudListDirectory = {};
    }
};
