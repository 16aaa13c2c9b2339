/*
 * Joins rclone's backends with the built-in provider table in two passes over a private copy of
 * the catalogue. The first pass follows the table, the second adds generic rows for backends that
 * no offer covers yet, so it has to run after the first.
 */
#include "model/NewRemoteProviderItem.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString iCloudBaseProvider = u"lumafold"_s;

NewRemoteProviderItem offer(const ProviderItem &backend, const RemoteProviderInfo &row)
{
    NewRemoteProviderItem item;
    item.name = backend.name;
    item.description = backend.description;
    item.prefix = backend.prefix;
    item.options = backend.options;
    item.providerInfo = row;
    return item;
}

} // namespace

NewRemoteProviderItem NewRemoteProviderItem::deepCloneForDialog() const
{
    NewRemoteProviderItem clone;
    // Assigning through the base reference fills just the ProviderItem part, with edited texts
    // back at their defaults; providerInfo has to be copied separately.
    static_cast<ProviderItem &>(clone) = copy();
    clone.providerInfo = providerInfo;
    return clone;
}

QList<NewRemoteProviderItem> getNewRemoteProviderItems(const QList<ProviderItem> &catalogue)
{
    QList<ProviderItem> backends;
    for (const ProviderItem &backend : catalogue)
        backends.append(backend.copy());

    QList<NewRemoteProviderItem> offers;
    for (const RemoteProviderInfo &row : remoteProviderInfoList()) {
        const auto backend = std::find_if(backends.cbegin(), backends.cend(),
                                          [&](const ProviderItem &item) { return item.name == row.baseProvider; });
        if (backend != backends.cend()) {
            offers.append(offer(*backend, row));
        } else if (row.baseProvider == iCloudBaseProvider) {
            // With no backend to copy from, this offer carries no options.
            NewRemoteProviderItem iCloud;
            iCloud.name = row.name;
            iCloud.description = u"Access iCloud Photos library"_s;
            iCloud.prefix = row.baseProvider;
            iCloud.providerInfo = row;
            offers.append(iCloud);
        }
    }

    for (const ProviderItem &backend : std::as_const(backends)) {
        // This backend never gets a generic row; it is offered only when a table row names it.
        if (backend.name == u"protondrive"_s)
            continue;
        // The list searched grows during this loop, so a backend name that occurs twice in the
        // catalogue still gets one generic offer.
        const bool offered = std::any_of(offers.cbegin(), offers.cend(), [&](const NewRemoteProviderItem &item) {
            return item.providerInfo.baseProvider == backend.name;
        });
        if (offered)
            continue;
        RemoteProviderInfo generic;
        generic.displayName = backend.name;
        generic.baseProvider = backend.name;
        generic.name = backend.name;
        generic.category = RemoteCategory::Unknown;
        offers.append(offer(backend, generic));
    }
    return offers;
}
