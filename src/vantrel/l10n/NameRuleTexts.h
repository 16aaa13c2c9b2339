#pragma once

#include <QString>

#include <optional>

class AppLocalizations;

// The catalogue's words for the name rules of util/NameRules: what a refused name is told. Plain functions; any
// thread (the catalogue's texts are immutable).
namespace namerules {

// Why the name cannot be a remote's; none when rclone takes it.
std::optional<QString> remoteNameRefusal(const AppLocalizations &l10n, const QString &name);

// Why the name cannot name a file, folder, job, mount or batch; none when it can.
std::optional<QString> itemNameRefusal(const AppLocalizations &l10n, const QString &name,
                                       bool windowsSeparators = false);

} // namespace namerules
