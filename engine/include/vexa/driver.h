/* The driver interface: what a driver image exports, how it imports the
 * engine's functions, and the tables of operations the engine calls on the
 * objects it returns. A driver includes this header for the types and
 * prototypes only: it links nothing of the engine, and reaches every engine
 * function through its import table.
 *
 * A driver image exports two symbols:
 *   VxDrv1Begin(args)  starts the device; args is the argument text or null.
 *   VxDrv1Imports      the import table: one record per engine function,
 *                      ended by a record whose image is null.
 * When the engine loads the image it stores the address of each record's
 * symbol, looked up by name in the named resident image ("VXCORE1",
 * "VXHOST1", "VXPMAP1"), in the record's slot, before VxDrv1Begin is called.
 * A record that cannot be bound makes the load fail. */
#ifndef VEXA_DRIVER_H
#define VEXA_DRIVER_H

/* Everything the resident images export. */
#include "base.h"
#include "bswap.h"
#include "device.h"
#include "file.h"
#include "fw.h"
#include "host.h"
#include "image.h"
#include "lexer.h"
#include "list.h"
#include "object.h"
#include "resource.h"
#include "std.h"
#include "token.h"
#include "tokenval.h"

VX_BEGIN_DECLS

struct vx_pixelmap;
struct vx_matrix34;
struct vx_bounds3;

typedef struct vx_drv1_import {
    const char *image;  /* resident image, such as "VXCORE1"; null ends the table */
    const char *symbol; /* the function's name as the engine spells it */
    vx_uint32 hint;     /* index into the image's names to try first; 0 will do */
    void **slot;        /* receives the function's address */
} vx_drv1_import;

#define VX_DRV1_BEGIN_NAME "VxDrv1Begin"
#define VX_DRV1_IMPORTS_NAME "VxDrv1Imports"

#if defined(__GNUC__)
#define VX_DRV1_EXPORT VX_DRV1_EXTERN_C __attribute__((visibility("default")))
#else
#define VX_DRV1_EXPORT VX_DRV1_EXTERN_C
#endif
#ifdef __cplusplus
#define VX_DRV1_EXTERN_C extern "C"
#else
#define VX_DRV1_EXTERN_C
#endif

/* Keeping the imports in one record makes every engine call read as
 * imports.Function(...):
 *     static struct { VX_DRV1_SLOT(VxResAllocate); } vx;
 *     VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
 *         VX_DRV1_IMPORT("VXCORE1", vx, VxResAllocate),
 *         { 0, 0, 0, 0 },
 *     };
 */
#ifdef __cplusplus
/* Qualified, so the member may take the function's own name in C++. */
#define VX_DRV1_SLOT(function) decltype(&::function) function
#else
#define VX_DRV1_SLOT(function) __typeof__(&function) function
#endif
#define VX_DRV1_IMPORT(image, imports, function) { image, #function, 0, (void **)&(imports).function }

/* An output facility (a screen mode) continues the container table; 28
 * makes the screen pixelmap from the device start's list. */
#define VX_OUTPUT_FACILITY_DISPATCH_OPS(self_t)                                                     \
    VX_OBJECT_CONTAINER_DISPATCH_OPS(self_t);                                                       \
    vx_reserved_op _reserved_27;                                                                    \
    vx_error (*pixelmapNew)(self_t * self, struct vx_pixelmap * *ppixelmap, vx_token_value * tv) /* 28 */

typedef struct vx_output_facility_dispatch {
    VX_OUTPUT_FACILITY_DISPATCH_OPS(struct vx_object);
} vx_output_facility_dispatch;

/* A renderer facility makes renderers for a destination (DESTINATION_O). */
#define VX_RENDERER_FACILITY_DISPATCH_OPS(self_t)                                                   \
    VX_OBJECT_CONTAINER_DISPATCH_OPS(self_t);                                                       \
    vx_reserved_op _reserved_27;                                                                    \
    vx_error (*rendererNew)(self_t * self, vx_object * *prenderer, vx_token_value * tv) /* 28 */

typedef struct vx_renderer_facility_dispatch {
    VX_RENDERER_FACILITY_DISPATCH_OPS(struct vx_object);
} vx_renderer_facility_dispatch;

/* A primitive library is a facility: the container table. */
typedef vx_object_container_dispatch vx_primitive_library_dispatch;

/* A renderer: a container of its geometry formats, and then its own
 * operations. Parts are tokens (CULL, SURFACE, MATRIX, ENABLE, LIGHT, CLIP,
 * BOUNDS, HIDDEN_SURFACE, PRIMITIVE, OUTPUT); the positions without a name
 * are the driver's own business and are never called by the engine. */
#define VX_RENDERER_DISPATCH_OPS(self_t)                                                            \
    VX_OBJECT_CONTAINER_DISPATCH_OPS(self_t);                                                       \
    vx_reserved_op _op_27;                                                                          \
    vx_error (*stateStoredNew)(self_t * self, vx_object * *pstored, vx_uint32 mask,                \
                               vx_token_value * tv);                                  /* 28 */      \
    vx_reserved_op _op_29;                                                                          \
    vx_error (*bufferStoredNew)(self_t * self, vx_object * *pbuffer, vx_token use,                 \
                                struct vx_pixelmap * pixelmap, vx_token_value * tv);  /* 30 */      \
    vx_reserved_op _op_31;                                                                          \
    vx_error (*partSet)(self_t * self, vx_token part, vx_int32 index, vx_token t,                  \
                        vx_value value);                                              /* 32 */      \
    vx_error (*partSetMany)(self_t * self, vx_token part, vx_int32 index, vx_token_value * tv,     \
                            vx_int32 * pcount);                                       /* 33 */      \
    vx_reserved_op _op_34;                                                                          \
    vx_error (*partQueryBuffer)(self_t * self, vx_token part, vx_int32 index, vx_value * pvalue,   \
                                void *buffer, size_t buffer_size, vx_token t);        /* 35 */      \
    vx_error (*partQueryMany)(self_t * self, vx_token part, vx_int32 index, vx_token_value * tv,   \
                              void *extra, size_t extra_size, vx_int32 *pcount);      /* 36 */      \
    vx_reserved_op _op_37, _op_38, _op_39, _op_40;                                                  \
    vx_error (*modelMul)(self_t * self, const struct vx_matrix34 *matrix);            /* 41 */      \
    vx_reserved_op _op_42, _op_43, _op_44;                                                          \
    vx_error (*modelInvert)(self_t * self);                                           /* 45 */      \
    vx_error (*statePush)(self_t * self, vx_uint32 mask);                             /* 46 */      \
    vx_error (*statePop)(self_t * self, vx_uint32 mask);                              /* 47 */      \
    vx_error (*stateSave)(self_t * self, vx_object * stored, vx_uint32 mask);         /* 48 */      \
    vx_error (*stateRestore)(self_t * self, vx_object * stored, vx_uint32 mask);      /* 49 */      \
    vx_reserved_op _op_50;                                                                          \
    vx_error (*stateDefault)(self_t * self, vx_uint32 mask);                          /* 51 */      \
    vx_error (*boundsTest)(self_t * self, vx_token * presult,                                      \
                           const struct vx_bounds3 *bounds);                          /* 52 */      \
    vx_reserved_op _op_53, _op_54, _op_55, _op_56, _op_57, _op_58, _op_59, _op_60, _op_61, _op_62; \
    vx_error (*flush)(self_t * self, vx_bool wait)                                    /* 63 */

typedef struct vx_renderer_dispatch {
    VX_RENDERER_DISPATCH_OPS(struct vx_object);
} vx_renderer_dispatch;

/* A geometry format (GEOMETRY_V1_MODEL, GEOMETRY_V1_BUCKETS,
 * GEOMETRY_LIGHTING). data is the engine's record the format draws (a
 * prepared model, an order table); state is the material's stored state;
 * type the primitive token (TRIANGLE, LINE, POINT). */
#define VX_GEOMETRY_FORMAT_DISPATCH_OPS(self_t)                                                     \
    VX_OBJECT_DISPATCH_OPS(self_t);                                                                 \
    vx_error (*render)(self_t * self, vx_object * renderer, void *data, vx_object *state,          \
                       vx_token type);                                                /* 17 */      \
    vx_reserved_op _op_18;                                                                          \
    vx_error (*renderOnScreen)(self_t * self, vx_object * renderer, void *data, vx_object *state,  \
                               vx_token type);                                        /* 19 */      \
    vx_reserved_op _op_20;                                                                          \
    vx_error (*storedNew)(self_t * self, vx_object * renderer, vx_object * *pstored, void *data,   \
                          vx_token type, vx_token_value *tv)                          /* 21 */

typedef struct vx_geometry_format_dispatch {
    VX_GEOMETRY_FORMAT_DISPATCH_OPS(struct vx_object);
} vx_geometry_format_dispatch;

/* The bucket format (GEOMETRY_V1_BUCKETS) draws order-table buckets: 17
 * gets the address of the first bucket head and the number of buckets, and
 * draws the last (farthest) bucket first. A bucket is a list of primitives
 * linked through their first word. */
#define VX_BUCKET_FORMAT_DISPATCH_OPS(self_t)                                                       \
    VX_OBJECT_DISPATCH_OPS(self_t);                                                                 \
    vx_error (*render)(self_t * self, vx_object * renderer, void **buckets, vx_uint32 count) /* 17 */

typedef struct vx_bucket_format_dispatch {
    VX_BUCKET_FORMAT_DISPATCH_OPS(struct vx_object);
} vx_bucket_format_dispatch;

/* Geometry a format stored for a renderer. */
#define VX_GEOMETRY_STORED_DISPATCH_OPS(self_t)                                                     \
    VX_OBJECT_DISPATCH_OPS(self_t);                                                                 \
    vx_error (*render)(self_t * self, vx_object * renderer, vx_object * state, vx_token type);     \
    vx_error (*renderOnScreen)(self_t * self, vx_object * renderer, vx_object * state,             \
                               vx_token type) /* 18 */

typedef struct vx_geometry_stored_dispatch {
    VX_GEOMETRY_STORED_DISPATCH_OPS(struct vx_object);
} vx_geometry_stored_dispatch;

/* A pixelmap's copy a renderer keeps (a texture, a shade table). */
#define VX_BUFFER_STORED_DISPATCH_OPS(self_t)                                                       \
    VX_OBJECT_DISPATCH_OPS(self_t);                                                                 \
    vx_error (*update)(self_t * self, struct vx_pixelmap * pixelmap, vx_token_value * tv) /* 17 */

typedef struct vx_buffer_stored_dispatch {
    VX_BUFFER_STORED_DISPATCH_OPS(struct vx_object);
} vx_buffer_stored_dispatch;

VX_END_DECLS

#endif
