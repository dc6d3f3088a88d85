/* The recording renderer: a driver image ("recorder") whose renderer draws
 * nothing and writes down every call the engine makes on it, so tests can
 * check the exact sequences the scene database sends a renderer, and a real
 * renderer's author can compare with them.
 *
 * Loaded through the driver list (VEXA_DRIVERS=recorder), it opens the
 * device "recorder" holding
 *   - the output facility "Recording-Screen": its screens (640 x 480 RGB 565
 *     unless WIDTH_I32 / HEIGHT_I32 say otherwise) have pixels but no
 *     drawing methods, and answer RENDERER_FACILITY_O with the recording
 *     facility, so VxZbBegin after VxDevBegin(&screen, "recorder") starts
 *     the recording renderer;
 *   - the renderer facility "Recording-Renderer" and its geometry formats
 *     "Recording-Model" (GEOMETRY_V1_MODEL), "Recording-Buckets"
 *     (GEOMETRY_V1_BUCKETS) and "Recording-Lighting" (GEOMETRY_LIGHTING).
 * No name is one the engine looks for by default, so it never stands in
 * for the real renderer.
 *
 * The renderer keeps what it is told: every (part, index, token) holds the
 * last value set, vectors and matrices copied. Parts belong to state mask
 * bits: CULL 0x1, MATRIX 0x2, ENABLE 0x4, LIGHT 0x8, CLIP 0x10, BOUNDS
 * 0x20, SURFACE 0x40, HIDDEN_SURFACE 0x100, OUTPUT 0x200, PRIMITIVE
 * 0x80000000. statePush / statePop save and restore the masked parts
 * (nested 64 deep), stateDefault forgets them, stateStoredNew / stateSave
 * copy them into a stored state and stateRestore back. The matrix part
 * computes: MODEL_TO_VIEW_M34_F is the identity until set, modelMul (m)
 * makes it m x itself, modelInvert inverts it, and partQueryBuffer reads it
 * back. boundsTest answers from the test's table; partQueryMany on BOUNDS
 * answers MIN_V2_F and MAX_V2_F with the test's screen box.
 *
 * In a bucket-sorted scene (HIDDEN_SURFACE TYPE_T BUCKET_SORT) each draw
 * through the model format, or of stored geometry, takes one primitive of
 * two pointer words {next, number} from the primitive heap
 * (V1PRIMITIVE_HEAP_P: start, size, current; current advances) and links
 * it into bucket insert_bucket of the current V1ORDER_TABLE_P, when the
 * test set insert_bucket and the heap has room. The bucket format's render
 * gets the address of the first bucket head and the number of buckets and
 * walks them from the last (farthest) to the first.
 *
 * The test fetches the control record with the image's one extra export,
 *     recorder_control *(*RecorderControl)(void),
 * looked up by name in the image "recorder" (VxImageFind, VxImageLookupName).
 * Everything starts empty each time the device starts. */
#ifndef QUON_DRIVERS_RECORDER_H
#define QUON_DRIVERS_RECORDER_H

#include <vexa/driver.h>
#include <vexa/matrix.h>

VX_BEGIN_DECLS

#define RECORDER_CONTROL_NAME "RecorderControl"

/* The calls written down: name in the log, text for printing. */
#define RECORDER_OPS(X)                                                                            \
    X(RENDERER_NEW, "rendererNew")                                                                 \
    X(FREE, "free")                                                                                \
    X(STATE_STORED_NEW, "stateStoredNew")                                                          \
    X(BUFFER_STORED_NEW, "bufferStoredNew")                                                        \
    X(BUFFER_UPDATE, "update")                                                                     \
    X(PART_SET, "partSet")                                                                         \
    X(PART_SET_MANY, "partSetMany")                                                                \
    X(PART_QUERY_BUFFER, "partQueryBuffer")                                                        \
    X(PART_QUERY_MANY, "partQueryMany")                                                            \
    X(MODEL_MUL, "modelMul")                                                                       \
    X(MODEL_INVERT, "modelInvert")                                                                 \
    X(STATE_PUSH, "statePush")                                                                     \
    X(STATE_POP, "statePop")                                                                       \
    X(STATE_SAVE, "stateSave")                                                                     \
    X(STATE_RESTORE, "stateRestore")                                                               \
    X(STATE_DEFAULT, "stateDefault")                                                               \
    X(BOUNDS_TEST, "boundsTest")                                                                   \
    X(FLUSH, "flush")                                                                              \
    X(RENDER, "render")                                                                            \
    X(RENDER_ON_SCREEN, "renderOnScreen")                                                          \
    X(STORED_NEW, "storedNew")                                                                     \
    X(BUCKETS, "buckets")                                                                          \
    X(PRIMITIVE, "primitive")

enum {
#define RECORDER_OP_ENUM(name, text) RECORDER_##name,
    RECORDER_NONE,
    RECORDER_OPS(RECORDER_OP_ENUM)
#undef RECORDER_OP_ENUM
    RECORDER_OP_COUNT
};

/* One line of the log. A call that carries a list (partSetMany, the stored
 * news, update) gives one entry per pair, all with the same call number; an
 * empty list gives one entry with token 0. */
typedef struct recorder_entry {
    vx_uint32 op;    /* RECORDER_* */
    vx_uint32 call;  /* counts the driver's calls from 1 */
    vx_token part;   /* the part; bufferStoredNew: the use token; render: the format's type, or
                        GEOMETRY_STORED for stored geometry; free: the object's type */
    vx_int32 index;  /* the part's index; buckets: their number; primitive: its bucket */
    vx_token token;  /* the pair's token; render: the primitive type; boundsTest: the answer */
    vx_value value;  /* the pair's value as given (a vector or matrix also in f) */
    vx_uint32 mask;  /* state calls */
    void *object;    /* stored state, buffer's pixelmap, prepared model or stored geometry drawn,
                        first bucket head, primitive, freed object */
    vx_object *state; /* the stored state a draw was given */
    vx_int32 nf;     /* floats in f */
    float f[16];     /* vector and matrix values, modelMul's matrix, boundsTest's box (min, max) */
} recorder_entry;

/* Bits of hide: formats the facility does not admit to having. */
enum {
    RECORDER_HIDE_MODEL = 0x1,
    RECORDER_HIDE_BUCKETS = 0x2,
    RECORDER_HIDE_LIGHTING = 0x4
};

#define RECORDER_LOG_MAX 16384
#define RECORDER_BOUNDS_MAX 32

typedef struct recorder_bounds_answer {
    vx_bounds3 box;
    vx_token result;
} recorder_bounds_answer;

typedef struct recorder_control {
    /* The log; entries past RECORDER_LOG_MAX are counted in dropped. */
    recorder_entry *log;
    vx_int32 count;
    vx_int32 dropped;
    vx_uint32 calls;

    /* Answers the test sets. */
    vx_token bounds_default; /* for a box not in the table: PARTIAL at start */
    recorder_bounds_answer bounds[RECORDER_BOUNDS_MAX];
    vx_int32 nbounds;
    float screen_min[2], screen_max[2]; /* partQueryMany on BOUNDS */
    vx_int32 insert_bucket;             /* -1 (at start): draws insert nothing */
    vx_uint32 hide;                     /* RECORDER_HIDE_* */
    vx_bool fail_renderer_new;

    /* What the renderer holds. */
    vx_int32 renderers;   /* made and not yet freed */
    vx_int32 stored_live; /* stored states, buffers and geometry not yet freed */

    /* The value a renderer or one of its stored states holds for (part,
     * index, token); vectors and matrices point at the holder's copy.
     * VXE_FAIL when nothing was set. */
    vx_error (*valueQuery)(vx_object *holder, vx_token part, vx_int32 index, vx_token t, vx_value *pvalue);
    /* Empties the log and the answers. */
    void (*reset)(void);
} recorder_control;

typedef recorder_control *recorder_control_fn(void);

VX_END_DECLS

#endif
