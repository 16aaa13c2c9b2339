#include "web_server/RcloneProxyRoutes.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "l10n/AppLocalizations.h"
#include "util/ConnectionString.h"
#include "util/RemotePath.h"
#include "web_server/RcloneProxyPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString proxyPrefix = u"/api/rclone/"_s;
constexpr std::chrono::milliseconds defaultTimeout { 60000 };
std::chrono::milliseconds s_timeout = defaultTimeout;

WebResponse proxyError(int status, const std::string &message)
{
    return WebResponse::json(status, { { "error", message } }, "application/json");
}

// The web client reads a 401 as its own logging out: rclone's refusal of the login is never passed on as one.
// While the embedded rclone restarts (its successor not yet identified, so the login does not go), the call is
// to be tried again shortly.
WebResponse proxyRcloneNotReady()
{
    WebResponse response = proxyError(503, "The embedded rclone is restarting; try again in a moment");
    response.setHeader("Retry-After", "1");
    return response;
}

bool proxyEmbeddedNotReady(const ConnectionInfo &connection)
{
    return connection.isInternal
        && (EmbeddedRcloneManager::instance().isStarting()
            || !ConnectionController::instance().mayReceiveCredentials(connection));
}

// The embedded rclone has ended and none is on its way: the application has given up restarting it (or its
// start failed). Said as the status bar and the run route say it, and not as something to try again soon.
bool proxyEmbeddedGone(const ConnectionInfo &connection)
{
    const EmbeddedRcloneManager &embedded = EmbeddedRcloneManager::instance();
    return connection.isInternal && embedded.port() == -1 && !embedded.isStarting();
}

WebResponse proxyRcloneNotRunning()
{
    return proxyError(502, AppLocalizationsFrame::of(nullptr)->rcloneNotRunning().toStdString());
}

// How long a call that failed on the embedded rclone waits for the end of that rclone to be noticed: killed,
// it drops the call's connection a moment before the end of its process is seen.
constexpr std::chrono::milliseconds endNoticeWait { 2000 };

// Waits until the manager has noticed the end of the rclone `pid` (or has left it already), or the wait is over.
// Whether that rclone is no longer the one in use.
QCoro::Task<bool> proxyEndNoticed(qint64 pid)
{
    EmbeddedRcloneManager &embedded = EmbeddedRcloneManager::instance();
    if (pid <= 0)
        co_return false;
    if (embedded.processId() == pid)
        co_await qCoro(&embedded, &EmbeddedRcloneManager::processEnded, endNoticeWait);
    if (embedded.processId() == pid)
        co_return false;
    // The end is told before the manager decides whether to start rclone again: that decision first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return true;
}

ApiCall proxyCall(const ConnectionInfo &connection, const QString &call, QByteArray body)
{
    // The login goes with the connection's own address, from the one rule that builds a target.
    const RcTarget target = ConnectionController::instance().rcTarget(connection);
    ApiCall forwarded;
    forwarded.url = target.url(call);
    forwarded.body = std::move(body);
    forwarded.headers = target.headers();
    forwarded.disableSSLVerification = target.disableSSLVerification;
    forwarded.timeout = s_timeout;
    return forwarded;
}

QByteArray proxyFsinfoBody(const QString &fs)
{
    return QJsonDocument(QJsonObject { { u"fs"_s, fs } }).toJson(QJsonDocument::Compact);
}

// The local folder a file system stands on, as rclone sees it; empty when it is not a local one.
QCoro::Task<QString> proxyLocalRootOf(ConnectionInfo connection, QString fs)
{
    const ApiResponse answer
        = co_await ApiRequest::send(proxyCall(connection, u"operations/fsinfo"_s, proxyFsinfoBody(fs)));
    if (answer.answered && answer.statusCode == 200)
        co_return RcloneProxyPolicy::localRootOf(answer.body);
    // rclone describes no file system that names a file: ask for its folder and add the name.
    const qsizetype colon = fs.indexOf(u':');
    const qsizetype cut = std::max(fs.lastIndexOf(u'/'), colon);
    if (!answer.answered || cut < 0 || cut == fs.size() - 1 || !QString::fromUtf8(answer.body).contains(u"is a file"_s))
        co_return QString();
    const QString parent = cut == colon || cut == colon + 1 ? fs.left(cut + 1) : fs.left(cut);
    const ApiResponse folder
        = co_await ApiRequest::send(proxyCall(connection, u"operations/fsinfo"_s, proxyFsinfoBody(parent)));
    if (!folder.answered || folder.statusCode != 200)
        co_return QString();
    const QString root = RcloneProxyPolicy::localRootOf(folder.body);
    co_return root.isEmpty() ? root : root + u"/"_s + fs.mid(cut + 1);
}

// The remotes of the connection as rclone's configuration holds them now (one may have been made a moment
// ago), for following a remote that wraps other places; none when rclone does not tell. The answer holds
// secrets: only the types and the wrapped places are kept, and nothing of it is logged.
QCoro::Task<std::optional<QMap<QString, RemotePathHooks::ConfiguredRemote>>>
proxyConfiguredRemotes(ConnectionInfo connection)
{
    const ApiResponse answer = co_await ApiRequest::send(proxyCall(connection, u"config/dump"_s, "{}"));
    QMap<QString, RemotePathHooks::ConfiguredRemote> remotes;
    if (!answer.answered || answer.statusCode != 200)
        co_return std::nullopt;
    const QJsonObject dump = QJsonDocument::fromJson(answer.body).object();
    for (auto it = dump.constBegin(); it != dump.constEnd(); ++it) {
        const QJsonObject options = it.value().toObject();
        remotes.insert(it.key(),
                       { options.value(u"type"_s).toString(), options.value(u"remote"_s).toString(),
                         options.value(u"upstreams"_s).toString() });
    }
    co_return remotes;
}

// The local places a configured remote's file system ("name:path") stands on through the places it wraps,
// as rclone's configuration tells them, or where rclone would not tell, as the remote list knows them.
WrappedLocalPlaces proxyWrappedPlaces(const std::optional<QMap<QString, RemotePathHooks::ConfiguredRemote>> &remotes,
                                      const QString &fs, const QString &os)
{
    const PathStyle style = os == u"windows"_s ? PathStyle::Windows : PathStyle::Posix;
    const FsAndPath place = rclonePlace(fs, style);
    if (place.fs.isEmpty() || isLocalFs(place.fs))
        return {};
    ConfiguredRemoteLookup lookup = RemotePathHooks::configuredRemote;
    if (remotes) {
        lookup = [&remotes](const QString &name) {
            return remotes->contains(name) ? std::optional(remotes->value(name)) : std::nullopt;
        };
    }
    return wrappedLocalPlaces(place.fs, place.path, style, lookup);
}

// Whether rclone describes the configured remote of that name (its configuration gives it a type). Only the type
// is read: the answer holds secrets.
QCoro::Task<bool> proxyDescribes(ConnectionInfo connection, QString name)
{
    const QByteArray body = QJsonDocument(QJsonObject { { u"name"_s, name } }).toJson(QJsonDocument::Compact);
    const ApiResponse answer = co_await ApiRequest::send(proxyCall(connection, u"config/get"_s, body));
    co_return answer.answered &&answer.statusCode == 200
        && !QJsonDocument::fromJson(answer.body).object().value(u"type"_s).toString().isEmpty();
}

// Whether a file system the call names is a relative local path, which starts at rclone's working folder.
bool proxyNamesRelativeLocal(const QByteArray &body, const QString &os)
{
    const QJsonObject parameters = QJsonDocument::fromJson(body).object();
    for (const QString &key : { u"fs"_s, u"srcFs"_s, u"dstFs"_s }) {
        const QJsonValue value = parameters.value(key);
        if (!value.isString())
            continue;
        const QString fs = value.toString();
        if (ConnectionString::kindOf(fs, os == u"windows"_s) == ConnectionString::FsKind::local
            && RcloneProxyPolicy::isRelative(fs, os))
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<QString> RcloneProxyRoutes::protectedPlaceRefusal(ConnectionInfo connection, QStringList localPaths,
                                                              QList<std::pair<QString, QString>> remoteFileSystems,
                                                              RcloneProxyPolicy::Reach reach)
{
    QStringList paths = localPaths;
    const QString os = connection.os();
    std::optional<QMap<QString, RemotePathHooks::ConfiguredRemote>> remotes;
    if (!remoteFileSystems.isEmpty())
        remotes = co_await proxyConfiguredRemotes(connection);
    for (qsizetype i = 0; i < remoteFileSystems.size(); ++i) {
        const QString fs = remoteFileSystems.at(i).first;
        const QString inside = remoteFileSystems.at(i).second;
        QStringList roots;
        if (const QString root = co_await proxyLocalRootOf(connection, fs); !root.isEmpty())
            roots.append(root);
        const WrappedLocalPlaces wrapped = proxyWrappedPlaces(remotes, fs, os);
        if (wrapped.unresolved)
            co_return RcloneProxyPolicy::unresolvedRefusal();
        roots.append(wrapped.paths);
        for (const QString &root : std::as_const(roots))
            paths.append(inside.isEmpty() ? root : QString(root + u"/"_s + inside));
    }
    if (paths.isEmpty())
        co_return QString();
    QString workingFolder;
    if (std::any_of(paths.begin(), paths.end(),
                    [&os](const QString &path) { return RcloneProxyPolicy::isRelative(path, os); }))
        workingFolder = co_await proxyLocalRootOf(connection, u"."_s);
    co_return RcloneProxyPolicy::refusalForLocalPaths(paths, workingFolder, RcloneProxyPolicy::protectedLocations(), os,
                                                      reach);
}

QCoro::Task<QString> RcloneProxyRoutes::rootRefusalAt(ConnectionInfo connection, std::pair<QString, QString> place)
{
    const QString os = connection.os();
    QString workingFolder;
    QString localRoot;
    WrappedLocalPlaces wrapped;
    switch (ConnectionString::kindOf(place.first, os == u"windows"_s)) {
    case ConnectionString::FsKind::local:
        if (RcloneProxyPolicy::isRelative(place.first, os))
            workingFolder = co_await proxyLocalRootOf(connection, u"."_s);
        break;
    case ConnectionString::FsKind::remote:
        // Its root by name is refused without asking; a folder inside it may stand on a local one, by itself
        // or through the places it wraps.
        if (RcloneProxyPolicy::rootRefusal(place, QString(), os).isEmpty()) {
            localRoot = co_await proxyLocalRootOf(connection, place.first);
            const std::optional<QMap<QString, RemotePathHooks::ConfiguredRemote>> remotes
                = co_await proxyConfiguredRemotes(connection);
            // A remote rclone does not describe may stand on any place: where it leads cannot be told.
            const QString name
                = rclonePlace(place.first, os == u"windows"_s ? PathStyle::Windows : PathStyle::Posix).fs;
            bool described = remotes && remotes->contains(name);
            if (!described)
                described = co_await proxyDescribes(connection, name);
            if (!described)
                co_return RcloneProxyPolicy::undescribedRefusal(place);
            wrapped = proxyWrappedPlaces(remotes, place.first, os);
        }
        break;
    case ConnectionString::FsKind::connectionString:
        break;
    }
    co_return RcloneProxyPolicy::rootRefusal(place, workingFolder, os, localRoot, wrapped);
}

namespace {

// Why the call would remove what it finds at the root of a remote or of the machine; empty when it would not.
QCoro::Task<QString> proxyRootRefusal(ConnectionInfo connection, RcloneProxyPolicy::DeletesAt deletes, QByteArray body)
{
    const std::optional<std::pair<QString, QString>> place = RcloneProxyPolicy::deletionPlace(deletes, body);
    if (!place)
        co_return QString();
    co_return co_await RcloneProxyRoutes::rootRefusalAt(std::move(connection), *place);
}

} // namespace

namespace {

using DeletesAt = RcloneProxyPolicy::DeletesAt;

using Reach = RcloneProxyPolicy::Reach;

struct ProxyAllowedCall
{
    QString name;
    // Where it removes what it finds: every call says so here, and the root rule stands in the way of each
    // that removes anything.
    DeletesAt deletes;
    // Whether it reads, copies or removes what lies below its places, so that a folder holding a protected
    // place is out of reach for it; a call that only describes a place may name that folder.
    Reach reach = Reach::placeAndBelow;
};

// Nothing here reads the configuration's secrets (config/get, config/dump), changes the configuration or
// options, runs commands (core/command, backend/command), fetches addresses (operations/copyurl), mounts, or
// ends rclone.
const QList<ProxyAllowedCall> &proxyAllowedCalls()
{
    static const QList<ProxyAllowedCall> calls {
        { u"rc/noop"_s, DeletesAt::nowhere },
        { u"core/version"_s, DeletesAt::nowhere },
        { u"core/stats"_s, DeletesAt::nowhere },
        { u"core/stats-reset"_s, DeletesAt::nowhere },
        { u"core/transferred"_s, DeletesAt::nowhere },
        { u"core/group-list"_s, DeletesAt::nowhere },
        { u"job/list"_s, DeletesAt::nowhere },
        { u"job/status"_s, DeletesAt::nowhere },
        { u"job/stop"_s, DeletesAt::nowhere },
        { u"job/stopgroup"_s, DeletesAt::nowhere },
        { u"config/listremotes"_s, DeletesAt::nowhere },
        { u"config/providers"_s, DeletesAt::nowhere },
        { u"operations/list"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/stat"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/about"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/fsinfo"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/size"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/hashsum"_s, DeletesAt::nowhere },
        { u"operations/check"_s, DeletesAt::nowhere },
        { u"operations/publiclink"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/mkdir"_s, DeletesAt::nowhere, Reach::place },
        { u"operations/rmdir"_s, DeletesAt::fsAndRemote },
        { u"operations/rmdirs"_s, DeletesAt::fsAndRemote },
        { u"operations/purge"_s, DeletesAt::fsAndRemote },
        { u"operations/delete"_s, DeletesAt::fs },
        { u"operations/deletefile"_s, DeletesAt::fsAndRemote },
        { u"operations/copyfile"_s, DeletesAt::nowhere },
        { u"operations/movefile"_s, DeletesAt::sourceFile },
        // Old versions and the trash of a whole remote: its root is where it is meant to run.
        { u"operations/cleanup"_s, DeletesAt::nowhere },
        { u"sync/copy"_s, DeletesAt::nowhere },
        { u"sync/move"_s, DeletesAt::source },
        { u"sync/sync"_s, DeletesAt::destination },
    };
    return calls;
}

} // namespace

std::chrono::milliseconds RcloneProxyRoutes::timeout()
{
    return s_timeout;
}

void RcloneProxyRoutes::setTimeout(std::chrono::milliseconds timeout)
{
    s_timeout = timeout;
}

bool RcloneProxyRoutes::takes(const WebRequest &request)
{
    return request.method == "POST" && request.path.startsWith(proxyPrefix) && request.path.size() > proxyPrefix.size();
}

QCoro::Task<WebResponse> RcloneProxyRoutes::handle(WebRequest request)
{
    const QString call = request.path.mid(proxyPrefix.size());
    const QList<ProxyAllowedCall> &calls = proxyAllowedCalls();
    const auto allowed = std::find_if(calls.cbegin(), calls.cend(),
                                      [&call](const ProxyAllowedCall &entry) { return entry.name == call; });
    if (allowed == calls.cend()) {
        co_return proxyError(403,
                             "The remote-control call \"" + call.left(100).toStdString()
                                 + "\" is not available through the web server");
    }
    const DeletesAt deletes = allowed->deletes;
    const auto &selected = ConnectionController::instance().selectedConnection();
    if (!selected || selected->remoteAddress.isEmpty())
        co_return proxyError(503, "No rclone connection configured");

    // The connection as it was when the call came: another may be selected while we wait.
    const ConnectionInfo connection = *selected;
    if (proxyEmbeddedGone(connection))
        co_return proxyRcloneNotRunning();
    if (proxyEmbeddedNotReady(connection))
        co_return proxyRcloneNotReady();
    RcloneProxyPolicy::Review review
        = RcloneProxyPolicy::review(QString::fromUtf8(request.body).toUtf8(), connection.os());
    if (!review.refusal.isEmpty())
        co_return proxyError(review.malformed ? 400 : 403, review.refusal.toStdString());
    QByteArray body = review.body;
    // The local places it removes from or writes onto are resolved before anything is checked: the checks
    // and the call then have one place, and a link changed while they run changes nothing that is sent.
    QString workingFolder;
    if (proxyNamesRelativeLocal(body, connection.os()))
        workingFolder = co_await proxyLocalRootOf(connection, u"."_s);
    const RcloneProxyPolicy::JudgedBody judged
        = RcloneProxyPolicy::judgedBody(deletes, body, workingFolder, connection.os());
    // The root rule first: a root holds every protected place, and its own reason says more.
    const QString rootRefusal = co_await proxyRootRefusal(connection, deletes, body);
    if (!rootRefusal.isEmpty())
        co_return proxyError(403, rootRefusal.toStdString());
    const QString refusal
        = co_await protectedPlaceRefusal(connection, review.localPaths, review.remoteFileSystems, allowed->reach);
    if (!refusal.isEmpty())
        co_return proxyError(403, refusal.toStdString());
    if (!judged.refusal.isEmpty())
        co_return proxyError(403, judged.refusal.toStdString());
    if (judged.body != body) {
        // The resolved places are asked the same questions: they are what rclone is sent.
        const RcloneProxyPolicy::Review resolved = RcloneProxyPolicy::review(judged.body, connection.os());
        if (!resolved.refusal.isEmpty())
            co_return proxyError(403, resolved.refusal.toStdString());
        body = resolved.body;
        const QString resolvedRoot = co_await proxyRootRefusal(connection, deletes, body);
        if (!resolvedRoot.isEmpty())
            co_return proxyError(403, resolvedRoot.toStdString());
        const QString resolvedRefusal = co_await protectedPlaceRefusal(connection, resolved.localPaths,
                                                                       resolved.remoteFileSystems, allowed->reach);
        if (!resolvedRefusal.isEmpty())
            co_return proxyError(403, resolvedRefusal.toStdString());
    }
    if (const QString changed = RcloneProxyPolicy::changedRefusal(judged.places); !changed.isEmpty())
        co_return proxyError(403, changed.toStdString());

    const qint64 embeddedPid = connection.isInternal ? EmbeddedRcloneManager::instance().processId() : 0;
    const ApiResponse answer = co_await ApiRequest::send(proxyCall(connection, call, std::move(body)));
    if (!answer.answered && connection.isInternal) {
        // The embedded rclone ended under the call: said as its restart (or its end), once the manager knows.
        const bool ended = co_await proxyEndNoticed(embeddedPid);
        if (proxyEmbeddedGone(connection))
            co_return proxyRcloneNotRunning();
        if (ended || proxyEmbeddedNotReady(connection))
            co_return proxyRcloneNotReady();
    }
    if (!answer.answered)
        co_return proxyError(502, "Failed to proxy request to rclone");
    if (answer.statusCode == 401) {
        if (connection.isInternal)
            co_return proxyRcloneNotReady();
        co_return proxyError(502, "rclone refused the connection's login");
    }

    WebResponse response;
    response.status = answer.statusCode;
    response.contentType = "application/json; charset=utf-8";
    response.body = QString::fromUtf8(answer.body).toUtf8();
    co_return response;
}
