// The few matrix operations the renderer needs: it links nothing of the
// engine's math. Row vectors, p' = p . M; row 3 of a 3x4 matrix is the
// translation.
#include <cmath>

#include "render.h"

namespace sr {

// Builds identity matrices, composes transforms and inverts affine ones. With row vectors, a
// product applies its first operand first, then its second. The multiplies and the inverse build
// their result in a local before storing it, so the output may be one of the inputs.
void Identity34(vx_matrix34 *m)
{
    *m = {};
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

void Identity4(vx_matrix4 *m)
{
    *m = {};
    m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

void Mul34(vx_matrix34 *out, const vx_matrix34 *a, const vx_matrix34 *b)
{
    vx_matrix34 r;
    // The absent fourth column of a counts as (0, 0, 0, 1), so only row 3 picks up b's
    // translation.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        (i == 3 ? b->m[3][j] : 0.0f);
    *out = r;
}

void Mul34x4(vx_matrix4 *out, const vx_matrix34 *a, const vx_matrix4 *b)
{
    vx_matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        (i == 3 ? b->m[3][j] : 0.0f);
    *out = r;
}

// False (and the input copied) for a singular matrix.
bool Inverse34(vx_matrix34 *out, const vx_matrix34 *m)
{
    const float(*a)[3] = m->m;
    // Cofactors of the first row, used for the determinant and again for the inverse's first
    // column.
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The determinant scales with the cube of a uniform scale: 1e-11 gives about 1e-33 and counts
    // as singular.
    if (std::fabs(det) < 1e-30f) {
        *out = *m;
        return false;
    }
    float id = 1.0f / det;
    vx_matrix34 r;
    // Cofactors go in transposed: c01 lands in [1][0].
    r.m[0][0] = c00 * id;
    r.m[1][0] = c01 * id;
    r.m[2][0] = c02 * id;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * id;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * id;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * id;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * id;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * id;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * id;
    // Needs the finished 3x3 part, as the new translation is -t . R^-1: scale 2 with x offset 4
    // gives scale 0.5 and offset -2.
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(a[3][0] * r.m[0][j] + a[3][1] * r.m[1][j] + a[3][2] * r.m[2][j]);
    *out = r;
    return true;
}

} // namespace sr
