// INI files as the configuration reads them: any bytes, any line length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "std/std_private.h"

// Each run looks up two values in the same text, the second into a buffer with room for one byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    char out[256];
    size_t length = 0;
    // A value found must leave space for its terminator, so length is 255 at most here.
    if (vx::sys::IniFind(text, "Vexa", "VEXA_PATH", out, sizeof out, &length) &&
        (length >= sizeof out || std::strlen(out) > length))
        __builtin_trap();
    char tiny[1];
    vx::sys::IniFind(text, "Vexa", "VEXA_DRIVERS", tiny, sizeof tiny, &length);
    vx::sys::IniSectionHasContent(text, "Vexa");
    return 0;
}
