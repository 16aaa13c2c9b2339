#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace lumafold {
class HttpClient;
}

// The photo thumbnails of the iCloud Photos grid on disk: the folder "thumbnail_cache" in the
// application's data folder, one file per photo named after its record name with ".jpg", holding the
// downloaded bytes as they came. Thumbnails on disk are reused across views and runs; the folder is
// trimmed back to its limit (200 MiB) after a batch, least recently used files first.
//
// Process-wide, made on first use, never destroyed; UI thread only. Downloads wait with the Clock
// between tries, so tests move time by hand.
class ThumbnailCacheService
{
public:
    static constexpr qint64 defaultLimitBytes = 209715200; // 200 MiB

    static ThumbnailCacheService &instance();

    // The cached file of the record, or none.
    std::optional<QString> getCachedThumbnail(const QString &recordName);
    // Fetches the thumbnail address with a plain GET and stores its body; the written file, or none when
    // the download failed. 429, 503 and failed requests are tried again after 1, 2 and 4 s; any other
    // status gives up at once.
    QCoro::Task<std::optional<QString>> downloadAndCache(QString recordName, QString url);
    // Trims the cache folder to the limit, oldest access first; never fails to its caller. The listing
    // and deleting run on a worker thread.
    QCoro::Task<> pruneIfNeeded();

    // The cache folder, made (with missing parents) at first use; empty when it cannot be made.
    QString cacheDir();
    // The record name with every character but ASCII letters, digits, "_", "-" and "." replaced by "_".
    static QString fileNameForRecord(const QString &recordName);

    // Seen by tests: the cache in the case's temporary folder, with a limit small enough to reach.
    // For tests: another folder (empty: the default one again) and another limit.
    void setCacheDir(const QString &folder);
    void setLimitBytes(qint64 limit) { m_limit = limit; }

    // Trims folder to at most limit bytes of plain files, oldest access first; the bytes left. Plain
    // function so that the worker thread touches nothing shared.
    static qint64 pruneFolder(const QString &folder, qint64 limit);

private:
    ThumbnailCacheService();
    ~ThumbnailCacheService();

    lumafold::HttpClient &client();

    QString m_folder;
    QString m_folderOverride;
    qint64 m_limit = defaultLimitBytes;
    std::unique_ptr<lumafold::HttpClient> m_client;
};
