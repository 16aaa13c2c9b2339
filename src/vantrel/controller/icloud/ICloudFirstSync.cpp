/*
 * Fills the local photo cache from the personal iCloud library: asset pages first, then the albums
 * with their members, and last the sync token if nothing failed. The work runs in a coroutine that
 * shares one Pass with the ICloudFirstSync object, which starts it and reads the progress from it.
 * Because the coroutine holds the Pass itself, it can outlive the object: release() before
 * destruction lets it run on, otherwise the destructor asks it to stop.
 */
#include "controller/icloud/ICloudFirstSync.h"

#include "controller/icloud/ICloudProvider.h"
#include "db/ICloudPhotoCacheDb.h"
#include "util/AppLog.h"

#include "lumafold/CloudKitClient.h"
#include "lumafold/HttpClient.h"
#include "lumafold/ICloudAuth.h"
#include "lumafold/PhotosService.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

struct ICloudFirstSync::Pass
{
    std::shared_ptr<ICloudAuth> auth;
    std::shared_ptr<PhotosService> service;
    // Turns null when the object is destroyed, so a released pass that runs on emits nothing.
    QPointer<ICloudFirstSync> owner;
    bool stopped = false;
    bool released = false;
    bool done = false;
    qint64 synced = 0;
    // Stays -1 until the library's count or the stream gives a number.
    qint64 total = -1;
    QString error;

    void changed()
    {
        if (owner)
            Q_EMIT owner->progressChanged();
    }
};

namespace {

QCoro::Task<> firstSyncRun(std::shared_ptr<ICloudFirstSync::Pass> pass);

} // namespace

ICloudFirstSync::ICloudFirstSync(std::shared_ptr<ICloudAuth> auth, QObject *parent)
    : QObject(parent)
    , m_pass(std::make_shared<Pass>())
{
    m_pass->auth = std::move(auth);
    m_pass->owner = this;
}

ICloudFirstSync::~ICloudFirstSync()
{
    // A pass still at its pages ends at its next check of this flag; a released one keeps going.
    if (!m_pass->released)
        m_pass->stopped = true;
}

bool ICloudFirstSync::start()
{
    // Without a session or its endpoint there is nothing to ask: both signals are emitted before
    // start() returns false, so a listener must be connected before the call.
    const QString ck = m_pass->auth ? m_pass->auth->getSession().serviceEndpoints.value(u"ckdatabasews"_s) : QString();
    if (ck.isEmpty()) {
        m_pass->error = u"No CloudKit database endpoint available"_s;
        m_pass->done = true;
        Q_EMIT progressChanged();
        Q_EMIT done();
        return false;
    }
    auto client = std::make_shared<CloudKitClient>(ck, m_pass->auth->getSession(), m_pass->auth->httpClient());
    if (const CloudKitClient::Wait wait = ICloudProvider::instance().cloudKitWait())
        client->setWait(wait);
    m_pass->service = std::make_shared<PhotosService>(std::move(client));
    // The returned task is dropped, yet the coroutine runs on: its frame owns a copy of the shared
    // pointer, which keeps the Pass and its service alive.
    firstSyncRun(m_pass);
    return true;
}

void ICloudFirstSync::release()
{
    m_pass->released = true;
}

qint64 ICloudFirstSync::synced() const
{
    return m_pass->synced;
}

qint64 ICloudFirstSync::total() const
{
    return m_pass->total;
}

bool ICloudFirstSync::isDone() const
{
    return m_pass->done;
}

QString ICloudFirstSync::error() const
{
    return m_pass->error;
}

std::shared_ptr<PhotosService> ICloudFirstSync::service() const
{
    return m_pass->service;
}

namespace {

QCoro::Task<> firstSyncRun(std::shared_ptr<ICloudFirstSync::Pass> pass)
{
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();
    ICloudProvider &provider = ICloudProvider::instance();
    const std::shared_ptr<PhotosService> service = pass->service;

    const ICloudResult<qint64> count = co_await service->getAssetCount(LibraryType::personal);
    if (const qint64 *total = valueOf(count); total && !pass->stopped) {
        pass->total = *total;
        pass->changed();
    }
    // Held weakly so that the progress callback does not keep the Pass alive by itself.
    const std::weak_ptr<ICloudFirstSync::Pass> weak = pass;
    const std::unique_ptr<AssetStream> stream
        = service->fetchAllAssets(LibraryType::personal, [weak](qint64 soFar, qint64 total) {
              const auto alive = weak.lock();
              if (!alive || alive->stopped)
                  return;
              alive->synced = soFar;
              // A total of 0 or less leaves the earlier one: after a count of 1200, a call with
              // (200, 0) shows 200 of 1200.
              if (total > 0)
                  alive->total = total;
              alive->changed();
          });
    bool complete = true;
    for (;;) {
        if (pass->stopped)
            co_return;
        const std::optional<ICloudResult<QList<PhotoAsset>>> page = co_await stream->next();
        // Checked again because the object may have been destroyed during the wait; the page just
        // fetched is then not stored.
        if (pass->stopped)
            co_return;
        if (!page)
            break;
        if (const ICloudError *error = errorOf(*page)) {
            complete = false;
            if (!pass->stopped) {
                pass->error = error->toString();
                pass->done = true;
                pass->changed();
            }
            // Leaves only the page loop: the albums are still read, but complete is false, so no
            // token is stored.
            break;
        }
        if (const DbStatus stored = co_await cache.upsertAssets(*valueOf(*page), LibraryType::personal); !stored) {
            appLogError(u"iCloud first sync: a page could not be stored: "_s + stored.error());
            // Later pages are still fetched and cached; only the sync token is withheld.
            complete = false;
        }
        provider.notePageStored();
    }
    if (pass->stopped)
        co_return;

    const ICloudResult<QList<PhotoAlbum>> albums = co_await service->fetchAlbums();
    if (const QList<PhotoAlbum> *list = valueOf(albums)) {
        const DbStatus albumsStored = co_await cache.upsertAlbums(*list);
        if (!albumsStored)
            complete = false;
        // An album whose members cannot be read (or stored) is still skipped, but the pass is then not
        // complete: with the token stored, no later sync would ever ask for those members again.
        for (const PhotoAlbum &album : *list) {
            const ICloudResult<QStringList> members = co_await service->fetchAlbumAssetIds(album.recordName);
            if (const ICloudError *error = errorOf(members)) {
                appLogError(u"iCloud first sync: the members of an album could not be read: "_s + error->toString());
                complete = false;
                continue;
            }
            for (const QString &asset : *valueOf(members)) {
                const DbStatus added = co_await cache.addAssetAlbum(asset, album.recordName);
                if (!added)
                    complete = false;
            }
        }
    } else {
        complete = false;
    }
    // Only a pass that read everything may say where the next sync starts.
    if (complete) {
        if (const std::optional<QString> token = service->syncToken())
            co_await cache.setSyncToken(*token);
        else
            provider.noteCompletePassWithoutToken();
    }
    provider.notePageStored();
    // True also when the object still exists but was released.
    const bool background = !pass->owner || pass->released;
    qInfo().noquote() << u"iCloudSync: sync completed (background=%1)"_s.arg(background ? u"true"_s : u"false"_s);
    pass->done = true;
    if (pass->owner) {
        Q_EMIT pass->owner->progressChanged();
        Q_EMIT pass->owner->done();
    }
}

} // namespace
