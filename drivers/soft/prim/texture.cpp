// Maps: the library's copy of a colour map, kept as indices with a palette
// or as colours with a transparency bit, at a power-of-two size; and the
// copies in each output's format, made on first use.
#include <algorithm>
#include <cstring>

#include "prim_private.h"

namespace vx::prim {
namespace {

// Pixels are read through ColourPixel into one canonical copy per texture, and TextureTexels turns
// that copy into the format a drawing target needs. Build sizes the storage, has Resample fill it
// and raises the texture's generation. A conversion records the generation it was made from, and
// for 8-bit output the palette too, so TextureTexels can tell a current one from a stale one and
// call Convert only when needed. Converted texels hold 0 where a texel is transparent, which is
// why opaque colours are kept off 0 during conversion.
constexpr uint32_t kTextureMagic = 0x50524d54; // "PRMT"
constexpr int kMaxSide = 1024;
constexpr size_t kSlack = 4; // wide texel loads read up to 3 bytes past the last texel

// Stops at kMaxSide, so 100 gives 128 but 1500 gives 1024 and the map is then shrunk. Zero or less
// gives 1.
int PowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n && p < kMaxSide)
        p <<= 1;
    return p;
}

// Exact because p is a power of two here: 1 gives 0, 256 gives 8.
int Log2(int p)
{
    int l = 0;
    while ((1 << l) < p)
        l++;
    return l;
}

uint32_t Widen5(uint32_t v)
{
    // The mask lets callers pass a shifted pixel with higher fields still in it. Repeating the top
    // three bits below makes 31 come out as 255 and 16 as 132.
    v &= 31;
    return v << 3 | v >> 2;
}

uint32_t Widen6(uint32_t v)
{
    v &= 63;
    return v << 2 | v >> 4;
}

// A pixel of a true-colour type as 0xAARRGGBB, alpha 0 for transparent.
uint32_t ColourPixel(vx_uint8 type, const uint8_t *p)
{
    uint32_t v = 0;
    switch (type) {
    case VX_PMT_RGB_555:
        v = p[0] | p[1] << 8;
        // The top bit is left out of the test, so 0x8000 counts as black and therefore
        // transparent.
        return (v & 0x7FFF ? 0xFF000000u : 0) | Widen5(v >> 10) << 16 | Widen5(v >> 5) << 8 | Widen5(v);
    case VX_PMT_RGB_565:
        v = p[0] | p[1] << 8;
        return (v ? 0xFF000000u : 0) | Widen5(v >> 11) << 16 | Widen6(v >> 5) << 8 | Widen5(v);
    case VX_PMT_RGB_888:
        v = p[0] | p[1] << 8 | p[2] << 16;
        return (v ? 0xFF000000u : 0) | v;
    case VX_PMT_RGBX_888:
        v = (p[0] | p[1] << 8 | p[2] << 16);
        return (v ? 0xFF000000u : 0) | v;
    case VX_PMT_RGBA_8888:
        v = p[0] | p[1] << 8 | p[2] << 16;
        // Alpha becomes all or nothing at 128; the colour is kept even where the texel is
        // transparent.
        return (p[3] >= 128 ? 0xFF000000u : 0) | v;
    default:
        return 0;
    }
}

// Keep in step with ColourPixel: a direct-colour type listed here without a case there would read
// as transparent black throughout.
bool Accepted(vx_uint8 type)
{
    switch (type) {
    case VX_PMT_INDEX_8:
    case VX_PMT_RGB_555:
    case VX_PMT_RGB_565:
    case VX_PMT_RGB_888:
    case VX_PMT_RGBX_888:
    case VX_PMT_RGBA_8888:
        return true;
    default:
        return false;
    }
}

bool Readable(const vx_pixelmap *pm)
{
    // The type bound also guards the table lookup in BytesPerPixel.
    return pm && pm->pixels && !(pm->flags & VX_PMF_NOT_ADDRESSABLE) && pm->width > 0 && pm->height > 0 &&
           pm->type < VX_PMT_MAX;
}

// A palette pixelmap's entries (one per row), opaque; a grey ramp past its
// end or without one.
void ReadPalette(const vx_pixelmap *pal, uint32_t out[256])
{
    for (int i = 0; i < 256; i++)
        out[i] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u;
    // An indexed pixelmap cannot serve as a palette, since its pixels are not colours; the ramp
    // stays.
    if (!Readable(pal) || pal->type == VX_PMT_INDEX_8 || !Accepted(pal->type))
        return;
    const int n = std::min<int>(pal->height, 256);
    for (int i = 0; i < n; i++)
        out[i] = 0xFF000000u | (ColourPixel(pal->type, PixelAddress(pal, 0, i)) & 0xFFFFFF);
}

// Copies the map into the canonical form at the texture's size.
void Resample(Texture *t, const vx_pixelmap *map)
{
    t->transparent = false;
    for (int y = 0; y < t->h; y++) {
        // Point sampling, rounded down, so the source row stays below the map's height: with 100
        // rows stretched to 128, row 127 reads 127 * 100 / 128 = 99. The product is taken in 64
        // bits so that large maps do not overflow.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * map->height / t->h);
        for (int x = 0; x < t->w; x++) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * map->width / t->w);
            const uint8_t *p = PixelAddress(map, sx, sy);
            if (t->indexed) {
                t->indices[y * t->w + x] = p[0];
            } else {
                const uint32_t c = ColourPixel(map->type, p);
                t->argb[y * t->w + x] = c;
                if (!(c >> 24))
                    t->transparent = true;
            }
        }
    }
    if (t->indexed) {
        ReadPalette(map->palette, t->palette);
        // Set without looking for index 0 in the map, so the flag means that transparent texels
        // are possible, not that there are some.
        t->transparent = true; // index 0
    }
}

vx_error Build(Texture *t, vx_pixelmap *map)
{
    if (!Readable(map) || !Accepted(map->type))
        return VXE_FAIL;
    const int w = PowerOfTwoAtLeast(map->width), h = PowerOfTwoAtLeast(map->height);
    const bool indexed = map->type == VX_PMT_INDEX_8;
    // With size and kind unchanged the blocks are reused, conversions included; the new generation
    // alone marks those as stale.
    if (w != t->w || h != t->h || indexed != t->indexed || (indexed ? !t->indices : !t->argb)) {
        const size_t texels = static_cast<size_t>(w) * h;
        // Allocated before anything is freed, so running out of memory leaves the texture as it
        // was.
        void *block = Allocate(t, indexed ? texels + kSlack : texels * 4 + kSlack);
        if (block == nullptr)
            return VXE_NO_MEMORY;
        Free(t->indices);
        Free(t->argb);
        t->indices = indexed ? static_cast<uint8_t *>(block) : nullptr;
        t->argb = indexed ? nullptr : static_cast<uint32_t *>(block);
        // Converted blocks are sized from w and h, and Convert reuses a block it finds, so they
        // must go when the size changes.
        for (Conversion *set : {t->conv, t->unkeyed})
            for (int out = 0; out < kOutCount; out++) {
                Free(set[out].texels);
                set[out].texels = nullptr;
            }
        t->w = w;
        t->h = h;
        t->log2w = Log2(w);
        t->log2h = Log2(h);
        t->indexed = indexed;
    }
    Resample(t, map);
    t->generation++;
    return VXE_OK;
}

// Nearest palette entry of a colour, from entries [first, 256).
uint8_t Nearest(const uint32_t palette[256], uint32_t c, int first)
{
    const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
    int best = first, best_d = 1 << 30;
    for (int i = first; i < 256; i++) {
        const int dr = r - static_cast<int>(palette[i] >> 16 & 255);
        const int dg = g - static_cast<int>(palette[i] >> 8 & 255);
        const int db = b - static_cast<int>(palette[i] & 255);
        const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

uint32_t ToOut(int out, uint32_t argb)
{
    const uint32_t r = argb >> 16 & 255, g = argb >> 8 & 255, b = argb & 255;
    switch (out) {
    case kOut555:
        // Low bits are dropped, so a dark colour such as 0x070707 becomes 0 here.
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case kOut565:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    default:
        return argb & 0xFFFFFF;
    }
}

// The smallest step from black, for opaque texels that would read as transparent.
uint32_t NotZero(int out)
{
    // 0x20 is the lowest green bit in both 16-bit layouts; 1 is the lowest blue step in the 32-bit
    // ones.
    return out == kOut555 || out == kOut565 ? 0x20 : 1;
}

// Indices or colours in the output's format, in rows of w + 1 texels.
bool Convert(Texture *t, Conversion &cv, int out, const uint32_t palette[256], bool keyed)
{
    const size_t stride = static_cast<size_t>(t->w) + 1, texels = stride * t->h;
    const int bytes = out == kOutI8 ? 1 : out == kOut555 || out == kOut565 ? 2 : 4;
    if (cv.texels == nullptr) {
        cv.texels = static_cast<uint8_t *>(Allocate(t, texels * bytes + kSlack));
        if (cv.texels == nullptr)
            return false;
        // Once is enough: later conversions into this block write only the texels before the
        // slack.
        std::memset(cv.texels + texels * bytes, 0, kSlack);
    }
    uint8_t *inverse = nullptr, *known = nullptr;
    if (out == kOutI8 && !t->indexed) {
        // Colours to indices through a 15-bit table of nearest entries, made as needed.
        inverse = static_cast<uint8_t *>(Allocate(t, 32768 * 2));
        if (inverse == nullptr)
            return false;
        known = inverse + 32768;
        std::memset(known, 0, 32768);
    }
    // Index 0 stands for transparent, so opaque colours of a map with transparency are matched
    // from entry 1 up.
    const int first = t->transparent ? 1 : 0;
    for (int y = 0; y < t->h; y++) {
        for (size_t x = 0; x < stride; x++) {
            // The extra column repeats the row's first texel, so a read one to the right of the
            // last texel wraps without a mask.
            const size_t src = static_cast<size_t>(y) * t->w + (x % t->w);
            uint32_t v;
            if (out == kOutI8 && t->indexed) {
                v = t->indices[src];
            } else if (out == kOutI8) {
                const uint32_t c = t->argb[src];
                // The top five bits of each channel: 0xFF8040 gives 31, 16 and 8, hence k =
                // 0x7E08.
                const uint32_t k = (c >> 9 & 0x7C00) | (c >> 6 & 0x3E0) | (c >> 3 & 0x1F);
                if (!(c >> 24)) {
                    v = 0;
                } else {
                    if (!known[k]) {
                        // Matches the cell's own colour, each channel cut to five bits and widened
                        // again, instead of the texel's. The result then does not depend on which
                        // texel reached the cell first.
                        inverse[k] = Nearest(palette, (c & 0xF8F8F8) | (c >> 5 & 0x070707), first);
                        known[k] = 1;
                    }
                    v = inverse[k];
                }
            } else {
                const uint8_t i = t->indexed ? t->indices[src] : 0;
                // Keyed index 0 becomes a colour with zero alpha and so is written as 0; unkeyed,
                // it takes its palette entry like the others.
                const uint32_t c = !t->indexed ? t->argb[src] : i || !keyed ? t->palette[i] : 0;
                v = c >> 24 ? ToOut(out, c) : 0;
                if (v == 0 && (c >> 24) && t->transparent && keyed)
                    v = NotZero(out);
            }
            // Copies the low bytes of v, which relies on a little-endian processor.
            std::memcpy(cv.texels + (static_cast<size_t>(y) * stride + x) * bytes, &v, bytes);
        }
    }
    Free(inverse);
    if (out == kOutI8)
        std::memcpy(cv.palette, palette, sizeof cv.palette);
    // Recorded last, so a conversion that ran out of memory is not taken for a current one.
    cv.generation = t->generation;
    return true;
}

} // namespace

void *Allocate(void *parent, size_t size)
{
    return engine.VxResAllocate(parent, size, VX_RES_OBJECT_DATA);
}

// Accepts null, which Build and Convert rely on for blocks they never had.
void Free(void *block)
{
    if (block)
        engine.VxResFree(block);
}

int BytesPerPixel(vx_uint8 type)
{
    static constexpr uint8_t kBits[VX_PMT_MAX] = {1,  2,  4,  8,  16, 16, 24, 32, 32, 16, 32, 16, 32, 8, 16,
                                                  16, 16, 16, 16, 16, 16, 8,  8,  32, 4,  8,  16, 32, 16, 16};
    // Types under 8 bits give 0, so PixelAddress cannot step along their rows; check the type
    // before using either.
    return type < VX_PMT_MAX ? kBits[type] / 8 : 0;
}

// Adds the pixelmap's base offset but checks no bounds: x and y must lie inside its rectangle.
const uint8_t *PixelAddress(const vx_pixelmap *pm, int x, int y)
{
    return static_cast<const uint8_t *>(pm->pixels) + (static_cast<ptrdiff_t>(pm->base_y) + y) * pm->row_bytes +
           (static_cast<ptrdiff_t>(pm->base_x) + x) * BytesPerPixel(pm->type);
}

// Height is only known to be at least 1, so a caller must hold its row number to the table.
bool ReadableTable(const vx_pixelmap *pm, int min_width, vx_uint8 type)
{
    return Readable(pm) && pm->width >= min_width && pm->type == type;
}

// The result indexes a texture's conversions, so -1 must be turned away before TextureTexels is
// called.
int OutOf(vx_uint8 pixel_type)
{
    switch (pixel_type) {
    case VX_PMT_INDEX_8:
        return kOutI8;
    case VX_PMT_RGB_555:
        return kOut555;
    case VX_PMT_RGB_565:
        return kOut565;
    case VX_PMT_RGB_888:
        return kOut888;
    case VX_PMT_RGBX_888:
        return kOut8888;
    default:
        return -1;
    }
}

void TargetPalette(const vx_prim_target *target, uint32_t palette[256])
{
    // The target's own palette wins over the colour buffer's; with neither, ReadPalette supplies
    // the grey ramp.
    const vx_pixelmap *pal = target->palette ? target->palette : target->colour ? target->colour->palette : nullptr;
    ReadPalette(pal, palette);
}

vx_error TextureNew(Texture **ptexture, vx_pixelmap *map, void *parent)
{
    *ptexture = nullptr;
    if (!Readable(map) || !Accepted(map->type))
        return VXE_FAIL;
    auto *t = static_cast<Texture *>(Allocate(parent, sizeof(Texture)));
    if (t == nullptr)
        return VXE_NO_MEMORY;
    t->magic = kTextureMagic;
    // Build compares and frees fields of the new block before setting them, so it needs them to
    // start as zero.
    const vx_error r = Build(t, map);
    if (r != VXE_OK) {
        Free(t);
        return r;
    }
    *ptexture = t;
    return VXE_OK;
}

vx_error TextureUpdate(Texture *t, vx_pixelmap *map)
{
    if (t == nullptr || t->magic != kTextureMagic)
        return VXE_FAIL;
    return Build(t, map);
}

void TextureFree(Texture *t)
{
    if (t && t->magic == kTextureMagic) {
        t->magic = 0;
        Free(t); // the blocks are its children
    }
}

// The palette is read for 8-bit output only. The texels belong to the texture, and a later call
// for 8-bit output with another palette rewrites the same block, so do not hold the pointer across
// one, nor across an update. Null means memory ran out.
const uint8_t *TextureTexels(Texture *t, int out, const uint32_t palette[256], bool keyed)
{
    keyed = keyed || !t->indexed || out == kOutI8; // the same texels either way
    Conversion &cv = keyed ? t->conv[out] : t->unkeyed[out];
    const bool current = cv.texels && cv.generation == t->generation &&
                         (out != kOutI8 || std::memcmp(cv.palette, palette, sizeof cv.palette) == 0);
    if (!current && !Convert(t, cv, out, palette, keyed))
        return nullptr;
    return cv.texels;
}

} // namespace vx::prim
