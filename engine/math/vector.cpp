// Vectors of two, three and four scalars.
#include "math/math_private.h"

using vx::math::kLengthMin;
using vx::math::Sqrt;

extern "C" {

// Componentwise arithmetic, products and lengths for small vectors. Apart from the accumulating
// calls, which add in place, results are formed whole before they are stored, so a destination may
// also be an operand. Lengths are built on the dot product or squared length, and the normalising
// calls on the lengths. Those differ mainly in how they treat very short vectors.
void VxVector2Copy(vx_vector2 *dst, const vx_vector2 *src) { *dst = *src; }
void VxVector2Set(vx_vector2 *dst, vx_scalar x, vx_scalar y) { *dst = {x, y}; }

void VxVector2SetInt(vx_vector2 *dst, vx_int32 x, vx_int32 y)
{
    *dst = {VxIntToScalar(x), VxIntToScalar(y)};
}

void VxVector2SetFloat(vx_vector2 *dst, float x, float y) { *dst = {x, y}; }
void VxVector2Negate(vx_vector2 *dst, const vx_vector2 *v) { *dst = {-v->x, -v->y}; }

void VxVector2Add(vx_vector2 *dst, const vx_vector2 *a, const vx_vector2 *b)
{
    *dst = {a->x + b->x, a->y + b->y};
}

// Adds into dst one component at a time; passing dst as a too simply doubles it.
void VxVector2Accumulate(vx_vector2 *dst, const vx_vector2 *a)
{
    dst->x += a->x;
    dst->y += a->y;
}

void VxVector2Sub(vx_vector2 *dst, const vx_vector2 *a, const vx_vector2 *b)
{
    *dst = {a->x - b->x, a->y - b->y};
}

void VxVector2Scale(vx_vector2 *dst, const vx_vector2 *v, vx_scalar s) { *dst = {v->x * s, v->y * s}; }
// Divides each component by s, which must not be zero.
void VxVector2InvScale(vx_vector2 *dst, const vx_vector2 *v, vx_scalar s) { *dst = {v->x / s, v->y / s}; }
vx_scalar VxVector2Dot(const vx_vector2 *a, const vx_vector2 *b) { return a->x * b->x + a->y * b->y; }
// Needs no square root, so it is the cheaper choice for comparing lengths.
vx_scalar VxVector2LengthSquared(const vx_vector2 *v) { return v->x * v->x + v->y * v->y; }
vx_scalar VxVector2Length(const vx_vector2 *v) { return Sqrt(VxVector2LengthSquared(v)); }

void VxVector2Normalise(vx_vector2 *dst, const vx_vector2 *v)
{
    vx_scalar length = VxVector2Length(v);
    // (3, 4) has length 5 and becomes (0.6, 0.8). A length of kLengthMin or less, or a NaN, yields
    // the x axis, so the result is never a division by almost nothing.
    if (length > kLengthMin)
        *dst = {v->x / length, v->y / length};
    else
        *dst = {1.0f, 0.0f};
}

void VxVector3Copy(vx_vector3 *dst, const vx_vector3 *src) { *dst = *src; }
void VxVector3Set(vx_vector3 *dst, vx_scalar x, vx_scalar y, vx_scalar z) { *dst = {x, y, z}; }

void VxVector3SetInt(vx_vector3 *dst, vx_int32 x, vx_int32 y, vx_int32 z)
{
    *dst = {VxIntToScalar(x), VxIntToScalar(y), VxIntToScalar(z)};
}

void VxVector3SetFloat(vx_vector3 *dst, float x, float y, float z) { *dst = {x, y, z}; }
void VxVector3Negate(vx_vector3 *dst, const vx_vector3 *v) { *dst = {-v->x, -v->y, -v->z}; }

void VxVector3Add(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b)
{
    *dst = {a->x + b->x, a->y + b->y, a->z + b->z};
}

void VxVector3Accumulate(vx_vector3 *dst, const vx_vector3 *a)
{
    dst->x += a->x;
    dst->y += a->y;
    dst->z += a->z;
}

void VxVector3Sub(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b)
{
    *dst = {a->x - b->x, a->y - b->y, a->z - b->z};
}

void VxVector3Scale(vx_vector3 *dst, const vx_vector3 *v, vx_scalar s)
{
    *dst = {v->x * s, v->y * s, v->z * s};
}

void VxVector3InvScale(vx_vector3 *dst, const vx_vector3 *v, vx_scalar s)
{
    *dst = {v->x / s, v->y / s, v->z / s};
}

vx_scalar VxVector3Dot(const vx_vector3 *a, const vx_vector3 *b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping a and b flips the sign.
// Parallel vectors give zero.
void VxVector3Cross(vx_vector3 *dst, const vx_vector3 *a, const vx_vector3 *b)
{
    *dst = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

vx_scalar VxVector3LengthSquared(const vx_vector3 *v) { return VxVector3Dot(v, v); }
vx_scalar VxVector3Length(const vx_vector3 *v) { return Sqrt(VxVector3Dot(v, v)); }

// LookUpMatrix normalises a vector onto itself with this, so v has to be fully read before dst
// changes. Vectors no longer than kLengthMin become the x axis.
void VxVector3Normalise(vx_vector3 *dst, const vx_vector3 *v)
{
    vx_scalar length = VxVector3Length(v);
    if (length > kLengthMin)
        *dst = {v->x / length, v->y / length, v->z / length};
    else
        *dst = {1.0f, 0.0f, 0.0f};
}

// One division and three multiplications replace three divisions. The reciprocal is taken first,
// so v must have a nonzero length.
void VxVector3NormaliseQuick(vx_vector3 *dst, const vx_vector3 *v)
{
    vx_scalar scale = 1.0f / VxVector3Length(v);
    if (scale != 0.0f)
        VxVector3Scale(dst, v, scale);
}

// Unlike VxVector3Normalise, this falls back to the x axis only when the length is exactly zero,
// so vectors shorter than kLengthMin still keep their direction. Components so small that their
// squares underflow to zero count as zero length.
void VxVector3NormaliseExact(vx_vector3 *dst, const vx_vector3 *v)
{
    vx_scalar length = VxVector3Length(v);
    if (length != 0.0f)
        *dst = {v->x / length, v->y / length, v->z / length};
    else
        *dst = {1.0f, 0.0f, 0.0f};
}

void VxVector4Copy(vx_vector4 *dst, const vx_vector4 *src) { *dst = *src; }

// All four products are summed, so when b has w = 1 the w of a is added unchanged.
vx_scalar VxVector4Dot(const vx_vector4 *a, const vx_vector4 *b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

} // extern "C"
