// The geometry: prepared models transformed, culled, lit, clipped and
// projected a group at a time, in arrays, and handed to the primitive
// library in batches. Also the three geometry formats and stored geometry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "render.h"

namespace sr {

namespace {

// Outcode bits. The view volume's six planes reject whole primitives; the
// hither and yon planes, a guard band well outside the screen and the user
// planes are clipped against. Everything else is the rasteriser's scissor.
enum : vx_uint32 {
    // Transform and BoundsTest build these bits by shifting comparison results, so the values and
    // the order here must match their shifts. For w = 1, a vertex at x = 3 gets kOutXHigh and one
    // at y = -2 gets kOutYLow.
    kOutXLow = 0x1,
    kOutXHigh = 0x2,
    kOutYLow = 0x4,
    kOutYHigh = 0x8,
    kOutNear = 0x10,
    kOutFar = 0x20,
    // Bits 6 to 9, for low x, high x, low y and high y; PlaneBit yields the same bits for planes 2
    // to 5.
    kOutGuard = 0x3C0, // four guard planes
    kOutPlane0 = 0x400, // user plane i: kOutPlane0 << i
};
constexpr vx_uint32 kOutView = 0x3F;
// An upper bound, used to size the polygon arrays; ClipPolygon walks the hither, yon and four
// guard planes and then the user planes.
constexpr int kClipPlanesMax = 6 + 4 + SOFTREND_CLIP_PLANES;
// The smallest w a vertex may have without counting as beyond the hither plane. It keeps the
// division in Project away from zero and from points behind the eye.
constexpr float kNearW = 1e-6f;

// Pixels of the guard band on each side, well inside what the rasteriser
// holds.
constexpr float kGuardPixels = 8192.0f;
// What the primitive library holds a snapped coordinate to.
constexpr float kSnapLimit = 1048576.0f;

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives 1, about 0.502 and
// 0. The top byte is ignored, which lets LightModel keep an index there.
inline void Unpack(vx_uint32 c, float *r, float *g, float *b)
{
    constexpr float k = 1.0f / 255.0f;
    *r = static_cast<float>((c >> 16) & 0xFF) * k;
    *g = static_cast<float>((c >> 8) & 0xFF) * k;
    *b = static_cast<float>(c & 0xFF) * k;
}

// Vectors are rows multiplied from the left, so the translation is the matrix's last row.
inline vx_vector3 PointMul(const vx_vector3 &p, const vx_matrix34 &m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// The translation row is left out: directions turn and scale but do not move.
inline vx_vector3 VectorMul(const vx_vector3 &p, const vx_matrix34 &m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

// Vectors shorter than about 1e-12 come back unchanged, so a zero normal stays zero and gives no
// diffuse light instead of dividing by zero.
inline vx_vector3 Normalised(vx_vector3 v)
{
    float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 > 1e-24f) {
        float k = 1.0f / std::sqrt(l2);
        v.x *= k, v.y *= k, v.z *= k;
    }
    return v;
}

inline float Dot(const vx_vector3 &a, const vx_vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- Scratch arrays: grown to the largest group seen, then kept.

template <typename T> bool Grow(Renderer *r, T **p, size_t n)
{
    // The old block is freed before the new one is asked for, and its contents are lost; this
    // suits arrays that are refilled for each group. After a failure the pointer is null, which
    // the next call accepts.
    if (*p)
        vx.VxResFree(*p);
    *p = static_cast<T *>(vx.VxResAllocate(r, sizeof(T) * (n ? n : 1), VX_RES_OBJECT_DATA));
    return *p != nullptr;
}

// Must succeed before a group is processed. Arrays grow by half as much again plus 64, so 100
// vertices make room for 214 and slightly larger groups later cost nothing.
bool Reserve(Renderer *r, vx_int32 nv, vx_int32 nf, vx_int32 nedges)
{
    Scratch &s = r->scratch;
    if (nv > s.vertex_capacity) {
        vx_int32 n = nv + nv / 2 + 64;
        // Colours and output vertices take twice the room: front copies first, then copies lit for
        // back faces, starting at the group's vertex count.
        bool ok = Grow(r, &s.cx, n) && Grow(r, &s.cy, n) && Grow(r, &s.cz, n) && Grow(r, &s.cw, n) &&
                  Grow(r, &s.outcode, n) && Grow(r, &s.used, n) && Grow(r, &s.cr, 2 * n) &&
                  Grow(r, &s.cg, 2 * n) && Grow(r, &s.cb, 2 * n) && Grow(r, &s.u, n) && Grow(r, &s.v, n) &&
                  Grow(r, &s.out, 2 * n);
        // A failure part way leaves some arrays null, so the capacity drops to 0 and the next
        // group allocates the whole set again.
        s.vertex_capacity = ok ? n : 0;
        if (!ok)
            return false;
    }
    if (nf > s.face_capacity) {
        // Six indices a face cover the larger case, three lines of two ends each; triangles need
        // three. The clip list needs the same, two words for each of three lines.
        vx_int32 n = nf + nf / 2 + 64;
        // Edges: three lines a face.
        bool ok = Grow(r, &s.indices, 6 * static_cast<size_t>(n)) && Grow(r, &s.clip_list, 6 * static_cast<size_t>(n)) &&
                  Grow(r, &s.face_colours, static_cast<size_t>(n));
        s.face_capacity = ok ? n : 0;
        if (!ok)
            return false;
    }
    if (nedges > s.edge_capacity) {
        vx_int32 n = nedges + nedges / 2 + 64;
        bool ok = Grow(r, &s.edge_stamp, n);
        s.edge_capacity = ok ? n : 0;
        if (!ok)
            return false;
        // Fresh memory could hold a value equal to the current stamp and hide an edge, so the
        // stamps are zeroed and counting restarts; the next line group uses 1.
        std::memset(s.edge_stamp, 0, sizeof(vx_uint16) * n);
        s.stamp = 0;
    }
    return true;
}

// Clipped primitives go to a list of their own.
struct ClipOut {
    // These point at the renderer's scratch blocks while a group is clipped. ClipReserve may
    // replace them, so RenderGroup stores them back when it is done.
    vx_prim_vertex *v = nullptr;
    vx_uint32 *indices = nullptr;
    vx_prim_colour *colours = nullptr;
    // Capacity counts vertices and colours; the index block holds three times as many. nv, ni and
    // np are the vertices, indices and colours written so far.
    vx_int32 capacity = 0, nv = 0, ni = 0, np = 0;
};

// ---- Per model.

void FrameSetup(Renderer *r, bool on_screen)
{
    // Works out once per model what its groups share. It reads only the renderer's current state:
    // a stored state can replace a group's cull, surface and primitive parts, but not its
    // matrices, lights or clip planes. It must run before Transform, Facing or ShadePoint, which
    // read the frame.
    Frame &f = r->frame;
    const State &s = r->current;
    const MatrixPart &m = s.matrix;
    f.m = m.model_to_screen;

    // The inverse serves three purposes: finding the eye in model space, bringing lights there,
    // and making the matrix for normals.
    vx_matrix34 inv;
    Inverse34(&inv, &m.model_to_view);
    // A parallel view has no eye point, so the view's z axis in model space stands in as a
    // direction. Its w of 0 cancels the plane's distance in Facing; the w of 1 for a real eye
    // point keeps it.
    if (m.view_to_screen_hint == VXT_PARALLEL) {
        f.eye = {inv.m[2][0], inv.m[2][1], inv.m[2][2], 0.0f};
        f.eye_at_infinity = true;
    } else {
        f.eye = {inv.m[3][0], inv.m[3][1], inv.m[3][2], 1.0f};
        f.eye_at_infinity = false;
    }

    const vx_pixelmap *colour = s.output.colour;
    // Integer halves, so a width of 321 gives 160. Without a colour map the value 1 merely keeps
    // later divisions defined.
    f.half_w = colour ? static_cast<float>(colour->width / 2) : 1.0f;
    f.half_h = colour ? static_cast<float>(colour->height / 2) : 1.0f;
    float big = f.half_w > f.half_h ? f.half_w : f.half_h;
    // The guard is a multiple of w. On a 640 by 480 output it is 8192 / 320 = 25.6, so x may reach
    // 25.6 w before the primitive is clipped. The floor of 1.5 keeps the guard outside the view
    // volume on very large outputs.
    f.guard = big > 0.0f ? kGuardPixels / big : 16.0f;
    if (f.guard < 1.5f)
        f.guard = 1.5f;

    // Unused slots are skipped and the planes closed up, so plane k here always pairs with the bit
    // kOutPlane0 << k. BoundsTest counts in the same way.
    f.nplanes = 0;
    vx_uint32 plane_bits = 0;
    for (const ClipPart &c : s.clip)
        if (c.type == VXT_PLANE) {
            plane_bits |= kOutPlane0 << f.nplanes;
            f.plane[f.nplanes++] = c.plane;
        }
    // With no clip bits nothing reaches the clipper; SetupGroup then sets drop_bits from the same
    // two conditions, so vertices beyond the hither plane are still kept from projection.
    bool clipping = s.enable.clipping && !on_screen;
    f.clip_bits = clipping ? (kOutNear | kOutFar | kOutGuard | plane_bits) : 0;

    // Lights: in model space unless one asks for view space and the model
    // matrix could change lengths.
    f.view_lighting = false;
    if (m.model_to_view_hint != VXT_LENGTH_PRESERVING)
        for (const LightPart &l : s.light)
            if (l.type != VXT_NONE && l.space == VXT_VIEW)
                f.view_lighting = true;
    f.to_view = m.model_to_view;
    // Normals go to view space by the inverse transpose.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            f.normal_to_view.m[i][j] = inv.m[j][i];
    // Normals are directions, so no translation may slip in from the inverse.
    f.normal_to_view.m[3][0] = f.normal_to_view.m[3][1] = f.normal_to_view.m[3][2] = 0.0f;

    // Packs the usable lights together and passes over ambient or empty slots, so Light need not
    // test for them at every vertex.
    f.nlights = 0;
    for (const LightPart &l : s.light) {
        if (l.type != VXT_POINT && l.type != VXT_DIRECT && l.type != VXT_SPOT)
            continue;
        Frame::Light &o = f.lights[f.nlights++];
        o.type = l.type;
        Unpack(l.colour, &o.r, &o.g, &o.b);
        // The mean of the three channels, used in place of the colour when shading in intensity
        // form.
        o.grey = (o.r + o.g + o.b) * (1.0f / 3.0f);
        o.c = l.atten_c;
        o.l = l.atten_l;
        o.q = l.atten_q;
        o.outer = l.spot_outer;
        o.inner = l.spot_inner;
        // For view space lighting the position and direction are used as they stand, and
        // ShadePoint moves each vertex instead. Otherwise the light is taken to model space once,
        // which spares transforming every vertex and normal.
        if (f.view_lighting) {
            o.position = l.position;
            o.direction = Normalised(l.direction);
        } else {
            o.position = PointMul(l.position, inv);
            o.direction = Normalised(VectorMul(l.direction, inv));
        }
    }
    // Has to be in the same space as the lights. With the eye at infinity this is a direction,
    // otherwise a point, and Light treats it accordingly.
    if (f.view_lighting)
        f.eye_light = f.eye_at_infinity ? vx_vector3{0.0f, 0.0f, 1.0f} : vx_vector3{0.0f, 0.0f, 0.0f};
    else
        f.eye_light = {f.eye.x, f.eye.y, f.eye.z};
}

// Everything one group needs to know about how it is drawn.
struct Ctx {
    // SetupGroup refills this for each group. The pointers are borrowed from the renderer, the
    // model or a stored state, and hold only while those do.
    Renderer *r;
    const vx_prepared_group *g;
    const CullPart *cull;
    const SurfacePart *surface;
    const vx_prim_compiled *compiled;
    vx_token type;
    bool textured, intensity, smooth, lit, prelit, flip_back, environment, draw, bounds, buckets;
    bool opaque; // depth tested and written, not blended
    vx_token cull_type;
    float base_r, base_g, base_b; // surface colour, or white in intensity form
    float ka, kd, ks, power;
    vx_uint32 drop_bits; // primitives touching these are left out instead of clipped
};

// Lights one point. p and n are in the lighting space.
inline void Light(const Frame &f, const Ctx &c, const vx_vector3 &p, const vx_vector3 &n, float br, float bg,
                  float bb, float *out)
{
    // The result is base * (ka + diffuse sum) + specular sum, so highlights are not tinted by the
    // surface. With ka 0.1, kd 0.6 and one white direct light at n.l = 0.5, the base is scaled by
    // 0.1 + 0.3 = 0.4.
    float dr = c.ka, dg = c.ka, db = c.ka;
    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
    vx_vector3 to_eye{};
    // Needed only for highlights, so a surface without them is spared the square root.
    if (c.ks > 0.0f)
        to_eye = f.eye_at_infinity ? Normalised(f.eye_light)
                                   : Normalised({f.eye_light.x - p.x, f.eye_light.y - p.y, f.eye_light.z - p.z});
    for (vx_int32 i = 0; i < f.nlights; ++i) {
        const Frame::Light &l = f.lights[i];
        vx_vector3 to_light;
        float k = 1.0f;
        // The stored direction points towards the light and is used unchanged; distance plays no
        // part, so k stays 1.
        if (l.type == VXT_DIRECT) {
            to_light = l.direction;
        } else {
            to_light = {l.position.x - p.x, l.position.y - p.y, l.position.z - p.z};
            float d2 = Dot(to_light, to_light);
            float d = std::sqrt(d2);
            // A light sitting on the vertex gives a zero direction, hence n.l = 0 and no
            // contribution, not a division by zero.
            float inv = d > 1e-12f ? 1.0f / d : 0.0f;
            to_light.x *= inv, to_light.y *= inv, to_light.z *= inv;
            // With constant 1, linear 0 and quadratic 0.01, a distance of 10 gives a = 2 and half
            // strength. A sum at or near zero is capped at 1e6.
            float a = l.c + l.l * d + l.q * d2;
            k = a > 1e-6f ? 1.0f / a : 1e6f;
            if (l.type == VXT_SPOT) {
                float cosang = Dot(to_light, l.direction);
                // The limits are compared as cosines, so a larger value is nearer the axis. With
                // outer 0.8 and inner 0.9, a cosine of 0.85 gives half strength. Equal limits
                // never reach the division, since no cosine is above one and below the other.
                if (cosang <= l.outer)
                    continue;
                if (cosang < l.inner)
                    k *= (cosang - l.outer) / (l.inner - l.outer);
            }
        }
        float ndotl = Dot(n, to_light);
        // A light behind the surface is skipped here, before the specular part, so it cannot leave
        // a highlight either.
        if (ndotl <= 0.0f)
            continue;
        float lr = c.intensity ? l.grey : l.r, lg = c.intensity ? l.grey : l.g, lb = c.intensity ? l.grey : l.b;
        float diffuse = c.kd * ndotl * k;
        dr += diffuse * lr, dg += diffuse * lg, db += diffuse * lb;
        if (c.ks > 0.0f) {
            // The highlight uses the vector halfway between light and eye, compared with the
            // normal.
            vx_vector3 h = Normalised({to_light.x + to_eye.x, to_light.y + to_eye.y, to_light.z + to_eye.z});
            float ndoth = Dot(n, h);
            if (ndoth > 0.0f) {
                float spec = c.ks * std::pow(ndoth, c.power) * k;
                sr += spec * lr, sg += spec * lg, sb += spec * lb;
            }
        }
    }
    // Values are not clamped: strong lights can take a channel above 1. LightModel clamps before
    // packing.
    out[0] = br * dr + sr;
    out[1] = bg * dg + sg;
    out[2] = bb * db + sb;
}

// The colour of a vertex (or, for flat shading, of a face at its first
// vertex); n is the model-space normal, already turned for back faces.
void ShadePoint(const Ctx &c, const vx_vector3 &p_model, const vx_vector3 &n_model, vx_uint32 packed, float *out)
{
    // Geometry colours replace the surface colour first and are then lit like it, so the two can
    // be combined. Without lighting the base colour is the result and the normal is not used.
    const Frame &f = c.r->frame;
    float br = c.base_r, bg = c.base_g, bb = c.base_b;
    if (c.prelit) {
        Unpack(packed, &br, &bg, &bb);
        if (c.intensity)
            br = bg = bb = (br + bg + bb) * (1.0f / 3.0f);
    }
    if (!c.lit) {
        out[0] = br, out[1] = bg, out[2] = bb;
        return;
    }
    // Points and normals go to view space by different matrices, and the normal is brought back to
    // unit length because its matrix may scale.
    if (f.view_lighting)
        Light(f, c, PointMul(p_model, f.to_view), Normalised(VectorMul(n_model, f.normal_to_view)), br, bg, bb, out);
    else
        Light(f, c, p_model, n_model, br, bg, bb, out);
}

void EnvironmentMap(const Ctx &c, const vx_vector3 &p_model, const vx_vector3 &n_model, float *u, float *v)
{
    // Mirrors the eye ray at the normal and maps the reflected x and y from -1..1 to 0..1, with v
    // running downwards. An infinite environment uses one ray for all vertices: for a normal of
    // (0, 0, 1) it reflects to (0, 0, 1), and an unturned environment gives the map's middle, u =
    // v = 0.5.
    const Frame &f = c.r->frame;
    vx_vector3 n = Normalised(VectorMul(n_model, f.normal_to_view));
    vx_vector3 i = c.surface->mapping_source == VXT_ENVIRONMENT_LOCAL ? Normalised(PointMul(p_model, f.to_view))
                                                                      : vx_vector3{0.0f, 0.0f, -1.0f};
    float k = 2.0f * Dot(n, i);
    vx_vector3 reflected{i.x - k * n.x, i.y - k * n.y, i.z - k * n.z};
    vx_vector3 e = Normalised(VectorMul(reflected, c.r->current.matrix.view_to_environment));
    *u = 0.5f + 0.5f * e.x;
    *v = 0.5f - 0.5f * e.y;
}

// ---- Arrays of vertices.

void Transform(Renderer *r, const vx_prepared_vertex *pv, vx_int32 n)
{
    // Fills clip coordinates and outcodes for all n vertices, before it is known which are used,
    // since the face tests need them. Reserve must have made room.
    const Frame &f = r->frame;
    Scratch &s = r->scratch;
    const float(*m)[4] = f.m.m;
    const float g = f.guard;
    float *cx = s.cx, *cy = s.cy, *cz = s.cz, *cw = s.cw;
    vx_uint32 *oc = s.outcode;
    for (vx_int32 i = 0; i < n; ++i) {
        const float px = pv[i].p.x, py = pv[i].p.y, pz = pv[i].p.z;
        const float x = px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0];
        const float y = px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1];
        const float z = px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2];
        const float w = px * m[0][3] + py * m[1][3] + pz * m[2][3] + m[3][3];
        cx[i] = x, cy[i] = y, cz[i] = z, cw[i] = w;
        const float gw = g * w;
        // Each comparison yields 0 or 1 and is shifted to its bit, without branches. With w = 1
        // and a guard of 25.6, x = 3 sets just the high x bit, while x = 30 sets the guard's bit
        // as well.
        oc[i] = static_cast<vx_uint32>(x < -w) | static_cast<vx_uint32>(x >= w) << 1 |
                static_cast<vx_uint32>(y < -w) << 2 | static_cast<vx_uint32>(y >= w) << 3 |
                static_cast<vx_uint32>(z >= w || w <= kNearW) << 4 | static_cast<vx_uint32>(z < -w) << 5 |
                static_cast<vx_uint32>(x < -gw) << 6 | static_cast<vx_uint32>(x > gw) << 7 |
                static_cast<vx_uint32>(y < -gw) << 8 | static_cast<vx_uint32>(y > gw) << 9;
    }
    // User planes are tested in clip space, where the sum of products is negative outside. They go
    // in a second pass so that models without such planes pay nothing.
    for (vx_int32 k = 0; k < f.nplanes; ++k) {
        const vx_vector4 p = f.plane[k];
        const vx_uint32 bit = kOutPlane0 << k;
        for (vx_int32 i = 0; i < n; ++i)
            if (cx[i] * p.x + cy[i] * p.y + cz[i] * p.z + cw[i] * p.w < 0.0f)
                oc[i] |= bit;
    }
}

// Needs w above zero: callers pass only vertices within the hither plane or already clipped to it.
// On a width of 640, x = -w lands at 0.5, x = 0 at 320.5 and x = w at 640.5; y is turned over.
inline void Project(const Frame &f, float x, float y, float z, float w, vx_prim_vertex *o)
{
    const float q = 1.0f / w;
    o->x = x * q * f.half_w + (f.half_w + 0.5f);
    o->y = -y * q * f.half_h + (f.half_h + 0.5f);
    // z = w at the hither plane becomes -32767 and z = -w at the yon plane becomes 32767, so
    // nearer means smaller.
    o->z = -32767.0f * z * q;
    o->q = q;
}

// Both ends are tested for each vertex, without else, because the first one may have to set
// minimum and maximum together.
inline void Accumulate(BoundsPart &b, const vx_prim_vertex &v)
{
    if (v.x < b.min.x)
        b.min.x = v.x;
    if (v.x > b.max.x)
        b.max.x = v.x;
    if (v.y < b.min.y)
        b.min.y = v.y;
    if (v.y > b.max.y)
        b.max.y = v.y;
}

// Colours and map coordinates of the vertices some primitive uses, and the
// projection of those that need no clipping. Back copies sit n further on.
void Attributes(Ctx &c, vx_int32 n, vx_uint32 clip_bits)
{
    // Runs after the faces have marked s.used and before anything is emitted. Bit 1 asks for the
    // front copy at i, bit 2 for the back copy at i + n; a vertex shared by front and back faces
    // gets both.
    Renderer *r = c.r;
    const Frame &f = r->frame;
    Scratch &s = r->scratch;
    const vx_prepared_group &g = *c.g;
    const vx_matrix23 &mm = c.surface->map_matrix;
    // Most of the work below can skip the map matrix when it changes nothing, so that is decided
    // once for the group.
    const bool identity_map = mm.m[0][0] == 1.0f && mm.m[0][1] == 0.0f && mm.m[1][0] == 0.0f &&
                              mm.m[1][1] == 1.0f && mm.m[2][0] == 0.0f && mm.m[2][1] == 0.0f;
    BoundsPart &bounds = r->current.bounds;
    for (vx_int32 i = 0; i < n; ++i) {
        const vx_uint8 used = s.used[i];
        if (!used)
            continue;
        const vx_prepared_vertex &pv = g.vertices[i];
        const vx_uint32 packed = g.vertex_colours ? g.vertex_colours[i] : 0xFFFFFF;
        float rgb[3];
        if (used & 1) {
            ShadePoint(c, pv.p, pv.n, packed, rgb);
            s.cr[i] = rgb[0], s.cg[i] = rgb[1], s.cb[i] = rgb[2];
        }
        if (used & 2) {
            // The back copy is the same point lit with its normal reversed.
            ShadePoint(c, pv.p, {-pv.n.x, -pv.n.y, -pv.n.z}, packed, rgb);
            s.cr[i + n] = rgb[0], s.cg[i + n] = rgb[1], s.cb[i + n] = rgb[2];
        }
        float u = 0.0f, v = 0.0f;
        if (c.textured) {
            if (c.environment) {
                EnvironmentMap(c, pv.p, pv.n, &u, &v);
            } else {
                u = pv.map.x, v = pv.map.y;
            }
            if (!identity_map) {
                // u2 holds the new u because the next line still needs the old one.
                float u2 = u * mm.m[0][0] + v * mm.m[1][0] + mm.m[2][0];
                v = u * mm.m[0][1] + v * mm.m[1][1] + mm.m[2][1];
                u = u2;
            }
        }
        // Kept undivided by w, since the clipper interpolates them in clip space.
        s.u[i] = u, s.v[i] = v;
        // Such a vertex may have no valid projection. Its output slot keeps old data, but no index
        // refers to it: primitives that touch it are clipped or left out. Its colours and map
        // coordinates above are still needed by ClipSource.
        if (s.outcode[i] & (clip_bits | c.drop_bits))
            continue;
        for (int side = 0; side < 2; ++side) {
            if (!(used & (1 << side)))
                continue;
            const vx_int32 k = i + side * n;
            vx_prim_vertex &o = s.out[k];
            Project(f, s.cx[i], s.cy[i], s.cz[i], s.cw[i], &o);
            // Map coordinates divided by w vary linearly across the screen, as q does, which makes
            // perspective-correct texturing possible.
            o.u = u * o.q, o.v = v * o.q;
            o.r = s.cr[k], o.g = s.cg[k], o.b = s.cb[k], o.a = 1.0f;
            if (c.bounds)
                Accumulate(bounds, o);
        }
    }
}

// ---- Clipping in clip space, with everything interpolated linearly.
//
// Neighbours share the vertices a shared edge is clipped to, bit for bit,
// or pixels along it are drawn twice or not at all: the new vertex is
// always made from the edge's inside end towards its outside end, whichever
// way round the polygon walks it, and a vertex is only ever outside a plane
// its edge's ends are outside of (rounding cannot put a point between two
// inside ends outside, where only one of the neighbours clips against it).

struct ClipVertex {
    // Crossing walks these nine floats as an array starting at x, so they must stay together and
    // in front of outside; adding one means changing its loop count.
    float x, y, z, w, u, v, r, g, b;
    vx_uint32 outside; // the planes (outcode bits) it may lie outside of
};

inline float PlaneDistance(const Frame &f, int plane, const ClipVertex &v)
{
    // Zero or more is inside for each plane. The numbering must match PlaneBit: 0 hither, 1 yon, 2
    // to 5 guard, 6 onwards user planes.
    switch (plane) {
    case 0: return v.w - v.z - kNearW; // hither: z < w (and w above 0)
    case 1: return v.z + v.w;          // yon: z >= -w
    case 2: return v.x + f.guard * v.w;
    case 3: return f.guard * v.w - v.x;
    case 4: return v.y + f.guard * v.w;
    case 5: return f.guard * v.w - v.y;
    default: {
        const vx_vector4 &p = f.plane[plane - 6];
        return v.x * p.x + v.y * p.y + v.z * p.z + v.w * p.w;
    }
    }
}

inline vx_uint32 PlaneBit(int plane)
{
    // Plane 3 gives 0x40 << 1 = 0x80, the guard's high x bit; plane 7 gives 0x800, the second user
    // plane.
    return plane == 0 ? kOutNear : plane == 1 ? kOutFar : plane < 6 ? (0x40u << (plane - 2)) : kOutPlane0 << (plane - 6);
}

inline float Distance(const Frame &f, int plane, vx_uint32 bit, const ClipVertex &v)
{
    // A negative distance counts only if the vertex is marked as possibly outside this plane;
    // otherwise it is taken as rounding and becomes 0, that is, inside.
    const float d = PlaneDistance(f, plane, v);
    return (v.outside & bit) || d >= 0.0f ? d : 0.0f;
}

// The point where the edge from inside (distance din >= 0) to outside
// (dout < 0) meets the plane.
ClipVertex Crossing(const ClipVertex &in, const ClipVertex &out, float din, float dout, vx_uint32 bit)
{
    // With din = 3 and dout = -1, t is 0.75, three quarters of the way out. The signs required of
    // the distances keep the divisor above zero.
    const float t = din / (din - dout);
    ClipVertex o;
    const float *pa = &in.x, *pb = &out.x;
    float *po = &o.x;
    for (int i = 0; i < 9; ++i)
        po[i] = pa[i] + (pb[i] - pa[i]) * t;
    // The new vertex may be outside whatever either end was outside of, except this plane, on
    // which it lies.
    o.outside = (in.outside | out.outside) & ~bit;
    return o;
}

constexpr int kClipMax = 3 + kClipPlanesMax + 1; // each plane adds at most one vertex

// Clips a polygon (or, with closed false, a line) against the planes of
// bits; returns the vertex count left.
int ClipPolygon(const Frame &f, ClipVertex *poly, int n, vx_uint32 bits, bool closed)
{
    // The polygon passes back and forth between the caller's array and tmp, one plane at a time,
    // so poly must have room for kClipMax vertices and not just the n passed in.
    ClipVertex tmp[kClipMax];
    ClipVertex *in = poly, *out = tmp;
    for (int plane = 0; plane < 6 + f.nplanes && n > 0; ++plane) {
        const vx_uint32 bit = PlaneBit(plane);
        if (!(bits & bit))
            continue;
        int m = 0;
        if (!closed) {
            const float da = Distance(f, plane, bit, in[0]), db = Distance(f, plane, bit, in[1]);
            // A line wholly outside one plane is gone; otherwise it keeps two ends, each replaced
            // by the crossing if it was outside.
            if (da < 0.0f && db < 0.0f)
                return 0;
            out[0] = da < 0.0f ? Crossing(in[1], in[0], db, da, bit) : in[0];
            out[1] = db < 0.0f ? Crossing(in[0], in[1], da, db, bit) : in[1];
            m = 2;
        } else {
            for (int i = 0; i < n; ++i) {
                const ClipVertex &a = in[i], &b = in[i + 1 < n ? i + 1 : 0];
                const float da = Distance(f, plane, bit, a), db = Distance(f, plane, bit, b);
                // Inside corners are kept and a crossing is added wherever an edge changes sides.
                // A triangle with one corner outside becomes four vertices; with two outside it
                // stays at three.
                if (da >= 0.0f)
                    out[m++] = a;
                if (da >= 0.0f && db < 0.0f)
                    out[m++] = Crossing(a, b, da, db, bit);
                else if (da < 0.0f && db >= 0.0f)
                    out[m++] = Crossing(b, a, db, da, bit);
            }
        }
        n = m;
        ClipVertex *t = in;
        in = out;
        out = t;
    }
    // After an odd number of planes the result sits in tmp and has to be copied back before tmp
    // goes out of scope.
    if (in != poly)
        std::memcpy(poly, in, sizeof(ClipVertex) * n);
    return n;
}

bool ClipReserve(Renderer *r, ClipOut &co, vx_int32 more)
{
    // more is the polygon's vertex count; its fan needs fewer than three times as many indices.
    // Colours need no test of their own, as there is one per three indices.
    if (co.nv + more <= co.capacity && co.ni + 3 * more <= 3 * co.capacity)
        return true;
    // Rare: only primitives crossing the hither, yon, guard or user planes
    // come here, so growing is a one-time cost.
    vx_int32 n = (co.capacity + more) * 2;
    // The new blocks are allocated before the old are touched, so a failure leaves the list intact
    // and only the current primitive is lost. From empty, a request for 4 gives 8 vertices, 24
    // indices and 8 colours.
    auto *v = static_cast<vx_prim_vertex *>(vx.VxResAllocate(r, sizeof(vx_prim_vertex) * n, VX_RES_OBJECT_DATA));
    auto *idx = static_cast<vx_uint32 *>(vx.VxResAllocate(r, sizeof(vx_uint32) * 3 * n, VX_RES_OBJECT_DATA));
    auto *col = static_cast<vx_prim_colour *>(vx.VxResAllocate(r, sizeof(vx_prim_colour) * n, VX_RES_OBJECT_DATA));
    if (!v || !idx || !col) {
        for (void *p : {static_cast<void *>(v), static_cast<void *>(idx), static_cast<void *>(col)})
            if (p)
                vx.VxResFree(p);
        return false;
    }
    if (co.v) {
        std::memcpy(v, co.v, sizeof(vx_prim_vertex) * co.nv);
        std::memcpy(idx, co.indices, sizeof(vx_uint32) * co.ni);
        std::memcpy(col, co.colours, sizeof(vx_prim_colour) * co.np);
        vx.VxResFree(co.v);
        vx.VxResFree(co.indices);
        vx.VxResFree(co.colours);
    }
    co.v = v, co.indices = idx, co.colours = col, co.capacity = n;
    return true;
}

// Position and map coordinates are shared by both sides, but the colour index may point to the
// back copy, n further on. The outcode becomes the set of planes the vertex may be outside of.
ClipVertex ClipSource(const Renderer *r, vx_int32 i, vx_int32 colour_index)
{
    const Scratch &s = r->scratch;
    return {s.cx[i], s.cy[i], s.cz[i], s.cw[i], s.u[i], s.v[i], s.cr[colour_index], s.cg[colour_index],
            s.cb[colour_index], s.outcode[i]};
}

// The vertex a clipped polygon is fanned from. Two of its points cut a hair
// apart can make it concave once the primitive library snaps them to 1/16
// pixel, and a fan from the wrong vertex then lays a turned-round sliver
// and its neighbour over the edge the polygon shares with the next face:
// pixels drawn twice. From a vertex whose triangles all keep the polygon's
// winding after the snap, the fan covers the snapped polygon exactly. (A
// polygon the snap twists, a cut point moved across one of its edges, has
// no such vertex: its overlap is still drawn twice.)
int FanPivot(const vx_prim_vertex *v, int n)
{
    // A triangle's fan is the triangle itself, so any vertex will do.
    if (n <= 3)
        return 0;
    int64_t x[kClipMax], y[kClipMax], area = 0;
    for (int i = 0; i < n; ++i) {
        // Rounds to sixteenths of a pixel: 10.03 becomes 160, that is 10.0. Limited coordinates
        // reach 2^24 here, so their products need 64 bits.
        x[i] = std::lrint(std::clamp(v[i].x, -kSnapLimit, kSnapLimit) * 16.0f);
        y[i] = std::lrint(std::clamp(v[i].y, -kSnapLimit, kSnapLimit) * 16.0f);
    }
    // Twice the signed area of the snapped polygon; only its sign, the winding, is used.
    for (int i = 0; i < n; ++i)
        area += x[i] * y[(i + 1) % n] - x[(i + 1) % n] * y[i];
    for (int p = 0; p < n; ++p) {
        bool keeps = true;
        for (int j = 1; j + 1 < n && keeps; ++j) {
            const int b = (p + j) % n, c = (p + j + 1) % n;
            const int64_t cross = (x[b] - x[p]) * (y[c] - y[p]) - (x[c] - x[p]) * (y[b] - y[p]);
            // A triangle squashed flat by the snap covers nothing, so it does not rule a vertex
            // out.
            keeps = (cross >= 0) == (area >= 0) || cross == 0;
        }
        if (keeps)
            return p;
    }
    return 0;
}

// Clips a primitive of k vertices and appends it to co as a fan (or a line).
void ClipAppend(Ctx &c, ClipOut &co, const vx_int32 *vi, const vx_int32 *ci, int k, vx_uint32 bits,
                const vx_prim_colour *face)
{
    // vi gives positions and ci colours, which differ for back faces. On return co may own
    // different blocks than before, since making room can move them.
    Renderer *r = c.r;
    ClipVertex poly[kClipMax];
    for (int j = 0; j < k; ++j)
        poly[j] = ClipSource(r, vi[j], ci[j]);
    int n = ClipPolygon(r->frame, poly, k, bits, k == 3);
    // Nothing is appended when the primitive is clipped away or there is no memory for it; earlier
    // ones stay valid.
    if (n < (k == 3 ? 3 : 2) || !ClipReserve(r, co, n))
        return;
    const vx_int32 first = co.nv;
    for (int j = 0; j < n; ++j) {
        vx_prim_vertex &o = co.v[co.nv++];
        Project(r->frame, poly[j].x, poly[j].y, poly[j].z, poly[j].w, &o);
        o.u = poly[j].u * o.q, o.v = poly[j].v * o.q;
        o.r = poly[j].r, o.g = poly[j].g, o.b = poly[j].b, o.a = 1.0f;
        if (c.bounds)
            Accumulate(r->current.bounds, o);
    }
    if (k == 2) {
        co.indices[co.ni++] = first;
        co.indices[co.ni++] = first + 1;
        if (face)
            co.colours[co.np++] = *face;
        return;
    }
    const int pivot = FanPivot(co.v + first, n);
    // With n = 5 and pivot 2 the triangles are 2 3 4, 2 4 0 and 2 0 1, in the polygon's own
    // winding. The face's colour is repeated because colours are read one per triangle.
    for (int j = 1; j + 1 < n; ++j) {
        co.indices[co.ni++] = first + pivot;
        co.indices[co.ni++] = first + (pivot + j) % n;
        co.indices[co.ni++] = first + (pivot + j + 1) % n;
        if (face)
            co.colours[co.np++] = *face;
    }
}

// ---- Handing batches over.

void Emit(Ctx &c, const vx_prim_vertex *v, const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *colours,
          vx_token type)
{
    // count is in primitives, not indices. With rendering disabled nothing is handed over, but the
    // bounds were already gathered when the vertices were projected.
    if (count <= 0 || !c.draw)
        return;
    Renderer *r = c.r;
    const vx_prim_library_dispatch *ops = Prim(r);
    if (c.buckets) {
        const HiddenSurfacePart &h = r->current.hidden;
        // Without an order table or a heap to put the primitives in, the batch is left out.
        if (h.order_table == nullptr || h.heap == nullptr || h.order_table->table == nullptr)
            return;
        vx_prim_buckets b{h.order_table->table, h.order_table->size, h.order_table->type, h.order_table->min_z,
                          h.order_table->max_z};
        vx_prim_insert insert{reinterpret_cast<vx_prim_insert_cbfn *>(h.insert_function), h.insert_arg1,
                              h.insert_arg2, h.insert_arg3};
        // From here on the buckets may refer to stored buffers, so Keep holds freed ones until
        // ReleaseKept instead of freeing them at once.
        r->buckets_held = true;
        ops->bucketsInsert(r->prim, h.heap, &b, h.insert_function ? &insert : nullptr, c.compiled, type, v, indices,
                           count, colours);
        return;
    }
    // Defer copies the batch, so the scratch arrays can be reused straight away. If it has no
    // memory, the batch is drawn now. Only triangles are ever marked opaque; lines and points keep
    // their place in the order.
    if (Defer(r, c.compiled, v, indices, count, colours, type, c.opaque && type == VXT_TRIANGLE))
        return;
    if (type == VXT_TRIANGLE)
        ops->trianglesDraw(r->prim, c.compiled, v, indices, count, colours);
    else if (type == VXT_LINE)
        ops->linesDraw(r->prim, c.compiled, v, indices, count, colours);
    else
        ops->pointsDraw(r->prim, c.compiled, v, indices, count, colours);
}

// Front, back or dropped, by the cull type; back faces are -1.
inline int Facing(const Ctx &c, const vx_prepared_face &face)
{
    // With culling off the side is not worked out and all faces count as front.
    if (c.cull_type == VXT_NONE)
        return 1;
    const vx_vector4 &e = c.r->frame.eye;
    // The eye's distance from the face's plane. For the plane (0, 0, 1, 2) and an eye at z = 5 it
    // is 5 - 2 = 3, a front face. A face seen exactly edge on counts as back.
    float side = face.eqn.x * e.x + face.eqn.y * e.y + face.eqn.z * e.z - face.eqn.w * e.w;
    if (side > 0.0f)
        return 1;
    return c.cull_type == VXT_TWO_SIDED ? -1 : 0;
}

void FaceColour(const Ctx &c, const vx_prepared_face &face, vx_int32 fi, bool back, vx_prim_colour *out)
{
    // Lit at the first vertex with the face's own normal, turned round for a back face. Without
    // face colours white is passed, which matters only when the geometry supplies the colour.
    const vx_prepared_group &g = *c.g;
    vx_vector3 n{face.eqn.x, face.eqn.y, face.eqn.z};
    if (back && c.flip_back)
        n = {-n.x, -n.y, -n.z};
    float rgb[3];
    ShadePoint(c, g.vertices[face.vertices[0]].p, n, g.face_colours ? g.face_colours[fi] : 0xFFFFFF, rgb);
    *out = {rgb[0], rgb[1], rgb[2], 1.0f};
}

// Works in passes: transform all vertices, sort the faces into dropped, plain and to be clipped
// while marking the vertices they use, then shade just those vertices. The plain primitives are
// emitted as one batch and the clipped ones as a second. Shading has to wait for the marks, and
// clipping for the shaded colours.
void RenderGroup(Ctx &c)
{
    Renderer *r = c.r;
    Scratch &s = r->scratch;
    const vx_prepared_group &g = *c.g;
    const vx_int32 n = g.nvertices, nf = g.nfaces;
    if (n == 0 || !Reserve(r, n, nf, g.nedges))
        return;
    Transform(r, g.vertices, n);
    std::memset(s.used, 0, static_cast<size_t>(n));

    const vx_uint32 clip_bits = r->frame.clip_bits;
    const vx_uint32 drop = c.drop_bits;
    const vx_uint32 *oc = s.outcode;
    // Face colours apply to triangles alone; lines and points take vertex colours whatever the
    // smooth setting.
    const bool flat = !c.smooth && c.type == VXT_TRIANGLE;
    vx_int32 ni = 0, np = 0;

    // Faces needing clipping, as (face, side) pairs, at the end of indices.
    vx_int32 nclip = 0;
    // Two words an entry: for triangles the face number and the side, for lines both vertex
    // numbers packed in one word and the side.
    vx_uint32 *clip_list = s.clip_list;

    // A new stamp makes all edges undrawn without clearing the array. When the 16-bit counter
    // wraps to 0 the array is cleared, or edges stamped long ago could pass for drawn; counting
    // goes on from 1.
    if (c.type == VXT_LINE && ++s.stamp == 0) {
        std::memset(s.edge_stamp, 0, sizeof(vx_uint16) * s.edge_capacity);
        s.stamp = 1;
    }

    for (vx_int32 fi = 0; fi < nf; ++fi) {
        const vx_prepared_face &face = g.faces[fi];
        const vx_uint16 a = face.vertices[0], b = face.vertices[1], d = face.vertices[2];
        // A face that names a vertex beyond the group's count is skipped before its outcodes are
        // read.
        if (a >= n || b >= n || d >= n)
            continue;
        // A bit common to all three corners means the face lies wholly beyond one plane: codes
        // 0x2, 0x2 and 0xA share 0x2, so it is off the right. Any corner with a drop bit removes
        // the face where clipping is off.
        const vx_uint32 o_and = oc[a] & oc[b] & oc[d], o_or = oc[a] | oc[b] | oc[d];
        if (o_and || (o_or & drop))
            continue;
        const int facing = Facing(c, face);
        if (facing == 0)
            continue;
        // Back faces use separate colours only when their normals are to be turned; otherwise they
        // share the front copies.
        const bool back = facing < 0 && c.flip_back;
        const vx_uint8 bit = back ? 2 : 1;
        if (c.type == VXT_POINT) {
            // Marks are per vertex, so a corner shared by several faces is still drawn as a single
            // point.
            s.used[a] |= 1, s.used[b] |= 1, s.used[d] |= 1;
            continue;
        }
        if (c.type == VXT_LINE) {
            const vx_uint16 ends[4] = {a, b, d, a};
            for (int k = 0; k < 3; ++k) {
                const vx_uint16 e = face.edges[k];
                // Edge 0 is not drawn. The stamp lets an edge shared by two visible faces through
                // once, so it is not drawn twice.
                if (e == 0 || e >= s.edge_capacity || s.edge_stamp[e] == s.stamp)
                    continue;
                s.edge_stamp[e] = s.stamp;
                const vx_uint16 v0 = ends[k], v1 = ends[k + 1];
                // An edge is tested again by itself, since a face that crosses the screen can have
                // edges wholly outside it.
                if ((oc[v0] & oc[v1]) || ((oc[v0] | oc[v1]) & drop))
                    continue;
                s.used[v0] |= bit, s.used[v1] |= bit;
                const vx_uint32 off = back ? n : 0;
                if ((oc[v0] | oc[v1]) & clip_bits) {
                    // Vertex numbers fit in 16 bits: 5 and 7 pack to 0x00070005, and are taken
                    // apart again in the clipping loop.
                    clip_list[2 * nclip] = static_cast<vx_uint32>(v0) | static_cast<vx_uint32>(v1) << 16;
                    clip_list[2 * nclip + 1] = back;
                    ++nclip;
                } else {
                    s.indices[ni++] = v0 + off;
                    s.indices[ni++] = v1 + off;
                }
            }
            continue;
        }
        // Faces due for clipping mark their vertices too, because ClipSource reads the colours and
        // map coordinates that Attributes makes for marked ones.
        s.used[a] |= bit, s.used[b] |= bit, s.used[d] |= bit;
        if (o_or & clip_bits) {
            clip_list[2 * nclip] = static_cast<vx_uint32>(fi);
            clip_list[2 * nclip + 1] = back;
            ++nclip;
            continue;
        }
        const vx_uint32 off = back ? n : 0;
        s.indices[ni++] = a + off;
        s.indices[ni++] = b + off;
        s.indices[ni++] = d + off;
        // Written in step with the indices, so colour k belongs to triangle k; clipped faces get
        // theirs later.
        if (flat)
            FaceColour(c, face, fi, back, &s.face_colours[np++]);
    }

    Attributes(c, n, clip_bits);

    if (c.type == VXT_POINT) {
        // Points are never clipped: one outside a clip plane is dropped. Each marked vertex is
        // listed once.
        for (vx_int32 i = 0; i < n; ++i)
            if (s.used[i] && !(oc[i] & clip_bits))
                s.indices[ni++] = i;
        Emit(c, s.out, s.indices, ni, nullptr, VXT_POINT);
        return;
    }
    Emit(c, s.out, s.indices, c.type == VXT_LINE ? ni / 2 : ni / 3, flat ? s.face_colours : nullptr, c.type);

    if (nclip == 0)
        return;
    // Starts with the blocks left by earlier groups and with zero counts, so the room is reused
    // but the old contents are not.
    ClipOut co;
    co.v = r->scratch.clip_v;
    co.indices = r->scratch.clip_indices;
    co.colours = r->scratch.clip_colours;
    co.capacity = r->scratch.clip_capacity;
    for (vx_int32 k = 0; k < nclip; ++k) {
        const bool back = clip_list[2 * k + 1] != 0;
        const vx_int32 off = back ? n : 0;
        if (c.type == VXT_LINE) {
            const vx_uint32 pair = clip_list[2 * k];
            const vx_int32 vi[2] = {static_cast<vx_int32>(pair & 0xFFFF), static_cast<vx_int32>(pair >> 16)};
            const vx_int32 ci[2] = {vi[0] + off, vi[1] + off};
            // Only the planes some end is outside of are passed on, which saves testing the
            // others.
            ClipAppend(c, co, vi, ci, 2, (oc[vi[0]] | oc[vi[1]]) & clip_bits, nullptr);
            continue;
        }
        const vx_int32 fi = static_cast<vx_int32>(clip_list[2 * k]);
        const vx_prepared_face &face = g.faces[fi];
        const vx_int32 vi[3] = {face.vertices[0], face.vertices[1], face.vertices[2]};
        const vx_int32 ci[3] = {vi[0] + off, vi[1] + off, vi[2] + off};
        vx_prim_colour fc;
        if (flat)
            FaceColour(c, face, fi, back, &fc);
        ClipAppend(c, co, vi, ci, 3, (oc[vi[0]] | oc[vi[1]] | oc[vi[2]]) & clip_bits, flat ? &fc : nullptr);
    }
    // ClipAppend may have freed the old blocks and made larger ones; without storing these back
    // the scratch record would keep dangling pointers.
    r->scratch.clip_v = co.v;
    r->scratch.clip_indices = co.indices;
    r->scratch.clip_colours = co.colours;
    r->scratch.clip_capacity = co.capacity;
    Emit(c, co.v, co.indices, c.type == VXT_LINE ? co.ni / 2 : co.ni / 3, flat ? co.colours : nullptr, c.type);
}

// Any other kind of object, and null, gives null, which SetupGroup takes as no stored state.
StoredState *AsStoredState(vx_object *o)
{
    auto *s = reinterpret_cast<StoredState *>(o);
    return s && s->base.type == VXT_RENDERER_STATE_STORED ? s : nullptr;
}

// What a group draws with: its material's state, else the one the call
// gives, else the renderer's own; parts a stored state lacks are the
// renderer's.
bool SetupGroup(Ctx &c, Renderer *r, const vx_prepared_group &g, vx_object *state_object, vx_token type,
                bool on_screen)
{
    StoredState *st = AsStoredState(g.stored ? g.stored : state_object);
    const vx_uint32 mask = st ? st->mask : 0;
    State *prim_state = mask & SOFTREND_PART_PRIMITIVE ? &st->state : &r->current;
    // Clears what the previous group left, since the same Ctx is used for the whole model.
    c = {};
    c.r = r;
    c.g = &g;
    c.type = type;
    c.cull = mask & SOFTREND_PART_CULL ? &st->state.cull : &r->current.cull;
    c.surface = mask & SOFTREND_PART_SURFACE ? &st->state.surface : &r->current.surface;
    // Without a compiled state nothing can be drawn, so the group is left out and RenderModel goes
    // on to the next.
    c.compiled = PrimCompiled(r, prim_state);
    if (c.compiled == nullptr)
        return false;
    const PrimitivePart &p = prim_state->primitive;
    const SurfacePart &sf = *c.surface;
    const EnablePart &en = r->current.enable;
    Buffer *map = AsBuffer(p.colour_map);
    // The map must be one of this driver's stored buffers and hold a library texture; a table
    // buffer has none and counts as untextured.
    c.textured = map && map->texture;
    // Intensity form is used for an indexed target, or for an indexed map with index shading. The
    // base becomes white and the lights grey, so shading carries brightness only.
    c.intensity = r->target.colour->type == VX_PMT_INDEX_8 ||
                  (c.textured && map->source_type == VX_PMT_INDEX_8 && p.index_shade);
    c.smooth = p.smooth != 0;
    c.lit = sf.lighting && en.surface;
    c.prelit = sf.colour_source == VXT_GEOMETRY;
    c.environment = sf.mapping_source == VXT_ENVIRONMENT_INFINITE || sf.mapping_source == VXT_ENVIRONMENT_LOCAL;
    c.cull_type = en.cull ? c.cull->type : static_cast<vx_token>(VXT_NONE);
    // Turning normals matters only where they are lit, so unlit back faces avoid a second set of
    // colours.
    c.flip_back = c.cull_type == VXT_TWO_SIDED && c.lit && !sf.force_front;
    c.draw = en.render != 0;
    c.bounds = en.bounds != 0;
    c.buckets = r->current.hidden.type == VXT_BUCKET_SORT;
    // Lets DrawDeferred reorder the batch by depth, which keeps the picture the same only if the
    // depth test decides what shows. Blending done by screen door still counts as opaque.
    c.opaque = r->target.depth && !c.buckets && p.depth_test != VXT_ALWAYS && p.depth_write &&
               !(p.blend && !p.screen_door);
    // The exact opposite of the condition for clip bits in FrameSetup: one of the two always
    // covers the hither plane, so Project never sees a vertex beyond it.
    c.drop_bits = (on_screen || !en.clipping) ? static_cast<vx_uint32>(kOutNear) : 0u;
    if (c.intensity) {
        c.base_r = c.base_g = c.base_b = 1.0f;
    } else {
        Unpack(sf.colour, &c.base_r, &c.base_g, &c.base_b);
    }
    c.ka = sf.ka, c.kd = sf.kd, c.ks = sf.ks, c.power = sf.power;
    return true;
}

// ---- Formats.

void FormatFree(vx_object *) {} // part of the facility's record
// The format is not a block of its own, so the default, which asks the resource for its size,
// would not fit.
size_t FormatSpace(vx_object *) { return sizeof(Format); }

vx_error ModelRender(vx_object *, vx_object *renderer, void *data, vx_object *state, vx_token type)
{
    return RenderModel(reinterpret_cast<Renderer *>(renderer), static_cast<vx_prepared_model *>(data), state, type,
                       false);
}

vx_error ModelRenderOnScreen(vx_object *, vx_object *renderer, void *data, vx_object *state, vx_token type)
{
    return RenderModel(reinterpret_cast<Renderer *>(renderer), static_cast<vx_prepared_model *>(data), state, type,
                       true);
}

struct StoredGeometryDispatch {
    VX_GEOMETRY_STORED_DISPATCH_OPS(struct vx_object);
};
StoredGeometryDispatch stored_geometry_ops;

vx_tv_template_entry stored_geometry_entries[] = {
    {VXT_IDENTIFIER_CSTR, nullptr, offsetof(StoredGeometry, base.identifier), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY,
     0, 0},
    {VXT_SHARED_B, nullptr, offsetof(StoredGeometry, shared), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0},
};

vx_error StoredRender(vx_object *self, vx_object *renderer, vx_object *state, vx_token type)
{
    auto *sg = reinterpret_cast<StoredGeometry *>(self);
    return RenderModel(reinterpret_cast<Renderer *>(renderer), sg->model, state, type, false);
}

vx_error StoredRenderOnScreen(vx_object *self, vx_object *renderer, vx_object *state, vx_token type)
{
    auto *sg = reinterpret_cast<StoredGeometry *>(self);
    return RenderModel(reinterpret_cast<Renderer *>(renderer), sg->model, state, type, true);
}

// A copy of a prepared model keeps its layout: its pointers are moved to
// the copy's block.
vx_prepared_model *CopyPrepared(void *parent, const vx_prepared_model *m)
{
    // The copy takes m->size bytes, so the model and all its arrays must lie in that one block.
    auto *copy = static_cast<vx_prepared_model *>(vx.VxResAllocate(parent, m->size, VX_RES_OBJECT_DATA));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, m, m->size);
    const auto *from = reinterpret_cast<const char *>(m);
    auto *to = reinterpret_cast<char *>(copy);
    // Keeps each pointer's offset: with the model at 0x1000 and the copy at 0x5000, 0x1080 becomes
    // 0x5080. Null stays null. A group's stored state is not moved, because it is an object
    // outside the block.
    auto move = [&](auto *&p) {
        if (p)
            p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(to + (reinterpret_cast<const char *>(p) - from));
    };
    // Has to come first: until then copy->groups still points into the source, and the loop would
    // change the source's groups.
    move(copy->groups);
    for (vx_uint16 i = 0; i < copy->ngroups; ++i) {
        vx_prepared_group &g = copy->groups[i];
        move(g.faces);
        move(g.face_colours);
        move(g.face_user);
        move(g.vertices);
        move(g.vertex_colours);
        move(g.vertex_user);
    }
    return copy;
}

vx_error ModelStoredNew(vx_object *, vx_object *renderer, vx_object **pstored, void *data, vx_token,
                        vx_token_value *tv)
{
    auto *r = reinterpret_cast<Renderer *>(renderer);
    auto *m = static_cast<vx_prepared_model *>(data);
    // A size smaller than the header cannot describe a model that could be copied.
    if (r == nullptr || pstored == nullptr || m == nullptr || m->size < sizeof(vx_prepared_model))
        return VXE_FAIL;
    bool can_share = false;
    for (; tv && tv->t; ++tv)
        if (tv->t == VXT_CAN_SHARE_B)
            can_share = tv->v.b != 0;
    auto *sg = static_cast<StoredGeometry *>(NewObject(
        r, sizeof(StoredGeometry), &stored_geometry_ops, "stored geometry", VXT_GEOMETRY_STORED, r->base.device,
        stored_geometry_entries, static_cast<vx_int32>(sizeof stored_geometry_entries / sizeof stored_geometry_entries[0]),
        false));
    if (sg == nullptr)
        return VXE_NO_MEMORY;
    sg->renderer = r;
    sg->shared = can_share;
    // A shared model stays the application's and must outlive this object unchanged. A copy is
    // allocated under the object and goes when it is freed.
    sg->model = can_share ? m : CopyPrepared(sg, m);
    if (sg->model == nullptr) {
        vx.VxResFree(sg);
        return VXE_NO_MEMORY;
    }
    *pstored = reinterpret_cast<vx_object *>(sg);
    return VXE_OK;
}

vx_error BucketsRender(vx_object *, vx_object *renderer, void **buckets, vx_uint32 count)
{
    auto *r = reinterpret_cast<Renderer *>(renderer);
    if (r == nullptr || buckets == nullptr || count > 0xFFFF)
        return VXE_FAIL;
    if (!TargetReady(r))
        return VXE_FAIL;
    // Batches waiting in the deferred list were submitted earlier, so they are drawn before the
    // buckets.
    DrawDeferred(r);
    return Prim(r)->bucketsDraw(r->prim, buckets, static_cast<vx_int32>(count));
}

vx_error LightingRender(vx_object *, vx_object *renderer, void *data, vx_object *state, vx_token)
{
    return LightModel(reinterpret_cast<Renderer *>(renderer), static_cast<vx_prepared_model *>(data), state);
}

} // namespace

vx_geometry_format_dispatch model_format_ops, lighting_format_ops;
vx_bucket_format_dispatch buckets_format_ops;

void FormatFillTables()
{
    // The defaults go in first and free and space are then replaced, because formats sit inside
    // the facility and must not be freed alone.
    for (auto *t : {reinterpret_cast<vx_object_dispatch *>(&model_format_ops),
                    reinterpret_cast<vx_object_dispatch *>(&buckets_format_ops),
                    reinterpret_cast<vx_object_dispatch *>(&lighting_format_ops)}) {
        FillObjectOps(t);
        t->free = FormatFree;
        t->space = FormatSpace;
    }
    model_format_ops.render = ModelRender;
    model_format_ops.renderOnScreen = ModelRenderOnScreen;
    model_format_ops.storedNew = ModelStoredNew;
    buckets_format_ops.render = BucketsRender;
    lighting_format_ops.render = LightingRender;
    lighting_format_ops.renderOnScreen = LightingRender;
    FillObjectOps(reinterpret_cast<vx_object_dispatch *>(&stored_geometry_ops));
    stored_geometry_ops.render = StoredRender;
    stored_geometry_ops.renderOnScreen = StoredRenderOnScreen;
}

vx_error RenderModel(Renderer *r, vx_prepared_model *model, vx_object *state, vx_token type, bool on_screen)
{
    if (r == nullptr || model == nullptr)
        return VXE_FAIL;
    if (type != VXT_TRIANGLE && type != VXT_LINE && type != VXT_POINT)
        return VXE_UNSUPPORTED;
    // Comes before the groups because SetupGroup reads the target's colour map without testing it.
    if (!TargetReady(r))
        return VXE_FAIL;
    FrameSetup(r, on_screen);
    Ctx c;
    for (vx_uint16 i = 0; i < model->ngroups; ++i) {
        const vx_prepared_group &g = model->groups[i];
        // Groups without faces or without a usable state are passed over and the rest still drawn;
        // the call succeeds all the same.
        if (g.nfaces == 0 || !SetupGroup(c, r, g, state, type, on_screen))
            continue;
        RenderGroup(c);
    }
    return VXE_OK;
}

// Lights the vertices and writes the results into the model's own colour arrays; nothing is drawn
// and no target is needed. Groups without such an array have nowhere to put them and are skipped.
vx_error LightModel(Renderer *r, vx_prepared_model *model, vx_object *state)
{
    if (r == nullptr || model == nullptr)
        return VXE_FAIL;
    FrameSetup(r, false);
    for (vx_uint16 i = 0; i < model->ngroups; ++i) {
        vx_prepared_group &g = model->groups[i];
        if (g.vertex_colours == nullptr)
            continue;
        StoredState *st = AsStoredState(g.stored ? g.stored : state);
        const SurfacePart &sf = st && (st->mask & SOFTREND_PART_SURFACE) ? st->state.surface : r->current.surface;
        const PrimitivePart &p = st && (st->mask & SOFTREND_PART_PRIMITIVE) ? st->state.primitive
                                                                              : r->current.primitive;
        // Everything not set here is zero: not prelit, so the packed colour of 0 passed below is
        // ignored, and not in intensity form, so full colours result.
        Ctx c{};
        c.r = r;
        c.g = &g;
        c.surface = &sf;
        c.lit = true;
        Unpack(sf.colour, &c.base_r, &c.base_g, &c.base_b);
        c.ka = sf.ka, c.kd = sf.kd, c.ks = sf.ks, c.power = sf.power;
        for (vx_uint16 v = 0; v < g.nvertices; ++v) {
            float rgb[3];
            ShadePoint(c, g.vertices[v].p, g.vertices[v].n, 0, rgb);
            // Adding a half before truncating rounds to the nearest step: 0.5 becomes 128.
            auto byte = [](float x) { return static_cast<vx_uint32>(Clamp01(x) * 255.0f + 0.5f); };
            // The index picks the material's ramp at the intensity reached.
            float i = (rgb[0] + rgb[1] + rgb[2]) * (1.0f / 3.0f);
            float cr, cg, cb;
            Unpack(sf.colour, &cr, &cg, &cb);
            // Divides out the surface colour's own brightness. A surface of (1, 0.5, 0) has k = 2;
            // lit at half strength its mean is 0.25, so i * k = 0.5, and with index base 10 and
            // range 100 the index is 60. A black surface uses 1 to avoid dividing by zero.
            float k = (cr + cg + cb) > 0.0f ? 3.0f / (cr + cg + cb) : 1.0f;
            vx_int32 index = p.index_base + static_cast<vx_int32>(Clamp01(i * k) * p.index_range + 0.5f);
            // Held to one byte, as it is shifted into the top eight bits of the colour.
            index = index < 0 ? 0 : index > 255 ? 255 : index;
            g.vertex_colours[v] = static_cast<vx_uint32>(index) << 24 | byte(rgb[0]) << 16 | byte(rgb[1]) << 8 |
                                  byte(rgb[2]);
        }
    }
    return VXE_OK;
}

// Tests the box's eight corners with the same outcodes as Transform, less the guard, and changes
// no state.
vx_token BoundsTest(Renderer *r, const vx_bounds3 *b)
{
    const State &s = r->current;
    const float(*m)[4] = s.matrix.model_to_screen.m;
    vx_uint32 all = ~0u, any = 0;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 takes the maximum x, minimum y and maximum z.
        const float px = k & 4 ? b->max.x : b->min.x;
        const float py = k & 2 ? b->max.y : b->min.y;
        const float pz = k & 1 ? b->max.z : b->min.z;
        const float x = px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0];
        const float y = px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1];
        const float z = px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2];
        const float w = px * m[0][3] + py * m[1][3] + pz * m[2][3] + m[3][3];
        vx_uint32 oc = static_cast<vx_uint32>(x < -w) | static_cast<vx_uint32>(x >= w) << 1 |
                       static_cast<vx_uint32>(y < -w) << 2 | static_cast<vx_uint32>(y >= w) << 3 |
                       static_cast<vx_uint32>(z >= w || w <= kNearW) << 4 | static_cast<vx_uint32>(z < -w) << 5;
        int i = 0;
        for (const ClipPart &c : s.clip)
            if (c.type == VXT_PLANE) {
                if (x * c.plane.x + y * c.plane.y + z * c.plane.z + w * c.plane.w < 0.0f)
                    oc |= kOutPlane0 << i;
                // Counts planes and not slots, so each plane has a bit of its own.
                ++i;
            }
        all &= oc;
        any |= oc;
    }
    // A bit left in all means every corner is beyond the same plane, so nothing can show. Corners
    // outside different planes give only VXT_PARTIAL, even where the box happens to miss the view;
    // no bit anywhere means it is wholly inside.
    return all ? VXT_REJECT : any ? VXT_PARTIAL : VXT_ACCEPT;
}

} // namespace sr
