// Quaternions, Euler angles in all 24 orders, and transforms in their seven
// forms.
#include <cmath>
#include <cstring>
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

// Rotation matrices rebuilt through quaternions or angles: float rounding
// plus, for angles, their truncation to units (1e-4 radians).
constexpr double kTolerance = 1e-5;
// One angle unit is 2 pi / 65536, about 9.6e-5 radians, so this allows for roughly four units of
// truncation.
constexpr double kAngleTolerance = 4e-4;

// m starts unset, so comparing the result with a pure rotation also shows that the conversion
// writes zeros into the translation row.
vx_matrix34 FromQuat(const vx_quat &q)
{
    vx_matrix34 m;
    VxQuatToMatrix34(&m, &q);
    return m;
}

// Any letter other than X or Y means Z; the callers pass just the three axis letters.
vx_matrix34 AxisRotation(char axis, vx_angle a)
{
    vx_matrix34 m;
    if (axis == 'X')
        VxMatrix34RotateX(&m, a);
    else if (axis == 'Y')
        VxMatrix34RotateY(&m, a);
    else
        VxMatrix34RotateZ(&m, a);
    return m;
}

// name and code describe the same order twice. The expected matrix is built from name and the
// library is given code, so neither can hide a mistake in the other.
struct EulerOrder {
    const char *name; // the axes in order, then static or rotating frame
    vx_uint8 code;
};

// Twelve orders about fixed axes, then twelve about moving ones. An entry whose name doesn't match
// its code makes both order tests or the first of them fail, so the two have to be changed
// together.
const EulerOrder kOrders[] = {
    {"XYZS", VX_EULER_XYZ_S}, {"XYXS", VX_EULER_XYX_S}, {"XZYS", VX_EULER_XZY_S}, {"XZXS", VX_EULER_XZX_S},
    {"YZXS", VX_EULER_YZX_S}, {"YZYS", VX_EULER_YZY_S}, {"YXZS", VX_EULER_YXZ_S}, {"YXYS", VX_EULER_YXY_S},
    {"ZXYS", VX_EULER_ZXY_S}, {"ZXZS", VX_EULER_ZXZ_S}, {"ZYXS", VX_EULER_ZYX_S}, {"ZYZS", VX_EULER_ZYZ_S},
    {"ZYXR", VX_EULER_ZYX_R}, {"XYXR", VX_EULER_XYX_R}, {"YZXR", VX_EULER_YZX_R}, {"XZXR", VX_EULER_XZX_R},
    {"XZYR", VX_EULER_XZY_R}, {"YZYR", VX_EULER_YZY_R}, {"ZXYR", VX_EULER_ZXY_R}, {"YXYR", VX_EULER_YXY_R},
    {"YXZR", VX_EULER_YXZ_R}, {"ZXZR", VX_EULER_ZXZ_R}, {"XYZR", VX_EULER_XYZ_R}, {"ZYZR", VX_EULER_ZYZ_R},
};

// From the order's name alone: about fixed axes the first named turn acts
// first; about the moving axes the last named does, in the fixed frame.
vx_matrix34 ExpectedEulerMatrix(const EulerOrder &o, vx_angle a, vx_angle b, vx_angle c)
{
    // The angles stay with their position in the name: a belongs to the first letter even where
    // that turn is applied last.
    vx_matrix34 first = AxisRotation(o.name[0], a), second = AxisRotation(o.name[1], b),
                third = AxisRotation(o.name[2], c);
    if (o.name[3] == 'S')
        return Mul(Mul(first, second), third);
    // Mul applies its left factor first. For ZYXR this gives X by c, then Y by b, then Z by a,
    // which is the same as turning about Z, the new Y and the new X in that order.
    return Mul(Mul(third, second), first);
}

// Fixes the sign convention with i j = k and j i = -k, then ties the quaternion product to the
// matrix product.
TEST(Quat, HamiltonProductAndComposition)
{
    const vx_quat i{1, 0, 0, 0}, j{0, 1, 0, 0};
    vx_quat k;
    VxQuatMul(&k, &i, &j);
    EXPECT_EQ(k.x, 0);
    EXPECT_EQ(k.y, 0);
    EXPECT_EQ(k.z, 1);
    EXPECT_EQ(k.w, 0);
    VxQuatMul(&k, &j, &i);
    EXPECT_EQ(k.z, -1);

    // l r turns by r first, then by l.
    std::mt19937 rng(8);
    for (int n = 0; n < 20; n++) {
        vx_quat l, r, lr;
        vx_matrix34 ml = RandomRigid(rng), mr = RandomRigid(rng);
        // The random matrices also carry a translation, but the quaternion takes up the rotation
        // alone, so it plays no part below.
        VxMatrix34ToQuat(&l, &ml);
        VxMatrix34ToQuat(&r, &mr);
        VxQuatMul(&lr, &l, &r);
        // The two products run in opposite orders: l r corresponds to Mul(R(r), R(l)), since Mul
        // applies its left factor first.
        EXPECT_TRUE(ElementsNear(FromQuat(lr), Mul(FromQuat(r), FromQuat(l)), kTolerance));
        vx_quat inv, id;
        VxQuatInvert(&inv, &l);
        VxQuatMul(&id, &l, &inv);
        // l comes from a rotation and has unit length, so its product with the inverse is (0, 0,
        // 0, 1). The sum of absolute values below keeps x, y and z from cancelling each other.
        EXPECT_NEAR(id.w, 1, kTolerance);
        EXPECT_NEAR(std::fabs(id.x) + std::fabs(id.y) + std::fabs(id.z), 0, kTolerance);
    }
}

TEST(Quat, MatrixConversionsBothWays)
{
    // Quaternions hold the half angle. For a quarter turn that is 45 degrees, whose sine and
    // cosine are both the root of 0.5.
    const double h = std::sqrt(0.5);
    struct Case {
        const char *name;
        vx_matrix34 rotation;
        vx_quat q;
    };
    const auto f = [](double v) { return static_cast<float>(v); };
    const Case cases[] = {
        {"identity", Identity34(), {0, 0, 0, 1}},
        {"quarter X", AxisRotation('X', 16384), {f(h), 0, 0, f(h)}},
        {"quarter Y", AxisRotation('Y', 16384), {0, f(h), 0, f(h)}},
        {"quarter Z", AxisRotation('Z', 16384), {0, 0, f(h), f(h)}},
        // Half turns have a negative trace: the largest diagonal decides.
        {"half X", AxisRotation('X', 32768), {1, 0, 0, 0}},
        {"half Y", AxisRotation('Y', 32768), {0, 1, 0, 0}},
        {"half Z", AxisRotation('Z', 32768), {0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(ElementsNear(FromQuat(c.q), c.rotation, kTolerance)) << c.name;
        vx_quat q;
        // q and -q are the same rotation, so comparing components also pins down which sign the
        // conversion returns: w is positive for the quarter turns, and the axis component is
        // positive for the half turns.
        VxMatrix34ToQuat(&q, &c.rotation);
        EXPECT_NEAR(q.x, c.q.x, kTolerance) << c.name;
        EXPECT_NEAR(q.y, c.q.y, kTolerance) << c.name;
        EXPECT_NEAR(q.z, c.q.z, kTolerance) << c.name;
        EXPECT_NEAR(q.w, c.q.w, kTolerance) << c.name;
    }
    vx_quat q;
    vx_matrix34 id = Identity34();
    // The identity must convert without any rounding, so == is used here and not the tolerance of
    // the table above.
    VxMatrix34ToQuat(&q, &id);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 1);

    // Matrix -> quaternion -> matrix over random rotations (every branch).
    std::mt19937 rng(9);
    for (int n = 0; n < 300; n++) {
        vx_matrix34 m = RandomRigid(rng);
        VxMatrix34ToQuat(&q, &m);
        // Has to follow the conversion above and precede the comparison, as FromQuat returns a
        // matrix with zeros in row 3.
        m.m[3][0] = m.m[3][1] = m.m[3][2] = 0; // the quaternion keeps no translation
        EXPECT_TRUE(ElementsNear(FromQuat(q), m, kTolerance)) << n;
        vx_matrix4 m4;
        vx_quat q4;
        // Takes the 4x4 route with the same quaternion; w must come back with the same sign as
        // well as the same size.
        VxQuatToMatrix4(&m4, &q);
        VxMatrix4ToQuat(&q4, &m4);
        EXPECT_NEAR(q4.w, q.w, kTolerance);
        EXPECT_EQ(m4.m[3][3], 1);
    }
}

TEST(Quat, NormaliseAndInvert)
{
    // The length is 5, so z and w become 3 / 5 and 4 / 5. The call works in place.
    vx_quat q{0, 0, 3, 4};
    VxQuatNormalise(&q, &q);
    EXPECT_FLOAT_EQ(q.z, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    vx_quat zero{0, 0, 0, 0};
    VxQuatNormalise(&q, &zero);
    EXPECT_EQ(q.w, 1) << "a zero quaternion normalises to the identity, not to NaN";
    EXPECT_EQ(q.x, 0);
    // Four squares of 0.25 add up to 1. For a unit quaternion the inverse just negates x, y and z,
    // which is exact, so == can be used.
    const vx_quat p{0.5f, -0.5f, 0.5f, 0.5f};
    VxQuatInvert(&q, &p);
    EXPECT_EQ(q.x, -0.5f);
    EXPECT_EQ(q.y, 0.5f);
    EXPECT_EQ(q.z, -0.5f);
    EXPECT_EQ(q.w, 0.5f);
}

// Interpolates from the identity to a quarter turn about Z, so the expected result at any t is a
// turn about Z that can be written down directly.
TEST(Quat, Slerp)
{
    vx_quat from, to, q;
    vx_matrix34 id = Identity34(), quarter = AxisRotation('Z', 16384);
    VxMatrix34ToQuat(&from, &id);
    VxMatrix34ToQuat(&to, &quarter);

    VxQuatSlerp(&q, &from, &to, 0, 0);
    // Bytes are compared here, so at t = 0 the start has to come back unchanged, not merely close.
    EXPECT_EQ(std::memcmp(&q, &from, sizeof q), 0) << "t = 0 gives from";
    VxQuatSlerp(&q, &from, &to, 1, 0);
    EXPECT_TRUE(ElementsNear(FromQuat(q), quarter, kTolerance)) << "t = 1 gives to";
    VxQuatSlerp(&q, &from, &to, 0.5f, 0);
    // Half of 16384 units is 8192, an eighth of a turn.
    EXPECT_TRUE(ElementsNear(FromQuat(q), AxisRotation('Z', 8192), kAngleTolerance)) << "halfway";

    // The short way round: -to is the same rotation.
    vx_quat neg{-to.x, -to.y, -to.z, -to.w};
    VxQuatSlerp(&q, &from, &neg, 0.5f, 0);
    // The dot product of from and neg is about -0.7. Without turning one end round, the path would
    // go the other way, and halfway would be 135 degrees backwards instead of 45 forwards.
    EXPECT_TRUE(ElementsNear(FromQuat(q), AxisRotation('Z', 8192), kAngleTolerance));

    // One spin adds a whole turn: halfway is then half a turn further on.
    VxQuatSlerp(&q, &from, &to, 0.5f, 1);
    // The path covers 90 + 360 = 450 degrees, so halfway is 225 degrees, or 40960 units.
    EXPECT_TRUE(ElementsNear(FromQuat(q), AxisRotation('Z', 8192 + 32768), kAngleTolerance));

    // Equal ends take the linear branch and return the end itself.
    VxQuatSlerp(&q, &to, &to, 0.3f, 5);
    // With no angle between the ends the usual formula would divide by the sine of 0. The five
    // spins have no effect here either.
    EXPECT_NEAR(q.z, to.z, 1e-7);
    EXPECT_NEAR(q.w, to.w, 1e-7);
}

// Takes the order's meaning from its name and checks the 3x4, quaternion and 4x4 conversions
// against it.
TEST(Euler, EveryOrderBuildsItsNamedRotations)
{
    // Covers small angles, angles beyond half a turn, quarter-turn multiples, and a turn about the
    // last axis alone.
    const vx_angle triples[][3] = {{1000, 2000, 3000}, {60000, 12000, 40000}, {16384, 8192, 49152}, {0, 0, 777}};
    for (const EulerOrder &o : kOrders) {
        for (const auto &t : triples) {
            vx_euler e{t[0], t[1], t[2], o.code};
            vx_matrix34 m;
            VxEulerToMatrix34(&m, &e);
            // The triple goes into the message because the same order is tried with several of
            // them.
            EXPECT_TRUE(ElementsNear(m, ExpectedEulerMatrix(o, t[0], t[1], t[2]), kTolerance))
                << o.name << " " << t[0] << " " << t[1] << " " << t[2];
            EXPECT_EQ(m.m[3][0], 0);
            EXPECT_EQ(m.m[3][2], 0);

            // The quaternion form turns the same way, but for the low bit of
            // each angle, which halving by a shift drops.
            vx_quat q;
            VxEulerToQuat(&q, &e);
            // Measured against m, which has just been checked against the name, with the wider
            // tolerance that the dropped bits need.
            EXPECT_TRUE(ElementsNear(FromQuat(q), m, kAngleTolerance)) << o.name;

            vx_matrix4 m4;
            VxEulerToMatrix4(&m4, &e);
            vx_matrix34 back;
            VxMatrix34Copy4(&back, &m4);
            // The 4x4 form must hold the same floats as the 3x4 one, so no tolerance is given.
            EXPECT_TRUE(ElementsNear(back, m, 0)) << o.name;
        }
    }
}

TEST(Euler, EveryOrderRoundTripsThroughMatrices)
{
    // Euler -> matrix -> Euler -> matrix reproduces the first matrix; the
    // angles may come back as an equivalent triple. Degenerate middle angles
    // (gimbal lock) are included.
    std::mt19937 rng(10);
    for (const EulerOrder &o : kOrders) {
        // Orders that use an axis twice lose a degree of freedom at middle angles of 0 and half a
        // turn; orders with three different axes lose it at a quarter turn either way.
        bool repeat = (o.code & VX_EULER_REPEAT) != 0;
        for (int n = 0; n < 60; n++) {
            vx_euler e{static_cast<vx_angle>(rng()), static_cast<vx_angle>(rng()), static_cast<vx_angle>(rng()),
                       o.code};
            // Random draws would hardly ever hit these angles, so the first two rounds set them by
            // hand: 0 and 32768 for repeating orders, 16384 and 49152 for the others.
            if (n == 0)
                e.b = repeat ? 0 : 16384;
            if (n == 1)
                e.b = repeat ? 32768 : 49152;
            vx_matrix34 m, again;
            VxEulerToMatrix34(&m, &e);
            // The order must be in place before the call: the conversion reads it to choose how to
            // extract the angles, and leaves it as it is.
            vx_euler back{0, 0, 0, o.code};
            VxMatrix34ToEuler(&back, &m);
            EXPECT_EQ(back.order, o.code);
            VxEulerToMatrix34(&again, &back);
            // Matrices are compared and not angles, since different triples can stand for the same
            // rotation.
            EXPECT_TRUE(ElementsNear(again, m, kAngleTolerance)) << o.name << " case " << n;

            vx_matrix4 m4;
            VxMatrix4Copy34(&m4, &m);
            vx_euler back4{0, 0, 0, o.code};
            VxMatrix4ToEuler(&back4, &m4);
            // The 4x4 conversion has to choose the same one of the equivalent triples, hence the
            // == on the angles themselves.
            EXPECT_EQ(back4.a, back.a);
            EXPECT_EQ(back4.c, back.c);

            vx_quat q;
            VxEulerToQuat(&q, &e);
            vx_euler from_q{0, 0, 0, o.code};
            // This path loses precision twice, by halving the angles on the way in and by
            // truncating them on the way out, and must still meet the same tolerance.
            VxQuatToEuler(&from_q, &q);
            VxEulerToMatrix34(&again, &from_q);
            EXPECT_TRUE(ElementsNear(again, m, kAngleTolerance)) << o.name << " through a quaternion, case " << n;
        }
    }
}

TEST(Euler, ExtractedAnglesOfKnownMatrices)
{
    // Angles are truncated to units: 30 degrees is 5461.33 units.
    vx_euler e{0, 0, 0, VX_EULER_XYZ_S};
    // X first and then Y, which is the XYZ static order with a last angle of 0. The middle angle
    // is far from a quarter turn, so the triple is determined.
    vx_matrix34 m = Mul(AxisRotation('X', 5461), AxisRotation('Y', 2000));
    VxMatrix34ToEuler(&e, &m);
    EXPECT_NEAR(e.a, 5461, 1);
    EXPECT_NEAR(e.b, 2000, 1);
    // Read as signed, 65535 becomes -1 and counts as one unit from 0. Unsigned, it would look
    // 65535 units away.
    EXPECT_NEAR(static_cast<vx_int16>(e.c), 0, 1);
    // With a ZYZ order and no middle turn just the sum of the outer angles is fixed, so the
    // rebuilt matrix is checked and not how the sum is split.
    m = AxisRotation('Z', 60000);
    e.order = VX_EULER_ZYZ_R;
    VxMatrix34ToEuler(&e, &m);
    vx_matrix34 again;
    VxEulerToMatrix34(&again, &e);
    EXPECT_TRUE(ElementsNear(again, m, kAngleTolerance));
}

TEST(Transform, EveryFormToMatrix)
{
    const vx_vector3 t{1, 2, 3};
    // Cleared first, so that the parts of a form which a case doesn't set are zero.
    vx_transform x{};
    vx_matrix34 m, want;

    x.type = VX_TRANSFORM_IDENTITY;
    VxTransformToMatrix34(&m, &x);
    EXPECT_TRUE(ElementsNear(m, Identity34(), 0));

    x.type = VX_TRANSFORM_TRANSLATION;
    x.t.translate.t = t;
    VxTransformToMatrix34(&m, &x);
    VxMatrix34Translate(&want, 1, 2, 3);
    EXPECT_TRUE(ElementsNear(m, want, 0));

    x.type = VX_TRANSFORM_MATRIX34;
    std::mt19937 rng(12);
    x.t.mat = RandomRigid(rng);
    VxTransformToMatrix34(&m, &x);
    EXPECT_TRUE(ElementsNear(m, x.t.mat, 0));
    // The same matrix is read again under the orthonormal type: on the way out it is copied as it
    // stands.
    x.type = VX_TRANSFORM_MATRIX34_LP;
    VxTransformToMatrix34(&m, &x);
    EXPECT_TRUE(ElementsNear(m, x.t.mat, 0));

    // The form data is cleared before the type changes, so nothing of the matrix is left to be
    // read as a quaternion.
    x = {};
    x.type = VX_TRANSFORM_QUAT;
    x.t.quat.q = {0, 0, static_cast<float>(std::sqrt(0.5)), static_cast<float>(std::sqrt(0.5))};
    x.t.quat.t = t;
    VxTransformToMatrix34(&m, &x);
    // The matrix built here is a quarter turn about Z followed by the translation. It also serves
    // as the expected value for the two Euler checks below.
    want = AxisRotation('Z', 16384);
    VxMatrix34PostTranslate(&want, 1, 2, 3);
    EXPECT_TRUE(ElementsNear(m, want, kTolerance));

    x = {};
    x.type = VX_TRANSFORM_EULER;
    x.t.euler.e = {16384, 0, 0, VX_EULER_ZYX_R}; // rotating frame: the first angle is about Z
    x.t.euler.t = t;
    VxTransformToMatrix34(&m, &x);
    EXPECT_TRUE(ElementsNear(m, want, kTolerance));

    // Into the transform's own storage.
    VxTransformToMatrix34(&x.t.mat, &x);
    // Destination and source overlap, so the angles and the translation must be read before the
    // matrix is written over them.
    EXPECT_TRUE(ElementsNear(x.t.mat, want, kTolerance));
}

// Checks the frame made from a viewing direction and an up vector, including input that doesn't
// define a frame.
TEST(Transform, LookUp)
{
    struct Case {
        const char *name;
        vx_vector3 look, up;
        vx_matrix34 want;
    };
    // Row 2 is minus the look direction, row 0 is up x row 2 and row 1 is row 2 x row 0, each of
    // unit length. For +x: row 2 = (-1, 0, 0), row 0 = (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), row 1 =
    // (0, 1, 0). With up along look the first product is zero, so row 0 becomes +x and row 1 = (0,
    // -1, 0) x (1, 0, 0) = (0, 0, 1).
    const Case cases[] = {
        {"down -z, y up", {0, 0, -1}, {0, 1, 0}, Identity34()},
        {"down -z, long vectors", {0, 0, -5}, {0, 7, 0}, Identity34()},
        {"along +x", {1, 0, 0}, {0, 1, 0}, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}}},
        {"no look: taken as +x", {0, 0, 0}, {0, 1, 0}, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}}},
        {"up along look: x falls back", {0, 1, 0}, {0, 1, 0}, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}}}},
    };
    for (const Case &c : cases) {
        vx_transform x{};
        x.type = VX_TRANSFORM_LOOK_UP;
        x.t.look_up.look = c.look;
        x.t.look_up.up = c.up;
        x.t.look_up.t = {4, 5, 6};
        vx_matrix34 m, want = c.want;
        VxTransformToMatrix34(&m, &x);
        // The table holds zeros in row 3; the translation common to all cases is filled in here.
        want.m[3][0] = 4;
        want.m[3][1] = 5;
        want.m[3][2] = 6;
        EXPECT_TRUE(ElementsNear(m, want, kTolerance)) << c.name;
    }
}

// The destination's type decides what is stored, so the caller sets it first and it must be
// unchanged afterwards.
TEST(Transform, MatrixIntoEachFormKeepsTheForm)
{
    std::mt19937 rng(13);
    for (int n = 0; n < 20; n++) {
        const vx_matrix34 m = RandomRigid(rng);
        for (vx_uint16 type : {VX_TRANSFORM_MATRIX34, VX_TRANSFORM_MATRIX34_LP, VX_TRANSFORM_QUAT, VX_TRANSFORM_EULER,
                               VX_TRANSFORM_LOOK_UP}) {
            vx_transform x{};
            x.type = type;
            // Matters to the Euler form, which extracts its angles in the order it finds here. The
            // look-up branch below comes afterwards and sets its own up vector.
            x.t.euler.e.order = VX_EULER_YXZ_R;
            // The form stores a look direction but takes its up vector from the caller. Row 1 of m
            // is perpendicular to the look direction, so up x row 2 gives back row 0.
            if (type == VX_TRANSFORM_LOOK_UP)
                x.t.look_up.up = {m.m[1][0], m.m[1][1], m.m[1][2]}; // so the frame comes back whole
            VxMatrix34ToTransform(&x, &m);
            EXPECT_EQ(x.type, type);
            vx_matrix34 back;
            VxTransformToMatrix34(&back, &x);
            // The matrix has been converted twice, so ten times the usual error is allowed: 4e-3
            // for Euler angles and 1e-4 otherwise.
            double tolerance = type == VX_TRANSFORM_EULER ? kAngleTolerance * 10 : kTolerance * 10;
            EXPECT_TRUE(ElementsNear(back, m, tolerance)) << "type " << type;
        }
    }

    const vx_matrix34 m{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {7, 8, 9}}};
    vx_transform x{};
    x.type = VX_TRANSFORM_TRANSLATION;
    VxMatrix34ToTransform(&x, &m);
    EXPECT_TRUE(VectorNear(x.t.translate.t, {7, 8, 9}, 0));
    vx_matrix34 back;
    VxTransformToMatrix34(&back, &x);
    // m has 0 in this place, being a quarter turn about Z, so a 1 shows that the rotation was
    // dropped.
    EXPECT_EQ(back.m[0][0], 1) << "only the translation is taken";

    x.type = VX_TRANSFORM_IDENTITY;
    // Any non-zero values will do as a marker: the identity form must not write to the data behind
    // its type.
    x.t.translate.t = {1, 1, 1};
    VxMatrix34ToTransform(&x, &m);
    EXPECT_TRUE(VectorNear(x.t.translate.t, {1, 1, 1}, 0)) << "identity takes nothing";

    // Look-up: an up of zeros (of either sign) becomes +y, any other stays.
    x = {};
    x.type = VX_TRANSFORM_LOOK_UP;
    x.t.look_up.up = {-0.0f, 0, -0.0f};
    VxMatrix34ToTransform(&x, &m);
    EXPECT_TRUE(VectorNear(x.t.look_up.up, {0, 1, 0}, 0));
    // The look direction is minus row 2 of m, which is (0, 0, 1).
    EXPECT_TRUE(VectorNear(x.t.look_up.look, {0, 0, -1}, 0));
    EXPECT_TRUE(VectorNear(x.t.look_up.t, {7, 8, 9}, 0));
    // This vector lies along the viewing axis and isn't of unit length. It must still be kept as
    // given, neither normalised nor replaced.
    x.t.look_up.up = {0, 0, 2};
    VxMatrix34ToTransform(&x, &m);
    EXPECT_TRUE(VectorNear(x.t.look_up.up, {0, 0, 2}, 0));

    // The low-precision matrix form is kept orthonormal.
    x.type = VX_TRANSFORM_MATRIX34_LP;
    const vx_matrix34 scaled{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {1, 2, 3}}};
    VxMatrix34ToTransform(&x, &scaled);
    // Orthonormalising takes the factors 2, 3 and 4 out of the axes and leaves the identity with
    // the translation unchanged.
    vx_matrix34 want = Identity34();
    VxMatrix34PostTranslate(&want, 1, 2, 3);
    EXPECT_TRUE(ElementsNear(x.t.mat, want, 0));
}

TEST(Transform, FormToForm)
{
    const vx_matrix34 skew{{{2, 0.5f, 0}, {0, 3, 0}, {0, 0, 4}, {1, 2, 3}}};
    vx_transform src{}, dst{};
    src.type = VX_TRANSFORM_MATRIX34;
    src.t.mat = skew;

    // A general matrix into the orthonormal form is orthonormalised...
    dst.type = VX_TRANSFORM_MATRIX34_LP;
    VxTransformToTransform(&dst, &src);
    EXPECT_EQ(dst.type, VX_TRANSFORM_MATRIX34_LP);
    vx_matrix34 lp;
    VxMatrix34LPNormalise(&lp, &skew);
    // Compared with a direct call on the same matrix at tolerance 0, so the conversion has to go
    // through the same normalisation.
    EXPECT_TRUE(ElementsNear(dst.t.mat, lp, 0));
    // ...and back it is copied unchanged.
    src.type = VX_TRANSFORM_MATRIX34;
    // Puts the skewed matrix back, so that finding lp there afterwards proves the copy took place.
    src.t.mat = skew;
    vx_transform lp_src = dst;
    VxTransformToTransform(&src, &lp_src);
    EXPECT_TRUE(ElementsNear(src.t.mat, lp, 0));

    // The same form copies the whole record.
    vx_transform a{}, b{};
    a.type = b.type = VX_TRANSFORM_QUAT;
    // This is not a unit quaternion. A detour through a matrix would not bring back 1, 2, 3, 4, so
    // the byte comparison shows that the record is copied directly.
    a.t.quat.q = {1, 2, 3, 4};
    a.t.quat.t = {5, 6, 7};
    VxTransformToTransform(&b, &a);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    // Euler into quaternion: the same rotation and translation.
    vx_transform e{}, q{};
    e.type = VX_TRANSFORM_EULER;
    // All three angles are even, so halving them for the quaternion loses no bit and the tight
    // kTolerance is enough below.
    e.t.euler.e = {1000, 20000, 30000, VX_EULER_ZXZ_S};
    e.t.euler.t = {-1, -2, -3};
    q.type = VX_TRANSFORM_QUAT;
    VxTransformToTransform(&q, &e);
    EXPECT_EQ(q.type, VX_TRANSFORM_QUAT);
    vx_matrix34 me, mq;
    VxTransformToMatrix34(&me, &e);
    VxTransformToMatrix34(&mq, &q);
    EXPECT_TRUE(ElementsNear(me, mq, kTolerance));

    // Into a look-up form: its own up vector is kept.
    vx_transform l{};
    l.type = VX_TRANSFORM_LOOK_UP;
    // Set before the call, because the conversion fills in the look direction and the translation
    // around it.
    l.t.look_up.up = {0, 0, 1};
    VxTransformToTransform(&l, &e);
    EXPECT_TRUE(VectorNear(l.t.look_up.up, {0, 0, 1}, 0));
    EXPECT_TRUE(VectorNear(l.t.look_up.t, {-1, -2, -3}, 0));
}

TEST(Transform, PreAndPostMultiplying)
{
    std::mt19937 rng(14);
    const vx_matrix34 base = RandomRigid(rng);
    vx_transform x{};
    x.type = VX_TRANSFORM_EULER;
    x.t.euler.e = {100, 200, 300, VX_EULER_XYZ_S};
    x.t.euler.t = {3, 2, 1};
    vx_matrix34 t;
    // The transform as a plain matrix, from which the expected products are made.
    VxTransformToMatrix34(&t, &x);

    vx_matrix34 m = base;
    VxMatrix34PreTransform(&m, &x);
    // Pre puts the transform before base and Post after it. At tolerance 0 both have to round like
    // the plain matrix product.
    EXPECT_TRUE(ElementsNear(m, Mul(t, base), 0));
    m = base;
    VxMatrix34PostTransform(&m, &x);
    EXPECT_TRUE(ElementsNear(m, Mul(base, t), 0));
    vx_matrix4 m4, b4, t4, want4;
    VxMatrix4Copy34(&b4, &base);
    VxMatrix4Copy34(&t4, &t);
    m4 = b4;
    // The 4x4 case is checked on the Pre side, against the full product of the widened matrices.
    VxMatrix4PreTransform(&m4, &x);
    VxMatrix4Mul(&want4, &t4, &b4);
    EXPECT_TRUE(ElementsNear(m4, want4, 0));

    // The identity form does nothing at all.
    x.type = VX_TRANSFORM_IDENTITY;
    m = base;
    VxMatrix34PreTransform(&m, &x);
    VxMatrix34PostTransform(&m, &x);
    // A byte comparison is stricter than tolerance 0: it would also notice a 0 that turned into -0
    // through a multiplication by the identity.
    EXPECT_EQ(std::memcmp(&m, &base, sizeof m), 0);
    m4 = b4;
    VxMatrix4PreTransform(&m4, &x);
    EXPECT_EQ(std::memcmp(&m4, &b4, sizeof m4), 0);
}

} // namespace
