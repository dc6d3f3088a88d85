/*
 * Scans a zero-terminated name once, overwriting bytes without changing its length.
 */
#include "fmt/names.h"

namespace vx::fmt {

void NameSanitise(char *name)
{
    for (char *p = name; *p; ++p)
        if (!NameByteKept(static_cast<unsigned char>(*p)))
            *p = '_';
}

} // namespace vx::fmt
