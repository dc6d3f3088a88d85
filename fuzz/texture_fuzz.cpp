// Level textures: any bytes, as a file or in memory, decode to a true-colour
// pixelmap that converts into a palette, or fail with a report, never
// reading or writing out of bounds. Images above 1024 x 1024 are passed over
// before the engine sees them: they take the same path, only slower than a
// run may take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vexa/vexa.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "memory_file.h"

namespace {

constexpr int kLargest = 1024 * 1024;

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
    int w, h, channels;
    if (stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) &&
        static_cast<int64_t>(w) * h > kLargest)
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
