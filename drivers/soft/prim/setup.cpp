// Setting up primitives for the kernels: vertices snapped to 1/16 pixel,
// the rows a triangle covers, and the planes of the attributes its state
// reads. Lines and points become runs of pixels with planes along them.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "prim_private.h"

namespace vx::prim {
namespace {

constexpr float kLimit = 1048576.0f; // pixels either way a vertex is held to
constexpr float kDepthOffset = 32768.5f; // screen depth to the buffer's, with the rounding kernels truncate

bool Snap(float f, int32_t *out)
{
    if (!std::isfinite(f))
        return false;
    f = std::clamp(f, -kLimit, kLimit);
    *out = static_cast<int32_t>(std::lrint(f * 16.0f));
    return true;
}

int32_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        q--;
    return static_cast<int32_t>(q);
}

// Whole pixels of a coordinate in 1/16: below it, and at or above it.
int32_t PixelFloor(int32_t a)
{
    return a >> 4; // arithmetic: rounds down
}

int32_t PixelCeil(int32_t a)
{
    return -(-a >> 4);
}

float Unit(float f)
{
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; // NaN becomes 0
}

// The per-vertex values a state's planes are made from.
// Eight attribute values in two halves: z, q, u, v and r, g, b, a. Halves,
// not one 8-lane vector, since setup is built for SSE2, where GCC would take
// an 8-lane select apart lane by lane.
typedef float F4 __attribute__((vector_size(16)));
struct F8 {
    F4 h[2];
};

inline F8 Load8(const float *p)
{
    F8 v;
    std::memcpy(v.h, p, sizeof v.h);
    return v;
}

inline void Store8(float *p, const F8 &v)
{
    std::memcpy(p, v.h, sizeof v.h);
}

// A vertex's attributes (its z .. a, side by side in the record) as its
// planes take them: colours held to 0 .. 1, then scaled by the compiled
// state (map sizes, lit value or factors with their rounding, opacity).
inline __attribute__((always_inline)) F8 VertexValues(const Compiled &c, const vx_prim_vertex *v)
{
    F8 a = Load8(&v->z);
    // max then min: a NaN colour becomes 0.
    a.h[1] = _mm_min_ps(_mm_max_ps(a.h[1], _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const float q = a.h[0][1];
    if (c.affine) {
        static constexpr F4 kOnes = {1, 1, 1, 1}, kUV = {0, 0, 1, 1};
        const float w = q > 0.0f ? 1.0f / q : 1.0f;
        a.h[0] *= kOnes + kUV * (w - 1.0f);
    }
    const F8 mul = Load8(c.value_mul), add = Load8(c.value_add), qsub = Load8(c.value_qsub);
    for (int i = 0; i < 2; i++)
        a.h[i] = a.h[i] * mul.h[i] + add.h[i] - qsub.h[i] * q;
    return a;
}

// The flat colour: the state's, the face's, or the first vertex's.
void FlatColour(Tri *t, const Compiled &c, const vx_prim_vertex *first, const vx_prim_colour *face)
{
    if (c.flags & VX_PRIMF_CONSTANT_COLOUR) {
        t->flat_r = c.lit_value ? c.const_l : c.const_r;
        t->flat_g = c.const_g;
        t->flat_b = c.const_b;
        t->flat_a = c.opacity;
        return;
    }
    const float r = face ? face->r : first->r, g = face ? face->g : first->g, b = face ? face->b : first->b;
    const float a = face ? face->a : first->a;
    if (c.lit_value) {
        t->flat_r = std::clamp(static_cast<int32_t>(std::floor(c.l_base + Unit(r) * c.l_range + 0.5f)), 0, 255);
    } else {
        t->flat_r = static_cast<int32_t>(Unit(r) * 256.0f + 0.5f);
        t->flat_g = static_cast<int32_t>(Unit(g) * 256.0f + 0.5f);
        t->flat_b = static_cast<int32_t>(Unit(b) * 256.0f + 0.5f);
    }
    t->flat_a = static_cast<int32_t>(static_cast<float>(c.opacity) * Unit(a) + 0.5f);
}

// Colours unread (a map drawn unlit): full light.
void FullLight(Tri *t, const Compiled &c)
{
    if (c.lit_value) {
        t->flat_r = std::clamp(static_cast<int32_t>(std::floor(c.l_base + c.l_range + 0.5f)), 0, 255);
    } else {
        t->flat_r = t->flat_g = t->flat_b = 256;
    }
}

bool ColourRead(const Compiled &c)
{
    return c.tex == kTexNone || (c.flags & (VX_PRIMF_MODULATE | VX_PRIMF_DECAL));
}

// After the planes: depth to the buffer's units, and the colours that are
// not interpolated.
void FinishPlanes(Tri *t, const Compiled &c, const vx_prim_vertex *first, const vx_prim_colour *face)
{
    t->c[kZ] += kDepthOffset;
    if (!ColourRead(c)) {
        FullLight(t, c);
        t->flat_a = c.opacity;
    } else if (!c.smooth) {
        FlatColour(t, c, first, face);
    }
}

} // namespace

bool SetupTriangle(Tri *t, const Compiled &c, const vx_prim_vertex *v0, const vx_prim_vertex *v1,
                   const vx_prim_vertex *v2, const vx_prim_colour *face)
{
    const vx_prim_vertex *v[3] = {v0, v1, v2};
    int32_t X[3], Y[3];
    for (int i = 0; i < 3; i++)
        if (!Snap(v[i]->x, &X[i]) || !Snap(v[i]->y, &Y[i]))
            return false;
    int o[3] = {0, 1, 2};
    if (Y[o[1]] < Y[o[0]])
        std::swap(o[0], o[1]);
    if (Y[o[2]] < Y[o[1]])
        std::swap(o[1], o[2]);
    if (Y[o[1]] < Y[o[0]])
        std::swap(o[0], o[1]);
    for (int i = 0; i < 3; i++) {
        t->X[i] = X[o[i]];
        t->Y[i] = Y[o[i]];
    }
    const int64_t ex1 = t->X[1] - t->X[0], ey1 = t->Y[1] - t->Y[0];
    const int64_t ex2 = t->X[2] - t->X[0], ey2 = t->Y[2] - t->Y[0];
    const int64_t cross = ex1 * ey2 - ex2 * ey1;
    if (cross == 0)
        return false;
    // A sliver the snap turns round is left out: drawn, it would lie over
    // its neighbours (on either side of the edge it crossed) instead of
    // beside them.
    double px[3], py[3];
    for (int i = 0; i < 3; i++) {
        px[i] = std::clamp(v[o[i]]->x, -kLimit, kLimit);
        py[i] = std::clamp(v[o[i]]->y, -kLimit, kLimit);
    }
    const double unsnapped = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (cross > 0 ? !(unsnapped > 0.0) : !(unsnapped < 0.0))
        return false;
    t->row0 = PixelCeil(t->Y[0] - 8);
    t->rowm = PixelCeil(t->Y[1] - 8);
    t->row1 = PixelCeil(t->Y[2] - 8);
    if (t->row0 >= t->row1)
        return false;
    t->cs = &c;
    t->long_left = cross > 0;
    t->ox = PixelFloor(t->X[0]);
    t->oy = PixelFloor(t->Y[0]);

    // Gradients over the snapped positions, in pixels, of all planes at once.
    const float inv = static_cast<float>(256.0 / static_cast<double>(cross));
    const float fx1 = ex1 / 16.0f, fy1 = ey1 / 16.0f, fx2 = ex2 / 16.0f, fy2 = ey2 / 16.0f;
    const float cx = (t->ox * 16 + 8 - t->X[0]) / 16.0f, cy = (t->oy * 16 + 8 - t->Y[0]) / 16.0f;
    const F8 a0 = VertexValues(c, v[o[0]]), a1 = VertexValues(c, v[o[1]]), a2 = VertexValues(c, v[o[2]]);
    F8 c0, dx, dy;
    for (int i = 0; i < 2; i++) {
        const F4 d1 = a1.h[i] - a0.h[i], d2 = a2.h[i] - a0.h[i];
        dx.h[i] = (d1 * fy2 - d2 * fy1) * inv;
        dy.h[i] = (d2 * fx1 - d1 * fx2) * inv;
        c0.h[i] = a0.h[i] + dx.h[i] * cx + dy.h[i] * cy;
    }
    Store8(t->c, c0);
    Store8(t->dx, dx);
    Store8(t->dy, dy);
    FinishPlanes(t, c, v0, face);
    return true;
}

namespace {

// Planes that change along one axis only, from a to b over span pixels
// starting at the centre offset k.
void AlongPlanes(Tri *t, const Compiled &c, const vx_prim_vertex *v0, const vx_prim_vertex *v1, double start,
                 double length, bool x_major, const vx_prim_colour *face)
{
    const F8 a = VertexValues(c, v0), b = VertexValues(c, v1);
    const float scale = length != 0.0 ? static_cast<float>(1.0 / length) : 0.0f;
    F8 c0, d;
    for (int i = 0; i < 2; i++) {
        d.h[i] = (b.h[i] - a.h[i]) * scale;
        c0.h[i] = a.h[i] + d.h[i] * static_cast<float>(start);
    }
    Store8(t->c, c0);
    Store8(x_major ? t->dx : t->dy, d);
    std::memset(x_major ? t->dy : t->dx, 0, sizeof t->dx);
    FinishPlanes(t, c, v0, face);
}

} // namespace

// A line covers one pixel per column (or row, when it is steeper than 45
// degrees) from the pixel holding its start to the one holding its end, the
// end's column left out: it is the next line's start in a strip, drawn
// once. The start's column takes the start's pixel; every other column the
// pixel the line crosses at the column's centre.
int SetupLine(Tri *t, const Compiled &c, const Surface &s, const vx_prim_vertex *v0, const vx_prim_vertex *v1,
              const vx_prim_colour *face, Run *runs, int max)
{
    int32_t X0, Y0, X1, Y1;
    if (!Snap(v0->x, &X0) || !Snap(v0->y, &Y0) || !Snap(v1->x, &X1) || !Snap(v1->y, &Y1))
        return 0;
    const int64_t dx = X1 - X0, dy = Y1 - Y0;
    if (dx == 0 && dy == 0)
        return SetupPoint(t, c, s, v0, face, runs);
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Work along the major axis a, the minor axis b.
    const int32_t A0 = x_major ? X0 : Y0, B0 = x_major ? Y0 : X0;
    const int64_t da = x_major ? dx : dy, db = x_major ? dy : dx;
    const int32_t lo_clip = x_major ? s.x0 : s.y0, hi_clip = x_major ? s.x1 : s.y1;
    const int32_t blo = x_major ? s.y0 : s.x0, bhi = x_major ? s.y1 : s.x1;
    const int32_t first = PixelFloor(A0), end = PixelFloor(static_cast<int32_t>(A0 + da));
    const int step = da > 0 ? 1 : -1;

    t->cs = &c;
    t->ox = 0;
    t->oy = 0;
    // Planes referenced to pixel 0 along a: the centre of pixel p lies (p*16 + 8 - A0) / 16 from v0.
    AlongPlanes(t, c, v0, v1, (8.0 - A0) / 16.0 * step, (da < 0 ? -da : da) / 16.0, x_major, face);
    if (step < 0) {
        // Along a decreasing axis the value grows as p falls.
        for (float &d : x_major ? t->dx : t->dy)
            d = -d;
    }

    // Only the part inside the clip is walked.
    int32_t p = first, last = end;
    if (step > 0) {
        p = std::max(p, lo_clip);
        last = std::min(end, hi_clip);
        if (p >= last)
            return 0;
    } else {
        p = std::min(p, hi_clip - 1);
        last = std::max(end, lo_clip - 1);
        if (p <= last)
            return 0;
    }
    int n = 0;
    for (; p != last && n < max; p += step) {
        int32_t q;
        if (p == first) {
            q = PixelFloor(B0);
        } else {
            // The minor coordinate at this centre, and the pixel holding it.
            const int64_t num = int64_t{B0} * da + (int64_t{p} * 16 + 8 - A0) * db;
            q = FloorDiv(num, da * 16);
        }
        if (q < blo || q >= bhi)
            continue;
        if (x_major) {
            Run &r = runs[n > 0 ? n - 1 : 0];
            if (n > 0 && r.y == q && (step > 0 ? r.x1 == p : r.x0 == p + 1)) {
                (step > 0 ? r.x1 : r.x0) = step > 0 ? p + 1 : p;
                continue;
            }
            runs[n++] = {q, p, p + 1};
        } else {
            runs[n++] = {p, q, q + 1};
        }
    }
    return n;
}

int SetupPoint(Tri *t, const Compiled &c, const Surface &s, const vx_prim_vertex *v0, const vx_prim_colour *face,
               Run *runs)
{
    if (!std::isfinite(v0->x) || !std::isfinite(v0->y))
        return 0;
    const float fx = std::floor(std::clamp(v0->x, -kLimit, kLimit));
    const float fy = std::floor(std::clamp(v0->y, -kLimit, kLimit));
    const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
    if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1)
        return 0;
    t->cs = &c;
    t->ox = x;
    t->oy = y;
    AlongPlanes(t, c, v0, v0, 0.0, 0.0, true, face);
    runs[0] = {y, x, x + 1};
    return 1;
}

} // namespace vx::prim
