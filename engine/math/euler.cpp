// Euler angles in all 24 orders, after Shoemake's Euler angle conversion
// (Graphics Gems IV). His matrices act on column vectors; ours are their
// transposes, so M(r, c) below reads or writes m[c][r].
#include <utility>

#include "math/math_private.h"

using vx::math::AngleSinCos;
using vx::math::kEulerEpsilon;
using vx::math::Sqrt;

namespace {

// A decoded order byte. i, j and k are three different axes: under repeat the third turn is about
// i again, and k is the axis left over.
struct Order {
    int i, j, k; // first, second and third axis of the sequence
    bool odd, repeat, rotating;
};

Order Decode(vx_uint8 code)
{
    // Looked up at i and i + 1, hence the fourth entry for i = 2. VX_EULER_ZYX_S (6) has i = 2 and
    // odd parity, so j = kNext[3] = 1 and k = kNext[2] = 0.
    static constexpr int kNext[4] = {1, 2, 0, 1};
    Order o;
    // A first axis of 3 means nothing; X keeps every index in range.
    o.i = (code & VX_EULER_FIRST_AXIS) == 3 ? 0 : code & VX_EULER_FIRST_AXIS;
    o.odd = (code & VX_EULER_PARITY_ODD) != 0;
    o.repeat = (code & VX_EULER_REPEAT) != 0;
    o.rotating = (code & VX_EULER_ROTATING) != 0;
    o.j = kNext[o.i + (o.odd ? 1 : 0)];
    o.k = kNext[o.i + (o.odd ? 0 : 1)];
    return o;
}

// Unsigned subtraction wraps at a full turn: 0x4000 gives 0xC000, and 0 stays 0.
vx_angle Negated(vx_angle a)
{
    return static_cast<vx_angle>(0u - a);
}

struct Angles {
    vx_angle x, y, z; // the published first, second and third
};

// A rotating order is coded as the fixed-axis sequence of the same rotation, which runs backwards:
// VX_EULER_ZYX_R (16) decodes to X, Y, Z, so the caller's third angle belongs to X and must come
// first.
Angles Published(const vx_euler &e, const Order &o)
{
    Angles a{e.a, e.b, e.c};
    if (o.rotating)
        std::swap(a.x, a.z);
    return a;
}

} // namespace

extern "C" {

void VxEulerToMatrix34(vx_matrix34 *dst, const vx_euler *euler)
{
    Order o = Decode(euler->order);
    Angles a = Published(*euler, o);
    // Odd parity exchanges two axes, which reverses the sense of each turn; negating the angles
    // lets the same formulas serve both parities.
    if (o.odd)
        a = {Negated(a.x), Negated(a.y), Negated(a.z)};
    auto [si, ci] = AngleSinCos(a.x);
    auto [sj, cj] = AngleSinCos(a.y);
    auto [sh, ch] = AngleSinCos(a.z);
    vx_scalar cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;

    vx_matrix34 m{};
    auto M = [&m](int r, int c) -> vx_scalar & { return m.m[c][r]; };
    int i = o.i, j = o.j, k = o.k;
    if (o.repeat) {
        M(i, i) = cj;
        M(i, j) = sj * si;
        M(i, k) = sj * ci;
        M(j, i) = sj * sh;
        M(j, j) = -cj * ss + cc;
        M(j, k) = -cj * cs - sc;
        M(k, i) = -sj * ch;
        M(k, j) = cj * sc + cs;
        M(k, k) = cj * cc - ss;
    } else {
        M(i, i) = cj * ch;
        M(i, j) = sj * sc - cs;
        M(i, k) = sj * cc + ss;
        M(j, i) = cj * sh;
        M(j, j) = sj * ss + cc;
        M(j, k) = sj * cs - sc;
        M(k, i) = -sj;
        M(k, j) = cj * si;
        M(k, k) = cj * ci;
    }
    *dst = m;
}

void VxMatrix34ToEuler(vx_euler *euler, const vx_matrix34 *mat)
{
    Order o = Decode(euler->order);
    auto M = [mat](int r, int c) { return mat->m[c][r]; };
    int i = o.i, j = o.j, k = o.k;
    vx_scalar x, y, z;
    if (o.repeat) {
        vx_scalar sy = Sqrt(M(i, j) * M(i, j) + M(i, k) * M(i, k));
        y = VxFloatAtan2(sy, M(i, i));
        if (sy > kEulerEpsilon) {
            x = VxFloatAtan2(M(i, j), M(i, k));
            z = VxFloatAtan2(M(j, i), -M(k, i));
        } else {
            // With the middle sine near 0 both outer turns share one axis, so only their sum or
            // difference can be recovered: x takes it all and z stays 0.
            x = VxFloatAtan2(-M(j, k), M(j, j));
            z = 0;
        }
    } else {
        vx_scalar cy = Sqrt(M(i, i) * M(i, i) + M(j, i) * M(j, i));
        // cy is never negative, so the middle angle stays within a quarter turn of 0. Angles (0,
        // 0x6000, 0) in VX_EULER_XYZ_S come back as about (0x8000, 0x2000, 0x8000), the same
        // rotation.
        y = VxFloatAtan2(-M(k, i), cy);
        if (cy > kEulerEpsilon) {
            x = VxFloatAtan2(M(k, j), M(k, k));
            z = VxFloatAtan2(M(j, i), M(i, i));
        } else {
            x = VxFloatAtan2(-M(j, k), M(j, j));
            z = 0;
        }
    }
    Angles a{VxRadianToAngle(x), VxRadianToAngle(y), VxRadianToAngle(z)};
    if (o.odd)
        a = {Negated(a.x), Negated(a.y), Negated(a.z)};
    if (o.rotating)
        std::swap(a.x, a.z);
    euler->a = a.x;
    euler->b = a.y;
    euler->c = a.z;
}

void VxEulerToMatrix4(vx_matrix4 *dst, const vx_euler *euler)
{
    vx_matrix34 m;
    VxEulerToMatrix34(&m, euler);
    VxMatrix4Copy34(dst, &m);
}

void VxMatrix4ToEuler(vx_euler *euler, const vx_matrix4 *m)
{
    vx_matrix34 m34;
    VxMatrix34Copy4(&m34, m);
    VxMatrix34ToEuler(euler, &m34);
}

void VxEulerToQuat(vx_quat *q, const vx_euler *euler)
{
    Order o = Decode(euler->order);
    Angles a = Published(*euler, o);
    // Only the middle angle is negated here, unlike in the matrix version; the sign change of
    // v[o.j] at the end completes the parity correction. For a turn about the middle axis alone
    // the two cancel, leaving the sine of half the angle.
    if (o.odd)
        a.y = Negated(a.y);
    // Half angles by a shift of the 16-bit value; a full turn less a unit
    // halves to nearly a half turn, which only negates the quaternion.
    auto [si, ci] = AngleSinCos(static_cast<vx_angle>(a.x >> 1));
    auto [sj, cj] = AngleSinCos(static_cast<vx_angle>(a.y >> 1));
    auto [sh, ch] = AngleSinCos(static_cast<vx_angle>(a.z >> 1));
    vx_scalar cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;

    vx_scalar v[3], w;
    if (o.repeat) {
        v[o.i] = cj * (cs + sc);
        v[o.j] = sj * (cc + ss);
        v[o.k] = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        v[o.i] = cj * sc - sj * cs;
        v[o.j] = cj * ss + sj * cc;
        v[o.k] = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (o.odd)
        v[o.j] = -v[o.j];
    *q = {v[0], v[1], v[2], w};
}

// Going through the matrix brings the same limits: the middle angle is confined to its range, and
// the third decoded angle is 0 where the outer axes coincide.
void VxQuatToEuler(vx_euler *euler, const vx_quat *q)
{
    vx_matrix34 m;
    VxQuatToMatrix34(&m, q);
    VxMatrix34ToEuler(euler, &m);
}

} // extern "C"
