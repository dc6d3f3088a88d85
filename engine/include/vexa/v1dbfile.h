/* Model, material and actor files: the structure templates of their
 * chunks, for tools that read the chunks one by one. The loaders and savers
 * are declared with their records (model.h, material.h, actor.h). */
#ifndef VEXA_V1DBFILE_H
#define VEXA_V1DBFILE_H

#include <stddef.h>

#include "datafile.h"
#include "pixelmap.h"
#include "transform.h"

VX_BEGIN_DECLS

extern const vx_file_struct VxVertexFileStruct;       /* VERTICES, OLD_VERTICES */
extern const vx_file_struct VxVertexUVFileStruct;     /* VERTEX_UV */
extern const vx_file_struct VxOldVertexUVFileStruct;  /* OLD_VERTICES_UV */
extern const vx_file_struct VxFaceFileStruct;         /* FACES */
extern const vx_file_struct VxOldFace1FileStruct;     /* OLD_FACES_1 */
extern const vx_file_struct VxOldFaceFileStruct;      /* OLD_FACES */
extern const vx_file_struct VxModelFileStruct;        /* MODEL, OLD_MODEL */
extern const vx_file_struct VxOldModel1FileStruct;    /* OLD_MODEL_1 */
extern const vx_file_struct VxPivotFileStruct;        /* PIVOT */
extern const vx_file_struct VxMaterialOldFileStruct;  /* MATERIAL_OLD */
extern const vx_file_struct VxMaterialFileStruct;     /* chunk 60 */
extern const vx_file_struct VxActorFileStruct;        /* ACTOR */
extern const vx_file_struct VxLightFileStruct;        /* LIGHT */
extern const vx_file_struct VxCameraFileStruct;       /* CAMERA */
extern const vx_file_struct VxBoundsFileStruct;       /* BOUNDS */
extern const vx_file_struct VxPlaneFileStruct;        /* PLANE */

/* By transform type: the chunk of each form and its template (none for the
 * identity, whose chunk has no body). */
typedef struct vx_file_transform_type {
    vx_uint32 chunk;
    const vx_file_struct *structure;
} vx_file_transform_type;

extern const vx_file_transform_type TransformTypes[VX_TRANSFORM_MAX];

/* The reference chunks of a material: the member each sets and the
 * registry its name is looked up in. */
typedef struct vx_file_material_map {
    vx_uint32 chunk;
    size_t member; /* offset of the vx_pixelmap pointer in vx_material */
    vx_pixelmap *(*find)(const char *name);
} vx_file_material_map;

enum { VX_FILE_MATERIAL_MAPS = 5 };
extern const vx_file_material_map MaterialMaps[VX_FILE_MATERIAL_MAPS];

VX_END_DECLS

#endif
