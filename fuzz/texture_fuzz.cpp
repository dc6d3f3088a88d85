// Level textures: any bytes, as a file or in memory, decode to a true-colour
// pixelmap that converts into a palette, or fail with a report, never
// reading or writing out of bounds. Images that may be above 1024 x 1024 are
// passed over before the engine sees them: they take the same path, only
// slower than a run may take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vexa/vexa.h>

#include "memory_file.h"

namespace {

constexpr int64_t kLargest = 1024 * 1024;

uint32_t Be(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

uint32_t Le32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Any size the header of each kind might give: a PNG's first chunk, a BMP's
// header, every frame header a JPEG's bytes could hold.
bool MayBeLarge(const uint8_t *data, size_t size)
{
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P') {
        const int64_t w = Be(data + 16, 4), h = Be(data + 20, 4);
        return w > 65535 || h > 65535 || w * h > kLargest;
    }
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        const int64_t w = static_cast<int32_t>(Le32(data + 18)), h = static_cast<int32_t>(Le32(data + 22));
        return std::llabs(w) * std::llabs(h) > kLargest || std::llabs(w) > 65535 || std::llabs(h) > 65535;
    }
    for (size_t i = 0; i + 9 <= size; i++)
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2 &&
            int64_t{Be(data + i + 5, 2)} * Be(data + i + 7, 2) > kLargest)
            return true;
    return false;
}

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

vx_pixelmap *g_palette;

vx_pixelmap *Palette()
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    if (pm)
        for (int i = 0; i < 256; i++)
            VxPixelmapPixelSet(pm, 0, i, static_cast<vx_uint32>(i * 0x010203 & 0xFFFFFF));
    return pm;
}

// Reads every pixel, so a block smaller than the pixelmap says shows.
vx_uint32 Touch(vx_pixelmap *pm)
{
    vx_uint32 sum = 0;
    for (int y = 0; y < pm->height; ++y)
        for (int x = 0; x < pm->width; ++x)
            sum += VxPixelmapPixelGet(pm, x, y);
    return sum;
}

} // namespace

// Odd-sized inputs are read as a file, even-sized ones from memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        // The engine's anchors are held only past their blocks' ends, which
        // the leak check does not follow: end it before the check runs.
        std::atexit([] { VxEnd(); });
        return VxBegin() == VXE_OK && (g_palette = Palette()) != nullptr;
    }();
    if (!started || size > INT32_MAX)
        return 0;
    if (MayBeLarge(data, size))
        return 0;
    quon::fuzz::MemoryFileSet(data, size);
    vx_pixelmap *image = size & 1 ? VxTextureImageLoad("fuzz.png") : VxTextureImageRead(data, size, "fuzz");
    if (image == nullptr)
        return 0;
    if (image->type != VX_PMT_RGB_888 || image->width > VX_TEXTURE_SIDE_MAX || image->height > VX_TEXTURE_SIDE_MAX)
        __builtin_trap();
    vx_pixelmap *texture = VxTextureInPalette(image, g_palette, 64);
    if (texture == nullptr || texture->type != VX_PMT_INDEX_8 || texture->width > 256 || texture->height > 256)
        __builtin_trap();
    volatile vx_uint32 sum = Touch(image) + Touch(texture);
    (void)sum;
    VxPixelmapFree(texture);
    VxPixelmapFree(image);
    return 0;
}
