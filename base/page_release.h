#pragma once

#include <cstddef>

// The pages of a large buffer handed back to the system a slice at a time,
// just before the buffer is freed. Freeing hundreds of megabytes at once
// unmaps them in one call, which holds the process's address-space lock for
// all of it (about 100 ms for 650 MiB): the GUI thread, growing its heap or
// mapping an image meanwhile, waits that long. A slice holds it about a
// millisecond. The bytes read as zeros afterwards; buffers of less than a
// slice are left to the free alone.
void release_pages_in_slices(char* data, std::size_t size);

// The most bytes handed back in one call.
constexpr std::size_t page_release_slice = std::size_t(8) << 20;

// Frees a buffer made with new char[] of size bytes, its pages first.
struct Tsliced_free {
    std::size_t size = 0;
    void operator()(char* data) const
    {
        release_pages_in_slices(data, size);
        delete[] data;
    }
};
