// The memory device's low-level routines: everything it draws goes through
// these. bpp is bytes per pixel, 0 to 4; 0 (the types below 8 bits) makes
// every routine do nothing and the read give 0. Strides may be negative.
#ifndef VEXA_PIXELMAP_MEMLOW_H
#define VEXA_PIXELMAP_MEMLOW_H

#include <cstddef>

#include <vexa/base.h>

namespace vx::pm::low {

// Only the low bpp bytes of a colour are stored, lowest byte first.
void PixelWrite(vx_uint8 *p, int bpp, vx_uint32 colour);
vx_uint32 PixelRead(const vx_uint8 *p, int bpp);

void RunFill(vx_uint8 *p, size_t count, int bpp, vx_uint32 colour);
void RectangleFill(vx_uint8 *p, size_t width, size_t height, ptrdiff_t stride, int bpp, vx_uint32 colour);

// Overlapping blocks copy as if through a buffer.
void RunCopy(vx_uint8 *dst, const vx_uint8 *src, size_t count, int bpp);
void RectangleCopy(vx_uint8 *dst, const vx_uint8 *src, size_t width, size_t height, ptrdiff_t dst_stride,
                   ptrdiff_t src_stride, int bpp);

// For each of rows bit rows, every set bit from start_bit (inclusive) to
// end_bit (exclusive), counted from the most significant bit of byte 0,
// writes the colour at dst + bit index * bpp.
void BitExpand(vx_uint8 *dst, ptrdiff_t dst_stride, const vx_uint8 *bits, ptrdiff_t bit_stride,
               vx_uint32 start_bit, vx_uint32 end_bit, vx_uint32 rows, int bpp, vx_uint32 colour);

// The qualifier stored with blocks the engine allocates.
vx_uint32 DataSegment();

} // namespace vx::pm::low

#endif
