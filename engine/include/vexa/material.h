/* Materials, and the texture maps and tables (pixelmaps) they use. */
#ifndef VEXA_MATERIAL_H
#define VEXA_MATERIAL_H

#include "matrix.h"
#include "object.h"
#include "pixelmap.h"
#include "token.h"

VX_BEGIN_DECLS

/* vx_material.flags; the names are the material script keywords. */
enum {
    VX_MATF_LIGHT = 0x1,
    VX_MATF_PRELIT = 0x2,
    VX_MATF_SMOOTH = 0x4,
    VX_MATF_ENVIRONMENT_I = 0x8,
    VX_MATF_ENVIRONMENT_L = 0x10,
    VX_MATF_PERSPECTIVE = 0x20,
    VX_MATF_DECAL = 0x40,
    VX_MATF_ALWAYS_VISIBLE = 0x800,
    VX_MATF_TWO_SIDED = 0x1000,
    VX_MATF_FORCE_FRONT = 0x2000,
    VX_MATF_DITHER = 0x4000,
    VX_MATF_MAP_ANTIALIASING = 0x10000,
    VX_MATF_MAP_INTERPOLATION = 0x20000,
    VX_MATF_MIP_INTERPOLATION = 0x40000,
    VX_MATF_FOG_LOCAL = 0x80000,
    VX_MATF_SUBDIVIDE = 0x100000,
    VX_MATF_Z_TRANSPARENCY = 0x200000
};

/* vx_material.mode: clamp wins over mirror; neither wraps. */
enum {
    VX_MATM_WIDTH_MIRROR = 0x1,
    VX_MATM_WIDTH_CLAMP = 0x2,
    VX_MATM_HEIGHT_MIRROR = 0x4,
    VX_MATM_HEIGHT_CLAMP = 0x8,
    VX_MATM_ANTIALIASING = 0x100
};

/* Update bits of VxMaterialUpdate. */
enum {
    VX_MATU_MAP_TRANSFORM = 0x01,
    VX_MATU_RENDERING = 0x02,
    VX_MATU_LIGHTING = 0x04,
    VX_MATU_COLOURMAP = 0x08,
    VX_MATU_SCREENDOOR = 0x10,
    VX_MATU_EXTRA_SURFACE = 0x20,
    VX_MATU_EXTRA_PRIMITIVE = 0x40,
    VX_MATU_ALL = 0x7FFF
};

/* Flags of VxMapUpdate and VxTableUpdate. */
enum {
    VX_MAPU_ALL = 0x0FFF,
    VX_TABU_ALL = 0x7FFF,
    VX_BUFU_PREFER_SHARE = 0x8000 /* the renderer's buffer should share the pixels */
};

typedef struct vx_material {
    void *_reserved;  /* registries read the identifier as the second word */
    char *identifier; /* may be null */
    vx_uint32 colour; /* 0x00RRGGBB */
    vx_uint8 opacity; /* 255: opaque */
    vx_scalar ka;
    vx_scalar kd;
    vx_scalar ks;
    vx_scalar power;
    vx_uint32 flags; /* VX_MATF_* */
    vx_matrix23 map_transform;
    vx_uint8 index_base;
    vx_uint8 index_range;
    vx_pixelmap *colour_map; /* registered texture maps and tables */
    vx_pixelmap *screendoor;
    vx_pixelmap *index_shade;
    vx_pixelmap *index_blend;
    vx_pixelmap *index_fog;
    vx_token_value *extra_surface;
    vx_token_value *extra_primitive;
    vx_scalar fog_min;
    vx_scalar fog_max;
    vx_uint32 fog_colour;
    vx_uint32 mode; /* VX_MATM_* */
    vx_int32 subdivide_tolerance;
    void *user;        /* the application's; null by default, never saved */
    vx_object *stored; /* the renderer's state made from the material, or null */
} vx_material;

typedef vx_material *vx_material_find_cbfn(const char *pattern);
typedef vx_uint32 vx_material_enum_cbfn(vx_material *material, void *arg);
typedef vx_pixelmap *vx_map_find_cbfn(const char *pattern);
typedef vx_uint32 vx_map_enum_cbfn(vx_pixelmap *map, void *arg);
typedef vx_pixelmap *vx_table_find_cbfn(const char *pattern);
typedef vx_uint32 vx_table_enum_cbfn(vx_pixelmap *table, void *arg);

/* Registries: adding prepares the item for the renderer, removing releases
 * it; they never free an item. */
vx_material *VxMaterialAdd(vx_material *material);
vx_material *VxMaterialRemove(vx_material *material);
vx_material *VxMaterialFind(const char *pattern);
vx_material_find_cbfn *VxMaterialFindHook(vx_material_find_cbfn *hook);
vx_uint32 VxMaterialAddMany(vx_material **materials, int n);
vx_uint32 VxMaterialRemoveMany(vx_material **materials, int n);
vx_uint32 VxMaterialFindMany(const char *pattern, vx_material **materials, int max);
vx_uint32 VxMaterialCount(const char *pattern);
vx_uint32 VxMaterialEnum(const char *pattern, vx_material_enum_cbfn *callback, void *arg);

vx_pixelmap *VxMapAdd(vx_pixelmap *map);
vx_pixelmap *VxMapRemove(vx_pixelmap *map);
vx_pixelmap *VxMapFind(const char *pattern);
vx_map_find_cbfn *VxMapFindHook(vx_map_find_cbfn *hook);
vx_uint32 VxMapAddMany(vx_pixelmap **maps, int n);
vx_uint32 VxMapRemoveMany(vx_pixelmap **maps, int n);
vx_uint32 VxMapFindMany(const char *pattern, vx_pixelmap **maps, int max);
vx_uint32 VxMapCount(const char *pattern);
vx_uint32 VxMapEnum(const char *pattern, vx_map_enum_cbfn *callback, void *arg);

vx_pixelmap *VxTableAdd(vx_pixelmap *table);
vx_pixelmap *VxTableRemove(vx_pixelmap *table);
vx_pixelmap *VxTableFind(const char *pattern);
vx_table_find_cbfn *VxTableFindHook(vx_table_find_cbfn *hook);
vx_uint32 VxTableAddMany(vx_pixelmap **tables, int n);
vx_uint32 VxTableRemoveMany(vx_pixelmap **tables, int n);
vx_uint32 VxTableFindMany(const char *pattern, vx_pixelmap **tables, int max);
vx_uint32 VxTableCount(const char *pattern);
vx_uint32 VxTableEnum(const char *pattern, vx_table_enum_cbfn *callback, void *arg);

/* A copy of the default material under the scene database. */
vx_material *VxMaterialAllocate(const char *name);
void VxMaterialFree(vx_material *material);

/* Renderer objects for materials and pixelmaps; without a renderer the
 * updates do nothing. */
void VxMaterialUpdate(vx_material *material, vx_uint16 flags);
void VxMaterialClear(vx_material *material);
void VxMapUpdate(vx_pixelmap *map, vx_uint16 flags);
void VxTableUpdate(vx_pixelmap *table, vx_uint16 flags);
void VxBufferUpdate(vx_pixelmap *pm, vx_token use, vx_uint16 flags);
void VxBufferClear(vx_pixelmap *pm);

/* Material files. Loading registers nothing; map references are looked up
 * in the registries, so register maps and tables first. */
vx_material *VxMaterialLoad(const char *name);
vx_uint32 VxMaterialLoadMany(const char *name, vx_material **materials, vx_uint16 max);
vx_uint32 VxMaterialSave(const char *name, vx_material *material);
/* A null array saves every registered material. */
vx_uint32 VxMaterialSaveMany(const char *name, vx_material **materials, vx_uint16 count);
vx_error VxMaterialFileCount(const char *name, vx_uint16 *pcount);

VX_END_DECLS

#endif
