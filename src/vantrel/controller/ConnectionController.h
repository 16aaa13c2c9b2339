#pragma once

#include "model/ConnectionInfo.h"

#include <QObject>

#include <optional>

// The process-wide holder of the connection this window uses. Made on first use, never destroyed;
// UI thread only. Loading, storing and the follow-ups of a change of selection join here later.
class ConnectionController : public QObject
{
    Q_OBJECT

public:
    static ConnectionController &instance();

    const std::optional<ConnectionInfo> &selectedConnection() const { return m_selected; }
    void setSelectedConnection(std::optional<ConnectionInfo> connection);

    // "N/A" when nothing is selected, else the address, "_(", the operating system and ")".
    QString selectedConnectionInfo() const;

    bool isWindows() const { return selectedOs() == QStringLiteral("windows"); }
    bool isMacOS() const { return selectedOs() == QStringLiteral("macos"); }
    bool isLinux() const { return selectedOs() == QStringLiteral("linux"); }
    bool isIOS() const { return selectedOs() == QStringLiteral("ios"); }
    bool isAndroid() const { return selectedOs() == QStringLiteral("android"); }

Q_SIGNALS:
    void changed();

private:
    ConnectionController() = default;
    QString selectedOs() const { return m_selected ? m_selected->os() : QString(); }

    std::optional<ConnectionInfo> m_selected;
};
