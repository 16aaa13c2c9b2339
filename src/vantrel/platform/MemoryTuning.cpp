#include "platform/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memorytuning {

namespace {
// Two arenas: the UI thread and the decoding workers share them with little waiting, and a listing of
// 100,000 entries peaks at about half of what one arena per thread gives.
constexpr int kArenas = 2;
} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

} // namespace memorytuning
