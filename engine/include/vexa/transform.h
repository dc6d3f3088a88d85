/* Transforms in their seven forms, quaternions and Euler angles. */
#ifndef VEXA_TRANSFORM_H
#define VEXA_TRANSFORM_H

#include "matrix.h"

VX_BEGIN_DECLS

typedef struct vx_quat {
    vx_scalar x, y, z, w; /* w is the scalar part */
} vx_quat;

/* Order byte: bits 0-1 the first axis (0 X, 1 Y, 2 Z); 4 odd parity (the
 * second and third axes swapped from the cycle X, Y, Z); 8 repetition (the
 * third axis is the first); 16 rotating frame. */
enum {
    VX_EULER_FIRST_AXIS = 3,
    VX_EULER_PARITY_ODD = 4,
    VX_EULER_REPEAT = 8,
    VX_EULER_ROTATING = 16,

    VX_EULER_XYZ_S = 0,
    VX_EULER_XYX_S = 8,
    VX_EULER_XZY_S = 4,
    VX_EULER_XZX_S = 12,
    VX_EULER_YZX_S = 1,
    VX_EULER_YZY_S = 9,
    VX_EULER_YXZ_S = 5,
    VX_EULER_YXY_S = 13,
    VX_EULER_ZXY_S = 2,
    VX_EULER_ZXZ_S = 10,
    VX_EULER_ZYX_S = 6,
    VX_EULER_ZYZ_S = 14,
    VX_EULER_ZYX_R = 16,
    VX_EULER_XYX_R = 24,
    VX_EULER_YZX_R = 20,
    VX_EULER_XZX_R = 28,
    VX_EULER_XZY_R = 17,
    VX_EULER_YZY_R = 25,
    VX_EULER_ZXY_R = 21,
    VX_EULER_YXY_R = 29,
    VX_EULER_YXZ_R = 18,
    VX_EULER_ZXZ_R = 26,
    VX_EULER_XYZ_R = 22,
    VX_EULER_ZYZ_R = 30
};

typedef struct vx_euler {
    vx_angle a, b, c; /* first, second and third angles */
    vx_uint8 order;
} vx_euler;

enum {
    VX_TRANSFORM_MATRIX34 = 0,
    VX_TRANSFORM_MATRIX34_LP = 1, /* kept orthonormal: rotation and translation only */
    VX_TRANSFORM_QUAT = 2,
    VX_TRANSFORM_EULER = 3,
    VX_TRANSFORM_LOOK_UP = 4,
    VX_TRANSFORM_TRANSLATION = 5,
    VX_TRANSFORM_IDENTITY = 6,
    VX_TRANSFORM_MAX = 7
};

/* The translation t of every form lies where row 3 of mat lies, so a change
 * of form never moves what the transform places. */
typedef struct vx_transform {
    vx_uint16 type;
    union {
        vx_matrix34 mat;
        struct {
            vx_quat q;
            vx_scalar _pad[5];
            vx_vector3 t;
        } quat;
        struct {
            vx_euler e;
            vx_scalar _pad[7];
            vx_vector3 t;
        } euler;
        struct {
            vx_vector3 look;
            vx_vector3 up;
            vx_scalar _pad[3];
            vx_vector3 t;
        } look_up;
        struct {
            vx_scalar _pad[9];
            vx_vector3 t;
        } translate;
    } t;
} vx_transform;

void VxTransformToMatrix34(vx_matrix34 *dst, const vx_transform *xform);
/* Into the form the transform already has. */
void VxMatrix34ToTransform(vx_transform *xform, const vx_matrix34 *m);
/* Into the form dst already has. */
void VxTransformToTransform(vx_transform *dst, const vx_transform *src);
void VxMatrix34PreTransform(vx_matrix34 *m, const vx_transform *xform);  /* m = T . m */
void VxMatrix34PostTransform(vx_matrix34 *m, const vx_transform *xform); /* m = m . T */
void VxMatrix4PreTransform(vx_matrix4 *m, const vx_transform *xform);    /* m = T . m */

/* The conversions read the order from the vx_euler in both directions;
 * matrices get a zero translation and their translation is ignored. */
void VxEulerToMatrix34(vx_matrix34 *dst, const vx_euler *euler);
void VxMatrix34ToEuler(vx_euler *euler, const vx_matrix34 *m);
void VxEulerToMatrix4(vx_matrix4 *dst, const vx_euler *euler);
void VxMatrix4ToEuler(vx_euler *euler, const vx_matrix4 *m);
void VxEulerToQuat(vx_quat *q, const vx_euler *euler);
void VxQuatToEuler(vx_euler *euler, const vx_quat *q);

void VxQuatMul(vx_quat *q, const vx_quat *l, const vx_quat *r); /* q = l r */
/* A zero quaternion gives the identity. */
void VxQuatNormalise(vx_quat *dst, const vx_quat *src);
void VxQuatInvert(vx_quat *dst, const vx_quat *src); /* of a unit quaternion */
/* Spherical interpolation by t, adding spins whole turns of the rotation on
 * the way; the result is not renormalised. */
void VxQuatSlerp(vx_quat *q, const vx_quat *from, const vx_quat *to, vx_scalar t, vx_int16 spins);
void VxQuatToMatrix34(vx_matrix34 *dst, const vx_quat *q);
void VxMatrix34ToQuat(vx_quat *q, const vx_matrix34 *m);
void VxQuatToMatrix4(vx_matrix4 *dst, const vx_quat *q);
void VxMatrix4ToQuat(vx_quat *q, const vx_matrix4 *m);

VX_END_DECLS

#endif
