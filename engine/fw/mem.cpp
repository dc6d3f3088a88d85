// The memory layer: every engine allocation passes through the installed allocator.
#include <cstring>

#include <vexa/fw.h>

// Wraps the allocator table in fw.mem, checking on each call that the table and the needed
// operation exist. A missing one yields null, zero or no action, whether or not an assertion
// reported it first.
static constexpr const char *kModule = "mem";

extern "C" {

void *VxMemAllocate(size_t size, vx_uint8 type)
{
    VX_ASSERT_TEXT(kModule, "fw.mem->allocate != NULL", fw.mem && fw.mem->allocate);
    if (!(fw.mem && fw.mem->allocate))
        return nullptr;
    void *block = fw.mem->allocate(size, type);
    // The resource code depends on these zeroes: HeaderOf walks back over zero padding to find a
    // block's header.
    if (block)
        std::memset(block, 0, size);
    return block;
}

void *VxMemCalloc(size_t count, size_t size, vx_uint8 type)
{
    VX_ASSERT_TEXT(kModule, "fw.mem->allocate != NULL", fw.mem && fw.mem->allocate);
    if (!(fw.mem && fw.mem->allocate))
        return nullptr;
    // Refuses a product that would wrap: with a 64-bit size_t, 2^60 items of 16 bytes would ask
    // for 0 bytes.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void *block = fw.mem->allocate(count * size, type);
    if (block)
        std::memset(block, 0, count * size);
    return block;
}

void VxMemFree(void *block)
{
    VX_ASSERT_TEXT(kModule, "fw.mem->free != NULL", fw.mem && fw.mem->free);
    if (fw.mem && fw.mem->free)
        fw.mem->free(block);
}

size_t VxMemInquire(vx_uint8 type)
{
    VX_ASSERT_TEXT(kModule, "fw.mem->inquire != NULL", fw.mem && fw.mem->inquire);
    return (fw.mem && fw.mem->inquire) ? fw.mem->inquire(type) : 0;
}

// The 0 returned without an allocator is not a power of two, so VxResAllocate gives up on it.
vx_int32 VxMemAlign(vx_uint8 type)
{
    return (fw.mem && fw.mem->align) ? fw.mem->align(type) : 0;
}

char *VxMemStrDup(const char *text)
{
    // Includes the terminator, so "abc" takes 4 bytes; text must not be null.
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(VxMemAllocate(n, VX_RES_STRING));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

} // extern "C"
