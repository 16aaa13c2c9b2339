/*
 * Gives the service loops their waits and their way to end. A loop takes a generation from
 * beginRun() and compares it after its waits; endRun() clears the running flag and emits the
 * signals that wake them. Each wait keeps a OneShotWake in its own coroutine frame, so its
 * connections end when it returns.
 */
#include "controller/chat/ChatControlService.h"

#include "model/SettingsState.h"
#include "util/Clock.h"

#include <qcoro/qcorosignal.h>

ChatControlService::ChatControlService(SettingsReader settings, ConnectedCallback connectedCallback, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_connectedCallback(std::move(connectedCallback))
{
}

void ChatControlService::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    if (m_connectedCallback)
        m_connectedCallback(connected);
}

quint64 ChatControlService::beginRun()
{
    m_running = true;
    // After start, stop, start the numbers are 1 and 2: runs(1) stays false for the first loop
    // although m_running is true again.
    return ++m_generation;
}

void ChatControlService::endRun()
{
    // Cleared before the signals, so that a loop they wake already finds runs() false.
    m_running = false;
    Q_EMIT settingsWait();
    Q_EMIT stopped();
}

void ChatControlService::settingsChanged()
{
    Q_EMIT settingsWait();
}

QCoro::Task<> ChatControlService::waitForSettings()
{
    if (!m_followsSettings) {
        co_await pause(settingsCheckMs);
        co_return;
    }
    OneShotWake wait;
    connect(this, &ChatControlService::settingsWait, &wait, &OneShotWake::fire);
    // The service's destruction emits nothing of its own: without this the loop would wait on for ever.
    connect(this, &QObject::destroyed, &wait, &OneShotWake::fire);
    co_await qCoro(&wait, &OneShotWake::fired);
}

QCoro::Task<> ChatControlService::pause(qint64 msecs)
{
    OneShotWake wake;
    bool woken = false;
    const auto wakeUp = [&woken, &wake] {
        woken = true;
        wake.fire();
    };
    // The wake-up lives in this frame: the timer and the connections go with it.
    Clock::instance().singleShot(msecs, &wake, wakeUp);
    connect(this, &ChatControlService::stopped, &wake, wakeUp);
    connect(this, &QObject::destroyed, &wake, wakeUp);
    // If the wake-up has run by now, fired() is already past and waiting for it would never end.
    if (!woken)
        co_await qCoro(&wake, &OneShotWake::fired);
}
