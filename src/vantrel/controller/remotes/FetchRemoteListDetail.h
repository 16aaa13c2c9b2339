#pragma once

#include "model/RemoteItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Steps of FetchRemoteList's reload, for its implementation and its tests; not part of its interface.
namespace fetchremotelist::detail {

// The item for rclone's details of one remote; none without a "remoteName".
std::optional<RemoteItem> _createRemoteItem(const QString &name, const QVariantMap &details);
// Aliases first, then by name in character order (upper case before lower case).
void _sortRemoteItems(QList<RemoteItem> &items);

} // namespace fetchremotelist::detail
