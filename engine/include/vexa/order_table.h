/* Order tables for bucket-sorted scenes, and projections for custom model
 * code. */
#ifndef VEXA_ORDER_TABLE_H
#define VEXA_ORDER_TABLE_H

#include "actor.h"

VX_BEGIN_DECLS

/* vx_order_table.type: which vertex depth places a primitive. */
enum {
    VX_OT_Z_AVERAGE = 1,
    VX_OT_Z_MIN = 2,
    VX_OT_Z_MAX = 3
};

/* vx_order_table.flags */
enum {
    VX_OTF_RANGE_EACH_MODEL = 0x1, /* range from every model drawn into the table */
    VX_OTF_RANGE_ONCE = 0x2,       /* range from the second model of a scene */
    VX_OTF_SORT_MIN = 0x8,         /* sort_z follows min_z, */
    VX_OTF_SORT_MAX = 0x10,        /* max_z, */
    VX_OTF_SORT_CENTRE = 0x20      /* or their midpoint; none: the application's */
};

/* The renderer reads this record. Buckets are lists of primitives linked
 * through each primitive's first word; a head holds the latest insertion. */
typedef struct vx_order_table {
    void **table; /* size bucket heads */
    vx_uint16 size;
    struct vx_order_table *next; /* in the current scene's list */
    vx_scalar min_z;
    vx_scalar max_z;
    vx_scalar sort_z; /* places the whole table among the others */
    vx_scalar scale;  /* size / (max_z - min_z), 1000 for a range of 0.001 or less */
    vx_uint32 flags;  /* VX_OTF_* */
    vx_uint16 type;   /* VX_OT_* */
    vx_uint16 visits; /* models drawn into the table in the current scene */
} vx_order_table;

vx_order_table *VxOrderTableAllocate(vx_uint16 size, vx_uint32 flags, vx_uint16 type);
void VxOrderTableFree(vx_order_table *ot);
void VxActorOrderTableSet(vx_actor *a, vx_order_table *ot);
vx_order_table *VxActorOrderTableGet(vx_actor *a);
void VxOrderTableClear(vx_order_table *ot);
void VxOrderTableInsert(vx_order_table *ot, void *primitive, vx_uint16 bucket);
/* type: POINT, LINE or TRIANGLE; ot_type: VX_OT_*. */
vx_uint16 VxPrimitiveBucketIndex(vx_scalar z0, vx_scalar z1, vx_scalar z2, vx_token type, vx_scalar min_z,
                                 vx_scalar max_z, vx_uint16 size, vx_uint16 ot_type);
/* Null sets the default order table. */
void VxPrimaryOrderTableSet(vx_order_table *ot);
void VxPrimaryOrderTableClear(void);
void VxOrderTableScaleUpdate(vx_order_table *ot);

/* Clip outcodes: each plane a point lies outside sets a low bit and clears
 * the bit 16 places higher; inside points have none of the bits 0xFFF. */
enum {
    VX_OUTCODE_INSIDE = 0x0FFF0000,
    VX_OUTCODE_X_LOW = 0x10001,   /* x < -w */
    VX_OUTCODE_X_HIGH = 0x20002,  /* x >= w */
    VX_OUTCODE_Y_HIGH = 0x40004,  /* y >= w */
    VX_OUTCODE_Y_LOW = 0x80008,   /* y < -w */
    VX_OUTCODE_Z_HIGH = 0x100010, /* z >= w */
    VX_OUTCODE_Z_LOW = 0x200020,  /* z < -w */
    VX_OUTCODE_OUTSIDE = 0xFFF
};

/* For custom model code, while a model is drawn. Screen points are pixels;
 * clipped forms also give z scaled to -32767..0 and write a point only when
 * it is inside. */
void VxModelToScreenQuery(vx_matrix4 *dest);
vx_error VxModelToViewQuery(vx_matrix34 *dest);
vx_bool VxOriginProject(vx_vector2 *screen);
vx_uint32 VxOriginProjectClipped(vx_vector3 *screen);
vx_bool VxPointProject(vx_vector2 *screen, const vx_vector3 *point);
vx_uint32 VxPointProjectClipped(vx_vector3 *screen, const vx_vector3 *point);
void VxPointsProject(vx_vector2 *screens, const vx_vector3 *points, int npoints);
void VxPointsProjectClipped(vx_vector3 *screens, vx_uint32 *outcodes, const vx_vector3 *points, int npoints);

VX_END_DECLS

#endif
