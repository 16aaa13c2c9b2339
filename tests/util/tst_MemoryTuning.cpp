#include "util/MemoryTuning.h"

#include <QList>
#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MEMORYTUNING_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORYTUNING_TEST_UNDER_ASAN 1
#endif
#endif

// The allocator settings are process-wide: this program's own allocations run under them too.
class tst_MemoryTuning : public QObject
{
    Q_OBJECT

private:
#if defined(__GLIBC__)
    // A block filled, as a listing's memory is, and freed again: the library's own thresholds would move up
    // to its size.
    static void useAndFree(size_t bytes)
    {
        auto *block = static_cast<char *>(std::malloc(bytes));
        QVERIFY(block);
        std::memset(block, 1, bytes);
        QCOMPARE(block[bytes - 1], char(1));
        std::free(block);
    }
#endif

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(__GLIBC__)
        QSKIP("the settings apply to the GNU C library only");
#endif
        memorytuning::limitAllocatorArenas();
    }

    void init()
    {
#if defined(MEMORYTUNING_TEST_UNDER_ASAN)
        // AddressSanitizer brings an allocator of its own: the C library's, whose settings and figures these
        // functions measure, then serves none of this program's blocks. The page toucher works on a mapping.
        if (qstrcmp(QTest::currentTestFunction(), "touchedRoomIsThereAndKeepsItsContent") != 0)
            QSKIP("AddressSanitizer replaces the C library's allocator, which this function measures");
#endif
    }

    // After a large listing's blocks are freed, the next listing's item list and buffers are still mapped on
    // their own, so that freeing them hands them back.
    void largeBlocksStayMappedAfterALargerOneIsFreed_data()
    {
        QTest::addColumn<int>("kib");
        QTest::newRow("a listing's answer piece") << 260;
        QTest::newRow("4 MiB") << 4 * 1024;
        QTest::newRow("16 MiB") << 16 * 1024;
    }

    void largeBlocksStayMappedAfterALargerOneIsFreed()
    {
#if defined(__GLIBC__)
        QFETCH(int, kib);
        useAndFree(24 * 1024 * 1024);
        const size_t bytes = size_t(kib) * 1024;
        const size_t mappedBefore = mallinfo2().hblkhd;
        auto *block = static_cast<char *>(std::malloc(bytes));
        QVERIFY(block);
        std::memset(block, 2, bytes);
        QVERIFY2(mallinfo2().hblkhd >= mappedBefore + bytes, "the block was taken from the heap");
        std::free(block);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
    }

    // A list that is to grow by remapping its pages asks for ownPagesBlockBytes(): the block must have pages
    // of its own also while the heap holds a free piece larger than the mapping threshold (a large answer's
    // texts, decoded and let go), which the library would otherwise cut it from, and then copy the whole list
    // each time it grows.
    void ownPagesBlockIsMappedBesideFreedTexts_data()
    {
        QTest::addColumn<int>("freedMib");
        QTest::newRow("nothing freed") << 0;
        QTest::newRow("64 MiB of texts freed") << 64;
        QTest::newRow("160 MiB of texts freed") << 160;
    }

    void ownPagesBlockIsMappedBesideFreedTexts()
    {
#if defined(__GLIBC__)
        QFETCH(int, freedMib);
        constexpr size_t kTextBytes = 1000;
        QList<char *> texts(qsizetype(freedMib) * 1024 * 1024 / qsizetype(kTextBytes));
        for (char *&text : texts) {
            text = static_cast<char *>(std::malloc(kTextBytes));
            QVERIFY(text);
            std::memset(text, 4, kTextBytes);
        }
        // The last text stays, above the others: those freed leave one free piece inside the heap, which its
        // top cannot give back.
        char *kept = texts.isEmpty() ? nullptr : texts.takeLast();
        for (char *text : std::as_const(texts))
            std::free(text);
        const size_t bytes = memorytuning::ownPagesBlockBytes();
        const size_t mappedBefore = mallinfo2().hblkhd;
        auto *block = static_cast<char *>(std::malloc(bytes));
        QVERIFY(block);
        const size_t mappedAfter = mallinfo2().hblkhd;
        std::free(block);
        std::free(kept);
        QVERIFY2(mappedAfter >= mappedBefore + bytes, "the block was cut from the heap's free memory");
#endif
    }

    // Many small blocks (a listing's texts) freed together at the heap's top go back to the system, also
    // after a large block has come and gone.
    void freedHeapTopIsHandedBack()
    {
#if defined(__GLIBC__)
        useAndFree(24 * 1024 * 1024);
        const size_t heapBefore = mallinfo2().arena;
        constexpr size_t kBlocks = 2000;
        constexpr size_t kBlockBytes = 4096;
        std::vector<char *> blocks;
        blocks.reserve(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char *>(std::malloc(kBlockBytes)));
            QVERIFY(blocks.back());
            std::memset(blocks.back(), 3, kBlockBytes);
        }
        QVERIFY(mallinfo2().arena >= heapBefore + kBlocks * kBlockBytes / 2);
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
        QVERIFY2(mallinfo2().arena < heapBefore + 2 * 1024 * 1024, "the freed top stays with the heap");
#endif
    }

    // The room a growing list will write next is touched on a thread of its own: afterwards its pages are
    // there, what the first page held before is unchanged, and pages past the range were not touched.
    void touchedRoomIsThereAndKeepsItsContent_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("pages");
        QTest::newRow("from a page's start") << 0 << 3;
        QTest::newRow("from the middle of a written page") << 100 << 5;
        QTest::newRow("a few bytes") << 4000 << 1;
    }

    void touchedRoomIsThereAndKeepsItsContent()
    {
#if defined(__linux__)
        QFETCH(int, offset);
        QFETCH(int, pages);
        const auto page = size_t(sysconf(_SC_PAGESIZE));
        const size_t mapped = page * 32;
        void *area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(area != MAP_FAILED);
        auto *bytes = static_cast<unsigned char *>(area);
        // The rows written so far: the first bytes of the first page.
        std::memset(bytes, 0x5a, size_t(offset));
        std::vector<unsigned char> resident(mapped / page);
        QCOMPARE(mincore(area, mapped, resident.data()), 0);
        const auto residentPages = [&] {
            return qsizetype(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
        };
        QCOMPARE(residentPages(), offset > 0 ? 1 : 0);

        const size_t length = size_t(pages) * page - size_t(offset);
        memorytuning::PageToucher toucher;
        QVERIFY(toucher.touchLater(bytes + offset, length));
        // Asking for nothing succeeds once the range is done.
        QTRY_VERIFY(toucher.touchLater(nullptr, 0));

        QCOMPARE(mincore(area, mapped, resident.data()), 0);
        const size_t lastPage = (size_t(offset) + length - 1) / page;
        for (size_t i = 0; i < resident.size(); ++i)
            QVERIFY2(bool(resident[i] & 1) == (i <= lastPage), qPrintable(QString::number(i)));
        for (int i = 0; i < offset; ++i)
            QCOMPARE(bytes[i], 0x5a);
        for (size_t i = size_t(offset); i < (lastPage + 1) * page; ++i)
            QCOMPARE(bytes[i], 0);
        munmap(area, mapped);
#else
        QSKIP("residence is read through the system's page table");
#endif
    }
};

QTEST_GUILESS_MAIN(tst_MemoryTuning)
#include "tst_MemoryTuning.moc"
