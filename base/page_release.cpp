#include "base/page_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

void release_pages_in_slices(char* data, std::size_t size)
{
    if (!data || size <= page_release_slice)
        return;
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0)
        return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
    // Only whole pages inside the buffer: the allocator's own bytes around
    // it stay as they are.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    for (std::uintptr_t at = begin; at < end; at += page_release_slice)
        madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(page_release_slice, end - at), MADV_DONTNEED);
}
