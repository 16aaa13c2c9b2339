// rclone's remote configuration: list, read, create, update, delete remotes; the catalogue of backends.
#include "controller/rc/API.h"
#include "controller/rc/ApiDetail.h"
#include "controller/rc/ApiHooks.h"
#include "controller/rc/ApiRequest.h"
#include "controller/rc/RcConnections.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "model/ConnectionInfo.h"
#include "util/AppLog.h"
#include "util/RcloneObscure.h"
#include "util/Redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace api::detail;

namespace {

// rclone's local authorisation server for browser logins.
quint16 g_authWebServerPort = 53682;

QCoro::Task<void> reloadRemoteList()
{
    const auto &reload = ApiHooks::fetchAllRemoteDetails;
    if (reload)
        co_await reload();
}

// rclone's "error" of a refused answer; none when the body is not JSON or holds no error.
std::optional<QString> errorText(const QByteArray &body)
{
    QString ignored;
    const auto object = ApiRequest::decodeObject(body, &ignored);
    if (!object || !object->contains(u"error"_s))
        return std::nullopt;
    const QJsonValue error = object->value(u"error"_s);
    return redactText(error.isString()
                          ? error.toString()
                          : QString::fromUtf8(QJsonDocument(QJsonArray { error }).toJson(QJsonDocument::Compact)));
}

// The embedded rclone may hold a create open while the user signs in with a browser on this machine. An
// rclone elsewhere has no browser here to wait for (such creates go to it non-interactively), so a wait
// for it has a limit: a server that takes the request and never answers must not hold the form (none
// selected counts as elsewhere).
bool configWaitIsLimited()
{
    const std::optional<ConnectionInfo> &selected = RcConnections::current().selectedConnection();
    return !(selected && selected->isInternal);
}

// Sends a change of a remote's configuration; on success the remote list is read again. A refusal
// answers rclone's error, a failed request its (redacted) reason.
QCoro::Task<RemoteChangeResult> postRemoteChange(QString endpoint, QJsonObject body)
{
    const ApiResponse response
        = co_await ApiRequest::post(API::selectedTarget(), endpoint, body, configWaitIsLimited());
    RemoteChangeResult result;
    if (!response.answered) {
        result.error = redactText(response.errorText);
        co_return result;
    }
    if (response.statusCode != 200) {
        result.error = errorText(response.body);
        co_return result;
    }
    co_await reloadRemoteList();
    result.ok = true;
    co_return result;
}

} // namespace

QString api::detail::_getSelectedProvider(const RemoteConfigRequest &item)
{
    for (const RemoteOptionValue &option : item.options) {
        if (option.name == u"provider"_s)
            return option.value;
    }
    return {};
}

QVariantMap api::detail::_getParameters(const RemoteConfigRequest &item, const QString &selectedProvider)
{
    QVariantMap parameters;
    for (const RemoteOptionValue &option : item.options) {
        const QString condition = option.provider.value_or(QString());
        if (condition.startsWith(u'!')) {
            if (condition.mid(1).split(u',').contains(selectedProvider))
                continue;
        } else if (!condition.isEmpty() && !condition.split(u',').contains(selectedProvider)) {
            continue;
        }
        if (!option.modified)
            continue;
        // Blanks around a password are part of it: whoever opens the data later types them again.
        parameters.insert(option.name, option.isPassword ? option.value : option.value.trimmed());
    }
    return parameters;
}

std::optional<QJsonObject> api::detail::_sentParameters(const RemoteConfigRequest &item, bool *hasPassword)
{
    QSet<QString> passwordNames;
    for (const RemoteOptionValue &option : item.options) {
        if (option.isPassword)
            passwordNames.insert(option.name);
    }
    QJsonObject parameters;
    bool password = false;
    const QVariantMap values = _getParameters(item, _getSelectedProvider(item));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value = it.value().toString();
        if (passwordNames.contains(it.key())) {
            password = true;
            // An emptied password stays empty: rclone stores it as no password.
            if (!value.isEmpty()) {
                const std::optional<QString> obscured = rcloneobscure::obscure(value);
                if (!obscured)
                    return std::nullopt;
                value = *obscured;
            }
        }
        parameters.insert(it.key(), value);
    }
    if (hasPassword)
        *hasPassword = password;
    return parameters;
}

QCoro::Task<QStringList> API::fetchRemoteItems()
{
    const std::optional<QStringList> names = co_await fetchRemoteItemsResult();
    co_return names.value_or(QStringList {});
}

QCoro::Task<std::optional<QStringList>> API::fetchRemoteItemsResult()
{
    co_return co_await fetchRemoteItemsResult(selectedTarget());
}

QCoro::Task<std::optional<QStringList>> API::fetchRemoteItemsResult(RcTarget target)
{
    ApiCall call;
    call.url = target.url(u"config/listremotes"_s);
    call.hasBody = false;
    call.headers.append({ "Authorization", "Basic " + target.credential });
    call.disableSSLVerification = target.disableSSLVerification;
    call.timed = configWaitIsLimited();
    const ApiResponse response = co_await ApiRequest::send(call);
    if (!response.answered) {
        appLogError(u"fetchRemoteItems - Error: "_s + redactText(response.errorText));
        co_return std::nullopt;
    }
    // A refusal adds no line here; the caller still learns that no list came.
    if (response.statusCode != 200)
        co_return std::nullopt;
    QString error;
    const auto object = ApiRequest::decodeObject(response.body, &error);
    if (object) {
        const QJsonValue remotes = object->value(u"remotes"_s);
        if (remotes.isUndefined() || remotes.isNull()) {
            appLogInfo(u"fetchRemoteItems - No remotes found"_s);
            co_return QStringList {};
        }
        if (remotes.isArray()) {
            QStringList names;
            bool allText = true;
            for (const QJsonValue &name : remotes.toArray()) {
                allText = allText && name.isString();
                names << name.toString();
            }
            if (allText)
                co_return names;
        }
    }
    // rclone's answer may echo secrets; it is logged redacted.
    appLogError(u"fetchRemoteItems - Failed to parse JSON. Response body: "_s + redactAnswer(response.body));
    appLogError(u"fetchRemoteItems - Error: Failed to parse JSON response"_s);
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> API::fetchRemoteDetails(QString remoteName)
{
    co_return co_await fetchRemoteDetails(std::move(remoteName), selectedTarget());
}

QCoro::Task<QVariantMap> API::fetchRemoteDetails(QString remoteName, RcTarget target)
{
    const QJsonObject body { { u"name"_s, remoteName } };
    const ApiResponse response = co_await ApiRequest::post(target, u"config/get"_s, body);
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch details for "_s + remoteName + u". Status Code: "_s
                    + QString::number(response.statusCode) + u", Response: "_s + response.reasonPhrase);
        co_return QVariantMap {};
    }
    QString error = response.errorText;
    if (response.answered) {
        if (auto object = ApiRequest::decodeObject(response.body, &error)) {
            QVariantMap details = object->toVariantMap();
            details.insert(u"remoteName"_s, remoteName);
            co_return details;
        }
    }
    appLogError(u"fetchRemoteDetails - Error: "_s + redactText(error));
    co_return QVariantMap {};
}

QCoro::Task<std::optional<QMap<QString, QVariantMap>>> API::fetchConfigDump()
{
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"config/dump"_s, QJsonObject {});
    if (!response.answered) {
        appLogError(u"fetchConfigDump - Error: "_s + redactText(response.errorText));
        co_return std::nullopt;
    }
    if (response.statusCode != 200) {
        appLogError(u"fetchConfigDump - Status Code: "_s + QString::number(response.statusCode));
        co_return std::nullopt;
    }
    QString error;
    const auto object = ApiRequest::decodeObject(response.body, &error);
    if (!object) {
        appLogError(u"fetchConfigDump - Error: "_s + error);
        co_return std::nullopt;
    }
    QMap<QString, QVariantMap> remotes;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isObject()) {
            appLogError(u"fetchConfigDump - Error: the entry of "_s + it.key() + u" is not an object"_s);
            co_return std::nullopt;
        }
        remotes.insert(it.key(), it.value().toObject().toVariantMap());
    }
    co_return remotes;
}

QCoro::Task<QList<QJsonObject>> API::fetchProviders()
{
    const ApiResponse response
        = co_await ApiRequest::post(selectedTarget(), u"config/providers"_s, QJsonObject {}, false);
    if (!response.ok())
        co_return QList<QJsonObject> {};
    QString error;
    const auto object = ApiRequest::decodeObject(response.body, &error);
    if (!object)
        co_return QList<QJsonObject> {};
    QList<QJsonObject> providers;
    for (const QJsonValue &provider : object->value(u"providers"_s).toArray()) {
        if (!provider.isObject())
            co_return QList<QJsonObject> {};
        providers.append(provider.toObject());
    }
    co_return providers;
}

QCoro::Task<RemoteChangeResult> API::createRemote(QString remoteName, RemoteConfigRequest item, bool nonInteractive)
{
    // rclone 1.60 writes a section under any name and then refuses the whole file over one it cannot read
    // back ("[   ]"): from then on nothing works until the file is mended by hand. Nothing goes out.
    if (const auto refused = namerules::remoteNameRefusal(*AppLocalizations::of(nullptr), remoteName)) {
        appLogError(u"Not creating the remote \""_s + remoteName + u"\": "_s + *refused);
        co_return RemoteChangeResult { false, *refused };
    }
    bool hasPassword = false;
    const std::optional<QJsonObject> parameters = _sentParameters(item, &hasPassword);
    if (!parameters) {
        // Never sent in the clear instead: the form reports that the remote was not saved.
        appLogError(u"Failed to obscure a password of "_s + remoteName + u"; nothing was sent"_s);
        co_return RemoteChangeResult {};
    }
    QJsonObject body { { u"name"_s, remoteName }, { u"type"_s, item.type }, { u"parameters"_s, *parameters } };
    QJsonObject opt;
    if (nonInteractive)
        opt.insert(u"nonInteractive"_s, true);
    // The passwords go obscured: rclone must store them as they come, not guess whether they are.
    if (hasPassword)
        opt.insert(u"noObscure"_s, true);
    if (!opt.isEmpty())
        body.insert(u"opt"_s, opt);
    const RemoteChangeResult created = co_await postRemoteChange(u"config/create"_s, body);
    co_return created;
}

QCoro::Task<RemoteChangeResult> API::updateRemote(QString remoteName, RemoteConfigRequest item)
{
    bool hasPassword = false;
    const std::optional<QJsonObject> parameters = _sentParameters(item, &hasPassword);
    if (!parameters) {
        // Never sent in the clear instead: the form reports that the remote was not saved.
        appLogError(u"Failed to obscure a password of "_s + remoteName + u"; nothing was sent"_s);
        co_return RemoteChangeResult {};
    }
    QJsonObject body { { u"name"_s, remoteName }, { u"parameters"_s, *parameters } };
    if (hasPassword)
        body.insert(u"opt"_s, QJsonObject { { u"noObscure"_s, true } });
    const RemoteChangeResult updated = co_await postRemoteChange(u"config/update"_s, body);
    co_return updated;
}

QCoro::Task<bool> API::deleteRemote(QString remoteName)
{
    const QJsonObject body { { u"name"_s, remoteName } };
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"config/delete"_s, body, false);
    if (!response.ok())
        co_return false;
    co_await reloadRemoteList();
    co_return true;
}

QCoro::Task<QString> API::getConfigPath()
{
    // Older rclone releases (1.60 among them) have no "config/paths": there its "couldn't find method" answer
    // is the ordinary one, so it is asked once per server and the answer kept for the rest of the run.
    static QSet<QString> serversWithoutConfigPaths;
    const RcTarget target = selectedTarget();
    if (serversWithoutConfigPaths.contains(target.address))
        co_return QString();
    const ApiResponse response = co_await ApiRequest::post(target, u"config/paths"_s, QJsonObject {});
    if (response.answered && response.statusCode == 404 && response.body.contains("couldn't find method")) {
        serversWithoutConfigPaths.insert(target.address);
        appLogInfo(u"This rclone does not report its configuration path (no config/paths)"_s);
        co_return QString();
    }
    if (response.answered && response.statusCode != 200) {
        appLogError(u"Failed to fetch config path. Status Code: "_s + QString::number(response.statusCode));
        co_return QString();
    }
    QString error = response.errorText;
    if (response.answered) {
        if (const auto object = ApiRequest::decodeObject(response.body, &error)) {
            if (object->value(u"config"_s).isString())
                co_return object->value(u"config"_s).toString();
            error = u"FormatException: \"config\" is not a string"_s;
        }
    }
    appLogError(u"getConfig - Error: "_s + redactText(error));
    co_return QString();
}

QCoro::Task<bool> API::clearFsCache()
{
    const ApiResponse response = co_await ApiRequest::post(selectedTarget(), u"fscache/clear"_s, QJsonObject {});
    if (!response.answered) {
        appLogError(u"Failed to clearFsCache - Error: "_s + redactText(response.errorText));
        co_return false;
    }
    if (response.statusCode != 200) {
        appLogError(u"Failed to clearFsCache. Status Code: "_s + QString::number(response.statusCode));
        co_return false;
    }
    co_return true;
}

quint16 API::authWebServerPort()
{
    return g_authWebServerPort;
}

void API::setAuthWebServerPort(quint16 port)
{
    g_authWebServerPort = port;
}

QCoro::Task<void> API::getRequestOnAuthWebServer()
{
    // The login waits on the machine that runs rclone: the connection's own host, never this machine's
    // loopback for an rclone elsewhere.
    const std::optional<ConnectionInfo> &selected = RcConnections::current().selectedConnection();
    if (!selected)
        co_return;
    QString host = u"127.0.0.1"_s;
    if (!selected->isInternal) {
        host = QUrl(selected->remoteAddress).host();
        if (host.isEmpty())
            co_return;
    }
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(host);
    url.setPort(g_authWebServerPort);
    url.setPath(u"/"_s);
    ApiCall call;
    call.url = url.toString();
    call.method = "GET";
    call.hasBody = false;
    const ApiResponse response = co_await ApiRequest::send(call);
    if (!response.answered)
        appLogError(u"getRequestOnAuthWebServer - Error: "_s + response.errorText);
}
