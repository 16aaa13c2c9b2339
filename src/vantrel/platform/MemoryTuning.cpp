#include "platform/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memorytuning {

namespace {
// One arena: a listing of 100,000 entries then peaks at about 145 MB instead of about 380 MB with one arena
// per thread (and about 170 MB with two), and the decoding workers wait on it too little to show in the
// listing's time.
constexpr int kArenas = 1;
} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

} // namespace memorytuning
