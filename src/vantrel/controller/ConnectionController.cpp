#include "controller/ConnectionController.h"

using namespace Qt::Literals::StringLiterals;

ConnectionController &ConnectionController::instance()
{
    static auto *controller = new ConnectionController;
    return *controller;
}

void ConnectionController::setSelectedConnection(std::optional<ConnectionInfo> connection)
{
    m_selected = std::move(connection);
    Q_EMIT changed();
}

QString ConnectionController::selectedConnectionInfo() const
{
    if (!m_selected)
        return u"N/A"_s;
    return m_selected->remoteAddress + u"_("_s + m_selected->os() + u")"_s;
}
