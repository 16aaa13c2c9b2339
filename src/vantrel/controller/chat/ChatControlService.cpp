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
    return ++m_generation;
}

void ChatControlService::endRun()
{
    m_running = false;
    Q_EMIT settingsWait();
}

void ChatControlService::settingsChanged()
{
    Q_EMIT settingsWait();
}

QCoro::Task<> ChatControlService::waitForSettings()
{
    if (!m_followsSettings) {
        co_await Clock::instance().sleep(settingsCheckMs);
        co_return;
    }
    OneShotWake wait;
    connect(this, &ChatControlService::settingsWait, &wait, &OneShotWake::fire);
    co_await qCoro(&wait, &OneShotWake::fired);
}

