#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What the remote-control client asks of parts of the application that sit above it: the remote list,
// the iCloud Photos adapter, the comparison's progress. Each owner installs its
// function when it starts; an empty function gives the neutral answer noted beside it.
struct ApiHooks
{
    // FetchRemoteList::isDropboxBusiness; empty: false.
    std::function<bool(const QString &remoteName)> isDropboxBusiness;
    // FetchRemoteList::getRemoteType; empty: nothing.
    std::function<std::optional<QString>(const QString &remoteName)> getRemoteType;
    // FetchRemoteList::fetchAllRemoteDetails, awaited after a remote is created, updated or deleted;
    // empty: nothing to reload.
    std::function<QCoro::Task<bool>()> fetchAllRemoteDetails;
    // ICloudRemoteAdapter::listDirectory of activeICloudAdapter; empty: no iCloud sign-in.
    std::function<QCoro::Task<QList<FileItem>>(QString path)> iCloudListDirectory;
    // CompareRetrievingNotifier::addFileCount for the view given to API::getTotalSize; empty: dropped.
    std::function<void(QObject *view, qint64 count)> addCompareFileCount;

    static ApiHooks &instance();
};
