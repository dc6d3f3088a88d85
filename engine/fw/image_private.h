// Building the engine's own export tables as resident images.
#ifndef VEXA_FW_IMAGE_PRIVATE_H
#define VEXA_FW_IMAGE_PRIVATE_H

#include <vexa/image.h>

namespace vx::fw {

struct ResidentExport {
    const char *name; // as the program spells it; stored with a leading '_'
    void *address;
};

// Builds a resident image (a resource under the framework anchor) exporting
// the table: names sorted by byte value, name i having ordinal i + 1. Null
// when memory runs out. The image is not yet listed.
vx_image *ResidentImageAllocate(const char *identifier, const ResidentExport *exports, vx_uint32 n);

} // namespace vx::fw

#define VX_RESIDENT_EXPORT(function) \
    vx::fw::ResidentExport { #function, reinterpret_cast<void *>(&function) }

#endif
