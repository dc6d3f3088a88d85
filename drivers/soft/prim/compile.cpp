// Compiling a primitive state: what of it applies to the target's pixel
// type, the map in that type's format, the tables reached, and the one
// kernel that draws it.
#include <climits>
#include <cstring>

#include "prim_private.h"

namespace vx::prim {
namespace {

// These flags mean nothing without a map. Compile clears them when no map is drawn, so later tests
// on them need not look at the map again.
constexpr uint32_t kTexturedOnly = VX_PRIMF_MODULATE | VX_PRIMF_DECAL | VX_PRIMF_PERSPECTIVE |
                                   VX_PRIMF_SUBDIVIDE | VX_PRIMF_BILINEAR | VX_PRIMF_ZTRANSPARENCY;

// Bounds and mirror switch for one axis of the map. Clamping a map 64 wide gives 0 to 63; other
// modes get the whole int range, so the bounds change nothing.
void Axis(int mode, int size, int32_t *lo, int32_t *hi, int32_t *mirror)
{
    *lo = INT_MIN;
    *hi = INT_MAX;
    *mirror = 0;
    if (mode == VX_PRIM_CLAMP) {
        *lo = 0;
        *hi = size - 1;
    } else if (mode == VX_PRIM_MIRROR) {
        *mirror = 1;
    }
}

// Widens a byte to 0..256 so that full strength multiplies as exactly one: 127 stays 127, 128
// becomes 129, 255 becomes 256. Callers shift the wanted channel into the low byte.
int32_t Factor(uint32_t byte)
{
    byte &= 255;
    return static_cast<int32_t>(byte + (byte >> 7)); // 255 is 256: full
}

// Nothing is copied: the compiled state points into the caller's table, whose pixels must outlive
// it.
const uint8_t *Table(const vx_pixelmap *pm, int32_t *stride, int32_t *rows)
{
    *stride = pm->row_bytes;
    *rows = pm->height;
    return PixelAddress(pm, 0, 0);
}

// How setup turns a vertex's attributes into plane values.
void ValueScales(Compiled *c)
{
    float *mul = c->value_mul, *add = c->value_add, *qsub = c->value_qsub;
    for (int i = 0; i < 8; i++) {
        mul[i] = 1.0f;
        add[i] = qsub[i] = 0.0f;
    }
    // Map positions carry 8 bits of fraction: across a map 64 wide the coordinate 1.0 becomes
    // 16384, and 128 is half a texel.
    if (c->tex != kTexNone) {
        mul[kU] = static_cast<float>(c->texture->w) * 256.0f;
        mul[kV] = static_cast<float>(c->texture->h) * 256.0f;
        // Filtered maps are read from the texel centres: half a texel back.
        const float half = c->tex == kTexBilinear ? 128.0f : 0.0f;
        c->affine = !(c->flags & VX_PRIMF_PERSPECTIVE);
        if (c->affine)
            add[kU] = add[kV] = -half;
        else
            qsub[kU] = qsub[kV] = half;
    } else {
        mul[kU] = mul[kV] = 0.0f;
    }
    // Colours carry their rounding: kernels truncate.
    if (c->lit_value) {
        // The red value carries the light index. With a base of 32 and a range of 63, a red of 1.0
        // gives 95.5, which truncates to 95.
        mul[kR] = c->l_range;
        add[kR] = c->l_base + 0.5f;
    } else {
        mul[kR] = mul[kG] = mul[kB] = 256.0f;
        add[kR] = add[kG] = add[kB] = 0.5f;
    }
    mul[kA] = static_cast<float>(c->opacity);
    add[kA] = 0.5f;
}

} // namespace

// Fails with *c untouched when the target cannot be drawn to. VXE_NO_MEMORY still leaves a
// complete state that draws without its map, which Usable relies on. The order matters: the map is
// settled first, then the flags that depend on it, and last the kernel chosen by both.
vx_error Compile(Compiled *c, const vx_prim_state *state, const vx_prim_target *target, const KernelSet *kernels)
{
    if (state == nullptr || target == nullptr || target->colour == nullptr)
        return VXE_FAIL;
    const int out = OutOf(target->colour->type);
    if (out < 0)
        return VXE_FAIL;
    const vx_prim_state st = *state; // the caller may compile a state over its own copy
    std::memset(c, 0, sizeof *c);
    c->magic = kCompiledMagic;
    c->out = out;
    c->kernels = kernels;
    c->state = st;
    uint32_t fl = st.flags;
    vx_error result = VXE_OK;

    // An order-sensitive sum of the target's palette. FrameBegin forms the same sum and Usable
    // compares the two, so both formulas must change together.
    uint32_t palette[256];
    TargetPalette(target, palette);
    for (uint32_t p : palette)
        c->palette_sum = c->palette_sum * 31 + p;

    int tex = kTexNone;
    Texture *t = reinterpret_cast<Texture *>(st.texture);
    if (t) {
        const vx_uint8 shade_type = out == kOutI8 ? vx_uint8{VX_PMT_INDEX_8} : target->colour->type;
        // The shade table is looked up by texel index, so it needs an indexed target or an indexed
        // map.
        const bool shaded = (out == kOutI8 || t->indexed) && ReadableTable(st.index_shade, 256, shade_type);
        const uint8_t *texels;
        const bool keyed = t->transparent && (fl & (VX_PRIMF_ZTRANSPARENCY | VX_PRIMF_DECAL));
        // Indices cannot be averaged like colours, so a request for filtering becomes dithering
        // here.
        if (out == kOutI8 || shaded) {
            texels = TextureTexels(t, kOutI8, palette, keyed);
            tex = shaded ? kTexShade : kTexNearest;
            c->dither = (fl & VX_PRIMF_BILINEAR) != 0;
        } else {
            texels = TextureTexels(t, out, palette, keyed);
            // Mixed texels would blur the key colour into what is drawn.
            tex = (fl & VX_PRIMF_BILINEAR) && !keyed ? kTexBilinear : kTexNearest;
        }
        if (texels == nullptr) {
            result = VXE_NO_MEMORY;
            tex = kTexNone;
        } else {
            c->texture = t;
            // Usable compiles again once the texture's generation differs from this one.
            c->tex_generation = t->generation;
            c->texels = texels;
            c->tex_log2w = t->log2w;
            c->tex_log2h = t->log2h;
            c->tex_transparent = t->transparent;
            Axis(st.wrap_u, t->w, &c->u_lo, &c->u_hi, &c->u_mirror);
            Axis(st.wrap_v, t->h, &c->v_lo, &c->v_hi, &c->v_mirror);
            if (tex == kTexShade)
                c->shade = Table(st.index_shade, &c->shade_stride, &c->shade_rows);
        }
    }
    if (tex == kTexNone)
        fl &= ~kTexturedOnly;
    if (!(fl & VX_PRIMF_PERSPECTIVE))
        fl &= ~VX_PRIMF_SUBDIVIDE;
    if (fl & VX_PRIMF_SUBDIVIDE) {
        // Zero asks for 16 pixels, other steps are held to 4..64, and the loop rounds down to a
        // power of two: 20 gives a log2 of 4, a step of 16.
        const int step = st.subdivide ? (st.subdivide < 4 ? 4 : st.subdivide > 64 ? 64 : st.subdivide) : 16;
        while ((2 << c->subdivide_log2) <= step)
            c->subdivide_log2++;
    }
    c->tex = tex;
    c->lit_value = out == kOutI8 || tex == kTexShade;
    c->l_base = static_cast<float>(st.index_base);
    c->l_range = static_cast<float>(st.index_range);
    c->opacity = st.opacity;
    c->const_r = Factor(st.colour >> 16);
    c->const_g = Factor(st.colour >> 8);
    c->const_b = Factor(st.colour);
    c->const_l = static_cast<int32_t>(st.colour & 255);

    if (!(fl & VX_PRIMF_BLEND))
        fl &= ~VX_PRIMF_SCREEN_DOOR;
    // Mixing two indices takes a table of 256 by 256, one row or column for each value of either.
    if ((fl & VX_PRIMF_BLEND) && !(fl & VX_PRIMF_SCREEN_DOOR) && out == kOutI8) {
        if (ReadableTable(st.index_blend, 256, VX_PMT_INDEX_8) && st.index_blend->height >= 256) {
            int32_t rows;
            c->blend = Table(st.index_blend, &c->blend_stride, &rows);
        } else {
            fl |= VX_PRIMF_SCREEN_DOOR; // indices cannot be mixed without a table
        }
    }
    if (fl & VX_PRIMF_SCREEN_DOOR) {
        const vx_pixelmap *door = st.screen_door;
        if (door && (ReadableTable(door, 1, VX_PMT_INDEX_8) || ReadableTable(door, 1, VX_PMT_ALPHA_8))) {
            int32_t rows;
            c->door = Table(door, &c->door_stride, &rows);
            c->door_w = door->width;
            c->door_h = door->height;
        }
    }

    if (fl & VX_PRIMF_FOG) {
        float range = st.fog_max - st.fog_min;
        // Written so that a NaN range is caught as well as an empty or reversed one. With fog from
        // 10 to 110 the scale is 2.56 and the offset -25.1, so a depth of 60 gives 128.5: half fog
        // once truncated.
        if (!(range > 1e-6f))
            range = 1e-6f;
        c->fog_scale = 256.0f / range;
        c->fog_offset = -st.fog_min * c->fog_scale + 0.5f;
        c->fog_r = static_cast<int32_t>(st.fog_colour >> 16 & 255);
        c->fog_g = static_cast<int32_t>(st.fog_colour >> 8 & 255);
        c->fog_b = static_cast<int32_t>(st.fog_colour & 255);
        if (out == kOutI8) {
            if (ReadableTable(st.index_fog, 256, VX_PMT_INDEX_8))
                c->fog_table = Table(st.index_fog, &c->fog_stride, &c->fog_rows);
            else
                fl &= ~VX_PRIMF_FOG;
        }
    }

    // A map drawn without modulation or decal does not read the vertex colours, so the flat kernel
    // serves even when smooth shading is asked for.
    const bool colour_read = tex == kTexNone || (fl & (VX_PRIMF_MODULATE | VX_PRIMF_DECAL));
    c->smooth = (fl & VX_PRIMF_SMOOTH) && !(fl & VX_PRIMF_CONSTANT_COLOUR) && colour_read;
    c->flags = fl;
    ValueScales(c);
    c->tri = c->tri_depth = kernels->tri[out][tex][c->smooth];
    constexpr uint32_t kCommon = VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE | VX_PRIMF_PERSPECTIVE;
    constexpr uint32_t kOther = VX_PRIMF_SUBDIVIDE | VX_PRIMF_FOG | VX_PRIMF_BLEND | VX_PRIMF_SCREEN_DOOR |
                                VX_PRIMF_DECAL | VX_PRIMF_ZTRANSPARENCY;
    // The fast kernels cover just the commonest state: depth tested and written, perspective, both
    // axes wrapping, none of the extras. They go in tri_depth alone, as tri also serves surfaces
    // with no depth buffer.
    if (tex != kTexNone && (fl & kCommon) == kCommon && !(fl & kOther) && st.wrap_u == VX_PRIM_WRAP &&
        st.wrap_v == VX_PRIM_WRAP)
        c->tri_depth = (c->dither ? kernels->fast_dither : kernels->fast)[out][tex][c->smooth];
    c->run = kernels->run[out][tex][c->smooth];
    return result;
}

} // namespace vx::prim
