#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// Where the file operations reach the photos of the iCloud Photos remote. Installed at core's wiring
// point (installSubsystemHooks()); an empty hook answers "nothing": no photos service. The pickers of uploads
// and downloads are CoreUi's. UI thread only.
struct FileOperationHooks
{
    // Whether the iCloud photos service can be used, restoring the signed-in session once when it is
    // not there yet.
    static inline std::function<QCoro::Task<bool>()> iCloudPhotosReady;
    // Downloads the photo of that record name (looked up in the photo cache, its address asked from
    // the photos service) to the local file; false when the photo is not cached, has no address or
    // the download failed. progress gets the bytes so far and the total (-1 when unknown).
    static inline std::function<QCoro::Task<bool>(QString recordName, QString targetPath,
                                                  std::function<void(qint64, qint64)> progress)>
        downloadICloudPhoto;

    static void reset()
    {
        iCloudPhotosReady = {};
        downloadICloudPhoto = {};
    }
};
