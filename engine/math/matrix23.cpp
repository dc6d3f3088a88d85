// 3x2 matrices for texture coordinates: rows 0 and 1 the axes, row 2 the
// translation. Destinations may alias sources.
#include "math/math_private.h"

using vx::math::AngleSinCos;
using vx::math::kLengthMin;
using vx::math::CheckedDeterminant;

namespace {

vx_matrix23 Identity()
{
    return {{{1, 0}, {0, 1}, {0, 0}}};
}

// Row vectors multiply from the left, so the product applies a first and b second. Each row is
// treated as if it had a third column, 0 for the axes and 1 for the translation.
vx_matrix23 Product(const vx_matrix23 &a, const vx_matrix23 &b)
{
    vx_matrix23 p;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 2; j++)
            p.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
    }
    // That third column is 1 only in row 2, so only row 2 picks up b's translation. With a moving
    // by (1, 0) and b scaling by 2 and moving by (3, 0), the row becomes 1 * 2 + 3 = 5 in x.
    p.m[2][0] += b.m[2][0];
    p.m[2][1] += b.m[2][1];
    return p;
}

vx_matrix23 Rotation(vx_angle a)
{
    auto [s, c] = AngleSinCos(a);
    return {{{c, s}, {-s, c}, {0, 0}}};
}

vx_matrix23 Translation(vx_scalar x, vx_scalar y)
{
    return {{{1, 0}, {0, 1}, {x, y}}};
}

vx_matrix23 Scaling(vx_scalar x, vx_scalar y)
{
    return {{{x, 0}, {0, y}, {0, 0}}};
}

// Takes (x, y) to (x, y + s * x): the named axis is the one whose image tilts.
vx_matrix23 ShearingX(vx_scalar s)
{
    return {{{1, s}, {0, 1}, {0, 0}}};
}

vx_matrix23 ShearingY(vx_scalar s)
{
    return {{{1, 0}, {s, 1}, {0, 0}}};
}

} // namespace

extern "C" {

void VxMatrix23Copy(vx_matrix23 *dst, const vx_matrix23 *src) { *dst = *src; }
void VxMatrix23Mul(vx_matrix23 *dst, const vx_matrix23 *a, const vx_matrix23 *b) { *dst = Product(*a, *b); }
void VxMatrix23Identity(vx_matrix23 *dst) { *dst = Identity(); }
void VxMatrix23Rotate(vx_matrix23 *dst, vx_angle a) { *dst = Rotation(a); }
void VxMatrix23Translate(vx_matrix23 *dst, vx_scalar x, vx_scalar y) { *dst = Translation(x, y); }
void VxMatrix23Scale(vx_matrix23 *dst, vx_scalar x, vx_scalar y) { *dst = Scaling(x, y); }
void VxMatrix23ShearX(vx_matrix23 *dst, vx_scalar s) { *dst = ShearingX(s); }
void VxMatrix23ShearY(vx_matrix23 *dst, vx_scalar s) { *dst = ShearingY(s); }

// Divides the adjugate by the determinant and returns the determinant. A return of 0 means that
// the matrix was refused and dst was not written.
vx_scalar VxMatrix23Inverse(vx_matrix23 *dst, const vx_matrix23 *src)
{
    const auto &m = src->m;
    // The two products stay apart so that CheckedDeterminant can compare their sum with their
    // magnitude.
    const vx_scalar terms[2] = {m[0][0] * m[1][1], -m[0][1] * m[1][0]};
    // The limit is absolute: a uniform scale of 2^-11 has the determinant 2^-22 and is refused,
    // while 2^-10 passes.
    vx_scalar det = CheckedDeterminant(terms, kLengthMin);
    if (det == 0)
        return 0;
    vx_scalar tx = m[2][0], ty = m[2][1];
    *dst = {{{m[1][1] / det, -m[0][1] / det},
             {-m[1][0] / det, m[0][0] / det},
             {(m[1][0] * ty - m[1][1] * tx) / det, (m[0][1] * tx - m[0][0] * ty) / det}}};
    return det;
}

// The adjugate without the division, hence the inverse only for a determinant of 1, as rotations
// and shears have. A scale of 2 would come back as 2, not 1/2.
void VxMatrix23LPInverse(vx_matrix23 *dst, const vx_matrix23 *src)
{
    const auto &m = src->m;
    vx_scalar tx = m[2][0], ty = m[2][1];
    *dst = {{{m[1][1], -m[0][1]}, {-m[1][0], m[0][0]}, {m[1][0] * ty - m[1][1] * tx, m[0][1] * tx - m[0][0] * ty}}};
}

// Keeps the direction of row 1 and derives row 0 from it as the perpendicular (y.y, -y.x). Row 0
// of the source is not read, so any mirroring or skew it held is dropped.
void VxMatrix23LPNormalise(vx_matrix23 *dst, const vx_matrix23 *src)
{
    vx_vector2 y{src->m[1][0], src->m[1][1]};
    VxVector2Normalise(&y, &y);
    *dst = {{{y.y, -y.x}, {y.x, y.y}, {src->m[2][0], src->m[2][1]}}};
}

void VxMatrix23ApplyP(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m)
{
    const auto &r = m->m;
    *dst = {src->x * r[0][0] + src->y * r[1][0] + r[2][0], src->x * r[0][1] + src->y * r[1][1] + r[2][1]};
}

void VxMatrix23ApplyV(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m)
{
    const auto &r = m->m;
    *dst = {src->x * r[0][0] + src->y * r[1][0], src->x * r[0][1] + src->y * r[1][1]};
}

// Multiplies by the transpose, a dot product with each axis row. For a pure rotation this undoes
// VxMatrix23ApplyV; the translation plays no part.
void VxMatrix23TApplyP(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m)
{
    const auto &r = m->m;
    *dst = {src->x * r[0][0] + src->y * r[0][1], src->x * r[1][0] + src->y * r[1][1]};
}

void VxMatrix23TApplyV(vx_vector2 *dst, const vx_vector2 *src, const vx_matrix23 *m)
{
    VxMatrix23TApplyP(dst, src, m);
}

void VxMatrix23Pre(vx_matrix23 *m, const vx_matrix23 *a) { *m = Product(*a, *m); }
void VxMatrix23Post(vx_matrix23 *m, const vx_matrix23 *a) { *m = Product(*m, *a); }
void VxMatrix23PreRotate(vx_matrix23 *m, vx_angle a) { *m = Product(Rotation(a), *m); }
void VxMatrix23PostRotate(vx_matrix23 *m, vx_angle a) { *m = Product(*m, Rotation(a)); }
// The offset passes through m's axes: if m scales by 2, an offset of 3 moves the result by 6,
// where VxMatrix23PostTranslate moves it by 3.
void VxMatrix23PreTranslate(vx_matrix23 *m, vx_scalar x, vx_scalar y) { *m = Product(Translation(x, y), *m); }

// Exactly the product with a translation, without its rounding.
void VxMatrix23PostTranslate(vx_matrix23 *m, vx_scalar x, vx_scalar y)
{
    m->m[2][0] += x;
    m->m[2][1] += y;
}

void VxMatrix23PreScale(vx_matrix23 *m, vx_scalar x, vx_scalar y) { *m = Product(Scaling(x, y), *m); }
// Scaling afterwards also scales m's translation, which VxMatrix23PreScale leaves as it is.
void VxMatrix23PostScale(vx_matrix23 *m, vx_scalar x, vx_scalar y) { *m = Product(*m, Scaling(x, y)); }
void VxMatrix23PreShearX(vx_matrix23 *m, vx_scalar s) { *m = Product(ShearingX(s), *m); }
void VxMatrix23PostShearX(vx_matrix23 *m, vx_scalar s) { *m = Product(*m, ShearingX(s)); }
void VxMatrix23PreShearY(vx_matrix23 *m, vx_scalar s) { *m = Product(ShearingY(s), *m); }
void VxMatrix23PostShearY(vx_matrix23 *m, vx_scalar s) { *m = Product(*m, ShearingY(s)); }

} // extern "C"
