// Transforms: a 3x4 matrix, a quaternion or Euler angles with a translation,
// a look direction with an up vector, a bare translation, or identity.
#include <cstddef>

#include "math/math_private.h"

using vx::math::Row;
using vx::math::SetRow;

namespace {

// Converts transforms between their stored forms, with the 3x4 matrix as the common ground.
// VxTransformToMatrix34 reads any form into a matrix and VxMatrix34ToTransform writes a matrix
// into whatever form the target's type names, so that type must be set beforehand. Conversion
// between two forms chains the two, and the Pre and Post calls reduce a transform to a matrix
// before multiplying.
static_assert(offsetof(vx_transform, t.quat.t) == offsetof(vx_transform, t.mat.m[3]));
// The asserts hold the translation of each form at the same place as row 3 of the matrix; a
// reordered member would stop the build.
static_assert(offsetof(vx_transform, t.euler.t) == offsetof(vx_transform, t.mat.m[3]));
static_assert(offsetof(vx_transform, t.look_up.t) == offsetof(vx_transform, t.mat.m[3]));
static_assert(offsetof(vx_transform, t.translate.t) == offsetof(vx_transform, t.mat.m[3]));
// Four bytes of type and then the matrix: no padding, and no form larger than the matrix.
static_assert(sizeof(vx_transform) == 4 + sizeof(vx_matrix34));

// The actor looks along its -z axis with its y axis towards up.
vx_matrix34 LookUpMatrix(const vx_vector3 &look, const vx_vector3 &up, const vx_vector3 &t)
{
    vx_vector3 z, x, y;
    VxVector3Normalise(&z, &look);
    VxVector3Negate(&z, &z);
    // With look (0, 0, -1) and up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0) and y is (0, 1, 0),
    // the identity. Up must not be parallel to look, or this product is zero and gives no side
    // direction.
    VxVector3Cross(&x, &up, &z);
    VxVector3Normalise(&x, &x);
    // No normalising is needed, as z and x are already unit length and at right angles.
    VxVector3Cross(&y, &z, &x);
    vx_matrix34 m;
    SetRow(m, 0, x);
    SetRow(m, 1, y);
    SetRow(m, 2, z);
    SetRow(m, 3, t);
    return m;
}

} // namespace

extern "C" {

void VxTransformToMatrix34(vx_matrix34 *dst, const vx_transform *xform)
{
    // dst may be the transform's own matrix.
    const vx_transform x = *xform;
    switch (x.type) {
    case VX_TRANSFORM_MATRIX34:
    case VX_TRANSFORM_MATRIX34_LP:
        *dst = x.t.mat;
        break;
    case VX_TRANSFORM_QUAT:
        VxQuatToMatrix34(dst, &x.t.quat.q);
        // Has to follow the rotation, because VxQuatToMatrix34 clears row 3.
        SetRow(*dst, 3, x.t.quat.t);
        break;
    case VX_TRANSFORM_EULER:
        VxEulerToMatrix34(dst, &x.t.euler.e);
        SetRow(*dst, 3, x.t.euler.t);
        break;
    case VX_TRANSFORM_LOOK_UP:
        *dst = LookUpMatrix(x.t.look_up.look, x.t.look_up.up, x.t.look_up.t);
        break;
    case VX_TRANSFORM_TRANSLATION:
        VxMatrix34Translate(dst, x.t.translate.t.x, x.t.translate.t.y, x.t.translate.t.z);
        break;
    default: // identity, and nothing better for a type that is not known
        VxMatrix34Identity(dst);
        break;
    }
}

void VxMatrix34ToTransform(vx_transform *xform, const vx_matrix34 *mat)
{
    // mat may be the transform's own matrix.
    const vx_matrix34 m = *mat;
    switch (xform->type) {
    case VX_TRANSFORM_MATRIX34:
        xform->t.mat = m;
        break;
    case VX_TRANSFORM_MATRIX34_LP:
        VxMatrix34LPNormalise(&xform->t.mat, &m);
        break;
    case VX_TRANSFORM_QUAT:
        VxMatrix34ToQuat(&xform->t.quat.q, &m);
        xform->t.quat.t = Row(m, 3);
        break;
    case VX_TRANSFORM_EULER:
        VxMatrix34ToEuler(&xform->t.euler.e, &m);
        xform->t.euler.t = Row(m, 3);
        break;
    case VX_TRANSFORM_LOOK_UP: {
        vx_vector3 z = Row(m, 2);
        VxVector3Negate(&xform->t.look_up.look, &z);
        vx_vector3 &up = xform->t.look_up.up;
        // The matrix supplies only the look direction. An up vector already in the transform is
        // kept, and (0, 1, 0) stands in just for a zero one.
        if (up.x == 0 && up.y == 0 && up.z == 0)
            up = {0, 1, 0};
        xform->t.look_up.t = Row(m, 3);
        break;
    }
    // Only row 3 fits this form; rotation and scale are dropped.
    case VX_TRANSFORM_TRANSLATION:
        xform->t.translate.t = Row(m, 3);
        break;
    default:
        break;
    }
}

void VxTransformToTransform(vx_transform *dst, const vx_transform *src)
{
    // Also covers dst and src being the same object.
    if (dst->type == src->type) {
        *dst = *src;
        return;
    }
    if (dst->type == VX_TRANSFORM_MATRIX34 || dst->type == VX_TRANSFORM_MATRIX34_LP) {
        VxTransformToMatrix34(&dst->t.mat, src);
        // A plain matrix may carry scale or shear, so it is normalised on its way into the
        // length-preserving type.
        if (src->type == VX_TRANSFORM_MATRIX34 && dst->type == VX_TRANSFORM_MATRIX34_LP)
            VxMatrix34LPNormalise(&dst->t.mat, &dst->t.mat);
        return;
    }
    vx_matrix34 m;
    VxTransformToMatrix34(&m, src);
    VxMatrix34ToTransform(dst, &m);
}

void VxMatrix34PreTransform(vx_matrix34 *m, const vx_transform *xform)
{
    // Identity leaves m exactly as it was and saves a multiplication. An unknown type does not
    // stop here; it is multiplied in as an identity matrix.
    if (xform->type == VX_TRANSFORM_IDENTITY)
        return;
    vx_matrix34 t;
    VxTransformToMatrix34(&t, xform);
    VxMatrix34Pre(m, &t);
}

void VxMatrix34PostTransform(vx_matrix34 *m, const vx_transform *xform)
{
    if (xform->type == VX_TRANSFORM_IDENTITY)
        return;
    vx_matrix34 t;
    VxTransformToMatrix34(&t, xform);
    VxMatrix34Post(m, &t);
}

// The transform takes effect ahead of m, through VxMatrix4Pre34.
void VxMatrix4PreTransform(vx_matrix4 *m, const vx_transform *xform)
{
    if (xform->type == VX_TRANSFORM_IDENTITY)
        return;
    vx_matrix34 t;
    VxTransformToMatrix34(&t, xform);
    VxMatrix4Pre34(m, &t);
}

} // extern "C"
