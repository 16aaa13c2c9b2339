#pragma once

#include <QObject>

#include <functional>

struct SettingsState;

// What the three chat control services share: the settings they read every 2 s, the connected flag that
// calls its callback only on a change, and the running flag with a generation, so that a stop followed by a
// start never leaves two loops. A loop checks after every wait that its service still exists and still runs
// its generation. UI thread.
class ChatControlService : public QObject
{
    Q_OBJECT

public:
    using SettingsReader = std::function<SettingsState()>;
    using ConnectedCallback = std::function<void(bool connected)>;

    static constexpr int settingsCheckMs = 2000;
    static constexpr int firstBackoffMs = 2000;
    static constexpr int maxBackoffMs = 60000;

    ChatControlService(SettingsReader settings, ConnectedCallback connectedCallback, QObject *parent = nullptr);

    bool isRunning() const { return m_running; }
    bool isConnected() const { return m_connected; }

protected:
    void setConnected(bool connected);
    // Sets the running flag and answers the new loop's generation.
    quint64 beginRun();
    void endRun() { m_running = false; }
    bool runs(quint64 generation) const { return m_running && m_generation == generation; }
    static int nextBackoff(int backoffMs) { return qMin(backoffMs * 2, maxBackoffMs); }

    SettingsReader m_settings;

private:
    ConnectedCallback m_connectedCallback;
    bool m_running = false;
    bool m_connected = false;
    quint64 m_generation = 0;
};
