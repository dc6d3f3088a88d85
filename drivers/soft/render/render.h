// The software renderer's private records: objects, the renderer's state
// parts, stored states and buffers, and the geometry pipeline's scratch.
#ifndef QUON_DRIVERS_SOFT_RENDER_RENDER_H
#define QUON_DRIVERS_SOFT_RENDER_RENDER_H

#include <cstddef>
#include <type_traits>

#include <vexa/driver.h>
#include <vexa/matrix.h>
#include <vexa/model.h>
#include <vexa/order_table.h>
#include <vexa/pixelmap.h>

#include "../../common/drv_imports.h"
#include "../prim_api.h"
#include "softrend.h"

namespace sr {

// Every engine function the image calls, bound when the engine loads it.
struct Imports {
    DRV_OBJECT_FUNCTIONS(DRV_CORE_SLOT)
    VX_DRV1_SLOT(VxTokenValueSet);
    VX_DRV1_SLOT(VxTokenValueSetMany);
    VX_DRV1_SLOT(VxTokenValueQuery);
    VX_DRV1_SLOT(VxTokenValueQueryMany);
    VX_DRV1_SLOT(VxPrimitiveLibraryFind);
    VX_DRV1_SLOT(VxWarning);
    VX_DRV1_SLOT(VxResAdd);
};
extern Imports vx;

// The head of every object the image makes.
struct Object {
    const void *dispatch;
    const char *identifier;
    vx_token type;
    Object *device;
    vx_tv_template *tpl;
    vx_object_list *list; // containers only
};

// ---- State parts. Booleans are 32-bit words: the token-value conversions
// store them so.

struct CullPart {
    vx_token type; // ONE_SIDED, TWO_SIDED, NONE
};

struct SurfacePart {
    vx_uint32 colour; // 0xRRGGBB
    float opacity, ka, kd, ks, power;
    vx_uint32 lighting, force_front;
    vx_token colour_source;  // SURFACE, GEOMETRY
    vx_token mapping_source; // GEOMETRY_MAP, ENVIRONMENT_INFINITE, ENVIRONMENT_LOCAL
    vx_matrix23 map_matrix;
};

struct PrimitivePart {
    vx_uint32 colour;
    float opacity;
    vx_uint32 modulate, blend, smooth, ztransparency, decal, dither_map, dither_colour;
    vx_uint32 depth_write;
    vx_token depth_test;  // LESS, ALWAYS
    vx_token perspective; // NONE, DEFAULT (PERSPECTIVE_B), SUBDIVIDE
    vx_int32 subdivide_tolerance;
    vx_int32 index_base, index_range;
    vx_token antialiasing, map_antialiasing, map_interpolation, mip_interpolation;
    vx_token width_limit, height_limit; // WRAP, CLAMP, MIRROR
    vx_token fog;                       // NONE, LINEAR
    float fog_min, fog_max;
    vx_uint32 fog_colour;
    vx_object *colour_map, *index_shade, *index_blend, *index_fog, *screen_door; // stored buffers
};

struct MatrixPart {
    vx_matrix34 model_to_view;
    vx_token model_to_view_hint; // NONE, LENGTH_PRESERVING
    vx_matrix4 view_to_screen;
    vx_token view_to_screen_hint; // PERSPECTIVE, PARALLEL
    vx_matrix34 view_to_environment;
    vx_token view_to_environment_hint; // NONE, DONT_CARE
    float hither, yon;
    vx_matrix4 model_to_screen; // kept in step with the two matrices it is made of
};

struct EnablePart {
    vx_uint32 cull, transform, surface, clipping, bounds, render;
};

struct LightPart {
    vx_token type;  // NONE, POINT, DIRECT, SPOT
    vx_token space; // MODEL, VIEW
    vx_uint32 colour;
    float atten_c, atten_l, atten_q;
    vx_vector3 position, direction;
    float spot_outer, spot_inner; // cosines
};

struct ClipPart {
    vx_token type; // NONE, PLANE
    vx_vector4 plane;
};

struct BoundsPart {
    vx_vector2 min, max; // pixels; max below min when nothing was drawn
};

struct HiddenSurfacePart {
    vx_token type; // NONE, BUCKET_SORT
    vx_order_table *order_table;
    vx_prim_heap *heap;
    void *insert_function;
    void *insert_arg1, *insert_arg2, *insert_arg3;
};

struct OutputPart {
    vx_pixelmap *colour, *depth;
};

// The primitive library's form of the PRIMITIVE part, for one kind of
// target; travels with the part it was made from.
struct PrimCache {
    vx_prim_compiled compiled;
    const vx_pixelmap *palette;
    vx_uint32 key; // 0: not compiled
};

struct State {
    CullPart cull;
    SurfacePart surface;
    PrimitivePart primitive;
    MatrixPart matrix;
    EnablePart enable;
    LightPart light[SOFTREND_LIGHTS];
    ClipPart clip[SOFTREND_CLIP_PLANES];
    BoundsPart bounds;
    HiddenSurfacePart hidden;
    OutputPart output;
    PrimCache prim;
};

void StateDefault(State *s, vx_uint32 mask);
void StateCopy(State *dst, const State *src, vx_uint32 mask);

struct Renderer;

struct StoredState {
    Object base;
    Renderer *renderer;
    vx_uint32 mask;
    State state;
};

// A pixelmap as the renderer keeps it: a texture converted by the primitive
// library, or a table (shade, blend, fog, screen door) read in place or
// from a copy.
struct Buffer {
    Object base;
    Renderer *renderer;
    vx_token use;
    vx_uint8 source_type;
    vx_uint32 shared;
    vx_prim_texture *texture;
    vx_pixelmap *table; // the source itself when shared, else copy
    vx_pixelmap copy;
    Buffer *next_kept;  // freed while kept for a bucket-sorted scene
};

struct StoredGeometry {
    Object base;
    Renderer *renderer;
    vx_prepared_model *model;
    vx_uint32 shared;
};

struct Facility;

// What the pipeline works with, grown as models need and kept.
struct Scratch {
    vx_int32 vertex_capacity, face_capacity, out_capacity;
    float *cx, *cy, *cz, *cw; // clip space
    vx_uint32 *outcode;
    vx_uint8 *used;           // bit 0 by a front face, bit 1 by a back face
    float *cr, *cg, *cb;      // lit colours; back faces' after them
    float *u, *v;
    vx_prim_vertex *out;      // projected vertices, back copies, clipped ones
    vx_uint32 *indices;
    vx_uint32 *clip_list; // (face or line, side) pairs that need clipping
    vx_prim_colour *face_colours;
    vx_uint16 *edge_stamp;
    vx_int32 edge_capacity;
    vx_uint16 stamp;
    // Primitives that crossed a clipping plane.
    vx_prim_vertex *clip_v;
    vx_uint32 *clip_indices;
    vx_prim_colour *clip_colours;
    vx_int32 clip_capacity;
};

// Per model: the view-dependent data the groups share.
struct Frame {
    vx_matrix4 m;   // model to clip
    vx_vector4 eye; // homogeneous eye in model space, for facing
    float half_w, half_h, guard;
    vx_uint32 clip_bits;  // outcode bits that need clipping
    vx_int32 nplanes;     // user clip planes in use
    vx_vector4 plane[SOFTREND_CLIP_PLANES];
    bool view_lighting;   // lights in view space (else model space)
    vx_int32 nlights;
    struct Light {
        vx_token type;
        float r, g, b, grey;
        vx_vector3 position, direction; // in the lighting space
        float c, l, q, outer, inner;
    } lights[SOFTREND_LIGHTS];
    vx_matrix34 to_view;   // model to view (for view-space lighting and environments)
    vx_matrix34 normal_to_view;
    vx_vector3 eye_light;  // the eye in the lighting space (specular)
    bool eye_at_infinity;
};

// Batches of the frame waiting to be drawn (defer.cpp).
struct DeferredBatch {
    vx_prim_compiled state;
    vx_token type;
    vx_int32 first_vertex, first_index, first_colour; // first_colour -1: none
    vx_int32 count;
    float depth; // mean view depth (w) of its vertices
    bool opaque;   // tested and written depth, not blended: may be drawn in any order
};

struct Deferred {
    vx_prim_vertex *vertices;
    vx_uint32 *indices;
    vx_prim_colour *colours;
    DeferredBatch *batches;
    vx_int32 *order, *remap;
    vx_int32 nvertices, nindices, ncolours, nbatches;
    vx_int32 vertex_capacity, index_capacity, colour_capacity, batch_capacity, order_capacity, remap_capacity;
};

// The parts' token tables, in the order of kParts (renderer.cpp).
enum { kPartKinds = 10 };

struct Renderer {
    Object base;
    Facility *facility;
    vx_tv_template *part_tpl[kPartKinds];
    vx_pixelmap *destination;
    vx_prim_library *prim;
    State current;
    State *stack;
    vx_uint32 *stack_mask;
    vx_int32 depth;
    vx_uint32 buffer_generation; // compiled states made before a buffer changed are stale
    bool frame_begun;
    bool dying; // being freed with its device: the library may be gone already
    // Primitives in order tables reach their compiled states, and through
    // them texels and tables, until the scene's end: what a buffer change
    // would free meanwhile is kept (under kept) until the next flush.
    bool buckets_held;
    void *kept;
    Buffer *kept_buffers;
    vx_prim_target target;
    Scratch scratch;
    Frame frame;
    Deferred deferred;
};

struct Format {
    Object base;
};

struct Facility {
    Object base;
    Format model, buckets, lighting;
};

inline const vx_prim_library_dispatch *Prim(Renderer *r) { return r->prim->dispatch; }

// device.cpp
void *NewObject(void *parent, size_t size, const void *dispatch, const char *identifier, vx_token type,
                Object *device, vx_tv_template_entry *entries, vx_int32 n_entries, bool container);
void FillObjectOps(vx_object_dispatch *table);
void FillContainerOps(vx_object_container_dispatch *table);

// renderer.cpp
vx_error RendererNew(Facility *facility, vx_object **prenderer, vx_token_value *tv);
void RendererFillTables();
// The prim state compiled for the current target; null when no target.
const vx_prim_compiled *PrimCompiled(Renderer *r, State *s);
// frameBegin on the current output when not yet done.
bool TargetReady(Renderer *r);

// buffer.cpp
void BufferFillTables();
vx_error BufferNew(Renderer *r, vx_object **pbuffer, vx_token use, vx_pixelmap *pm, vx_token_value *tv);
Buffer *AsBuffer(vx_object *o);
// Frees what was kept for the primitives of a bucket-sorted scene, once
// they are drawn or dropped.
void ReleaseKept(Renderer *r);

// geometry.cpp
void FormatFillTables();
vx_error RenderModel(Renderer *r, vx_prepared_model *model, vx_object *state, vx_token type, bool on_screen);
vx_error LightModel(Renderer *r, vx_prepared_model *model, vx_object *state);
vx_token BoundsTest(Renderer *r, const vx_bounds3 *b);
extern vx_geometry_format_dispatch model_format_ops, lighting_format_ops;
extern vx_bucket_format_dispatch buckets_format_ops;

// defer.cpp: false when the batch cannot be kept (no memory).
bool Defer(Renderer *r, const vx_prim_compiled *state, const vx_prim_vertex *v, const vx_uint32 *indices,
           vx_int32 count, const vx_prim_colour *colours, vx_token type, bool opaque);
void DrawDeferred(Renderer *r);
void DropDeferred(Renderer *r);

// math.cpp
void Mul34(vx_matrix34 *out, const vx_matrix34 *a, const vx_matrix34 *b);
void Mul34x4(vx_matrix4 *out, const vx_matrix34 *a, const vx_matrix4 *b);
bool Inverse34(vx_matrix34 *out, const vx_matrix34 *m);
void Identity34(vx_matrix34 *m);
void Identity4(vx_matrix4 *m);

} // namespace sr

#endif
