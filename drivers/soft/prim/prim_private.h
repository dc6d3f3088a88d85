// The primitive library's own records: what a compiled state, a converted
// map, a set-up triangle and the resolved target hold, and the span kernels'
// signatures. Shared by every file of the library.
#ifndef QUON_DRIVERS_SOFT_PRIM_PRIVATE_H
#define QUON_DRIVERS_SOFT_PRIM_PRIVATE_H

#include <cstddef>
#include <cstdint>

#include "../prim_api.h"

namespace vx::prim {

// The engine functions the library calls, bound when the image is loaded.
// (Qualified: in a C++ record the member would change what its name means.)
#define PRIM_SLOT(function) decltype(&::function) function
struct Imports {
    PRIM_SLOT(VxResAllocate);
    PRIM_SLOT(VxResFree);
    PRIM_SLOT(VxResSizeTotal);
    PRIM_SLOT(VxObjectListAllocate);
    PRIM_SLOT(VxTVTemplateAllocate);
    PRIM_SLOT(VxGetEnv);
    PRIM_SLOT(_M_vx_object_query);
    PRIM_SLOT(_M_vx_object_queryBuffer);
    PRIM_SLOT(_M_vx_object_queryMany);
    PRIM_SLOT(_M_vx_object_queryManySize);
    PRIM_SLOT(_M_vx_object_queryAll);
    PRIM_SLOT(_M_vx_object_queryAllSize);
    PRIM_SLOT(_M_vx_object_container_addFront);
    PRIM_SLOT(_M_vx_object_container_removeFront);
    PRIM_SLOT(_M_vx_object_container_remove);
    PRIM_SLOT(_M_vx_object_container_find);
    PRIM_SLOT(_M_vx_object_container_findMany);
    PRIM_SLOT(_M_vx_object_container_count);
    PRIM_SLOT(_M_vx_object_container_tokensMatchBegin);
    PRIM_SLOT(_M_vx_object_container_tokensMatch);
    PRIM_SLOT(_M_vx_object_container_tokensMatchEnd);
};
extern Imports engine;

// Output pixel formats, the first index of the kernel tables.
enum Out { kOutI8, kOut555, kOut565, kOut888, kOut8888, kOutCount };

// How a span reads its map.
enum Tex {
    kTexNone,
    kTexNearest,  // texels in the output's format (indices for 8-bit output)
    kTexBilinear, // texels in the output's format, four mixed
    kTexShade,    // indices lit through a shade table of the output's format
    kTexCount
};

// Both pictures of a converted map keep transparent texels as 0 and nudge
// opaque ones that would convert to 0, so "texel == 0" is the test.
struct Conversion {
    uint8_t *texels = nullptr; // h rows of w + 1 texels (the last repeats the first) of 1, 2 or 4 bytes,
                               // then 4 bytes of slack for wide loads
    uint32_t generation = 0;   // the map's generation it was made from; 0: none
    uint32_t palette[256];     // 8-bit output: the palette matched against
};

struct Texture {
    uint32_t magic;
    int32_t w, h;         // powers of two
    int32_t log2w, log2h;
    bool indexed;         // indices with a palette, else colours
    bool transparent;     // has transparent texels (index 0 always counts)
    uint32_t generation;  // raised by every update
    uint32_t palette[256];  // 0xAARRGGBB, alpha 0 or 255
    uint8_t *indices;     // indexed maps: w * h + slack
    uint32_t *argb;       // colour maps: w * h + slack, alpha 0 (transparent) or 255
    Conversion conv[kOutCount];
    // Indexed maps into true colour for states that ask for no transparent
    // texels: index 0 is its palette entry there, not the key.
    Conversion unkeyed[kOutCount];
};

struct Surface;
struct Tri;
struct Run {
    int32_t y, x0, x1; // pixels [x0, x1) of row y
};

// A kernel draws rows [ya, yb) of a triangle, or a list of runs (lines,
// points), into the surface with the triangle's compiled state.
using TriFn = void (*)(const Tri &t, const Surface &s, int ya, int yb);
using RunFn = void (*)(const Tri &t, const Surface &s, const Run *runs, int n);

struct KernelSet {
    const char *name;
    TriFn tri[kOutCount][kTexCount][2]; // [out][tex][smooth]
    RunFn run[kOutCount][kTexCount][2];
    TriFn fast[kOutCount][kTexCount][2]; // for the common state, into a target with depth; null untextured
    TriFn fast_dither[kOutCount][kTexCount][2]; // the same with dithered nearest texels; null unless nearest
};

extern const KernelSet kKernelsSse2;
extern const KernelSet kKernelsAvx2;

constexpr uint32_t kCompiledMagic = 0x50524d43; // "PRMC"

// What a vx_prim_compiled holds. No pointer into itself: the renderer
// copies it.
struct Compiled {
    uint32_t magic;
    int32_t out;
    int32_t tex;
    int32_t smooth;        // colour planes interpolated
    int32_t lit_value;     // colour is the lit value l, not r, g, b
    uint32_t flags;        // VX_PRIMF_* as they act (what does not apply is cleared)
    TriFn tri;
    TriFn tri_depth; // into a target with a depth buffer: tri, or its specialised form
    RunFn run;
    const KernelSet *kernels;

    const Texture *texture;
    uint32_t tex_generation;
    const uint8_t *texels;
    int32_t tex_log2w, tex_log2h;
    int32_t tex_transparent;   // test texel == 0
    int32_t u_lo, u_hi, u_mirror, v_lo, v_hi, v_mirror;
    int32_t dither;            // nearest texels from dithered coordinates
    int32_t subdivide_log2;

    const uint8_t *shade;      // row 0 of the table
    int32_t shade_stride, shade_rows;
    const uint8_t *blend;
    int32_t blend_stride;
    const uint8_t *fog_table;
    int32_t fog_stride, fog_rows;
    const uint8_t *door;       // null: the built-in pattern
    int32_t door_stride, door_w, door_h;

    float l_base, l_range;     // lit value = base + i * range
    int32_t opacity;           // 0 .. 255
    float fog_scale, fog_offset; // fog amount * 256 = w * scale + offset
    int32_t fog_r, fog_g, fog_b;
    int32_t const_r, const_g, const_b, const_l; // CONSTANT_COLOUR: factors 0 .. 256, or the index

    // A vertex's z .. a become plane values as value * mul + add - q * qsub,
    // its u and v divided by q first when affine.
    float value_mul[8], value_add[8], value_qsub[8];
    int32_t affine;

    uint32_t palette_sum;      // 8-bit output: which palette the map was matched to
    vx_prim_state state;       // compiled from, to compile again for another target
};
static_assert(sizeof(Compiled) <= sizeof(vx_prim_compiled), "the opaque record holds a compiled state");

// The target as the kernels use it.
struct Surface {
    uint8_t *colour;          // pixel (0, 0) of the buffer's own rectangle
    ptrdiff_t colour_stride;  // bytes, may be negative
    uint8_t *depth;           // 16-bit depths, or null
    ptrdiff_t depth_stride;
    int32_t x0, y0, x1, y1;   // clip
    int32_t out;
    int32_t width, height;
    const vx_pixelmap *palette;
};

// An attribute's plane: its value at the centre of pixel (px, py) is
// c + dy * (py - oy) + dx * (px - ox), computed in that order everywhere so
// every kernel and band gets the same float.
struct Plane {
    float c, dx, dy;
};

// The attributes, by their place in a triangle's plane arrays.
enum Attribute { kZ, kQ, kU, kV, kR, kG, kB, kA, kAttributes };

// A set-up triangle (or line or point): vertices in 1/16 pixel sorted by y,
// the rows it covers, and the attribute planes its state reads.
struct Tri {
    const Compiled *cs;
    int32_t X[3], Y[3];
    int32_t row0, rowm, row1; // rows [row0, row1); from rowm on the short side is edge 1-2
    int32_t long_left;        // edge 0-2 bounds the left side
    int32_t ox, oy;
    int32_t flat_r, flat_g, flat_b, flat_a; // flat factors 0 .. 256 (r: the lit value), alpha 0 .. 255
    const Run *runs; // a line's or point's pixels (queued ones only); null for a triangle
    int32_t nruns;
    alignas(32) float c[kAttributes]; // planes, side by side: a row's values are one vector step
    alignas(32) float dx[kAttributes];
    alignas(32) float dy[kAttributes];

    void Set(Attribute a, Plane p)
    {
        c[a] = p.c;
        dx[a] = p.dx;
        dy[a] = p.dy;
    }
};

// Setting up: false when the primitive draws nothing.
bool SetupTriangle(Tri *t, const Compiled &c, const vx_prim_vertex *v0, const vx_prim_vertex *v1,
                   const vx_prim_vertex *v2, const vx_prim_colour *face);
// The runs of a line or a point, held to the clip; their count (at most max).
int SetupLine(Tri *t, const Compiled &c, const Surface &s, const vx_prim_vertex *v0, const vx_prim_vertex *v1,
              const vx_prim_colour *face, Run *runs, int max);
int SetupPoint(Tri *t, const Compiled &c, const Surface &s, const vx_prim_vertex *v0, const vx_prim_colour *face,
               Run *runs);

// Out of a pixel type, or -1.
int OutOf(vx_uint8 pixel_type);

// Maps.
vx_error TextureNew(Texture **ptexture, vx_pixelmap *map, void *parent);
vx_error TextureUpdate(Texture *t, vx_pixelmap *map);
void TextureFree(Texture *t);
// The map in the output's format, made on first use; null without memory.
const uint8_t *TextureTexels(Texture *t, int out, const uint32_t palette[256], bool keyed);
// The palette 8-bit output matches maps to: the target's, else a grey ramp.
void TargetPalette(const vx_prim_target *target, uint32_t palette[256]);

vx_error Compile(Compiled *c, const vx_prim_state *state, const vx_prim_target *target, const KernelSet *kernels);

// Reading pixelmaps.
int BytesPerPixel(vx_uint8 type);
const uint8_t *PixelAddress(const vx_pixelmap *pm, int x, int y);
bool ReadableTable(const vx_pixelmap *pm, int min_width, vx_uint8 type);

void *Allocate(void *parent, size_t size);
void Free(void *block);

} // namespace vx::prim

#endif
