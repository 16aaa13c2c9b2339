#include "web_server/RcloneProxyRoutes.h"

#include "controller/API.h"
#include "controller/ApiRequest.h"
#include "controller/ConnectionController.h"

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

    ApiCall forwarded;
    forwarded.url = selected->remoteAddress + u"/"_s + call;
    forwarded.body = QString::fromUtf8(request.body).toUtf8();
    const QMap<QString, QString> headers = API::httpHeader();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        forwarded.headers.append({ it.key().toUtf8(), it.value().toUtf8() });
    forwarded.disableSSLVerification = selected->disableSSLVerification;
    forwarded.timeout = s_timeout;
    const ApiResponse answer = co_await ApiRequest::send(std::move(forwarded));
    if (!answer.answered)
        co_return proxyError(502, "Failed to proxy request to rclone");

    WebResponse response;
    response.status = answer.statusCode;
    response.contentType = "application/json; charset=utf-8";
    response.body = QString::fromUtf8(answer.body).toUtf8();
    co_return response;
}
