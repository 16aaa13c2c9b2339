#pragma once

#include "model/ConnectionInfo.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// The identity of one rclone job: the connection whose rclone runs it and the job id that rclone gave it.
// Every rclone numbers its jobs from 1, so the id alone names a job only within one connection. The
// connection is known by its display name and address, the fields that stay when a connection is edited
// elsewhere (its login and its rclone's reported details do not make it another one), and by whether it is
// the embedded rclone's, with that rclone's session (ConnectionInfo::session): a connection the user entered
// of that name and address is another one, and so is the embedded rclone started again there. Empty when the
// job's connection is not known. Held in this process only, never stored. A plain value.
struct RunKey
{
    QString connection;
    qint64 jobId = -1;

    // The connection's part of a key: its display name and address; empty for none.
    static QString connectionIdOf(const std::optional<ConnectionInfo> &connection);
    static RunKey of(const std::optional<ConnectionInfo> &connection, qint64 jobId)
    {
        return RunKey { connectionIdOf(connection), jobId };
    }
    bool isValid() const { return jobId >= 0; }
    bool sameConnection(const std::optional<ConnectionInfo> &other) const
    {
        return connection == connectionIdOf(other);
    }
    // Whether the key's connection is that one, whichever embedded rclone serves it now.
    bool namesConnection(const ConnectionInfo &other) const;
    // The display name of the run's connection; empty when it is not known.
    QString connectionName() const;
    // For the log: the job id and, when known, the connection's name.
    QString toString() const;

    friend bool operator==(const RunKey &, const RunKey &) = default;
};

inline size_t qHash(const RunKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.connection, key.jobId);
}
