#pragma once

#include "model/ConnectionInfo.h"

#include <QString>

// The four texts that the connection form edits: made from a connection when the form opens, and
// laid over a connection when the form probes or saves it. The form owns them, so that the
// connection itself stays a plain value.
struct ConnectionEditBuffers
{
    QString displayName;
    QString remoteAddress;
    QString userName;
    QString password;

    static ConnectionEditBuffers from(const ConnectionInfo &connection)
    {
        return { connection.displayName, connection.remoteAddress, connection.userName, connection.password };
    }

    // The connection with the edited texts in place of its own.
    ConnectionInfo appliedTo(ConnectionInfo connection) const
    {
        connection.displayName = displayName;
        connection.remoteAddress = remoteAddress;
        connection.userName = userName;
        connection.password = password;
        return connection;
    }
};
