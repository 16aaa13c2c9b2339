#pragma once

#include "model/RcFailure.h"

#include <QString>

class AppLocalizations;

// The catalogue's words for a failed remote-control call. Plain functions; any thread (the catalogue's texts
// are immutable).
namespace rcfailure {

// What the call was meant to do, as the failure names it ("copy file").
QString callText(const AppLocalizations &l10n, RcCall call);

// The failure as the user reads it: the call, the status and rclone's reason when it gave one.
QString text(const AppLocalizations &l10n, const RcFailure &failure);

// The same in English, for the application log.
QString logText(const RcFailure &failure);

} // namespace rcfailure
