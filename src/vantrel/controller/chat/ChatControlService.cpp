#include "controller/chat/ChatControlService.h"

#include "model/SettingsState.h"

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
