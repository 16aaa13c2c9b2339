#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

// Steps of the start order and the root view that start a service or act on the window. They are called
// and filled in app/ (installGuiHooks); the start order's and the root view's tests replace them to see
// which step runs without starting its service. An empty hook does nothing. UI thread only.
struct StartHooks
{
    // NAS discovery at start (unless vtrel.autoDetectSynologyNAS is off).
    static inline std::function<void()> startSynologyDiscovery;
    // Given the web-server settings once it is enabled and has a password.
    static inline std::function<void(int port, QString username, QString password, bool allowRemoteAccess)>
        startWebServer;
    // The Slack, Discord and Telegram control services after the first frame, and their stop.
    static inline std::function<void()> startChatControlServices;
    static inline std::function<void()> stopChatControlServices;
    // Stores the window placement.
    static inline std::function<void(QWidget *window)> saveWindowPositionAndSizeToPrefs;
    // The window system asked to close the window (tray notice, then hide or end). Without the hook
    // the window process quits.
    static inline std::function<QCoro::Task<>(QWidget *window)> closeWindow;

    // Empties every hook; for tests, between cases. A new hook is added here too.
    static void reset()
    {
        startSynologyDiscovery = {};
        startWebServer = {};
        startChatControlServices = {};
        stopChatControlServices = {};
        saveWindowPositionAndSizeToPrefs = {};
        closeWindow = {};
    }
};
