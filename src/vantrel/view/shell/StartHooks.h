#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

// The places where the start order and the root view call subsystems that are not part of the
// application yet. Each hook is empty until its subsystem installs it (at the wiring point, see
// controller/SubsystemHooks.h), and an empty hook does nothing, so the start order keeps its shape
// while the pieces arrive.
struct StartHooks
{
    // NAS discovery at start (unless vtrel.autoDetectSynologyNAS is off).
    static inline std::function<void()> startSynologyDiscovery;
    // Five seconds after the UI starts, main window only.
    static inline std::function<void()> startScheduler;
    // Given the web-server settings once it is enabled and has a password.
    static inline std::function<void(int port, QString username, QString password, bool allowRemoteAccess)>
        startWebServer;
    // The Slack, Discord and Telegram control services after the first frame, and their stop.
    static inline std::function<void()> startChatControlServices;
    static inline std::function<void()> stopChatControlServices;
    // The main page's timed start tasks (tray icon, automatic mounts, NAS prompt, monthly update check).
    static inline std::function<void()> startMainPageTimedTasks;
    // Whether this window's transfer monitor has running jobs (answers "has_jobs_running"); without
    // it an extra window answers "unknown".
    static inline std::function<bool()> hasRunningJobs;
    // Usage statistics, and their last upload before the application quits.
    static inline std::function<void(QString event, QVariantMap parameters)> logUsageEvent;
    static inline std::function<QCoro::Task<>()> sendUsageDataOnClose;
    // Window placement: store it, and restore it at start (answers whether a stored one was applied;
    // without the hook the default placement applies).
    static inline std::function<void(QWidget *window)> saveWindowPositionAndSizeToPrefs;
    static inline std::function<QCoro::Task<bool>(QWidget *window)> restoreWindowPositionAndSizeFromPrefs;
    // The window system asked to close the window (tray notice, then hide or end). Without the hook
    // the window process quits.
    static inline std::function<QCoro::Task<>(QWidget *window)> closeWindow;

    // Empties every hook; for tests, between cases. A new hook is added here too.
    static void reset()
    {
        startSynologyDiscovery = {};
        startScheduler = {};
        startWebServer = {};
        startChatControlServices = {};
        stopChatControlServices = {};
        startMainPageTimedTasks = {};
        hasRunningJobs = {};
        logUsageEvent = {};
        sendUsageDataOnClose = {};
        saveWindowPositionAndSizeToPrefs = {};
        restoreWindowPositionAndSizeFromPrefs = {};
        closeWindow = {};
    }
};
