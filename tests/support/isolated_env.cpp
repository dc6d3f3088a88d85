// Linked into every test program: before any test runs, the data root points
// where nothing exists and the engine's configuration variables are cleared,
// so no test sees the user's files or settings. Tests that need a root make
// their own (TempRoot).
#include <cstdlib>
#include <initializer_list>

namespace {

struct IsolatedEnvironment {
    IsolatedEnvironment()
    {
        setenv("QUON_ROOT", "/nonexistent/quon-root", 1);
        for (const char *name : {"VEXA_PATH", "VEXA_DRIVERS", "VX_DRIVERS", "VEXA_DEVICES", "VX_DEVICES",
                                 "VEXA_DOS_GFX", "VEXA_DEFAULT_DEVICE", "VX_DEFAULT_DEVICE", "VEXA_PRIM_THREADS",
                                 "VEXA_PRIM_SIMD"})
            unsetenv(name);
    }
} g_isolated;

} // namespace
