#pragma once

#include <QObject>

enum class ChatService { slack, discord, telegram };

// Whether each chat bot's control connection is up (the status entries of the status bar's badges).
// False until a control service says otherwise. UI thread.
class ChatStatus : public QObject
{
    Q_OBJECT

public:
    static ChatStatus &instance();

    bool isConnected(ChatService service) const { return m_connected[int(service)]; }
    // Emits changed() only when the flag differs.
    void setConnected(ChatService service, bool connected);
    // Seen by tests: every flag false again, between cases.
    void reset();

Q_SIGNALS:
    void changed();

private:
    bool m_connected[3] = { false, false, false };
};
