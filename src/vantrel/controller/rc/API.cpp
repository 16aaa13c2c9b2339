/*
 * Builds the JSON bodies of rclone's file and folder jobs and sends them. The job methods turn
 * their options into a body and hand it to startJob, which picks the connection; startJobOn then
 * posts it, sorts the answer into failed, refused or started, and logs it. The request of a job
 * that runs on is kept under its connection and job id until takeStartedRequest collects it.
 * resendJob enters at startJobOn with such a request, so a repeat is judged and logged like a
 * first start.
 */
#include "controller/rc/API.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"

#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/ApiSettings.h"
#include "controller/rc/RcConnections.h"
#include "model/RunKey.h"
#include "util/AppLog.h"
#include "util/RemotePath.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <deque>

using namespace Qt::Literals::StringLiterals;
using namespace api::detail;

namespace {

std::chrono::milliseconds g_responseTimeout { 30000 };

// Holds just the flags whose field name the general rule of _toRcloneCamelCase would get wrong.
// For "checksum" that rule gives "Checksum" where "CheckSum" is needed, and for
// "no-check-certificate" the field has another name altogether. A flag that follows the rule needs
// no entry.
const QHash<QString, QString> &flagFieldNames()
{
    static const QHash<QString, QString> table = {
        { u"bwlimit"_s, u"BwLimit"_s },
        { u"bwlimit-file"_s, u"BwLimitFile"_s },
        { u"checksum"_s, u"CheckSum"_s },
        { u"color"_s, u"TerminalColorMode"_s },
        { u"contimeout"_s, u"ConnectTimeout"_s },
        { u"disable"_s, u"DisableFeatures"_s },
        { u"disable-http2"_s, u"DisableHTTP2"_s },
        { u"disable-http-keep-alives"_s, u"DisableHTTPKeepAlives"_s },
        { u"dscp"_s, u"TrafficClass"_s },
        { u"fast-list"_s, u"UseListR"_s },
        { u"header"_s, u"Headers"_s },
        { u"header-download"_s, u"DownloadHeaders"_s },
        { u"header-upload"_s, u"UploadHeaders"_s },
        { u"http-proxy"_s, u"HTTPProxy"_s },
        { u"no-check-certificate"_s, u"InsecureSkipVerify"_s },
        { u"no-update-modtime"_s, u"NoUpdateModTime"_s },
        { u"retries-sleep"_s, u"RetriesInterval"_s },
        { u"tpslimit"_s, u"TPSLimit"_s },
        { u"tpslimit-burst"_s, u"TPSLimitBurst"_s },
        { u"update"_s, u"UpdateOlder"_s },
        { u"use-cookies"_s, u"Cookie"_s },
        { u"use-json-log"_s, u"UseJSONLog"_s },
        { u"use-server-modtime"_s, u"UseServerModTime"_s },
    };
    return table;
}

// rclone reads "MaxDepth" only as an integer and refuses the whole job otherwise.
void setMaxDepth(QJsonObject &config, const std::optional<QString> &maxDepth)
{
    if (!maxDepth)
        return;
    bool ok = false;
    // Spaces around the number are accepted, so " 3 " gives 3. Empty text, "2.5" or a number too
    // large for an int fails, and the configuration then stays as it was.
    const int depth = maxDepth->trimmed().toInt(&ok);
    if (ok)
        config.insert(u"MaxDepth"_s, depth);
    else
        appLogWarning(u"Ignoring a maximum depth that is not a whole number: "_s + *maxDepth);
}

void addExtraConfig(QJsonObject &config, const std::optional<QVariantMap> &extraConfig)
{
    if (!extraConfig)
        return;
    // Inserting replaces a key that is already there, so a custom flag beats an option set
    // earlier: "checksum" becomes "CheckSum" and overwrites the value from the options. Callers
    // decide who wins by the order in which they call this.
    for (auto it = extraConfig->begin(); it != extraConfig->end(); ++it)
        config.insert(api::detail::_toRcloneCamelCase(it.key()), QJsonValue::fromVariant(it.value()));
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject syncConfig(const SyncJobOptions &o)
{
    QJsonObject config {
        { u"Transfers"_s, o.transfers },
        { u"Checkers"_s, o.checkers },
        { u"MultiThreadStreams"_s, o.multiThreadStreams },
        { u"Retries"_s, o.retries },
        { u"CheckSum"_s, o.checkSum },
    };
    // The explicit depth goes in first, so a custom "max-depth" flag replaces it. syncBisyncJob
    // uses the opposite order.
    setMaxDepth(config, o.maxDepth);
    addExtraConfig(config, o.extraConfig);
    return config;
}

QJsonObject syncFilter(const SyncJobOptions &o, const QString &dstFs, bool dropboxRule)
{
    QJsonObject filter;
    if (o.maxAge)
        filter.insert(u"MaxAge"_s, *o.maxAge);
    // The size is text counted in rclone's unit M: "100" is sent as "100M". The option must
    // therefore hold the bare number, without a unit of its own.
    if (o.maxSize)
        filter.insert(u"MaxSize"_s, QString(*o.maxSize + u"M"_s));
    if (o.excludeRule)
        filter.insert(u"ExcludeRule"_s, toArray(*o.excludeRule));
    // An extra filter replaces a whole key and is not merged: an "ExcludeRule" given here drops
    // the list inserted just above.
    for (auto it = o.extraFilter.begin(); it != o.extraFilter.end(); ++it)
        filter.insert(it.key(), it.value());
    // Comes after the extra filters because it adds to their "FilterRule"; done earlier, the rule
    // would be lost as soon as an extra filter brought that key.
    if (dropboxRule && ApiSettings::dropboxExcludeDotFiles()) {
        const FsAndPath place = rclonePlace(dstFs);
        // The type can be looked up only for a remote that has a name in rclone's configuration. A
        // local path has none, and neither does a backend written inline with a leading colon.
        if (!place.fs.isEmpty() && !isLocalFs(place.fs) && !place.fs.startsWith(u':')) {
            const auto &hook = ApiHooks::getRemoteType;
            // The hook may be unset; the type then counts as unknown and no rule is added.
            const std::optional<QString> type = hook ? hook(place.fs) : std::nullopt;
            if (type && type->toLower() == u"dropbox"_s) {
                // A missing key reads as an empty array. The new rule goes last, and since rclone
                // takes the first rule that matches, the caller's own rules keep precedence. The
                // leading slash anchors it to the top of the transfer: ".git/config" is left out,
                // "a/.hidden" is not.
                QJsonArray rules = filter.value(u"FilterRule"_s).toArray();
                rules.append(u"- /.**"_s);
                filter.insert(u"FilterRule"_s, rules);
            }
        }
    }
    return filter;
}

// The body shared by the sync/copy, sync/sync and sync/move jobs.
QJsonObject syncBody(const QString &srcFs, const QString &dstFs, const SyncJobOptions &o, bool createEmptySrcDirs,
                     bool dropboxRule)
{
    // With "_async" rclone answers at once with a job id instead of holding the request open until
    // the transfer ends. "_config" and "_filter" apply to this one call and leave rclone's global
    // settings alone.
    return {
        { u"srcFs"_s, srcFs }, { u"dstFs"_s, dstFs },           { u"createEmptySrcDirs"_s, createEmptySrcDirs },
        { u"_async"_s, true }, { u"_config"_s, syncConfig(o) }, { u"_filter"_s, syncFilter(o, dstFs, dropboxRule) }
    };
}

// rclone's filter patterns treat these characters as glob syntax; a chosen file name must match only
// itself.
QString escapeGlob(const QString &name)
{
    // The backslash belongs to the set too, as a literal one in a name would otherwise escape the
    // character after it. "a[1]*.txt" becomes "a\[1\]\*.txt".
    static const QString special = u"\\*?[]{}"_s;
    QString escaped;
    escaped.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (special.contains(c))
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// The folder as a file system of its own: rclone's operations/delete reads only "fs".
QString folderFs(const QString &fs, const QString &path)
{
    // prepareFs supplies the colon, so "gdrive" with "/docs" gives "gdrive:" and then
    // "gdrive:docs". Leading slashes of the path are dropped to avoid doubling the separator: "/"
    // with "/home/u" gives "/home/u". An empty path, or one of slashes only, means the root
    // itself.
    const QString root = API::prepareFs(fs);
    QString relative = path;
    while (relative.startsWith(u'/') && (root.endsWith(u'/') || root.endsWith(u':')))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return root;
    if (root.endsWith(u'/') || root.endsWith(u':'))
        return root + relative;
    return root + u"/"_s + relative;
}

} // namespace

// ---- Frame ----

RcTarget API::selectedTarget()
{
    return RcConnections::current().selectedRcTarget();
}

std::unique_ptr<HttpClient> API::getHttpClient(bool disableSSLVerification)
{
    return std::make_unique<HttpClient>(disableSSLVerification);
}

// Turns a remote's name into the file system text rclone expects: "gdrive" and "gdrive:" both give
// "gdrive:". Give it the plain name and call it once, because a result that ends in ":/" is not
// recognised as prepared and would get another colon.
QString API::prepareFs(const QString &fs)
{
    if (fs == u"/"_s)
        return fs;
    // A drive root such as "C:/" is a local path; a colon added to it would make rclone look for a
    // remote.
    if (fs.size() == 3 && fs.mid(1, 2) == u":/"_s)
        return fs;
    QString prepared = fs.endsWith(u':') ? fs : fs + u":"_s;
    // The hook is asked with the name as the caller gave it, not with the prepared one. If it says
    // yes, "work" becomes "work:/", so paths start at the root of the account. Without a hook the
    // slash is left out.
    const auto &hook = ApiHooks::isDropboxBusiness;
    if (hook && hook(fs))
        prepared += u"/"_s;
    return prepared;
}

QString api::detail::_toRcloneCamelCase(const QString &flagName)
{
    if (flagName.isEmpty())
        return flagName;
    // The table matches the exact flag name without leading dashes, and it must be asked before
    // the general rule, which would produce a wrong field name for its entries.
    const auto found = flagFieldNames().constFind(flagName);
    if (found != flagFieldNames().constEnd())
        return *found;
    QString result;
    // Each part gets a capital first letter and keeps the rest: "max-transfer" gives
    // "MaxTransfer", and a key already written as "MaxAge" comes out unchanged. Empty parts from
    // leading or doubled dashes are skipped.
    for (const QString &part : flagName.split(u'-')) {
        if (part.isEmpty())
            continue;
        result += part.left(1).toUpper() + part.mid(1);
    }
    return result;
}

std::chrono::milliseconds API::responseTimeout()
{
    return g_responseTimeout;
}

void API::setResponseTimeout(std::chrono::milliseconds timeout)
{
    g_responseTimeout = timeout;
}

// ---- Jobs ----

namespace {

// The requests that started jobs, by their connection and job id, until the job's registration takes its
// own. A job that is never registered (a download while its rows are hidden) leaves its request behind: the
// oldest go beyond a bound.
struct ApiStartedRequests
{
    // Both members hold the same set of keys: the hash finds a request, the queue knows which is
    // oldest. Add and remove in both together, or the bound stops working.
    QHash<QString, RunRequest> byKey;
    std::deque<QString> order;
};

constexpr qsizetype kApiStartedRequestsKept = 256;

ApiStartedRequests &apiStartedRequests()
{
    static ApiStartedRequests requests;
    return requests;
}

// The connection is part of the key because each rclone numbers its jobs by itself, so job 7 may
// exist on two connections at once. The line break keeps the two parts apart.
QString apiStartedRequestKey(const std::optional<ConnectionInfo> &connection, qint64 jobId)
{
    return RunKey::connectionIdOf(connection) + u'\n' + QString::number(jobId);
}

void apiKeepStartedRequest(qint64 jobId, RunRequest request)
{
    ApiStartedRequests &requests = apiStartedRequests();
    // The key is built while the request is still whole; further down it is moved into the hash.
    const QString key = apiStartedRequestKey(request.connection, jobId);
    // A key can come back, for instance when a restarted rclone counts its jobs from the
    // beginning. The newer request then replaces the older one but keeps its place in the queue,
    // which so never holds a key twice.
    if (!requests.byKey.contains(key))
        requests.order.push_back(key);
    requests.byKey.insert(key, std::move(request));
    // With 256 requests kept, a 257th new key pushes out the one that was added first.
    while (qsizetype(requests.order.size()) > kApiStartedRequestsKept) {
        requests.byKey.remove(requests.order.front());
        requests.order.pop_front();
    }
}

} // namespace

std::optional<RunRequest> API::takeStartedRequest(const std::optional<ConnectionInfo> &connection, qint64 jobId)
{
    ApiStartedRequests &requests = apiStartedRequests();
    const QString key = apiStartedRequestKey(connection, jobId);
    const auto found = requests.byKey.constFind(key);
    if (found == requests.byKey.cend())
        return std::nullopt;
    // Copied out before the erase, which destroys the stored request. Since it leaves both
    // containers, a second call for the same job finds nothing.
    RunRequest request = *found;
    requests.byKey.erase(found);
    std::erase(requests.order, key);
    return request;
}

// The parameters are taken by value because a coroutine outlives the full expression that called
// it: a reference to a caller's temporary could dangle after the first suspension. The same holds
// for the other coroutines here.
QCoro::Task<JobStartAnswer> API::startJob(QString endpoint, QJsonObject body, QString jobGroupText, RcCall call,
                                          QString operation, ViewRef ref, bool testTooManyOpenFiles,
                                          std::optional<ConnectionInfo> on)
{
    // The target is the given connection's, else the selected one's, taken with the connection in the one step.
    RunRequest request;
    request.endpoint = std::move(endpoint);
    request.body = std::move(body);
    request.call = call;
    request.operation = std::move(operation);
    request.jobGroupText = std::move(jobGroupText);
    const RcConnections &connections = RcConnections::current();
    // The connection is stored in the request as well as used for the target, since the kept
    // request is filed under it and resendJob later looks it up again.
    request.connection
        = on ? std::optional<ConnectionInfo>(connections.currentOf(*on)) : connections.selectedConnection();
    const RcTarget target = on ? connections.rcTarget(*request.connection) : selectedTarget();
    co_return co_await startJobOn(std::move(request), target, std::move(ref), testTooManyOpenFiles);
}

QCoro::Task<JobStartAnswer> API::resendJob(RunRequest request, ViewRef ref)
{
    if (!request.connection) {
        appLogError(u"Not sending "_s + request.endpoint + u" again: it went to no connection"_s);
        co_return JobStartAnswer::failed();
    }
    const RcConnections &connections = RcConnections::current();
    // The target is built from the connection's present state, while the request keeps its
    // endpoint and body as they were. It has to be built before the request is moved away in the
    // next statement.
    const RcTarget target = connections.rcTarget(connections.currentOf(*request.connection));
    co_return co_await startJobOn(std::move(request), target, std::move(ref), false);
}

QCoro::Task<JobStartAnswer> API::startJobOn(RunRequest request, RcTarget target, ViewRef ref, bool testTooManyOpenFiles)
{
    // These are references into the request and hold good only until it is moved into the store
    // near the end. Nothing after that move may use them.
    const QString &endpoint = request.endpoint;
    const QString &jobGroupText = request.jobGroupText;
    const QString &operation = request.operation;
    const RcCall call = request.call;
    const ApiResponse response = co_await ApiRequest::post(target, endpoint, request.body);
    // A refused connection is also an unanswered one, so this narrower case has to be tested
    // first; otherwise it would be reported as a general exception.
    if (!response.answered && response.connectionRefused) {
        ApiRequest::reportNotRunning(ref, operation, response.errorText, jobGroupText, true);
        co_return JobStartAnswer::failed();
    }
    if (!response.answered) {
        ApiRequest::reportException(ref, operation, response.errorText, jobGroupText, true, testTooManyOpenFiles);
        co_return JobStartAnswer::failed();
    }
    // rclone did answer here, so the result carries the status code, which lets a caller tell a
    // refusal from a request that got no usable answer.
    if (response.statusCode != 200) {
        ApiRequest::reportRefusal(ref, ApiRequest::refusalOf(call, response), jobGroupText, true);
        co_return JobStartAnswer::refused(response.statusCode);
    }
    QString error;
    const auto answer = ApiRequest::decodeObject(response.body, &error);
    if (!answer) {
        ApiRequest::reportException(ref, operation, error, jobGroupText, true);
        co_return JobStartAnswer::failed();
    }
    // A missing "jobid" is normal for a call that was not asynchronous: the work is already done
    // and the id becomes 0. A value of another type is a failure, since a job could not be
    // followed by it.
    const QJsonValue jobId = answer->value(u"jobid"_s);
    if (!jobId.isUndefined() && !jobId.isDouble()) {
        ApiRequest::reportException(ref, operation, u"\"jobid\" is not a number"_s, jobGroupText, true);
        co_return JobStartAnswer::failed();
    }
    const qint64 id = jobId.isUndefined() ? qint64(0) : jobId.toInteger();
    // A job that runs on is only started here: how its run ends is logged when the monitor sees it end.
    const bool runsOn = id > 0;
    // An id above 0 is logged as started, because the outcome is still open; without one the 200
    // answer is the outcome and is logged as a success. The text logged is rclone's whole answer
    // in compact form.
    addAPICallLog(ref, u"INFO"_s, jobGroupText, runsOn ? OperationStatus::started : OperationStatus::success,
                  QString::fromUtf8(QJsonDocument(*answer).toJson(QJsonDocument::Compact)));
    // Follows the same condition as the log entry above, which is not written without a view
    // reference.
    if (runsOn && !ref.isNone())
        APICallLogNotifier::instance().jobStarted(RunKey::of(request.connection, id), jobGroupText);
    // Comes last because it empties the request that the steps above still read. There is no
    // suspension between the decoded answer and this point, and the caller goes on only after the
    // return, so its takeStartedRequest finds the entry.
    if (runsOn)
        apiKeepStartedRequest(id, std::move(request));
    co_return JobStartAnswer::started(id);
}

namespace {

// The body of a one-file copy or move between two remotes' paths.
QJsonObject fileJobBody(const QString &srcRemote, const QString &srcPath, const QString &dstRemote,
                        const QString &dstPath, bool async)
{
    const FsAndPath src = getFsPath(srcRemote, srcPath);
    const FsAndPath dst = getFsPath(dstRemote, dstPath);
    return { { u"srcFs"_s, src.fs },
             { u"srcRemote"_s, src.path },
             { u"dstFs"_s, dst.fs },
             { u"dstRemote"_s, dst.path },
             { u"_async"_s, async } };
}

} // namespace

QCoro::Task<qint64> API::copyFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath, bool async,
                                     JobGroupType type, ViewRef ref)
{
    const QJsonObject body = fileJobBody(srcRemote, srcPath, dstRemote, dstPath, async);
    // The last argument is handed on to the report of an unanswered request. With async false
    // rclone replies only when the copy has ended, and the id is then 0 rather than that of a
    // running job.
    const JobStartAnswer result = co_await startJob(u"operations/copyfile"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::copyFile, u"copyFileJob"_s, ref, true);
    co_return result.id();
}

QCoro::Task<qint64> API::copyLocalFileJob(QString localFolder, QString fileName, QString dstRemote, QString dstPath,
                                          JobGroupType type, ViewRef ref)
{
    // Only the destination is split into file system and path. The local folder is sent unchanged
    // as the source, so the file name has to be relative to it: folder "/home/u" with "a.txt".
    const FsAndPath dst = getFsPath(dstRemote, dstPath);
    const QJsonObject body { { u"srcFs"_s, localFolder },
                             { u"srcRemote"_s, fileName },
                             { u"dstFs"_s, dst.fs },
                             { u"dstRemote"_s, dst.path },
                             { u"_async"_s, true } };
    const JobStartAnswer result = co_await startJob(u"operations/copyfile"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::copyFile, u"copyFileJob"_s, ref, true);
    co_return result.id();
}

QCoro::Task<qint64> API::moveFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                     JobGroupType type, ViewRef ref)
{
    // Always asynchronous, unlike copyFileJob, so a started move normally brings an id to follow.
    const QJsonObject body = fileJobBody(srcRemote, srcPath, dstRemote, dstPath, true);
    const JobStartAnswer result = co_await startJob(u"operations/movefile"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::moveFile, u"moveFileJob"_s, ref);
    co_return result.id();
}

QCoro::Task<qint64> API::syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                     SyncJobOptions options, std::optional<ConnectionInfo> on)
{
    // The flag for empty folders comes from the options, and the rule for Dropbox destinations may
    // be added to the filter.
    const QJsonObject body = syncBody(srcFs, dstFs, options, options.isCreateEmptySrcDirs, true);
    const JobStartAnswer result = co_await startJob(u"sync/copy"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::copyFolder, u"syncCopyJob"_s, ref, false, std::move(on));
    co_return result.id();
}

QCoro::Task<qint64> API::syncSyncJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                     SyncJobOptions options, std::optional<ConnectionInfo> on)
{
    // Same body as the copy, but this endpoint also deletes files from the destination that the
    // source does not have. Swapping the two paths would therefore lose data.
    const QJsonObject body = syncBody(srcFs, dstFs, options, options.isCreateEmptySrcDirs, true);
    const JobStartAnswer result = co_await startJob(u"sync/sync"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::syncFolders, u"syncSyncJob"_s, ref, false, std::move(on));
    co_return result.id();
}

QCoro::Task<JobStartAnswer> API::syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, ViewRef ref,
                                             SyncJobOptions options, std::optional<ConnectionInfo> on)
{
    // A move creates empty folders at the destination whatever the options say, so that the folder
    // tree arrives complete. The Dropbox rule is switched off, as files it excluded would stay
    // behind in the source.
    QJsonObject body = syncBody(srcFs, dstFs, options, true, false);
    // Without this, rclone would move the files and leave the emptied folders standing in the
    // source.
    body.insert(u"deleteEmptySrcDirs"_s, true);
    const QString group = JobGroupTypes::displayWord(type);
    // Returns the whole answer instead of the bare id, so the caller can see the status code of a
    // refusal.
    co_return co_await startJob(u"sync/move"_s, body, group, RcCall::moveFolder, u"syncMoveJob"_s, ref, false,
                                std::move(on));
}

QCoro::Task<qint64> API::syncBisyncJob(QString path1, QString path2, JobGroupType type, ViewRef ref, BisyncJobOptions o,
                                       std::optional<ConnectionInfo> on)
{
    QJsonObject config { { u"Transfers"_s, o.transfers },
                         { u"Checkers"_s, o.checkers },
                         { u"MultiThreadStreams"_s, o.multiThreadStreams },
                         { u"Retries"_s, o.retries },
                         { u"CheckSum"_s, o.checkSum } };
    // Here the explicit depth wins over a custom flag.
    addExtraConfig(config, o.extraConfig);
    // If the explicit depth is not a whole number nothing is inserted, and a depth from a custom
    // flag stays in force.
    setMaxDepth(config, o.maxDepth);
    QJsonObject filter;
    if (o.maxAge)
        filter.insert(u"MaxAge"_s, *o.maxAge);
    if (o.maxSize)
        filter.insert(u"MaxSize"_s, QString(*o.maxSize + u"M"_s));
    // Sent even when the list is empty, unlike in syncFilter, where the rule is optional.
    filter.insert(u"ExcludeRule"_s, toArray(o.excludeRule));
    QJsonObject body { { u"path1"_s, path1 },
                       { u"path2"_s, path2 },
                       { u"resync"_s, o.resync },
                       { u"createEmptySrcDirs"_s, o.createEmptySrcDirs },
                       { u"force"_s, o.force },
                       // rclone 1.60 fails a bisync started without a check-sync mode ("unknown check-sync
                       // mode"); "true" is the default of its command line.
                       { u"checkSync"_s, u"true"_s },
                       { u"_async"_s, true },
                       { u"_config"_s, config },
                       { u"_filter"_s, filter } };
    const JobStartAnswer result = co_await startJob(u"sync/bisync"_s, body, JobGroupTypes::displayWord(type),
                                                    RcCall::twoWaySync, u"syncBisyncJob"_s, ref, false, std::move(on));
    co_return result.id();
}

QCoro::Task<qint64> API::deleteJob(QString fs, QString path, ViewRef ref, DeleteJobOptions options)
{
    QJsonObject config { { u"Checkers"_s, options.checkers } };
    QJsonObject filter;
    // No list and an empty list mean the same: no include rules are sent, and the job deletes
    // everything in the folder that the remaining filters let through. A caller whose selection
    // may be empty has to check that before calling.
    const bool chosenFiles = options.files && !options.files->isEmpty();
    if (chosenFiles) {
        // Each chosen file as an anchored, escaped rule relative to the folder, so that exactly the
        // chosen files match, whatever characters their names hold.
        QString folder = path;
        // Brings the folder to the form "docs/" so that it can be cut from the front of the file
        // paths. The closing slash keeps "docs" from matching a file in "docs2". For the root it
        // stays empty and nothing is cut.
        while (folder.startsWith(u'/'))
            folder.remove(0, 1);
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        QJsonArray rules;
        int depth = 1;
        // With the path "/docs", the files "/docs/a.txt" and "sub/b*.txt" give the rules "/a.txt"
        // and "/sub/b\*.txt". The first has depth 1, the second one slash and so depth 2, which
        // makes the depth 2.
        for (QString file : std::as_const(*options.files)) {
            while (file.startsWith(u'/'))
                file.remove(0, 1);
            if (!folder.isEmpty() && file.startsWith(folder))
                file = file.mid(folder.size());
            depth = std::max(depth, int(file.count(u'/')) + 1);
            rules.append(QString(u"/"_s + escapeGlob(file)));
        }
        // The depth of the deepest chosen file is enough to reach them all and spares rclone from
        // listing the folders below.
        config.insert(u"MaxDepth"_s, depth);
        filter.insert(u"IncludeRule"_s, rules);
    }
    // Added after the depth, so a custom "max-depth" or "checkers" flag replaces the value set
    // here. A smaller depth could keep deeper chosen files from being found.
    addExtraConfig(config, options.extraConfig);
    if (options.excludeRule)
        filter.insert(u"ExcludeRule"_s, toArray(*options.excludeRule));
    for (auto it = options.extraFilter.begin(); it != options.extraFilter.end(); ++it) {
        // The chosen files' include rules stay: a further include rule narrows them, it never widens them.
        if (it.key() == u"IncludeRule"_s && filter.contains(u"IncludeRule"_s))
            continue;
        filter.insert(it.key(), it.value());
    }
    // The folder is already part of "fs", which is why "remote" is empty. The rules built above
    // are relative to that same folder, so the two must change together.
    QJsonObject body { { u"fs"_s, folderFs(fs, path) },
                       { u"remote"_s, QString() },
                       { u"_config"_s, config },
                       { u"_async"_s, true },
                       { u"_filter"_s, filter } };
    const JobStartAnswer result
        = co_await startJob(u"operations/delete"_s, body, u"Delete"_s, RcCall::deleteFiles, u"deleteJob"_s, ref);
    co_return result.id();
}

QCoro::Task<qint64> API::deleteSingleFileJob(QString fs, QString path, ViewRef ref)
{
    // The file is named by its path and not by a filter, so its name needs no escaping.
    QJsonObject body { { u"fs"_s, prepareFs(fs) }, { u"remote"_s, path }, { u"_async"_s, true } };
    const JobStartAnswer result = co_await startJob(u"operations/deletefile"_s, body, u"Delete"_s, RcCall::deleteFile,
                                                    u"deleteSingleFileJob"_s, ref);
    co_return result.id();
}

QCoro::Task<qint64> API::purgeJob(QString fs, QString path, ViewRef ref, std::optional<ConnectionInfo> on)
{
    // Purge removes the folder with all its contents and heeds no filters, so none are sent. To
    // delete only part of a folder, use deleteJob.
    QJsonObject body { { u"fs"_s, prepareFs(fs) }, { u"remote"_s, path }, { u"_async"_s, true } };
    const JobStartAnswer result = co_await startJob(u"operations/purge"_s, body, u"Delete"_s, RcCall::deleteFolder,
                                                    u"deleteDirectoryJob"_s, ref, false, std::move(on));
    co_return result.id();
}

QCoro::Task<qint64> API::deleteEmptyDirectoryJob(QString fs, QString path, ViewRef ref)
{
    // rmdir refuses a folder that still holds something, which makes this the careful counterpart
    // of purgeJob. It is not asynchronous, so that refusal comes back in the answer itself:
    // success gives 0, failure -1.
    QJsonObject body { { u"fs"_s, prepareFs(fs) }, { u"remote"_s, path }, { u"_async"_s, false } };
    const JobStartAnswer result = co_await startJob(u"operations/rmdir"_s, body, u"Delete"_s, RcCall::deleteFolder,
                                                    u"deleteEmptyDirectoryJob"_s, ref);
    co_return result.id();
}

QCoro::Task<qint64> API::createDirectoryJob(QString fs, QString path, JobGroupType type, ViewRef ref, bool async,
                                            std::optional<ConnectionInfo> on)
{
    // When not asynchronous, the folder exists by the time the caller resumes, and further jobs
    // can write into it. The result is then 0, so test for a negative value and not for a missing
    // id.
    QJsonObject body { { u"fs"_s, prepareFs(fs) }, { u"remote"_s, path }, { u"_async"_s, async } };
    const JobStartAnswer result
        = co_await startJob(u"operations/mkdir"_s, body, JobGroupTypes::displayWord(type), RcCall::createFolder,
                            u"createDirectoryJob"_s, ref, false, std::move(on));
    co_return result.id();
}
