#pragma once

#include "controller/rc/API.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Steps of the API's requests, for its implementation and its tests; not part of its interface.
namespace api::detail {

// The field name of rclone's configuration for a command-line flag name ("fast-list" -> "UseListR").
QString _toRcloneCamelCase(const QString &flagName);
// The "opt" object of operations/list and operations/stat.
QJsonObject _buildOptions(bool dirsOnly, bool filesOnly, bool showHash = false,
                          std::optional<QString> hashType = std::nullopt);
// The item's sub-provider choice (its "provider" option); empty without one.
QString _getSelectedProvider(const RemoteConfigRequest &item);
// The parameters of config/create and config/update: the modified options that apply to the provider,
// trimmed, except passwords, which go exactly as typed.
QVariantMap _getParameters(const RemoteConfigRequest &item, const QString &selectedProvider);
// The "parameters" object as sent: _getParameters with every non-empty password obscured the way rclone
// stores it, so that no typed password travels to rclone or into its log. *hasPassword: whether a
// password option is among them (the request then declares them obscured). None when a password could
// not be obscured.
std::optional<QJsonObject> _sentParameters(const RemoteConfigRequest &item, bool *hasPassword);

} // namespace api::detail
