#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// What a thumbnail batch reports to the grid that started it.
struct ThumbnailBatchSink
{
    // Whether the grid is still shown; a batch whose grid is gone stops before its next downloads.
    std::function<bool()> shown;
    // Whether the grid already holds a thumbnail for the record (it is not downloaded again).
    std::function<bool(const QString &recordName)> known;
    // A thumbnail file for a record, found on disk or downloaded.
    std::function<void(const QString &recordName, const QString &file)> found;
};

// Fetches the thumbnails of the photos of one grid listing: those on disk first, then the others'
// addresses from the photo service in lookups of 50 (the photos' assets come from the photo cache),
// downloaded 6 at a time into the thumbnail cache, which is trimmed afterwards. Entries without an ID
// are skipped. Ends quietly on every failure (a missing sign-in, an asset the cache lacks, a lookup or a
// download that fails): the grid keeps its placeholders. Several batches may run side by side.
QCoro::Task<> loadThumbnailsBatch(QList<FileItem> entries, ThumbnailBatchSink sink);

namespace thumbnailbatch {
constexpr int lookupChunk = 50;
constexpr int downloadGroup = 6;
} // namespace thumbnailbatch
