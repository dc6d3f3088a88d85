/* Scalars, 16-bit angles, 16.16 fixed point and the integer fixed-point
 * library with its lookup tables. */
#ifndef VEXA_SCALAR_H
#define VEXA_SCALAR_H

#include "base.h"

VX_BEGIN_DECLS

typedef float vx_scalar;
typedef vx_int32 vx_fixed;      /* 16 integer and 16 fraction bits */
typedef vx_int16 vx_fraction;   /* sign and 15 fraction bits */
typedef vx_uint16 vx_ufraction; /* 16 fraction bits */
typedef vx_uint16 vx_angle;     /* 65536 to the turn, anticlockwise */

#define VX_FIXED_ONE ((vx_fixed)0x10000)
#define VX_ANGLE_QUARTER_TURN ((vx_angle)0x4000)
#define VX_ANGLE_HALF_TURN ((vx_angle)0x8000)
#define VX_ANGLE_TO_RADIAN 9.587379924285257e-05
#define VX_RADIAN_TO_ANGLE 10430.378350470453

/* Conversions. They are inline so that drivers, which link nothing of the
 * engine, convert exactly as the engine does. Float to integer conversions
 * saturate, and NaN gives 0: an out-of-range conversion would be undefined. */

static inline vx_int32 VxScalarTruncate32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (vx_int32)v;
}

/* The low 16 bits of the truncation of a count of angle units, so negative
 * counts wrap into the upper half. Counts beyond 2^63 (and non-finite ones)
 * give 0. */
static inline vx_angle VxAngleFromUnits(double units)
{
    if (!(units > -9.2e18 && units < 9.2e18))
        return 0;
    return (vx_angle)(int64_t)units; /* modulo 2^16 */
}

static inline vx_scalar VxIntToScalar(vx_int32 i) { return (vx_scalar)i; }
static inline vx_int32 VxScalarToInt(vx_scalar s) { return VxScalarTruncate32(s); }
static inline vx_scalar VxFixedToScalar(vx_fixed f) { return (vx_scalar)((double)f / 65536.0); }
static inline vx_fixed VxScalarToFixed(vx_scalar s) { return VxScalarTruncate32((double)s * 65536.0); }
static inline vx_fixed VxIntToFixed(vx_int32 i) { return (vx_fixed)((vx_uint32)i << 16); }
static inline vx_int32 VxFixedToInt(vx_fixed f) { return f >> 16; }

static inline vx_scalar VxFractionToScalar(vx_fraction f) { return (vx_scalar)f / 32768.0f; }
static inline vx_fraction VxScalarToFraction(vx_scalar s)
{
    vx_int32 v = VxScalarTruncate32((double)s * 32768.0);
    return (vx_fraction)(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}
static inline vx_scalar VxUFractionToScalar(vx_ufraction f) { return (vx_scalar)f / 65536.0f; }
static inline vx_ufraction VxScalarToUFraction(vx_scalar s)
{
    vx_int32 v = VxScalarTruncate32((double)s * 65536.0);
    return (vx_ufraction)(v > UINT16_MAX ? UINT16_MAX : v < 0 ? 0 : v);
}

static inline vx_scalar VxAngleToRadian(vx_angle a) { return (vx_scalar)(a * VX_ANGLE_TO_RADIAN); }
static inline vx_angle VxRadianToAngle(vx_scalar r) { return VxAngleFromUnits((double)r * VX_RADIAN_TO_ANGLE); }
static inline vx_scalar VxAngleToDegree(vx_angle a) { return (vx_scalar)(a * 360.0 / 65536.0); }
static inline vx_angle VxDegreeToAngle(vx_scalar d) { return VxAngleFromUnits((double)d * 65536.0 / 360.0); }

/* Depth samples: the scalar in 16.16 with the top bit inverted, so that
 * unsigned order is depth order and scalar 0 is 2^31. */
static inline vx_scalar VxDepthToScalar(vx_uint32 depth)
{
    return (vx_scalar)((double)(vx_int32)(depth ^ 0x80000000u) / 65536.0);
}
static inline vx_uint32 VxScalarToDepth(vx_scalar s)
{
    if (s <= -32768.0f)
        return 0;
    if (s >= 32768.0f)
        return 0xFFFFFFFFu;
    return (vx_uint32)VxScalarTruncate32((double)s * 65536.0) ^ 0x80000000u;
}

/* Sine and cosine of an angle as scalars; exact at every quarter turn. */
vx_scalar VxAngleSin(vx_angle a);
vx_scalar VxAngleCos(vx_angle a);

/* Fixed-point library. Products and sums are formed in 64 bits; quotients
 * truncate toward zero. The multiplying routines keep the low 32 bits of their
 * result. The dividers saturate: a zero divisor gives the largest value of the
 * dividend's sign (0 for a zero dividend), a quotient out of range the nearest
 * representable value. */
vx_fixed VxFixedAbs(vx_fixed a);
vx_fixed VxFixedMul(vx_fixed a, vx_fixed b);
vx_fixed VxFixedMac2(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d);
vx_fixed VxFixedMac3(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f);
vx_fixed VxFixedMac4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f,
                     vx_fixed g, vx_fixed h);
vx_fixed VxFixedSqr(vx_fixed a);
vx_fixed VxFixedSqr2(vx_fixed a, vx_fixed b);
vx_fixed VxFixedSqr3(vx_fixed a, vx_fixed b, vx_fixed c);
vx_fixed VxFixedSqr4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d);

/* Exact lengths (saturating at the largest fixed value) and table reciprocal
 * lengths (1 / length in 16.16; 0 for a zero vector). */
vx_fixed VxFixedLength2(vx_fixed a, vx_fixed b);
vx_fixed VxFixedLength3(vx_fixed a, vx_fixed b, vx_fixed c);
vx_fixed VxFixedLength4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d);
vx_fixed VxFixedRLength2(vx_fixed a, vx_fixed b);
vx_fixed VxFixedRLength3(vx_fixed a, vx_fixed b, vx_fixed c);
vx_fixed VxFixedRLength4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d);

vx_fixed VxFixedDiv(vx_fixed a, vx_fixed b);  /* (a << 16) / b */
vx_fixed VxFixedDivR(vx_fixed a, vx_fixed b); /* (a * 65536 + (a < 0 ? 0xFFFF : 0)) / b */
/* Operands read as unsigned: (a << 31) / b, a fraction with 31 fraction bits. */
vx_uint32 VxFixedDivF(vx_fixed a, vx_fixed b);
/* Operands read as unsigned: 2^31 - 2 * ((a << 30) / b), modulo 2^32. */
vx_uint32 VxFixedDivUF(vx_fixed a, vx_fixed b);
vx_int32 VxFixedMulDiv(vx_int32 a, vx_int32 b, vx_int32 n); /* plain integers */
vx_fixed VxFixedMac2Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e);
vx_fixed VxFixedMac3Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f,
                        vx_fixed g);
vx_fixed VxFixedMac4Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f,
                        vx_fixed g, vx_fixed h, vx_fixed i);
/* (fa * b + fc * d ...) >> 15 with fraction coefficients. */
vx_fixed VxFixedFMac2(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d);
vx_fixed VxFixedFMac3(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d, vx_fraction fe, vx_fixed f);
vx_fixed VxFixedFMac4(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d, vx_fraction fe, vx_fixed f,
                      vx_fraction fg, vx_fixed h);
vx_fixed VxFixedRcp(vx_fixed a); /* 2^32 / a */

/* Table trigonometry. The sine peaks at twice 32767, not at 1.0. Arguments
 * of the arc sine and cosine outside [-1, 1] are taken as -1 or 1. */
vx_fixed VxFixedSin(vx_angle a);
vx_fixed VxFixedCos(vx_angle a);
vx_angle VxFixedASin(vx_fixed x);
vx_angle VxFixedACos(vx_fixed x);
vx_angle VxFixedATan2(vx_fixed y, vx_fixed x);
vx_angle VxFixedATan2Fast(vx_fixed y, vx_fixed x); /* straight lines within each octant */

/* Integer square roots: exact (truncated) and by table. */
vx_uint32 VxFixedSqrt(vx_uint32 a);
vx_uint32 VxFixedSqrt64(vx_uint32 high, vx_uint32 low);
vx_uint32 VxFixedFastSqrt(vx_uint32 a);
vx_uint32 VxFixedFastRSqrt(vx_uint32 a); /* about 2^16 / sqrt(a); 0 for 0 */
/* About 2^32 / sqrt(high:low) for every value (the high word only widens the
 * argument); 0 for 0. */
vx_uint32 VxFixedRSqrt64(vx_uint32 high, vx_uint32 low);

VX_END_DECLS

#endif
