#pragma once

#include <cstdint>

namespace threadscheduling {

// Asks the system to run the calling thread in short turns: when it wakes while other threads of this or any
// process keep every processor busy (a comparison's listing being read and decoded, a build beside us), it is
// picked within about a millisecond instead of waiting out another thread's whole turn, which on a busy
// machine held the window still for 10 to 20 ms. Its share of the processor stays what it was, and so does its
// priority. Threads and processes it starts afterwards get the system's ordinary turns, not this one. Call on
// the UI thread, early. Returns whether the system took the request; where it knows no such request (other
// systems, kernels before 6.12) nothing changes and the thread runs as before.
bool askShortTurns();

// The turn the system gives the thread or process `tid` (0: the calling thread), in nanoseconds; 0 where the
// system does not say, -1 where the thread cannot be read.
std::int64_t turnNs(long tid = 0);

} // namespace threadscheduling
