#include "web_server/RcloneProxyRoutes.h"

#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "web_server/RcloneProxyPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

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

// Why the call reaches a protected location; empty when it does not.
QCoro::Task<QString> proxyLocationRefusal(ConnectionInfo connection, RcloneProxyPolicy::Review review)
{
    QStringList paths = review.localPaths;
    for (qsizetype i = 0; i < review.remoteFileSystems.size(); ++i) {
        const QString fs = review.remoteFileSystems.at(i).first;
        const QString inside = review.remoteFileSystems.at(i).second;
        const QString root = co_await proxyLocalRootOf(connection, fs);
        if (!root.isEmpty())
            paths.append(inside.isEmpty() ? root : QString(root + u"/"_s + inside));
    }
    if (paths.isEmpty())
        co_return QString();
    QString workingFolder;
    const QString os = connection.os();
    if (std::any_of(paths.begin(), paths.end(),
                    [&os](const QString &path) { return RcloneProxyPolicy::isRelative(path, os); }))
        workingFolder = co_await proxyLocalRootOf(connection, u"."_s);
    co_return RcloneProxyPolicy::refusalForLocalPaths(paths, workingFolder, RcloneProxyPolicy::protectedLocations(),
                                                      os);
}

} // namespace

const QStringList &RcloneProxyRoutes::allowedCalls()
{
    // Nothing here reads the configuration's secrets (config/get, config/dump), changes the
    // configuration or options, runs commands (core/command, backend/command), fetches addresses
    // (operations/copyurl), mounts, or ends rclone.
    static const QStringList calls {
        u"rc/noop"_s,
        u"core/version"_s,
        u"core/stats"_s,
        u"core/stats-reset"_s,
        u"core/transferred"_s,
        u"core/group-list"_s,
        u"job/list"_s,
        u"job/status"_s,
        u"job/stop"_s,
        u"job/stopgroup"_s,
        u"config/listremotes"_s,
        u"config/providers"_s,
        u"operations/list"_s,
        u"operations/stat"_s,
        u"operations/about"_s,
        u"operations/fsinfo"_s,
        u"operations/size"_s,
        u"operations/hashsum"_s,
        u"operations/check"_s,
        u"operations/publiclink"_s,
        u"operations/mkdir"_s,
        u"operations/rmdir"_s,
        u"operations/rmdirs"_s,
        u"operations/purge"_s,
        u"operations/delete"_s,
        u"operations/deletefile"_s,
        u"operations/copyfile"_s,
        u"operations/movefile"_s,
        u"operations/cleanup"_s,
        u"sync/copy"_s,
        u"sync/move"_s,
        u"sync/sync"_s,
    };
    return calls;
}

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
    if (!allowedCalls().contains(call)) {
        co_return proxyError(403,
                             "The remote-control call \"" + call.left(100).toStdString()
                                 + "\" is not available through the web server");
    }
    const auto &selected = ConnectionController::instance().selectedConnection();
    if (!selected || selected->remoteAddress.isEmpty())
        co_return proxyError(503, "No rclone connection configured");

    // The connection as it was when the call came: another may be selected while we wait.
    const ConnectionInfo connection = *selected;
    RcloneProxyPolicy::Review review
        = RcloneProxyPolicy::review(QString::fromUtf8(request.body).toUtf8(), connection.os());
    if (!review.refusal.isEmpty())
        co_return proxyError(review.malformed ? 400 : 403, review.refusal.toStdString());
    QByteArray body = review.body;
    const QString refusal = co_await proxyLocationRefusal(connection, std::move(review));
    if (!refusal.isEmpty())
        co_return proxyError(403, refusal.toStdString());

    const ApiResponse answer = co_await ApiRequest::send(proxyCall(connection, call, std::move(body)));
    if (!answer.answered)
        co_return proxyError(502, "Failed to proxy request to rclone");

    WebResponse response;
    response.status = answer.statusCode;
    response.contentType = "application/json; charset=utf-8";
    response.body = QString::fromUtf8(answer.body).toUtf8();
    co_return response;
}
