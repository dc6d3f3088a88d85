/* Matrices of scalars, planes and boxes.
 *
 * Vectors are rows and multiply matrices from the left: p' = p . M. For a
 * 3x4 matrix p' = x m[0] + y m[1] + z m[2] + m[3]; rows 0 to 2 are the images
 * of the axes and row 3 is the translation. A . B applies A first, then B;
 * "Pre" forms compute X . M (X acts first), "Post" forms M . X. A positive
 * angle turns anticlockwise looking down the axis towards the origin, so the
 * rotation about X takes y to z. "TApply" forms give the dot products of the
 * vector with the rows.
 *
 * Destinations come first. Unless a function says otherwise, a destination
 * may be one of its sources. Nothing here allocates. */
#ifndef VEXA_MATRIX_H
#define VEXA_MATRIX_H

#include "vector.h"

VX_BEGIN_DECLS

typedef struct vx_matrix23 {
    vx_scalar m[3][2]; /* rows 0 and 1 the axes, row 2 the translation */
} vx_matrix23;

typedef struct vx_matrix34 {
    vx_scalar m[4][3];
} vx_matrix34;

typedef struct vx_matrix4 {
    vx_scalar m[4][4];
} vx_matrix4;

/* The plane a x + b y + c z + d = 0, as clip planes give it. (Face planes
 * of a prepared model are a unit normal and a distance instead.) */
typedef struct vx_plane {
    vx_vector4 eqn;
} vx_plane;

typedef struct vx_bounds3 {
    vx_vector3 min;
    vx_vector3 max;
} vx_bounds3;

/* 3x4 matrices. */
void VxMatrix34Copy(vx_matrix34 *dst, const vx_matrix34 *src);
void VxMatrix34Mul(vx_matrix34 *dst, const vx_matrix34 *a, const vx_matrix34 *b);
void VxMatrix34Identity(vx_matrix34 *dst);
void VxMatrix34RotateX(vx_matrix34 *dst, vx_angle a);
void VxMatrix34RotateY(vx_matrix34 *dst, vx_angle a);
void VxMatrix34RotateZ(vx_matrix34 *dst, vx_angle a);
void VxMatrix34Rotate(vx_matrix34 *dst, vx_angle a, const vx_vector3 *axis); /* axis of unit length */
void VxMatrix34Translate(vx_matrix34 *dst, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34Scale(vx_matrix34 *dst, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34ShearX(vx_matrix34 *dst, vx_scalar sy, vx_scalar sz);
void VxMatrix34ShearY(vx_matrix34 *dst, vx_scalar sx, vx_scalar sz);
void VxMatrix34ShearZ(vx_matrix34 *dst, vx_scalar sx, vx_scalar sy);
/* Returns the determinant, or 0 for a singular matrix (dst untouched). */
vx_scalar VxMatrix34Inverse(vx_matrix34 *dst, const vx_matrix34 *src);
/* Inverse of a rotation plus translation. */
void VxMatrix34LPInverse(vx_matrix34 *dst, const vx_matrix34 *src);
void VxMatrix34LPNormalise(vx_matrix34 *dst, const vx_matrix34 *src);
/* Rotation for a mouse drag of (dx, dy) over a ball of the given radius. */
void VxMatrix34RollingBall(vx_matrix34 *dst, vx_int32 dx, vx_int32 dy, vx_int32 radius);
/* Maps the cube [-1, 1]^3 onto the box. */
void VxBoundsToMatrix34(vx_matrix34 *dst, const vx_bounds3 *bounds);
void VxMatrix34Copy4(vx_matrix34 *dst, const vx_matrix4 *src);
void VxMatrix34Apply(vx_vector3 *dst, const vx_vector4 *src, const vx_matrix34 *m);
void VxMatrix34ApplyP(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m);
void VxMatrix34ApplyV(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m);
/* (v . m[0], v . m[1], v . m[2], v . m[3] + w) with v = (x, y, z). */
void VxMatrix34TApply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix34 *m);
/* (v . m[0], v . m[1], v . m[2]); both ignore the translation. */
void VxMatrix34TApplyP(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m);
void VxMatrix34TApplyV(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m);

void VxMatrix34Pre(vx_matrix34 *m, const vx_matrix34 *a);  /* m = a . m */
void VxMatrix34Post(vx_matrix34 *m, const vx_matrix34 *a); /* m = m . a */
void VxMatrix34PreRotateX(vx_matrix34 *m, vx_angle a);
void VxMatrix34PostRotateX(vx_matrix34 *m, vx_angle a);
void VxMatrix34PreRotateY(vx_matrix34 *m, vx_angle a);
void VxMatrix34PostRotateY(vx_matrix34 *m, vx_angle a);
void VxMatrix34PreRotateZ(vx_matrix34 *m, vx_angle a);
void VxMatrix34PostRotateZ(vx_matrix34 *m, vx_angle a);
void VxMatrix34PreRotate(vx_matrix34 *m, vx_angle a, const vx_vector3 *axis);
void VxMatrix34PostRotate(vx_matrix34 *m, vx_angle a, const vx_vector3 *axis);
void VxMatrix34PreTranslate(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34PostTranslate(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34PreScale(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34PostScale(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix34PreShearX(vx_matrix34 *m, vx_scalar sy, vx_scalar sz);
void VxMatrix34PostShearX(vx_matrix34 *m, vx_scalar sy, vx_scalar sz);
void VxMatrix34PreShearY(vx_matrix34 *m, vx_scalar sx, vx_scalar sz);
void VxMatrix34PostShearY(vx_matrix34 *m, vx_scalar sx, vx_scalar sz);
void VxMatrix34PreShearZ(vx_matrix34 *m, vx_scalar sx, vx_scalar sy);
void VxMatrix34PostShearZ(vx_matrix34 *m, vx_scalar sx, vx_scalar sy);

/* 4x4 matrices. */
void VxMatrix4Copy(vx_matrix4 *dst, const vx_matrix4 *src);
void VxMatrix4Mul(vx_matrix4 *dst, const vx_matrix4 *a, const vx_matrix4 *b);
void VxMatrix4Identity(vx_matrix4 *dst);
void VxMatrix4Scale(vx_matrix4 *dst, vx_scalar x, vx_scalar y, vx_scalar z);
void VxMatrix4ShearZ(vx_matrix4 *dst, vx_scalar sx, vx_scalar sy);
vx_scalar VxMatrix4Determinant(const vx_matrix4 *m);
void VxMatrix4Adjoint(vx_matrix4 *dst, const vx_matrix4 *m);
/* Returns the determinant; for a singular matrix (|det| < 2^-22) returns 0
 * and leaves the adjoint in dst. */
vx_scalar VxMatrix4Inverse(vx_matrix4 *dst, const vx_matrix4 *src);
void VxMatrix4Perspective(vx_matrix4 *dst, vx_angle field_of_view, vx_scalar aspect, vx_scalar hither,
                          vx_scalar yon);
void VxMatrix4Apply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix4 *m);
void VxMatrix4ApplyP(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m); /* w = 1 */
void VxMatrix4ApplyV(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m); /* w = 0 */
void VxMatrix4TApply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix4 *m);
void VxMatrix4TApplyP(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m);
void VxMatrix4TApplyV(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m);
void VxMatrix4Copy34(vx_matrix4 *dst, const vx_matrix34 *src); /* fourth column (0, 0, 0, 1) */
void VxMatrix4Mul34(vx_matrix4 *dst, const vx_matrix34 *a, const vx_matrix4 *b);
void VxMatrix4Pre34(vx_matrix4 *m, const vx_matrix34 *a); /* m = a . m */

/* 3x2 matrices. */
void VxMatrix23Copy(vx_matrix23 *dst, const vx_matrix23 *src);
void VxMatrix23Mul(vx_matrix23 *dst, const vx_matrix23 *a, const vx_matrix23 *b);
void VxMatrix23Identity(vx_matrix23 *dst);
void VxMatrix23Rotate(vx_matrix23 *dst, vx_angle a);
void VxMatrix23Translate(vx_matrix23 *dst, vx_scalar x, vx_scalar y);
void VxMatrix23Scale(vx_matrix23 *dst, vx_scalar x, vx_scalar y);
void VxMatrix23ShearX(vx_matrix23 *dst, vx_scalar s);
void VxMatrix23ShearY(vx_matrix23 *dst, vx_scalar s);
/* Returns the determinant, or 0 for a singular matrix (dst untouched). */
vx_scalar VxMatrix23Inverse(vx_matrix23 *dst, const vx_matrix23 *src);
void VxMatrix23LPInverse(vx_matrix23 *dst, const vx_matrix23 *src);
void VxMatrix23LPNormalise(vx_matrix23 *dst, const vx_matrix23 *src);
void VxMatrix23ApplyP(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m);
void VxMatrix23ApplyV(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m);
void VxMatrix23TApplyP(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m);
void VxMatrix23TApplyV(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m);
void VxMatrix23Pre(vx_matrix23 *m, const vx_matrix23 *a);  /* m = a . m */
void VxMatrix23Post(vx_matrix23 *m, const vx_matrix23 *a); /* m = m . a */
void VxMatrix23PreRotate(vx_matrix23 *m, vx_angle a);
void VxMatrix23PostRotate(vx_matrix23 *m, vx_angle a);
void VxMatrix23PreTranslate(vx_matrix23 *m, vx_scalar x, vx_scalar y);
void VxMatrix23PostTranslate(vx_matrix23 *m, vx_scalar x, vx_scalar y);
void VxMatrix23PreScale(vx_matrix23 *m, vx_scalar x, vx_scalar y);
void VxMatrix23PostScale(vx_matrix23 *m, vx_scalar x, vx_scalar y);
void VxMatrix23PreShearX(vx_matrix23 *m, vx_scalar s);
void VxMatrix23PostShearX(vx_matrix23 *m, vx_scalar s);
void VxMatrix23PreShearY(vx_matrix23 *m, vx_scalar s);
void VxMatrix23PostShearY(vx_matrix23 *m, vx_scalar s);

/* The plane through three points, normal (p1 - p0) x (p2 - p0) normalised.
 * Returns true, with the normal (0, 0, 1), when the points do not span a
 * plane. */
vx_bool VxPlaneEquation(vx_vector4 *plane, const vx_vector3 *p0, const vx_vector3 *p1, const vx_vector3 *p2);

VX_END_DECLS

#endif
