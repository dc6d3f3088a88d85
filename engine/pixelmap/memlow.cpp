// The memory device's low-level routines, one specialisation per pixel size,
// picked once per call from a table indexed by bytes per pixel.
#include "pixelmap/memlow.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <vexa/host.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

constexpr size_t kStoreAlign = 32;

// Pixels to write singly before the address sits on a store boundary; 0
// when no whole number of pixels gets it there.
template <int Bpp>
size_t PixelsToAlign(const vx_uint8 *p)
{
    size_t missing = (kStoreAlign - reinterpret_cast<uintptr_t>(p) % kStoreAlign) % kStoreAlign;
    if constexpr (Bpp == 3)
        return missing * 11 % kStoreAlign; // 11 * 3 == 1 (mod 32)
    else
        return missing % Bpp == 0 ? missing / Bpp : 0;
}

// Whole blocks of the pattern go out in wide stores from registers loaded
// once; a block is three stores of 3-byte pixels (one period of their
// pattern), four of the others. The loop is built twice, for 16-byte stores
// and for 32-byte ones, the wider picked once where the processor has it.
// Each returns the bytes it stored.
constexpr size_t kPatternBytes = 128;

#if defined(__x86_64__) && defined(__GNUC__)
template <int Bpp>
size_t StoreBlocks(vx_uint8 *p, const vx_uint8 *pattern, size_t bytes)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern + 32));
    constexpr size_t kBlock = Bpp == 3 ? 48 : 64;
    size_t done = 0;
    for (; done + kBlock <= bytes; done += kBlock, p += kBlock) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 32), c);
        if constexpr (Bpp != 3)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 48), a);
    }
    return done;
}

template <int Bpp>
__attribute__((target("avx2"))) size_t StoreBlocksWide(vx_uint8 *p, const vx_uint8 *pattern, size_t bytes)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pattern));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pattern + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pattern + 64));
    constexpr size_t kBlock = Bpp == 3 ? 96 : 128;
    size_t done = 0;
    for (; done + kBlock <= bytes; done += kBlock, p += kBlock) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 64), c);
        if constexpr (Bpp != 3)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 96), a);
    }
    return done;
}

template <int Bpp>
auto PickStoreBlocks()
{
    __builtin_cpu_init(); // this may run before the runtime's own start-up
    return __builtin_cpu_supports("avx2") ? StoreBlocksWide<Bpp> : StoreBlocks<Bpp>;
}
#else
template <int Bpp>
size_t StoreBlocks(vx_uint8 *p, const vx_uint8 *pattern, size_t bytes)
{
    constexpr size_t kBlock = Bpp == 3 ? 48 : 64;
    size_t done = 0;
    for (; done + kBlock <= bytes; done += kBlock, p += kBlock)
        std::memcpy(p, pattern, kBlock);
    return done;
}

template <int Bpp>
auto PickStoreBlocks()
{
    return StoreBlocks<Bpp>;
}
#endif

// Long runs of a pattern that repeats every 8 bytes go out as one string
// store, as memset does: the processor then writes whole cache lines
// without reading them first, which the vector loop cannot match once the
// run outgrows the nearer caches. Returns the bytes stored.
constexpr size_t kStringStoreMin = 2048;

#if defined(__x86_64__) && defined(__GNUC__)
size_t StoreString(vx_uint8 *p, const vx_uint8 *pattern, size_t bytes)
{
    uint64_t word;
    std::memcpy(&word, pattern, sizeof word);
    size_t words = bytes / 8;
    asm volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(word) : "memory");
    return bytes / 8 * 8;
}
#else
size_t StoreString(vx_uint8 *p, const vx_uint8 *pattern, size_t bytes)
{
    size_t done = 0;
    for (; done + 8 <= bytes; done += 8)
        std::memcpy(p + done, pattern, 8);
    return done;
}
#endif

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

        alignas(kStoreAlign) vx_uint8 pattern[kPatternBytes];
        for (size_t i = 0; i < kPatternBytes; i++)
            pattern[i] = static_cast<vx_uint8>(colour >> (8 * (i % Bpp)));
        const size_t bytes = count * Bpp;
        size_t done;
        if (Bpp != 3 && bytes >= kStringStoreMin) {
            done = StoreString(p, pattern, bytes);
        } else {
            static const auto store_blocks = PickStoreBlocks<Bpp>();
            done = store_blocks(p, pattern, bytes);
        }
        std::memcpy(p + done, pattern, bytes - done);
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
