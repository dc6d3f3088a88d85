// Material scripts: any text reads into materials or is reported, never
// reading or writing out of bounds, and ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vexa/vexa.h>

#include "memory_file.h"

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

// A map and a table the scripts can name.
void Register(vx_pixelmap *(*add)(vx_pixelmap *), const char *name)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
    pm->identifier = VxResStrDup(pm, name);
    add(pm);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        std::atexit([] { VxV1dbEnd(); });
        if (VxV1dbBegin() != VXE_OK)
            return false;
        Register(VxMapAdd, "brick");
        Register(VxTableAdd, "shade");
        return true;
    }();
    if (!started)
        return 0;
    quon::fuzz::MemoryFileSet(data, size);
    vx_material *materials[64];
    vx_uint32 n = VxMaterialScriptLoadMany("fuzz.scp", materials, 64);
    for (vx_uint32 i = 0; i < n; ++i)
        VxMaterialFree(materials[i]);
    return 0;
}
