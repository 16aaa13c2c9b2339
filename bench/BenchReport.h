#pragma once

// One figure in the form scripts/bench collects into its table: a tab-separated line starting with
// "BENCH", beside the program's own readable output.
#include <cstdio>

namespace bench {

// relation is how the figure must stand to the target to hold it: "<", "<=", ">=" or "==".
inline void report(const char *measure, double figure, const char *unit, const char *relation, double target)
{
    std::printf("BENCH\t%s\t%.3f\t%s\t%s\t%g\n", measure, figure, unit, relation, target);
    std::fflush(stdout);
}

} // namespace bench
