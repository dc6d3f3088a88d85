// Scenes made from the input, drawn through the scene database and the
// software renderer (its drivers beside this program): every pixel of the
// flat mesh drawn once, nothing read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <vexa/vexa.h>

#include "scene_fuzz.h"

namespace {

void Quiet(const char *) {}

const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        VxDiagHandlerSet(&kQuiet);
        return true;
    }();
    (void)quiet;
    const quon::test::SceneCheck check = quon::test::CheckScene(data, size);
    if (!check.failure.empty()) {
        std::fprintf(stderr, "fuzz_render: %s\n", check.failure.c_str());
        __builtin_trap();
    }
    return 0;
}
