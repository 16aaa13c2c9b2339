#pragma once

#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

struct SettingsState;

// What the three chat control services share: the settings they read every 2 s (a service that is switched off
// and follows the settings' changes reads them again only when they change), the connected flag that
// calls its callback only on a change, and the running flag with a generation, so that a stop followed by a
// start never leaves two loops. A loop checks after every wait that its service still exists and still runs
// its generation; every wait of a loop ends when its service stops or goes, so that no loop is left behind
// waiting for a time or a change that nobody will follow. UI thread.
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

    // From now on the settings' owner says when they change (settingsChanged): a loop whose service is switched
    // off waits for that instead of waking every settingsCheckMs to read them.
    void followSettingsChanges() { m_followsSettings = true; }
    // The settings may have changed: a loop waiting for them reads them again at once.
    void settingsChanged();

Q_SIGNALS:
    // A loop waiting for the settings goes on: they changed, or the service stopped.
    void settingsWait();
    // A loop waiting for anything goes on: the service stopped.
    void stopped();

protected:
    void setConnected(bool connected);
    // Sets the running flag and answers the new loop's generation.
    quint64 beginRun();
    void endRun();
    // The pause of a switched-off service before it reads its settings again: until they change when it follows
    // their changes, otherwise settingsCheckMs.
    QCoro::Task<> waitForSettings();
    // The loop's pause of msecs on the clock, cut short when the service stops or goes.
    QCoro::Task<> pause(qint64 msecs);
    bool runs(quint64 generation) const { return m_running && m_generation == generation; }
    static int nextBackoff(int backoffMs) { return qMin(backoffMs * 2, maxBackoffMs); }

    SettingsReader m_settings;

private:
    ConnectedCallback m_connectedCallback;
    bool m_running = false;
    bool m_connected = false;
    bool m_followsSettings = false;
    quint64 m_generation = 0;
};
