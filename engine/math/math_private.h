// What the math modules share among themselves.
#ifndef VEXA_MATH_PRIVATE_H
#define VEXA_MATH_PRIVATE_H

#include <bit>
#include <cmath>
#include <cstddef>

#include <vexa/std.h>
#include <vexa/transform.h>

namespace vx::math {

// The smallest length that is normalised; also the determinant limit of the
// 3x2 and 4x4 inverses.
constexpr vx_scalar kLengthMin = 0x1p-22f;
// Determinant limit of the 3x4 inverse and closeness limit of the slerp.
constexpr vx_scalar kEpsilon = 0x1p-23f;
// Relative determinant limit: catches determinants lost to cancellation.
constexpr double kRelativeDetMin = 1e-15;
// Decides between the regular and the degenerate Euler extraction.
constexpr vx_scalar kEulerEpsilon = 0x1p-19f;

inline vx_scalar Sqrt(vx_scalar x)
{
    return VxFloatSqrt(std::bit_cast<vx_uint32>(x));
}

// The sum of a determinant's terms, or 0 when it is no larger than limit or
// is small against the magnitude of its terms (lost to cancellation). The
// terms are summed by sign so that the magnitude comes for free.
template <size_t N>
vx_scalar CheckedDeterminant(const vx_scalar (&terms)[N], vx_scalar limit)
{
    vx_scalar positive = 0, negative = 0;
    for (vx_scalar t : terms) {
        if (t >= 0)
            positive += t;
        else
            negative += t;
    }
    vx_scalar det = positive + negative;
    if (!(std::fabs(det) > limit) || !(std::fabs(det / (positive - negative)) >= kRelativeDetMin))
        return 0;
    return det;
}

inline vx_vector3 Row(const vx_matrix34 &m, int i)
{
    return {m.m[i][0], m.m[i][1], m.m[i][2]};
}

inline void SetRow(vx_matrix34 &m, int i, const vx_vector3 &v)
{
    m.m[i][0] = v.x;
    m.m[i][1] = v.y;
    m.m[i][2] = v.z;
}

struct SinCos {
    vx_scalar s, c;
};
SinCos AngleSinCos(vx_angle a);

// The fixed-point lookup tables: one block of 16-bit entries, generated at
// build time from their definitions.
enum : int {
    kSinTable = 0,          // 322 entries, signed
    kASinTable = 322,       // 257 entries, signed
    kACosTable = 579,       // 257 entries
    kATanTable = 836,       // 257 entries
    kSqrtTable = 1093,      // 192 entries for 64 to 255
    kRSqrtTable = 1285,     // 192 entries for 64 to 255
    kFixedTablesSize = 1477
};
extern const vx_uint16 kFixedTables[kFixedTablesSize];

} // namespace vx::math

#endif
