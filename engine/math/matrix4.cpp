// 4x4 matrices. Results are built in locals and then stored, so destinations
// may alias sources.
#include <cmath>

#include "math/math_private.h"

using vx::math::AngleSinCos;
using vx::math::kLengthMin;

namespace {

// Builds and combines 4x4 matrices for row vectors, so a product a * b applies a first and then b,
// and row 3 holds the translation. The extern "C" functions are thin shells over helpers that take
// references and return values. A 3x4 matrix passes through Extended before it reaches Product.
// Inversion climbs from Minor through Cofactor to Determinant and Adjoint, which the inverse then
// combines.
vx_matrix4 Identity()
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// The added fourth column is 0, 0, 0, 1, so a row vector keeps its w when multiplied by the
// result.
vx_matrix4 Extended(const vx_matrix34 &a)
{
    vx_matrix4 e;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++)
            e.m[i][j] = a.m[i][j];
        e.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return e;
}

vx_matrix4 Product(const vx_matrix4 &a, const vx_matrix4 &b)
{
    vx_matrix4 p;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++)
            p.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
    return p;
}

// The determinant of m without row r and column c.
vx_scalar Minor(const vx_matrix4 &m, int r, int c)
{
    int rows[3], cols[3];
    // Gathers the three indices that are kept, in rising order: r = 1 gives rows {0, 2, 3}. The
    // order matters, since swapping two rows would flip the sign of the minor.
    for (int i = 0, n = 0; i < 4; i++) {
        if (i != r)
            rows[n++] = i;
    }
    for (int j = 0, n = 0; j < 4; j++) {
        if (j != c)
            cols[n++] = j;
    }
    auto e = [&](int i, int j) { return m.m[rows[i]][cols[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

vx_scalar Cofactor(const vx_matrix4 &m, int r, int c)
{
    vx_scalar minor = Minor(m, r, c);
    return (r + c) % 2 == 0 ? minor : -minor;
}

vx_scalar Determinant(const vx_matrix4 &m)
{
    vx_scalar det = 0;
    // Expands along row 0, so four 3x3 minors are enough.
    for (int j = 0; j < 4; j++)
        det += m.m[0][j] * Cofactor(m, 0, j);
    return det;
}

// The indices go to Cofactor swapped, as (j, i), which transposes the cofactors. That makes m
// times the result equal the determinant times the identity, which the inverse relies on.
vx_matrix4 Adjoint(const vx_matrix4 &m)
{
    vx_matrix4 adj;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++)
            adj.m[i][j] = Cofactor(m, j, i);
    }
    return adj;
}

vx_vector4 Times(const vx_vector4 &v, const vx_matrix4 &m)
{
    const auto &r = m.m;
    return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + v.w * r[3][0],
            v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + v.w * r[3][1],
            v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + v.w * r[3][2],
            v.x * r[0][3] + v.y * r[1][3] + v.z * r[2][3] + v.w * r[3][3]};
}

// Takes the dot product of v with each row of m instead of each column, which multiplies by the
// transpose without building it.
vx_vector4 TransposeTimes(const vx_vector4 &v, const vx_matrix4 &m)
{
    const auto &r = m.m;
    return {v.x * r[0][0] + v.y * r[0][1] + v.z * r[0][2] + v.w * r[0][3],
            v.x * r[1][0] + v.y * r[1][1] + v.z * r[1][2] + v.w * r[1][3],
            v.x * r[2][0] + v.y * r[2][1] + v.z * r[2][2] + v.w * r[2][3],
            v.x * r[3][0] + v.y * r[3][1] + v.z * r[3][2] + v.w * r[3][3]};
}

} // namespace

extern "C" {

void VxMatrix4Copy(vx_matrix4 *dst, const vx_matrix4 *src) { *dst = *src; }
void VxMatrix4Mul(vx_matrix4 *dst, const vx_matrix4 *a, const vx_matrix4 *b) { *dst = Product(*a, *b); }
void VxMatrix4Identity(vx_matrix4 *dst) { *dst = Identity(); }

void VxMatrix4Scale(vx_matrix4 *dst, vx_scalar x, vx_scalar y, vx_scalar z)
{
    *dst = {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}

// Moves x by sx * z and y by sy * z: with sx = 2, the point (1, 0, 3) goes to (7, 0, 3).
void VxMatrix4ShearZ(vx_matrix4 *dst, vx_scalar sx, vx_scalar sy)
{
    *dst = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {sx, sy, 1, 0}, {0, 0, 0, 1}}};
}

vx_scalar VxMatrix4Determinant(const vx_matrix4 *m) { return Determinant(*m); }
void VxMatrix4Adjoint(vx_matrix4 *dst, const vx_matrix4 *m) { *dst = Adjoint(*m); }

vx_scalar VxMatrix4Inverse(vx_matrix4 *dst, const vx_matrix4 *src)
{
    vx_scalar det = Determinant(*src);
    vx_matrix4 r = Adjoint(*src);
    // The test is negated so that a NaN determinant lands here too. The caller then gets the
    // undivided adjoint in dst and a return of 0, which is how a failed inversion is told from a
    // good one.
    if (!(std::fabs(det) >= kLengthMin)) {
        *dst = r;
        return 0;
    }
    for (auto &row : r.m) {
        for (vx_scalar &e : row)
            e /= det;
    }
    *dst = r;
    return det;
}

void VxMatrix4Perspective(vx_matrix4 *dst, vx_angle field_of_view, vx_scalar aspect, vx_scalar hither,
                          vx_scalar yon)
{
    // Half the field of view is the angle between the view axis and the edge of the view, so its
    // cotangent is the y scale. The -1 below puts -z into the resulting w. The half angle's sine,
    // aspect and yon - hither are all divisors and must not be zero.
    auto [s, c] = AngleSinCos(static_cast<vx_angle>(field_of_view >> 1));
    vx_scalar cot = c / s;
    vx_scalar depth = yon - hither;
    *dst = {{{cot / aspect, 0, 0, 0},
             {0, cot, 0, 0},
             {0, 0, (yon + hither) / depth, -1},
             {0, 0, -2 * hither * yon / depth, 0}}};
}

void VxMatrix4Apply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix4 *m) { *dst = Times(*src, *m); }

void VxMatrix4ApplyP(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m)
{
    *dst = Times({src->x, src->y, src->z, 1}, *m);
}

// With w = 0 the translation in row 3 drops out, so a direction is turned but not moved; the P
// form uses w = 1 and adds it.
void VxMatrix4ApplyV(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m)
{
    *dst = Times({src->x, src->y, src->z, 0}, *m);
}

void VxMatrix4TApply(vx_vector4 *dst, const vx_vector4 *src, const vx_matrix4 *m)
{
    *dst = TransposeTimes(*src, *m);
}

// Under the transpose, w = 1 adds the fourth column of m, not row 3.
void VxMatrix4TApplyP(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m)
{
    *dst = TransposeTimes({src->x, src->y, src->z, 1}, *m);
}

void VxMatrix4TApplyV(vx_vector4 *dst, const vx_vector3 *src, const vx_matrix4 *m)
{
    *dst = TransposeTimes({src->x, src->y, src->z, 0}, *m);
}

void VxMatrix4Copy34(vx_matrix4 *dst, const vx_matrix34 *src) { *dst = Extended(*src); }

void VxMatrix4Mul34(vx_matrix4 *dst, const vx_matrix34 *a, const vx_matrix4 *b)
{
    *dst = Product(Extended(*a), *b);
}

// Puts a in front of m, so a row vector meets a before whatever m already did.
void VxMatrix4Pre34(vx_matrix4 *m, const vx_matrix34 *a) { *m = Product(Extended(*a), *m); }

} // extern "C"
