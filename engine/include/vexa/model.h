/* Models: the records an application builds, and the prepared form the
 * renderer draws. */
#ifndef VEXA_MODEL_H
#define VEXA_MODEL_H

#include "matrix.h"
#include "object.h"
#include "token.h"

VX_BEGIN_DECLS

struct vx_actor;
struct vx_material;
struct vx_model;
struct vx_order_table;

typedef struct vx_vertex {
    vx_vector3 p;   /* position in model space */
    vx_vector2 map; /* texture coordinates u, v */
    vx_uint8 index; /* colour index for indexed rendering */
    vx_uint8 red;
    vx_uint8 green;
    vx_uint8 blue;
    vx_vector3 n; /* the application's normal, read only with VX_MODF_CUSTOM_NORMALS */
} vx_vertex;

/* vx_face.flags: a hidden edge is not drawn and gets no edge number. */
enum {
    VX_FACEF_HIDE_EDGE_0 = 0x01, /* vertices 0-1 */
    VX_FACEF_HIDE_EDGE_1 = 0x02, /* vertices 1-2 */
    VX_FACEF_HIDE_EDGE_2 = 0x04  /* vertices 2-0 */
};

typedef struct vx_face {
    vx_uint16 vertices[3]; /* winding order */
    vx_uint16 smoothing;   /* groups sharing a bit share normals; 0 becomes 0xFFFF */
    struct vx_material *material; /* null: the default material */
    vx_uint8 index;
    vx_uint8 red;
    vx_uint8 green;
    vx_uint8 blue;
    vx_uint8 flags; /* VX_FACEF_* */
    /* Computed by preparation: unit normal n and distance d, n . p = d. */
    vx_vector3 n;
    vx_scalar d;
} vx_face;

/* Draws the model in place of its prepared geometry (VX_MODF_CUSTOM). */
typedef void vx_model_custom_cbfn(struct vx_actor *actor, struct vx_model *model, struct vx_material *material,
                                  struct vx_order_table *order_table, vx_uint8 style, vx_token on_screen);

/* Prepared model: one block, handed unchanged to the renderer's model
 * geometry format, so drivers read this layout too. Each group holds the
 * faces of one material; every pointer points into the same block. */
typedef struct vx_prepared_face {
    vx_uint16 vertices[3]; /* into the group's vertices */
    vx_uint16 edges[3];    /* 1 to the group's edge count; 0: not drawn */
    vx_vector4 eqn;        /* unit normal (x, y, z) and distance w: n . p = w */
} vx_prepared_face;

typedef struct vx_prepared_vertex {
    vx_vector3 p; /* model vertex minus the pivot */
    vx_vector2 map;
    vx_vector3 n; /* unit length */
} vx_prepared_vertex;

typedef struct vx_prepared_group {
    vx_object *stored; /* the material's stored state, or null */
    struct vx_material *material; /* whose faces these are; null: the default material */
    vx_prepared_face *faces;
    vx_uint32 *face_colours; /* (index << 24) | (red << 16) | (green << 8) | blue */
    vx_uint16 *face_user;    /* model face index of each prepared face */
    vx_prepared_vertex *vertices;
    vx_uint32 *vertex_colours;
    vx_uint16 *vertex_user; /* model vertex index of each prepared vertex */
    vx_uint16 nfaces;
    vx_uint16 nvertices;
    vx_uint16 nedges; /* number of edges + 1 */
} vx_prepared_group;

/* Groups follow the header; then, each area starting on a 32-byte boundary
 * of the block, the faces, vertices, vertex colours, face colours and the
 * user arrays of all groups, group after group. */
typedef struct vx_prepared_model {
    vx_uint32 size; /* of the whole block: decides whether it can be reused */
    vx_uint32 _pad0;
    vx_uint16 ngroups;
    vx_uint16 _pad1[7];
    vx_prepared_group *groups;
} vx_prepared_model;

#ifdef __cplusplus
static_assert(sizeof(vx_prepared_face) == 28, "prepared face layout");
static_assert(sizeof(vx_prepared_vertex) == 32, "prepared vertex layout");
static_assert(sizeof(vx_prepared_group) == 72, "prepared group layout");
static_assert(sizeof(vx_prepared_model) == 32, "prepared model header layout");
#else
_Static_assert(sizeof(vx_prepared_face) == 28, "prepared face layout");
_Static_assert(sizeof(vx_prepared_vertex) == 32, "prepared vertex layout");
_Static_assert(sizeof(vx_prepared_group) == 72, "prepared group layout");
_Static_assert(sizeof(vx_prepared_model) == 32, "prepared model header layout");
#endif

/* vx_model.flags */
enum {
    VX_MODF_DONT_WELD = 0x0001,      /* prepared vertices keyed by model vertex: never merged */
    VX_MODF_UPDATEABLE = 0x0002,     /* keep the vertex and face arrays after preparation */
    VX_MODF_KEEP_DATA = 0x0004,      /* the same */
    /* 0x0010 has no name: kept in files, no effect */
    VX_MODF_CUSTOM = 0x0020,         /* drawn by its custom function */
    VX_MODF_PREPREPARED = 0x0040,    /* the application maintains prepared itself */
    VX_MODF_DATA_KEPT = 0x0080,      /* arrays kept, no stored geometry */
    VX_MODF_CREASE = 0x0100,         /* smooth only below crease_angle */
    VX_MODF_CUSTOM_NORMALS = 0x0200, /* partial updates copy the vertices' n */
    VX_MODF_CUSTOM_BOUNDS = 0x0400,  /* bounds and radius are the application's */
    VX_MODF_USE_STORED = 0x0800      /* ask the renderer for stored geometry */
};

/* Update bits of VxModelUpdate; any bit of 0xFFD0 asks for a full rebuild. */
enum {
    VX_MODU_VERTEX_POSITIONS = 0x0001,
    VX_MODU_VERTEX_COLOURS = 0x0002,
    VX_MODU_VERTEX_MAPPING = 0x0004,
    VX_MODU_VERTEX_NORMALS = 0x0008,
    VX_MODU_FACE_COLOURS = 0x0020,
    VX_MODU_ALL = 0x7FFF
};

typedef struct vx_model {
    void *_reserved;   /* registries read the identifier as the second word */
    char *identifier;  /* may be null */
    vx_vertex *vertices; /* child resource; freed by preparation unless kept */
    vx_face *faces;      /* child resource */
    vx_uint16 nvertices;
    vx_uint16 nfaces;
    vx_vector3 pivot; /* subtracted from every vertex by preparation */
    vx_uint16 flags;  /* VX_MODF_* */
    vx_model_custom_cbfn *custom;
    vx_angle crease_angle;
    /* Computed by preparation unless VX_MODF_CUSTOM_BOUNDS. */
    vx_scalar radius;
    vx_bounds3 bounds;
    vx_prepared_model *prepared; /* child resource, or null */
    vx_object *stored;           /* the renderer's geometry, or null */
} vx_model;

typedef vx_model *vx_model_find_cbfn(const char *pattern);
typedef vx_uint32 vx_model_enum_cbfn(vx_model *model, void *arg);

/* Registry: adding prepares the model (VX_MODU_ALL), removing releases what
 * was prepared. The registry never frees a model. */
vx_model *VxModelAdd(vx_model *model);
vx_model *VxModelRemove(vx_model *model);
vx_model *VxModelFind(const char *pattern);
vx_model_find_cbfn *VxModelFindHook(vx_model_find_cbfn *hook);
vx_uint32 VxModelAddMany(vx_model **models, int n);
vx_uint32 VxModelRemoveMany(vx_model **models, int n);
vx_uint32 VxModelFindMany(const char *pattern, vx_model **models, int max);
vx_uint32 VxModelCount(const char *pattern);
vx_uint32 VxModelEnum(const char *pattern, vx_model_enum_cbfn *callback, void *arg);

/* A zero-filled model under the scene database, with zeroed arrays of the
 * given sizes (none for 0). */
vx_model *VxModelAllocate(const char *name, int nvertices, int nfaces);
void VxModelFree(vx_model *model);

void VxModelUpdate(vx_model *model, vx_uint16 flags);
/* Frees the prepared model and the stored geometry. */
void VxModelClear(vx_model *model);

/* Texture coordinates from vertex positions. */
enum {
    VX_APPLYMAP_PLANE = 0,
    VX_APPLYMAP_SPHERE = 1,
    VX_APPLYMAP_CYLINDER = 2,
    VX_APPLYMAP_DISC = 3,
    VX_APPLYMAP_NONE = 4
};

/* Axes of VxModelFitMap. */
enum {
    VX_FITMAP_PLUS_X = 0,
    VX_FITMAP_PLUS_Y = 1,
    VX_FITMAP_PLUS_Z = 2,
    VX_FITMAP_MINUS_X = 3,
    VX_FITMAP_MINUS_Y = 4,
    VX_FITMAP_MINUS_Z = 5
};

/* xform may be null (identity). */
void VxModelApplyMap(vx_model *model, int map_type, const vx_matrix34 *xform);
vx_matrix34 *VxModelFitMap(vx_model *model, int axis_0, int axis_1, vx_matrix34 *transform);

/* Model files. Loading registers nothing. */
vx_model *VxModelLoad(const char *name);
vx_uint32 VxModelLoadMany(const char *name, vx_model **models, vx_uint16 max);
vx_uint32 VxModelSave(const char *name, vx_model *model);
/* A null array saves every registered model. */
vx_uint32 VxModelSaveMany(const char *name, vx_model **models, vx_uint16 count);
vx_error VxModelFileCount(const char *name, vx_uint16 *pcount);

VX_END_DECLS

#endif
