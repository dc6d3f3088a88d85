// What the scene database's modules share.
#ifndef VEXA_V1DB_PRIVATE_H
#define VEXA_V1DB_PRIVATE_H

#include <vexa/v1db.h>

namespace vx::db {

// Combining the class of a product of transforms with one more transform.
vx_uint8 CombineClasses(vx_uint8 a, vx_uint8 b);

// Takes a freed actor out of the enabled tables and the environment.
void ActorDisableAll(vx_actor *a);

// The inverse of a matrix of the given transform class: the cheap one when
// lengths are preserved, the identity for a singular matrix.
void InverseOfClass(vx_matrix34 *dst, const vx_matrix34 *src, vx_uint32 transform_class);

// What a renderer's end takes from a model: everything, unless preparation
// freed its arrays; then only what the renderer made, as the prepared block
// could never be made again.
void ModelRendererRelease(vx_model *model);
// Only what the renderer made: stored geometry and the groups' states.
void ModelRendererForget(vx_model *model);

} // namespace vx::db

#endif
