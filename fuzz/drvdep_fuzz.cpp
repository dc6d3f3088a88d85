// The device driver dependency file as the device list reads it: any bytes
// are read to the entry of the device asked for or to their end, and the
// files an entry names are looked for; nothing is written outside the line.
#include <cstddef>
#include <cstdint>

#include "memory_file.h"
#include "shell_private.h"

namespace {

void Quiet(const char *) {}
const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is the only file that opens, so no driver an entry names
    // is found but the dependency file itself.
    static const bool started = [] {
        VxDiagHandlerSet(&kQuiet);
        VxFilesystemSet(&quon::fuzz::kMemoryFiles);
        quon::fuzz::MemoryFileOnlyName("VXDRVDEP.TXT");
        return VxFwBegin() == VXE_OK;
    }();
    if (!started)
        return 0;
    quon::fuzz::MemoryFileSet(data, size);
    // The shipped devices, a name in another case, and the empty name a
    // configuration with an empty device list gives.
    for (const char *device : {"DDRAW", "memory", ""})
        quon::shell::DemoDeviceDependenciesCheck(device);
    return 0;
}
