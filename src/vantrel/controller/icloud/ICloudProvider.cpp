/*
 * Keeps the local photo cache in step with the signed-in photo service and gets download and
 * thumbnail addresses from it. A request obtains the service through serviceOrRestore(); after a
 * lapse it goes through renewAfterLapse() and is asked once more. The incremental sync and the
 * resync take a turn and hold it to their end, while restores have a flag of their own, so a sync
 * can restore the sign-in during its turn. Coroutines work on a local copy of m_service, because
 * another coroutine may replace the member while they are suspended.
 */
#include "controller/icloud/ICloudProvider.h"

#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/state/AlertNotifier.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"

#include "lumafold/ICloudAuth.h"
#include "lumafold/ICloudSession.h"
#include "lumafold/PhotosService.h"

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;
using namespace lumafold;

namespace {

// These names address entries that outlive the process: changing one makes what was stored under
// the old name unreachable.
const QString kSessionKey = u"icloud_session"_s;
const QString kPasswordKey = u"icloud_password"_s;
// Set when Apple refused the saved password (or asked for a code) at an automatic sign-in; the sign-in
// wizard removes it. Kept in the secure storage so that a restart does not try the password again.
const QString kPasswordRefusedKey = u"icloud_password_refused"_s;
// The key under which a session's service endpoints hold the CloudKit address; without a value
// there no photo service is built.
const QString kCkDatabase = u"ckdatabasews"_s;
// Bounds a single wait, not the whole one: the waiting loops look at their flag again after 60
// seconds and go on waiting while it is set.
constexpr auto kTurnWait = std::chrono::seconds(60);

// Every smart folder is loaded when first opened; none with the library.
const std::set<SmartFolderType> &eagerSmartFolders()
{
    // isLazySmartFolder() and loadShared() read this set, resync() does not. A type added here
    // would count as not lazy from the start and have its members fetched with the shared library
    // alone.
    static const std::set<SmartFolderType> none;
    return none;
}

// Prefers the process-wide store when it is set. Callers check the result for null before using
// it.
QCoro::Task<SecureSharedPreferences *> secureStore()
{
    if (Global::securePreferences)
        co_return Global::securePreferences;
    co_return co_await SecureSharedPreferences::getInstance();
}

// Whether the photo service answered that the sign-in has lapsed (401, 421), not that a change token is
// gone (410).
template<typename T> bool isLapse(const ICloudResult<T> &result)
{
    // The kind alone is not enough, since a lost change token arrives as sessionExpired too: 421
    // gives true, 410 gives false, and a successful result gives false.
    const ICloudError *error = errorOf(result);
    return error && error->kind == ICloudErrorType::sessionExpired && error->statusCode != 410;
}

// Ends a sync's turn however its coroutine leaves.
struct TurnGuard
{
    // Make the guard only after waitForTurn() has returned; one made earlier would end another
    // sync's turn if its coroutine were destroyed while waiting.
    std::function<void()> end;
    ~TurnGuard()
    {
        // Calling an empty std::function throws, and an exception leaving a destructor ends the
        // program.
        if (end)
            end();
    }
};

} // namespace

ICloudProvider &ICloudProvider::instance()
{
    // The static is a plain pointer, so no destructor runs at process exit while suspended
    // coroutines may still refer to the object.
    static auto *provider = new ICloudProvider;
    return *provider;
}

void ICloudProvider::setEndpointsFactory(EndpointsFactory factory)
{
    m_endpoints = std::move(factory);
}

std::optional<AppleEndpoints> ICloudProvider::endpointsFor(const QString &domain) const
{
    // A factory's answer is final: when it has nothing for a domain, Apple's own addresses are not
    // tried instead.
    return m_endpoints ? m_endpoints(domain) : AppleEndpoints::forDomain(domain);
}

void ICloudProvider::setCloudKitWait(CloudKitClient::Wait wait)
{
    // Takes effect for clients that buildSignedIn() makes afterwards; the one in use keeps its
    // wait.
    m_wait = std::move(wait);
}

// Assigns the members directly, so neither state nor progress is signalled. The flags of a running
// sync or restore are left alone, so it belongs between passes, when neither is under way.
void ICloudProvider::reset()
{
    m_syncState = {};
    m_progress = 0;
    m_auth.reset();
    m_service.reset();
    m_adapter.reset();
    m_loadedSmartFolders.clear();
    m_sharedLoaded = false;
    m_completeWithoutToken = false;
    m_lastPasswordSignIn.reset();
    m_endpoints = {};
    m_wait = {};
    ICloudRemoteAdapter::setCurrent(nullptr);
}

void ICloudProvider::setSyncState(ICloudSyncState state)
{
    // An unchanged state emits nothing: activations that keep ending in the same missing-token
    // message signal it once.
    if (state == m_syncState)
        return;
    m_syncState = std::move(state);
    Q_EMIT syncStateChanged();
}

void ICloudProvider::raiseProgress()
{
    // The number counts steps, not assets. It goes up before the signal, so the first one carries
    // 1.
    Q_EMIT syncProgressChanged(++m_progress);
}

// Returns false so that a sync can publish the error and leave in one step with co_return
// fail(...).
bool ICloudProvider::fail(const QString &error)
{
    setSyncState({ false, 0, -1, u"Sync failed: "_s + error });
    return false;
}

// Several syncs may wake from the same syncEnded(). The first to resume takes the flag, the others
// find it set and wait again. Nothing is awaited between leaving the loop and setting the flag, so
// on the one UI thread two syncs cannot both take the turn.
QCoro::Task<> ICloudProvider::waitForTurn()
{
    while (m_syncRunning)
        co_await qCoro(this, &ICloudProvider::syncEnded, kTurnWait);
    m_syncRunning = true;
}

void ICloudProvider::endTurn()
{
    // The flag drops before the signal, since a woken waiter tests it and would otherwise go back
    // to waiting.
    m_syncRunning = false;
    Q_EMIT syncEnded();
}

// Calls still running on the previous service keep it alive through their own shared pointers, so
// it can be replaced at any moment.
void ICloudProvider::setSignedIn(std::shared_ptr<ICloudAuth> auth, std::shared_ptr<PhotosService> service)
{
    m_auth = std::move(auth);
    m_service = std::move(service);
    m_adapter = std::make_shared<ICloudRemoteAdapter>(ICloudPhotoCacheDb::instance(),
                                                      RemoteItem::createSynthetic(u"iCloud Photos"_s));
    ICloudRemoteAdapter::setCurrent(m_adapter);
}

bool ICloudProvider::buildSignedIn(std::shared_ptr<ICloudAuth> auth, const QString &ckdatabasews)
{
    // Without a CloudKit address nothing is built, and whatever sign-in was in place stays.
    if (ckdatabasews.isEmpty())
        return false;
    auto client = std::make_shared<CloudKitClient>(ckdatabasews, auth->getSession(), auth->httpClient());
    if (m_wait)
        client->setWait(m_wait);
    // The auth object is moved only here, after the client has taken the session and the HTTP
    // client from it.
    setSignedIn(std::move(auth), std::make_shared<PhotosService>(std::move(client)));
    return true;
}

// The sign-in is already in place in memory when this runs, so the callers do not turn a failed
// write into a failed sign-in.
QCoro::Task<bool> ICloudProvider::storeSession(SecureSharedPreferences *secure, const ICloudAuth &auth)
{
    // The sign-in service rotates cookies and tokens; the next start needs the new ones.
    const QString json = QString::fromUtf8(auth.getSession().toJson());
    const bool stored = co_await secure->setString(kSessionKey, json);
    if (!stored)
        appLogWarning(u"The refreshed iCloud session could not be stored"_s);
    co_return stored;
}

QCoro::Task<bool> ICloudProvider::restoreICloudSession()
{
    co_return co_await restore();
}

QCoro::Task<bool> ICloudProvider::restore()
{
    // One sign-in at a time: callers that come while one runs (thumbnail batches, a copy, a sync that all
    // met the same lapsed session) take its answer instead of signing in again each.
    if (m_restoreRunning) {
        // The wait also ends on its timeout, so the flag, not the wake-up, tells whether the
        // restore is over.
        while (m_restoreRunning)
            co_await qCoro(this, &ICloudProvider::restoreEnded, kTurnWait);
        co_return m_restoreResult;
    }
    m_restoreRunning = true;
    const bool restored = co_await restoreOnce();
    // Stored before the flag drops and the signal goes out, because the waiters read it as soon as
    // they resume.
    m_restoreResult = restored;
    m_restoreRunning = false;
    Q_EMIT restoreEnded();
    co_return restored;
}

// Tries the stored session first and the saved password second. Without a readable session neither
// is tried, as the password sign-in takes its Apple ID and client id from there.
QCoro::Task<bool> ICloudProvider::restoreOnce()
{
    SecureSharedPreferences *secure = co_await secureStore();
    if (!secure)
        co_return false;
    const std::optional<QString> text = co_await secure->getString(kSessionKey);
    if (!text || text->isEmpty())
        co_return false;
    const std::optional<ICloudSession> session = ICloudSession::fromJson(text->toUtf8());
    if (!session) {
        appLogWarning(u"The stored iCloud session is unreadable"_s);
        co_return false;
    }
    const QString domain = session->domain.isEmpty() ? u"com"_s : session->domain;
    const std::optional<AppleEndpoints> endpoints = endpointsFor(domain);
    if (!endpoints)
        co_return false;

    auto auth = std::make_shared<ICloudAuth>(*endpoints, session->clientId);
    const ICloudResult<bool> restored = co_await auth->restoreSession(*session);
    // A null value means an error, and a successful answer can still be false; both go on to the
    // password.
    if (const bool *ok = valueOf(restored); ok && *ok) {
        const QString ck = auth->getSession().serviceEndpoints.value(kCkDatabase);
        // A restored session that names no CloudKit address ends here and does not fall through to
        // the password.
        if (!buildSignedIn(auth, ck))
            co_return false;
        co_await storeSession(secure, *auth);
        co_return true;
    }

    co_return co_await signInWithPassword(secure, *session, *endpoints);
}

// Signs in only past three gates: a saved password, no stored refusal, and enough time since the
// last attempt. The refusal outlasts a restart; the time of the last attempt is kept in memory
// only.
QCoro::Task<bool> ICloudProvider::signInWithPassword(SecureSharedPreferences *secure, ICloudSession session,
                                                     AppleEndpoints endpoints)
{
    const std::optional<QString> password = co_await secure->getString(kPasswordKey);
    if (!password || password->isEmpty())
        co_return false;
    const std::optional<QString> refused = co_await secure->getString(kPasswordRefusedKey);
    if (refused && !refused->isEmpty())
        co_return false;
    const QDateTime now = Clock::instance().now();
    // With a spacing of 300000 ms, an attempt at 12:00:00 blocks one at 12:04:59 and allows one at
    // 12:05:00. A clock set back gives a negative difference, which blocks as well.
    if (m_lastPasswordSignIn && m_lastPasswordSignIn->msecsTo(now) < passwordSignInSpacingMs)
        co_return false;
    // Noted before the login, so that an attempt that fails or is still running counts too.
    m_lastPasswordSignIn = now;

    auto fresh = std::make_shared<ICloudAuth>(endpoints, session.clientId);
    const ICloudResult<ICloudAuthState> signedIn = co_await fresh->login(session.appleId, *password);
    const ICloudAuthState *state = valueOf(signedIn);
    const ICloudError *error = errorOf(signedIn);
    // A refused password tried again and again locks the account, and a code request has no one to
    // answer it here: the password waits until the user signs in from the remote's form.
    if ((state && *state != ICloudAuthState::authenticated)
        || (error
            && (error->kind == ICloudErrorType::invalidCredentials || error->kind == ICloudErrorType::accountLocked))) {
        appLogWarning(u"iCloud Photos: the saved password no longer signs in (%1); it is not tried again until "
                      u"the user signs in"_s.arg(error ? errorTypeName(error->kind) : u"a code is required"_s));
        // When this write fails, only the spacing holds the next attempt back.
        const bool refusalStored = co_await secure->setString(kPasswordRefusedKey, u"true"_s);
        if (!refusalStored)
            appLogWarning(u"iCloud Photos: the refusal of the saved password could not be stored"_s);
        AlertNotifier::instance().showAlert(AppLocalizations::of(nullptr)->iCloudPhotosSignInAgain());
        co_return false;
    }
    // Reached without a state on errors other than a refused password or a locked account. No
    // refusal is stored for them, so the password may be tried again after the spacing.
    if (!state)
        co_return false;
    const QString ck = fresh->getSession().serviceEndpoints.value(kCkDatabase);
    if (!buildSignedIn(fresh, ck))
        co_return false;
    co_await storeSession(secure, *fresh);
    co_return true;
}

// Lifts both holds on the saved password: the spacing first, which goes even when no secure
// storage can be had, then the stored refusal.
QCoro::Task<> ICloudProvider::allowPasswordSignIn()
{
    m_lastPasswordSignIn.reset();
    SecureSharedPreferences *secure = co_await secureStore();
    if (!secure)
        co_return;
    const bool refusalRemoved = co_await secure->remove(kPasswordRefusedKey);
    if (!refusalRemoved)
        appLogWarning(u"iCloud Photos: the refusal of the saved password could not be removed"_s);
}

// The failed service is recognised by its address, so the caller must hold its shared pointer
// until this returns: once freed, its address could be given to the new service, which would then
// look like the failed one.
QCoro::Task<bool> ICloudProvider::renewAfterLapse(const PhotosService *failed)
{
    // Another caller has restored the sign-in since this one asked.
    if (m_service && m_service.get() != failed)
        co_return true;
    // The answer goes to a local first: with the await inside a condition this coroutine crashed (GCC 12).
    const bool restored = co_await restore();
    const bool renewed = restored && m_service;
    co_return renewed;
}

// The asset is taken by value so that it lives in the coroutine's frame; a reference could dangle
// across the awaits.
QCoro::Task<ICloudResult<QString>> ICloudProvider::downloadUrl(PhotoAsset asset)
{
    const std::shared_ptr<PhotosService> service = co_await serviceOrRestore();
    if (!service)
        co_return failure(ICloudErrorType::sessionExpired, u"No iCloud Photos sign-in"_s);
    ICloudResult<QString> url = co_await service->getDownloadUrl(asset);
    if (!isLapse(url))
        co_return url;
    const bool renewed = co_await renewAfterLapse(service.get());
    if (!renewed)
        co_return url;
    // A second lapse, from the renewed service, is returned as it stands; there is no third
    // request.
    const std::shared_ptr<PhotosService> current = m_service;
    co_return co_await current->getDownloadUrl(asset);
}

// Follows the same course as downloadUrl(), with the whole batch asked again after a renewal. When
// the renewal fails, the caller gets the first answer with its lapse error.
QCoro::Task<ICloudResult<QHash<QString, QString>>> ICloudProvider::thumbnailUrls(QList<PhotoAsset> assets)
{
    const std::shared_ptr<PhotosService> service = co_await serviceOrRestore();
    if (!service)
        co_return failure(ICloudErrorType::sessionExpired, u"No iCloud Photos sign-in"_s);
    ICloudResult<QHash<QString, QString>> urls = co_await service->getBatchThumbUrls(assets);
    if (!isLapse(urls))
        co_return urls;
    const bool renewed = co_await renewAfterLapse(service.get());
    if (!renewed)
        co_return urls;
    const std::shared_ptr<PhotosService> current = m_service;
    co_return co_await current->getBatchThumbUrls(assets);
}

QCoro::Task<std::shared_ptr<PhotosService>> ICloudProvider::serviceOrRestore()
{
    // The result is not needed: the member itself tells whether a service is there, and callers
    // test their copy for null.
    if (!m_service)
        co_await restore();
    // A copy: QCoro moves from a named lvalue, which would empty the member.
    co_return std::shared_ptr<PhotosService>(m_service);
}

// Applies the changes since the stored token, and turns to a full pass when a partly filled cache
// has no token or the service answers 410.
QCoro::Task<bool> ICloudProvider::incrementalSyncICloudPhotos()
{
    co_await waitForTurn();
    TurnGuard guard { [this] { endTurn(); } };
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();

    const DbResult<std::optional<QString>> token = co_await cache.getSyncToken();
    if (!token) {
        appLogError(u"iCloud sync: the photo cache cannot be read: "_s + token.error());
        co_return false;
    }
    // The outer result tells whether the read worked, the inner optional whether a token is
    // stored.
    if (!token.value()) {
        // A service that names no change token leaves nothing to ask for changes: the cache is kept
        // rather than emptied and read again on every activation.
        if (m_completeWithoutToken) {
            setSyncState(
                { false, 0, -1, u"The library could not be brought up to date: the service sent no change token"_s });
            co_return false;
        }
        // Without a token no full pass has completed: an empty cache waits for the first sync, a
        // partly filled one is completed now.
        const DbResult<qint64> count = co_await cache.getSyncedCount();
        if (!count || count.value() == 0)
            co_return false;
        // Calls resync() and not resyncICloudPhotos(): the turn is already held here, and waiting
        // for it again would never end.
        co_return co_await resync();
    }

    const std::shared_ptr<PhotosService> service = co_await serviceOrRestore();
    if (!service)
        co_return false;
    setSyncState({ true, 0, -1, u"Checking for updates..."_s });
    raiseProgress();

    const ICloudResult<IncrementalSyncResult> changes = co_await fetchChanges(service, *token.value());
    if (const ICloudError *error = errorOf(changes)) {
        // Only a token the service no longer knows calls for reading everything again; any other
        // failure (the network among them) leaves the cache as it is.
        if (error->kind != ICloudErrorType::sessionExpired || error->statusCode != 410)
            co_return fail(error->toString());
        setSyncState({ true, 0, -1, u"Sync token expired. Re-syncing..."_s });
        co_return co_await resync();
    }
    const IncrementalSyncResult &result = *valueOf(changes);
    if (const DbStatus stored = co_await cache.upsertAssets(result.updatedAssets, LibraryType::personal); !stored)
        co_return fail(stored.error());
    if (const DbStatus removed = co_await cache.deleteAssets(result.deletedRecordNames); !removed)
        co_return fail(removed.error());
    // The token moves on only after both writes. If one of them fails, the old token stays and the
    // next sync is given the same changes again.
    if (const DbStatus saved = co_await cache.setSyncToken(result.syncToken); !saved)
        co_return fail(saved.error());
    const qsizetype changed = result.updatedAssets.size();
    const qsizetype deleted = result.deletedRecordNames.size();
    // Changed assets may belong to other smart folders now, so the folders loaded before become
    // lazy again and are fetched anew when opened.
    if (changed + deleted > 0)
        m_loadedSmartFolders.clear();
    // Three updated assets and one deleted give "Updated: +3 -1".
    setSyncState(
        { false, 0, -1, changed + deleted == 0 ? u"Up to date"_s : u"Updated: +%1 -%2"_s.arg(changed).arg(deleted) });
    co_return true;
}

QCoro::Task<ICloudResult<IncrementalSyncResult>> ICloudProvider::fetchChanges(std::shared_ptr<PhotosService> service,
                                                                              QString token)
{
    ICloudResult<IncrementalSyncResult> changes = co_await service->fetchUpdatedAssets(token);
    // 401 and 421 say the sign-in has lapsed, not the token: sign in again from the stored session and
    // ask once more with the new service.
    if (!isLapse(changes))
        co_return changes;
    const bool renewed = co_await renewAfterLapse(service.get());
    if (!renewed)
        co_return changes;
    const std::shared_ptr<PhotosService> restored = m_service;
    // A 410 from this second request still reaches the caller, which then runs the full pass.
    co_return co_await restored->fetchUpdatedAssets(token);
}

QCoro::Task<bool> ICloudProvider::resyncICloudPhotos()
{
    co_await waitForTurn();
    TurnGuard guard { [this] { endTurn(); } };
    co_return co_await resync();
}

// The caller must hold the turn. The order matters: sign-in, clearing, asset pages, albums,
// members and the token last.
QCoro::Task<bool> ICloudProvider::resync()
{
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();
    setSyncState({ true, 0, -1, std::nullopt });
    // Comes before the clearing, so that a failed sign-in leaves the cached library in place.
    const bool restored = co_await restore();
    if (!restored) {
        setSyncState({ false, 0, -1, u"Session restore failed"_s });
        co_return false;
    }
    const std::shared_ptr<PhotosService> service = m_service;
    if (!service)
        co_return false;

    // A failed count costs only the total, which is then reported as -1; the pass goes on.
    const ICloudResult<qint64> count = co_await service->getAssetCount(LibraryType::personal);
    const qint64 total = valueOf(count) ? *valueOf(count) : -1;
    if (const DbStatus cleared = co_await cache.clearAll(); !cleared)
        co_return fail(cleared.error());
    m_loadedSmartFolders.clear();
    // Taken back at the start, so that a pass that breaks off leaves the next incremental sync
    // free to complete it.
    m_completeWithoutToken = false;

    const std::unique_ptr<AssetStream> stream = service->fetchAllAssets(LibraryType::personal);
    qint64 stored = 0;
    for (;;) {
        // An empty optional is the end of the stream. A failed page is a value holding an error;
        // it ends the pass and keeps the pages already stored.
        const std::optional<ICloudResult<QList<PhotoAsset>>> page = co_await stream->next();
        if (!page)
            break;
        if (const ICloudError *error = errorOf(*page))
            co_return fail(error->toString());
        const QList<PhotoAsset> &assets = *valueOf(*page);
        if (const DbStatus written = co_await cache.upsertAssets(assets, LibraryType::personal); !written)
            co_return fail(written.error());
        // Pages of 200, 200 and 50 assets report 200, 400 and 450.
        stored += assets.size();
        setSyncState({ true, stored, total, std::nullopt });
        raiseProgress();
    }

    const ICloudResult<QList<PhotoAlbum>> albums = co_await service->fetchAlbums();
    if (const ICloudError *error = errorOf(albums))
        co_return fail(error->toString());
    if (const DbStatus written = co_await cache.upsertAlbums(*valueOf(albums)); !written)
        co_return fail(written.error());
    // An album whose members cannot be read leaves the pass incomplete: the other albums are still read,
    // but no token is stored, so the next sync reads the library again instead of never learning them.
    std::optional<QString> memberFailure;
    for (const PhotoAlbum &album : *valueOf(albums)) {
        const ICloudResult<QStringList> members = co_await service->fetchAlbumAssetIds(album.recordName);
        if (const ICloudError *error = errorOf(members)) {
            // The first failure is the one reported at the end.
            if (!memberFailure)
                memberFailure = error->toString();
            continue;
        }
        for (const QString &asset : *valueOf(members)) {
            // Unlike a failed member request, a failed cache write ends the pass at once.
            if (const DbStatus added = co_await cache.addAssetAlbum(asset, album.recordName); !added)
                co_return fail(added.error());
        }
    }
    if (memberFailure)
        co_return fail(*memberFailure);

    // Only now is the library complete: a token stored earlier would hide the pages never read.
    if (const std::optional<QString> token = service->syncToken()) {
        if (const DbStatus saved = co_await cache.setSyncToken(*token); !saved)
            co_return fail(saved.error());
    } else {
        m_completeWithoutToken = true;
    }
    setSyncState({ false, 0, -1, u"Sync complete"_s });
    co_return true;
}

bool ICloudProvider::isLazySmartFolder(SmartFolderType type) const
{
    if (eagerSmartFolders().count(type))
        return false;
    return !m_loadedSmartFolders.count(type);
}

QCoro::Task<bool> ICloudProvider::loadSmartFolder(SmartFolderType type)
{
    const std::shared_ptr<PhotosService> service = co_await serviceOrRestore();
    if (!service)
        co_return false;
    const ICloudResult<QStringList> members = co_await service->fetchSmartFolderAssetIds(type, LibraryType::personal);
    if (!valueOf(members))
        co_return false;
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();
    for (const QString &asset : *valueOf(members)) {
        const DbStatus added = co_await cache.addAssetSmartFolder(asset, type);
        if (!added)
            co_return false;
    }
    // Marked only after every member is written: after a failure the folder stays lazy and can be
    // loaded again.
    m_loadedSmartFolders.insert(type);
    co_return true;
}

QCoro::Task<bool> ICloudProvider::loadSharedLibrary(std::function<void(qint64 stored, qint64 total)> progress)
{
    // The coroutine takes the function through a pointer: GCC 12 destroys a std::function made from a
    // lambda at a coroutine's call twice.
    return loadShared(std::make_shared<const std::function<void(qint64, qint64)>>(std::move(progress)));
}

// Adds the shared library page by page to what the cache holds; it neither clears the cache nor
// touches the change token.
QCoro::Task<bool> ICloudProvider::loadShared(std::shared_ptr<const std::function<void(qint64, qint64)>> progress)
{
    const std::shared_ptr<PhotosService> service = co_await serviceOrRestore();
    if (!service)
        co_return false;
    const ICloudResult<Json> zones = co_await service->client().listZones();
    // Only a successful, empty zone list means there is nothing to read, which counts as loaded. A
    // failed request falls through to the asset read, whose outcome decides.
    if (const Json *list = valueOf(zones); list && list->empty()) {
        m_sharedLoaded = true;
        co_return true;
    }
    const ICloudResult<qint64> count = co_await service->getAssetCount(LibraryType::shared);
    const qint64 total = valueOf(count) ? *valueOf(count) : -1;
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();
    const std::unique_ptr<AssetStream> stream = service->fetchAllAssets(LibraryType::shared);
    qint64 stored = 0;
    for (;;) {
        const std::optional<ICloudResult<QList<PhotoAsset>>> page = co_await stream->next();
        if (!page)
            break;
        if (errorOf(*page))
            co_return false;
        const DbStatus pageStored = co_await cache.upsertAssets(*valueOf(*page), LibraryType::shared);
        if (!pageStored)
            co_return false;
        stored += valueOf(*page)->size();
        // The pointer is set by loadSharedLibrary(), but the function behind it may be empty, and
        // calling an empty one throws.
        if (*progress)
            (*progress)(stored, total);
    }
    for (const SmartFolderType type : eagerSmartFolders()) {
        const ICloudResult<QStringList> members = co_await service->fetchSmartFolderAssetIds(type, LibraryType::shared);
        if (!valueOf(members))
            continue;
        for (const QString &asset : *valueOf(members))
            co_await cache.addAssetSmartFolder(asset, type);
    }
    // Not reached after a failed page, so a later call reads again from the first page.
    m_sharedLoaded = true;
    co_return true;
}

namespace icloud {

QCoro::Task<QList<FileItem>> listCurrentAdapter(QString path)
{
    // The local copy keeps the adapter alive if the current one is replaced while the listing is
    // suspended.
    const std::shared_ptr<ICloudRemoteAdapter> adapter = ICloudRemoteAdapter::current();
    if (!adapter)
        co_return QList<FileItem>();
    const DbResult<QList<FileItem>> items = co_await adapter->listDirectory(path);
    if (!items) {
        appLogError(u"iCloud Photos listing failed: "_s + items.error());
        co_return QList<FileItem>();
    }
    co_return items.value();
}

// Lets cached photos be listed before a sign-in is restored, since the adapter reads only the
// cache. A later setSignedIn() puts its own adapter in this one's place.
void adoptRemoteItem(const RemoteItem &item)
{
    if (ICloudRemoteAdapter::current())
        return;
    ICloudRemoteAdapter::setCurrent(std::make_shared<ICloudRemoteAdapter>(ICloudPhotoCacheDb::instance(), item));
}

} // namespace icloud
