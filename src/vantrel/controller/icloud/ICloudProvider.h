#pragma once

#include "lumafold/AppleEndpoints.h"
#include "lumafold/CloudKitClient.h"
#include "lumafold/PhotoModels.h"
#include "lumafold/PhotosService.h"
#include "model/FileItem.h"
#include "model/RemoteItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

class ICloudRemoteAdapter;
class SecureSharedPreferences;
namespace lumafold {
class ICloudAuth;
class PhotosService;
struct ICloudSession;
} // namespace lumafold

// The sync status the explorer and the remote panel show. A plain value.
struct ICloudSyncState
{
    bool isSyncing = false;
    // Assets stored so far by a running full sync (0 otherwise).
    qint64 syncedCount = 0;
    // The library's asset count for a progress bar; -1 when not known.
    qint64 totalCount = -1;
    std::optional<QString> message;

    bool operator==(const ICloudSyncState &) const = default;
};

// The signed-in iCloud photo library of this process and the cache kept in step with it: restores the
// sign-in from the secure storage ("icloud_session", and "icloud_password" only where the user chose to
// keep it), runs the incremental sync from the stored change token and the full resync, loads smart
// folders and the shared library on demand. The change token is stored only once a full pass has read
// every page, the album list and every album's members, so a sync cut short is completed by the next one;
// a change query that fails for any reason but a lost token keeps the cache. The syncs run one after the
// other.
//
// A lapsed sign-in (401, 421) is restored for the change query, the download addresses of copies and the
// thumbnail addresses alike, one restore at a time. Apple locks an account after repeated failed
// sign-ins, so the saved password is tried at most once every passwordSignInSpacingMs (on the Clock), and
// not at all once Apple refused it or asked for a code, until the user signs in again
// (allowPasswordSignIn()); the user is told through the global alert when that happens.
//
// Made on first use, never destroyed; UI thread only. syncStateChanged() follows every new sync state;
// syncProgressChanged() each step of the progress counter (a new page stored, a sync started), at which
// open views reload. Nothing here logs a password, token or cookie.
class ICloudProvider : public QObject
{
    Q_OBJECT

public:
    static ICloudProvider &instance();

    ICloudSyncState syncState() const { return m_syncState; }

    std::shared_ptr<lumafold::ICloudAuth> auth() const { return m_auth; }
    std::shared_ptr<lumafold::PhotosService> photosService() const { return m_service; }
    std::shared_ptr<ICloudRemoteAdapter> adapter() const { return m_adapter; }

    // Puts a signed-in client and its photo service in place, with a new current adapter (the sign-in
    // does this when it ends).
    void setSignedIn(std::shared_ptr<lumafold::ICloudAuth> auth, std::shared_ptr<lumafold::PhotosService> service);

    static constexpr qint64 passwordSignInSpacingMs = 5 * 60 * 1000;

    // True when a working photo service is in place afterwards.
    QCoro::Task<bool> restoreICloudSession();
    // The user signed in (the sign-in wizard): the saved password may be used again.
    QCoro::Task<> allowPasswordSignIn();
    // The download address of a photo and the thumbnail addresses of photos (by record name) from the
    // photo service in use, restoring a missing or lapsed sign-in first; a failure when none can be had.
    QCoro::Task<lumafold::ICloudResult<QString>> downloadUrl(lumafold::PhotoAsset asset);
    QCoro::Task<lumafold::ICloudResult<QHash<QString, QString>>> thumbnailUrls(QList<lumafold::PhotoAsset> assets);
    // True when the cache is up to date.
    QCoro::Task<bool> incrementalSyncICloudPhotos();
    // True when the whole library was read again.
    QCoro::Task<bool> resyncICloudPhotos();
    QCoro::Task<bool> loadSmartFolder(lumafold::SmartFolderType type);
    bool isLazySmartFolder(lumafold::SmartFolderType type) const;
    // progress(stored so far, total or -1).
    QCoro::Task<bool> loadSharedLibrary(std::function<void(qint64 stored, qint64 total)> progress);
    bool isSharedLibraryLoaded() const { return m_sharedLoaded; }

    // Apple's sign-in addresses for a domain ("com", "cn"); tests point them at fakes.
    using EndpointsFactory = std::function<std::optional<lumafold::AppleEndpoints>(const QString &domain)>;
    // Seen by tests: Apple's sign-in addresses pointed at a fake on 127.0.0.1.
    void setEndpointsFactory(EndpointsFactory factory);
    // The sign-in addresses for a domain through that factory (Apple's own without one).
    std::optional<lumafold::AppleEndpoints> endpointsFor(const QString &domain) const;
    // Seen by tests: the waits between retries skipped, which last seconds each against the fake.
    // The waits between CloudKit retries; tests skip them.
    void setCloudKitWait(lumafold::CloudKitClient::Wait wait);

    lumafold::CloudKitClient::Wait cloudKitWait() const { return m_wait; }
    // Seen by tests: everything back to a fresh process's state (the current adapter emptied), between cases.
    void reset();

    // A sync of another owner (the sign-in's first sync) stored a page: open views reload.
    void notePageStored() { raiseProgress(); }
    // A full pass read every page and the albums, but the service named no change token: nothing can
    // be asked for changes, and reading everything again would change nothing either.
    void noteCompletePassWithoutToken() { m_completeWithoutToken = true; }

Q_SIGNALS:
    void syncStateChanged();
    void syncProgressChanged(qint64 progress);
    void syncEnded();
    void restoreEnded();

private:
    ICloudProvider() = default;

    QCoro::Task<> waitForTurn();
    void endTurn();

    QCoro::Task<bool> restore();
    QCoro::Task<bool> restoreOnce();
    QCoro::Task<bool> signInWithPassword(SecureSharedPreferences *secure, lumafold::ICloudSession session,
                                         lumafold::AppleEndpoints endpoints);
    // After the failed service answered that the sign-in lapsed: true when another service is in place,
    // one restored since or restored now.
    QCoro::Task<bool> renewAfterLapse(const lumafold::PhotosService *failed);
    QCoro::Task<bool> loadShared(std::shared_ptr<const std::function<void(qint64, qint64)>> progress);
    QCoro::Task<bool> resync();
    QCoro::Task<lumafold::ICloudResult<lumafold::IncrementalSyncResult>>
    fetchChanges(std::shared_ptr<lumafold::PhotosService> service, QString token);
    QCoro::Task<std::shared_ptr<lumafold::PhotosService>> serviceOrRestore();
    bool buildSignedIn(std::shared_ptr<lumafold::ICloudAuth> auth, const QString &ckdatabasews);
    QCoro::Task<bool> storeSession(SecureSharedPreferences *secure, const lumafold::ICloudAuth &auth);
    void setSyncState(ICloudSyncState state);
    void raiseProgress();
    bool fail(const QString &error);

    ICloudSyncState m_syncState;
    qint64 m_progress = 0;
    std::shared_ptr<lumafold::ICloudAuth> m_auth;
    std::shared_ptr<lumafold::PhotosService> m_service;
    std::shared_ptr<ICloudRemoteAdapter> m_adapter;
    std::set<lumafold::SmartFolderType> m_loadedSmartFolders;
    bool m_sharedLoaded = false;
    bool m_syncRunning = false;
    bool m_completeWithoutToken = false;
    bool m_restoreRunning = false;
    bool m_restoreResult = false;
    std::optional<QDateTime> m_lastPasswordSignIn;
    EndpointsFactory m_endpoints;
    lumafold::CloudKitClient::Wait m_wait;
};

namespace icloud {

// The current adapter's listing for the remote-control client's listing hook: an empty list without an
// iCloud sign-in or when the cache fails (the failure goes to the application log).
QCoro::Task<QList<FileItem>> listCurrentAdapter(QString path);

// The remote list brought the iCloud Photos remote: makes it the current adapter unless one is current.
void adoptRemoteItem(const RemoteItem &item);

} // namespace icloud
