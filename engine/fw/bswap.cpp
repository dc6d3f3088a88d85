// Byte order.
#include <algorithm>
#include <cstring>

#include <vexa/bswap.h>
#include <vexa/fw.h>

extern "C" {

// Reverses the byte order of 16- and 32-bit integers, floats and arrays of equal-sized elements,
// whatever order the host itself uses.
vx_uint32 VxSwap32(vx_uint32 value)
{
    return __builtin_bswap32(value);
}

vx_uint16 VxSwap16(vx_uint16 value)
{
    return __builtin_bswap16(value);
}

float VxSwapFloat(float value)
{
    vx_uint32 word;
    std::memcpy(&word, &value, sizeof word);
    word = __builtin_bswap32(word);
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void *VxSwapBlock(void *block, size_t count, size_t size)
{
    VX_ASSERT_TEXT("bswap", "block != NULL", block != nullptr);
    VX_ASSERT_TEXT("bswap", "count != 0", count != 0);
    VX_ASSERT_TEXT("bswap", "size != 0", size != 0);
    if (block == nullptr)
        return block;
    auto *bytes = static_cast<unsigned char *>(block);
    // Elements of one byte have nothing to reverse. With count 2 and size 3, bytes 1 2 3 4 5 6
    // become 3 2 1 6 5 4.
    for (size_t i = 0; i < count && size > 1; ++i)
        std::reverse(bytes + i * size, bytes + (i + 1) * size);
    return block;
}

} // extern "C"
