#include "platform/ThreadScheduling.h"

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace threadscheduling {

#if defined(__linux__)
namespace {

// The layout of the kernel's scheduling attributes (its first published version, 48 bytes).
struct SchedulingAttributes
{
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    // For the ordinary policy: the turn, in nanoseconds (set: the one asked for, 0 for the system's own; read:
    // the one the thread runs with).
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};
static_assert(sizeof(SchedulingAttributes) == 48);

constexpr std::uint32_t kOrdinaryPolicy = 0; // SCHED_OTHER
constexpr std::uint64_t kResetOnFork = 0x01; // threads and processes started later do not inherit the request
// Short enough that a waking UI thread goes before a thread that has just started its turn (the system's own
// is about 3 ms on this kind of machine, more with more processors); long enough that the system does not
// clamp it (0.1 ms at least).
constexpr std::uint64_t kTurnNs = 500'000;

} // namespace
#endif

bool askShortTurns()
{
#if defined(__linux__)
    const long tid = syscall(SYS_gettid);
    SchedulingAttributes current;
    if (syscall(SYS_sched_getattr, tid, &current, sizeof current, 0) != 0)
        return false;
    if (current.policy != kOrdinaryPolicy)
        return false; // a thread put under another policy by whoever started us keeps it
    SchedulingAttributes wanted;
    wanted.policy = kOrdinaryPolicy;
    wanted.flags = kResetOnFork;
    // The attributes are set whole: the niceness the thread was started with stays (an unprivileged thread
    // could not take a lower one anyway).
    wanted.nice = current.nice;
    wanted.runtime = kTurnNs;
    if (syscall(SYS_sched_setattr, tid, &wanted, 0) != 0)
        return false;
    // A system that knows no such request takes the call and leaves the turn as it was.
    const std::int64_t turn = turnNs();
    return turn > 0 && turn <= std::int64_t(kTurnNs);
#else
    return false;
#endif
}

std::int64_t turnNs(long tid)
{
#if defined(__linux__)
    SchedulingAttributes current;
    if (syscall(SYS_sched_getattr, tid == 0 ? syscall(SYS_gettid) : tid, &current, sizeof current, 0) != 0)
        return -1;
    return std::int64_t(current.runtime);
#else
    (void)tid;
    return -1;
#endif
}

} // namespace threadscheduling
