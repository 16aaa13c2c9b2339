#include "controller/remotes/Providers.h"

#include "controller/rc/API.h"
#include "model/NewRemoteProviderItem.h"

Providers &Providers::instance()
{
    static auto *providers = new Providers;
    return *providers;
}

QList<ProviderItem> Providers::parseProviders(const QList<QJsonObject> &entries)
{
    QList<ProviderItem> providers;
    for (const QJsonObject &entry : entries) {
        const auto item = ProviderItem::fromJson(entry);
        if (!item)
            return {};
        providers.append(*item);
    }
    return providers;
}

QCoro::Task<> Providers::init()
{
    if (!m_providers.isEmpty() || m_isLoading)
        co_return;
    m_isLoading = true;
    const QList<QJsonObject> entries = co_await API::fetchProviders();
    m_providers = parseProviders(entries);
    m_isLoading = false;
    Q_EMIT changed();
}

QList<NewRemoteProviderItem> getNewRemoteProviderItems()
{
    return getNewRemoteProviderItems(Providers::instance().providers());
}
