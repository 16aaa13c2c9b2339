// rclone's mount endpoints and its option blocks.
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiRequest.h"
#include "model/MountPoint.h"
#include "util/AppLog.h"
#include "util/Redact.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using namespace api::detail;

namespace {

// The mounts of a "mountPoints" array, in rclone's order. An element that is not an object, or whose
// "Fs" or "MountPoint" is not a text, fails the whole list (none, with the reason in *error).
std::optional<QList<MountPoint>> readMountPoints(const QJsonArray &points, QString *error)
{
    // Entries gathered so far are dropped on the first bad element, so a caller gets the complete
    // list or none, never a shortened one.
    QList<MountPoint> list;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The index counts from 0: a fault in the second element is reported as "mount point 1".
        const QString where = u"FormatException: mount point "_s + QString::number(i);
        if (!points.at(i).isObject()) {
            *error = where + u" is not an object"_s;
            return std::nullopt;
        }
        const QJsonObject point = points.at(i).toObject();
        // A missing key reads as an undefined value, which is not a string, so it fails like a
        // wrong type. An empty text passes.
        for (const QString &key : { u"Fs"_s, u"MountPoint"_s }) {
            if (!point.value(key).isString()) {
                *error = where + u": \""_s + key + u"\" is not a text"_s;
                return std::nullopt;
            }
        }
        list.append(MountPoint { point.value(u"Fs"_s).toString(), point.value(u"MountPoint"_s).toString() });
    }
    return list;
}

} // namespace

// Answers true only for status 200; both kinds of failure are reported to the given view before
// false is returned. The arguments are taken by value because the coroutine suspends at the
// request, and its own copies must outlive the caller's.
QCoro::Task<bool> API::mount(QString fs, QString mountPoint, QString mountType, QVariantMap mountOptions,
                             QVariantMap vfsOptions, ViewRef ref, std::optional<QVariantMap> extraConfig)
{
    QJsonObject body { { u"fs"_s, fs },
                       { u"mountPoint"_s, mountPoint },
                       { u"mountType"_s, mountType },
                       { u"mountOpt"_s, QJsonObject::fromVariantMap(mountOptions) },
                       { u"vfsOpt"_s, QJsonObject::fromVariantMap(vfsOptions) } };
    // Without extra settings the request carries no "_config" key at all, rather than an empty
    // block.
    if (extraConfig && !extraConfig->isEmpty()) {
        QJsonObject config;
        // Only these keys are translated from flag names, as "fast-list" to "UseListR"; the keys
        // of mountOpt and vfsOpt go out as the caller wrote them. If two flags gave the same field
        // name, the later one in key order would win.
        for (auto it = extraConfig->begin(); it != extraConfig->end(); ++it)
            config.insert(_toRcloneCamelCase(it.key()), QJsonValue::fromVariant(it.value()));
        body.insert(u"_config"_s, config);
    }
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"mount/mount"_s, body);
    // Whether an answer came is tested before its status: without one there is only errorText to
    // report, and no refusal to read.
    if (!response.answered) {
        ApiRequest::reportException(ref, u"mount"_s, response.errorText, u"Mount"_s, true);
        co_return false;
    }
    if (response.statusCode != 200) {
        ApiRequest::reportRefusal(ref, ApiRequest::refusalOf(RcCall::mount, response), u"Mount"_s, false);
        co_return false;
    }
    addAPICallLog(ref, u"INFO"_s, u"Mount"_s, OperationStatus::success, QString());
    co_return true;
}

QCoro::Task<bool> API::unmount(QString mountPoint, ViewRef ref)
{
    // The mount is identified by its mount point alone; the remote it shows is not sent.
    const QJsonObject body { { u"mountPoint"_s, mountPoint } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"mount/unmount"_s, body);
    if (!response.answered) {
        ApiRequest::reportException(ref, u"unmount"_s, response.errorText, u"Unmount"_s, true);
        co_return false;
    }
    if (response.statusCode != 200) {
        ApiRequest::reportRefusal(ref, ApiRequest::refusalOf(RcCall::unmount, response), u"Unmount"_s, false);
        co_return false;
    }
    addAPICallLog(ref, u"INFO"_s, u"Unmount"_s, OperationStatus::success, QString());
    co_return true;
}

// Sends one request for all mounts, so the result is a single yes or no that does not tell which
// mount failed. It is logged under the same "Unmount" label as a single one.
QCoro::Task<bool> API::unmountAllActiveMounts(ViewRef ref)
{
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"mount/unmountall"_s, QJsonObject {});
    if (!response.answered) {
        ApiRequest::reportException(ref, u"unmountAllActiveMounts"_s, response.errorText, u"Unmount"_s, true);
        co_return false;
    }
    if (response.statusCode != 200) {
        ApiRequest::reportRefusal(ref, ApiRequest::refusalOf(RcCall::unmountAll, response), u"Unmount"_s, false);
        co_return false;
    }
    addAPICallLog(ref, u"INFO"_s, u"Unmount"_s, OperationStatus::success, QString());
    co_return true;
}

// An empty list stands for no mounts and for any failure alike; only the log tells them apart.
QCoro::Task<QList<MountPoint>> API::fetchMountList()
{
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"mount/listmounts"_s, QJsonObject {});
    // Holds the reason for the one log line at the end: first the request's own error, then
    // whatever decoding or reading the mount points writes over it.
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to mount/listmounts. Status Code: "_s + QString::number(response.statusCode));
        co_return QList<MountPoint> {};
    }
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            const QJsonValue points = object->value(u"mountPoints"_s);
            // A null or absent "mountPoints" counts as no mounts: toArray() turns it into an empty
            // array, which reads as an empty list without an error being logged.
            if (points.isArray() || points.isNull() || points.isUndefined()) {
                if (auto list = readMountPoints(points.toArray(), &error))
                    co_return *list;
            } else {
                error = u"FormatException: \"mountPoints\" is not a list"_s;
            }
        }
    }
    appLogError(u"fetchMountList - Error: "_s + redactText(error));
    co_return QList<MountPoint> {};
}

namespace {

// Takes the target as an argument so that a caller making several requests can keep them on one
// connection. The result holds a "mountTypes" key even after a failure.
QCoro::Task<QJsonObject> mountTypesAt(RcTarget target)
{
    const ApiResponse response = co_await ApiRequest::post(target, u"mount/types"_s, QJsonObject {});
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch fetchMountTypes. Status Code: "_s + QString::number(response.statusCode));
    } else if (response.answered) {
        if (auto object = ApiRequest::decodeObject(response.body, &error)) {
            // Fills in an empty array for an absent or null value, so callers need not handle
            // either; the answer's other keys stay.
            if (!object->contains(u"mountTypes"_s) || object->value(u"mountTypes"_s).isNull())
                object->insert(u"mountTypes"_s, QJsonArray {});
            co_return *object;
        }
        appLogError(u"fetchMountTypes - Error: "_s + error);
    } else {
        appLogError(u"fetchMountTypes - Error: "_s + error);
    }
    // Reached after a refusal, a failed request or an undecodable body, each already logged above.
    co_return QJsonObject { { u"mountTypes"_s, QJsonArray {} } };
}

} // namespace

QCoro::Task<QJsonObject> API::fetchMountTypes()
{
    co_return co_await mountTypesAt(selectedTarget());
}

QCoro::Task<QJsonObject> API::fetchMountOptions()
{
    // Both questions go to the connection selected when this began, even if another is selected meanwhile.
    const RcTarget target = selectedTarget();
    // The options come first, and the mount types are asked for only once these have been decoded;
    // a failure here spares the second request.
    const ApiResponse response = co_await ApiRequest::post(target, u"options/get"_s, QJsonObject {});
    QString error = response.errorText;
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch mount options. Status Code: "_s + QString::number(response.statusCode));
        co_return QJsonObject {};
    }
    if (response.answered) {
        if (auto object = ApiRequest::decodeObject(response.body, &error)) {
            // A failure to get the types does not lose the options: they are still returned, with
            // "mountTypes" as an empty array.
            const QJsonObject types = co_await mountTypesAt(target);
            // Merges the top-level keys of both answers: options with "mount" and "vfs" plus types
            // with "mountTypes" give one object with three keys. On an equal name the value from
            // the types replaces the one from the options.
            for (auto it = types.begin(); it != types.end(); ++it)
                object->insert(it.key(), it.value());
            co_return *object;
        }
    }
    // Only an unanswered request or an undecodable options body gets here; failures of the types
    // request are logged by mountTypesAt.
    appLogError(u"fetchMountOptions - Error: "_s + error);
    co_return QJsonObject {};
}
