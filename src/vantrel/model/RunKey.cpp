#include "model/RunKey.h"

using namespace Qt::Literals::StringLiterals;

QString RunKey::connectionIdOf(const std::optional<ConnectionInfo> &connection)
{
    return connection ? connection->displayName + u'\n' + connection->remoteAddress : QString();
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
