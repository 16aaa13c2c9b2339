// Folder listing: operations/list with retries, the short-lived listing cache, and decoding off the UI
// thread so that large folders do not stall the interface. The requests wait asynchronously on the
// network thread: a listing has no time-out, and listings stuck on a silent server must not hold back
// others.
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/ListingDecoder.h"
#include "model/RemoteItem.h"
#include "util/AppLog.h"
#include "util/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;
using namespace api::detail;

namespace {

constexpr qint64 kCacheLifetimeMs = 3000;
constexpr qint64 kFirstRetryWaitMs = 1000;
constexpr qint64 kMaxRetryWaitMs = 5000;

struct CacheEntry
{
    QList<FileItem> items;
    QDateTime storedAt;

    bool isExpired() const { return storedAt.msecsTo(Clock::instance().now()) > kCacheLifetimeMs; }
};

QHash<QString, std::shared_ptr<const CacheEntry>> &fileItemCache()
{
    static QHash<QString, std::shared_ptr<const CacheEntry>> cache;
    return cache;
}

// Owns the removal timers of cache entries; lives as long as the cache.
QObject &cacheTimerContext()
{
    static QObject context;
    return context;
}

QString cacheKey(const FileItem &folder, bool dirsOnly, bool filesOnly, bool recurse)
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return folder.Remote.value_or(QString()) + u":"_s + folder.Path + u":"_s + flag(dirsOnly) + u":"_s + flag(filesOnly)
        + (recurse ? u":recursive"_s : QString());
}

void storeInCache(const QString &key, const QList<FileItem> &items)
{
    auto entry = std::make_shared<const CacheEntry>(CacheEntry { items, Clock::instance().now() });
    fileItemCache().insert(key, entry);
    std::weak_ptr<const CacheEntry> stored = entry;
    Clock::instance().singleShot(kCacheLifetimeMs, &cacheTimerContext(), [key, stored] {
        auto &cache = fileItemCache();
        const auto current = cache.constFind(key);
        // A newer answer stored meanwhile stays.
        if (current == cache.constEnd() || current->get() != stored.lock().get())
            return;
        // A large listing takes tens of milliseconds to free: when the cache held its last reference, a
        // worker frees it, not the UI thread.
        ApiRequest::decodingPool().start([entry = cache.take(key)]() mutable { entry.reset(); });
    });
}

QList<FileItem> filterByKind(QList<FileItem> items, bool dirsOnly, bool filesOnly)
{
    if (dirsOnly)
        items.removeIf([](const FileItem &item) { return !item.IsDir; });
    if (filesOnly)
        items.removeIf([](const FileItem &item) { return item.IsDir; });
    return items;
}

} // namespace

QJsonObject api::detail::_buildOptions(bool dirsOnly, bool filesOnly, bool showHash, std::optional<QString> hashType)
{
    QJsonObject options { { u"showOrigIDs"_s, true }, { u"showHash"_s, showHash } };
    if (dirsOnly)
        options.insert(u"dirsOnly"_s, true);
    if (filesOnly)
        options.insert(u"filesOnly"_s, true);
    if (showHash)
        options.insert(u"hashTypes"_s, QJsonArray { hashType.value_or(QString()) });
    return options;
}

void API::clearFileItemCache()
{
    fileItemCache().clear();
}

QCoro::Task<QList<FileItem>> API::fetchChildFileItems(FileItem folder, bool dirsOnly, ListingOptions options)
{
    ListingResult result = co_await fetchChildFileItemsResult(std::move(folder), dirsOnly, options);
    co_return std::move(result.items);
}

QCoro::Task<ListingResult> API::fetchChildFileItemsResult(FileItem folder, bool dirsOnly, ListingOptions options)
{
    ListingResult result;
    if (folder.remoteItem && folder.remoteItem->remoteType == u"lumafold"_s) {
        const auto &list = ApiHooks::iCloudListDirectory;
        if (!list) {
            result.error = u"No iCloud Photos sign-in"_s;
            co_return result;
        }
        // Its listing answers one folder at a time.
        if (options.recurse) {
            result.error = u"iCloud Photos lists one folder at a time"_s;
            co_return result;
        }
        result.items = filterByKind(co_await list(folder.Path), dirsOnly, options.filesOnly);
        result.ok = true;
        co_return result;
    }

    const QString key = cacheKey(folder, dirsOnly, options.filesOnly, options.recurse);
    if (options.useCache) {
        const auto cached = fileItemCache().value(key);
        if (cached && !cached->isExpired()) {
            result.items = cached->items;
            result.ok = true;
            co_return result;
        }
    }
    if (!folder.Remote) {
        result.error = u"The folder has no remote"_s;
        co_return result;
    }

    QJsonObject listOptions
        = _buildOptions(dirsOnly, options.filesOnly, options.hashType.has_value(), options.hashType);
    if (options.recurse)
        listOptions.insert(u"recurse"_s, true);
    const QJsonObject body { { u"fs"_s, prepareFs(*folder.Remote) },
                             { u"remote"_s, folder.Path },
                             { u"opt"_s, listOptions } };
    // The target is taken here: the network thread must not touch the selected connection.
    ApiCall call = ApiRequest::jsonCall(selectedTarget(), u"operations/list"_s, body);
    // A large folder may take rclone long to list; the listing waits as long as it needs.
    call.timed = false;

    qint64 waitMs = kFirstRetryWaitMs;
    for (int attempt = 1; attempt <= options.maxRetries; ++attempt) {
        // A folder of 100,000 entries is an answer of tens of megabytes: it is received on the network
        // thread and decoded by workers while it arrives, never on the UI thread. The request waits there
        // without holding a thread, so any number of listings may be in flight: one that a server never
        // answers holds back no other.
        auto decoder = std::make_shared<ListingDecoder>(folder);
        ApiCall sent = call;
        sent.bodySink = [decoder](const QByteArray &piece) { decoder->feed(piece); };
        const ApiResponse response = co_await ApiRequest::sendOffUiThread(std::move(sent));
        DecodedListing parsed;
        if (response.ok()) {
            decoder->end();
            for (QFuture<DecodedListing> slice : decoder->slices())
                co_await slice;
            QFuture<DecodedListing> assembling
                = QtConcurrent::run(&ApiRequest::decodingPool(), [decoder] { return decoder->assemble(); });
            co_await assembling;
            // Taken out of the future: the watcher that waited on it keeps its store until a later turn of
            // the event loop, and a store that ends up the last holder of a large listing frees it there, on
            // the UI thread, in one go.
            parsed = assembling.takeResult();
        }
        QString failure;
        if (!response.answered) {
            failure = response.errorText;
        } else if (response.statusCode != 200) {
            failure = u"Failed to load file items: "_s + QString::number(response.statusCode) + u", "_s + folder.Path;
        } else if (parsed.error.isEmpty()) {
            if (options.useCache)
                storeInCache(key, parsed.items);
            result.items = std::move(parsed.items);
            result.ok = true;
            co_return result;
        } else {
            failure = parsed.error;
        }
        if (options.logFailure)
            appLogError(u"fetchChildFileItems - An error occurred: "_s + failure);
        result.error = failure;
        if (attempt < options.maxRetries) {
            co_await Clock::instance().sleep(waitMs);
            waitMs = std::min(waitMs * 2, kMaxRetryWaitMs);
        } else if (options.logFailure) {
            addAPICallLog(ViewRef::mainPage(), u"ERROR"_s, u"File List"_s, OperationStatus::failed,
                          u"Failed to fetch file items after "_s + QString::number(options.maxRetries)
                              + u" attempts: "_s + folder.Remote.value_or(QString()) + u":"_s + folder.Path);
        }
    }
    co_return result;
}
