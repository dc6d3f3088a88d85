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

// The engine's own loader for image files in the portable-executable form,
// read through the engine's file system. Null when the file is not there or
// is not such an image.
vx_image *EngineImageLoad(const char *file);

// Adds the core image VXCORE1 at start; removes it at the end.
vx_error CoreImageBegin();
void CoreImageEnd();

} // namespace vx::fw

#define VX_RESIDENT_EXPORT(function) \
    vx::fw::ResidentExport { #function, reinterpret_cast<void *>(&function) }

#endif
