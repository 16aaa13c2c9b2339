/*
 * Reloads the configured remotes of the selected connection from rclone and answers questions
 * about a remote by its name. A reload takes the names first, then the details of each, adds the
 * stored iCloud entry, sorts, reports success and only then asks for the features, which fill in
 * later. Since the reload pauses at each question, a generation number tells it afterwards whether
 * a newer one has begun; if so, it leaves state and signals to the newer one. The lookups read the
 * list as it stands and ask rclone nothing.
 */
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/RemotesHooks.h"

#include "controller/remotes/FetchRemoteListDetail.h"

#include "controller/rc/API.h"
#include "model/RemoteFsInfo.h"
#include "util/Global.h"
#include "util/RemotePath.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <vector>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;
using namespace fetchremotelist::detail;

namespace {

const QString aliasType = u"alias"_s;
// Items of this type are left out of the feature questions and are the ones removeICloudRemote()
// takes away.
const QString iCloudType = u"lumafold"_s;
// Longest wait of a second caller for a reload already running; without a limit it would hang if
// reloadFinished never came.
constexpr auto otherReloadWait = std::chrono::minutes(10);

// "C:/" (and, where asked, "C:\"): a drive root as a remote name.
bool remoteListIsDriveRoot(const QString &name, bool backslashToo)
{
    // The size is tested first, so at(1) and at(2) stay in range: "C:" is too short and "C:/a" too
    // long.
    return name.size() == 3 && name.at(1) == u':' && (name.at(2) == u'/' || (backslashToo && name.at(2) == u'\\'));
}

RemoteItem localItem(const QString &name, const QString &path)
{
    RemoteItem item;
    item.remoteName = name;
    item.remoteType = u"local"_s;
    item.isLocal = true;
    item.options = QVariantMap { { u"path"_s, path } };
    return item;
}

} // namespace

FetchRemoteList &FetchRemoteList::instance()
{
    static auto *list = new FetchRemoteList;
    return *list;
}

void FetchRemoteList::_setState(RemoteListState state)
{
    // Loading is announced even when the state is loading already, because a reload that replaces
    // another one starts over for the listeners too.
    if (state == m_state && state != RemoteListState::loading)
        return;
    m_state = state;
    Q_EMIT changed();
}

QCoro::Task<bool> FetchRemoteList::fetchAllRemoteDetails()
{
    // Every question of one reload goes to the connection selected when it began.
    const RcTarget target = API::selectedTarget();
    // Only a reload of the same connection can be shared; with another target the code goes on and
    // raises the generation, which makes the running reload stale.
    if (m_state == RemoteListState::loading && target == m_target) {
        co_await qCoro(this, &FetchRemoteList::reloadFinished, otherReloadWait);
        co_return true;
    }
    _setState(RemoteListState::loading);
    const quint64 generation = ++m_generation;
    m_target = target;
    // A reload begun since (another connection was selected) tells the list; this one's answers are old.
    const auto superseded = [this, generation] { return generation != m_generation; };

    // None when rclone could not be asked (unreachable, refused, unreadable answer): the list then
    // shows its error state instead of a configuration without remotes.
    const std::optional<QStringList> names = co_await API::fetchRemoteItemsResult(target);
    // Needed after each wait that precedes a change of the list or state: a stale reload that went
    // on would overwrite the newer one's result. It emits no reloadFinished, so those who wait are
    // woken by the newer reload.
    if (superseded())
        co_return false;
    if (!names) {
        // The items of the last successful reload stay in the list; only the state tells of the
        // error.
        _setState(RemoteListState::error);
        Q_EMIT reloadFinished();
        co_return false;
    }

    // All details are asked at once; the tasks run from the moment they are made.
    std::vector<QCoro::Task<QVariantMap>> requests;
    for (const QString &name : *names)
        requests.push_back(API::fetchRemoteDetails(name, target));
    QList<RemoteItem> items;
    // Awaited in the order of the names, so index i pairs a request with its name whichever answer
    // comes first.
    for (size_t i = 0; i < requests.size(); ++i) {
        const QVariantMap details = co_await std::move(requests[i]);
        if (auto item = _createRemoteItem(names->at(qsizetype(i)), details))
            items.append(*item);
    }
    if (superseded())
        co_return false;
    // Up to here the previous items stay in place, so lookups by name still find them while the
    // details are on their way.
    m_remoteItems = items;
    co_await _loadICloudRemote();
    if (superseded())
        co_return false;
    // Sorted after the iCloud entry was appended, so that it takes its place by name among the
    // others.
    _sortRemoteItems(m_remoteItems);
    _setState(RemoteListState::success);
    Q_EMIT reloadFinished();
    _fetchAllRemoteFeatures();
    // Listeners run inside the signals above; one that starts another reload there sets the state
    // back to loading, and the result is then false.
    co_return m_state == RemoteListState::success;
}

std::optional<RemoteItem> fetchremotelist::detail::_createRemoteItem(const QString &name, const QVariantMap &details)
{
    Q_UNUSED(name);
    const QString remoteName = details.value(u"remoteName"_s).toString();
    // The name comes from the details and not from the question, so details without it leave the
    // remote out of the list.
    if (remoteName.isEmpty())
        return std::nullopt;
    RemoteItem item;
    item.remoteName = remoteName;
    item.remoteType = details.contains(u"type"_s) ? details.value(u"type"_s).toString() : u"unknown"_s;
    item.provider = details.value(u"provider"_s).toString();
    // The whole map is kept, as later lookups read single options from it, such as "remote" of an
    // alias.
    item.options = details;
    return item;
}

void fetchremotelist::detail::_sortRemoteItems(QList<RemoteItem> &items)
{
    // With an alias "z" and the remotes "a" and "B" the order is z, B, a. The type is compared
    // without regard to case; items of equal name keep their order.
    std::stable_sort(items.begin(), items.end(), [](const RemoteItem &a, const RemoteItem &b) {
        const bool aAlias = a.remoteType.toLower() == aliasType;
        const bool bAlias = b.remoteType.toLower() == aliasType;
        if (aAlias != bAlias)
            return aAlias;
        return a.remoteName < b.remoteName;
    });
}

QCoro::Task<> FetchRemoteList::_loadICloudRemote()
{
    // The store the application opened at start (tests open their own); the process-wide one otherwise.
    SecureSharedPreferences *secure = Global::securePreferences;
    if (!secure)
        secure = co_await SecureSharedPreferences::getInstance();
    if (!secure)
        co_return;
    const QString key = u"icloud_session"_s;
    const std::optional<QString> session = co_await secure->getString(key);
    if (!session || session->isEmpty())
        co_return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(session->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return;
    // A missing or null appleId is accepted and gets a general label below; one of another type,
    // such as a number, rejects the session and no item is added.
    const QJsonValue appleId = document.object().value(u"appleId"_s);
    if (!appleId.isUndefined() && !appleId.isNull() && !appleId.isString())
        co_return;
    const QString shown = appleId.isString() ? appleId.toString() : u"iCloud Photos"_s;
    const RemoteItem item = RemoteItem::createSynthetic(u"iCloud Photos ("_s + shown + u")"_s);
    m_remoteItems.append(item);
    // The hook is optional and runs before the list is sorted and while the state is still
    // loading.
    if (RemotesHooks::onICloudRemoteLoaded)
        RemotesHooks::onICloudRemoteLoaded(item);
}

void FetchRemoteList::_fetchAllRemoteFeatures()
{
    // The tasks are started and not awaited; each carries the target and generation of this
    // reload.
    for (const RemoteItem &item : std::as_const(m_remoteItems)) {
        if (item.remoteType != iCloudType)
            fetchFsInfoOf(item.remoteName, m_target, m_generation);
    }
}

// The parameters are taken by value because the coroutine outlives the loop that starts it;
// references would dangle after the first wait.
QCoro::Task<> FetchRemoteList::fetchFsInfoOf(QString remoteName, RcTarget target, quint64 generation)
{
    ++m_featureFetches;
    const auto ended = qScopeGuard([this] { --m_featureFetches; });
    const std::optional<RemoteFsInfo> fsInfo = co_await API::getFsInfo(remoteName, target);
    // A later reload made new items; this answer belongs to the old ones.
    if (generation != m_generation || !fsInfo)
        co_return;
    // The item is searched again by name, since the list may have changed during the wait. No
    // changed() follows, and copies of the list taken earlier do not receive the features.
    for (RemoteItem &item : m_remoteItems) {
        if (item.remoteName == remoteName && !item.fsInfo)
            item.fsInfo = fsInfo;
    }
}

std::optional<RemoteItem> FetchRemoteList::getRemoteItem(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    // rclone writes a remote with a colon, the list holds it without: "b:" is looked up as "b".
    // "/" and drive roots are answered below without the list.
    const QString bare = name.endsWith(u':') ? name.chopped(1) : name;
    if (bare == u"/"_s)
        return localItem(bare, bare);
    if (remoteListIsDriveRoot(bare, true))
        return localItem(bare, bare);
    for (const RemoteItem &item : m_remoteItems) {
        if (item.remoteName == bare)
            return item;
    }
    return std::nullopt;
}

std::optional<QString> FetchRemoteList::getRemoteType(const QString &name) const
{
    const std::optional<RemoteItem> item = getRemoteItem(name);
    if (!item)
        return std::nullopt;
    if (item->remoteType != aliasType)
        return item->remoteType;
    const QString target = item->getOption(u"remote"_s).toString();
    if (target.isEmpty())
        return std::nullopt;
    // The target as rclone reads it: "b:dir/a:b" is the remote "b".
    const FsAndPath split = rclonePlace(target);
    if (isLocalFs(split.fs))
        return u"local"_s;
    if (split.fs.isEmpty())
        return std::nullopt;
    // Only one step is followed: an alias of an alias gives "alias", and two aliases that name
    // each other cannot loop.
    const std::optional<RemoteItem> targetItem = getRemoteItem(split.fs);
    if (!targetItem)
        return std::nullopt;
    return targetItem->remoteType;
}

std::optional<RemoteItem> FetchRemoteList::resolveRemoteItem(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    const std::optional<RemoteItem> item = getRemoteItem(name);
    if (!item || item->remoteType != aliasType)
        return item;
    const QString target = item->getOption(u"remote"_s).toString();
    if (target.isEmpty())
        return std::nullopt;
    const FsAndPath split = rclonePlace(target);
    // On "/" the item is named by the whole alias target, on any other local file system by the
    // file system alone; the path option is the split path in both.
    if (split.fs == u"/"_s)
        return localItem(target, split.path);
    if (isLocalFs(split.fs))
        return localItem(split.fs, split.path);
    if (split.fs.isEmpty())
        return std::nullopt;
    return getRemoteItem(split.fs);
}

bool FetchRemoteList::isDropboxBusiness(const QString &name) const
{
    const std::optional<RemoteItem> item = getRemoteItem(name);
    // The type is tested as well as the text, because a boolean true also turns into "true" but
    // does not count here.
    return item && item->remoteType.toLower() == u"dropbox"_s
        && item->getOption(u"dropbox_business"_s).toString() == u"true"_s
        && item->getOption(u"dropbox_business"_s).typeId() == QMetaType::QString;
}

void FetchRemoteList::removeICloudRemote()
{
    m_remoteItems.removeIf([](const RemoteItem &item) { return item.remoteType == iCloudType; });
    // Sent by hand, as the state does not change here and _setState would stay silent.
    Q_EMIT changed();
}
