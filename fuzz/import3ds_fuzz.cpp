// 3D Studio files: any bytes import or are refused, never reading or
// writing out of bounds; what an import produces is whole (every face's
// vertices exist) and is freed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vexa/vexa.h>

#include "memory_file.h"

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

void Sink(const char *) {}

void FreeResults(vx_fmt_results *r)
{
    for (vx_uint32 i = 0; i < r->nmodels; ++i) {
        const vx_model *m = r->models[i];
        for (int f = 0; f < m->nfaces; ++f)
            for (vx_uint16 v : m->faces[f].vertices)
                if (v >= m->nvertices)
                    __builtin_trap();
    }
    if (r->nactors)
        VxActorFree(r->actors[0]);
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        VxModelFree(r->models[i]);
    for (vx_uint32 i = 0; i < r->nmaterials; ++i)
        VxMaterialFree(r->materials[i]);
    for (vx_uint32 i = 0; i < r->nmaps; ++i)
        VxPixelmapFree(r->maps[i]);
    VxResFree(r);
}

} // namespace

// Odd-sized inputs import as the game imports levels; even-sized ones with
// keyframer hierarchy, pivots, mesh axes and scaling.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        // The engine's anchors are held only past their blocks' ends, which
        // the leak check does not follow: end it before the check runs.
        std::atexit([] { VxV1dbEnd(); });
        return VxV1dbBegin() == VXE_OK;
    }();
    if (!started)
        return 0;
    static const vx_3ds_settings kGame{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, Sink};
    static const vx_3ds_settings kEverything{0xFF, VX_3DS_SET_YON | VX_3DS_SCALE, 0.5f, 100.0f, 2.0f, Sink};
    quon::fuzz::MemoryFileSet(data, size);
    if (vx_fmt_results *r = Vx3dsImport("fuzz.3ds", VX_FMT_ALL, size & 1 ? &kGame : &kEverything))
        FreeResults(r);
    return 0;
}
