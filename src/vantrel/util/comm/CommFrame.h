#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The texts and the framing of the link between window processes. Every message is its ASCII
// text followed by a newline, so that two messages that arrive in one read stay two.
namespace CommMessage {
inline constexpr char authKeyPrefix[] = "auth_key:";
inline constexpr char authFailed[] = "auth_failed";
inline constexpr char activateApp[] = "activate_app";
// Sent by a second start just before "activate_app", without a login: the startup token its launcher gave
// it (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN), which the running instance activates its window with and
// whose startup notification it ends.
inline constexpr char activationTokenPrefix[] = "activation_token:";
inline constexpr char hasJobsRunning[] = "has_jobs_running";
inline constexpr char visibleWindowCount[] = "visible_window_count";
inline constexpr char childClosingPrefix[] = "child_closing:";
inline constexpr char showWindow[] = "show_window";
inline constexpr char terminate[] = "terminate";
// The main window is moving the database: the window stops using it until "database_moved".
inline constexpr char databaseMoving[] = "database_moving";
// The move has ended: the window opens the database the stored folder names now.
inline constexpr char databaseMoved[] = "database_moved";

QByteArray encode(const QString &text);
// The token of an "activation_token:" message, or empty when it is none a launcher hands out: at most
// 512 printable ASCII characters, blanks among them (the startup notice quotes those).
QString activationTokenOf(const QString &text);
} // namespace CommMessage

// Collects the bytes of one connection and hands out the complete messages, trimmed; empty
// lines are dropped. Bytes of a message whose end has not arrived yet wait for the next read.
class CommFrameReader
{
public:
    QStringList feed(const QByteArray &bytes);

private:
    QByteArray m_buffer;
};
