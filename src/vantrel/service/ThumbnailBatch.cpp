/*
 * Delivers thumbnails for a list of files to a sink, cached ones first and the others by download.
 * Uncached entries are matched to photo assets in the local database, the assets are exchanged for
 * addresses chunk by chunk, and the files are then fetched in small groups. The sink is asked
 * again whether it is still shown as the work goes on, because that can change during a wait.
 */
#include "service/ThumbnailBatch.h"

#include "controller/icloud/ICloudProvider.h"
#include "db/ICloudPhotoCacheDb.h"
#include "service/ThumbnailCacheService.h"

#include "lumafold/PhotosService.h"

#include <memory>
#include <vector>

// Both parameters are taken by value, so they live in the coroutine frame across all the waits.
QCoro::Task<> loadThumbnailsBatch(QList<FileItem> entries, ThumbnailBatchSink sink)
{
    ThumbnailCacheService &cache = ThumbnailCacheService::instance();
    ICloudProvider &provider = ICloudProvider::instance();
    // A session is needed before anything else: if it cannot be restored, the function ends
    // without looking in the cache.
    if (!provider.photosService()) {
        const bool restored = co_await provider.restoreICloudSession();
        if (!restored || !provider.photosService())
            co_return;
    }

    QList<FileItem> uncached;
    for (const FileItem &entry : std::as_const(entries)) {
        if (!entry.ID || entry.ID->isEmpty())
            continue;
        if (const auto file = cache.getCachedThumbnail(*entry.ID)) {
            if (sink.shown())
                sink.found(*entry.ID, *file);
        } else {
            uncached.append(entry);
        }
    }
    if (uncached.isEmpty())
        co_return;

    QList<lumafold::PhotoAsset> assets;
    for (const FileItem &entry : std::as_const(uncached)) {
        const DbResult<std::optional<lumafold::PhotoAsset>> asset
            = co_await ICloudPhotoCacheDb::instance().getAssetByRecordName(*entry.ID);
        // An entry that the database does not know, or cannot read, is passed over without ending
        // the batch.
        if (asset.ok() && asset.value())
            assets.append(*asset.value());
    }
    if (assets.isEmpty())
        co_return;

    for (qsizetype start = 0; start < assets.size(); start += thumbnailbatch::lookupChunk) {
        const QList<lumafold::PhotoAsset> chunk = assets.mid(start, thumbnailbatch::lookupChunk);
        // Through the provider: a sign-in that has lapsed since is restored for the lookup.
        const lumafold::ICloudResult<QHash<QString, QString>> urls = co_await provider.thumbnailUrls(chunk);
        const QHash<QString, QString> *byRecord = lumafold::valueOf(urls);
        // A failed lookup costs only this chunk; the next one is still tried.
        if (!byRecord)
            continue;
        // In the order of the assets, so that the grid fills from the top.
        QList<std::pair<QString, QString>> wanted;
        for (const lumafold::PhotoAsset &asset : chunk) {
            const auto url = byRecord->constFind(asset.recordName);
            if (url != byRecord->constEnd() && !sink.known(asset.recordName))
                wanted.append({ asset.recordName, *url });
        }
        for (qsizetype first = 0; first < wanted.size(); first += thumbnailbatch::downloadGroup) {
            // Checked before each group, so a hidden view stops the batch after the downloads
            // already begun. This return also skips the trimming at the end.
            if (!sink.shown())
                co_return;
            const auto group = wanted.mid(first, thumbnailbatch::downloadGroup);
            std::vector<QCoro::Task<std::optional<QString>>> running;
            running.reserve(group.size());
            // A QCoro task starts when it is created, so the downloads of a group overlap.
            for (const auto &[record, url] : group)
                running.push_back(cache.downloadAndCache(record, url));
            for (qsizetype i = 0; i < group.size(); ++i) {
                // Awaited in list order, so thumbnails are reported in that order even if a later
                // one finishes first.
                const std::optional<QString> file = co_await std::move(running[size_t(i)]);
                if (file && sink.shown())
                    sink.found(group[i].first, *file);
            }
        }
    }
    // Not awaited: the grid's busy mark goes now, the trimming runs on by itself.
    cache.pruneIfNeeded();
}
