#pragma once

#include <memory>

class DiscordControlService;
class SlackControlService;
class TelegramControlService;

// The three chat control services of the main window process, over the settings of the process and
// publishing their connected flags to ChatStatus. Made on first use, never destroyed. UI thread.
class ChatControl
{
public:
    static ChatControl &instance();

    // Telegram, Slack, Discord, without waiting for any of them.
    void start();
    // Slack, Telegram, Discord.
    void stop();

    SlackControlService &slack() { return *m_slack; }
    DiscordControlService &discord() { return *m_discord; }
    TelegramControlService &telegram() { return *m_telegram; }

private:
    ChatControl();

    std::unique_ptr<SlackControlService> m_slack;
    std::unique_ptr<DiscordControlService> m_discord;
    std::unique_ptr<TelegramControlService> m_telegram;
    bool m_followsSettings = false;
};
