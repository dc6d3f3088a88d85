// Vectors, 3x4, 4x4 and 3x2 matrices, planes: each operation against values
// worked out independently, inverses against the identity.
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "math/near.h"

namespace {

using quon::test::Apply;
using quon::test::ElementsNear;
using quon::test::Identity34;
using quon::test::Mul;
using quon::test::RandomRigid;
using quon::test::VectorNear;

// Feeds hand-picked or randomly drawn input to the vector, matrix and plane calls and compares
// what comes back with constants worked out by hand, with formulas in double, or with a second
// route to the same result. Points are row vectors: Mul(a, b) applies a before b, and the
// translation of a 3x4 matrix sits in row 3. A tolerance of 0 asks for equal floats, used where
// the numbers are exactly representable or two routes must round alike; elsewhere a small error is
// allowed. Tests share no state, and the random ones seed their own generator, so a failing
// iteration can be repeated.
constexpr double kPi = std::numbers::pi;
// Products of a few unit-sized float matrices: a few roundings of 6e-8.
constexpr double kTolerance = 1e-5;

TEST(Vector, Arithmetic)
{
    // These components and their sums, halves and quarters are exact in binary, which is why the
    // checks below can use a tolerance of 0. Values such as 0.1 would need a real tolerance.
    vx_vector3 a{1, 2, 3}, b{-4, 5, 0.5f}, r;
    VxVector3Add(&r, &a, &b);
    EXPECT_TRUE(VectorNear(r, {-3, 7, 3.5f}, 0));
    VxVector3Sub(&r, &a, &b);
    EXPECT_TRUE(VectorNear(r, {5, -3, 2.5f}, 0));
    VxVector3Scale(&r, &a, -2);
    EXPECT_TRUE(VectorNear(r, {-2, -4, -6}, 0));
    VxVector3InvScale(&r, &a, 4);
    EXPECT_TRUE(VectorNear(r, {0.25f, 0.5f, 0.75f}, 0));
    VxVector3Negate(&r, &b);
    EXPECT_TRUE(VectorNear(r, {4, -5, -0.5f}, 0));
    // Accumulate adds into its destination, so r must hold a first; the sum then has to match the
    // one from Add.
    r = a;
    VxVector3Accumulate(&r, &b);
    EXPECT_TRUE(VectorNear(r, {-3, 7, 3.5f}, 0));
    EXPECT_EQ(VxVector3Dot(&a, &b), -4 + 10 + 1.5f);
    EXPECT_EQ(VxVector3LengthSquared(&a), 14);
    // 4 + 9 + 36 = 49, so the root is exactly 7 and the length can be compared with ==.
    VxVector3SetInt(&r, 2, 3, 6);
    EXPECT_EQ(VxVector3Length(&r), 7);
    VxVector3Cross(&a, &a, &b); // into one of its sources
    // The expected vector is (-14, -12.5, 13). If x were stored before y is worked out, y would
    // read the new x and come out as 3 * -4 + 14 * 0.5 = -5.
    EXPECT_TRUE(VectorNear(a, {2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}, 0));

    vx_vector2 p{3, 4}, q{-1, 2}, s;
    VxVector2Add(&s, &p, &q);
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 6);
    VxVector2Sub(&s, &p, &q);
    EXPECT_EQ(s.x, 4);
    EXPECT_EQ(s.y, 2);
    // Three different sums meet at 5: the dot product is -3 + 8, the length the root of 9 + 16,
    // and the squared length of q is 1 + 4.
    EXPECT_EQ(VxVector2Dot(&p, &q), 5);
    EXPECT_EQ(VxVector2Length(&p), 5);
    EXPECT_EQ(VxVector2LengthSquared(&q), 5);
    // From here s carries its value from call to call: (-7, 8), negated (7, -8), plus p (10, -4),
    // halved (5, -2), tripled (15, -6). Negating and scaling run with source and destination the
    // same.
    VxVector2SetInt(&s, -7, 8);
    VxVector2Negate(&s, &s);
    VxVector2Accumulate(&s, &p);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, -4);
    VxVector2InvScale(&s, &s, 2);
    VxVector2Scale(&s, &s, 3);
    EXPECT_EQ(s.x, 15);
    EXPECT_EQ(s.y, -6);

    vx_vector4 u{1, 2, 3, 4}, v;
    VxVector4Copy(&v, &u);
    // 1 + 4 + 9 + 16 = 30 comes out only if the copy took w as well as x, y and z.
    EXPECT_EQ(VxVector4Dot(&u, &v), 30);
}

// Sets the three ways of normalising side by side on short input: Normalise gives +x for anything
// below its limit, NormaliseExact just for a true zero, and NormaliseQuick has no fallback for
// zero.
TEST(Vector, NormaliseForms)
{
    // 2^-22 is about 2.4e-7, so this length falls under it, while its square of 1e-14 is still an
    // ordinary float and the forms without the limit can find the direction.
    const float tiny = 1e-7f; // below the 2^-22 limit
    struct Case {
        const char *name;
        std::function<void(vx_vector3 *, const vx_vector3 *)> fn;
        vx_vector3 in, want;
    };
    const Case cases[] = {
        {"Normalise", VxVector3Normalise, {0, 3, 4}, {0, 0.6f, 0.8f}},
        {"Normalise", VxVector3Normalise, {0, 0, 0}, {1, 0, 0}},
        {"Normalise", VxVector3Normalise, {0, tiny, 0}, {1, 0, 0}},
        {"NormaliseExact", VxVector3NormaliseExact, {0, tiny, 0}, {0, 1, 0}},
        {"NormaliseExact", VxVector3NormaliseExact, {0, 0, 0}, {1, 0, 0}},
        {"NormaliseQuick", VxVector3NormaliseQuick, {0, 3, 4}, {0, 0.6f, 0.8f}},
        {"NormaliseQuick", VxVector3NormaliseQuick, {0, tiny, 0}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        // No expected vector contains a 9, so a call that leaves its destination alone fails the
        // comparison.
        vx_vector3 r{9, 9, 9};
        c.fn(&r, &c.in);
        EXPECT_TRUE(VectorNear(r, c.want, 1e-6)) << c.name;
    }

    vx_vector3 zero{0, 0, 0}, r{9, 9, 9};
    VxVector3NormaliseQuick(&r, &zero);
    // One component that is infinite or NaN is enough here; which of them it is, and of what kind,
    // is left open.
    EXPECT_FALSE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
    // An infinite length leaves the destination as it was.
    vx_vector3 huge{std::numeric_limits<float>::infinity(), 0, 0};
    // The call above left non-finite values in r, so the marker has to be set again before testing
    // that nothing is written.
    r = {9, 9, 9};
    VxVector3NormaliseQuick(&r, &huge);
    EXPECT_TRUE(VectorNear(r, {9, 9, 9}, 0));

    // The two-dimensional form shares the fallback to +x for a zero vector. The second call
    // normalises v in place: the length of (-6, 8) is 10.
    vx_vector2 v{0, 0}, w;
    VxVector2Normalise(&w, &v);
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, 0);
    v = {-6, 8};
    VxVector2Normalise(&v, &v);
    EXPECT_FLOAT_EQ(v.x, -0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
}

// Builds each basic matrix and moves one point with it. The expected point comes from the textbook
// formula in double, so it doesn't depend on the library's own sine and cosine.
TEST(Matrix34, BasicMatricesMovePoints)
{
    // A full turn is 65536 units, so 5461 units are 5461 * 360 / 65536 = 29.998 degrees. The
    // expected values use that angle, not 30 degrees exactly.
    const vx_angle a = 5461; // about 30 degrees
    const double c = std::cos(a * 2 * kPi / 65536), s = std::sin(a * 2 * kPi / 65536);
    // Three different components, so that a swapped axis or a transposed matrix moves the point
    // somewhere else.
    const vx_vector3 p{1, 2, 3};
    const vx_vector3 axis_x{1, 0, 0}, axis_y{0, 1, 0}, axis_z{0, 0, 1};
    // Already of unit length, since 0.36 + 0.64 = 1, as the Rodrigues formula below needs.
    const vx_vector3 tilted{0.6f, 0, 0.8f};
    struct Case {
        const char *name;
        std::function<void(vx_matrix34 *)> build;
        vx_vector3 want;
    };
    // The braces below refuse to narrow a computed double to float silently, hence the cast.
    const auto f = [](double v) { return static_cast<float>(v); };
    // For the tilted axis n . p = 0.6 + 2.4 = 3 and n x p = (-1.6, -1, 1.2), so p' = (0.2, -1,
    // 3.6). A shear is named after the coordinate it reads: ShearX(2, 3) adds 2x to y and 3x to z,
    // giving (1, 2 + 2, 3 + 3), and ShearZ adds 2z to x and 3z to y.
    const Case cases[] = {
        {"RotateX", [&](vx_matrix34 *m) { VxMatrix34RotateX(m, a); }, {1, f(2 * c - 3 * s), f(2 * s + 3 * c)}},
        {"RotateY", [&](vx_matrix34 *m) { VxMatrix34RotateY(m, a); }, {f(c + 3 * s), 2, f(-s + 3 * c)}},
        {"RotateZ", [&](vx_matrix34 *m) { VxMatrix34RotateZ(m, a); }, {f(c - 2 * s), f(s + 2 * c), 3}},
        {"Rotate X", [&](vx_matrix34 *m) { VxMatrix34Rotate(m, a, &axis_x); }, {1, f(2 * c - 3 * s), f(2 * s + 3 * c)}},
        {"Rotate Y", [&](vx_matrix34 *m) { VxMatrix34Rotate(m, a, &axis_y); }, {f(c + 3 * s), 2, f(-s + 3 * c)}},
        {"Rotate Z", [&](vx_matrix34 *m) { VxMatrix34Rotate(m, a, &axis_z); }, {f(c - 2 * s), f(s + 2 * c), 3}},
        // A quarter turn: p' = n x p + n (n . p) (Rodrigues).
        {"Rotate tilted", [&](vx_matrix34 *m) { VxMatrix34Rotate(m, 16384, &tilted); }, {0.2f, -1, 3.6f}},
        {"Translate", [](vx_matrix34 *m) { VxMatrix34Translate(m, 10, -20, 0.5f); }, {11, -18, 3.5f}},
        {"Scale", [](vx_matrix34 *m) { VxMatrix34Scale(m, 2, -1, 0.5f); }, {2, -2, 1.5f}},
        {"ShearX", [](vx_matrix34 *m) { VxMatrix34ShearX(m, 2, 3); }, {1, 4, 6}},
        {"ShearY", [](vx_matrix34 *m) { VxMatrix34ShearY(m, 2, 3); }, {5, 2, 9}},
        {"ShearZ", [](vx_matrix34 *m) { VxMatrix34ShearZ(m, 2, 3); }, {7, 11, 3}},
        {"Identity", [](vx_matrix34 *m) { VxMatrix34Identity(m); }, {1, 2, 3}},
    };
    for (const Case &t : cases) {
        // Left unset on purpose of the check: a builder has to write all twelve elements itself,
        // as it can't count on zeros being there.
        vx_matrix34 m;
        t.build(&m);
        EXPECT_TRUE(VectorNear(Apply(m, p), t.want, kTolerance)) << t.name;
    }
}

TEST(Matrix34, NamedCases)
{
    // A quarter turn about X applied to the identity takes y to z.
    vx_matrix34 m = Identity34();
    // Sine and cosine are exact at quarter turns, so the matrix holds just 0, 1 and -1 and the
    // result can be compared without tolerance.
    VxMatrix34PreRotateX(&m, 16384);
    EXPECT_TRUE(VectorNear(Apply(m, {0, 1, 0}), {0, 0, 1}, 0));

    // Translate, then turn: the origin goes to (1, 0, 0), then to (0, 1, 0).
    vx_matrix34 t, r, p;
    VxMatrix34Translate(&t, 1, 0, 0);
    VxMatrix34RotateZ(&r, 16384);
    // The left factor acts first. With the factors swapped the origin would be turned, which
    // leaves it in place, and then moved to (1, 0, 0).
    VxMatrix34Mul(&p, &t, &r);
    EXPECT_TRUE(VectorNear(Apply(p, {0, 0, 0}), {0, 1, 0}, 0));

    // Directions ignore the translation; the full form takes it by w.
    vx_vector3 v{1, 0, 0}, out;
    VxMatrix34ApplyV(&out, &v, &p);
    EXPECT_TRUE(VectorNear(out, {0, 1, 0}, 0));
    // The turn takes (1, 0, 0) to (0, 1, 0), and w = 2 adds row 3 of p twice: 2 * (0, 1, 0).
    // Together that is (0, 3, 0).
    vx_vector4 h{1, 0, 0, 2};
    VxMatrix34Apply(&out, &h, &p);
    EXPECT_TRUE(VectorNear(out, {0, 3, 0}, 0));
}

TEST(Matrix34, TransposedApplyForms)
{
    const vx_matrix34 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    vx_vector3 v{1, -1, 2}, out;
    // Multiplying by the transpose takes the dot product of v with each row: 1 - 2 + 6 = 5, 4 - 5
    // + 12 = 11, 7 - 8 + 18 = 17. Row 3 would feed just a w, which a three-component result has no
    // place for, so the point and direction forms agree.
    VxMatrix34TApplyP(&out, &v, &m);
    EXPECT_TRUE(VectorNear(out, {5, 11, 17}, 0));
    VxMatrix34TApplyV(&out, &v, &m);
    EXPECT_TRUE(VectorNear(out, {5, 11, 17}, 0));
    vx_vector4 h{1, -1, 2, 3}, out4;
    // With four components there is room for w: row 3 times (1, -1, 2) plus the incoming w of 3,
    // which makes 26.
    VxMatrix34TApply(&out4, &h, &m);
    EXPECT_EQ(out4.x, 5);
    EXPECT_EQ(out4.y, 11);
    EXPECT_EQ(out4.z, 17);
    EXPECT_EQ(out4.w, 10 - 11 + 24 + 3);
}

// For each kind of matrix x, the Pre form must equal x times base and the Post form base times x,
// whether called by its own name or through the general Pre and Post.
TEST(Matrix34, PreAndPostFormsMultiplyOnTheirSide)
{
    std::mt19937 rng(1);
    // A random rotation with a translation doesn't commute with the matrices below, so multiplying
    // on the wrong side shows up.
    const vx_matrix34 base = RandomRigid(rng);
    const vx_vector3 axis{0.6f, 0, 0.8f};
    struct Case {
        const char *name;
        // basic writes a fresh matrix, while pre and post change the one they are given.
        std::function<void(vx_matrix34 *)> basic, pre, post;
    };
    // The arguments within an entry have to stay the same across its three lambdas, because the
    // expected products are made from what basic builds.
    const Case cases[] = {
        {"RotateX", [](vx_matrix34 *m) { VxMatrix34RotateX(m, 1234); },
         [](vx_matrix34 *m) { VxMatrix34PreRotateX(m, 1234); }, [](vx_matrix34 *m) { VxMatrix34PostRotateX(m, 1234); }},
        {"RotateY", [](vx_matrix34 *m) { VxMatrix34RotateY(m, 40000); },
         [](vx_matrix34 *m) { VxMatrix34PreRotateY(m, 40000); },
         [](vx_matrix34 *m) { VxMatrix34PostRotateY(m, 40000); }},
        {"RotateZ", [](vx_matrix34 *m) { VxMatrix34RotateZ(m, 999); },
         [](vx_matrix34 *m) { VxMatrix34PreRotateZ(m, 999); }, [](vx_matrix34 *m) { VxMatrix34PostRotateZ(m, 999); }},
        {"Rotate", [&](vx_matrix34 *m) { VxMatrix34Rotate(m, 7777, &axis); },
         [&](vx_matrix34 *m) { VxMatrix34PreRotate(m, 7777, &axis); },
         [&](vx_matrix34 *m) { VxMatrix34PostRotate(m, 7777, &axis); }},
        {"Translate", [](vx_matrix34 *m) { VxMatrix34Translate(m, 1, -2, 3); },
         [](vx_matrix34 *m) { VxMatrix34PreTranslate(m, 1, -2, 3); },
         [](vx_matrix34 *m) { VxMatrix34PostTranslate(m, 1, -2, 3); }},
        {"Scale", [](vx_matrix34 *m) { VxMatrix34Scale(m, 2, 3, -1); },
         [](vx_matrix34 *m) { VxMatrix34PreScale(m, 2, 3, -1); }, [](vx_matrix34 *m) { VxMatrix34PostScale(m, 2, 3, -1); }},
        {"ShearX", [](vx_matrix34 *m) { VxMatrix34ShearX(m, 0.5f, 2); },
         [](vx_matrix34 *m) { VxMatrix34PreShearX(m, 0.5f, 2); }, [](vx_matrix34 *m) { VxMatrix34PostShearX(m, 0.5f, 2); }},
        {"ShearY", [](vx_matrix34 *m) { VxMatrix34ShearY(m, 0.5f, 2); },
         [](vx_matrix34 *m) { VxMatrix34PreShearY(m, 0.5f, 2); }, [](vx_matrix34 *m) { VxMatrix34PostShearY(m, 0.5f, 2); }},
        {"ShearZ", [](vx_matrix34 *m) { VxMatrix34ShearZ(m, 0.5f, 2); },
         [](vx_matrix34 *m) { VxMatrix34PreShearZ(m, 0.5f, 2); }, [](vx_matrix34 *m) { VxMatrix34PostShearZ(m, 0.5f, 2); }},
    };
    for (const Case &c : cases) {
        // Both forms work in place, so each gets its own copy of base.
        vx_matrix34 x, pre = base, post = base;
        c.basic(&x);
        c.pre(&pre);
        c.post(&post);
        // Tolerance 0 means that a specialised form may skip terms that are zero but has to round
        // the others just as the full product does. Reordering its additions could break this.
        EXPECT_TRUE(ElementsNear(pre, Mul(x, base), 0)) << c.name;
        EXPECT_TRUE(ElementsNear(post, Mul(base, x), 0)) << c.name;
        // The general form starts from base again each time, since the previous call has
        // overwritten it.
        vx_matrix34 general = base;
        VxMatrix34Pre(&general, &x);
        EXPECT_TRUE(ElementsNear(general, pre, 0)) << c.name;
        general = base;
        VxMatrix34Post(&general, &x);
        EXPECT_TRUE(ElementsNear(general, post, 0)) << c.name;
    }
}

TEST(Matrix34, InverseTimesMatrixIsIdentity)
{
    // Largest error of inverse x matrix against the identity: within 1e-5
    // for these well-conditioned matrices (rigid motions with scale and shear).
    std::mt19937 rng(2);
    // The factors stay between 0.5 and 3, which keeps the determinant between 0.125 and 27 in size
    // and the inverse well within float precision.
    std::uniform_real_distribution<float> scale(0.5f, 3);
    for (int i = 0; i < 200; i++) {
        vx_matrix34 m = RandomRigid(rng);
        // The minus sign on the third factor mirrors the frame, so the determinant is negative and
        // an inverse that assumed a positive one would fail.
        VxMatrix34PreScale(&m, scale(rng), scale(rng), -scale(rng));
        // A shear has determinant 1: it tilts the axes, so the inverse can't be a scaled
        // transpose, and leaves the size of the determinant alone.
        VxMatrix34PreShearY(&m, 0.3f, -0.2f);
        vx_matrix34 inv;
        vx_scalar det = VxMatrix34Inverse(&inv, &m);
        // An ASSERT rather than an EXPECT: after a result of 0 the destination is not written, and
        // the checks below would read an unset inv.
        ASSERT_NE(det, 0);
        EXPECT_TRUE(ElementsNear(Mul(inv, m), Identity34(), kTolerance)) << i;
        // The product is tested in both orders, which also covers the translation row from both
        // sides.
        EXPECT_TRUE(ElementsNear(Mul(m, inv), Identity34(), kTolerance)) << i;
        // With source and destination the same, determinant and elements must match the separate
        // call exactly, so all input has to be read before the first element it needs is
        // overwritten.
        vx_matrix34 same = m;
        EXPECT_EQ(VxMatrix34Inverse(&same, &same), det) << "in place";
        EXPECT_TRUE(ElementsNear(same, inv, 0));
    }
    vx_matrix34 s, inv;
    VxMatrix34Scale(&s, 2, 3, 4);
    // 2 * 3 * 4 = 24 is the determinant of the source; that of the inverse would be 1/24.
    EXPECT_EQ(VxMatrix34Inverse(&inv, &s), 24) << "returns the determinant";
}

TEST(Matrix34, SingularMatricesLeaveTheDestination)
{
    // The last matrix could be inverted on paper, but 1e-3 cubed is 1e-9 and that counts as
    // singular. A uniform scale this small therefore yields 0 and no inverse.
    const vx_matrix34 cases[] = {
        {{{1, 2, 3}, {0, 0, 0}, {4, 5, 6}, {1, 1, 1}}},           // a zero row
        {{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}, {0, 0, 0}}},           // dependent rows
        {{{1e-3f, 0, 0}, {0, 1e-3f, 0}, {0, 0, 1e-3f}, {0, 0, 0}}}, // determinant 1e-9
    };
    for (const vx_matrix34 &m : cases) {
        // The identity is a marker here: it must still be there after the call.
        vx_matrix34 dst = Identity34();
        EXPECT_EQ(VxMatrix34Inverse(&dst, &m), 0);
        EXPECT_TRUE(ElementsNear(dst, Identity34(), 0));
    }
}

// First checks the rigid inverse against the general one, then turns a skewed frame into an
// orthonormal one, and last covers a frame whose row 2 is zero.
TEST(Matrix34, RigidInverseAndOrthonormalisation)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 50; i++) {
        vx_matrix34 m = RandomRigid(rng), lp, general;
        VxMatrix34LPInverse(&lp, &m);
        VxMatrix34Inverse(&general, &m);
        // The two inverses are reached by different arithmetic, so they agree within the tolerance
        // and not bit for bit.
        EXPECT_TRUE(ElementsNear(lp, general, kTolerance));
        EXPECT_TRUE(ElementsNear(Mul(m, lp), Identity34(), kTolerance));
    }

    // A skewed, scaled frame becomes orthonormal with z along the old row 2
    // and x perpendicular to the old row 1.
    vx_matrix34 m{{{2, 0.5f, 0}, {0.3f, 3, 0.2f}, {0, 0, 5}, {7, 8, 9}}};
    // Runs in place, so the old rows have to be used before they are replaced.
    VxMatrix34LPNormalise(&m, &m);
    vx_vector3 rows[3];
    for (int i = 0; i < 3; i++)
        rows[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
    EXPECT_TRUE(VectorNear(rows[2], {0, 0, 1}, kTolerance));
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(VxVector3Length(&rows[i]), 1, kTolerance);
        // The pairs are rows 0 and 1, 1 and 2, and then, through the remainder, 2 and 0.
        EXPECT_NEAR(VxVector3Dot(&rows[i], &rows[(i + 1) % 3]), 0, kTolerance);
    }
    vx_vector3 x_cross_y;
    VxVector3Cross(&x_cross_y, &rows[0], &rows[1]);
    // Unit length and right angles would also hold for a mirrored frame; x cross y equal to z
    // rules that out.
    EXPECT_TRUE(VectorNear(x_cross_y, rows[2], kTolerance)) << "right-handed";
    // Row 3 is the translation and must come through exactly, neither scaled nor turned.
    EXPECT_TRUE(VectorNear({m.m[3][0], m.m[3][1], m.m[3][2]}, {7, 8, 9}, 0));

    vx_matrix34 flat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}}};
    VxMatrix34LPNormalise(&flat, &flat);
    // Row 2 takes the same +x fallback that normalising a zero vector gives.
    EXPECT_TRUE(VectorNear({flat.m[2][0], flat.m[2][1], flat.m[2][2]}, {1, 0, 0}, 0)) << "a zero row 2";
}

TEST(Matrix34, RollingBallAndBounds)
{
    vx_matrix34 m, want;
    // Without a drag there is no direction to take an axis from, so this has to come out as the
    // plain identity and free of NaN.
    VxMatrix34RollingBall(&m, 0, 0, 50);
    EXPECT_TRUE(ElementsNear(m, Identity34(), 0));
    // A drag to the right as long as the radius: an eighth of a turn about y.
    VxMatrix34RollingBall(&m, 100, 0, 100);
    // The tangent of the angle is drag over radius, 100 / 100, which is 45 degrees or 8192 of
    // 65536 units.
    VxMatrix34RotateY(&want, 8192);
    EXPECT_TRUE(ElementsNear(m, want, kTolerance));
    // Upwards: about -x, which takes z towards +y.
    VxMatrix34RollingBall(&m, 0, 30, 40);
    // Drag 30 and radius 40 form a triangle with hypotenuse 50, so the sine is 0.6 and the cosine
    // 0.8.
    EXPECT_TRUE(VectorNear(Apply(m, {0, 0, 1}), {0, 0.6f, 0.8f}, kTolerance));

    // The matrix maps the cube from -1 to 1 onto the box. The centre is (1, 2, 5) and the
    // half-extents are 2 and 5 in x and z. In y the box has no height, so 1 stands in for 0 and
    // the corners land at y = 1 and y = 3, which keeps the matrix invertible.
    vx_bounds3 box{{-1, 2, 0}, {3, 2, 10}};
    VxBoundsToMatrix34(&m, &box);
    EXPECT_TRUE(VectorNear(Apply(m, {-1, -1, -1}), {-1, 1, 0}, 0)) << "a flat axis keeps a unit half-extent";
    EXPECT_TRUE(VectorNear(Apply(m, {1, 1, 1}), {3, 3, 10}, 0));
    EXPECT_TRUE(VectorNear(Apply(m, {0, 0, 0}), {1, 2, 5}, 0));
}

TEST(Matrix4, ProductsAndCopies)
{
    std::mt19937 rng(4);
    vx_matrix34 a = RandomRigid(rng), b = RandomRigid(rng);
    vx_matrix4 a4, b4, p4, m4;
    // Going from 3x4 to 4x4 adds a last column of 0, 0, 0, 1, which the two checks below sample.
    VxMatrix4Copy34(&a4, &a);
    VxMatrix4Copy34(&b4, &b);
    EXPECT_EQ(a4.m[3][3], 1);
    EXPECT_EQ(a4.m[1][3], 0);
    VxMatrix4Mul(&p4, &a4, &b4);
    vx_matrix34 p, back;
    VxMatrix34Copy4(&p, &p4);
    // Copying back to 3x4 drops the last column. The 4x4 product may round differently from the
    // 3x4 one, hence the tolerance.
    EXPECT_TRUE(ElementsNear(p, Mul(a, b), kTolerance));
    // The mixed product and the in-place Pre34 treat a as if it had that last column, and must
    // give the same floats as the full 4x4 product.
    VxMatrix4Mul34(&m4, &a, &b4);
    EXPECT_TRUE(ElementsNear(m4, p4, 0));
    m4 = b4;
    VxMatrix4Pre34(&m4, &a);
    EXPECT_TRUE(ElementsNear(m4, p4, 0));
    VxMatrix34Copy4(&back, &a4);
    EXPECT_TRUE(ElementsNear(back, a, 0));

    vx_matrix4 s, sh;
    VxMatrix4Scale(&s, 2, 3, 4);
    VxMatrix4ShearZ(&sh, 5, 6);
    const vx_matrix4 want_s{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}};
    // The shear factors stand in row 2, because with row vectors that row is what z contributes to
    // x and y.
    const vx_matrix4 want_sh{{{1, 0, 0, 0}, {0, 1, 0, 0}, {5, 6, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_TRUE(ElementsNear(s, want_s, 0));
    EXPECT_TRUE(ElementsNear(sh, want_sh, 0));
}

TEST(Matrix4, ApplyForms)
{
    const vx_matrix4 m{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    const vx_vector3 p{1, 0, -1};
    const vx_vector4 h{1, 0, -1, 2};
    struct Case {
        const char *name;
        vx_vector4 got, want;
    };
    // The results have to be in r before the table below is built, since the table copies them.
    vx_vector4 r[6];
    VxMatrix4Apply(&r[0], &h, &m);
    VxMatrix4ApplyP(&r[1], &p, &m);
    VxMatrix4ApplyV(&r[2], &p, &m);
    VxMatrix4TApply(&r[3], &h, &m);
    VxMatrix4TApplyP(&r[4], &p, &m);
    VxMatrix4TApplyV(&r[5], &p, &m);
    // First components, traced: Apply gives 1 - 9 + 2 * 13 = 18, ApplyP takes w as 1 for 1 - 9 +
    // 13 = 5, and ApplyV takes w as 0 for -8. The transposed forms run along row 0 instead: 1 - 3
    // + 2 * 4 = 6, then 2 and -2.
    const Case cases[] = {
        {"Apply", r[0], {18, 20, 22, 24}}, {"ApplyP", r[1], {5, 6, 7, 8}},   {"ApplyV", r[2], {-8, -8, -8, -8}},
        {"TApply", r[3], {6, 14, 22, 30}}, {"TApplyP", r[4], {2, 6, 10, 14}}, {"TApplyV", r[5], {-2, -2, -2, -2}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got.x, c.want.x) << c.name;
        EXPECT_EQ(c.got.y, c.want.y) << c.name;
        EXPECT_EQ(c.got.z, c.want.z) << c.name;
        EXPECT_EQ(c.got.w, c.want.w) << c.name;
    }
}

TEST(Matrix4, DeterminantAdjointInverse)
{
    const vx_matrix4 m{{{2, 0, 1, 3}, {1, 3, 0, -1}, {0, 1, 4, 2}, {1, -2, 0, 5}}};
    // Along the first row, with the minors 52, 24, 16 and 20.
    EXPECT_EQ(VxMatrix4Determinant(&m), 2 * 52 - 0 * 24 + 1 * 16 - 3 * 20);
    // Swapping two rows of the identity flips the sign of the determinant, which catches a sign
    // slip in the expansion.
    const vx_matrix4 swap{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(VxMatrix4Determinant(&swap), -1);

    vx_matrix4 adj, p, id, inv;
    VxMatrix4Identity(&id);
    VxMatrix4Adjoint(&adj, &m);
    // The adjoint times the matrix is the determinant times the identity, here 104 + 16 - 60 = 60
    // on the diagonal.
    VxMatrix4Mul(&p, &adj, &m);
    vx_matrix4 det_id = id;
    for (auto &row : det_id.m) {
        for (auto &e : row)
            e *= 60;
    }
    // The diagonal is 60 rather than 1, so the permitted error is wider than kTolerance.
    EXPECT_TRUE(ElementsNear(p, det_id, 1e-3));

    // Inverse x matrix is the identity within 1e-5.
    EXPECT_EQ(VxMatrix4Inverse(&inv, &m), 60);
    VxMatrix4Mul(&p, &inv, &m);
    EXPECT_TRUE(ElementsNear(p, id, kTolerance));
    vx_matrix4 same = m;
    VxMatrix4Inverse(&same, &same);
    EXPECT_TRUE(ElementsNear(same, inv, 0)) << "in place";

    // Singular: 0, and the adjoint stays in the destination.
    const vx_matrix4 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 0, 1}}};
    VxMatrix4Adjoint(&adj, &singular);
    // Row 1 is twice row 0. Unlike the 3x4 inverse, which leaves its destination alone when it
    // returns 0, this one overwrites it, so a caller can't keep an old matrix there as a fallback.
    EXPECT_EQ(VxMatrix4Inverse(&inv, &singular), 0);
    EXPECT_TRUE(ElementsNear(inv, adj, 0));
}

TEST(Matrix4, Perspective)
{
    vx_matrix4 m;
    VxMatrix4Perspective(&m, 16384, 1.6f, 2, 20000); // a quarter-turn field of view
    // Half the field of view is 45 degrees with a cotangent of 1, which goes into y; x is divided
    // by the aspect of 1.6. The -1 in the last column makes the resulting w equal to -z.
    const vx_matrix4 want{{{1 / 1.6f, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 20002.0f / 19998.0f, -1},
                           {0, 0, -2 * 2 * 20000.0f / 19998.0f, 0}}};
    EXPECT_TRUE(ElementsNear(m, want, 1e-6));
    VxMatrix4Perspective(&m, 0x271A, 1, 1, 3); // 55 degrees
    // The angle unit is 2 pi / 65536, and halving the field of view cancels the 2.
    EXPECT_NEAR(m.m[1][1], 1 / std::tan(0x271A * kPi / 65536), 1e-6);
}

TEST(Matrix23, OperationsAndInverses)
{
    vx_matrix23 m, r, inv, p;
    VxMatrix23Rotate(&m, 16384);
    vx_vector2 v{1, 0}, out;
    VxMatrix23ApplyP(&out, &v, &m);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 1) << "anticlockwise";

    VxMatrix23Identity(&m);
    // Post calls append a step and the Pre call puts one in front, so the shear acts first
    // although it is added last. The rows become (2, 2), (0, 4) and (1, 1).
    VxMatrix23PostScale(&m, 2, 4);
    VxMatrix23PostTranslate(&m, 1, 1);
    VxMatrix23PreShearX(&m, 0.5f);
    v = {2, 2};
    VxMatrix23ApplyP(&out, &v, &m); // shear: (2, 3); scale: (4, 12); move: (5, 13)
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 13);
    VxMatrix23ApplyV(&out, &v, &m);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 12);
    VxMatrix23TApplyP(&out, &v, &m);
    // Each component is v times a row, so the translation in row 2 doesn't take part.
    EXPECT_EQ(out.x, 2 * 2 + 2 * 2);
    EXPECT_EQ(out.y, 0 + 2 * 4);

    // Inverse x matrix is the identity within 1e-5.
    vx_matrix23 id;
    VxMatrix23Identity(&id);
    // The determinant comes from the upper two rows alone: 2 * 4 - 2 * 0 = 8.
    EXPECT_EQ(VxMatrix23Inverse(&inv, &m), 8);
    VxMatrix23Mul(&p, &inv, &m);
    EXPECT_TRUE(ElementsNear(p, id, kTolerance));
    VxMatrix23Mul(&p, &m, &inv);
    EXPECT_TRUE(ElementsNear(p, id, kTolerance));

    const vx_matrix23 singular{{{1, 2}, {2, 4}, {5, 5}}};
    // 1 * 4 - 2 * 2 = 0 makes the next matrix singular; the identity set here must survive the
    // call, as in the 3x4 case.
    inv = id;
    EXPECT_EQ(VxMatrix23Inverse(&inv, &singular), 0);
    EXPECT_TRUE(ElementsNear(inv, id, 0));

    // Rigid: the inverse without division, and re-orthonormalisation.
    VxMatrix23Rotate(&r, 5000);
    VxMatrix23PostTranslate(&r, 3, -4);
    VxMatrix23LPInverse(&inv, &r);
    VxMatrix23Mul(&p, &r, &inv);
    EXPECT_TRUE(ElementsNear(p, id, kTolerance));
    const vx_matrix23 skewed{{{3, 3}, {0, 2}, {7, 8}}};
    // Row 1 keeps its direction and row 0 is made perpendicular to it, giving (1, 0) and (0, 1).
    // Starting from row 0 would have kept the diagonal (3, 3) instead.
    VxMatrix23LPNormalise(&m, &skewed);
    const vx_matrix23 want{{{1, 0}, {0, 1}, {7, 8}}};
    EXPECT_TRUE(ElementsNear(m, want, 0));
}

TEST(Matrix23, PreAndPostForms)
{
    // Neither rigid nor symmetric, so that the two multiplication orders give different results.
    const vx_matrix23 base{{{1, 2}, {-1, 3}, {4, 5}}};
    struct Case {
        const char *name;
        std::function<void(vx_matrix23 *)> basic, pre, post;
    };
    const Case cases[] = {
        {"Rotate", [](vx_matrix23 *m) { VxMatrix23Rotate(m, 3000); }, [](vx_matrix23 *m) { VxMatrix23PreRotate(m, 3000); },
         [](vx_matrix23 *m) { VxMatrix23PostRotate(m, 3000); }},
        {"Translate", [](vx_matrix23 *m) { VxMatrix23Translate(m, 2, 3); },
         [](vx_matrix23 *m) { VxMatrix23PreTranslate(m, 2, 3); }, [](vx_matrix23 *m) { VxMatrix23PostTranslate(m, 2, 3); }},
        {"Scale", [](vx_matrix23 *m) { VxMatrix23Scale(m, 2, -3); }, [](vx_matrix23 *m) { VxMatrix23PreScale(m, 2, -3); },
         [](vx_matrix23 *m) { VxMatrix23PostScale(m, 2, -3); }},
        {"ShearX", [](vx_matrix23 *m) { VxMatrix23ShearX(m, 0.25f); }, [](vx_matrix23 *m) { VxMatrix23PreShearX(m, 0.25f); },
         [](vx_matrix23 *m) { VxMatrix23PostShearX(m, 0.25f); }},
        {"ShearY", [](vx_matrix23 *m) { VxMatrix23ShearY(m, 0.25f); }, [](vx_matrix23 *m) { VxMatrix23PreShearY(m, 0.25f); },
         [](vx_matrix23 *m) { VxMatrix23PostShearY(m, 0.25f); }},
    };
    for (const Case &c : cases) {
        vx_matrix23 x, pre = base, post = base, want_pre, want_post, general = base;
        c.basic(&x);
        c.pre(&pre);
        c.post(&post);
        // The expected products come from the library's own Mul, so this test shows that the forms
        // agree with it; fixed numbers for Mul are covered by the test above.
        VxMatrix23Mul(&want_pre, &x, &base);
        VxMatrix23Mul(&want_post, &base, &x);
        EXPECT_TRUE(ElementsNear(pre, want_pre, 0)) << c.name;
        EXPECT_TRUE(ElementsNear(post, want_post, 0)) << c.name;
        VxMatrix23Pre(&general, &x);
        EXPECT_TRUE(ElementsNear(general, want_pre, 0)) << c.name;
        general = base;
        VxMatrix23Post(&general, &x);
        EXPECT_TRUE(ElementsNear(general, want_post, 0)) << c.name;
    }
}

TEST(Plane, ThroughThreePoints)
{
    vx_vector4 plane;
    vx_vector3 a{0, 0, 2}, b{1, 0, 2}, c{0, 1, 2};
    // The result is false when a plane was found. The normal is (b - a) x (c - a) = (0, 0, 1), and
    // w is the normal times a point of the plane, so points on it satisfy n . p = w.
    EXPECT_FALSE(VxPlaneEquation(&plane, &a, &b, &c));
    EXPECT_TRUE(VectorNear({plane.x, plane.y, plane.z}, {0, 0, 1}, 0));
    EXPECT_EQ(plane.w, 2);
    // Clockwise seen from +z: the normal flips, and so does the distance.
    EXPECT_FALSE(VxPlaneEquation(&plane, &a, &c, &b));
    EXPECT_TRUE(VectorNear({plane.x, plane.y, plane.z}, {0, 0, -1}, 0));
    EXPECT_EQ(plane.w, -2);

    vx_vector3 p{1, 1, 0}, q{4, 1, 0}, r{0, 1, 3}; // the plane y = 1
    // The order p, r, q matters: (-1, 0, 3) x (3, 0, 0) = (0, 9, 0), which normalises to +y. With
    // p, q, r the normal would be -y and w would be -1.
    VxPlaneEquation(&plane, &p, &r, &q);
    EXPECT_TRUE(VectorNear({plane.x, plane.y, plane.z}, {0, 1, 0}, 0));
    EXPECT_EQ(plane.w, 1);

    vx_vector3 u{1, 2, 7}, v{2, 4, 8}, w{3, 6, 9}; // collinear
    // The differences (1, 2, 1) and (2, 4, 2) are parallel, so there is no normal and the result
    // is true. The plane is still filled in: +z through the first point, hence w = 7.
    EXPECT_TRUE(VxPlaneEquation(&plane, &u, &v, &w));
    EXPECT_EQ(plane.x, 0);
    EXPECT_EQ(plane.y, 0);
    EXPECT_EQ(plane.z, 1);
    EXPECT_EQ(plane.w, 7);
}

} // namespace
