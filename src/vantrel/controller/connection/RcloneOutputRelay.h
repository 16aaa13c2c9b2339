#pragma once

#include <cstddef>

// A small process between rclone's output pipe and the application's reader of it, so that rclone never waits
// on the application: it reads the pipe at once whatever the application does (stopped, busy), forwards whole
// lines, keeps at most heldBytes of those the application has not taken yet and drops further lines whole,
// saying how many when it can pass lines on again ("N lines of rclone's output dropped"). It is a process of
// this very program, started with relayArgument alone and an empty environment: no secret on its command
// line or in its environment, and it redacts nothing (the application does that on each whole line). It ends
// once rclone's side has hung up and all is passed on, or at once when the application's side is gone (the
// application ended or stopped reading for good). Linux; elsewhere start() fails and the caller reads itself.
namespace rcloneoutputrelay {

// The one argument that makes a process of this program the relay.
inline constexpr const char *relayArgument = "--rclone-output-relay";
// What is kept of the lines the application has not taken yet before lines are dropped.
inline constexpr std::size_t heldBytes = 2 * 1024 * 1024;

struct Started
{
    // The relay's process id; -1 when it could not be started.
    int pid = -1;
    // The reading end of its output, non-blocking and closed on exec.
    int output = -1;
};

// Starts a relay that reads the given descriptor (left open here: it is shared).
Started start(int input);
// Waits for the relay to end, which it does once its output is closed; ends it when it has not within a
// moment.
void reap(int pid);
// The relay's own work: passes what input gives on to output as described above. Answers the exit code.
int run(int input, int output);

} // namespace rcloneoutputrelay
