#include "controller/remotes/RemoteController.h"
#include "controller/remotes/RemotesHooks.h"

#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"

using namespace Qt::Literals::StringLiterals;

RemoteController &RemoteController::instance()
{
    static auto *controller = new RemoteController;
    return *controller;
}

bool RemoteController::remoteNameExists(const QString &name) const
{
    const QList<RemoteItem> items = FetchRemoteList::instance().remoteItemList();
    return std::any_of(items.cbegin(), items.cend(), [&](const RemoteItem &item) { return item.remoteName == name; });
}

QCoro::Task<bool> RemoteController::createAlias(QString aliasName, QString path, QString remoteName)
{
    const QString name = QString(aliasName).replace(u' ', u'_');
    if (remoteNameExists(name))
        co_return false;
    std::optional<ProviderItem> alias;
    for (const ProviderItem &backend : Providers::instance().providers()) {
        if (backend.name == u"alias"_s) {
            alias = backend.copy();
            break;
        }
    }
    if (!alias)
        co_return false;

    if (Option *remote = alias->option(u"remote"_s)) {
        if (remoteName.endsWith(u'/') || remoteName.isEmpty())
            remote->controller = remoteName + path;
        else if (FetchRemoteList::instance().isDropboxBusiness(remoteName))
            remote->controller = remoteName + u":/"_s + path;
        else
            remote->controller = remoteName + u':' + path;
        remote->modified = true;
    }

    RemoteConfigRequest request;
    request.type = alias->name;
    for (const Option &option : std::as_const(alias->options))
        request.options.append(
            RemoteOptionValue { option.name, option.provider, option.modified, option.controller, option.isPassword });
    const bool created = (co_await API::createRemote(name, request)).ok;
    if (RemotesHooks::logUsageEvent)
        RemotesHooks::logUsageEvent(u"explorer_view_create_alias"_s, QVariantMap { { u"remote"_s, alias->name } });
    co_return created;
}
