/* Level textures from the images other programs write: PNG, JPEG and BMP
 * images read into true-colour pixelmaps, and true-colour pictures turned
 * into 8-bit maps in a palette, since levels light their textures through
 * shade tables made from that palette. */
#ifndef VEXA_TEXTURE_H
#define VEXA_TEXTURE_H

#include <stddef.h>

#include "base.h"
#include "pixelmap.h"

VX_BEGIN_DECLS

/* The longest side of an image that is read: a true-colour row must fit a
 * pixelmap's 16-bit row length. Larger images are refused before they are
 * decoded, so an image costs at most 192 MiB (and as much again while it is
 * decoded). */
enum { VX_TEXTURE_SIDE_MAX = 8192 };

/* A PNG, JPEG or BMP image, known by its content whatever its name, as a
 * VX_PMT_RGB_888 pixelmap, top row first; alpha is dropped, grey becomes
 * three equal channels. The identifier is a copy of the name. Null, after a
 * failure report that names the file, when the file cannot be opened, is of
 * none of these kinds, is damaged or truncated, or is larger than
 * VX_TEXTURE_SIDE_MAX on a side. The name goes through the engine's file
 * layer. */
vx_pixelmap *VxTextureImageLoad(const char *name);

/* The same from size bytes in memory. The identifier (may be null) is
 * copied into the pixelmap and names the image in reports. */
vx_pixelmap *VxTextureImageRead(const void *bytes, size_t size, const char *identifier);

/* A true-colour pixelmap (VX_PMT_RGB_888, VX_PMT_RGBX_888, VX_PMT_RGBA_8888)
 * as a level texture: VX_PMT_INDEX_8, each side the largest power of two not
 * above the image's and 256, each texel the mean of the pixels it covers,
 * dithered into palette entries first to 255. The result holds a copy of
 * the palette (VX_PMT_RGBX_888, 1 x 256) and of the image's identifier.
 * palette: VX_PMT_RGBX_888 of 256 entries (1 x 256 or 256 x 1). Null after
 * a failure report. */
vx_pixelmap *VxTextureInPalette(vx_pixelmap *image, vx_pixelmap *palette, int first);

/* Gives the colour of texel (x, y) of a texture being made: red, green and
 * blue from 0 to 255, fractions kept. */
typedef void vx_texel_cbfn(int x, int y, double rgb[3], void *arg);

/* A w x h texture of the colours texel gives, made as VxTextureInPalette
 * makes one; the identifier is null. */
vx_pixelmap *VxTextureMake(vx_int32 w, vx_int32 h, vx_texel_cbfn *texel, void *arg, vx_pixelmap *palette,
                           int first);

VX_END_DECLS

#endif
