#pragma once

#include <QtGlobal>

// Time limits of the waits inside tests. An instrumented build (scripts/sanitize) or a run on a busy machine
// is configured with a factor (VANTREL_TEST_TIMEOUT_FACTOR, handed to every test program in its environment)
// that grows the programs' own limits; the waits inside them grow by the same factor, so that a limit follows
// the machine instead of a guess made on an idle one.
namespace testtime {

inline int factor()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VANTREL_TEST_TIMEOUT_FACTOR", &ok);
    return ok && value > 1 ? value : 1;
}

// A wait of msecs on an idle machine, as long as this run needs it.
inline int scaledMs(int msecs)
{
    return msecs * factor();
}

} // namespace testtime
