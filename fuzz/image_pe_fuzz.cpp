// Driver images in the portable-executable form, loaded by the engine's own
// loader from a file system that holds the input as "fuzz.vdd" (so an image
// may import itself). A load that fails gives back every byte and every
// reference it took; one that succeeds answers lookups and is freed.
#include <cstddef>
#include <cstdint>

#include <vexa/vexa.h>

#include "fw/image_private.h"
#include "memory_file.h"

namespace {

void Quiet(const char *) {}
const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

uint32_t Le32At(const uint8_t *data, size_t size, uint64_t at)
{
    if (at + 4 > size)
        return 0;
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

// Arenas of many megabytes are only slow to clear; the checks on the image
// size are the same for a small one.
bool ImageTooLarge(const uint8_t *data, size_t size)
{
    uint64_t optional_header = uint64_t{Le32At(data, size, 0x3c)} + 24;
    return Le32At(data, size, optional_header + 56) > (1u << 20) ||
           Le32At(data, size, optional_header + 32) > (1u << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        if (VxFwBegin() != VXE_OK)
            return false;
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        quon::fuzz::MemoryFileOnlyName("fuzz.vdd");
        return true;
    }();
    if (!started || ImageTooLarge(data, size))
        return 0;
    quon::fuzz::MemoryFileSet(data, size);
    vx_image *core = VxImageFind("VXCORE1");
    size_t bytes = VxResSizeTotal(fw.res);
    vx_int32 core_refs = core->ref_count;

    vx_image *image = vx::fw::EngineImageLoad("fuzz.vdd");
    if (image != nullptr) {
        VxImageLookupName(image, "VxDrv1Begin", 0);
        VxImageLookupName(image, "_a", image->n_names / 2);
        for (vx_uint32 i = 0; i < 4; i++)
            VxImageLookupOrdinal(image, image->ordinal_base + i);
        VxResFree(image);
    }
    if (VxResSizeTotal(fw.res) != bytes || core->ref_count != core_refs)
        __builtin_trap();
    return 0;
}
