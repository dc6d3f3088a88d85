// The memory device's low-level routines, one specialisation per pixel size,
// picked once per call from a table indexed by bytes per pixel.
#include "pixelmap/memlow.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <vexa/host.h>

namespace vx::pm::low {
namespace {

template <int Bpp>
inline void Store(vx_uint8 *p, vx_uint32 colour)
{
    for (int i = 0; i < Bpp; i++)
        p[i] = static_cast<vx_uint8>(colour >> (8 * i));
}

template <int Bpp>
inline vx_uint32 Load(const vx_uint8 *p)
{
    vx_uint32 v = 0;
    for (int i = 0; i < Bpp; i++)
        v |= vx_uint32{p[i]} << (8 * i);
    return v;
}

constexpr size_t kStoreAlign = 16;

// Pixels to write singly before the address sits on a store boundary; 0
// when no whole number of pixels gets it there.
template <int Bpp>
size_t PixelsToAlign(const vx_uint8 *p)
{
    size_t missing = (kStoreAlign - reinterpret_cast<uintptr_t>(p) % kStoreAlign) % kStoreAlign;
    if constexpr (Bpp == 3)
        return missing * 11 % kStoreAlign; // 11 * 3 == 1 (mod 16)
    else
        return missing % Bpp == 0 ? missing / Bpp : 0;
}

template <int Bpp>
void FillRun(vx_uint8 *p, size_t count, vx_uint32 colour)
{
    if constexpr (Bpp == 1) {
        std::memset(p, static_cast<vx_uint8>(colour), count);
        return;
    } else {
        if constexpr (Bpp == 3) {
            auto b0 = static_cast<vx_uint8>(colour);
            if (b0 == static_cast<vx_uint8>(colour >> 8) && b0 == static_cast<vx_uint8>(colour >> 16)) {
                std::memset(p, b0, count * 3);
                return;
            }
        }
        size_t singles = PixelsToAlign<Bpp>(p);
        if (singles > count)
            singles = count;
        for (size_t i = 0; i < singles; i++, p += Bpp)
            Store<Bpp>(p, colour);
        count -= singles;

        // A block holds a whole number of pattern periods (16 bytes of 2- and
        // 4-byte pixels, 48 of 3-byte ones) and is written with wide stores.
        constexpr size_t kBlock = Bpp == 3 ? 48 : 64;
        alignas(kStoreAlign) vx_uint8 pattern[kBlock];
        for (size_t i = 0; i < kBlock; i++)
            pattern[i] = static_cast<vx_uint8>(colour >> (8 * (i % Bpp)));
        size_t bytes = count * Bpp;
        for (; bytes >= kBlock; bytes -= kBlock, p += kBlock)
            std::memcpy(p, pattern, kBlock);
        std::memcpy(p, pattern, bytes);
    }
}

template <int Bpp>
void FillRectangle(vx_uint8 *p, size_t width, size_t height, ptrdiff_t stride, vx_uint32 colour)
{
    for (size_t y = 0; y < height; y++, p += stride)
        FillRun<Bpp>(p, width, colour);
}

template <int Bpp>
void ExpandBits(vx_uint8 *dst, ptrdiff_t dst_stride, const vx_uint8 *bits, ptrdiff_t bit_stride,
                vx_uint32 start_bit, vx_uint32 end_bit, vx_uint32 rows, vx_uint32 colour)
{
    const vx_uint32 first = start_bit / 8, last = (end_bit - 1) / 8;
    const auto first_mask = static_cast<vx_uint8>(0xFF >> (start_bit % 8));
    const auto last_mask = static_cast<vx_uint8>(0xFF << (7 - (end_bit - 1) % 8));
    for (vx_uint32 r = 0; r < rows; r++, dst += dst_stride, bits += bit_stride) {
        for (vx_uint32 b = first; b <= last; b++) {
            unsigned m = bits[b];
            if (b == first)
                m &= first_mask;
            if (b == last)
                m &= last_mask;
            while (m) {
                unsigned pos = static_cast<unsigned>(__builtin_clz(m)) - 24; // 0 = most significant bit
                Store<Bpp>(dst + (8 * b + pos) * Bpp, colour);
                m &= ~(0x80u >> pos);
            }
        }
    }
}

struct Routines {
    void (*write)(vx_uint8 *, vx_uint32);
    vx_uint32 (*read)(const vx_uint8 *);
    void (*fill_run)(vx_uint8 *, size_t, vx_uint32);
    void (*fill_rectangle)(vx_uint8 *, size_t, size_t, ptrdiff_t, vx_uint32);
    void (*expand_bits)(vx_uint8 *, ptrdiff_t, const vx_uint8 *, ptrdiff_t, vx_uint32, vx_uint32, vx_uint32,
                        vx_uint32);
};

template <int Bpp>
constexpr Routines RoutinesFor()
{
    return Routines{
        .write = Store<Bpp>,
        .read = Load<Bpp>,
        .fill_run = FillRun<Bpp>,
        .fill_rectangle = FillRectangle<Bpp>,
        .expand_bits = ExpandBits<Bpp>,
    };
}

// Index 0 stands for the types below 8 bits, which the device does not draw.
constexpr std::array<Routines, 5> kRoutines{
    Routines{}, RoutinesFor<1>(), RoutinesFor<2>(), RoutinesFor<3>(), RoutinesFor<4>(),
};

const Routines *For(int bpp)
{
    return bpp >= 1 && bpp <= 4 ? &kRoutines[bpp] : nullptr;
}

} // namespace

void PixelWrite(vx_uint8 *p, int bpp, vx_uint32 colour)
{
    if (const Routines *r = For(bpp))
        r->write(p, colour);
}

vx_uint32 PixelRead(const vx_uint8 *p, int bpp)
{
    const Routines *r = For(bpp);
    return r ? r->read(p) : 0;
}

void RunFill(vx_uint8 *p, size_t count, int bpp, vx_uint32 colour)
{
    if (const Routines *r = For(bpp))
        r->fill_run(p, count, colour);
}

void RectangleFill(vx_uint8 *p, size_t width, size_t height, ptrdiff_t stride, int bpp, vx_uint32 colour)
{
    if (const Routines *r = For(bpp))
        r->fill_rectangle(p, width, height, stride, colour);
}

void RunCopy(vx_uint8 *dst, const vx_uint8 *src, size_t count, int bpp)
{
    if (For(bpp))
        std::memmove(dst, src, count * static_cast<size_t>(bpp));
}

void RectangleCopy(vx_uint8 *dst, const vx_uint8 *src, size_t width, size_t height, ptrdiff_t dst_stride,
                   ptrdiff_t src_stride, int bpp)
{
    if (!For(bpp) || height == 0)
        return;
    size_t bytes = width * static_cast<size_t>(bpp);
    // When the destination lies further along the row order than the source
    // (a block moved down within one pixelmap), the last row goes first so
    // no source row is overwritten before it is read.
    auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    bool backwards = dst_stride == src_stride && (dst_stride > 0 ? d > s : d < s);
    if (backwards) {
        dst += dst_stride * static_cast<ptrdiff_t>(height - 1);
        src += src_stride * static_cast<ptrdiff_t>(height - 1);
        dst_stride = -dst_stride;
        src_stride = -src_stride;
    }
    for (size_t y = 0; y < height; y++, dst += dst_stride, src += src_stride)
        std::memmove(dst, src, bytes);
}

void BitExpand(vx_uint8 *dst, ptrdiff_t dst_stride, const vx_uint8 *bits, ptrdiff_t bit_stride,
               vx_uint32 start_bit, vx_uint32 end_bit, vx_uint32 rows, int bpp, vx_uint32 colour)
{
    if (end_bit <= start_bit)
        return;
    if (const Routines *r = For(bpp))
        r->expand_bits(dst, dst_stride, bits, bit_stride, start_bit, end_bit, rows, colour);
}

vx_uint32 DataSegment()
{
    vx_uint16 selector = 0;
    HostSelectorDS(&selector);
    return selector;
}

} // namespace vx::pm::low
