/* Actors: the scene tree, its kinds, and the geometric queries on it. */
#ifndef VEXA_ACTOR_H
#define VEXA_ACTOR_H

#include "material.h"
#include "model.h"
#include "pixelmap.h"
#include "transform.h"

VX_BEGIN_DECLS

enum {
    VX_ACTOR_NONE = 0, /* grouping node */
    VX_ACTOR_MODEL = 1,
    VX_ACTOR_LIGHT = 2,
    VX_ACTOR_CAMERA = 3,
    _VX_ACTOR_RESERVED = 4,
    VX_ACTOR_BOUNDS = 5,
    VX_ACTOR_BOUNDS_CORRECT = 6,
    VX_ACTOR_CLIP_PLANE = 7,
    VX_ACTOR_HORIZON_PLANE = 8 /* only ever enabled; nothing draws it */
};

enum {
    VX_RSTYLE_DEFAULT = 0, /* inherit */
    VX_RSTYLE_NONE = 1,    /* the subtree is not drawn */
    VX_RSTYLE_POINTS = 2,
    VX_RSTYLE_EDGES = 3,
    VX_RSTYLE_FACES = 4,
    VX_RSTYLE_BOUNDING_POINTS = 5,
    VX_RSTYLE_BOUNDING_EDGES = 6,
    VX_RSTYLE_BOUNDING_FACES = 7
};

/* The first three words are a vx_simple_node (next, prev) and the
 * vx_simple_list head of the children, so the simple-list functions work
 * on actors. */
typedef struct vx_actor {
    struct vx_actor *next;
    struct vx_actor **prev;
    struct vx_actor *children; /* most recently added first */
    struct vx_actor *parent;   /* null for a root */
    vx_uint16 depth;           /* 0 for a root */
    vx_uint8 type;             /* VX_ACTOR_* */
    char *identifier;          /* may be null */
    vx_model *model;           /* null: the model in use above, else the default model */
    vx_material *material;     /* inherited by descendants that have none */
    vx_uint8 render_style;     /* VX_RSTYLE_* */
    void *render_data;         /* the order table of the subtree, or null */
    vx_transform t;            /* places the actor in its parent's space */
    void *type_data;           /* vx_light, vx_camera, vx_bounds3 or vx_plane */
} vx_actor;

enum {
    VX_LIGHT_POINT = 0,
    VX_LIGHT_DIRECT = 1,
    VX_LIGHT_SPOT = 2,
    VX_LIGHT_TYPE = 3, /* mask of the three above */
    VX_LIGHT_VIEW = 4  /* lit in view space instead of model space */
};

typedef struct vx_light {
    char *identifier;
    vx_uint8 type;    /* VX_LIGHT_* */
    vx_uint32 colour; /* 0x00RRGGBB */
    vx_scalar attenuation_c;
    vx_scalar attenuation_l;
    vx_scalar attenuation_q;
    vx_angle cone_outer;
    vx_angle cone_inner;
} vx_light;

enum {
    VX_CAMERA_PARALLEL = 0,
    VX_CAMERA_PERSPECTIVE = 1,
    VX_CAMERA_PERSPECTIVE_OLD = 2,      /* the matrix is left as it is */
    VX_CAMERA_PARALLEL_OLD = 3,         /* scale by the view volume, from hither */
    VX_CAMERA_PERSPECTIVE_MATRIX4 = 4   /* VxMatrix4Perspective */
};

typedef struct vx_camera {
    char *identifier;
    vx_uint8 type; /* VX_CAMERA_* */
    vx_angle field_of_view;
    vx_scalar hither_z; /* distances of the near and far planes */
    vx_scalar yon_z;
    vx_scalar aspect; /* width over height */
    vx_scalar width;  /* view volume of the parallel forms */
    vx_scalar height;
} vx_camera;

/* Type data: vx_bounds3 for bounds actors, vx_plane (a x + b y + c z + d = 0
 * in the actor's space) for clip planes; both in matrix.h. */

/* Type data may be null: lights, cameras, bounds and clip planes then get a
 * default record of their own under the actor. */
vx_actor *VxActorAllocate(vx_uint8 type, void *type_data);
/* Frees the subtree; the actor must already be removed from its parent. */
void VxActorFree(vx_actor *a);
vx_actor *VxActorAdd(vx_actor *parent, vx_actor *a);
vx_actor *VxActorRemove(vx_actor *a);
/* Moves the actor under the parent keeping its place in the world. */
void VxActorRelink(vx_actor *parent, vx_actor *a);

typedef vx_uint32 vx_actor_enum_cbfn(vx_actor *a, void *arg);
/* The callback may remove the child it is given. */
vx_uint32 VxActorEnum(vx_actor *parent, vx_actor_enum_cbfn *callback, void *arg);
/* Paths of name patterns separated by '/'; a null path gives the children. */
vx_uint32 VxActorSearchMany(vx_actor *root, const char *path, vx_actor **actors, int max);
vx_actor *VxActorSearch(vx_actor *root, const char *path);

/* Transform classes are the transform types; combining them says how
 * general a product of transforms is (0: any affine matrix, else lengths are
 * preserved). */
vx_uint8 VxActorToActorMatrix34(vx_matrix34 *m, vx_actor *a, vx_actor *b);
/* True when the ancestor was reached; pclass may be null. */
vx_bool VxActorToRootMatrix34(vx_matrix34 *m, vx_actor *a, vx_actor *ancestor, vx_uint8 *pclass);
/* PERSPECTIVE, PARALLEL, or 0 for an unknown camera type. */
vx_token VxCameraToScreenMatrix4(vx_matrix4 *m, vx_actor *camera);
void VxActorToScreenMatrix4(vx_matrix4 *m, vx_actor *a, vx_actor *camera);
/* The box of the subtree's models in the actor's own space. */
vx_bounds3 *VxActorToBounds(vx_bounds3 *b, vx_actor *ap);

/* Enabled lights (16), clip planes (6) and horizon planes (6). */
void VxLightEnable(vx_actor *l);
void VxLightDisable(vx_actor *l);
void VxClipPlaneEnable(vx_actor *cp);
void VxClipPlaneDisable(vx_actor *cp);
void VxHorizonPlaneEnable(vx_actor *hp);
void VxHorizonPlaneDisable(vx_actor *hp);
/* Returns the previous environment actor. */
vx_actor *VxEnvironmentSet(vx_actor *a);

/* Camera depth conversions: screen depth runs from -32768 at hither to
 * 32768 at yon. Camera-space z is negative in front of the camera. */
vx_scalar VxCameraZToScreenDepth(vx_scalar z, const vx_camera *camera);
vx_scalar VxScreenDepthToCameraZ(vx_scalar depth, const vx_camera *camera);
vx_scalar VxScreenDepthToCameraSpaceZ(vx_actor *camera, vx_scalar depth);
void VxScreenXYZToCamera(vx_vector3 *point, vx_actor *camera, const vx_pixelmap *screen, vx_int16 x, vx_int16 y,
                         vx_scalar depth);

/* Actor files: each actor is the root of a tree. Models and materials are
 * found by name in the registries, so register them first. */
vx_actor *VxActorLoad(const char *name);
vx_uint32 VxActorLoadMany(const char *name, vx_actor **actors, vx_uint16 max);
vx_uint32 VxActorSave(const char *name, vx_actor *a);
vx_uint32 VxActorSaveMany(const char *name, vx_actor **actors, vx_uint16 count);
vx_error VxActorFileCount(const char *name, vx_uint16 *pcount);

VX_END_DECLS

#endif
