/* Side formats of the scene database: material scripts (a text form of
 * materials) and 3D Studio scene files. */
#ifndef VEXA_FMT_H
#define VEXA_FMT_H

#include "actor.h"
#include "material.h"
#include "model.h"

VX_BEGIN_DECLS

/* Material scripts. Reading allocates materials and registers nothing;
 * maps and tables are found by name in their registries, so register them
 * first. Saving with a null array saves every registered material. */
vx_uint32 VxMaterialScriptLoadMany(const char *name, vx_material **materials, vx_uint16 max);
vx_material *VxMaterialScriptLoad(const char *name);
vx_uint32 VxMaterialScriptSaveMany(const char *name, vx_material **materials, vx_uint16 count);
vx_uint32 VxMaterialScriptSave(const char *name, vx_material *material);

/* What Vx3dsImport produces: one bit per array of the result. */
enum {
    VX_FMT_ACTORS = 0x001,
    VX_FMT_MODELS = 0x002,
    VX_FMT_LIGHTS = 0x004,
    VX_FMT_CAMERAS = 0x008,
    VX_FMT_MATERIALS = 0x080,
    VX_FMT_PIXELMAPS = 0x100,
    VX_FMT_ALL = 0x7FFF
};

/* vx_3ds_settings.flags */
enum {
    VX_3DS_FLAT_HIERARCHY = 0x01,    /* ignore the keyframer's hierarchy */
    VX_3DS_APPLY_PERSPECTIVE = 0x02, /* materials get VX_MATF_PERSPECTIVE */
    VX_3DS_CONVERT_AXES = 0x04,      /* points (x, y, z) become (x, z, -y) */
    VX_3DS_MESH_AXES = 0x08,         /* meshes keep their local axes */
    VX_3DS_APPLY_PIVOTS = 0x10,      /* keyframer pivots move meshes */
    VX_3DS_NO_LIGHTS = 0x20,
    VX_3DS_NO_CAMERAS = 0x40,
    VX_3DS_SET_HITHER = 0x80         /* cameras take hither from the settings */
};

/* vx_3ds_settings.flags1 */
enum {
    VX_3DS_SET_YON = 0x01, /* cameras take yon from the settings */
    VX_3DS_SCALE = 0x02    /* positions and vertices are scaled */
};

/* Receives each line of the import's report, newline included. */
typedef void vx_3ds_report_cbfn(const char *text);

typedef struct vx_3ds_settings {
    vx_uint8 flags;  /* VX_3DS_* */
    vx_uint8 flags1; /* VX_3DS_SET_YON, VX_3DS_SCALE */
    vx_scalar hither;
    vx_scalar yon;
    vx_scalar scale;
    vx_3ds_report_cbfn *report; /* null: no report */
} vx_3ds_settings;

/* One array and one count for each bit from VX_FMT_ACTORS to
 * VX_FMT_PIXELMAPS; the arrays belong to the record, the objects do not.
 * The three arrays between cameras and materials are never produced. */
typedef struct vx_fmt_results {
    vx_actor **actors; /* the root alone */
    vx_model **models;
    vx_light **lights;
    vx_camera **cameras;
    void **_unused[3];
    vx_material **materials;
    vx_pixelmap **maps;
    vx_uint32 nactors;
    vx_uint32 nmodels;
    vx_uint32 nlights;
    vx_uint32 ncameras;
    vx_uint32 _nunused[3];
    vx_uint32 nmaterials;
    vx_uint32 nmaps;
} vx_fmt_results;

/* Null when the file cannot be opened or read (after a failure report) or
 * is corrupt (after the report line saying so). Settings may be null for
 * the defaults. Nothing produced is registered; free the record with
 * VxResFree. */
vx_fmt_results *Vx3dsImport(const char *name, vx_uint16 options, const vx_3ds_settings *settings);

VX_END_DECLS

#endif
