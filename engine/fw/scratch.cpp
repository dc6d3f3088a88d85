// The scratchpad: one reusable block, and a fixed buffer for short-lived text.
#include <vexa/fw.h>

namespace {

char g_scratch_string[512] = "SCRATCH";

} // namespace

extern "C" {

void *VxScratchAllocate(size_t size)
{
    if (fw.scratch_inuse) {
        VxFailure("Scratchpad not available");
        return nullptr; // the block belongs to its current user
    }
    fw.scratch_last = static_cast<vx_uint32>(size);
    if (size > fw.scratch_size) {
        if (fw.scratch_ptr)
            VxResFree(fw.scratch_ptr);
        fw.scratch_size = 0;
        fw.scratch_ptr = VxResAllocate(fw.res, size, VX_RES_SCRATCH);
        if (fw.scratch_ptr == nullptr)
            return nullptr;
        fw.scratch_size = static_cast<vx_uint32>(size);
    }
    fw.scratch_inuse = 1;
    return fw.scratch_ptr;
}

void VxScratchFree(void *)
{
    fw.scratch_inuse = 0;
}

int VxScratchFlush(void)
{
    if (fw.scratch_inuse) {
        VxFailure("Scratchpad cannot be flushed while in use");
        return 0; // the block belongs to its current user
    }
    if (fw.scratch_ptr)
        VxResFree(fw.scratch_ptr);
    fw.scratch_ptr = nullptr;
    fw.scratch_size = 0;
    return 0;
}

size_t VxScratchInquire(void)
{
    return fw.scratch_size;
}

char *VxScratchString(void)
{
    return g_scratch_string;
}

int VxScratchStringSize(void)
{
    return static_cast<int>(sizeof g_scratch_string);
}

} // extern "C"
