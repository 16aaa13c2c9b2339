#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// What the notification settings pages reach of the chat remote control. Installed at the GUI wiring point.
struct NotificationSettingsHooks
{
    // Registers the Discord slash commands of the application with the bot token before the Discord page
    // sends its test message; answers whether Discord took them. The page goes on either way.
    static inline std::function<QCoro::Task<bool>(QString applicationId, QString botToken)> registerDiscordCommands;

    static void reset() { registerDiscordCommands = {}; }
};
