// Generic pixelmap methods: each is built on other slots of the pixelmap's
// own table, so any device can reuse them.
#include "pixelmap/pm_private.h"

namespace {

// Points and rectangles passed to the slots are relative to the origin, so the top-left pixel has
// the negated origin as its coordinates: with origin (10, 5), a 100x50 pixelmap is {-10, -5, 100,
// 50}.
vx_rectangle WholeRectangle(const vx_pixelmap *pm)
{
    return vx_rectangle{-pm->origin_x, -pm->origin_y, pm->width, pm->height};
}

vx_point OriginPoint(const vx_pixelmap *pm)
{
    return vx_point{-pm->origin_x, -pm->origin_y};
}

// Compares width and height alone; pixel type and origin may still differ.
bool SameSize(const vx_pixelmap *a, const vx_pixelmap *b)
{
    return a->width == b->width && a->height == b->height;
}

using RectangleCopyFn = vx_error (*)(vx_pixelmap *, const vx_point *, vx_pixelmap *, const vx_rectangle *);

// Each dirty rectangle is copied to the same place in the other pixelmap.
vx_error CopyEach(vx_pixelmap *self, RectangleCopyFn copy, vx_pixelmap *other, const vx_rectangle *dirty,
                  vx_int32 num_rects)
{
    // Stops at the first failure, leaving the rectangles before it copied; a count of zero or less
    // succeeds without reading dirty.
    for (vx_int32 i = 0; i < num_rects; i++) {
        // The same numbers serve as destination point and as source corner, each counted from its
        // own pixelmap's origin.
        vx_point p{dirty[i].x, dirty[i].y};
        if (vx_error e = copy(self, &p, other, &dirty[i]))
            return e;
    }
    return VXE_OK;
}

} // namespace

extern "C" {

// Hands over the whole source even when it is larger than self; trimming it is left to the
// rectangleCopy slot.
vx_error _M_vx_device_pixelmap_gen_copy(vx_pixelmap *self, vx_pixelmap *src)
{
    vx_point p = OriginPoint(self);
    vx_rectangle r = WholeRectangle(src);
    return self->dispatch->rectangleCopy(self, &p, src, &r);
}

vx_error _M_vx_device_pixelmap_gen_copyTo(vx_pixelmap *self, vx_pixelmap *src)
{
    vx_point p = OriginPoint(self);
    vx_rectangle r = WholeRectangle(src);
    return self->dispatch->rectangleCopyTo(self, &p, src, &r);
}

// Self is the source here, so the point comes from dest's origin and the rectangle from self.
vx_error _M_vx_device_pixelmap_gen_copyFrom(vx_pixelmap *self, vx_pixelmap *dest)
{
    vx_point p = OriginPoint(dest);
    vx_rectangle r = WholeRectangle(self);
    return self->dispatch->rectangleCopyFrom(self, &p, dest, &r);
}

vx_error _M_vx_device_pixelmap_gen_fill(vx_pixelmap *self, vx_uint32 colour)
{
    vx_rectangle r = WholeRectangle(self);
    return self->dispatch->rectangleFill(self, &r, colour);
}

vx_error _M_vx_device_pixelmap_gen_doubleBuffer(vx_pixelmap *self, vx_pixelmap *src)
{
    // Equal sizes need no scaling and take the plain copy; otherwise the whole of src is stretched
    // over the whole of self.
    if (SameSize(self, src))
        return VxPixelmapCopy(self, src);
    vx_rectangle d = WholeRectangle(self), s = WholeRectangle(src);
    return VxPixelmapRectangleStretchCopy(self, d.x, d.y, d.w, d.h, src, s.x, s.y, s.w, s.h);
}

vx_error _M_vx_device_pixelmap_gen_copyDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                             vx_int32 num_rects)
{
    // Dirty rectangles carry over one to one only between equal sizes; otherwise they are ignored
    // and the whole pixelmap is copied.
    if (!SameSize(self, src))
        return self->dispatch->copy(self, src);
    return CopyEach(self, self->dispatch->rectangleCopy, src, dirty, num_rects);
}

vx_error _M_vx_device_pixelmap_gen_copyToDirty(vx_pixelmap *self, vx_pixelmap *src, const vx_rectangle *dirty,
                                               vx_int32 num_rects)
{
    if (!SameSize(self, src))
        return self->dispatch->copyTo(self, src);
    return CopyEach(self, self->dispatch->rectangleCopyTo, src, dirty, num_rects);
}

vx_error _M_vx_device_pixelmap_gen_copyFromDirty(vx_pixelmap *self, vx_pixelmap *dest,
                                                 const vx_rectangle *dirty, vx_int32 num_rects)
{
    if (!SameSize(self, dest))
        return self->dispatch->copyFrom(self, dest);
    return CopyEach(self, self->dispatch->rectangleCopyFrom, dest, dirty, num_rects);
}

vx_error _M_vx_device_pixelmap_gen_fillDirty(vx_pixelmap *self, vx_uint32 colour, const vx_rectangle *dirty,
                                             vx_int32 num_rects)
{
    for (vx_int32 i = 0; i < num_rects; i++)
        if (vx_error e = self->dispatch->rectangleFill(self, &dirty[i], colour))
            return e;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_doubleBufferDirty(vx_pixelmap *self, vx_pixelmap *src,
                                                     const vx_rectangle *dirty, vx_int32 num_rects)
{
    // The fallback is the doubleBuffer slot, whose generic form stretches src instead of trimming
    // it.
    if (!SameSize(self, src))
        return self->dispatch->doubleBuffer(self, src);
    return CopyEach(self, self->dispatch->rectangleCopy, src, dirty, num_rects);
}

vx_error _M_vx_device_pixelmap_gen_rectangle2(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour_tl,
                                              vx_uint32 colour_br)
{
    // The right and bottom edges are the last pixels inside the rectangle: {10, 20, 5, 4} gives r
    // = 14 and b = 23.
    const vx_int32 l = rect->x, t = rect->y, r = rect->x + rect->w - 1, b = rect->y + rect->h - 1;
    const struct {
        vx_point s, e;
        vx_uint32 colour;
    } edges[] = {
        {{l, t}, {r, t}, colour_tl}, // top
        {{l, t}, {l, b}, colour_tl}, // left
        {{l, b}, {r, b}, colour_br}, // bottom
        {{r, t}, {r, b}, colour_br}, // right
    };
    // The order decides the shared corners: bottom and right come last, so the bottom-left and
    // top-right pixels end up in colour_br and the top-left one keeps colour_tl.
    for (const auto &edge : edges)
        if (vx_error e = self->dispatch->line(self, &edge.s, &edge.e, edge.colour))
            return e;
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_rectangle(vx_pixelmap *self, const vx_rectangle *rect, vx_uint32 colour)
{
    return _M_vx_device_pixelmap_gen_rectangle2(self, rect, colour, colour);
}

vx_error _M_vx_device_pixelmap_gen_line(vx_pixelmap *self, const vx_point *s, const vx_point *e,
                                        vx_uint32 colour)
{
    vx_point a, b;
    // A line wholly outside is nothing to draw, not an error.
    if (PixelmapLineClip(&a, &b, s, e, self) == VX_CLIP_REJECT)
        return VXE_OK;
    // Clipping returns coordinates counted from the top-left pixel, but pixelSet expects them
    // relative to the origin, so the origin is taken off again: with origin (10, 5), clipped (12,
    // 5) is passed as (2, 0).
    const vx_int32 ox = self->origin_x, oy = self->origin_y;
    vx::pm::WalkLine(a.x - ox, a.y - oy, b.x - ox, b.y - oy, [&](vx_int32 x, vx_int32 y) {
        vx_point p{x, y};
        self->dispatch->pixelSet(self, &p, colour);
    });
    return VXE_OK;
}

// Bit (x + k, y + j) of the bit rectangle lands on (p.x + k, p.y + j), as on
// the memory device; pixelSet does the clipping.
vx_error _M_vx_device_pixelmap_gen_copyBits(vx_pixelmap *self, const vx_point *p, const vx_uint8 *bits,
                                            vx_uint16 stride, const vx_rectangle *bit_rect, vx_uint32 colour)
{
    for (vx_int32 j = 0; j < bit_rect->h; j++) {
        const vx_uint8 *row = bits + static_cast<ptrdiff_t>(stride) * (bit_rect->y + j);
        for (vx_int32 k = 0; k < bit_rect->w; k++) {
            vx_int32 i = bit_rect->x + k;
            // The leftmost pixel is the highest bit: i = 10 tests byte 1 with mask 0x20. Clear
            // bits leave the destination as it is.
            if (row[i / 8] & (0x80 >> (i % 8))) {
                vx_point q{p->x + k, p->y + j};
                self->dispatch->pixelSet(self, &q, colour);
            }
        }
    }
    return VXE_OK;
}

// The memory device's table uses this and the three methods below: its drawing goes straight to
// memory, so there is nothing to send on or wait for.
vx_error _M_vx_device_pixelmap_gen_flush(vx_pixelmap *)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_synchronise(vx_pixelmap *, vx_token, vx_bool)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_directLock(vx_pixelmap *, vx_bool)
{
    return VXE_OK;
}

vx_error _M_vx_device_pixelmap_gen_directUnlock(vx_pixelmap *)
{
    return VXE_OK;
}

} // extern "C"
