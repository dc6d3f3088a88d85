// Model preparation: the prepared model's groups, vertices, normals, planes
// and edges; partial updates; stored geometry; texture-coordinate mapping.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <vexa/driver.h>

#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

// The defaults give one shared smoothing group, no hidden edges and no material, so a test writes
// only what it varies. Tests fill this by position, as in {{0, 1, 2}, 1, 0, brick}, so the order
// of the members must stay.
struct Tri {
    vx_uint16 v[3];
    vx_uint16 smoothing = 1;
    vx_uint8 flags = 0;
    vx_material *material = nullptr;
};

// The default flag makes the vertex and face arrays survive preparation, which most checks need in
// order to compare the prepared model with its source. A test that passes 0 finds the arrays freed
// after its first successful full update.
vx_model *MakeModel(const std::vector<vx_vector3> &points, const std::vector<Tri> &tris,
                    vx_uint16 flags = VX_MODF_UPDATEABLE)
{
    vx_model *m = VxModelAllocate("test", static_cast<int>(points.size()), static_cast<int>(tris.size()));
    for (size_t i = 0; i < points.size(); ++i)
        m->vertices[i].p = points[i];
    for (size_t i = 0; i < tris.size(); ++i) {
        vx_face &f = m->faces[i];
        std::memcpy(f.vertices, tris[i].v, sizeof f.vertices);
        f.smoothing = tris[i].smoothing;
        f.flags = tris[i].flags;
        f.material = tris[i].material;
    }
    // The flags are assigned, not added, so the model has exactly the flags the test asked for.
    m->flags = flags;
    return m;
}

// The cube from -1 to 1: vertex i has x from bit 0, y from bit 1, z from bit
// 2. Two triangles a side, wound outwards; the diagonal of the -Y side runs
// from 1 to 4, so vertex 0 is in five triangles.
std::vector<vx_vector3> CubePoints()
{
    std::vector<vx_vector3> p;
    // For example i = 5 has bits 0 and 2 set, which gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    return p;
}

// Faces 2s and 2s + 1 make side s, and kSideNormals lists the sides in the same order, so
// kSideNormals[f / 2] is the normal of face f. Several tests depend on this pairing; reorder both
// tables together or neither.
constexpr vx_uint16 kCubeFaces[12][3] = {
    {0, 4, 6}, {0, 6, 2}, // -X
    {1, 3, 7}, {1, 7, 5}, // +X
    {0, 1, 4}, {1, 5, 4}, // -Y
    {2, 6, 7}, {2, 7, 3}, // +Y
    {0, 2, 3}, {0, 3, 1}, // -Z
    {4, 5, 7}, {4, 7, 6}, // +Z
};
constexpr vx_vector3 kSideNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// side_smoothing(side) gives each side's smoothing mask.
template <class Smoothing>
std::vector<Tri> CubeTris(Smoothing side_smoothing)
{
    std::vector<Tri> t;
    for (int f = 0; f < 12; ++f)
        t.push_back({{kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]}, side_smoothing(f / 2)});
    return t;
}

vx_model *SmoothCube(vx_uint16 flags = VX_MODF_UPDATEABLE)
{
    return MakeModel(CubePoints(), CubeTris([](int) { return vx_uint16{1}; }), flags);
}

// Two triangles making the unit square in z = 0, sharing the edge 0-2; the
// second triangle reaches corner 2's position through vertex 3.
std::vector<vx_vector3> SquarePoints()
{
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}};
}

// A model vertex counts once for each prepared copy, so one that is used by two materials, or
// split by smoothing, adds more than 1.
int PreparedVertexCount(const vx_model *m)
{
    int n = 0;
    for (int g = 0; g < m->prepared->ngroups; ++g)
        n += m->prepared->groups[g].nvertices;
    return n;
}

// This gives the exact bit pattern, for checks where the last bits of a float matter. Copying the
// bytes avoids reading a float through an integer pointer, which C++ does not allow.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void ExpectNear(const vx_vector3 &a, const vx_vector3 &b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The vector must not be zero, since its length is the divisor.
vx_vector3 Unit(vx_vector3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// Every prepared face refers to prepared vertices of its group made from the
// model face's own vertices; every model face is prepared once.
void ExpectFacesMatchModel(const vx_model *m)
{
    const vx_prepared_model *pm = m->prepared;
    ASSERT_NE(pm, nullptr);
    // A multiset keeps repeats, so a face that was prepared twice makes the final comparison fail;
    // a plain set would hide it.
    std::multiset<int> faces;
    for (int g = 0; g < pm->ngroups; ++g) {
        const vx_prepared_group &group = pm->groups[g];
        for (int f = 0; f < group.nfaces; ++f) {
            const vx_prepared_face &pf = group.faces[f];
            const vx_face &mf = m->faces[group.face_user[f]];
            faces.insert(group.face_user[f]);
            EXPECT_EQ(group.stored, mf.material ? mf.material->stored : nullptr);
            EXPECT_EQ(group.material, mf.material);
            for (int k = 0; k < 3; ++k) {
                ASSERT_LT(pf.vertices[k], group.nvertices);
                // This holds only while no two vertices are welded. Once vertices 2 and 3 of the
                // square merge, one face's corner refers to a prepared vertex recorded under the
                // other number, so use this helper only on models whose positions all differ.
                EXPECT_EQ(group.vertex_user[pf.vertices[k]], mf.vertices[k]) << "group " << g << " face " << f;
            }
        }
    }
    std::multiset<int> all;
    for (int f = 0; f < m->nfaces; ++f)
        all.insert(f);
    EXPECT_EQ(faces, all);
}

using ModelUpdate = V1dbTest;

TEST_F(ModelUpdate, SmoothCubeHasEightVerticesWithTheSumsOfTheirFacesNormals)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    ASSERT_EQ(m->prepared->ngroups, 1);
    const vx_prepared_group &g = m->prepared->groups[0];
    EXPECT_EQ(g.nfaces, 12);
    ASSERT_EQ(g.nvertices, 8);
    ExpectFacesMatchModel(m);

    // The expected normals are built apart from the library: each triangle adds its side's normal
    // to its three corners, whatever its area, and the sum is then made unit length.
    vx_vector3 sums[8] = {};
    for (int f = 0; f < 12; ++f) {
        for (vx_uint16 v : kCubeFaces[f])
            VxVector3Accumulate(&sums[v], &kSideNormals[f / 2]);
    }
    for (int v = 0; v < 8; ++v)
        ExpectNear(g.vertices[v].n, Unit(sums[g.vertex_user[v]]));
    // Vertex 0 is in two -X triangles, one -Y triangle and two -Z triangles. The sum is (-2, -1,
    // -2) with length 3, which gives (-2/3, -1/3, -2/3). An average over sides instead of
    // triangles would give three equal components. The loop searches by vertex_user because the
    // order of prepared vertices is not fixed.
    for (int v = 0; v < 8; ++v) {
        if (g.vertex_user[v] == 0)
            ExpectNear(g.vertices[v].n, {-2.0f / 3, -1.0f / 3, -2.0f / 3});
    }
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(ModelUpdate, UnitNormalComponentsAreHeldInsideTheRange)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    // Faces 8 and 9 face -Z, 10 and 11 +Z.
    EXPECT_EQ(Bits(m->faces[8].n.z), 0xBF7FFFFEu);
    // 0xBF7FFFFE is two float steps short of -1, about -0.99999988. A tolerance would accept -1
    // itself, so the bits are compared.
    EXPECT_EQ(Bits(m->faces[9].n.z), 0xBF7FFFFEu);
    // The positive end is not pulled in: exactly 1.0 is expected here and for +X, while -X gets
    // the same -0.99999988 as -Z.
    EXPECT_EQ(m->faces[10].n.z, 1.0f);
    EXPECT_EQ(m->faces[0].n.x, -0.99999988f);
    EXPECT_EQ(m->faces[2].n.x, 1.0f);
    // A plane holds the points where n . p = d. On the side z = -1 with n.z close to -1, that
    // gives d = 1.
    EXPECT_FLOAT_EQ(m->faces[8].d, 1.0f);
    const vx_prepared_group &g = m->prepared->groups[0];
    for (int f = 0; f < g.nfaces; ++f) {
        const vx_face &mf = m->faces[g.face_user[f]];
        EXPECT_EQ(Bits(g.faces[f].eqn.x), Bits(mf.n.x));
        EXPECT_EQ(Bits(g.faces[f].eqn.z), Bits(mf.n.z));
        // With no pivot set, the prepared plane has the same distance as the model's face.
        EXPECT_EQ(g.faces[f].eqn.w, mf.d);
    }
}

// The vertices member is the total expected after splitting. It is 8 when every corner is shared
// by its three sides and 24 when each of the 8 corners is split three ways. The crease angle
// counts only if flags has VX_MODF_CREASE.
struct CubeCase {
    const char *what;
    vx_uint16 side_smoothing[6];
    vx_uint16 flags;
    float crease_degrees;
    int vertices;
};

class CubeVertexCount : public ModelUpdate, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(CubeVertexCount, SplitsWhereNormalsMayNotBeShared)
{
    const CubeCase &c = GetParam();
    vx_model *m = MakeModel(CubePoints(), CubeTris([&c](int side) { return c.side_smoothing[side]; }),
                            static_cast<vx_uint16>(VX_MODF_UPDATEABLE | c.flags));
    // The angle is set in every case, even without the flag, so the last case can show that the
    // angle alone splits nothing.
    m->crease_angle = VxDegreeToAngle(c.crease_degrees);
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    EXPECT_EQ(PreparedVertexCount(m), c.vertices);
    ExpectFacesMatchModel(m);
    // With 24 vertices no corner is shared between sides, so each normal must be exactly that of
    // its side. Its two triangles still share their corners, because they agree in both mask and
    // direction.
    if (c.vertices == 24) {
        // Each side's own vertices: the side's normal.
        const vx_prepared_group &g = m->prepared->groups[0];
        for (int f = 0; f < g.nfaces; ++f) {
            for (vx_uint16 v : g.faces[f].vertices)
                ExpectNear(g.vertices[v].n, kSideNormals[g.face_user[f] / 2]);
        }
    }
}

// With masks {1, 1, 2, 2, 4, 4} only opposite sides share a bit, and those never meet, so each
// corner still splits three ways. Neighbouring sides of a cube are 90 degrees apart: a crease at
// 30 degrees splits them and one at 100 does not.
INSTANTIATE_TEST_SUITE_P(
    Cube, CubeVertexCount,
    ::testing::Values(CubeCase{"one smoothing group", {1, 1, 1, 1, 1, 1}, 0, 0, 8},
                      CubeCase{"a group per side", {1, 2, 4, 8, 16, 32}, 0, 0, 24},
                      CubeCase{"sides sharing no bit with neighbours", {1, 1, 2, 2, 4, 4}, 0, 0, 24},
                      CubeCase{"smoothing 0 shares with everything", {0, 0, 0, 0, 0, 0}, 0, 0, 8},
                      CubeCase{"crease at 30 degrees", {1, 1, 1, 1, 1, 1}, VX_MODF_CREASE, 30, 24},
                      CubeCase{"crease at 100 degrees", {1, 1, 1, 1, 1, 1}, VX_MODF_CREASE, 100, 8},
                      CubeCase{"crease without the flag", {1, 1, 1, 1, 1, 1}, 0, 30, 8}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces of the description are replaced. The cast is needed because isalnum is undefined
        // for negative char values.
        std::string name = info.param.what;
        for (char &ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(ModelUpdate, SmoothingZeroBecomesEveryGroup)
{
    vx_model *m = MakeModel(CubePoints(), CubeTris([](int side) { return vx_uint16(side == 0 ? 0 : 1); }));
    VxModelUpdate(m, VX_MODU_ALL);
    // The update rewrites the model's own face, not just its prepared copy. With all 16 bits set
    // the mask overlaps every nonzero mask, so a plain AND test makes such a face share with any
    // other. Faces 0 and 1 are the -X side; face 2 shows that a nonzero mask is left alone.
    EXPECT_EQ(m->faces[0].smoothing, 0xFFFF);
    EXPECT_EQ(m->faces[1].smoothing, 0xFFFF);
    EXPECT_EQ(m->faces[2].smoothing, 1);
}

struct WeldCase {
    const char *what;
    vx_vector2 map_of_3; // vertex 2 has (1, 1)
    vx_uint16 flags;
    int vertices;
};

class Welding : public ModelUpdate, public ::testing::WithParamInterface<WeldCase> {};

TEST_P(Welding, CoincidentVerticesMergeOnlyWithEqualCoordinates)
{
    // Vertices 2 and 3 lie at the same point, and face 1 reaches it through 3. Merged they give 4
    // prepared vertices; kept apart they give 5. Vertex 0 is shared by its number in both cases.
    const WeldCase &c = GetParam();
    vx_model *m = MakeModel(SquarePoints(), {{{0, 1, 2}}, {{0, 3, 4}}}, static_cast<vx_uint16>(VX_MODF_UPDATEABLE | c.flags));
    m->vertices[2].map = {1, 1};
    m->vertices[3].map = c.map_of_3;
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    EXPECT_EQ(PreparedVertexCount(m), c.vertices);
    const vx_prepared_group &g = m->prepared->groups[0];
    for (int f = 0; f < g.nfaces; ++f) {
        for (vx_uint16 v : g.faces[f].vertices) {
            // After a merge vertex_user names just one of the two model vertices. Either is right
            // here, since they merge only when their coordinates are equal.
            const vx_vertex &mv = m->vertices[g.vertex_user[v]];
            EXPECT_EQ(g.vertices[v].map.x, mv.map.x);
            EXPECT_EQ(g.vertices[v].map.y, mv.map.y);
            ExpectNear(g.vertices[v].n, {0, 0, 1});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Square, Welding,
                         ::testing::Values(WeldCase{"same", {1, 1}, 0, 4}, WeldCase{"other_u", {0.5f, 1}, 0, 5},
                                           WeldCase{"other_v", {1, 0}, 0, 5},
                                           WeldCase{"same_but_dont_weld", {1, 1}, VX_MODF_DONT_WELD, 5}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(ModelUpdate, EachMaterialIsAGroupWithItsOwnVertices)
{
    // Only the address of this object is compared. Its dispatch pointer is null, so nothing may
    // call through it.
    vx_object state{nullptr};
    vx_material *brick = VxMaterialAllocate("brick");
    brick->stored = &state;
    vx_model *m = MakeModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                            {{{0, 1, 2}, 1, 0, brick}, {{0, 2, 3}, 1, 0, nullptr}, {{1, 2, 3}, 1, 0, brick}});
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    ASSERT_EQ(m->prepared->ngroups, 2);
    ExpectFacesMatchModel(m);
    // The order of the groups is not assumed; the stored pointer tells them apart. Brick has faces
    // 0 and 2, which use all four corners, and the group without a material has face 1 with
    // corners 0, 2 and 3. That is 7 prepared vertices for 4 model vertices.
    for (int gi = 0; gi < 2; ++gi) {
        const vx_prepared_group &g = m->prepared->groups[gi];
        std::set<int> used(g.vertex_user, g.vertex_user + g.nvertices);
        EXPECT_EQ(used.size(), g.nvertices); // one prepared vertex per position
        if (g.stored == &state) {
            EXPECT_EQ(g.nfaces, 2);
            EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3}));
        } else {
            EXPECT_EQ(g.stored, nullptr);
            EXPECT_EQ(g.nfaces, 1);
            EXPECT_EQ(used, (std::set<int>{0, 2, 3}));
        }
    }
    // The material outlives this function's locals, so it must not keep a pointer to state, least
    // of all one that cannot be called through.
    brick->stored = nullptr;
}

TEST_F(ModelUpdate, FaceReferringPastTheVerticesFailsAndKeepsTheArrays)
{
    // With flags of 0 a successful update would free the arrays. The bad index has to be found
    // before that, so that the caller can mend the model and try again.
    vx_model *m = SmoothCube(0);
    // The cube has vertices 0 to 7, so 8 is the first number out of range.
    m->faces[5].vertices[2] = 8;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_TRUE(diag.Failed("face references invalid vertex f=5 v=2"));
    EXPECT_EQ(m->prepared, nullptr);
    EXPECT_NE(m->vertices, nullptr);
    EXPECT_NE(m->faces, nullptr);
    EXPECT_EQ(m->nfaces, 12);
}

TEST_F(ModelUpdate, ModelWithoutArraysFailsNamingIt)
{
    vx_model *named = VxModelAllocate("hull", 0, 0);
    VxModelUpdate(named, VX_MODU_ALL);
    EXPECT_TRUE(diag.Failed("VxModelUpdate: model has no faces or vertices (hull)"));
    // Having vertices is not enough: a model allocated without faces fails in the same way, and a
    // missing name is printed as <NULL>.
    vx_model *unnamed = VxModelAllocate(nullptr, 3, 0);
    VxModelUpdate(unnamed, VX_MODU_ALL);
    EXPECT_TRUE(diag.Failed("VxModelUpdate: model has no faces or vertices (<NULL>)"));
    EXPECT_EQ(unnamed->prepared, nullptr);
}

// Once preparation has freed the arrays the prepared block is all there is:
// an update gives each group its material's state as it is now.
TEST_F(ModelUpdate, WithoutArraysThePreparedModelTakesItsMaterialsCurrentStates)
{
    vx_object before{nullptr}, after{nullptr};
    vx_material *brick = VxMaterialAllocate("brick");
    brick->stored = &before;
    vx_model *m = MakeModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                            {{{0, 1, 2}, 1, 0, brick}, {{0, 2, 3}, 1, 0, nullptr}}, 0);
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_EQ(m->vertices, nullptr);
    vx_prepared_model *pm = m->prepared;
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->ngroups, 2);
    // The group order is not assumed here either. Both references point into the prepared block,
    // so they stay good only because the second update keeps that block, which is checked below.
    vx_prepared_group &bricks = pm->groups[0].material == brick ? pm->groups[0] : pm->groups[1];
    vx_prepared_group &plain = &bricks == &pm->groups[0] ? pm->groups[1] : pm->groups[0];
    EXPECT_EQ(bricks.stored, &before);
    EXPECT_EQ(plain.material, nullptr);
    // This is a copy, so it still holds the old face after the update and can be compared with the
    // new contents.
    const vx_prepared_face first = bricks.faces[0];

    brick->stored = &after;
    // A wrong state is planted in the group without a material. An update that merely skipped such
    // groups would leave it there; the expected null shows that it is cleared.
    plain.stored = &before;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_EQ(m->prepared, pm);
    EXPECT_EQ(bricks.stored, &after);
    EXPECT_EQ(plain.stored, nullptr) << "no material, no state";
    EXPECT_EQ(std::memcmp(&bricks.faces[0], &first, sizeof first), 0) << "the geometry stays";
    brick->stored = nullptr;
}

TEST_F(ModelUpdate, PrepreparedModelsAreLeftAlone)
{
    vx_model *m = SmoothCube(VX_MODF_PREPREPARED);
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->prepared, nullptr);
    EXPECT_NE(m->vertices, nullptr);
    // The flags must be exactly as given: even VX_MODF_DATA_KEPT is not added, since nothing was
    // prepared.
    EXPECT_EQ(m->flags, VX_MODF_PREPREPARED);
    // Without the flag this model would fail for having no arrays, as
    // ModelWithoutArraysFailsNamingIt shows. Its silence means that the flag is looked at first.
    vx_model *empty = VxModelAllocate("empty", 0, 0);
    empty->flags = VX_MODF_PREPREPARED;
    VxModelUpdate(empty, VX_MODU_ALL);
    EXPECT_TRUE(diag.failures.empty());
}

// Edge k runs from corner k to the next corner, and bit k of the face flags hides it. Numbers
// start at 1 and 0 marks a hidden edge. nedges is one more than the highest number given, so it
// can serve as the size of a table indexed by edge.
struct EdgeCase {
    const char *what;
    Tri second;
    vx_uint8 first_flags;
    vx_uint16 first_edges[3];
    vx_uint16 second_edges[3];
    int nedges;
};

class EdgeNumbers : public ModelUpdate, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeNumbers, SharedEdgesShareOneNumber)
{
    const EdgeCase &c = GetParam();
    Tri first{{0, 1, 2}};
    first.flags = c.first_flags;
    vx_model *m = MakeModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {first, c.second});
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    const vx_prepared_group &g = m->prepared->groups[0];
    EXPECT_EQ(g.nedges, c.nedges);
    for (int f = 0; f < 2; ++f) {
        const vx_uint16 *want = g.face_user[f] == 0 ? c.first_edges : c.second_edges;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g.faces[f].edges[k], want[k]) << "face " << g.face_user[f] << " edge " << k;
    }
}

// The first face walks the diagonal from 2 to 0. {0, 2, 3} walks it from 0 to 2, the opposite way,
// so both get number 3. {2, 0, 3} walks it the same way as the first, so it gets a number of its
// own and nedges rises to 7. Hiding the diagonal on one face writes 0 there, but the number 3 is
// still used up for the other.
INSTANTIATE_TEST_SUITE_P(
    Square, EdgeNumbers,
    ::testing::Values(EdgeCase{"consistent_winding", {{0, 2, 3}}, 0, {1, 2, 3}, {3, 4, 5}, 6},
                      EdgeCase{"hidden_on_one_face", {{0, 2, 3}}, 0x04, {1, 2, 0}, {3, 4, 5}, 6},
                      EdgeCase{"hidden_on_the_other", {{0, 2, 3}, 1, 0x01}, 0, {1, 2, 3}, {0, 4, 5}, 6},
                      EdgeCase{"walked_the_same_way", {{2, 0, 3}}, 0, {1, 2, 3}, {4, 5, 6}, 7}),
    [](const auto &info) { return std::string(info.param.what); });

struct KeepCase {
    vx_uint16 flags;
    bool kept;
};

class ModelArrays : public ModelUpdate, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ModelArrays, AreFreedUnlessTheModelKeepsThem)
{
    vx_model *m = SmoothCube(GetParam().flags);
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    EXPECT_EQ(m->vertices != nullptr, GetParam().kept);
    EXPECT_EQ(m->faces != nullptr, GetParam().kept);
    EXPECT_EQ(m->nvertices, GetParam().kept ? 8 : 0);
    EXPECT_EQ(m->nfaces, GetParam().kept ? 12 : 0);
    // VX_MODF_DATA_KEPT is also an outcome: the update sets it on any model whose arrays it keeps
    // and leaves it clear when they are freed.
    EXPECT_EQ((m->flags & VX_MODF_DATA_KEPT) != 0, GetParam().kept);
    // The prepared model stays whole.
    EXPECT_EQ(m->prepared->groups[0].nvertices, 8);
}

// VX_MODF_USE_STORED does not keep the arrays, even though no renderer is there to store anything.
INSTANTIATE_TEST_SUITE_P(Flags, ModelArrays,
                         ::testing::Values(KeepCase{0, false}, KeepCase{VX_MODF_UPDATEABLE, true},
                                           KeepCase{VX_MODF_KEEP_DATA, true}, KeepCase{VX_MODF_DATA_KEPT, true},
                                           KeepCase{VX_MODF_USE_STORED, false}),
                         [](const auto &info) { return "flags_" + std::to_string(info.param.flags); });

TEST_F(ModelUpdate, BoundsAndRadiusUnlessTheApplicationSetsThem)
{
    vx_model *m = SmoothCube();
    for (int i = 0; i < 8; ++i)
        m->vertices[i].p.x += 1;
    VxModelUpdate(m, VX_MODU_ALL);
    ExpectNear(m->bounds.min, {0, -1, -1});
    ExpectNear(m->bounds.max, {2, 1, 1});
    // The radius is measured from the model's origin, not from the middle of the box. The farthest
    // corner is (2, 1, 1), at sqrt(4 + 1 + 1); from the box's centre it would be sqrt(3).
    EXPECT_FLOAT_EQ(m->radius, std::sqrt(6.0f));

    m->flags |= VX_MODF_CUSTOM_BOUNDS;
    // No calculation here would give 7, so finding it later proves that the radius was not worked
    // out again.
    m->radius = 7;
    // The corner is moved far outside the old box, so a recalculated box could not be mistaken for
    // the old one.
    m->vertices[7].p = {5, 5, 5};
    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);
    EXPECT_EQ(m->radius, 7);
    ExpectNear(m->bounds.max, {2, 1, 1});

    // Colours alone leave the box as it was.
    m->flags &= static_cast<vx_uint16>(~VX_MODF_CUSTOM_BOUNDS);
    VxModelUpdate(m, VX_MODU_VERTEX_COLOURS);
    EXPECT_EQ(m->radius, 7);
    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);
    ExpectNear(m->bounds.max, {5, 5, 5});
}

TEST_F(ModelUpdate, PivotIsTakenFromPreparedPositionsAndTheirPlanes)
{
    vx_model *m = SmoothCube();
    m->pivot = {1, 2, 3};
    VxModelUpdate(m, VX_MODU_ALL);
    const vx_prepared_group &g = m->prepared->groups[0];
    // This reads the model's positions at the moment it is called, so the same check serves again
    // after they move. For example vertex 0 at (-1, -1, -1) has to be prepared as (-2, -3, -4).
    auto expect_shifted_by_pivot = [&] {
        for (int v = 0; v < g.nvertices; ++v) {
            const vx_vector3 &p = m->vertices[g.vertex_user[v]].p;
            ExpectNear(g.vertices[v].p, {p.x - 1, p.y - 2, p.z - 3});
        }
    };
    expect_shifted_by_pivot();
    for (int f = 0; f < g.nfaces; ++f) {
        const vx_vector4 &e = g.faces[f].eqn;
        for (vx_uint16 v : g.faces[f].vertices) {
            const vx_vector3 &p = g.vertices[v].p;
            // The plane must move with its vertices. A +Z face has d = 1 in the model; with a
            // pivot z of 3 its vertices lie at z = -2 and its w has to be 1 - 3 = -2.
            EXPECT_NEAR(e.x * p.x + e.y * p.y + e.z * p.z, e.w, 1e-5f);
        }
    }
    // The model's own planes stay in model space.
    EXPECT_FLOAT_EQ(m->faces[10].d, 1.0f);

    // Positions alone, updated in place, are shifted the same way.
    const vx_prepared_model *prepared = m->prepared;
    for (int i = 0; i < m->nvertices; ++i)
        m->vertices[i].p.x += 0.5f;
    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);
    // The reference g points into this block, so the positions can be checked again only if the
    // block was not replaced.
    ASSERT_EQ(m->prepared, prepared);
    expect_shifted_by_pivot();
}

TEST_F(ModelUpdate, PreparedBlockHoldsEveryAreaAlignedInsideIt)
{
    vx_material a{}, b{};
    vx_model *m = MakeModel(CubePoints(), CubeTris([](int side) { return vx_uint16(1 << side); }));
    // Faces 0 to 4 go to a and 5 to 11 to b, which cuts between the two triangles of the -Y side.
    for (int f = 0; f < 12; ++f)
        m->faces[f].material = f < 5 ? &a : &b;
    VxModelUpdate(m, VX_MODU_ALL);
    const vx_prepared_model *pm = m->prepared;
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(VxResClass(const_cast<vx_prepared_model *>(pm)), VX_RES_PREPARED_MODEL);
    EXPECT_TRUE(VxResIsChild(m, const_cast<vx_prepared_model *>(pm)));
    const auto base = reinterpret_cast<uintptr_t>(pm);
    EXPECT_EQ(base % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pm->groups), base + 32);
    ASSERT_EQ(pm->ngroups, 2);
    const vx_prepared_group &g0 = pm->groups[0];
    const vx_prepared_group &g1 = pm->groups[1];
    // Only the first group's areas are tested for alignment. The second group's begin right after
    // them and need not fall on a multiple of 32.
    for (const void *area : {(const void *)g0.faces, (const void *)g0.vertices, (const void *)g0.vertex_colours,
                             (const void *)g0.face_colours})
        EXPECT_EQ((reinterpret_cast<uintptr_t>(area) - base) % 32, 0u);
    // Group after group in each array.
    EXPECT_EQ(g1.faces, g0.faces + g0.nfaces);
    EXPECT_EQ(g1.vertices, g0.vertices + g0.nvertices);
    EXPECT_EQ(g1.vertex_colours, g0.vertex_colours + g0.nvertices);
    EXPECT_EQ(g1.face_colours, g0.face_colours + g0.nfaces);
    EXPECT_EQ(g1.vertex_user, g0.vertex_user + g0.nvertices);
    EXPECT_EQ(g1.face_user, g0.face_user + g0.nfaces);
    EXPECT_GE(reinterpret_cast<uintptr_t>(g0.vertex_user),
              reinterpret_cast<uintptr_t>(g0.face_colours + g0.nfaces + g1.nfaces));
    // The two lists of model numbers lie end to end without padding.
    EXPECT_EQ(g0.face_user, g0.vertex_user + g0.nvertices + g1.nvertices);
    // size runs from the start of the block to the end of the last group's face_user, so anything
    // added after that area has to change this sum. The resource itself may be larger, as the next
    // line allows.
    EXPECT_EQ(pm->size, reinterpret_cast<uintptr_t>(g1.face_user + g1.nfaces) - base);
    EXPECT_LE(pm->size, VxResSize(const_cast<vx_prepared_model *>(pm)));
    // One vertex per side and corner makes 24. Triangles 4 and 5 share corners 1 and 4 but now lie
    // in different groups, so these two are made twice.
    EXPECT_EQ(g0.nvertices + g1.nvertices, 26); // the -Y side split between the materials
}

TEST_F(ModelUpdate, ColoursArePacked)
{
    vx_model *m = MakeModel(SquarePoints(), {{{0, 1, 2}}, {{0, 3, 4}}});
    // Red holds the vertex's own number, so a colour taken from the wrong vertex shows up. The
    // packed order from the top byte is index, red, green, blue: vertex 4 gives 0x80042233.
    for (int i = 0; i < 5; ++i) {
        vx_vertex &v = m->vertices[i];
        v.index = 0x80;
        v.red = static_cast<vx_uint8>(i);
        v.green = 0x22;
        v.blue = 0x33;
    }
    m->faces[1].index = 7;
    m->faces[1].red = 0xAB;
    m->faces[1].green = 0xCD;
    m->faces[1].blue = 0xEF;
    VxModelUpdate(m, VX_MODU_ALL);
    const vx_prepared_group &g = m->prepared->groups[0];
    for (int v = 0; v < g.nvertices; ++v)
        EXPECT_EQ(g.vertex_colours[v], 0x80002233u | (vx_uint32{g.vertex_user[v]} << 16));
    for (int f = 0; f < g.nfaces; ++f)
        EXPECT_EQ(g.face_colours[f], g.face_user[f] == 1 ? 0x07ABCDEFu : 0u);
}

// Partial updates.

TEST_F(ModelUpdate, PartialUpdatesCopyOnlyWhatTheirBitsName)
{
    vx_model *m = MakeModel(SquarePoints(), {{{0, 1, 2}}, {{0, 3, 4}}});
    VxModelUpdate(m, VX_MODU_ALL);
    vx_prepared_model *pm = m->prepared;
    const vx_prepared_group &g = pm->groups[0];
    // This finds the prepared copy of a model vertex by its number. Vertices 2 and 3 of the square
    // can merge, leaving only one of the two numbers, so ask for the others. When nothing is found
    // it records a failure and returns the first vertex, because a reference has to refer to
    // something.
    const auto prepared_of = [&g](int model_vertex) -> const vx_prepared_vertex & {
        for (int v = 0; v < g.nvertices; ++v) {
            if (g.vertex_user[v] == model_vertex)
                return g.vertices[v];
        }
        ADD_FAILURE() << "model vertex " << model_vertex << " is not prepared";
        return g.vertices[0];
    };
    const auto face_colour = [&g](int model_face) {
        for (int f = 0; f < g.nfaces; ++f) {
            if (g.face_user[f] == model_face)
                return g.face_colours[f];
        }
        // No colour expected below has this value, so a face that is missing fails its comparison.
        return 0xDEADu;
    };
    // Everything is changed at once, before any update. Each update that follows must then bring
    // over only its own part, and the checks after it look for the old values in the rest.
    for (int i = 0; i < 5; ++i) {
        m->vertices[i].p.x += 10;
        m->vertices[i].map = {0.5f, 0.25f};
        m->vertices[i].red = 0x44;
    }
    m->faces[0].blue = 0x55;

    VxModelUpdate(m, VX_MODU_VERTEX_COLOURS);
    // All five vertices have the same colour, so index 0 will do whichever vertex it came from.
    EXPECT_EQ(g.vertex_colours[0], 0x00440000u);
    EXPECT_EQ(prepared_of(1).p.x, 1);
    EXPECT_EQ(prepared_of(1).map.x, 0);
    EXPECT_EQ(face_colour(0), 0u);

    VxModelUpdate(m, VX_MODU_VERTEX_MAPPING);
    EXPECT_EQ(prepared_of(1).map.x, 0.5f);
    EXPECT_EQ(prepared_of(1).map.y, 0.25f);
    EXPECT_EQ(prepared_of(1).p.x, 1);

    VxModelUpdate(m, VX_MODU_FACE_COLOURS);
    EXPECT_EQ(face_colour(0), 0x55u);
    EXPECT_EQ(face_colour(1), 0u);
    EXPECT_EQ(prepared_of(1).p.x, 1);

    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);
    EXPECT_EQ(prepared_of(1).p.x, 11);
    EXPECT_EQ(prepared_of(0).p.x, 10);
    EXPECT_EQ(m->prepared, pm); // in place
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(ModelUpdate, PositionUpdateGivesPlanesAndNormalsOfTheNewShape)
{
    // Folding the square along its diagonal 0-2.
    vx_model *m = MakeModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2}}, {{0, 2, 3}}});
    VxModelUpdate(m, VX_MODU_ALL);
    // Only vertex 3 is lifted, so the first face stays flat and the second one tilts.
    m->vertices[3].p.z = 1;
    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);

    // The second face now has corners (0, 0, 0), (1, 1, 0) and (0, 1, 1), and its normal is (1,
    // -1, 1) divided by sqrt(3).
    vx_vector4 folded;
    VxPlaneEquation(&folded, &m->vertices[0].p, &m->vertices[2].p, &m->vertices[3].p);
    const vx_prepared_group &g = m->prepared->groups[0];
    for (int f = 0; f < g.nfaces; ++f) {
        const vx_vector4 &e = g.faces[f].eqn;
        const vx_vector3 want = g.face_user[f] == 0 ? vx_vector3{0, 0, 1} : vx_vector3{folded.x, folded.y, folded.z};
        ExpectNear({e.x, e.y, e.z}, want);
    }
    // Corners 0 and 2 belong to both faces, so their normal is the unit sum of (0, 0, 1) and the
    // tilted normal. Corner 1 is only in the flat face and corner 3 only in the tilted one.
    const vx_vector3 shared = Unit({folded.x, folded.y, folded.z + 1});
    for (int v = 0; v < g.nvertices; ++v) {
        switch (g.vertex_user[v]) {
        case 0:
        case 2:
            ExpectNear(g.vertices[v].n, shared);
            break;
        case 1:
            ExpectNear(g.vertices[v].n, {0, 0, 1});
            break;
        default:
            ExpectNear(g.vertices[v].n, {folded.x, folded.y, folded.z});
        }
    }
}

TEST_F(ModelUpdate, CustomNormalsAreCopiedAndNeverRecomputed)
{
    vx_model *m = MakeModel(SquarePoints(), {{{0, 1, 2}}, {{0, 3, 4}}},
                            VX_MODF_UPDATEABLE | VX_MODF_CUSTOM_NORMALS);
    VxModelUpdate(m, VX_MODU_ALL);
    for (int i = 0; i < 5; ++i)
        m->vertices[i].n = {0, 1, 0};
    // Lifting this vertex would tilt some normals if the position update worked them out again.
    // The (0, 0, 1) expected below is left from the full update, made while the square was flat.
    m->vertices[4].p.z = 1;
    VxModelUpdate(m, VX_MODU_VERTEX_POSITIONS);
    const vx_prepared_group &g = m->prepared->groups[0];
    for (int v = 0; v < g.nvertices; ++v)
        ExpectNear(g.vertices[v].n, {0, 0, 1});
    VxModelUpdate(m, VX_MODU_VERTEX_NORMALS);
    for (int v = 0; v < g.nvertices; ++v)
        ExpectNear(g.vertices[v].n, {0, 1, 0});

    // Without the flag the normal bit copies nothing.
    m->flags &= static_cast<vx_uint16>(~VX_MODF_CUSTOM_NORMALS);
    for (int i = 0; i < 5; ++i)
        m->vertices[i].n = {1, 0, 0};
    VxModelUpdate(m, VX_MODU_VERTEX_NORMALS);
    ExpectNear(g.vertices[0].n, {0, 1, 0});
}

struct ShrunkCase {
    vx_uint16 update;
    bool shrink_vertices;
    // This is the text of the library's own assertion, so rewording that condition means changing
    // the strings below too.
    const char *assertion;
};

class ShrunkArrays : public ModelUpdate, public ::testing::WithParamInterface<ShrunkCase> {};

TEST_P(ShrunkArrays, PartialUpdateReportsPreparedItemsBeyondThem)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    // The counts are cut without a full rebuild, so the prepared block still refers to vertices up
    // to 7 against a count of 4, or faces up to 11 against 6. The partial update has to compare
    // each number with the count before it reads the array.
    if (GetParam().shrink_vertices)
        m->nvertices = 4;
    else
        m->nfaces = 6;
    VxModelUpdate(m, GetParam().update);
    EXPECT_TRUE(diag.Failed(GetParam().assertion));
}

INSTANTIATE_TEST_SUITE_P(
    Cube, ShrunkArrays,
    ::testing::Values(ShrunkCase{VX_MODU_VERTEX_COLOURS, true, "v11m->groups[g].vertex_user[v] < model->nvertices"},
                      ShrunkCase{VX_MODU_FACE_COLOURS, false, "v11m->groups[g].face_user[f] < model->nfaces"}),
    [](const auto &info) { return info.param.shrink_vertices ? "vertices" : "faces"; });

TEST_F(ModelUpdate, RebuildReusesABlockThatIsLargeEnough)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    vx_prepared_model *first = m->prepared;
    // The size is copied out now because the last rebuild may replace the block, after which first
    // must not be read.
    const vx_uint32 size = first->size;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->prepared, first);

    m->nfaces = 6; // three sides
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->prepared, first);
    // size keeps the block's first extent when fewer faces are prepared. That is how the return to
    // 12 faces below is known to fit without a new block.
    EXPECT_EQ(first->size, size);
    EXPECT_EQ(first->groups[0].nfaces, 6);
    ExpectFacesMatchModel(m);

    m->nfaces = 12;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->prepared, first);

    // Splitting every vertex needs more room.
    for (int f = 0; f < 12; ++f)
        m->faces[f].smoothing = static_cast<vx_uint16>(1 << (f / 2));
    // The block was made for 8 vertices and 24 are now needed, so it cannot be reused.
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    EXPECT_GT(m->prepared->size, size);
    EXPECT_EQ(PreparedVertexCount(m), 24);
    ExpectFacesMatchModel(m);
}

TEST_F(ModelUpdate, RebuildOfAModelWithNoFacesLeavesNothingToDraw)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    // The arrays still exist and only the count is zero. That counts as an empty model, not as the
    // missing arrays that ModelWithoutArraysFailsNamingIt reports, so the old block goes without a
    // failure.
    m->nfaces = 0;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->prepared, nullptr);
    EXPECT_TRUE(diag.failures.empty());
}

// Large models: counts the prepared model's 16-bit fields cannot hold.

// A grid of n x n vertices, two triangles a cell, heights from height(x, y).
template <class Height>
vx_model *Grid(int n, Height height, vx_uint16 flags)
{
    std::vector<vx_vector3> p;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            p.push_back({static_cast<float>(x), static_cast<float>(y), height(x, y)});
    std::vector<Tri> t;
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            // Vertex numbers are 16 bits wide, so n may be at most 256. For n = 150 the cell at x
            // = 0, y = 1 has v = 150 and gives the triangles (150, 151, 301) and (150, 301, 300),
            // split along the diagonal from 150 to 301.
            const auto v = static_cast<vx_uint16>(y * n + x);
            t.push_back({{v, static_cast<vx_uint16>(v + 1), static_cast<vx_uint16>(v + n + 1)}});
            t.push_back({{v, static_cast<vx_uint16>(v + n + 1), static_cast<vx_uint16>(v + n)}});
        }
    }
    return MakeModel(p, t, flags);
}

TEST_F(ModelUpdate, EdgesBeyondSixteenBitsAreNotNumbered)
{
    vx_model *m = Grid(150, [](int, int) { return 0.0f; }, VX_MODF_UPDATEABLE);
    VxModelUpdate(m, VX_MODU_ALL);
    ASSERT_NE(m->prepared, nullptr);
    const vx_prepared_group &g = m->prepared->groups[0];
    EXPECT_EQ(g.nvertices, 150 * 150);
    // The count stops at the largest 16-bit value, so the numbers given run from 1 to 65534 and
    // the edges left over get 0, the same as hidden ones. The grid has 2 * 149 * 150 edges along
    // its rows and columns and 149 * 149 diagonals, 66901 in all.
    EXPECT_EQ(g.nedges, 0xFFFF);
    int unnumbered = 0;
    for (int f = 0; f < g.nfaces; ++f) {
        for (vx_uint16 e : g.faces[f].edges) {
            EXPECT_LT(e, g.nedges);
            unnumbered += e == 0;
        }
    }
    // 66901 edges, 65534 numbered; the unnumbered ones have one or two faces.
    EXPECT_GE(unnumbered, 66901 - 65534);
    // The loop counts face corners, not edges: an inner edge without a number is seen from two
    // faces and a border edge from one. The 1367 edges left over therefore give between 1367 and
    // 2734 zeros.
    EXPECT_LE(unnumbered, 2 * (66901 - 65534));
}

TEST_F(ModelUpdate, MorePreparedVerticesThanAGroupHoldsFailsAndKeepsTheModel)
{
    // Creased at 0 degrees every corner of a bumpy grid is a vertex of its own.
    const auto bump = [](int x, int y) {
        // This is a fixed hash of the position, so each run builds the same grid. The shift keeps
        // the top 12 bits and dividing by 4096 brings the height into 0 to just under 1.
        const uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) * 2654435761u;
        return static_cast<float>(h >> 20) / 4096;
    };
    // The grid has 2 * 149 * 149 = 44402 faces and so 133206 corners, about twice what a 16-bit
    // count holds. No keep flag is given, so finding the arrays afterwards shows that a failed
    // update does not free them.
    vx_model *m = Grid(150, bump, VX_MODF_CREASE);
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_TRUE(diag.Failed("VxModelUpdate: more than 65535 vertices in one material (test)"));
    EXPECT_EQ(m->prepared, nullptr);
    EXPECT_NE(m->vertices, nullptr);
    EXPECT_EQ(m->nfaces, 2 * 149 * 149);
}

// Stored geometry.

struct StoredLog {
    // The fake callbacks write the members down to tv, and a test reads them. result and shared go
    // the other way: a test sets them before the update to choose what the callbacks answer.
    int calls = 0;
    int frees = 0;
    void *data = nullptr;
    vx_token type = 0;
    vx_token_value tv[2]{};
    vx_error result = VXE_OK;
    vx_bool shared = 0;
};
// The callbacks are plain function pointers and cannot carry state of their own, so the log is
// global. The StoredGeometry constructor resets it for each test.
StoredLog g_stored;

} // namespace
} // namespace quon::test

// What a renderer's end does to each registered model.
namespace vx::db {
void ModelRendererRelease(vx_model *model);
}

namespace quon::test {
namespace {

vx_error StoredQuery(vx_object *, vx_value *pvalue, vx_token t)
{
    if (t != VXT_SHARED_B)
        return VXE_UNKNOWN;
    pvalue->b = g_stored.shared;
    return VXE_OK;
}

// The object is a global one, so there is nothing to release; the count shows how often the
// library let go of it.
void StoredFree(vx_object *) { ++g_stored.frees; }

// The entries that are not set stay null, so the code under test may call only free and query on
// this object.
const vx_geometry_stored_dispatch kStoredDispatch = [] {
    vx_geometry_stored_dispatch t{};
    t.free = StoredFree;
    t.query = StoredQuery;
    return t;
}();
vx_object g_stored_object{reinterpret_cast<const vx_object_dispatch *>(&kStoredDispatch)};

vx_error FormatStoredNew(vx_object *, vx_object *, vx_object **pstored, void *data, vx_token type,
                         vx_token_value *tv)
{
    ++g_stored.calls;
    g_stored.data = data;
    g_stored.type = type;
    // The two entries are copied because the array belongs to the caller. The second is read
    // without a check, so the caller has to pass at least one pair and its terminator.
    g_stored.tv[0] = tv[0];
    g_stored.tv[1] = tv[1];
    // On failure *pstored is left untouched, so the model can get a stored object only from a call
    // that succeeded.
    if (g_stored.result == VXE_OK)
        *pstored = &g_stored_object;
    return g_stored.result;
}

const vx_geometry_format_dispatch kFormatDispatch = [] {
    vx_geometry_format_dispatch t{};
    t.storedNew = FormatStoredNew;
    return t;
}();

class StoredGeometry : public ModelUpdate {
protected:
    StoredGeometry()
    {
        g_stored = {};
        // The renderer has no dispatch table, so it can only be present, not called. The store
        // request goes to the format object, whose one filled entry is storedNew.
        v1db.renderer = &renderer_;
        v1db.format_model = &format_;
    }
    ~StoredGeometry() override
    {
        // Both objects are members of this fixture, so the database must drop its pointers before
        // they are destroyed.
        v1db.renderer = nullptr;
        v1db.format_model = nullptr;
    }

    vx_object renderer_{nullptr};
    vx_object format_{reinterpret_cast<const vx_object_dispatch *>(&kFormatDispatch)};
};

TEST_F(StoredGeometry, RendererGetsThePreparedModelAsTriangles)
{
    vx_model *m = SmoothCube(VX_MODF_USE_STORED);
    g_stored.shared = 1;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(g_stored.calls, 1);
    EXPECT_EQ(g_stored.data, m->prepared);
    EXPECT_EQ(g_stored.type, static_cast<vx_token>(VXT_TRIANGLE));
    // The library offers to let the renderer share the prepared block, and a zero token ends the
    // list.
    EXPECT_EQ(g_stored.tv[0].t, static_cast<vx_token>(VXT_CAN_SHARE_B));
    EXPECT_EQ(g_stored.tv[0].v.b, 1u);
    EXPECT_EQ(g_stored.tv[1].t, 0u);
    EXPECT_EQ(m->stored, &g_stored_object);
    EXPECT_NE(m->prepared, nullptr); // shared: the renderer reads it

    VxModelClear(m);
    // Clearing has to release the stored object exactly once and drop the block it was sharing.
    EXPECT_EQ(g_stored.frees, 1);
    EXPECT_EQ(m->stored, nullptr);
    EXPECT_EQ(m->prepared, nullptr);
}

// The arrays are gone and the copy leaves with its renderer: without the
// prepared block the next renderer's start would have nothing to store.
TEST_F(StoredGeometry, ACopyOfItsOwnKeepsThePreparedModelForTheNextRenderer)
{
    vx_model *m = SmoothCube(VX_MODF_USE_STORED);
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(m->stored, &g_stored_object);
    vx_prepared_model *const block = m->prepared;
    ASSERT_NE(block, nullptr);

    vx::db::ModelRendererRelease(m);
    EXPECT_EQ(g_stored.frees, 1);
    EXPECT_EQ(m->stored, nullptr);
    EXPECT_EQ(m->prepared, block);

    VxModelUpdate(m, VX_MODU_ALL); // as the next start prepares every model
    EXPECT_TRUE(diag.failures.empty());
    // The arrays were freed by the first update, so the second store can come only from the block
    // that was kept, and it has to be that same block.
    EXPECT_EQ(g_stored.calls, 2);
    EXPECT_EQ(g_stored.data, block);
    EXPECT_EQ(m->stored, &g_stored_object);
    VxModelClear(m);
}

TEST_F(StoredGeometry, AFailedStoreKeepsThePreparedModel)
{
    vx_model *m = SmoothCube(VX_MODF_USE_STORED);
    g_stored.result = VXE_FAIL;
    VxModelUpdate(m, VX_MODU_ALL);
    EXPECT_EQ(g_stored.calls, 1);
    EXPECT_EQ(m->stored, nullptr);
    // The arrays are gone by now, so this block is the only geometry the model has left.
    EXPECT_NE(m->prepared, nullptr);
}

TEST_F(StoredGeometry, KeptArraysOrNoRequestMakeNone)
{
    // The request alone is not enough: a model that keeps its arrays, and so may change again, is
    // not stored. The second model is the other half, freed arrays but no request.
    vx_model *kept = SmoothCube(VX_MODF_USE_STORED | VX_MODF_UPDATEABLE);
    VxModelUpdate(kept, VX_MODU_ALL);
    vx_model *plain = SmoothCube(0);
    VxModelUpdate(plain, VX_MODU_ALL);
    EXPECT_EQ(g_stored.calls, 0);
    EXPECT_EQ(kept->stored, nullptr);
    EXPECT_EQ(plain->stored, nullptr);
}

TEST_F(ModelUpdate, ClearReturnsTheModelToUnprepared)
{
    vx_model *m = SmoothCube();
    VxModelUpdate(m, VX_MODU_ALL);
    VxModelClear(m);
    EXPECT_EQ(m->prepared, nullptr);
    VxModelUpdate(m, VX_MODU_VERTEX_COLOURS); // nothing prepared: a full rebuild
    // The update asked only for colours, yet all 8 vertices have to be there, since there was no
    // block to copy colours into.
    ASSERT_NE(m->prepared, nullptr);
    EXPECT_EQ(m->prepared->groups[0].nvertices, 8);
}

// Texture coordinates.

struct MapCase {
    int type;
    vx_vector3 p;
    vx_vector2 map;
};

class ApplyMap : public ModelUpdate, public ::testing::WithParamInterface<MapCase> {};

TEST_P(ApplyMap, CoordinatesFromThePosition)
{
    vx_model *m = VxModelAllocate("map", 1, 0);
    m->vertices[0].p = GetParam().p;
    // These values lie outside the results of the known types, so a vertex that was never written
    // is easy to tell.
    m->vertices[0].map = {9, 9};
    VxModelApplyMap(m, GetParam().type, nullptr);
    // Angles are whole units of a 65536th of a turn.
    EXPECT_NEAR(m->vertices[0].map.x, GetParam().map.x, 1.0 / 65536);
    // The sphere's v runs from 0 to 1 over half a turn, so one angle unit is 2/65536 in v but only
    // 1/65536 in u.
    EXPECT_NEAR(m->vertices[0].map.y, GetParam().map.y, 2.0 / 65536);
}

// A plane takes (x + 1) / 2 and (y + 1) / 2, so (0.5, -0.5, 7) gives (0.75, 0.25). The cylinder
// takes u from the angle about the y axis, like the sphere, and v from the height, like the plane.
// The disc takes u from the angle in x and y and v from the distance from the z axis: (-3, 0, 4)
// gives 3, and z is ignored.
INSTANTIATE_TEST_SUITE_P(
    Types, ApplyMap,
    ::testing::Values(MapCase{VX_APPLYMAP_PLANE, {0.5f, -0.5f, 7}, {0.75f, 0.25f}},
                      MapCase{VX_APPLYMAP_SPHERE, {1, 0, 0}, {0, 0.5f}},
                      MapCase{VX_APPLYMAP_SPHERE, {0, 0, -1}, {0.25f, 0.5f}},
                      MapCase{VX_APPLYMAP_SPHERE, {0, 0, 1}, {0.75f, 0.5f}}, // -90 degrees wraps
                      MapCase{VX_APPLYMAP_SPHERE, {0, 1, 0}, {0, 1}},
                      MapCase{VX_APPLYMAP_SPHERE, {0, -1, 0}, {0, 0}},
                      MapCase{VX_APPLYMAP_CYLINDER, {0, 0.5f, 1}, {0.75f, 0.75f}},
                      MapCase{VX_APPLYMAP_DISC, {0, 2, 0}, {0.75f, 2}},
                      MapCase{VX_APPLYMAP_DISC, {-3, 0, 4}, {0.5f, 3}},
                      MapCase{VX_APPLYMAP_NONE, {1, 2, 3}, {0, 0}},
                      MapCase{9, {1, 2, 3}, {9, 9}}), // no such type: untouched
    [](const auto &info) { return "type" + std::to_string(info.param.type) + "_" + std::to_string(info.index); });

TEST_F(ModelUpdate, ApplyMapTransformsPositionsFirst)
{
    vx_model *m = VxModelAllocate("map", 2, 0);
    m->vertices[0].p = {0.25f, 0.25f, 0};
    m->vertices[1].p = {-0.5f, 0, 0};
    vx_matrix34 scale;
    VxMatrix34Scale(&scale, 2, 2, 2);
    VxModelApplyMap(m, VX_APPLYMAP_PLANE, &scale);
    // The doubled x is 0.5, and (0.5 + 1) / 2 = 0.75. The other vertex goes to -1 and so to 0. The
    // last check shows that the model's own positions are not scaled.
    EXPECT_FLOAT_EQ(m->vertices[0].map.x, 0.75f);
    EXPECT_FLOAT_EQ(m->vertices[0].map.y, 0.75f);
    EXPECT_FLOAT_EQ(m->vertices[1].map.x, 0);
    EXPECT_FLOAT_EQ(m->vertices[0].p.x, 0.25f);
}

struct FitCase {
    int axis_a, axis_b;
    vx_vector3 max_corner; // where (4, 1, 2) lands
};

class FitMap : public ModelUpdate, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitMap, FitsTheBoxToTheUnitRangeAlongTheAxes)
{
    vx_model *m = VxModelAllocate("fit", 0, 0);
    // The model has no vertices, so its box is set by hand. x covers 4 units and is scaled by 1/2,
    // y covers 2 and keeps its scale, and z has no extent to divide by.
    m->bounds = {{0, -1, 2}, {4, 1, 2}}; // flat in z: scaled by 1
    vx_matrix34 t;
    EXPECT_EQ(VxModelFitMap(m, GetParam().axis_a, GetParam().axis_b, &t), &t);
    vx_vector3 out;
    const vx_vector3 corner{4, 1, 2};
    VxMatrix34ApplyP(&out, &corner, &t);
    ExpectNear(out, GetParam().max_corner);
    const vx_vector3 centre{2, 0, 2};
    VxMatrix34ApplyP(&out, &centre, &t);
    ExpectNear(out, {0, 0, 0});
    // This point is 3 units from the centre along z alone. Since z is scaled by 1, the distance
    // must still be 3 along whichever result axis z became.
    const vx_vector3 above{2, 0, 5};
    VxMatrix34ApplyP(&out, &above, &t);
    vx_vector3 a, b, axb;
    // The index into this table is the axis constant, so the order has to match the values of the
    // VX_FITMAP_ constants. The three result axes are a, b and their cross product.
    const vx_vector3 axes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    a = axes[GetParam().axis_a];
    b = axes[GetParam().axis_b];
    VxVector3Cross(&axb, &a, &b);
    ExpectNear(out, {3 * a.z, 3 * b.z, 3 * axb.z});
}

// In the second case a is -Y and b is +X. The corner lies (2, 1, 0) from the centre, (1, 1, 0)
// after scaling, which is -1 along a, 1 along b and 0 along their cross product.
INSTANTIATE_TEST_SUITE_P(Axes, FitMap,
                         ::testing::Values(FitCase{VX_FITMAP_PLUS_X, VX_FITMAP_PLUS_Y, {1, 1, 0}},
                                           FitCase{VX_FITMAP_MINUS_Y, VX_FITMAP_PLUS_X, {-1, 1, 0}},
                                           FitCase{VX_FITMAP_PLUS_X, VX_FITMAP_MINUS_Z, {1, 0, 1}},
                                           FitCase{VX_FITMAP_PLUS_Z, VX_FITMAP_PLUS_X, {0, 1, 1}}),
                         [](const auto &info) {
                             return "axes" + std::to_string(info.param.axis_a) + std::to_string(info.param.axis_b);
                         });

TEST_F(ModelUpdate, FitThenPlanarMapSpansTheBox)
{
    vx_model *m = SmoothCube();
    for (int i = 0; i < 8; ++i) {
        m->vertices[i].p.x = m->vertices[i].p.x * 3 + 5;
        m->vertices[i].p.y *= 0.5f;
    }
    // The fit reads the model's bounds, so they have to be brought up to date after the vertices
    // move. The box now runs from 2 to 8 in x and from -0.5 to 0.5 in y.
    VxModelUpdate(m, VX_MODU_ALL);
    vx_matrix34 t;
    VxModelFitMap(m, VX_FITMAP_PLUS_X, VX_FITMAP_PLUS_Y, &t);
    VxModelApplyMap(m, VX_APPLYMAP_PLANE, &t);
    for (int i = 0; i < 8; ++i) {
        // The fit brings the box to -1 to 1 and the planar map turns that into 0 to 1, so the bits
        // of the vertex number give u and v directly: vertex 1, at x = 8, has u = 1.
        EXPECT_NEAR(m->vertices[i].map.x, i & 1 ? 1.0f : 0.0f, 1e-6);
        EXPECT_NEAR(m->vertices[i].map.y, i & 2 ? 1.0f : 0.0f, 1e-6);
    }
}

} // namespace
} // namespace quon::test
