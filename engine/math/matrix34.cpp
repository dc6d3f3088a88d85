// 3x4 matrices: rows 0 to 2 the images of the axes, row 3 the translation.
// Results are built in locals and then stored, so destinations may alias
// sources everywhere.
#include "math/math_private.h"

using vx::math::AngleSinCos;
using vx::math::CheckedDeterminant;
using vx::math::kEpsilon;
using vx::math::Row;
using vx::math::SetRow;
using vx::math::Sqrt;

namespace {

vx_matrix34 Identity()
{
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
}

// Written out: the hottest operation of the scene walk.
vx_matrix34 Product(const vx_matrix34 &a, const vx_matrix34 &b)
{
    const auto &r = b.m;
    vx_matrix34 p;
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        // Row i of a is sent through b's axes as a vector. Row 3 goes through the same loop, which
        // turns and scales a's translation by b.
        vx_scalar x = a.m[i][0], y = a.m[i][1], z = a.m[i][2];
        p.m[i][0] = x * r[0][0] + y * r[1][0] + z * r[2][0];
        p.m[i][1] = x * r[0][1] + y * r[1][1] + z * r[2][1];
        p.m[i][2] = x * r[0][2] + y * r[1][2] + z * r[2][2];
    }
    // Only the translation row has an implied fourth component of 1, so b's translation is added
    // to it alone.
    p.m[3][0] += r[3][0];
    p.m[3][1] += r[3][1];
    p.m[3][2] += r[3][2];
    return p;
}

vx_matrix34 RotationX(vx_angle a)
{
    auto [s, c] = AngleSinCos(a);
    return {{{1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0}}};
}

// A positive angle turns z toward x, which puts the minus sign in row 0; in the X and Z rotations
// it sits in the later of the two rows.
vx_matrix34 RotationY(vx_angle a)
{
    auto [s, c] = AngleSinCos(a);
    return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0}}};
}

vx_matrix34 RotationZ(vx_angle a)
{
    auto [s, c] = AngleSinCos(a);
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}}};
}

// Rotation by the angle with sine s and cosine c about n, which must have unit length. For n = (0,
// 0, 1) the k terms vanish except in m[2][2], where c + (1 - c) = 1, and the result equals
// RotationZ.
vx_matrix34 RotationAbout(vx_scalar s, vx_scalar c, const vx_vector3 &n)
{
    vx_scalar k = 1 - c;
    return {{{c + k * n.x * n.x, k * n.x * n.y + s * n.z, k * n.x * n.z - s * n.y},
             {k * n.x * n.y - s * n.z, c + k * n.y * n.y, k * n.y * n.z + s * n.x},
             {k * n.x * n.z + s * n.y, k * n.y * n.z - s * n.x, c + k * n.z * n.z},
             {0, 0, 0}}};
}

// The axis is used as given, without normalising: (0, 0, 2) at a quarter turn would put 4 in
// m[2][2] instead of 1.
vx_matrix34 Rotation(vx_angle a, const vx_vector3 &axis)
{
    auto [s, c] = AngleSinCos(a);
    return RotationAbout(s, c, axis);
}

vx_matrix34 Translation(vx_scalar x, vx_scalar y, vx_scalar z)
{
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}};
}

vx_matrix34 Scaling(vx_scalar x, vx_scalar y, vx_scalar z)
{
    return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}, {0, 0, 0}}};
}

// Takes (x, y, z) to (x, y + sy * x, z + sz * x). The other two shears likewise put their factors
// in the row of the named axis.
vx_matrix34 ShearingX(vx_scalar sy, vx_scalar sz)
{
    return {{{1, sy, sz}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
}

vx_matrix34 ShearingY(vx_scalar sx, vx_scalar sz)
{
    return {{{1, 0, 0}, {sx, 1, sz}, {0, 0, 1}, {0, 0, 0}}};
}

vx_matrix34 ShearingZ(vx_scalar sx, vx_scalar sy)
{
    return {{{1, 0, 0}, {0, 1, 0}, {sx, sy, 1}, {0, 0, 0}}};
}

vx_vector3 Normalised(const vx_vector3 &v)
{
    vx_vector3 n;
    VxVector3Normalise(&n, &v);
    return n;
}

vx_vector3 Cross(const vx_vector3 &a, const vx_vector3 &b)
{
    vx_vector3 c;
    VxVector3Cross(&c, &a, &b);
    return c;
}

} // namespace

extern "C" {

void VxMatrix34Copy(vx_matrix34 *dst, const vx_matrix34 *src) { *dst = *src; }
void VxMatrix34Mul(vx_matrix34 *dst, const vx_matrix34 *a, const vx_matrix34 *b) { *dst = Product(*a, *b); }
void VxMatrix34Identity(vx_matrix34 *dst) { *dst = Identity(); }
void VxMatrix34RotateX(vx_matrix34 *dst, vx_angle a) { *dst = RotationX(a); }
void VxMatrix34RotateY(vx_matrix34 *dst, vx_angle a) { *dst = RotationY(a); }
void VxMatrix34RotateZ(vx_matrix34 *dst, vx_angle a) { *dst = RotationZ(a); }
void VxMatrix34Rotate(vx_matrix34 *dst, vx_angle a, const vx_vector3 *axis) { *dst = Rotation(a, *axis); }

void VxMatrix34Translate(vx_matrix34 *dst, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *dst = Translation(x, y, z);
}

void VxMatrix34Scale(vx_matrix34 *dst, vx_scalar x, vx_scalar y, vx_scalar z) { *dst = Scaling(x, y, z); }
void VxMatrix34ShearX(vx_matrix34 *dst, vx_scalar sy, vx_scalar sz) { *dst = ShearingX(sy, sz); }
void VxMatrix34ShearY(vx_matrix34 *dst, vx_scalar sx, vx_scalar sz) { *dst = ShearingY(sx, sz); }
void VxMatrix34ShearZ(vx_matrix34 *dst, vx_scalar sx, vx_scalar sy) { *dst = ShearingZ(sx, sy); }

// Full inverse by cofactors, returning the determinant. On a return of 0 dst keeps its old
// contents, so callers must test the result before using it.
vx_scalar VxMatrix34Inverse(vx_matrix34 *dst, const vx_matrix34 *src)
{
    const auto &m = src->m;
    // The six signed products are passed separately so that a sum lost to cancellation can be told
    // from one that is small by nature.
    const vx_scalar terms[6] = {
        m[0][0] * m[1][1] * m[2][2],  m[0][1] * m[1][2] * m[2][0],  m[0][2] * m[1][0] * m[2][1],
        -m[0][2] * m[1][1] * m[2][0], -m[0][1] * m[1][0] * m[2][2], -m[0][0] * m[1][2] * m[2][1],
    };
    // The determinant goes with the cube of a uniform scale: 2^-7 gives 2^-21 and passes, 2^-8
    // gives 2^-24 and is refused.
    vx_scalar det = CheckedDeterminant(terms, kEpsilon);
    if (det == 0)
        return 0;

    vx_matrix34 inv;
    // Entry [i][j] is the cofactor of [j][i], hence the swapped indices and the alternating signs.
    inv.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv.m[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / det;
    inv.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv.m[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    // The inverse translation is the negated old one sent through the inverted axes, so those nine
    // entries must be finished first. A scale of 2 with a translation of 4 in x gives 1/2 and -2.
    for (int j = 0; j < 3; j++)
        inv.m[3][j] = -(m[3][0] * inv.m[0][j] + m[3][1] * inv.m[1][j] + m[3][2] * inv.m[2][j]);
    *dst = inv;
    return det;
}

// Transposes the axes instead of inverting them, which is right only when they are orthonormal.
// Nothing checks this: a scale of 2 would stay 2. It is built in a local because the transpose
// reads entries that an aliased dst would already have overwritten.
void VxMatrix34LPInverse(vx_matrix34 *dst, const vx_matrix34 *src)
{
    const auto &m = src->m;
    vx_matrix34 inv;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            inv.m[i][j] = m[j][i];
        // Component i is the negated dot product of the translation with axis i, which is the old
        // translation sent through the transposed axes.
        inv.m[3][i] = -(m[3][0] * m[i][0] + m[3][1] * m[i][1] + m[3][2] * m[i][2]);
    }
    *dst = inv;
}

// Rebuilds an orthonormal, right-handed set of axes. Row 2 keeps its direction, row 1 only fixes
// the plane, and row 0 of the source is not read. Rows 1 and 2 must not be parallel, as their
// cross product then has no direction.
void VxMatrix34LPNormalise(vx_matrix34 *dst, const vx_matrix34 *src)
{
    vx_vector3 z = Normalised(Row(*src, 2));
    vx_vector3 x = Normalised(Cross(Row(*src, 1), z));
    // z and x are perpendicular unit vectors, so their cross product has unit length without
    // another normalisation. The order matters: x cross z would point y the other way.
    vx_vector3 y = Cross(z, x);
    vx_matrix34 r;
    SetRow(r, 0, x);
    SetRow(r, 1, y);
    SetRow(r, 2, z);
    SetRow(r, 3, Row(*src, 3));
    *dst = r;
}

// Turns a ball as if its front were dragged by (dx, dy). The axis lies in the xy plane at right
// angles to the drag, and the tangent of the angle is d / radius. For (3, 4) and radius 12, d = 5
// and h = 13, so (0, 0, 1) goes to (3, 4, 12) / 13.
void VxMatrix34RollingBall(vx_matrix34 *dst, vx_int32 dx, vx_int32 dy, vx_int32 radius)
{
    // Converted before squaring, since the integer squares could overflow.
    auto fx = static_cast<vx_scalar>(dx), fy = static_cast<vx_scalar>(dy), r = static_cast<vx_scalar>(radius);
    vx_scalar d = Sqrt(fx * fx + fy * fy);
    // Without a drag there is no axis, and the divisions by d below would fail. Past this point h
    // is positive too, even for a radius of 0, which gives a quarter turn.
    if (d == 0) {
        *dst = Identity();
        return;
    }
    vx_scalar h = Sqrt(d * d + r * r);
    *dst = RotationAbout(d / h, r / h, {-fy / d, fx / d, 0});
}

// Builds the matrix that takes the cube from -1 to 1 onto the box. A side from 2 to 6 gets centre
// 4 and half size 2, so -1 goes to 2 and 1 to 6.
void VxBoundsToMatrix34(vx_matrix34 *dst, const vx_bounds3 *bounds)
{
    const vx_scalar lo[3] = {bounds->min.x, bounds->min.y, bounds->min.z};
    const vx_scalar hi[3] = {bounds->max.x, bounds->max.y, bounds->max.z};
    vx_scalar centre[3], half[3];
    for (int i = 0; i < 3; i++) {
        // Halving before adding keeps the sum of two very large bounds from overflowing.
        centre[i] = lo[i] / 2 + hi[i] / 2;
        // A side without extent gets 1, as a 0 here would make the matrix singular.
        half[i] = hi[i] == lo[i] ? 1.0f : hi[i] / 2 - lo[i] / 2;
    }
    vx_matrix34 m = Scaling(half[0], half[1], half[2]);
    SetRow(m, 3, {centre[0], centre[1], centre[2]});
    *dst = m;
}

// Drops the fourth column, so the result acts like the source only where that column is 0, 0, 0,
// 1.
void VxMatrix34Copy4(vx_matrix34 *dst, const vx_matrix4 *src)
{
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++)
            dst->m[i][j] = src->m[i][j];
    }
}

// w weights the translation: 1 gives the result of VxMatrix34ApplyP, 0 that of VxMatrix34ApplyV.
void VxMatrix34Apply(vx_vector3 *dst, const vx_vector4 *src, const vx_matrix34 *m)
{
    const auto &r = m->m;
    vx_vector4 v = *src;
    *dst = {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + v.w * r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + v.w * r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + v.w * r[3][2]};
}

void VxMatrix34ApplyP(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m)
{
    const auto &r = m->m;
    vx_vector3 v = *src;
    *dst = {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + r[3][2]};
}

void VxMatrix34ApplyV(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m)
{
    const auto &r = m->m;
    vx_vector3 v = *src;
    *dst = {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

// Multiplies by the transpose of m, completed by a fourth column of 0, 0, 0, 1. The dot product of
// the result with a point p equals that of src with p times m, so plane-like vectors are carried
// from the target space back to the source space.
void VxMatrix34TApply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix34 *m)
{
    const auto &r = m->m;
    vx_vector4 v = *src;
    *dst = {v.x * r[0][0] + v.y * r[0][1] + v.z * r[0][2],
            v.x * r[1][0] + v.y * r[1][1] + v.z * r[1][2],
            v.x * r[2][0] + v.y * r[2][1] + v.z * r[2][2],
            v.x * r[3][0] + v.y * r[3][1] + v.z * r[3][2] + v.w};
}

// Dot products with the three axes; row 3 is ignored for points as well. With orthonormal axes
// this undoes the rotation but not the translation.
void VxMatrix34TApplyP(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m)
{
    const auto &r = m->m;
    vx_vector3 v = *src;
    *dst = {v.x * r[0][0] + v.y * r[0][1] + v.z * r[0][2],
            v.x * r[1][0] + v.y * r[1][1] + v.z * r[1][2],
            v.x * r[2][0] + v.y * r[2][1] + v.z * r[2][2]};
}

void VxMatrix34TApplyV(vx_vector3 *dst, const vx_vector3 *src, const vx_matrix34 *m)
{
    VxMatrix34TApplyP(dst, src, m);
}

// In the Pre forms the new transform acts before m, in m's source space; in the Post forms it acts
// after m, on its results, translation included.
void VxMatrix34Pre(vx_matrix34 *m, const vx_matrix34 *a) { *m = Product(*a, *m); }
void VxMatrix34Post(vx_matrix34 *m, const vx_matrix34 *a) { *m = Product(*m, *a); }
void VxMatrix34PreRotateX(vx_matrix34 *m, vx_angle a) { *m = Product(RotationX(a), *m); }
void VxMatrix34PostRotateX(vx_matrix34 *m, vx_angle a) { *m = Product(*m, RotationX(a)); }
void VxMatrix34PreRotateY(vx_matrix34 *m, vx_angle a) { *m = Product(RotationY(a), *m); }
void VxMatrix34PostRotateY(vx_matrix34 *m, vx_angle a) { *m = Product(*m, RotationY(a)); }
void VxMatrix34PreRotateZ(vx_matrix34 *m, vx_angle a) { *m = Product(RotationZ(a), *m); }
void VxMatrix34PostRotateZ(vx_matrix34 *m, vx_angle a) { *m = Product(*m, RotationZ(a)); }

void VxMatrix34PreRotate(vx_matrix34 *m, vx_angle a, const vx_vector3 *axis)
{
    *m = Product(Rotation(a, *axis), *m);
}

void VxMatrix34PostRotate(vx_matrix34 *m, vx_angle a, const vx_vector3 *axis)
{
    *m = Product(*m, Rotation(a, *axis));
}

// The offset is measured along m's axes: if m scales by 2, an offset of 1 moves the result by 2.
// VxMatrix34PostTranslate moves it by 1.
void VxMatrix34PreTranslate(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *m = Product(Translation(x, y, z), *m);
}

void VxMatrix34PostTranslate(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *m = Product(*m, Translation(x, y, z));
}

void VxMatrix34PreScale(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *m = Product(Scaling(x, y, z), *m);
}

// Scales the columns, so the translation is scaled too; VxMatrix34PreScale scales the axis rows
// and leaves row 3 alone.
void VxMatrix34PostScale(vx_matrix34 *m, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *m = Product(*m, Scaling(x, y, z));
}

// Adds sy times row 1 and sz times row 2 to row 0. The Post form instead adds multiples of the x
// column to the y and z columns, translation included.
void VxMatrix34PreShearX(vx_matrix34 *m, vx_scalar sy, vx_scalar sz) { *m = Product(ShearingX(sy, sz), *m); }
void VxMatrix34PostShearX(vx_matrix34 *m, vx_scalar sy, vx_scalar sz) { *m = Product(*m, ShearingX(sy, sz)); }
void VxMatrix34PreShearY(vx_matrix34 *m, vx_scalar sx, vx_scalar sz) { *m = Product(ShearingY(sx, sz), *m); }
void VxMatrix34PostShearY(vx_matrix34 *m, vx_scalar sx, vx_scalar sz) { *m = Product(*m, ShearingY(sx, sz)); }
void VxMatrix34PreShearZ(vx_matrix34 *m, vx_scalar sx, vx_scalar sy) { *m = Product(ShearingZ(sx, sy), *m); }
void VxMatrix34PostShearZ(vx_matrix34 *m, vx_scalar sx, vx_scalar sy) { *m = Product(*m, ShearingZ(sx, sy)); }

// Stores the unit normal and w = n . p0, so points on the plane satisfy n . p = w, with w on the
// other side of the equation from the usual n . p + d = 0. The points (0, 0, 5), (1, 0, 5) and (0,
// 1, 5) give (0, 0, 1, 5).
vx_bool VxPlaneEquation(vx_vector4 *plane, const vx_vector3 *p0, const vx_vector3 *p1, const vx_vector3 *p2)
{
    vx_vector3 e1, e2, n;
    VxVector3Sub(&e1, p1, p0);
    VxVector3Sub(&e2, p2, p0);
    VxVector3Cross(&n, &e1, &e2);
    vx_scalar length = VxVector3Length(&n);
    // Collinear or coinciding points leave no normal to divide by its length. The plane through p0
    // facing along z stands in, so the output is filled either way.
    bool degenerate = length == 0;
    if (degenerate)
        n = {0, 0, 1};
    else
        VxVector3InvScale(&n, &n, length);
    *plane = {n.x, n.y, n.z, VxVector3Dot(&n, p0)};
    // True reports the degenerate case, not success.
    return degenerate;
}

} // extern "C"
