#pragma once

#include "util/ViewRef.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One file the user picked for an upload: its absolute path and the size the picker reported.
struct PickedFile
{
    QString path;
    std::optional<qint64> size;
};

// Where the file operations reach the screen and the iCloud Photos subsystem. Installed at the wiring
// points (the pickers in installGuiHooks(), the photo access by the iCloud subsystem); an empty hook
// answers "nothing": no files picked, no folder chosen, no photos service. UI thread only.
struct FileOperationHooks
{
    // The system's picker for several files, starting in the folder (empty: the picker's default).
    static inline std::function<QCoro::Task<QList<PickedFile>>(ViewRef ref, QString startFolder)> pickFiles;
    // The system's folder picker; empty when cancelled.
    static inline std::function<QCoro::Task<QString>(ViewRef ref)> pickFolder;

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
        pickFiles = {};
        pickFolder = {};
        iCloudPhotosReady = {};
        downloadICloudPhoto = {};
    }
};
