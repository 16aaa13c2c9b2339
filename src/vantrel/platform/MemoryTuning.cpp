#include "platform/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memorytuning {

namespace {
// One arena: a listing of 100,000 entries then peaks at about 135 MB, against about 170 MB with two arenas
// and about 380 MB with one per thread. The decoding pool is kept small, so its workers rarely wait on it.
constexpr int kArenas = 1;
} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::size_t ownPagesBlockBytes()
{
#if defined(__GLIBC__)
    // The highest the library's own mapping threshold rises to (DEFAULT_MMAP_THRESHOLD_MAX), and a margin
    // for its bookkeeping.
    return 4 * 1024 * 1024 * sizeof(long) + 64 * 1024;
#else
    return 0;
#endif
}

} // namespace memorytuning
