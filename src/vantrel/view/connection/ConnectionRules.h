#pragma once

#include "model/ConnectionInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct SynologyDevice;

// The plain rules of the connection dialogs and the NAS hand-over, apart from their widgets.
namespace connectionrules {

// Whether a display name is taken: by an external connection (exact, case-sensitive) or by the
// embedded rclone's connection, which shares the selection and the saved jobs by name. An edited
// connection may keep the name it had.
bool isDuplicateDisplayName(const QString &name, const QList<ConnectionInfo> &externals,
                            const std::optional<ConnectionInfo> &internal,
                            const std::optional<QString> &editedOriginalName);

// What is unsafe about sending this login: a password in plain HTTP to another machine, and a
// server certificate that is not checked.
struct SecurityWarnings
{
    bool plainHttpLogin = false;
    bool certificateUnchecked = false;
};
SecurityWarnings securityWarnings(const QString &address, bool useAccount, bool disableSSLVerification);

// The rclone backend type of a Synology connection method ("WebDAV" gives "webdav").
QString synologyBackendType(const QString &connectionMethod);
// The options the remote form opens with for a NAS: WebDAV reaches DSM's WebDAV port over HTTPS,
// every other method the bare host.
QVariantMap synologyPrefill(const SynologyDevice &device, const QString &connectionMethod);

} // namespace connectionrules
