#pragma once

#include "config/RemoteProviderInfo.h"
#include "model/ProviderItem.h"

// A backend of rclone's catalogue joined with its row of the built-in provider table: one offer of
// the new-remote dialog. The remote form edits a deepCloneForDialog() copy, never a listed offer.
struct NewRemoteProviderItem : ProviderItem
{
    RemoteProviderInfo providerInfo;

    NewRemoteProviderItem deepCloneForDialog() const;
};

// The offers of the new-remote dialog: the table's rows in table order, each with the first backend
// of the catalogue that it is made with (rows whose backend rclone lacks are left out; the iCloud
// Photos row needs none), then rclone's other backends in rclone's order with a generic row.
QList<NewRemoteProviderItem> getNewRemoteProviderItems(const QList<ProviderItem> &catalogue);
// The same over the cached catalogue of Providers.
QList<NewRemoteProviderItem> getNewRemoteProviderItems();
