// The symmetric double-step line walk (Wu and Rokne): two pixels per step
// from each end towards the middle, each pair one of four patterns picked by
// a single decision variable. Included by pm_private.h.
#ifndef VEXA_PIXELMAP_LINE_WALK_H
#define VEXA_PIXELMAP_LINE_WALK_H

#include <utility>

namespace vx::pm {

template <class Plot>
void WalkLine(vx_int32 ax, vx_int32 ay, vx_int32 bx, vx_int32 by, Plot &&plot)
{
    // Walk along the major axis (x when both differences are equal) from
    // the smaller end; u is the major coordinate, v the minor one.
    const bool steep = (by > ay ? by - ay : ay - by) > (bx > ax ? bx - ax : ax - bx);
    if (steep) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    auto put = [&](vx_int32 u, vx_int32 v) {
        if (steep)
            plot(v, u);
        else
            plot(u, v);
    };

    const vx_int32 du = bx - ax;
    const vx_int32 dv = by > ay ? by - ay : ay - by;
    const vx_int32 step = by >= ay ? 1 : -1;
    vx_int32 u0 = ax, v0 = ay, u1 = bx, v1 = by;
    put(u0, v0);
    if (du == 0)
        return;
    put(u1, v1);

    // A pattern is the minor offsets of the next two pixels: 0 0, 0 1, 1 1
    // (lines below half a pixel per step) or 0 1, 1 1, 1 2 (steeper ones).
    // The walker at the far end draws the same pattern mirrored.
    struct Pattern {
        vx_int32 first, second;
    };
    const vx_int32 incr2 = 4 * dv - 2 * du;
    const bool gentle = incr2 < 0;
    const vx_int32 c = gentle ? 2 * dv : 2 * (dv - du);
    const vx_int32 incr1 = 2 * c;
    vx_int32 d = gentle ? incr1 - du : incr1 + du;

    auto next = [&]() -> Pattern {
        Pattern p;
        if (gentle ? d < 0 : d > 0) {
            p = gentle ? Pattern{0, 0} : Pattern{1, 2};
            d += incr1;
        } else {
            p = d < c ? Pattern{0, 1} : Pattern{1, 1};
            d += incr2;
        }
        return p;
    };

    const vx_int32 rounds = (du - 1) / 4, rest = (du - 1) % 4;
    for (vx_int32 i = 0; i < rounds; i++) {
        Pattern p = next();
        put(u0 + 1, v0 + p.first * step);
        put(u0 + 2, v0 + p.second * step);
        put(u1 - 1, v1 - p.first * step);
        put(u1 - 2, v1 - p.second * step);
        u0 += 2;
        u1 -= 2;
        v0 += p.second * step;
        v1 -= p.second * step;
    }
    if (rest == 0)
        return;
    Pattern p = next();
    put(u0 + 1, v0 + p.first * step);
    if (rest > 1)
        put(u0 + 2, v0 + p.second * step);
    if (rest > 2)
        put(u1 - 1, v1 - p.first * step);
}

} // namespace vx::pm

#endif
