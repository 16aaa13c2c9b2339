#pragma once

#include "model/ConnectionInfo.h"
#include "model/RcTarget.h"

#include <optional>

// What the remote-control client needs of the connections, answered by the connection layer that builds on
// it: the connection a request goes to when its caller names none, the connection as it is known now under
// a name, and the one rule that turns a connection into a request's target (address, login, TLS). The
// connection controller answers from the moment it is made; before that no connection is selected and a
// target carries no login. UI thread only.
class RcConnections
{
public:
    virtual ~RcConnections() = default;

    virtual const std::optional<ConnectionInfo> &selectedConnection() const = 0;
    // The connection as it is known now under the name of one taken earlier (its login may have been edited
    // since); the earlier copy when the name is no longer known.
    virtual ConnectionInfo currentOf(const ConnectionInfo &taken) const = 0;
    virtual RcTarget rcTarget(const ConnectionInfo &connection) const = 0;

    RcTarget selectedRcTarget() const;

    static const RcConnections &current();
    static void install(const RcConnections *connections);
};
