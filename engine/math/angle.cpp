// Sines and cosines of angles as scalars.
#include <cmath>

#include "math/math_private.h"

namespace vx::math {

// Reduced to the first quadrant, so that quarter turns give exact 0 and 1
// and the four quadrants are exact mirrors of each other.
SinCos AngleSinCos(vx_angle a)
{
    double r = (a & 0x3FFF) * VX_ANGLE_TO_RADIAN;
    vx_scalar s = static_cast<vx_scalar>(std::sin(r));
    vx_scalar c = static_cast<vx_scalar>(std::cos(r));
    // 0 - x rather than -x keeps zeros positive.
    switch (a >> 14) {
    case 0:
        return {s, c};
    case 1:
        return {c, 0.0f - s};
    case 2:
        return {0.0f - s, 0.0f - c};
    default:
        return {0.0f - c, s};
    }
}

} // namespace vx::math

extern "C" {

vx_scalar VxAngleSin(vx_angle a) { return vx::math::AngleSinCos(a).s; }
vx_scalar VxAngleCos(vx_angle a) { return vx::math::AngleSinCos(a).c; }

} // extern "C"
