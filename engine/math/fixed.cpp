// Integer 16.16 fixed-point routines: 64-bit products and quotients, table
// trigonometry and square roots with 8-bit linear interpolation. No floating
// point here.
#include <bit>
#include <cstdint>

#include "math/math_private.h"

namespace {

using vx::math::kFixedTables;

using Wide = __int128;

vx_int16 Entry(int index)
{
    return static_cast<vx_int16>(kFixedTables[index]);
}

// The multiplying routines keep the low 32 bits, as a 32-bit register would.
// Sums go through unsigned arithmetic, which wraps where signed would be
// undefined.
vx_fixed Low32(int64_t v)
{
    return static_cast<vx_fixed>(v);
}

int64_t Product(vx_fixed a, vx_fixed b)
{
    return static_cast<int64_t>(a) * b;
}

int64_t WrappingSum(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

uint64_t Square(vx_fixed a)
{
    return static_cast<uint64_t>(Product(a, a));
}

// Sums of squares for the lengths saturate rather than wrap: four squares of
// -2^31 would make exactly 2^64.
uint64_t SaturatingSum(uint64_t a, uint64_t b)
{
    uint64_t s;
    return __builtin_add_overflow(a, b, &s) ? UINT64_MAX : s;
}

vx_int32 Saturate(Wide v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<vx_int32>(v);
}

// Signed division truncating toward zero; a zero divisor gives the largest
// value of the dividend's sign.
vx_int32 SaturatingDiv(Wide num, Wide den)
{
    if (den == 0)
        return num > 0 ? INT32_MAX : num < 0 ? INT32_MIN : 0;
    return Saturate(num / den);
}

vx_uint32 SaturatingUDiv(uint64_t num, uint32_t den)
{
    if (den == 0)
        return num != 0 ? UINT32_MAX : 0;
    uint64_t q = num / den;
    return q > UINT32_MAX ? UINT32_MAX : static_cast<vx_uint32>(q);
}

// Linear interpolation between table entries t[k] and t[k + 1] by f / 256.
int Interpolate(int table, unsigned k, unsigned f)
{
    int lo = Entry(table + static_cast<int>(k));
    if (f == 0)
        return lo; // t[k + 1] may lie past the table's end
    int hi = Entry(table + static_cast<int>(k) + 1);
    return lo + (((hi - lo) * static_cast<int>(f)) >> 8);
}

vx_fixed TableSine(vx_angle a, int first)
{
    // The sum stays within 16 bits; the doubling makes the peak 2 * 32767.
    auto v = static_cast<vx_int16>(Interpolate(vx::math::kSinTable + first, a >> 8, a & 0xFF));
    return 2 * static_cast<vx_fixed>(v);
}

vx_angle ArcTable(int table, vx_fixed x)
{
    if (x > 0x10000)
        x = 0x10000;
    else if (x < -0x10000)
        x = -0x10000;
    unsigned u = static_cast<unsigned>(x + 0x10000) >> 1;
    return static_cast<vx_angle>(Interpolate(table, u >> 8, u & 0xFF));
}

uint32_t Magnitude(vx_fixed v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The direction of (x, y): the arc tangent of the smaller over the larger
// magnitude (a 32-bit fraction), placed in its octant.
template <bool Fast>
vx_angle ArcTangent(vx_fixed y, vx_fixed x)
{
    if (y == 0)
        return x >= 0 ? 0 : 0x8000;
    uint32_t ax = Magnitude(x), ay = Magnitude(y);
    if (ax == ay) {
        if (x > 0)
            return y > 0 ? 0x2000 : 0xE000;
        return y > 0 ? 0x6000 : 0xA000;
    }
    bool steep = ay > ax;
    uint32_t small = steep ? ax : ay, large = steep ? ay : ax;
    auto r = static_cast<uint32_t>((static_cast<uint64_t>(small) << 32) / large);
    unsigned a = Fast ? r >> 19 : static_cast<unsigned>(Interpolate(vx::math::kATanTable, r >> 24, (r >> 16) & 0xFF));
    unsigned angle;
    if (x >= 0) {
        if (y > 0)
            angle = steep ? 0x4000 - a : a;
        else
            angle = steep ? 0xC000 + a : 0x10000 - a;
    } else {
        if (y > 0)
            angle = steep ? 0x4000 + a : 0x8000 - a;
        else
            angle = steep ? 0xC000 - a : 0x8000 + a;
    }
    return static_cast<vx_angle>(angle);
}

// Bit by bit, two argument bits per result bit.
template <typename T>
T ExactRoot(T v)
{
    T root = 0;
    T bit = T(1) << (sizeof(T) * 8 - 2);
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

int HighestBit(uint32_t v)
{
    return 31 - std::countl_zero(v);
}

// 2^32 / sqrt(v) by the reciprocal root table: v is shifted left by an even
// amount until its top byte is 64 or more, and the entry is scaled back.
vx_uint32 TableRSqrt64(uint64_t v)
{
    if (v == 0)
        return 0;
    int s = std::countl_zero(v) & ~1;
    auto k = static_cast<int>((v << s) >> 56);
    uint64_t e = kFixedTables[vx::math::kRSqrtTable + k - 64];
    // At most 65535 << 16, for v = 1.
    return static_cast<vx_uint32>(s <= 30 ? e >> ((30 - s) / 2) : e << ((s - 30) / 2));
}

vx_fixed LengthOf(uint64_t sum)
{
    uint64_t root = ExactRoot<uint64_t>(sum);
    return root > INT32_MAX ? INT32_MAX : static_cast<vx_fixed>(root);
}

vx_fixed RLengthOf(uint64_t sum)
{
    vx_uint32 r = TableRSqrt64(sum);
    return r > INT32_MAX ? INT32_MAX : static_cast<vx_fixed>(r);
}

} // namespace

using vx::math::kACosTable;
using vx::math::kASinTable;
using vx::math::kRSqrtTable;
using vx::math::kSinTable;
using vx::math::kSqrtTable;

extern "C" {

vx_fixed VxFixedAbs(vx_fixed a)
{
    return static_cast<vx_fixed>(Magnitude(a));
}

vx_fixed VxFixedMul(vx_fixed a, vx_fixed b)
{
    return Low32(Product(a, b) >> 16);
}

vx_fixed VxFixedMac2(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d)
{
    return Low32(WrappingSum(Product(a, b), Product(c, d)) >> 16);
}

vx_fixed VxFixedMac3(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f)
{
    return Low32(WrappingSum(WrappingSum(Product(a, b), Product(c, d)), Product(e, f)) >> 16);
}

vx_fixed VxFixedMac4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f, vx_fixed g,
                     vx_fixed h)
{
    int64_t s = WrappingSum(WrappingSum(Product(a, b), Product(c, d)), WrappingSum(Product(e, f), Product(g, h)));
    return Low32(s >> 16);
}

vx_fixed VxFixedSqr(vx_fixed a)
{
    return Low32(static_cast<int64_t>(Square(a) >> 16));
}

vx_fixed VxFixedSqr2(vx_fixed a, vx_fixed b)
{
    return Low32(static_cast<int64_t>((Square(a) + Square(b)) >> 16));
}

vx_fixed VxFixedSqr3(vx_fixed a, vx_fixed b, vx_fixed c)
{
    return Low32(static_cast<int64_t>((Square(a) + Square(b) + Square(c)) >> 16));
}

vx_fixed VxFixedSqr4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d)
{
    return Low32(static_cast<int64_t>((Square(a) + Square(b) + Square(c) + Square(d)) >> 16));
}

vx_fixed VxFixedLength2(vx_fixed a, vx_fixed b)
{
    return LengthOf(SaturatingSum(Square(a), Square(b)));
}

vx_fixed VxFixedLength3(vx_fixed a, vx_fixed b, vx_fixed c)
{
    return LengthOf(SaturatingSum(SaturatingSum(Square(a), Square(b)), Square(c)));
}

vx_fixed VxFixedLength4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d)
{
    return LengthOf(SaturatingSum(SaturatingSum(Square(a), Square(b)), SaturatingSum(Square(c), Square(d))));
}

vx_fixed VxFixedRLength2(vx_fixed a, vx_fixed b)
{
    return RLengthOf(SaturatingSum(Square(a), Square(b)));
}

vx_fixed VxFixedRLength3(vx_fixed a, vx_fixed b, vx_fixed c)
{
    return RLengthOf(SaturatingSum(SaturatingSum(Square(a), Square(b)), Square(c)));
}

vx_fixed VxFixedRLength4(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d)
{
    return RLengthOf(SaturatingSum(SaturatingSum(Square(a), Square(b)), SaturatingSum(Square(c), Square(d))));
}

vx_fixed VxFixedDiv(vx_fixed a, vx_fixed b)
{
    return SaturatingDiv(static_cast<Wide>(a) * 65536, b);
}

vx_fixed VxFixedDivR(vx_fixed a, vx_fixed b)
{
    return SaturatingDiv(static_cast<Wide>(a) * 65536 + (a < 0 ? 0xFFFF : 0), b);
}

vx_uint32 VxFixedDivF(vx_fixed a, vx_fixed b)
{
    return SaturatingUDiv(static_cast<uint64_t>(static_cast<uint32_t>(a)) << 31, static_cast<uint32_t>(b));
}

vx_uint32 VxFixedDivUF(vx_fixed a, vx_fixed b)
{
    vx_uint32 q = SaturatingUDiv(static_cast<uint64_t>(static_cast<uint32_t>(a)) << 30, static_cast<uint32_t>(b));
    return 0x80000000u - 2u * q;
}

vx_int32 VxFixedMulDiv(vx_int32 a, vx_int32 b, vx_int32 n)
{
    return SaturatingDiv(Product(a, b), n);
}

vx_fixed VxFixedMac2Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e)
{
    return SaturatingDiv(static_cast<Wide>(Product(a, b)) + Product(c, d), e);
}

vx_fixed VxFixedMac3Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f, vx_fixed g)
{
    return SaturatingDiv(static_cast<Wide>(Product(a, b)) + Product(c, d) + Product(e, f), g);
}

vx_fixed VxFixedMac4Div(vx_fixed a, vx_fixed b, vx_fixed c, vx_fixed d, vx_fixed e, vx_fixed f, vx_fixed g,
                        vx_fixed h, vx_fixed i)
{
    return SaturatingDiv(static_cast<Wide>(Product(a, b)) + Product(c, d) + Product(e, f) + Product(g, h), i);
}

vx_fixed VxFixedFMac2(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d)
{
    return Low32((Product(fa, b) + Product(fc, d)) >> 15);
}

vx_fixed VxFixedFMac3(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d, vx_fraction fe, vx_fixed f)
{
    return Low32((Product(fa, b) + Product(fc, d) + Product(fe, f)) >> 15);
}

vx_fixed VxFixedFMac4(vx_fraction fa, vx_fixed b, vx_fraction fc, vx_fixed d, vx_fraction fe, vx_fixed f,
                      vx_fraction fg, vx_fixed h)
{
    return Low32((Product(fa, b) + Product(fc, d) + Product(fe, f) + Product(fg, h)) >> 15);
}

vx_fixed VxFixedRcp(vx_fixed a)
{
    return SaturatingDiv(static_cast<Wide>(1) << 32, a);
}

vx_fixed VxFixedSin(vx_angle a)
{
    return TableSine(a, 0);
}

vx_fixed VxFixedCos(vx_angle a)
{
    return TableSine(a, 64);
}

vx_angle VxFixedASin(vx_fixed x)
{
    return ArcTable(kASinTable, x);
}

vx_angle VxFixedACos(vx_fixed x)
{
    return ArcTable(kACosTable, x);
}

vx_angle VxFixedATan2(vx_fixed y, vx_fixed x)
{
    return ArcTangent<false>(y, x);
}

vx_angle VxFixedATan2Fast(vx_fixed y, vx_fixed x)
{
    return ArcTangent<true>(y, x);
}

vx_uint32 VxFixedSqrt(vx_uint32 a)
{
    return ExactRoot<uint32_t>(a);
}

vx_uint32 VxFixedSqrt64(vx_uint32 high, vx_uint32 low)
{
    return static_cast<vx_uint32>(ExactRoot<uint64_t>(static_cast<uint64_t>(high) << 32 | low));
}

// The argument is rotated right by s = (b | 1) + 1, b its highest bit, which
// brings its leading bits to the top byte: 64 to 127 for even b, 128 to 255
// for odd b.
vx_uint32 VxFixedFastSqrt(vx_uint32 a)
{
    if (a == 0)
        return 0;
    int s = (HighestBit(a) | 1) + 1;
    unsigned k = std::rotr(a, s) >> 24;
    return kFixedTables[kSqrtTable + k - 64] >> (16 - s / 2);
}

vx_uint32 VxFixedFastRSqrt(vx_uint32 a)
{
    if (a == 0)
        return 0;
    int b = HighestBit(a);
    unsigned k = std::rotr(a, (b | 1) + 1) >> 24;
    return kFixedTables[kRSqrtTable + k - 64] >> ((b | 1) / 2);
}

vx_uint32 VxFixedRSqrt64(vx_uint32 high, vx_uint32 low)
{
    return TableRSqrt64(static_cast<uint64_t>(high) << 32 | low);
}

} // extern "C"
