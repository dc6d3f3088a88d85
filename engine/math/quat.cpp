// Quaternions (x, y, z, w), w the scalar part. A unit quaternion and its 3x4
// matrix turn row vectors the same way.
#include <cmath>

#include "math/math_private.h"

using vx::math::kEpsilon;
using vx::math::Sqrt;

extern "C" {

// Multiplies, normalises and blends quaternions and converts them to and from matrices. The
// product l * r, read through VxQuatToMatrix34, turns by r first and then by l. Both operands are
// copied before q is written, so q may be either of them. The conversions for 4x4 matrices go by
// way of a 3x4 one, leaving the rotation formulas in one place.
void VxQuatMul(vx_quat *q, const vx_quat *l, const vx_quat *r)
{
    vx_quat a = *l, b = *r;
    *q = {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void VxQuatNormalise(vx_quat *dst, const vx_quat *src)
{
    vx_quat s = *src;
    vx_scalar length = Sqrt(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w);
    // A zero quaternion has no direction; the identity is the harmless answer.
    if (length == 0) {
        *dst = {0, 0, 0, 1};
        return;
    }
    *dst = {s.x / length, s.y / length, s.z / length, s.w / length};
}

// Negating the vector part gives the conjugate, which equals the inverse for a unit quaternion.
void VxQuatInvert(vx_quat *dst, const vx_quat *src)
{
    *dst = {-src->x, -src->y, -src->z, src->w};
}

void VxQuatSlerp(vx_quat *q, const vx_quat *from, const vx_quat *to, vx_scalar t, vx_int16 spins)
{
    vx_quat a = *from, b = *to;
    vx_scalar cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation, so flipping b when the dot product is
    // negative takes the shorter arc.
    if (cosine < 0) {
        cosine = -cosine;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    vx_scalar scale_from, scale_to;
    // Nearly equal inputs would divide by a sine close to zero, so they are blended linearly. A
    // cosine that rounding has pushed above 1 goes that way too and does not reach acos.
    if (1 - cosine > kEpsilon) {
        // The arc and its share are taken in angle units, as the sines are.
        vx_angle omega = VxAngleFromUnits(std::acos(static_cast<double>(cosine)) * VX_RADIAN_TO_ANGLE);
        vx_scalar phi = t * static_cast<vx_scalar>(omega + spins * 32766);
        vx_scalar sin_omega = VxAngleSin(omega);
        // With spins = 0 and t = 0.5 on a 60 degree arc, both weights are 0.5 / 0.866, about
        // 0.577.
        scale_to = VxAngleSin(VxAngleFromUnits(phi)) / sin_omega;
        scale_from = VxAngleSin(VxAngleFromUnits(omega - phi)) / sin_omega;
    } else {
        scale_from = 1 - t;
        scale_to = t;
    }
    *q = {a.x * scale_from + b.x * scale_to, a.y * scale_from + b.y * scale_to, a.z * scale_from + b.z * scale_to,
          a.w * scale_from + b.w * scale_to};
}

// Expects a unit quaternion. Row 3 is cleared, so a translation has to be stored after this call.
void VxQuatToMatrix34(vx_matrix34 *dst, const vx_quat *q)
{
    vx_scalar x = q->x, y = q->y, z = q->z, w = q->w;
    *dst = {{{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y},
             {2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x},
             {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y},
             {0, 0, 0}}};
}

void VxMatrix34ToQuat(vx_quat *q, const vx_matrix34 *mat)
{
    const auto &m = mat->m;
    vx_scalar trace = m[0][0] + m[1][1] + m[2][2];
    if (trace >= 0) {
        // For a pure rotation trace + 1 is 4w², so s is twice w and at least 1 here, a sound
        // divisor. The identity has trace 3, giving s = 2 and w = 1.
        vx_scalar s = Sqrt(trace + 1);
        *q = {(m[1][2] - m[2][1]) * 0.5f / s, (m[2][0] - m[0][2]) * 0.5f / s, (m[0][1] - m[1][0]) * 0.5f / s, s / 2};
        return;
    }
    // From the largest diagonal element, the earlier axis on ties.
    static constexpr int kNext[3] = {1, 2, 0};
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    int j = kNext[i], k = kNext[j];
    // Here s is twice the size of component i. A negative trace means w² is under 1/4, so the
    // largest of the others exceeds 1/4 and s stays above 1. A half turn about x has diagonal 1,
    // -1, -1, giving s = 2 and x = 1.
    vx_scalar s = Sqrt(m[i][i] - m[j][j] - m[k][k] + 1);
    vx_scalar v[3];
    v[i] = s / 2;
    v[j] = (m[i][j] + m[j][i]) * 0.5f / s;
    v[k] = (m[i][k] + m[k][i]) * 0.5f / s;
    *q = {v[0], v[1], v[2], (m[j][k] - m[k][j]) * 0.5f / s};
}

void VxQuatToMatrix4(vx_matrix4 *dst, const vx_quat *q)
{
    vx_matrix34 m;
    VxQuatToMatrix34(&m, q);
    VxMatrix4Copy34(dst, &m);
}

void VxMatrix4ToQuat(vx_quat *q, const vx_matrix4 *m)
{
    vx_matrix34 m34;
    VxMatrix34Copy4(&m34, m);
    VxMatrix34ToQuat(q, &m34);
}

} // extern "C"
