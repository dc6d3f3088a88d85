// Registry files (REGEDIT4 text) as the configuration reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "std/std_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    char out[256];
    size_t length = 0;
    vx::sys::RegProblem problem;
    // The last name has quotes in it, which the text form writes with backslashes before them.
    for (const char *value : {"VEXA_PATH", "", "Quoted \"name\""}) {
        auto found = vx::sys::RegFind(text, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Meridane\\Vexa\\1.3.0", value, out,
                                      sizeof out, &length, &problem);
        // Only a string result has its length and text checked; the text may be shorter than
        // length, as strlen stops at a zero byte.
        if (found == vx::sys::RegLookup::kString && (length >= sizeof out || std::strlen(out) > length))
            __builtin_trap();
    }
    return 0;
}
