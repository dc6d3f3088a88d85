/* Vectors of scalars. Destinations come first; a destination may be one of
 * the sources. */
#ifndef VEXA_VECTOR_H
#define VEXA_VECTOR_H

#include "scalar.h"

VX_BEGIN_DECLS

typedef struct vx_vector2 {
    vx_scalar x, y;
} vx_vector2;

typedef struct vx_vector3 {
    vx_scalar x, y, z;
} vx_vector3;

typedef struct vx_vector4 {
    vx_scalar x, y, z, w;
} vx_vector4;

void VxVector2Copy(vx_vector2 *dst, const vx_vector2 *src);
void VxVector2Set(vx_vector2 *dst, vx_scalar x, vx_scalar y);
void VxVector2SetInt(vx_vector2 *dst, vx_int32 x, vx_int32 y);
void VxVector2SetFloat(vx_vector2 *dst, float x, float y);
void VxVector2Negate(vx_vector2 *dst, const vx_vector2 *v);
void VxVector2Add(vx_vector2 *dst, const vx_vector2 *a, const vx_vector2 *b);
void VxVector2Accumulate(vx_vector2 *dst, const vx_vector2 *a);
void VxVector2Sub(vx_vector2 *dst, const vx_vector2 *a, const vx_vector2 *b);
void VxVector2Scale(vx_vector2 *dst, const vx_vector2 *v, vx_scalar s);
void VxVector2InvScale(vx_vector2 *dst, const vx_vector2 *v, vx_scalar s);
vx_scalar VxVector2Dot(const vx_vector2 *a, const vx_vector2 *b);
vx_scalar VxVector2Length(const vx_vector2 *v);
vx_scalar VxVector2LengthSquared(const vx_vector2 *v);
/* A vector no longer than 2^-22 normalises to (1, 0). */
void VxVector2Normalise(vx_vector2 *dst, const vx_vector2 *v);

void VxVector3Copy(vx_vector3 *dst, const vx_vector3 *src);
void VxVector3Set(vx_vector3 *dst, vx_scalar x, vx_scalar y, vx_scalar z);
void VxVector3SetInt(vx_vector3 *dst, vx_int32 x, vx_int32 y, vx_int32 z);
void VxVector3SetFloat(vx_vector3 *dst, float x, float y, float z);
void VxVector3Negate(vx_vector3 *dst, const vx_vector3 *v);
void VxVector3Add(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b);
void VxVector3Accumulate(vx_vector3 *dst, const vx_vector3 *a);
void VxVector3Sub(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b);
void VxVector3Scale(vx_vector3 *dst, const vx_vector3 *v, vx_scalar s);
void VxVector3InvScale(vx_vector3 *dst, const vx_vector3 *v, vx_scalar s);
vx_scalar VxVector3Dot(const vx_vector3 *a, const vx_vector3 *b);
void VxVector3Cross(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b);
vx_scalar VxVector3Length(const vx_vector3 *v);
vx_scalar VxVector3LengthSquared(const vx_vector3 *v);
/* A vector no longer than 2^-22 normalises to (1, 0, 0). */
void VxVector3Normalise(vx_vector3 *dst, const vx_vector3 *v);
/* No threshold: a zero vector gives non-finite components; dst is left as it
 * was only when 1 / length is exactly 0 (an infinite length). */
void VxVector3NormaliseQuick(vx_vector3 *dst, const vx_vector3 *v);
/* Falls back to (1, 0, 0) only for a length of exactly 0. */
void VxVector3NormaliseExact(vx_vector3 *dst, const vx_vector3 *v);

void VxVector4Copy(vx_vector4 *dst, const vx_vector4 *src);
vx_scalar VxVector4Dot(const vx_vector4 *a, const vx_vector4 *b);

VX_END_DECLS

#endif
