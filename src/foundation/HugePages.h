#pragma once

// Large buffers that are filled once (a profile image, the working arrays of its build) fault
// in thousands of small pages; asking for huge pages for their reserved storage spares most of
// those faults. Advice only: where the kernel has no transparent huge pages it changes nothing.

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace quillora::foundation {

// Advises huge pages for the whole huge pages inside the vector's reserved storage; reserve
// first, fill afterwards.
template <typename T>
void adviseHugePages(std::vector<T>& buffer)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t hugePage = uintptr_t{2} << 20;
    const auto start = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t last = (start + buffer.capacity() * sizeof(T)) & ~(hugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)buffer;
#endif
}

}  // namespace quillora::foundation
