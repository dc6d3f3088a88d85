/* TGA images read into memory pixelmaps: colour-mapped (8 bits) and
 * true-colour (15, 16, 24 and 32 bits), uncompressed or run-length encoded,
 * in any of the four row and pixel orders. */
#ifndef VEXA_TGA_H
#define VEXA_TGA_H

#include "base.h"
#include "pixelmap.h"

VX_BEGIN_DECLS

/* Flags of VxTgaLoad. */
enum {
    VX_TGAF_ALPHA = 0x08 /* 32-bit images become VX_PMT_RGBA_8888 rather than VX_PMT_RGBX_888 */
};

/* Pixel types: 8 bits VX_PMT_INDEX_8 (with a 256-entry VX_PMT_RGBX_888
 * palette when the file has a colour map), 15 and 16 bits VX_PMT_RGB_555
 * (the attribute bit kept as it is), 24 bits VX_PMT_RGB_888, 32 bits as the
 * flag says. Pixel values are the file's, unchanged. The identifier of the
 * pixelmap and of its palette is a copy of the name. Null, after a failure
 * report that names the file, when the file cannot be opened, is not one of
 * these kinds or is damaged. The name goes through the engine's file layer:
 * a bare name is looked for along the search path. */
vx_pixelmap *VxTgaLoad(const char *name, vx_uint32 flags);

VX_END_DECLS

#endif
