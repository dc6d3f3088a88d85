// TGA files: any bytes load or fail with a report, never reading or writing
// out of bounds. The input is served from memory through a file-system table
// of its own, and blocks above 8 MiB are refused so that huge sizes take the
// failure path quickly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vexa/vexa.h>

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos;
} g_input;

// One file, the current input, under any name.
void *OpenRead(const char *, vx_uint32, vx_mode_test_cbfn *, int *pmode)
{
    g_input.pos = 0;
    if (pmode)
        *pmode = VX_FS_MODE_BINARY;
    return &g_input;
}

void Close(void *) {}

size_t Read(void *buffer, size_t size, size_t count, void *)
{
    if (size == 0)
        return 0;
    const size_t left = g_input.pos < g_input.size ? g_input.size - g_input.pos : 0;
    const size_t n = std::min(count, left / size);
    std::memcpy(buffer, g_input.data + g_input.pos, n * size);
    g_input.pos += n * size;
    return n;
}

void Advance(size_t count, void *)
{
    g_input.pos += std::min(count, SIZE_MAX - g_input.pos);
}

vx_uint32 Attributes()
{
    return 0x1F;
}

const vx_filesystem kMemoryFiles{
    .identifier = "fuzz input",
    .attributes = Attributes,
    .open_read = OpenRead,
    .close = Close,
    .read = Read,
    .advance = Advance,
};

const vx_allocator *g_default;

void *CappedAllocate(size_t size, vx_uint8 type)
{
    return size > (size_t{8} << 20) ? nullptr : g_default->allocate(size, type);
}

void CappedFree(void *block)
{
    g_default->free(block);
}

size_t CappedInquire(vx_uint8 type)
{
    return g_default->inquire(type);
}

vx_int32 CappedAlign(vx_uint8 type)
{
    return g_default->align(type);
}

const vx_allocator kCapped{
    .identifier = "capped",
    .allocate = CappedAllocate,
    .free = CappedFree,
    .inquire = CappedInquire,
    .align = CappedAlign,
};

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

// Odd-sized inputs load with the alpha flag.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        VxAllocatorSet(nullptr);
        g_default = VxAllocatorSet(&kCapped);
        VxFilesystemSet(&kMemoryFiles);
        // The engine's anchors are held only past their blocks' ends, which
        // the leak check does not follow: end it before the check runs.
        std::atexit([] { VxEnd(); });
        return VxBegin() == VXE_OK;
    }();
    if (!started)
        return 0;
    g_input = Input{data, size, 0};
    vx_pixelmap *pm = VxTgaLoad("fuzz.tga", size & 1 ? VX_TGAF_ALPHA : 0);
    if (pm == nullptr)
        return 0;
    if (pm->palette && (pm->palette->height != 256 || pm->type != VX_PMT_INDEX_8))
        __builtin_trap();
    volatile vx_uint32 sum = Touch(pm) + (pm->palette ? Touch(pm->palette) : 0);
    (void)sum;
    VxPixelmapFree(pm);
    return 0;
}
