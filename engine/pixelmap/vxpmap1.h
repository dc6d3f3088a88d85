// The image VXPMAP1: the clipping functions and the generic, memory and
// no-op pixelmap methods, exported to drivers by name.
#ifndef VEXA_PIXELMAP_VXPMAP1_H
#define VEXA_PIXELMAP_VXPMAP1_H

#include <vexa/image.h>

namespace vx::pm {

// A new resident image of that name (not yet listed), or null when memory
// runs out.
vx_image *ResidentImage(const char *identifier);

} // namespace vx::pm

#endif
