// Float functions of the math code, computed in double and narrowed once.
#include <bit>
#include <cmath>

#include <vexa/std.h>

extern "C" {

float VxFloatSqrt(vx_uint32 bits)
{
    return static_cast<float>(std::sqrt(static_cast<double>(std::bit_cast<float>(bits))));
}

float VxFloatFloor(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }
float VxFloatCeil(float x) { return static_cast<float>(std::ceil(static_cast<double>(x))); }
float VxFloatPow(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }
float VxFloatAtan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

} // extern "C"
