// TGA files: any bytes load or fail with a report, never reading or writing
// out of bounds. Blocks above 8 MiB are refused so that huge sizes take the
// failure path quickly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vexa/vexa.h>

#include "memory_file.h"

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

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
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        // The engine's anchors are held only past their blocks' ends, which
        // the leak check does not follow: end it before the check runs.
        std::atexit([] { VxEnd(); });
        return VxBegin() == VXE_OK;
    }();
    if (!started)
        return 0;
    quon::fuzz::MemoryFileSet(data, size);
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
