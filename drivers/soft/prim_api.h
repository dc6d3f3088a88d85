/* The primitive library: the boundary between the software renderer's
 * geometry (transform, lighting, clipping, projection) and its rasteriser.
 * Everything after vertices are in screen space lives behind this table.
 *
 * Finding it: VxPrimitiveLibraryFind(&lib, destination, VXT_FLOAT) gives the
 * facility "Default-Primitives-Float" of the image "softprmf" or, when the
 * driver list loads it first, "mmx_prmf". Both images draw with AVX2 spans
 * where the processor has them and SSE2 ones otherwise (the environment
 * variable VEXA_PRIM_SIMD=sse2 holds an image loaded after it is set to
 * SSE2), and both draw the same pixels for the same calls. The
 * facility is a vx_prim_library: the container table, then the operations
 * below from position 27. Check apiVersion() >= VX_PRIM_API_VERSION first.
 *
 * A frame:
 *     ops->frameBegin(lib, &target);
 *     ops->trianglesDraw(lib, &compiled, vertices, indices, n, NULL);  ...
 *     ops->frameEnd(lib);
 * Drawing may be queued until frameEnd, flush or the next frameBegin; the
 * buffers are complete only after one of them. Vertex and index arrays are
 * copied before a draw call returns; a compiled state is copied when it is
 * first used after it changed; textures and tables named by a state must
 * live until the frame is ended or flushed. Nothing is allocated per frame
 * once the queue has grown to the frame's size.
 *
 * Pixels: pixel (px, py) covers [px, px + 1) x [py, py + 1) and is sampled
 * at its centre. x and y are in the colour buffer's own rectangle: base_x,
 * base_y and the origin are not added here. Vertices are snapped to 1/16
 * pixel; a triangle covers the pixels whose centres lie inside it, a centre
 * on a left or top edge counting as inside and on a right or bottom edge as
 * outside, so triangles sharing an edge leave no gap and draw no pixel
 * twice. Either winding is drawn, but a triangle the snap turns round (a
 * sliver thinner than the snap) is not: it would lie over its neighbour.
 * Coordinates beyond +-1048576 pixels are held there; the renderer should
 * clip to a guard band well inside that.
 *
 * Depth: a vertex's z is the screen depth -32767 * z_clip / w_clip, -32767
 * (nearest) to 32767 (farthest). The 16-bit buffer stores z + 32768,
 * rounded and held to 0..65535, so 0xFFFF, the clear value, is the farthest
 * of all. A pixel passes when its stored depth is strictly less than the
 * buffer's. Depth is interpolated linearly in screen space.
 *
 * Colours: vertex r, g, b, a run from 0 to 1 (held there). Indexed output
 * reads the intensity from r (the member also named i).
 *
 * Indexed output and shade tables. A material's lit value is
 *     l = index_base + i * index_range        (rounded, held to 0..255)
 * - untextured into VX_PMT_INDEX_8: l is the palette index written, so
 *   palette entries index_base .. index_base + index_range hold the
 *   material's ramp from dark to full light;
 * - textured with a shade table (index_shade): the table is a pixelmap 256
 *   pixels wide, one column per texel index, of the output's pixel type
 *   (VX_PMT_INDEX_8 for 8-bit output, VX_PMT_RGB_555 / VX_PMT_RGB_565 to
 *   light indexed textures into 15/16-bit output, RGB_888 / RGBX_888
 *   likewise). Row l (held to the last row) holds every texel lit at that
 *   value: out = shade[l][texel]. Such a table needs rows up to
 *   index_base + index_range of the materials that use it. Only indexed
 *   textures are lit through it; true-colour textures into RGB output are
 *   multiplied by the vertex colour instead. Without a table, indexed
 *   output draws textures unlit.
 * - blend table (index_blend, 8-bit output): 256 x 256 VX_PMT_INDEX_8,
 *   out = blend[source index][destination index], made for the material's
 *   opacity. Without one, 8-bit blending falls back to the screen door.
 * - fog table (index_fog, 8-bit output): 256 wide, F rows of
 *   VX_PMT_INDEX_8: out = fog[round(f * (F - 1))][index], f the fog amount
 *   from 0 (none) to 1 (all fog). Without one, 8-bit output is not fogged.
 * Other output types blend and fog arithmetically.
 *
 * Textures are converted once, when the renderer stores the buffer
 * (textureNew), and then for each output pixel type on the first state
 * compiled for it: to the output's format (indices matched to the target's
 * palette for 8-bit output), to power-of-two sizes (resampled when the map
 * is not one; at most 1024), so wrapping is a mask. Accepted maps:
 * VX_PMT_INDEX_8 with a palette (a grey ramp without), RGB_555, RGB_565,
 * RGB_888, RGBX_888, RGBA_8888. Transparent texels (index 0, alpha below
 * 128, or 0 in a true-colour map without alpha) are what DECAL and
 * ZTRANSPARENCY act on; a state with neither draws index 0 as its palette
 * entry (or shade table column), as any other index. */
#ifndef QUON_DRIVERS_SOFT_PRIM_API_H
#define QUON_DRIVERS_SOFT_PRIM_API_H

#include <vexa/driver.h>
#include <vexa/pixelmap.h>

VX_BEGIN_DECLS

/* Raised whenever a slot or record member is added; only ever appended. */
#define VX_PRIM_API_VERSION 1

#define VX_PRIM_FACILITY_NAME "Default-Primitives-Float"

/* A screen-space vertex, 40 bytes. */
typedef struct vx_prim_vertex {
    float x, y; /* pixels of the colour buffer's own rectangle */
    float z;    /* screen depth, -32767 (near) .. 32767 (far) */
    float q;    /* 1 / w_clip, above 0; perspective and fog read it */
    float u, v; /* map coordinates times q: 0 .. 1 spans the map once */
    union {
        float r;
        float i; /* intensity, for indexed output and shade tables */
    };
    float g, b, a; /* a is multiplied into the state's opacity when blending */
} vx_prim_vertex;

/* One colour per primitive for flat shading, 0 .. 1. */
typedef struct vx_prim_colour {
    float r, g, b, a;
} vx_prim_colour;

/* Where drawing goes. */
typedef struct vx_prim_target {
    vx_pixelmap *colour;  /* INDEX_8, RGB_555, RGB_565, RGB_888 or RGBX_888 */
    vx_pixelmap *depth;   /* DEPTH_16 at least as large, or null: no depth test or write */
    vx_int32 clip_x0, clip_y0; /* pixels drawn: [x0, x1) x [y0, y1), held to the buffer; */
    vx_int32 clip_x1, clip_y1; /* all four 0 means the whole colour buffer */
    vx_pixelmap *palette; /* 8-bit output: the colours maps are matched to; null: colour->palette */
} vx_prim_target;

typedef struct vx_prim_texture vx_prim_texture; /* the library's converted copy of a map */

/* vx_prim_state.flags */
enum {
    VX_PRIMF_SMOOTH = 0x0001,          /* interpolate vertex colours; else flat (below) */
    VX_PRIMF_CONSTANT_COLOUR = 0x0002, /* state.colour everywhere; vertex colours unread */
    VX_PRIMF_MODULATE = 0x0004,        /* texels times the colour (lighting); else texels as they are */
    VX_PRIMF_DECAL = 0x0008,           /* transparent texels show the colour instead */
    VX_PRIMF_PERSPECTIVE = 0x0010,     /* perspective-correct map coordinates; else affine */
    VX_PRIMF_SUBDIVIDE = 0x0020,       /* with PERSPECTIVE: exact every `subdivide` pixels, affine between */
    VX_PRIMF_BILINEAR = 0x0040,        /* else nearest; 8-bit output dithers the coordinates instead */
    VX_PRIMF_BLEND = 0x0080,           /* mix with the buffer by opacity */
    VX_PRIMF_SCREEN_DOOR = 0x0100,     /* with BLEND: draw a pattern of pixels by opacity instead */
    VX_PRIMF_FOG = 0x0200,             /* linear fog by view depth 1/q */
    VX_PRIMF_ZTRANSPARENCY = 0x0400,   /* transparent texels write neither colour nor depth */
    VX_PRIMF_DEPTH_TEST = 0x0800,      /* need a depth buffer; ignored without one */
    VX_PRIMF_DEPTH_WRITE = 0x1000
};

/* vx_prim_state.wrap_u, wrap_v */
enum {
    VX_PRIM_WRAP = 0,
    VX_PRIM_CLAMP = 1,
    VX_PRIM_MIRROR = 2
};

/* How primitives are drawn; turned into a vx_prim_compiled by stateCompile.
 * Flat shading takes each primitive's colour from face_colours when the
 * draw call passes them, else from its first vertex. */
typedef struct vx_prim_state {
    vx_uint32 flags;          /* VX_PRIMF_* */
    vx_uint32 colour;         /* 0xRRGGBB; its low byte is the index in 8-bit output */
    vx_uint8 opacity;         /* 255 opaque */
    vx_uint8 wrap_u, wrap_v;  /* VX_PRIM_WRAP, CLAMP, MIRROR */
    vx_uint8 subdivide;       /* pixels between exact divides: 4 .. 64, rounded to a power of 2 */
    vx_int32 index_base;      /* lit values, see above */
    vx_int32 index_range;
    float fog_min, fog_max;   /* view depths where fog starts and is complete */
    vx_uint32 fog_colour;     /* 0xRRGGBB */
    vx_prim_texture *texture; /* null: untextured */
    vx_pixelmap *index_shade; /* tables, see above; null for none */
    vx_pixelmap *index_blend;
    vx_pixelmap *index_fog;
    vx_pixelmap *screen_door; /* thresholds 0 .. 255 (INDEX_8 or ALPHA_8), tiled over the screen:
                                 a pixel is drawn where opacity > threshold; null: a 4 x 4 pattern */
} vx_prim_state;

/* A state ready to draw with: the span functions chosen and the tables
 * reached. Owned by the renderer (kept in its stored states, copied freely);
 * the library only reads it. Drawn into a target of another pixel type or
 * palette, or after its map was updated, it still draws right: the library
 * compiles the copy of the state it holds again for that call (so compile
 * again to keep that cost out of every call). */
typedef struct vx_prim_compiled {
    uint64_t opaque[64];
} vx_prim_compiled;

/* The three words of a primitive heap, as the engine hands them over:
 * current advances as primitives are written. */
typedef struct vx_prim_heap {
    void *start;
    size_t size; /* bytes */
    void *current;
} vx_prim_heap;

/* A primitive written into the heap. The first word links it into its
 * bucket; depth holds the view depths 1/q the bucket index is made from. */
typedef struct vx_prim_bucket_primitive {
    void *next;
    const vx_prim_compiled *state; /* read when the buckets are drawn: keep it until then */
    vx_token type;                 /* VXT_POINT, VXT_LINE or VXT_TRIANGLE */
    float depth[3];
    vx_prim_colour face;           /* the flat colour */
    vx_prim_vertex v[3];           /* 1, 2 or 3 of them: the record ends there */
} vx_prim_bucket_primitive;

/* The order table a batch is sorted into (from the engine's order table).
 * A primitive goes into bucket (d - min_z) * size / (max_z - min_z), held
 * to 0 .. size - 1 (scale 1000 when the range is 0.001 or less), with d its
 * first vertex's depth for a point; for lines and triangles by type:
 * 1 the average, 2 the smallest, 3 the largest, otherwise the first. */
typedef struct vx_prim_buckets {
    void **table;
    vx_uint16 size;
    vx_uint16 type;
    float min_z, max_z;
} vx_prim_buckets;

/* Called for each primitive instead of linking it, when given. */
typedef void vx_prim_insert_cbfn(void *primitive, void *arg1, void *arg2, void *arg3);

typedef struct vx_prim_insert {
    vx_prim_insert_cbfn *function;
    void *arg1, *arg2, *arg3;
} vx_prim_insert;

struct vx_prim_library;

#define VX_PRIM_LIBRARY_DISPATCH_OPS(self_t)                                                          \
    VX_OBJECT_CONTAINER_DISPATCH_OPS(self_t);                                                         \
    /* 27: VX_PRIM_API_VERSION of the image. */                                                       \
    vx_uint32 (*apiVersion)(self_t * self);                                                           \
    /* 28: drawing threads, 1 or 2 (0: the VEXA_PRIM_THREADS environment variable, else 1). One    \
     * thread and two draw the same pixels. Takes effect at the next frameBegin. */                 \
    vx_error (*threadsSet)(self_t * self, vx_int32 threads);                                        \
    /* 29-31: the library's copy of a map, made when the renderer stores the buffer; update       \
     * re-reads the pixels (same or new pixelmap). Failures: VXE_FAIL for a pixel type not       \
     * accepted or an empty map, VXE_NO_MEMORY. */                                                  \
    vx_error (*textureNew)(self_t * self, vx_prim_texture * *ptexture, vx_pixelmap * map);          \
    vx_error (*textureUpdate)(self_t * self, vx_prim_texture * texture, vx_pixelmap * map);         \
    void (*textureFree)(self_t * self, vx_prim_texture * texture);                                  \
    /* 32: compile a state for drawing into targets like this one (its pixel type and palette).   \
     * VXE_FAIL for an output type not drawn into; VXE_NO_MEMORY when the map's conversion cannot \
     * be had (the state then draws untextured). */                                               \
    vx_error (*stateCompile)(self_t * self, vx_prim_compiled * compiled, const vx_prim_state *state, \
                             const vx_prim_target *target);                                         \
    /* 33: start drawing into a target (ends what was queued for the previous one). */           \
    vx_error (*frameBegin)(self_t * self, const vx_prim_target *target);                            \
    /* 34: finish every queued primitive; the buffers are complete. */                              \
    vx_error (*frameEnd)(self_t * self);                                                            \
    /* 35: as frameEnd, but the target stays set for more drawing. */                              \
    vx_error (*flush)(self_t * self);                                                               \
    /* 36-38: batches. indices: 3, 2 or 1 per primitive into vertices (null: the vertices in      \
     * order); face_colours: one per primitive for flat shading, or null. */                      \
    vx_error (*trianglesDraw)(self_t * self, const vx_prim_compiled *state, const vx_prim_vertex *vertices, \
                              const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *face_colours); \
    vx_error (*linesDraw)(self_t * self, const vx_prim_compiled *state, const vx_prim_vertex *vertices,     \
                          const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *face_colours);     \
    vx_error (*pointsDraw)(self_t * self, const vx_prim_compiled *state, const vx_prim_vertex *vertices,    \
                           const vx_uint32 *indices, vx_int32 count, const vx_prim_colour *face_colours);    \
    /* 39: the bucket-sorted form: write count primitives of type (VXT_POINT, VXT_LINE,            \
     * VXT_TRIANGLE) into the heap and link each at the head of its bucket, or hand it to         \
     * insert->function when insert is given with one. VXE_OVERFLOW when the heap fills: the      \
     * primitives written until then stay linked. */                                              \
    vx_error (*bucketsInsert)(self_t * self, vx_prim_heap * heap, const vx_prim_buckets *buckets,    \
                              const vx_prim_insert *insert, const vx_prim_compiled *state, vx_token type, \
                              const vx_prim_vertex *vertices, const vx_uint32 *indices, vx_int32 count, \
                              const vx_prim_colour *face_colours);                                  \
    /* 40: draw buckets count - 1 down to 0 into the current target, each list from its head.   */ \
    vx_error (*bucketsDraw)(self_t * self, void *const *buckets, vx_int32 count)

typedef struct vx_prim_library_dispatch {
    VX_PRIM_LIBRARY_DISPATCH_OPS(struct vx_prim_library);
} vx_prim_library_dispatch;

typedef struct vx_prim_library {
    const vx_prim_library_dispatch *dispatch;
} vx_prim_library;

VX_END_DECLS

#endif
