// Conversions between scalars, fixed point, fractions, angles and depths, and
// the scalar sine and cosine.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

namespace {

// Checks conversions at exact values, at the ends of each range and on input that doesn't fit,
// then sweeps sine and cosine over the whole circle. Angles have 65536 units to a turn and wrap,
// whereas fixed point, fractions and depths stop at their limits. Where a conversion is exact the
// checks use ==, otherwise a bound of about one unit.
constexpr double kPi = std::numbers::pi;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Scalar, RadiansToAngles)
{
    struct Case {
        float radians;
        vx_angle angle;
    };
    const Case cases[] = {
        {0.0f, 0},
        {static_cast<float>(kPi / 2), 16384},
        {static_cast<float>(-kPi / 2), 49152},
        {static_cast<float>(kPi), 32768},
        {-0.0001f, 65535},         // -1.04 units truncates to -1 and wraps
        {0.0001f, 1},
        {1e30f, 0},                // no low bits worth keeping
        {kNaN, 0},
        {-kInf, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VxRadianToAngle(c.radians), c.angle) << c.radians;
    EXPECT_FLOAT_EQ(VxAngleToRadian(16384), static_cast<float>(kPi / 2));
    EXPECT_FLOAT_EQ(VxAngleToRadian(1), 9.587379924285257e-05f);
    EXPECT_EQ(VxDegreeToAngle(90.0f), 16384);
    EXPECT_EQ(VxDegreeToAngle(-45.0f), 57344);
    EXPECT_FLOAT_EQ(VxAngleToDegree(8192), 45.0f);
}

TEST(Scalar, FixedAndFractions)
{
    struct Case {
        float scalar;
        vx_fixed fixed;
    };
    // A scalar is multiplied by 65536 and cut towards zero: 0.99999 gives 65535.34 and so 0xFFFF.
    // Values beyond 32768 in size stop at the integer limits.
    const Case cases[] = {
        {1.5f, 0x18000}, {-1.5f, -0x18000}, {0.99999f, 0xFFFF}, {-0.99999f, -0xFFFF},
        {40000.0f, INT32_MAX}, {-40000.0f, INT32_MIN}, {kNaN, 0}, {1.0f / 65536, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VxScalarToFixed(c.scalar), c.fixed) << c.scalar;
    EXPECT_EQ(VxFixedToScalar(0x18000), 1.5f);
    EXPECT_EQ(VxFixedToScalar(-1), -1.0f / 65536);
    EXPECT_EQ(VxIntToScalar(-7), -7.0f);
    EXPECT_EQ(VxIntToFixed(-2), -0x20000);
    EXPECT_EQ(VxFixedToInt(-0x18000), -2) << "the shift rounds down";
    EXPECT_EQ(VxScalarToInt(-2.7f), -2);

    // Signed fractions scale by 32768 and unsigned ones by 65536, so the same 0.5 gives 16384 here
    // and 32768 below.
    EXPECT_EQ(VxScalarToFraction(0.5f), 16384);
    EXPECT_EQ(VxScalarToFraction(-1.0f), -32768);
    EXPECT_EQ(VxScalarToFraction(1.0f), 32767) << "1.0 itself does not fit";
    EXPECT_EQ(VxFractionToScalar(-16384), -0.5f);
    EXPECT_EQ(VxScalarToUFraction(0.5f), 32768);
    EXPECT_EQ(VxScalarToUFraction(1.0f), 65535);
    EXPECT_EQ(VxScalarToUFraction(-0.25f), 0);
    EXPECT_EQ(VxUFractionToScalar(49152), 0.75f);
}

TEST(Scalar, Depths)
{
    // A depth is (scalar + 32768) * 65536: 0 lands in the middle and 1 at 0x80010000.
    EXPECT_EQ(VxScalarToDepth(0.0f), 0x80000000u);
    EXPECT_EQ(VxDepthToScalar(0x80000000u), 0.0f);
    EXPECT_EQ(VxScalarToDepth(1.0f), 0x80010000u);
    EXPECT_EQ(VxScalarToDepth(-1.0f), 0x7FFF0000u);
    EXPECT_EQ(VxScalarToDepth(-32768.0f), 0u);
    EXPECT_EQ(VxScalarToDepth(-1e9f), 0u);
    EXPECT_EQ(VxScalarToDepth(32768.0f), 0xFFFFFFFFu);
    EXPECT_EQ(VxScalarToDepth(kInf), 0xFFFFFFFFu);
    EXPECT_EQ(VxDepthToScalar(0x80010000u), 1.0f);
    EXPECT_EQ(VxDepthToScalar(0u), -32768.0f);
    // Unsigned order of depths is the order of the scalars.
    float previous = -40000;
    for (float s : {-32767.5f, -2.0f, -1e-3f, 0.0f, 1e-3f, 3.0f, 32767.9f}) {
        // The first round compares against -40000, which is held at depth 0, while -32767.5 gives
        // 32768.
        EXPECT_LT(VxScalarToDepth(previous), VxScalarToDepth(s)) << s;
        EXPECT_NEAR(VxDepthToScalar(VxScalarToDepth(s)), s, 1.0 / 65536);
        previous = s;
    }
}

TEST(Scalar, SineAndCosineOfAngles)
{
    // Exact at every quarter turn, so axis rotations stay exact.
    const struct {
        vx_angle a;
        float s, c;
    } quarters[] = {{0, 0, 1}, {16384, 1, 0}, {32768, 0, -1}, {49152, -1, 0}};
    for (const auto &q : quarters) {
        EXPECT_EQ(VxAngleSin(q.a), q.s);
        EXPECT_EQ(VxAngleCos(q.a), q.c);
    }
    // Largest error found over every angle: 6.0e-8, within one rounding of a
    // float near 1.
    double worst = 0;
    for (int a = 0; a < 65536; a++) {
        double r = a * 2 * kPi / 65536;
        // std::sin(r) is a double, so the difference is taken in double and isn't rounded to
        // float.
        worst = std::max(worst, std::fabs(VxAngleSin(static_cast<vx_angle>(a)) - std::sin(r)));
        worst = std::max(worst, std::fabs(VxAngleCos(static_cast<vx_angle>(a)) - std::cos(r)));
    }
    EXPECT_LE(worst, 6.0e-8);
}

} // namespace
