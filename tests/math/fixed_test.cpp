// The fixed-point library against double-precision references: every input
// of the 16-bit and [-1, 1] functions, dense samples of the others. Each sweep
// states the largest error it found and fails above it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

namespace {

// Checks trigonometry, roots, lengths, products and quotients in three ways: tables are rebuilt
// from their formulas and compared entry by entry, sweeps compare results with a floating-point or
// wide-integer reference, and short case lists fix the values at the edges. AngleError and
// SaturateRef bring the wrapping and clamping rules to the references, while SampleValues and
// RootArguments supply the inputs. Both generators use fixed seeds, so a failing input comes back
// on the next run. The error limits were measured on these very inputs, so changing a seed, a
// count or the order of draws can move the worst case past a limit.
constexpr double kPi = std::numbers::pi;
// A full turn is 65536 angle units, so half a turn, pi radians, is 32768 and a right angle is
// 16384.
constexpr double kUnitsPerRadian = 32768.0 / kPi;

// Signed difference of an angle from a reference in units, across the wrap.
double AngleError(vx_angle got, double want_units)
{
    // fmod keeps the sign of its dividend, so the difference may lie anywhere between -65536 and
    // 65536 and needs folding from both sides into [-32768, 32768). An angle of 65535 against a
    // wanted 1 gives 65534, which folds to -2. A negative reference works too: 65535 against -1
    // gives 65536, which reduces to 0.
    double d = std::fmod(got - want_units, 65536.0);
    if (d >= 32768.0)
        d -= 65536.0;
    if (d < -32768.0)
        d += 65536.0;
    return d;
}

// Clamps an already truncated quotient to the 32-bit range. The limits are tested before the cast
// because converting an out-of-range floating value to an integer is undefined.
vx_int32 SaturateRef(long double v)
{
    if (v >= 2147483647.0L)
        return INT32_MAX;
    if (v <= -2147483648.0L)
        return INT32_MIN;
    return static_cast<vx_int32>(v);
}

// Values that catch sign, carry and range faults, then a spread of others.
std::vector<vx_fixed> SampleValues(int random_count)
{
    std::vector<vx_fixed> v = {0, 1, -1, 2, -2, 0xFFFF, -0xFFFF, 0x10000, -0x10000, 0x10001, 0x18000, -0x18000,
                               0x7FFF, 0x8000, -0x8000, 0x12345678, -0x12345678, INT32_MAX, INT32_MIN, INT32_MIN + 1,
                               0x00FFFFFF, 0x01000000, 0x7FFF0000, -0x7FFF0000};
    // The standard fixes the output of mt19937 for a given seed, so each call with the same count
    // returns the same values, and a longer list begins with the shorter one.
    std::mt19937 rng(7);
    for (int i = 0; i < random_count; i++) {
        // Uniform bits, then a uniform magnitude class, so small values appear.
        auto bits = static_cast<vx_int32>(rng());
        // Drawn for odd i as well, where it goes unused; skipping it there would shift the whole
        // sequence that follows.
        int shift = static_cast<int>(rng() % 31);
        // Odd entries keep their full 32 bits. Even ones are shifted right by 0 to 30 with the
        // sign kept, so a shift of 30 leaves only -2 to 1.
        v.push_back(i % 2 ? bits : bits >> shift);
    }
    return v;
}

TEST(FixedTables, SineTableHoldsItsDefinition)
{
    // Entries have 15 fraction bits and are cut toward zero; the functions return them doubled,
    // with 16 fraction bits.
    auto entry = [](int i) { return static_cast<int>(std::trunc(32767.0 * std::sin(2.0 * kPi * i / 256.0))); };
    for (int i = 0; i < 256; i++) {
        // The table index is the high byte of the angle. With the low byte zero nothing is
        // interpolated, so the entry itself is seen.
        ASSERT_EQ(VxFixedSin(static_cast<vx_angle>(i << 8)), 2 * entry(i)) << "entry " << i;
        // Cosine is sine a quarter turn on, which is 64 of the 256 steps, so i = 255 reads entry
        // 319.
        ASSERT_EQ(VxFixedCos(static_cast<vx_angle>(i << 8)), 2 * entry(i + 64)) << "entry " << i + 64;
    }
    // The cosine's last step interpolates towards entry 320.
    int t319 = entry(319), t320 = entry(320);
    EXPECT_EQ(t320, 32767);
    // Angle 0xFF80 is step 255 and a half, so cosine lies midway between entries 319 and 320:
    // 32757 + ((10 * 0x80) >> 8) = 32762, doubled to 65524.
    EXPECT_EQ(VxFixedCos(0xFF80), 2 * (t319 + (((t320 - t319) * 0x80) >> 8)));
}

TEST(FixedTables, ArcTablesHoldTheirDefinitions)
{
    for (int k = 0; k <= 256; k++) {
        // The 257 entries span -1 to 1 in steps of 512 / 65536 = 1/128: k = 0 is -0x10000, k = 128
        // is 0 and k = 256 is 0x10000.
        vx_fixed x = 512 * k - 0x10000; // reads entry k exactly
        int asin_units = static_cast<int>(std::trunc(std::asin((k - 128) / 128.0) * kUnitsPerRadian));
        int acos_units = static_cast<int>(std::trunc(std::acos((k - 128) / 128.0) * kUnitsPerRadian));
        // The mathematical values here are -16384 and 32768; the tables hold one unit less in
        // magnitude. The upper end has no such exception, so arc sine runs from -16383 to 16384.
        if (k == 0) {
            asin_units = -16383;
            acos_units = 32767;
        }
        // The arc cosine of 0 is likewise one short of its mathematical 16384.
        if (k == 128)
            acos_units = 16383;
        ASSERT_EQ(VxFixedASin(x), static_cast<vx_angle>(asin_units)) << "entry " << k;
        ASSERT_EQ(VxFixedACos(x), static_cast<vx_angle>(acos_units)) << "entry " << k;
    }
    // Stops before k = 256, the diagonal, whose angle 8192 is checked among the named values. For
    // k = 128 the ratio is 0.5 and the entry 4836.
    for (int k = 0; k < 256; k++) {
        // A ratio of exactly k / 256 reads entry k in the first octant.
        int want = static_cast<int>(std::trunc(std::atan(k / 256.0) * kUnitsPerRadian));
        ASSERT_EQ(VxFixedATan2(k * 1024, 256 * 1024), want) << "entry " << k;
    }
}

TEST(FixedTables, RootTablesHoldTheirDefinitions)
{
    // Starts at 64 because a scaled argument has one of its top two bits set, which makes its
    // leading byte at least 64.
    for (vx_uint32 k = 64; k < 256; k++) {
        // Shifted so that neither routine scales the entry.
        auto root = static_cast<vx_uint32>(std::trunc(std::sqrt(k / 256.0) * 65536.0));
        ASSERT_EQ(VxFixedFastSqrt(k << 24), root) << "entry " << k;
        // The 64-bit argument below is k * 2^26, split into k >> 6 and the low 32 bits of k << 26.
        // Its reciprocal root 2^32 / sqrt(k * 2^26) equals 65536 * sqrt(64 / k). At k = 64 that
        // would be 65536, one more than 16 bits hold, hence the cap at 65535.
        auto rroot = std::min<vx_uint32>(65535, static_cast<vx_uint32>(std::trunc(65536.0 * std::sqrt(64.0 / k))));
        ASSERT_EQ(VxFixedRSqrt64(k >> 6, k << 26), rroot) << "entry " << k;
    }
    EXPECT_EQ(VxFixedFastSqrt(64u << 24), 32768u);
    EXPECT_EQ(VxFixedFastSqrt(255u << 24), 65407u);
}

// Angles come back unsigned, so the third and fourth quadrants read as 32768 and above: (-1, -1)
// gives 40960, not -24576. Sine and cosine peak at 65534, a little below 1.0. The arc tangent of
// (0, 0) is defined as 0.
TEST(FixedTrig, NamedValues)
{
    EXPECT_EQ(VxFixedSin(0), 0);
    EXPECT_EQ(VxFixedSin(16384), 2 * 32767);
    EXPECT_EQ(VxFixedSin(49152), -2 * 32767);
    EXPECT_EQ(VxFixedCos(0), 2 * 32767);
    EXPECT_EQ(VxFixedCos(32768), -2 * 32767);
    EXPECT_EQ(VxFixedATan2(0, -0x10000), 32768);
    EXPECT_EQ(VxFixedATan2(0x10000, 0x10000), 8192);
    EXPECT_EQ(VxFixedATan2(-0x10000, -0x10000), 40960);
    EXPECT_EQ(VxFixedATan2(0x10000, -0x10000), 24576);
    EXPECT_EQ(VxFixedATan2(-5, 5), 57344);
    EXPECT_EQ(VxFixedATan2(0, 0), 0);
    EXPECT_EQ(VxFixedATan2(0, 1), 0);
    EXPECT_EQ(VxFixedATan2(3, 0), 16384);
    EXPECT_EQ(VxFixedATan2(-3, 0), 49152);
    EXPECT_EQ(VxFixedATan2Fast(0x10000, -0x10000), 24576);
    EXPECT_EQ(VxFixedATan2Fast(0, -7), 32768);
    EXPECT_EQ(VxFixedASin(0x10000), 16384);
    EXPECT_EQ(VxFixedACos(0x10000), 0);
    EXPECT_EQ(VxFixedASin(-0x10000), static_cast<vx_angle>(-16383));
    EXPECT_EQ(VxFixedACos(-0x10000), 32767);
    // Outside [-1, 1] the ends are read, never past the tables.
    EXPECT_EQ(VxFixedASin(0x20000), 16384);
    EXPECT_EQ(VxFixedACos(INT32_MIN), 32767);
    // The magnitude of INT32_MIN does not fit a signed 32-bit value, yet the equal arguments must
    // still give the diagonal of the third quadrant.
    EXPECT_EQ(VxFixedATan2(INT32_MIN, INT32_MIN), 40960);
    EXPECT_EQ(VxFixedATan2(1, INT32_MIN), 32768) << "too small an angle for the table";
}

TEST(FixedTrig, SineAndCosineOverEveryAngle)
{
    // Largest error found: 1.53e-4 (entries truncated to 15 bits, the peak
    // at 65534 rather than 65536, and the interpolation between entries).
    constexpr double kMaxError = 1.53e-4;
    double worst = 0;
    // Going through all 65536 angles also covers each of the 256 interpolation steps between
    // neighbouring entries.
    for (int a = 0; a < 65536; a++) {
        double r = a * 2.0 * kPi / 65536.0;
        worst = std::max(worst, std::fabs(VxFixedSin(static_cast<vx_angle>(a)) / 65536.0 - std::sin(r)));
        worst = std::max(worst, std::fabs(VxFixedCos(static_cast<vx_angle>(a)) / 65536.0 - std::cos(r)));
    }
    std::printf("largest sine/cosine error: %.3g\n", worst);
    EXPECT_LE(worst, kMaxError);
}

TEST(FixedTrig, ArcSineAndCosineOverEveryInput)
{
    // Largest error found, in angle units: 2.58 for |x| <= 0.9; 329 near
    // x = +-1, where steps of 1/128 cannot follow the steep ends.
    constexpr double kMaxInner = 2.58, kMaxNearEnds = 329;
    double worst_inner = 0, worst_ends = 0;
    for (vx_fixed x = -0x10000; x <= 0x10000; x++) {
        double v = x / 65536.0;
        // Negative arc sines come back wrapped, so -1 reads as 65535; AngleError is needed to
        // compare them with the signed reference.
        double e = std::max(std::fabs(AngleError(VxFixedASin(x), std::asin(v) * kUnitsPerRadian)),
                            std::fabs(AngleError(VxFixedACos(x), std::acos(v) * kUnitsPerRadian)));
        // The ends are measured apart, since one shared limit of 329 units, about 1.8 degrees,
        // would hide a loss of accuracy in the middle.
        if (std::fabs(v) <= 0.9)
            worst_inner = std::max(worst_inner, e);
        else
            worst_ends = std::max(worst_ends, e);
    }
    std::printf("largest arc sine/cosine error: %.3g units inside 0.9, %.3g near the ends\n", worst_inner,
                worst_ends);
    EXPECT_LE(worst_inner, kMaxInner);
    EXPECT_LE(worst_ends, kMaxNearEnds);
}

TEST(FixedTrig, ArcTangentOverADenseSample)
{
    // Largest errors found, in angle units: 2.1 from the table; 743 (0.071
    // radians) for the straight-line form.
    constexpr double kMaxTable = 2.1, kMaxFast = 743;
    // With the 24 fixed values this makes 624, and so 389376 pairs, among them both arguments
    // zero, where std::atan2 also gives 0.
    std::vector<vx_fixed> values = SampleValues(600);
    double worst = 0, worst_fast = 0;
    for (vx_fixed y : values) {
        for (vx_fixed x : values) {
            double want = std::atan2(static_cast<double>(y), static_cast<double>(x)) * kUnitsPerRadian;
            worst = std::max(worst, std::fabs(AngleError(VxFixedATan2(y, x), want)));
            worst_fast = std::max(worst_fast, std::fabs(AngleError(VxFixedATan2Fast(y, x), want)));
        }
    }
    std::printf("largest arc tangent error: %.3g units, fast form %.3g\n", worst, worst_fast);
    EXPECT_LE(worst, kMaxTable);
    EXPECT_LE(worst_fast, kMaxFast);
}

// Arguments for the 32-bit root functions: every value below 2^20, the
// neighbours of every square and of every power of two, and a random spread.
std::vector<vx_uint32> RootArguments()
{
    std::vector<vx_uint32> v;
    for (vx_uint32 a = 0; a < (1u << 20); a++)
        v.push_back(a);
    // Squaring in 64 bits avoids overflow in the product; the largest square, 65535 * 65535 =
    // 4294836225, still fits 32 bits, as does its successor. A root routine that is off by one
    // shows up just beside a square.
    for (uint64_t k = 1; k < 65536; k++) {
        auto sq = static_cast<vx_uint32>(k * k);
        v.insert(v.end(), {sq - 1, sq, sq + 1});
    }
    for (int b = 0; b < 32; b++) {
        vx_uint32 p = 1u << b;
        v.insert(v.end(), {p - 1, p, p + 1});
    }
    v.push_back(UINT32_MAX);
    std::mt19937 rng(11);
    // The left operand of a shift is evaluated first since C++17, so the first draw is the value
    // and the second its shift of 0 to 31.
    for (int i = 0; i < 400000; i++)
        v.push_back(static_cast<vx_uint32>(rng()) >> (rng() % 32));
    return v;
}

TEST(FixedRoots, ExactSquareRoots)
{
    // Exact: the truncated root, no error.
    for (vx_uint32 a : RootArguments())
        ASSERT_EQ(VxFixedSqrt(a), static_cast<vx_uint32>(std::floor(std::sqrt(static_cast<double>(a))))) << a;

    std::mt19937_64 rng(5);
    for (int i = 0; i < 200000; i++) {
        uint64_t v = rng() >> (rng() % 64);
        // Every third value is rebuilt from a root r, as r * r for even i and r * r - 1 for odd i.
        // With r = 0 and i odd the subtraction wraps to 2^64 - 1, whose root is 4294967295.
        if (i % 3 == 0) {
            uint64_t r = v >> 32;
            v = r * r - (i % 2); // at and just below a square
        }
        uint64_t r = VxFixedSqrt64(static_cast<vx_uint32>(v >> 32), static_cast<vx_uint32>(v));
        // A double cannot hold every 64-bit value, so the root is checked by its definition, r * r
        // <= v < (r + 1) * (r + 1). The squares need 128 bits: for r = 4294967295 the upper one is
        // 2^64.
        unsigned __int128 r2 = static_cast<unsigned __int128>(r) * r;
        unsigned __int128 next = static_cast<unsigned __int128>(r + 1) * (r + 1);
        ASSERT_TRUE(r2 <= v && v < next) << v;
    }
    EXPECT_EQ(VxFixedSqrt64(UINT32_MAX, UINT32_MAX), UINT32_MAX);
    EXPECT_EQ(VxFixedSqrt64(0, 0), 0u);
}

TEST(FixedRoots, TableRootsOverADenseSample)
{
    // Largest errors found, beyond 1 for the truncation: 0.77% for the
    // square root, 0.66% for the reciprocal root (an 8-bit table index).
    constexpr double kMaxSqrt = 0.0077, kMaxRSqrt = 0.0066;
    double worst = 0, worst_r = 0;
    for (vx_uint32 a : RootArguments()) {
        // Zero has no relative error and its reciprocal root is infinite, so the defined result 0
        // is checked directly.
        if (a == 0) {
            EXPECT_EQ(VxFixedFastSqrt(0), 0u);
            EXPECT_EQ(VxFixedFastRSqrt(0), 0u);
            continue;
        }
        double root = std::sqrt(static_cast<double>(a));
        double got = VxFixedFastSqrt(a), want = root;
        // One unit is taken off before dividing, or truncation would dominate small arguments: for
        // a = 2 a root of 1 against 1.414 is no fault. Negative results leave worst unchanged.
        worst = std::max(worst, (std::fabs(got - want) - 1) / want);
        double got_r = VxFixedFastRSqrt(a), want_r = 65536.0 / root;
        worst_r = std::max(worst_r, (std::fabs(got_r - want_r) - 1) / want_r);
    }
    std::printf("largest table root errors: %.3g, reciprocal %.3g\n", worst, worst_r);
    EXPECT_LE(worst, kMaxSqrt);
    EXPECT_LE(worst_r, kMaxRSqrt);
}

TEST(FixedRoots, ReciprocalRootOfSixtyFourBitsIsContinuous)
{
    // 2^32 / sqrt(v) on both sides of 2^32: no jump where the high word
    // becomes non-zero. Largest error found: 0.78% beyond 1.
    constexpr double kMaxRSqrt = 0.0078;
    double worst = 0;
    std::mt19937_64 rng(3);
    for (int i = 0; i < 300000; i++) {
        uint64_t v = rng() >> (rng() % 64);
        if (v == 0)
            continue;
        // Squares of 16.16 numbers have 32 fraction bits, so v = 2^32 stands for 1.0 and gives
        // 65536, which is 1.0 again.
        double want = 4294967296.0 / std::sqrt(static_cast<double>(v));
        double got = VxFixedRSqrt64(static_cast<vx_uint32>(v >> 32), static_cast<vx_uint32>(v));
        worst = std::max(worst, (std::fabs(got - want) - 1) / want);
    }
    std::printf("largest 64-bit reciprocal root error: %.3g\n", worst);
    EXPECT_LE(worst, kMaxRSqrt);
    EXPECT_EQ(VxFixedRSqrt64(0, 0), 0u);
    EXPECT_EQ(VxFixedRSqrt64(0, 1), 0xFFFF0000u) << "the largest entry, 65535, shifted up";
    // These two arguments differ by one but lie on either side of the high word becoming non-zero;
    // both must come within about 512 of 65536.
    EXPECT_NEAR(VxFixedRSqrt64(0, 0xFFFFFFFF), 65536.0, 65536 * kMaxRSqrt + 1);
    EXPECT_NEAR(VxFixedRSqrt64(1, 0), 65536.0, 65536 * kMaxRSqrt + 1);
}

TEST(FixedRoots, LengthsAndReciprocalLengths)
{
    struct Case {
        vx_fixed a, b, c, d;
        double length;
    };
    // Components are raw 16.16 values and the length is in whole units, so {10, 0, 0, 0} has
    // length 10 / 65536 and must return exactly 10.
    const Case cases[] = {
        {3 << 16, 4 << 16, 0, 0, 5.0},
        {0x8000, 0, 0, 0, 0.5},
        {0, 0, 0, 0, 0.0},
        {1 << 16, 1 << 16, 1 << 16, 1 << 16, 2.0},
        {-(2 << 16), 3 << 16, -(6 << 16), 0, 7.0},
        {INT32_MIN, INT32_MIN, 0, 0, 32768.0 * std::sqrt(2.0)}, // saturates
        {10, 0, 0, 0, 10 / 65536.0},
    };
    for (const Case &k : cases) {
        // Two components of INT32_MIN have a raw length of about 3037000499, more than a signed
        // 32-bit result can hold, so INT32_MAX is expected.
        double want = std::min(k.length * 65536.0, 2147483647.0);
        EXPECT_EQ(VxFixedLength4(k.a, k.b, k.c, k.d), static_cast<vx_fixed>(std::floor(want))) << k.length;
        // Trailing zero components must not change the result, so the shorter forms are held to
        // equality with the four-component one.
        if (k.c == 0 && k.d == 0) {
            EXPECT_EQ(VxFixedLength2(k.a, k.b), VxFixedLength4(k.a, k.b, 0, 0));
        }
        if (k.d == 0) {
            EXPECT_EQ(VxFixedLength3(k.a, k.b, k.c), VxFixedLength4(k.a, k.b, k.c, 0));
        }

        vx_fixed r = VxFixedRLength4(k.a, k.b, k.c, k.d);
        // A zero vector gives a reciprocal of 0, unlike VxFixedRcp(0), which saturates.
        if (k.length == 0) {
            EXPECT_EQ(r, 0);
            continue;
        }
        double want_r = std::min(65536.0 / k.length, 2147483647.0);
        EXPECT_NEAR(r, want_r, want_r * 0.0078 + 1) << k.length;
        if (k.c == 0 && k.d == 0) {
            EXPECT_EQ(VxFixedRLength2(k.a, k.b), r);
        }
        if (k.d == 0) {
            EXPECT_EQ(VxFixedRLength3(k.a, k.b, k.c), r);
        }
    }
    EXPECT_EQ(VxFixedLength4(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), INT32_MAX) << "2^64 does not wrap to 0";
}

TEST(FixedArithmetic, ProductsOverADenseSample)
{
    // Exact: every result equals the reference.
    std::vector<vx_fixed> values = SampleValues(400);
    for (vx_fixed a : values) {
        for (vx_fixed b : values) {
            // The product reaches 2^62, which the 64-bit significand of the x86 long double holds
            // exactly; a plain double would round it.
            long double p = static_cast<long double>(a) * b;
            // Products wrap where quotients saturate: INT32_MAX times itself leaves 2^46 - 65536
            // after the shift, and its low 32 bits read as -65536.
            auto low32 = [](long double v) { return static_cast<vx_fixed>(static_cast<int64_t>(v)); };
            ASSERT_EQ(VxFixedMul(a, b), low32(std::floor(p / 65536))) << a << " " << b;
            // The sum is shifted once, not each product by itself. For a = 1 and b = 0x8000 either
            // product alone rounds down to 0, but together they give 1.
            ASSERT_EQ(VxFixedMac2(a, b, b, a), low32(std::floor(2 * p / 65536))) << a << " " << b;
            ASSERT_EQ(VxFixedSqr2(a, b), low32(std::floor((static_cast<long double>(a) * a +
                                                           static_cast<long double>(b) * b) / 65536)));
            auto fa = static_cast<vx_fraction>(a);
            // A fraction has 15 fraction bits, so its product with a 16.16 value has 31, and
            // dividing by 32768 brings it back to 16.
            ASSERT_EQ(VxFixedFMac2(fa, b, fa, a),
                      low32(std::floor((static_cast<long double>(fa) * b + static_cast<long double>(fa) * a) / 32768)));
        }
    }
}

TEST(FixedArithmetic, MultiplyAccumulateForms)
{
    // The calls run while the array is built, before the first comparison. A failure is reported
    // by its position in the list, so inserting a case renumbers those after it.
    struct Case {
        vx_fixed got;
        vx_fixed want;
    };
    const vx_fixed one = 0x10000, half = 0x8000;
    const Case cases[] = {
        {VxFixedMul(3 * one, half), 0x18000},
        {VxFixedMul(-one, 1), -1}, // the shift rounds down
        {VxFixedMac3(one, one, 2 * one, 2 * one, 3 * one, 3 * one), 14 * one},
        {VxFixedMac4(one, one, one, one, one, one, one, -one), 2 * one},
        {VxFixedSqr(-3 * one), 9 * one},
        {VxFixedSqr3(one, 2 * one, 2 * one), 9 * one},
        {VxFixedSqr4(one, one, one, one), 4 * one},
        {VxFixedFMac2(0x4000, 2 * one, -0x4000, 4 * one), -one}, // 0.5 * 2 - 0.5 * 4
        {VxFixedFMac3(0x4000, one, 0x4000, one, 0x4000, one), 3 * half},
        {VxFixedFMac4(-0x8000, one, 0x2000, one, 0x2000, one, 0x2000, one), -one / 4},
        {VxFixedAbs(-one), one},
        {VxFixedAbs(INT32_MIN), INT32_MIN}, // wraps, as the negation would
    };
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(FixedArithmetic, QuotientsOverADenseSample)
{
    // Exact: truncation toward zero, saturating out of range.
    std::vector<vx_fixed> values = SampleValues(400);
    for (vx_fixed a : values) {
        for (vx_fixed b : values) {
            // The reference cannot divide by zero; the results for that are listed in
            // DividersSaturateInsteadOfTrapping.
            if (b == 0)
                continue;
            long double la = a, lb = b;
            ASSERT_EQ(VxFixedDiv(a, b), SaturateRef(std::trunc(la * 65536 / lb))) << a << " " << b;
            // This form adds 0xFFFF to a negative dividend, whatever the sign of b: -3 / 2 becomes
            // (-196608 + 65535) / 2, cut to -65536, where VxFixedDiv gives -98304.
            ASSERT_EQ(VxFixedDivR(a, b), SaturateRef(std::trunc((la * 65536 + (a < 0 ? 0xFFFF : 0)) / lb)));
            // a | 1 is odd and therefore never zero, even when a is.
            ASSERT_EQ(VxFixedMulDiv(a, b, a | 1), SaturateRef(std::trunc(la * lb / (a | 1))));
            ASSERT_EQ(VxFixedMac2Div(a, b, b, a, b), SaturateRef(std::trunc(2 * la * lb / lb)));
            // VxFixedDivF and VxFixedDivUF read their arguments as unsigned, so a negative sample
            // counts as a value of 2^31 or more.
            auto ua = static_cast<vx_uint32>(a), ub = static_cast<vx_uint32>(b);
            long double qf = std::trunc(static_cast<long double>(ua) * 2147483648.0L / ub);
            ASSERT_EQ(VxFixedDivF(a, b), qf > 4294967295.0L ? UINT32_MAX : static_cast<vx_uint32>(qf));
            // The result is 1 - ua / ub with 31 fraction bits, which would be negative for a
            // larger ua. The quotient is cut at 30 bits and then doubled, so the reference is
            // even.
            if (ua <= ub) {
                long double q = std::trunc(static_cast<long double>(ua) * 1073741824.0L / ub);
                ASSERT_EQ(VxFixedDivUF(a, b), static_cast<vx_uint32>(2147483648.0L - 2 * q));
            }
            ASSERT_EQ(VxFixedRcp(b), SaturateRef(std::trunc(4294967296.0L / lb))) << b;
        }
    }
}

// A zero divisor yields the limit with the sign of the dividend, and 0 / 0 yields 0. On x86 an
// integer division by zero, or one whose quotient does not fit, raises a processor exception,
// which would end the test while the table is being built.
TEST(FixedArithmetic, DividersSaturateInsteadOfTrapping)
{
    struct Case {
        vx_int32 got, want;
    };
    const vx_fixed one = 0x10000;
    // The accumulating cases also test the width of the sum: three products of INT32_MIN with
    // itself make 3 * 2^62, beyond a signed 64-bit value, and four make 2^64, beyond an unsigned
    // one.
    const Case cases[] = {
        {VxFixedDiv(one, 0), INT32_MAX},
        {VxFixedDiv(-one, 0), INT32_MIN},
        {VxFixedDiv(0, 0), 0},
        {VxFixedDiv(0x7FFF0000, 1), INT32_MAX},
        {VxFixedDiv(INT32_MIN, -1), INT32_MAX},
        {VxFixedDiv(INT32_MIN, 1), INT32_MIN},
        {VxFixedDiv(3 * one, 2 * one), 0x18000},
        {VxFixedDiv(-3 * one, 2 * one), -0x18000},
        {VxFixedDiv(-3, 2), -98304},
        {VxFixedDivR(-3, 2), -65536}, // the dividend is rounded up first
        {VxFixedDivR(-1, one), 0},
        {VxFixedDivR(one, 0), INT32_MAX},
        {VxFixedRcp(0), INT32_MAX},
        {VxFixedRcp(1), INT32_MAX},
        {VxFixedRcp(-1), INT32_MIN},
        {VxFixedRcp(-2), INT32_MIN},
        {VxFixedRcp(2 * one), one / 2},
        {VxFixedMulDiv(INT32_MIN, INT32_MIN, 1), INT32_MAX},
        {VxFixedMulDiv(INT32_MIN, -1, -1), INT32_MIN},
        {VxFixedMulDiv(7, 9, 0), INT32_MAX},
        {VxFixedMulDiv(100000, 300000, 1000000), 30000},
        {VxFixedMac3Div(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX), INT32_MAX},
        {VxFixedMac4Div(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                        INT32_MIN),
         INT32_MIN},
        {VxFixedMac4Div(1, 2, 3, 4, 5, 6, 7, 8, 10), 10},
        {VxFixedMac2Div(-one, one, 0, 0, 0), INT32_MIN},
    };
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;

    // With 31 fraction bits 1.0 is 0x80000000, so one half is 0x40000000 and a quotient of 2 or
    // more saturates. For 0 / 0 both functions take the ratio as 0, which makes VxFixedDivUF
    // return a full 1.0.
    EXPECT_EQ(VxFixedDivF(one, 2 * one), 0x40000000u);
    EXPECT_EQ(VxFixedDivF(3, 1), UINT32_MAX);
    EXPECT_EQ(VxFixedDivF(3, 0), UINT32_MAX);
    EXPECT_EQ(VxFixedDivF(0, 0), 0u);
    EXPECT_EQ(VxFixedDivUF(one, 4 * one), 0x60000000u) << "1 - 1/4 with 31 fraction bits";
    EXPECT_EQ(VxFixedDivUF(one, one), 0u);
    EXPECT_EQ(VxFixedDivUF(0, 0), 0x80000000u);
}

} // namespace
