// Clipping of points, lines, rectangles and bit rectangles to a pixelmap.
// Sums are taken in 64 bits so coordinates near the ends of the 32-bit range
// cannot wrap into view.
#include <cstdint>
#include <utility>

#include "pixelmap/pm_private.h"

namespace {

using i64 = int64_t;

// Cuts shapes down to the part that lies on a pixelmap. Input coordinates are relative to the
// map's origin; adding origin_x and origin_y gives positions counted from its corner, and clipped
// positions on the map are returned in that form. A rejected shape leaves the outputs untouched.
// Lines and rectangles that survive report partial even if nothing was cut; only a point reports
// accept. Narrow casts without a range check, so it is applied after the clipping.
vx_int32 Narrow(i64 v)
{
    return static_cast<vx_int32>(v);
}

} // namespace

extern "C" {

int PixelmapPointClip(vx_point *out, const vx_point *in, const vx_pixelmap *pm)
{
    i64 x = i64{in->x} + pm->origin_x;
    i64 y = i64{in->y} + pm->origin_y;
    if (x < 0 || y < 0 || x >= pm->width || y >= pm->height)
        return VX_CLIP_REJECT;
    out->x = Narrow(x);
    out->y = Narrow(y);
    return VX_CLIP_ACCEPT;
}

int PixelmapLineClip(vx_point *s_out, vx_point *e_out, const vx_point *s_in, const vx_point *e_in,
                     const vx_pixelmap *pm)
{
    i64 x0 = i64{s_in->x} + pm->origin_x, y0 = i64{s_in->y} + pm->origin_y;
    i64 x1 = i64{e_in->x} + pm->origin_x, y1 = i64{e_in->y} + pm->origin_y;
    const i64 xmax = i64{pm->width} - 1, ymax = i64{pm->height} - 1;
    // Ordering the ends by x halves the cases below. It also means s_out receives the left end,
    // which may be the caller's e_in.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (x1 < 0 || x0 > xmax)
        return VX_CLIP_REJECT;

    if (y0 < y1) {
        if (y1 < 0 || y0 > ymax)
            return VX_CLIP_REJECT;
        // On a 10 x 10 map, (0, -5) to (10, 5) moves its start to x = 0 + 10 * 5 / 10 = 5 at y =
        // 0. The divisor is positive, since y0 is below zero and y1 is not.
        if (y0 < 0) {
            x0 += (x1 - x0) * -y0 / (y1 - y0);
            // The line meets the top row beyond the right edge, so it passes the corner without
            // touching the map.
            if (x0 > xmax)
                return VX_CLIP_REJECT;
            y0 = 0;
        }
        if (y1 > ymax) {
            x1 -= (x1 - x0) * (y1 - ymax) / (y1 - y0);
            if (x1 < 0)
                return VX_CLIP_REJECT;
            y1 = ymax;
        }
        // The x cuts come last: both y values are in range by now, and interpolating between them
        // cannot leave it.
        if (x0 < 0) {
            y0 += (y1 - y0) * -x0 / (x1 - x0);
            x0 = 0;
        }
        if (x1 > xmax) {
            y1 -= (y1 - y0) * (x1 - xmax) / (x1 - x0);
            x1 = xmax;
        }
    } else {
        // Here y0 is the larger or equal one. A horizontal line that passes this test lies within
        // the rows, so neither y cut below runs and y0 - y1 is not used as a zero divisor.
        if (y0 < 0 || y1 > ymax)
            return VX_CLIP_REJECT;
        if (y0 > ymax) {
            x0 += (x1 - x0) * (y0 - ymax) / (y0 - y1);
            if (x0 > xmax)
                return VX_CLIP_REJECT;
            y0 = ymax;
        }
        if (y1 < 0) {
            x1 -= (x1 - x0) * -y1 / (y0 - y1);
            if (x1 < 0)
                return VX_CLIP_REJECT;
            y1 = 0;
        }
        if (x0 < 0) {
            y0 -= (y0 - y1) * -x0 / (x1 - x0);
            x0 = 0;
        }
        if (x1 > xmax) {
            y1 += (y0 - y1) * (x1 - xmax) / (x1 - x0);
            x1 = xmax;
        }
    }
    *s_out = vx_point{Narrow(x0), Narrow(y0)};
    *e_out = vx_point{Narrow(x1), Narrow(y1)};
    return VX_CLIP_PARTIAL;
}

int PixelmapRectangleClip(vx_rectangle *out, const vx_rectangle *in, const vx_pixelmap *pm)
{
    i64 x = i64{in->x} + pm->origin_x, y = i64{in->y} + pm->origin_y;
    i64 w = in->w, h = in->h;
    if (x >= pm->width || y >= pm->height || x + w <= 0 || y + h <= 0)
        return VX_CLIP_REJECT;
    // x is negative, so adding it shortens w: x = -3 with w = 10 becomes x = 0 with w = 7, and the
    // right edge stays put.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > pm->width)
        w = pm->width - x;
    if (y + h > pm->height)
        h = pm->height - y;
    if (w <= 0 || h <= 0) // a negative size that survived the edge tests
        return VX_CLIP_REJECT;
    *out = vx_rectangle{Narrow(x), Narrow(y), Narrow(w), Narrow(h)};
    return VX_CLIP_PARTIAL;
}

int PixelmapRectangleClipTwo(vx_rectangle *r_out, vx_point *p_out, const vx_rectangle *r_in,
                             const vx_point *p_in, const vx_pixelmap *pm_dst, const vx_pixelmap *pm_src)
{
    i64 rx = i64{r_in->x} + pm_src->origin_x, ry = i64{r_in->y} + pm_src->origin_y;
    i64 px = i64{p_in->x} + pm_dst->origin_x, py = i64{p_in->y} + pm_dst->origin_y;
    i64 w = r_in->w, h = r_in->h;
    if (px >= pm_dst->width || py >= pm_dst->height || rx >= pm_src->width || ry >= pm_src->height ||
        px + w <= 0 || py + h <= 0 || rx + w <= 0 || ry + h <= 0)
        return VX_CLIP_REJECT;

    // Both maps share one size, so whatever is cut from the left of the destination also moves the
    // source: px = -3, rx = 5, w = 10 becomes px = 0, rx = 8, w = 7.
    if (px < 0) {
        w += px;
        rx -= px;
        px = 0;
    }
    if (py < 0) {
        h += py;
        ry -= py;
        py = 0;
    }
    if (px + w > pm_dst->width)
        w = pm_dst->width - px;
    if (py + h > pm_dst->height)
        h = pm_dst->height - py;

    // The same in reverse. px grows by as much as w shrinks, so the right edge already fitted to
    // the destination does not move.
    if (rx < 0) {
        w += rx;
        px -= rx;
        rx = 0;
    }
    if (ry < 0) {
        h += ry;
        py -= ry;
        ry = 0;
    }
    if (rx + w > pm_src->width)
        w = pm_src->width - rx;
    if (ry + h > pm_src->height)
        h = pm_src->height - ry;
    // Both rectangles can touch their maps and still share nothing: px = -8, rx = 5, w = 10 on a
    // source 10 wide gives rx = 13 and then w = -3.
    if (w <= 0 || h <= 0)
        return VX_CLIP_REJECT;
    *r_out = vx_rectangle{Narrow(rx), Narrow(ry), Narrow(w), Narrow(h)};
    *p_out = vx_point{Narrow(px), Narrow(py)};
    return VX_CLIP_PARTIAL;
}

int PixelmapCopyBitsClip(vx_rectangle *r_out, vx_point *p_out, const vx_rectangle *r_in, const vx_point *p_in,
                         const vx_pixelmap *pm)
{
    i64 px = i64{p_in->x} + pm->origin_x, py = i64{p_in->y} + pm->origin_y;
    // The bit rectangle has no pixelmap, so no origin is added and its extent is not checked; the
    // caller must keep it within the bits.
    i64 rx = r_in->x, ry = r_in->y, w = r_in->w, h = r_in->h;
    if (px >= pm->width || py >= pm->height || px + w <= 0 || py + h <= 0)
        return VX_CLIP_REJECT;
    if (px < 0) {
        // Skips the bits that fall left of the map, so the rest still land in their places.
        rx -= px;
        w += px;
        px = 0;
    }
    if (py < 0) {
        ry -= py;
        h += py;
        py = 0;
    }
    if (px + w > pm->width)
        w = pm->width - px;
    if (py + h > pm->height)
        h = pm->height - py;
    if (w <= 0 || h <= 0)
        return VX_CLIP_REJECT;
    *r_out = vx_rectangle{Narrow(rx), Narrow(ry), Narrow(w), Narrow(h)};
    *p_out = vx_point{Narrow(px), Narrow(py)};
    return VX_CLIP_PARTIAL;
}

} // extern "C"
