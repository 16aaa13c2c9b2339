#include "util/MemoryTuning.h"

#include <algorithm>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memorytuning {

namespace {
// One arena: a listing of 100,000 entries then peaked at about 135 MB, against about 170 MB with two arenas
// and about 380 MB with one per thread; with the thresholds below, at about 70 MB. The decoding pool is kept
// small, so its workers rarely wait on it.
constexpr int kArenas = 1;
// Blocks from this size on (a large listing's item list, pictures, whole answers) are mapped on their own and
// unmapped when freed; a mapped block grows in place. Smaller blocks come from the heap. The pieces in which a
// listing's answer is read (256 KiB each, hundreds per listing) lie just above it: taken from the heap, each
// freed piece was cut up by the texts the decoding made meanwhile and the next piece grew the heap, about
// 25 MB per listing of 100,000 entries. A listing's slices of 64 KiB stay below it, so their buffers are
// reused.
constexpr int kMapThresholdBytes = 256 * 1024;
// Free memory at the heap's top beyond this is handed back when a block is freed.
constexpr int kTrimThresholdBytes = 1024 * 1024;
} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
    // Setting either threshold stops the library from moving both with the blocks freed.
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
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
    // Above the mapping threshold whatever it is: the fixed one set above, or the highest the library's own
    // rises to (DEFAULT_MMAP_THRESHOLD_MAX) where it was not set, and a margin for its bookkeeping.
    std::size_t bytes = 4 * 1024 * 1024 * sizeof(long);
#if __GLIBC_PREREQ(2, 33)
    // And above all the free memory the heap holds: the library maps a block on its own only when no free
    // piece of the heap can hold it, whatever the threshold. A heap that once held a great deal (a large answer
    // decoded and let go) keeps free pieces of hundreds of megabytes; a list cut from one is moved, and every
    // byte of it copied, each time it grows. Pages never written cost nothing, however large the block.
    bytes = std::max(bytes, std::size_t(mallinfo2().fordblks));
#endif
    return bytes + 64 * 1024;
#else
    return 0;
#endif
}

bool PageToucher::touchLater(void *begin, std::size_t bytes)
{
    if (m_busy.load(std::memory_order_acquire))
        return false;
    if (m_thread.joinable())
        m_thread.join();
    if (bytes == 0)
        return true;
    m_stop.store(false, std::memory_order_relaxed);
    m_busy.store(true, std::memory_order_relaxed);
    auto *first = static_cast<unsigned char *>(begin);
    unsigned char *past = first + bytes;
    m_thread = std::thread([this, first, past] {
        constexpr std::size_t kPage = 4096;
        // From the first page boundary inside the range: one byte per page.
        auto *byte = reinterpret_cast<unsigned char *>((reinterpret_cast<std::uintptr_t>(first) + kPage - 1)
                                                       & ~std::uintptr_t(kPage - 1));
        for (; byte < past && !m_stop.load(std::memory_order_relaxed); byte += kPage)
            __atomic_fetch_add(byte, 0, __ATOMIC_RELAXED);
        m_busy.store(false, std::memory_order_release);
    });
    return true;
}

void PageToucher::stop()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
    m_busy.store(false, std::memory_order_relaxed);
}

} // namespace memorytuning
