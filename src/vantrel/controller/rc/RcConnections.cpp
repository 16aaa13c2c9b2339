#include "controller/rc/RcConnections.h"

namespace {

class NoConnections final : public RcConnections
{
public:
    const std::optional<ConnectionInfo> &selectedConnection() const override { return m_none; }
    ConnectionInfo currentOf(const ConnectionInfo &taken) const override { return taken; }
    RcTarget rcTarget(const ConnectionInfo &connection) const override
    {
        RcTarget target;
        target.address = connection.remoteAddress;
        target.disableSSLVerification = connection.disableSSLVerification;
        return target;
    }

private:
    // A member, because selectedConnection() returns a reference that must outlive the call.
    std::optional<ConnectionInfo> m_none;
};

const NoConnections noConnections;
const RcConnections *installedConnections = nullptr;

} // namespace

RcTarget RcConnections::selectedRcTarget() const
{
    const std::optional<ConnectionInfo> &selected = selectedConnection();
    return selected ? rcTarget(*selected) : RcTarget {};
}

const RcConnections &RcConnections::current()
{
    return installedConnections ? *installedConnections : noConnections;
}

void RcConnections::install(const RcConnections *connections)
{
    installedConnections = connections;
}
