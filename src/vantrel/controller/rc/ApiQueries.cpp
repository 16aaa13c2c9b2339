// Questions to rclone that change nothing: version probe, sizes, public links, stat, file-system
// information, usage and folder comparison.
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcConnections.h"
#include "l10n/AppLocalizations.h"
#include "l10n/RcFailureTexts.h"
#include "model/ConnectionInfo.h"
#include "model/DiskUsage.h"
#include "model/GetVersionResult.h"
#include "model/RemoteFsInfo.h"
#include "util/AppLog.h"
#include "util/Redact.h"
#include "util/RemotePath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace api::detail;

namespace {

// A remote with exactly this name gets an empty answer from getFsInfo and fetchRemoteAbout without
// a request being sent. The match is on the whole string, case included, so the same name with a
// trailing colon is not caught.
const QString kICloudRemoteName = u"lumafold"_s;

// Builds one side of a comparison from a path alone, since the lists read from the check's answer
// give nothing else. The whole path goes into Name, so "sub/a.txt" is not cut to "a.txt", and -1
// marks the size as not known.
CompactFileItem reportedItem(const QString &path)
{
    CompactFileItem item;
    item.Name = path;
    item.IsDir = true;
    item.Size = -1;
    return item;
}

} // namespace

// Asks the given connection, not the selected one, so a connection can be probed before it is
// chosen. The outcome falls into three groups handled in turn: status 200, any other HTTP status,
// and no HTTP answer at all.
QCoro::Task<GetVersionResult> API::getVersion(ConnectionInfo connection, ViewRef ref)
{
    GetVersionResult result;
    // These placeholders stay in the result on every path that does not decode a version object.
    result.os = u"N/A"_s;
    result.rcloneVersion = u"N/A"_s;
    // The embedded rclone's login goes only to a listener that has shown to be that rclone.
    const RcTarget target = RcConnections::current().rcTarget(connection);
    ApiCall call;
    call.url = target.url(u"core/version"_s);
    call.body = "{}";
    call.headers = target.headers();
    call.disableSSLVerification = target.disableSSLVerification;
    const ApiResponse response = co_await ApiRequest::send(call);

    if (response.answered && response.statusCode == 200) {
        QString error;
        // The error text is filled only when decoding fails, which is why it is used only after
        // this block has been passed.
        const auto object = ApiRequest::decodeObject(response.body, &error);
        if (object) {
            // A key missing from the answer reads as an empty string, which then takes the place
            // of the placeholder.
            result.os = ConnectionInfo::normalisedOs(object->value(u"os"_s).toString());
            result.rcloneVersion = object->value(u"version"_s).toString();
            addAPICallLog(ref, u"INFO"_s, u"getVersion"_s, OperationStatus::success, QString::fromUtf8(response.body));
            result.success = true;
            result.statusCode = 200;
            co_return result;
        }
        appLogError(u"❌ getVersion - Error: "_s + error);
        if (ref.mounted())
            addAPICallLog(ref, u"ERROR"_s, u"getVersion"_s, OperationStatus::exception, error);
        result.message = error;
        co_return result;
    }
    if (response.answered) {
        const QString code = QString::number(response.statusCode);
        // Redacted once here, because the same text goes to the application log, the message and
        // the answer handed to the caller.
        const QString body = redactAnswer(response.body);
        appLogError(u"❌ Failed to getVersion. Status Code: "_s + code + u", Response: "_s + body);
        if (!ref.isNone())
            addAPICallLog(
                ref, u"ERROR"_s, u"getVersion"_s, OperationStatus::failed,
                rcfailure::text(*AppLocalizations::of(ref.view()), ApiRequest::refusalOf(RcCall::version, response)));
        result.success = true;
        result.statusCode = response.statusCode;
        result.message = u"Failed to getVersion. Response: "_s + body;
        result.answer = body;
        co_return result;
    }

    QString line;
    QString group = u"getVersion"_s;
    const QString text = redactText(response.errorText);
    QString details = text;
    // The time-out is tested first because it has its own group name in the call log. A TLS
    // failure with verification still switched on matches none of the special cases and ends in
    // the general one.
    if (response.timedOut) {
        line = u"❌ getVersion - Error: Request timed out"_s;
        group = u"getVersion timed out"_s;
    } else if (response.sslError && connection.disableSSLVerification) {
        line = u"❌ getVersion - Error: ClientException (possibly SSL related despite disable flag): "_s + text;
        group = u"getVersion SSL Error Despite Disable"_s;
        // The client failure names the address it was sent to (a login in the address stays out).
        details = text + u", uri="_s + redactText(QUrl(call.url).toString(QUrl::RemoveUserInfo));
    } else if (response.socketError) {
        line = u"❌ getVersion - Error: SocketException: "_s + text;
    } else {
        line = u"❌ getVersion - Error: "_s + text;
    }
    appLogError(line);
    if (ref.mounted())
        addAPICallLog(ref, u"ERROR"_s, group, OperationStatus::exception, details);
    // Status 0 with success false means that no HTTP answer came. A refusal is returned above with
    // success true and its own status code, so callers need both fields to tell the cases apart.
    result.success = false;
    result.statusCode = 0;
    result.message = text;
    co_return result;
}

// Gives the total bytes and the object count below a path as a map with the keys "bytes" and
// "count", or nothing when the request or the decoding failed.
QCoro::Task<std::optional<QVariantMap>> API::getSize(QString fs, QString path)
{
    // The path is joined straight onto the file system below, so its leading slash has to suit the
    // kind. On a local one "home/x" becomes "/home/x", while "C:/x" stays because of its colon; on
    // a remote "/docs" becomes "docs".
    if (isLocalFs(fs)) {
        if (!path.startsWith(u'/') && !path.contains(u':'))
            path.prepend(u'/');
    } else if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    const QJsonObject body { { u"fs"_s, QString(prepareFs(fs) + path) } };
    ApiCall call = ApiRequest::jsonCall(selectedTarget(), u"operations/size"_s, body);
    // rclone has to walk the whole tree before it can answer, so no limit is set on the wait for
    // the response headers.
    call.timed = false;
    const ApiResponse response = co_await ApiRequest::send(call);
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to get size. Status Code: "_s + QString::number(response.statusCode));
        co_return std::nullopt;
    }
    // Starts as the transport error and is overwritten by decodeObject when an answer came but was
    // not a JSON object, so the one log line at the end serves both failures.
    QString error = response.errorText;
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            co_return QVariantMap { { u"bytes"_s, object->value(u"bytes"_s).toInteger(0) },
                                    { u"count"_s, object->value(u"count"_s).toInteger(0) } };
        }
    }
    appLogError(u"getSize - Error: "_s + redactText(error));
    co_return std::nullopt;
}

// The two kinds of empty result differ: no value means rclone answered without a link, while an
// empty string means the request was refused, failed or could not be decoded.
QCoro::Task<std::optional<QString>> API::getPublicLink(QString fs, QString path)
{
    const QJsonObject body { { u"fs"_s, prepareFs(fs) }, { u"remote"_s, path } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"operations/publiclink"_s, body);
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch public link for "_s + fs + u". Status Code: "_s
                    + QString::number(response.statusCode));
        co_return QString();
    }
    QString error = response.errorText;
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (!object->contains(u"url"_s)) {
                appLogError(u"No public link found in the response for "_s + fs);
                co_return std::nullopt;
            }
            const QJsonValue url = object->value(u"url"_s);
            if (url.isNull())
                co_return std::nullopt;
            co_return url.toString();
        }
    }
    appLogError(u"getPublicLink - Error: "_s + redactText(error));
    co_return QString();
}

// Asks for a stat first and falls back to a listing when that names no item. No value covers both
// a path that is not there and a request that failed, so it does not prove absence.
QCoro::Task<std::optional<FileItem>> API::checkFolderExists(QString fs, QString path)
{
    const QJsonObject body { { u"fs"_s, prepareFs(fs) },
                             { u"remote"_s, path },
                             { u"opt"_s, _buildOptions(true, false) } };
    ApiCall call = ApiRequest::jsonCall(selectedTarget(), u"operations/stat"_s, body);
    call.timed = false;
    const ApiResponse response = co_await ApiRequest::send(call);
    if (!response.ok())
        co_return std::nullopt;
    QString error;
    const auto object = ApiRequest::decodeObject(response.body, &error);
    if (!object)
        co_return std::nullopt;
    // rclone answers a stat of something it cannot find with status 200 and a null item, so the
    // status alone does not settle the question.
    if (!object->value(u"item"_s).isObject()) {
        // The stat of a link names nothing (rclone skips links in the listing of their folder), while the
        // folder behind the link lists: the path is a folder when it lists.
        if (path.isEmpty())
            co_return std::nullopt;
        const QJsonObject listBody { { u"fs"_s, prepareFs(fs) },
                                     { u"remote"_s, path },
                                     { u"opt"_s, _buildOptions(true, false) } };
        ApiCall list = ApiRequest::jsonCall(selectedTarget(), u"operations/list"_s, listBody);
        list.timed = false;
        const ApiResponse listed = co_await ApiRequest::send(list);
        // Only the presence of the "list" array counts, not its length: an empty folder gives an
        // empty array and still exists.
        const auto listing = listed.ok() ? ApiRequest::decodeObject(listed.body, &error) : std::nullopt;
        if (!listing || !listing->value(u"list"_s).isArray())
            co_return std::nullopt;
        FileItem folder;
        folder.Path = normaliseRemotePath(path).path;
        folder.ID = folder.Path;
        // For "a/b/c" the last slash is at 3, so the name is "c". Without a slash lastIndexOf
        // gives -1, the cut starts at 0 and the whole path is the name.
        folder.Name = folder.Path.mid(folder.Path.lastIndexOf(u'/') + 1);
        folder.IsDir = true;
        folder.Size = -1;
        folder.Remote = fs;
        co_return folder;
    }
    auto item = FileItem::fromJson(object->value(u"item"_s).toObject(), &error);
    if (!item)
        co_return std::nullopt;
    // Items without an ID of their own are identified by their path, as is the folder built above
    // from the listing.
    if (!item->ID)
        item->ID = item->Path;
    item->Remote = fs;
    co_return item;
}

// Takes the target from the caller, so that several questions in a row can be kept on one
// connection. Every failure gives no value, and those after a request are also logged.
QCoro::Task<std::optional<RemoteFsInfo>> API::getFsInfo(QString fs, RcTarget target)
{
    if (fs == kICloudRemoteName)
        co_return std::nullopt;
    const QJsonObject body { { u"fs"_s, prepareFs(fs) } };
    const ApiResponse response = co_await ApiRequest::post(target, u"operations/fsinfo"_s, body);
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch fsinfo for "_s + fs + u". Status Code: "_s + QString::number(response.statusCode)
                    + u", Response: "_s + redactAnswer(response.body));
        co_return std::nullopt;
    }
    QString error = response.errorText;
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            // An "error" key makes the answer a failure even with status 200, and it is tested
            // before the object is read as file-system information.
            if (object->contains(u"error"_s)) {
                appLogError(u"Error fetching fsinfo for "_s + fs + u": "_s
                            + redactText(object->value(u"error"_s).toVariant().toString()));
                co_return std::nullopt;
            }
            if (auto info = RemoteFsInfo::fromJson(*object))
                co_return info;
            // The object decoded well but did not have the expected shape; this text replaces the
            // empty error so that the log line below says so.
            error = u"FormatException: unexpected file-system information"_s;
        }
    }
    appLogError(u"getFsInfo - Error: "_s + redactText(error));
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteFsInfo>> API::getFsInfo(QString fs)
{
    co_return co_await getFsInfo(std::move(fs), selectedTarget());
}

// Asks for the file system's features first and for its usage only if About is among them. An
// answer with neither usage nor timeoutError covers an unsupported remote as well as most
// failures.
QCoro::Task<RemoteAboutAnswer> API::fetchRemoteAbout(QString remoteName)
{
    RemoteAboutAnswer answer;
    if (remoteName == kICloudRemoteName)
        co_return answer;
    // Both questions go to the connection selected when this began, even if another is selected meanwhile.
    const RcTarget target = selectedTarget();
    const std::optional<RemoteFsInfo> info = co_await getFsInfo(remoteName, target);
    // A feature missing from the map counts as not supported. A time-out of this first question
    // also ends here, without setting timeoutError.
    if (!info || !info->features || !info->features->value(u"About"_s, false))
        co_return answer;
    const QJsonObject body { { u"fs"_s, prepareFs(remoteName) } };
    ApiCall call = ApiRequest::jsonCall(target, u"operations/about"_s, body);
    const ApiResponse response = co_await ApiRequest::send(call);
    // Only a time-out of the usage request itself is passed to the caller as text; a refusal is
    // just logged.
    if (response.timedOut) {
        answer.timeoutError = u"Failed to fetch data for "_s + remoteName + u" within the given time"_s;
        co_return answer;
    }
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch about for "_s + remoteName + u". Status Code: "_s
                    + QString::number(response.statusCode) + u", Response: "_s + response.reasonPhrase);
        co_return answer;
    }
    QString error;
    const auto object = response.answered ? ApiRequest::decodeObject(response.body, &error) : std::nullopt;
    if (object && !object->contains(u"error"_s)) {
        if (const auto about = RemoteAbout::fromJson(*object))
            answer.about = *about;
    }
    co_return answer;
}

// The directory is sent as given, and core/du looks at the disk of the machine rclone runs on.
QCoro::Task<std::optional<DiskUsage>> API::getDiskUsage(QString dir)
{
    const QJsonObject body { { u"dir"_s, dir } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"core/du"_s, body);
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch stats. Status Code: "_s + QString::number(response.statusCode));
        co_return std::nullopt;
    }
    QString error = response.errorText;
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (auto usage = DiskUsage::fromJson(*object))
                co_return usage;
            // Replaces the empty error when valid JSON lacks the expected fields, so that the log
            // line below has a cause to give.
            error = u"FormatException: unexpected disk usage"_s;
        }
    }
    appLogError(u"getDiskUsage - Error: "_s + redactText(error));
    co_return std::nullopt;
}

// Drops the ok flag and the error text, so an empty list can mean either no differences or a
// failed check. Callers that must know which need fetchComparisonResult.
QCoro::Task<QList<CompareItem>> API::fetchComparison(QString srcFs, QString dstFs)
{
    ComparisonResult result = co_await fetchComparisonResult(std::move(srcFs), std::move(dstFs));
    co_return std::move(result.items);
}

// Turns rclone's separate path lists into one list of items. Returns before ok is set carry an
// error text instead.
QCoro::Task<ComparisonResult> API::fetchComparisonResult(QString srcFs, QString dstFs)
{
    ComparisonResult result;
    const QJsonObject body { { u"srcFs"_s, srcFs }, { u"dstFs"_s, dstFs } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"operations/check"_s, body);
    if (response.answered && response.statusCode != 200) {
        const QString code = QString::number(response.statusCode);
        appLogError(u"Failed to fetchComparison. Status Code: "_s + code);
        result.error
            = rcfailure::text(*AppLocalizations::of(nullptr), ApiRequest::refusalOf(RcCall::compareFolders, response));
        co_return result;
    }
    QString error = response.errorText;
    const auto object = response.answered ? ApiRequest::decodeObject(response.body, &error) : std::nullopt;
    if (!object) {
        appLogError(u"fetchComparison - Error: "_s + redactText(error));
        result.error = redactText(error);
        co_return result;
    }
    // A key that is missing or null gives an empty list, so each category can be read without
    // testing for it first. It reads the decoded object by reference and may only be used after
    // the check above.
    const auto paths = [&](const QString &key) {
        QStringList list;
        for (const QJsonValue &value : object->value(key).toArray())
            list << value.toString();
        return list;
    };
    // The source side comes first in a CompareItem. A path missing on the source exists only at
    // the destination, so the first side is left empty; the next loop does the reverse.
    for (const QString &path : paths(u"missingOnSrc"_s))
        result.items.append(CompareItem(std::nullopt, reportedItem(path)));
    for (const QString &path : paths(u"missingOnDst"_s))
        result.items.append(CompareItem(reportedItem(path), std::nullopt));
    // Files on both sides whose contents differ, and files rclone could not compare, are differences
    // too; reading them as "no differences" would let a check step pass over them.
    for (const QString &path : paths(u"differ"_s)) {
        CompareItem item(reportedItem(path), reportedItem(path));
        // Set by hand because both sides are built from the same path with the same unknown size,
        // so nothing in them shows the difference.
        item.type = FileComparisonType::notEqual;
        result.items.append(item);
    }
    for (const QString &path : paths(u"error"_s)) {
        CompareItem item(reportedItem(path), reportedItem(path));
        item.type = FileComparisonType::notEqual;
        // Sets a file that could not be compared apart from one known to differ, as both have the
        // type notEqual.
        item.error = true;
        result.items.append(item);
    }
    result.ok = true;
    // rclone also reports success false when it merely found differences, so that alone is no
    // failure. With one path under "differ" the result stays ok with one item; with every list
    // empty it becomes a failure carrying rclone's status text. An answer without a boolean
    // "success" stays ok.
    if (object->value(u"success"_s).isBool() && !object->value(u"success"_s).toBool() && result.items.isEmpty()) {
        result.ok = false;
        result.error = redactText(object->value(u"status"_s).toString());
    }
    co_return result;
}
