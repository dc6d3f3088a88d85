// The default allocator, "malloc": the run-time heap.
#include <cstddef>
#include <cstdlib>

#include <vexa/fw.h>

#include "std/std_private.h"

namespace {

// Wraps the C heap as a table of allocator functions, which MallocAllocator hands out by address.
// The type appears only in the failure message: blocks of every type come from the same heap.
void *MallocAllocate(size_t size, vx_uint8 type)
{
    void *block = std::malloc(size);
    if (block == nullptr)
        VxFailure("VxStdlibAllocate: failed with size=%d, type=%d", static_cast<int>(size), type);
    // Still null here if VxFailure returns.
    return block;
}

void MallocFree(void *block) { std::free(block); }
size_t MallocInquire(vx_uint8) { return 0; }
vx_int32 MallocAlign(vx_uint8) { return alignof(std::max_align_t); }

constexpr vx_allocator kMallocAllocator{
    .identifier = "malloc",
    .allocate = MallocAllocate,
    .free = MallocFree,
    .inquire = MallocInquire,
    .align = MallocAlign,
};

} // namespace

namespace vx::sys {

const vx_allocator *MallocAllocator()
{
    return &kMallocAllocator;
}

} // namespace vx::sys
