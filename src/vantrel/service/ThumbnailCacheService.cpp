/*
 * Keeps downloaded thumbnails as files in one folder and trims that folder by size. Lookup and
 * download build the same path from the record name, so a file that a download commits is found by
 * the next lookup. The folder is resolved on demand and remembered; when it can't be made, lookup,
 * download and pruning end early. Pruning ranks files by last access, which a lookup tries to
 * renew on a hit.
 */
#include "service/ThumbnailCacheService.h"

#include "lumafold/HttpClient.h"
#include "util/AppLog.h"
#include "util/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the first try as well, so at most three waits lie between tries.
constexpr int kAttempts = 4;
constexpr auto kDownloadTimeout = std::chrono::milliseconds(30000);

bool isRetryStatus(int status)
{
    return status == 429 || status == 503;
}

} // namespace

ThumbnailCacheService &ThumbnailCacheService::instance()
{
    static ThumbnailCacheService *service = new ThumbnailCacheService();
    return *service;
}

// Defined here, where HttpClient is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ThumbnailCacheService::ThumbnailCacheService() = default;
ThumbnailCacheService::~ThumbnailCacheService() = default;

lumafold::HttpClient &ThumbnailCacheService::client()
{
    if (!m_client) {
        // A plain GET: no cookies kept between downloads, statuses handed back as they come.
        m_client = std::make_unique<lumafold::HttpClient>(false);
        m_client->setTimeout(kDownloadTimeout);
    }
    return *m_client;
}

void ThumbnailCacheService::setCacheDir(const QString &folder)
{
    m_folderOverride = folder;
    // Forgetting the resolved folder makes the next cacheDir() choose again; otherwise the old one
    // would stay in use for as long as it exists.
    m_folder.clear();
}

QString ThumbnailCacheService::cacheDir()
{
    // Looks at the disk on each call, so a folder deleted while the program runs is made again
    // below.
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir())
        return m_folder;
    const QString folder = m_folderOverride.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/thumbnail_cache"_s
        : m_folderOverride;
    if (!QDir().mkpath(folder)) {
        appLogError(u"The thumbnail cache folder could not be made: "_s + folder);
        return {};
    }
    m_folder = folder;
    return m_folder;
}

QString ThumbnailCacheService::fileNameForRecord(const QString &recordName)
{
    QString name = recordName;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        // "AB/c+1=" becomes "AB_c_1_": no "/" survives, so the result stays a single path segment.
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || u == u'.';
        if (!kept)
            c = u'_';
    }
    return name;
}

std::optional<QString> ThumbnailCacheService::getCachedThumbnail(const QString &recordName)
{
    const QString folder = cacheDir();
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + u'/' + fileNameForRecord(recordName) + u".jpg"_s;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // The pruning goes by last access; file systems mounted with relatime or noatime would not record a
    // read, so a hit records it here.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
    return path;
}

// Both strings are taken by value, so the coroutine's frame owns them across its waits.
QCoro::Task<std::optional<QString>> ThumbnailCacheService::downloadAndCache(QString recordName, QString url)
{
    const QString folder = cacheDir();
    if (folder.isEmpty())
        co_return std::nullopt;
    const QString path = folder + u'/' + fileNameForRecord(recordName) + u".jpg"_s;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        lumafold::HttpRequest request;
        request.url = QUrl(url);
        const lumafold::HttpReply reply = co_await client().send(std::move(request));
        bool retry = false;
        if (!reply.answered) {
            retry = true;
        } else if (reply.status == 200) {
            // QSaveFile writes to a temporary file and renames it on commit, so a lookup never
            // meets a half-written thumbnail. A short write or failed commit leaves the final path
            // as it was and counts as a failed try.
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(reply.body) == reply.body.size() && file.commit())
                co_return path;
            retry = true;
        } else {
            retry = isRetryStatus(reply.status);
        }
        if (!retry || attempt == kAttempts - 1)
            co_return std::nullopt;
        // Waits 1000, 2000 and 4000 ms after attempts 0, 1 and 2; attempt 3 has already returned
        // above without waiting.
        co_await Clock::instance().sleep(qint64(1000) << attempt);
    }
    co_return std::nullopt;
}

qint64 ThumbnailCacheService::pruneFolder(const QString &folder, qint64 limit)
{
    struct Entry
    {
        QString path;
        qint64 size;
        QDateTime accessed;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        // The size of a link would be that of its target, which removing the link doesn't free.
        if (info.isSymLink() || !info.isFile())
            continue;
        entries.append({ info.filePath(), info.size(), info.lastRead() });
        total += info.size();
    }
    if (total <= limit)
        return total;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.accessed < b.accessed; });
    // With a limit of 100 and sizes 60, 50 and 40 from oldest to newest, removing the first brings
    // 150 down to 90 and the loop stops.
    for (const Entry &entry : std::as_const(entries)) {
        if (total <= limit)
            break;
        // A file another batch is writing or someone removed first: skip it and go on.
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
    return total;
}

QCoro::Task<> ThumbnailCacheService::pruneIfNeeded()
{
    const QString folder = cacheDir();
    if (folder.isEmpty())
        co_return;
    const qint64 limit = m_limit;
    // The worker gets its own copies of folder and limit, so a later change to the members can't
    // reach a running prune.
    QFuture<qint64> pruning = QtConcurrent::run([folder, limit] { return pruneFolder(folder, limit); });
    co_await pruning;
}
