/* Scene files of every kind the game opens: 3D Studio through Vx3dsImport,
 * glTF 2.0 (.gltf, .glb) and Wavefront OBJ through the Open Asset Import
 * Library. Built as the library vexa_scene, so that programs which import
 * no scenes do not link that library. */
#ifndef VEXA_FMT_SCENE_H
#define VEXA_FMT_SCENE_H

#include "fmt.h"

VX_BEGIN_DECLS

typedef enum vx_scene_kind {
    VX_SCENE_NONE = 0, /* none the game reads, or no file */
    VX_SCENE_3DS = 1,  /* first chunk id 0x4D4D, or a name ending ".3ds" in any case */
    VX_SCENE_GLTF = 2, /* glTF JSON */
    VX_SCENE_GLB = 3,  /* binary glTF */
    VX_SCENE_OBJ = 4   /* a name ending ".obj" in any case, holding OBJ text */
} vx_scene_kind;

/* What the file holds, from its name and first bytes. */
vx_scene_kind VxSceneKind(const char *name);

/* Imports a scene of any kind into the record Vx3dsImport makes, with the
 * same options, settings and report; 3D Studio files go to Vx3dsImport
 * itself. Null, after a failure report, for a file that cannot be read,
 * is of no kind the game reads, or holds what the import refuses. */
vx_fmt_results *VxSceneImport(const char *name, vx_uint16 options, const vx_3ds_settings *settings);

VX_END_DECLS

#endif
