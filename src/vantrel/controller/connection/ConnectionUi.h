#pragma once

#include <QString>

// The outcomes of a start of the embedded rclone that are told to the user.
enum class RcloneStartMessage {
    startedSuccessfully,
    alreadyRunningOnPort,
    restartedWithoutGlobalFlags,
    failedToStartOnPort
};

// What the connections ask of the GUI: the texts of the embedded rclone's start outcomes in the interface
// language. The GUI installs its implementation at its wiring point (installGuiHooks); without one the
// texts are plain English. UI thread only.
class ConnectionUi
{
public:
    virtual ~ConnectionUi() = default;

    virtual QString rcloneStartMessage(RcloneStartMessage message, int port) = 0;

    // The installed implementation; nullptr when none is.
    static ConnectionUi *installed();
    // Installs an implementation (not owned); nullptr removes it.
    static void install(ConnectionUi *ui);
};
