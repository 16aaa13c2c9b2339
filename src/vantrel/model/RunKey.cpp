/*
 * Builds and takes apart the text that identifies a connection in a run key: display name, address
 * and kind, split by newlines, with the session added for the embedded rclone.
 */
#include "model/RunKey.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The connection's part of a key without the rclone that serves it.
QString connectionPlaceOf(const ConnectionInfo &connection)
{
    return connection.displayName + u'\n' + connection.remoteAddress + u'\n'
        + (connection.isInternal ? u"embedded"_s : u"entered"_s);
}

} // namespace

QString RunKey::connectionIdOf(const std::optional<ConnectionInfo> &connection)
{
    if (!connection)
        return QString();
    return connectionPlaceOf(*connection) + (connection->isInternal ? u'\n' + connection->session : QString());
}

bool RunKey::namesConnection(const ConnectionInfo &other) const
{
    const QString place = connectionPlaceOf(other);
    // An entered connection matches whole; an embedded one has its session after the place. The
    // newline makes the match end at a field's end.
    return connection == place || connection.startsWith(place + u'\n');
}

QString RunKey::connectionName() const
{
    return connection.section(u'\n', 0, 0);
}

QString RunKey::toString() const
{
    const QString name = connectionName();
    return name.isEmpty() ? QString::number(jobId) : QString::number(jobId) + u" on \""_s + name + u'"';
}
