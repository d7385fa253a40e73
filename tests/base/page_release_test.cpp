#include "base/page_release.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

struct Trelease_case {
    const char* name;
    std::size_t size;
    std::size_t offset;  // of the buffer in its allocation, so that it starts inside a page
};

std::size_t page_size()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Whether the page holding byte at lies whole inside [begin, begin + size):
// worked out a page at a time, apart from the rounding of the code under test.
bool page_inside(std::uintptr_t at, std::uintptr_t begin, std::size_t size)
{
    const std::uintptr_t page_start = at - at % page_size();
    return page_start >= begin && page_start + page_size() <= begin + size;
}

bool resident(const char* byte)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(byte);
    unsigned char in_core = 0;
    void* page = reinterpret_cast<void*>(at - at % page_size());
    return mincore(page, page_size(), &in_core) == 0 && (in_core & 1) != 0;
}

}  // namespace

// A buffer above a slice gives back every whole page inside it (they read as
// zeros and are no longer resident) and leaves the bytes of the pages it
// shares with its neighbours; one of a slice or less is left as it is.
TEST(PageRelease, WholePagesInsideALargeBufferGoBackAndTheEdgesStay)
{
    const Trelease_case cases[] = {
        {"one slice, left to the free", page_release_slice, 0},
        {"a slice and a bit, starting inside a page", page_release_slice + 3 * page_size() + 17, 123},
        {"three slices and a bit", 3 * page_release_slice + 5 * page_size() + 1, 4095},
        {"page aligned, whole pages", 2 * page_release_slice + 4 * page_size(), 0},
    };
    for (const Trelease_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The allocation is page aligned, so that the offset puts the buffer where the case says.
        const std::size_t room = c.size + c.offset + page_size();
        void* mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        std::unique_ptr<void, std::function<void(void*)>> unmap(mapped, [room](void* p) { munmap(p, room); });
        char* all = static_cast<char*>(mapped);
        std::fill(all, all + room, static_cast<char>(0x5A));
        char* buffer = all + c.offset;
        release_pages_in_slices(buffer, c.size);
        const bool released = c.size > page_release_slice;
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(buffer);
        std::size_t zeroed = 0;
        // Page by page: a page is either whole inside the buffer or shares bytes with what is around it.
        for (std::size_t page = 0; page < room; page += page_size()) {
            const std::size_t page_end = std::min(room, page + page_size());
            const bool expect_zero = released && page_inside(reinterpret_cast<std::uintptr_t>(all + page), begin, c.size);
            if (expect_zero) {
                zeroed += page_end - page;
                ASSERT_FALSE(resident(all + page)) << "page at byte " << page << " still resident";
            }
            const char expected = expect_zero ? 0 : 0x5A;
            ASSERT_TRUE(std::all_of(all + page, all + page_end, [expected](char b) { return b == expected; }))
                << "page at byte " << page << " of " << room << (expect_zero ? " not handed back" : " changed");
        }
        if (released) {
            EXPECT_GT(zeroed, c.size - 2 * page_size());
        }
    }
}
