/*
 * Owns the three chat control services and ties them to the process: each gets a function that
 * reads the current settings and one that writes its own flag in ChatStatus. start() first links
 * the services to the settings' change signal and then sets their loops going. stop() ends the
 * loops but keeps the service objects, so start() may follow again.
 */
#include "controller/chat/ChatControl.h"

#include "controller/chat/ChatStatus.h"
#include "controller/chat/DiscordControlService.h"
#include "controller/chat/SlackControlService.h"
#include "controller/chat/TelegramControlService.h"
#include "controller/settings/SettingsController.h"
#include "model/SettingsState.h"

ChatControl &ChatControl::instance()
{
    static auto *control = new ChatControl;
    return *control;
}

ChatControl::ChatControl()
{
    // Evaluated at each read, so a controller created later is picked up; until then the services
    // see default settings.
    auto settings
        = [] { return SettingsController::hasInstance() ? SettingsController::instance().state() : SettingsState(); };
    auto status = [](ChatService service) {
        return [service](bool connected) { ChatStatus::instance().setConnected(service, connected); };
    };
    m_slack = std::make_unique<SlackControlService>(settings, status(ChatService::slack));
    m_discord = std::make_unique<DiscordControlService>(settings, status(ChatService::discord));
    m_telegram = std::make_unique<TelegramControlService>(settings, status(ChatService::telegram),
                                                          TelegramControlService::preferenceOffsetStore());
}

void ChatControl::start()
{
    // A switched-off service waits for a change of the settings rather than reading them every two seconds.
    if (SettingsController::hasInstance() && !m_followsSettings) {
        // Set once, as a second start() would otherwise connect the same signal again and notify
        // each service twice per change.
        m_followsSettings = true;
        for (ChatControlService *service :
             { static_cast<ChatControlService *>(m_slack.get()), static_cast<ChatControlService *>(m_discord.get()),
               static_cast<ChatControlService *>(m_telegram.get()) }) {
            service->followSettingsChanges();
            QObject::connect(&SettingsController::instance(), &SettingsController::changed, service,
                             &ChatControlService::settingsChanged);
        }
    }
    // Telegram's start() is a coroutine; it runs detached here, so the two starts below do not
    // wait for it to finish.
    QCoro::connect(m_telegram->start(), m_telegram.get(), [] {});
    m_slack->start();
    m_discord->start();
}

void ChatControl::stop()
{
    m_slack->stop();
    m_telegram->stop();
    m_discord->stop();
}
