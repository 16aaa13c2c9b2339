/*
 * Holds one connected flag per chat service; changed() does not say which one moved, so a listener
 * reads the flags again.
 */
#include "controller/chat/ChatStatus.h"

ChatStatus &ChatStatus::instance()
{
    static auto *status = new ChatStatus;
    return *status;
}

void ChatStatus::setConnected(ChatService service, bool connected)
{
    if (m_connected[int(service)] == connected)
        return;
    m_connected[int(service)] = connected;
    Q_EMIT changed();
}

void ChatStatus::reset()
{
    for (bool &flag : m_connected)
        flag = false;
    // Emitted even when every flag was false already, unlike in setConnected().
    Q_EMIT changed();
}
