/*
 * Holds the selected connection and makes the path rules follow its operating system, through a
 * callback that reads the current selection whenever it is called.
 */
#include "controller/ConnectionController.h"

#include "util/RemotePath.h"

#include <QSysInfo>

using namespace Qt::Literals::StringLiterals;

ConnectionController &ConnectionController::instance()
{
    static auto *controller = [] {
        // Never deleted, so the pointer captured by the callback stays valid.
        auto *made = new ConnectionController;
        // The path rules follow the operating system of the rclone we talk to.
        setRemotePathStyleSource([made] {
            // With nothing selected, this machine's own system decides.
            if (!made->m_selected)
                return QSysInfo::productType() == u"windows"_s ? PathStyle::Windows : PathStyle::Posix;
            return made->isWindows() ? PathStyle::Windows : PathStyle::Posix;
        });
        return made;
    }();
    return *controller;
}

void ConnectionController::setSelectedConnection(std::optional<ConnectionInfo> connection)
{
    m_selected = std::move(connection);
    // Comes after the store, so listeners read the new selection; setting an equal value emits
    // too.
    Q_EMIT changed();
}

QString ConnectionController::selectedConnectionInfo() const
{
    if (!m_selected)
        return u"N/A"_s;
    return m_selected->remoteAddress + u"_("_s + m_selected->os() + u")"_s;
}
