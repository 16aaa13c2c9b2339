#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <thread>

namespace memorytuning {

// Keeps the process to one allocator arena and gives large blocks back to the system as soon as they are
// freed. Listings are decoded on a pool of threads, and with the C library's default every such thread
// allocates the items it makes in an arena of its own; when the listing is let go, the freed memory stays
// with those arenas, so each large listing left hundreds of megabytes behind. The C library also raises its
// threshold for mapping a block on its own to the size of the largest mapped block freed so far (up to
// 32 MB), and its threshold for handing back the heap's free top to twice that: after the first large
// listing the next one's item list grew inside the heap, which kept what it freed, and every listing left
// more behind. A fixed threshold keeps large blocks apart and lets the heap shrink again. Call once, early,
// before the worker threads start. Does nothing where the C library has no such settings.
void limitAllocatorArenas();

// Gives the memory freed so far back to the system. The start builds and drops a great deal (style
// sheets parsed, pages laid out, answers decoded) and the allocator keeps those freed pages for later use;
// what stays after the start is far smaller. Call after such a phase, not on a hot path: it walks the heap.
void releaseFreedMemory();

// The size from which the C library gives a block pages of its own now, whatever it has learned from the
// blocks freed before and whatever free memory its heap holds (so it changes as the heap does; it walks the
// heap's free lists: not for a hot path). Such a block grows by remapping its pages: nothing is copied and
// no page is touched again. A smaller block that grows is moved, and every page of its new place is faulted
// in at once: for a list of tens of megabytes, a hold of a tenth of a second or more on the thread that
// grows it. 0 where the C library gives no such promise.
std::size_t ownPagesBlockBytes();

// How many elements of elementBytes each to reserve for a list that is to have pages of its own from the start
// (and so grow by remapping them); 0 where the C library gives no such promise.
inline std::size_t ownPagesElements(std::size_t elementBytes)
{
    const std::size_t bytes = ownPagesBlockBytes();
    return bytes == 0 ? 0 : bytes / elementBytes + 1;
}

// Reserves room in list for at least wanted elements, in pages of its own (ownPagesElements), so that it grows
// by remapping them. A system that will not promise that much room gets the least block with pages of its own;
// where even that is refused, the list grows as it must.
template<typename List> void reserveOwnPages(List &list, std::size_t wanted)
{
    const std::size_t ownPages = ownPagesElements(sizeof(typename List::value_type));
    for (const std::size_t room : { std::max(ownPages, wanted), ownPages }) {
        try {
            list.reserve(static_cast<decltype(list.size())>(room));
            return;
        } catch (const std::bad_alloc &) {
        }
    }
}

// Writes to a large block's pages before the thread that fills it does, on a thread of its own: the first
// write to each page is a fault, and on this kind of virtual machine one that must come from the process
// itself (the system's own filling of the page is not enough), tens of microseconds per page. A list that
// appends into its reserved room pays them on the appending thread, a few milliseconds per few hundred rows;
// touched beforehand, its pages are there when it writes them. A touch adds nothing to a byte in one
// indivisible step, so it never undoes what the owner writes there meanwhile. The owner must call stop()
// before the block may be freed or moved (grown, reset); stop() returns within a page's touch.
class PageToucher
{
public:
    PageToucher() = default;
    PageToucher(const PageToucher &) = delete;
    PageToucher &operator=(const PageToucher &) = delete;
    ~PageToucher() { stop(); }

    // Touches the pages of [begin, begin + bytes) on the thread, unless the previous range is still being
    // touched; false then (nothing asked for).
    bool touchLater(void *begin, std::size_t bytes);
    // Ends the touching and waits for it.
    void stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_busy { false };
};

} // namespace memorytuning
