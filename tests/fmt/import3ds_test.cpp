// 3D Studio import on files made chunk by chunk: the structure checks, the
// conversion of meshes, materials, lights and cameras, the actor tree and
// what each import option puts in the result.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fmt/scene_fixture.h"

namespace {

using quon::test::Chunk;
using quon::test::Colour24;
using quon::test::F32;
using quon::test::FailingAllocator;
using quon::test::Floats;
using quon::test::Material;
using quon::test::MaterialGroup;
using quon::test::Mesh;
using quon::test::ObjectNode;
using quon::test::Percent;
using quon::test::Scene;
using quon::test::SceneTest;
using quon::test::Str;
using quon::test::U16;
using quon::test::U32;

// The unit square in the plane z = 0, cut along the diagonal from vertex 0 to vertex 2. Valid
// indices are 0 to 3, so 4 is the first one beyond the list.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<uint16_t> kTwoFaces = {0, 1, 2, 0, 2, 3};

// The smallest valid mesh object, used as the base that other tests extend or damage. Its first
// child is the mesh chunk, which begins with the vertex list and, when mesh_more is empty, ends
// with the face list. CorruptFiles edits the chunks by those positions.
Chunk Square(const std::string &name = "box", std::vector<Chunk> mesh_more = {}, std::vector<Chunk> face_more = {})
{
    return Mesh(name, kSquare, kTwoFaces, std::move(mesh_more), std::move(face_more));
}

// A light object at (1, 2, 3). Its colour is not added here: callers must pass one in more, or the
// importer refuses the file.
Chunk Light(const std::string &name, std::vector<Chunk> more)
{
    return Chunk{0x4000, Str(name), {Chunk{0x4600, Floats({1, 2, 3}), std::move(more)}}};
}

// A camera at the origin whose target is (0, 10, 0), so it has to look along +y. The last two
// floats are the bank and the lens in millimetres.
Chunk Camera(const std::string &name, float lens, float bank = 0)
{
    return Chunk{0x4000, Str(name), {Chunk{0x4700, Floats({0, 0, 0, 0, 10, 0, bank, lens})}}};
}

// Looks at direct children without descending, passes over actors that have no name, and returns
// null when nothing matches.
vx_actor *Child(vx_actor *parent, const char *name)
{
    for (vx_actor *a = parent->children; a; a = a->next)
        if (a->identifier && std::strcmp(a->identifier, name) == 0)
            return a;
    return nullptr;
}

int CountChildren(vx_actor *parent)
{
    int n = 0;
    for (vx_actor *a = parent->children; a; a = a->next)
        ++n;
    return n;
}

// Searches the engine's global table of enabled lights by address. A null slot array counts as
// nothing enabled.
bool LightEnabled(vx_actor *a)
{
    for (int i = 0; i < v1db.enabled_lights.max; ++i)
        if (v1db.enabled_lights.slots && v1db.enabled_lights.slots[i] == a)
            return true;
    return false;
}

// n editor chunks one inside the other, the innermost holding a mesh: n + 4
// chunks deep with the top chunk and the mesh's own.
Chunk Nested(int n)
{
    Chunk c{0x3D3D, "", {Square()}};
    // The first editor chunk exists already, so n - 1 more are wrapped around it. The top chunk
    // adds one level and the square three: object, mesh and list. So 12 gives 16 levels and 13
    // gives 17.
    for (int i = 1; i < n; ++i)
        c = Chunk{0x3D3D, "", {c}};
    return Chunk{0x4D4D, "", {c}};
}

// One file the importer must refuse, with the reason that identifies it in test output.
struct Bad {
    const char *what;
    std::string bytes;
};

// Prints the reason, so a failing case is not shown as a dump of its bytes.
void PrintTo(const Bad &b, std::ostream *os)
{
    *os << b.what;
}

// Builds the refused files, mostly from valid pieces with one rule broken in each, so that a
// refusal points at that rule. Add a case as a description and the finished bytes.
std::vector<Bad> CorruptFiles()
{
    const Chunk node_a = ObjectNode("box", -1);
    Chunk no_pivot = node_a;
    // The second child of a node made by ObjectNode is its pivot.
    no_pivot.children.erase(no_pivot.children.begin() + 1);
    Chunk too_many = Square();
    // The count claims 100 vertices, which need 1200 bytes, while the chunk still holds the 48
    // bytes of four.
    too_many.children[0].children[0].data = U16(100) + Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // The square has vertices 0 to 3, so index 4 is one past the end.
    Chunk bad_index = Mesh("box", kSquare, {0, 1, 4});
    Chunk no_faces = Square();
    // The face list is the last child of the mesh chunk, so this leaves a mesh that has just its
    // vertices.
    no_faces.children[0].children.pop_back();
    Chunk zero_vertices = Square();
    // The count is all that is left in the chunk, so the zero agrees with the data and is refused
    // for its own sake.
    zero_vertices.children[0].children[0].data = U16(0);
    return {
        {"a vertex list outside a mesh", Scene({Chunk{0x4110, U16(1) + Floats({0, 0, 0})}}).Bytes()},
        {"a once-only chunk twice", Scene({Square("box", {Chunk{0x4110, U16(1) + Floats({0, 0, 0})}})}).Bytes()},
        {"17 chunks deep", Nested(13).Bytes()},
        {"a face naming a vertex beyond the list", Scene({bad_index}).Bytes()},
        {"a material group naming a face beyond the list",
         Scene({Material("m"), Square("box", {}, {MaterialGroup("m", {2})})}).Bytes()},
        {"a count claiming more than the chunk holds", Scene({too_many}).Bytes()},
        {"a zero vertex count", Scene({zero_vertices}).Bytes()},
        {"a mesh without faces", Scene({no_faces}).Bytes()},
        {"an object that is nothing", Scene({Chunk{0x4000, Str("empty")}}).Bytes()},
        {"an object name of 12 characters", Scene({Square("twelve_chars")}).Bytes()},
        {"two objects of one name", Scene({Square(), Square()}).Bytes()},
        {"two meshes in one object", Scene({Chunk{0x4000, Str("box"), {Square().children[0], Square().children[0]}}}).Bytes()},
        {"a material group before its material", Scene({Square("box", {}, {MaterialGroup("m", {0})}), Material("m")}).Bytes()},
        {"two materials of one name", Scene({Material("m"), Material("m")}).Bytes()},
        {"a material without a name", Scene({Chunk{0xAFFF, "", {Chunk{0xA100, U16(1)}}}}).Bytes()},
        {"a colour above 1", Scene({Material("m", 0, 0, 0, "", {Chunk{0xA010, "", {Chunk{0x0010, Floats({1.5f, 0, 0})}}}})}).Bytes()},
        {"two colours in one parent",
         Scene({Material("m", 0, 0, 0, "", {Chunk{0xA010, "", {Colour24(1, 2, 3), Colour24(1, 2, 3)}}})}).Bytes()},
        {"an ambient colour without its colour", Scene({Material("m", 0, 0, 0, "", {Chunk{0xA010, ""}})}).Bytes()},
        {"a percentage above 100", Scene({Material("m", 0, 0, 0, "", {Chunk{0xA040, "", {Percent(101)}}})}).Bytes()},
        {"a texture map without a file name", Scene({Material("m", 0, 0, 0, "", {Chunk{0xA200, "", {Percent(50)}}})}).Bytes()},
        {"a light without a colour", Scene({Light("lamp", {})}).Bytes()},
        {"a spotlight cone of 170 degrees",
         Scene({Light("lamp", {Colour24(255, 255, 255), Chunk{0x4610, Floats({0, 0, 0, 30, 170})}})}).Bytes()},
        {"a chunk that is never valid", Scene({Chunk{0x4000, Str("cam"), {Chunk{0x4710, ""}}}}).Bytes()},
        {"texture vertices that do not match the vertices",
         Scene({Square("box", {Chunk{0x4140, U16(1) + Floats({0, 0})}})}).Bytes()},
        {"a keyframer without its header", Chunk{0x4D4D, "", {Chunk{0x3D3D, "", {Square()}}, Chunk{0xB000, ""}}}.Bytes()},
        {"a node naming no object", Scene({Square()}, {ObjectNode("nothing", -1)}).Bytes()},
        {"a node whose parent comes after it", Scene({Square()}, {ObjectNode("box", 0)}).Bytes()},
        {"a node repeating an earlier one", Scene({Square()}, {node_a, node_a}).Bytes()},
        {"an object node without its pivot", Scene({Square()}, {no_pivot}).Bytes()},
        {"a mesh under a top chunk of id 0", Chunk{0x0000, "", {Square().children[0]}}.Bytes()},
        {"a vertex list in a top chunk that holds data", Chunk{0x4100, "", {Chunk{0x4110, U16(1) + Floats({0, 0, 0})}}}.Bytes()},
    };
}

// Models, materials and actors under the scene database.
int DatabaseObjects()
{
    int n = 0;
    // The callback is a plain function pointer and cannot capture, so the counter travels through
    // the argument. Lights, cameras and maps that lie directly under the database are not counted.
    VxResChildEnum(
        v1db.res,
        [](void *child, void *arg) -> vx_uint32 {
            vx_uint8 c = VxResClass(child);
            if (c == VX_RES_MODEL || c == VX_RES_MATERIAL || c == VX_RES_ACTOR)
                ++*static_cast<int *>(arg);
            return 0;
        },
        &n);
    return n;
}

class CorruptScene : public SceneTest, public ::testing::WithParamInterface<Bad> {
protected:
    // Taken while the fixture is being constructed, after the SceneTest base and before the test
    // body, so v1db.res must be usable by then. The difference after the import shows what the
    // import left behind.
    const int objects_before = DatabaseObjects();
};

TEST_P(CorruptScene, IsRefusedWithTheReportLine)
{
    EXPECT_EQ(Import(GetParam().bytes), nullptr);
    // The refusal must be the last line; lines about chunks read before the broken one may come
    // ahead of it.
    EXPECT_EQ(report.back(), "File 'c:\\scene.3ds' is corrupt\n") << ReportText();
    // A file that breaks a structure rule is readable as data, so it is reported as corrupt
    // without raising an engine failure.
    EXPECT_TRUE(diag.failures.empty());
    // Nothing half made is left behind in the scene database.
    EXPECT_EQ(DatabaseObjects(), objects_before);
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptScene, ::testing::ValuesIn(CorruptFiles()));

TEST_F(SceneTest, SixteenChunksDeepAreRead)
{
    // Twelve editor chunks make 16 levels, the deepest nesting accepted. The case with 13 in
    // CorruptFiles is the other side of the limit.
    vx_fmt_results *r = Import(Nested(12).Bytes());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nmodels, 1u);
    VxResFree(r);
}

// Broken headers stop the read with a failure, then the file is corrupt.
TEST_F(SceneTest, HeadersThatCannotBeReadFail)
{
    const std::string good = Scene({Material("m"), Square()}).Bytes();
    Chunk beyond = Scene({Square()});
    // The second child of the scene is the editor chunk, and its first child is the square.
    // Setting length replaces the true length in that chunk's header, so the chunk claims to reach
    // past its parent.
    beyond.children[1].children[0].length = 1000;
    Chunk tiny = Scene({Square()});
    // A chunk length includes its own header of 6 bytes, two for the id and four for the length,
    // so 5 cannot be true.
    tiny.children[1].children[0].length = 5;
    struct {
        const char *what;
        std::string bytes;
        const char *failure;
    } cases[] = {
        {"a length beyond the parent", beyond.Bytes(), "Could not read chunk header from file 'c:\\scene.3ds'"},
        {"a length below 6", tiny.Bytes(), "Could not read chunk header from file 'c:\\scene.3ds'"},
        {"a file cut inside a header", good.substr(0, 20), "Could not read chunk header from file 'c:\\scene.3ds'"},
        {"a file of 3 bytes", good.substr(0, 3), "Could not read first chunk header from file 'c:\\scene.3ds'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Failures and report lines pile up across imports, so both are cleared; otherwise an
        // earlier case could satisfy the checks of this one.
        diag.failures.clear();
        report.clear();
        EXPECT_EQ(Import(c.bytes), nullptr);
        EXPECT_TRUE(diag.Failed(c.failure));
        EXPECT_EQ(report.back(), "File 'c:\\scene.3ds' is corrupt\n");
    }
    // Cut inside the data of a chunk: the data cannot be read.
    for (size_t cut = 21; cut < good.size(); cut += 7) {
        // Steps of 7 bytes spread the cuts over headers and data alike. Which message appears
        // depends on where the cut falls, so the null result is the one thing checked.
        diag.failures.clear();
        EXPECT_EQ(Import(good.substr(0, cut)), nullptr) << cut;
    }

    diag.failures.clear();
    // A missing file fails when it is opened, before there is a chunk to judge, and gives a
    // message of its own.
    EXPECT_EQ(Vx3dsImport("c:\\nothing.3ds", VX_FMT_ALL, nullptr), nullptr);
    EXPECT_TRUE(diag.Failed("Could not open file 'c:\\nothing.3ds' for reading"));
}

// A body that is only passed over still has to be in the file: a file that
// ends inside its last chunk is shorter than its chunks say, as when a
// header is missing after it.
TEST_F(SceneTest, FileCutInsideItsLastSkippedChunkIsCorrupt)
{
    const Chunk unknown{0x7777, std::string(40, 'u')};
    const Chunk huge_unknown{0x7777, std::string(200000, 'u')}; // beyond one block of the reader
    const Chunk master_scale{0x0100, Floats({1})};
    Chunk keyframed = Scene({Square()}, {ObjectNode("box", -1)});
    // Covers an unknown chunk that is small, one too large for a single block, and a known id
    // whose content is passed over.
    for (const Chunk &last : {unknown, huge_unknown, master_scale}) {
        const std::string whole = Scene({Square(), last}).Bytes();
        // With 1 or 3 bytes gone the loss lies in the data of the last chunk, so its header is
        // still whole and its length no longer fits the file.
        for (size_t cut : {size_t{1}, size_t{3}}) {
            SCOPED_TRACE(std::to_string(last.id) + " " + std::to_string(last.data.size()) + " cut " + std::to_string(cut));
            report.clear();
            diag.failures.clear();
            EXPECT_EQ(Import(whole.substr(0, whole.size() - cut)), nullptr);
            EXPECT_TRUE(diag.Failed("Could not read chunk header from file 'c:\\scene.3ds'"));
            EXPECT_EQ(report.back(), "File 'c:\\scene.3ds' is corrupt\n") << ReportText();
        }
        // The same bytes without the cut must import without a failure, which shows that the
        // missing end caused the refusal above.
        diag.failures.clear();
        vx_fmt_results *r = Import(whole);
        ASSERT_NE(r, nullptr) << ReportText();
        EXPECT_TRUE(diag.failures.empty());
        VxResFree(r);
    }
    // The rotation and scale tracks of a node are passed over too.
    const std::string whole = keyframed.Bytes();
    // These 5 bytes come off the end of the keyframer part, so everything the meshes need is still
    // in the file, and it must be refused all the same.
    report.clear();
    diag.failures.clear();
    EXPECT_EQ(Import(whole.substr(0, whole.size() - 5)), nullptr);
    EXPECT_TRUE(diag.Failed("Could not read chunk header from file 'c:\\scene.3ds'"));
    EXPECT_EQ(report.back(), "File 'c:\\scene.3ds' is corrupt\n") << ReportText();
}

// Faces of materials with shading 0 are wires, the rest fill; each kind gets
// a model of its own with the vertices it uses, numbered in face order.
TEST_F(SceneTest, MeshSplitsIntoFillAndWireModels)
{
    // The fifth point, (9, 9, 9), is used by no face and must not reach either model.
    std::string points = U16(5) + Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 9, 9, 9});
    // Edge flag words: all visible, none, and AB only.
    std::string faces = U16(3) + U16(0) + U16(1) + U16(2) + U16(7) + U16(0) + U16(2) + U16(3) + U16(0) + U16(3) +
                        U16(2) + U16(1) + U16(4);
    // Chunk 0xA100 holds the shading; its value 0 makes this a wire material.
    Chunk wire = Material("lines", 10, 20, 30, "", {Chunk{0xA100, U16(0)}});
    // Written out by hand because the face list here needs its own edge flag words. The material
    // groups put faces 0 and 2 in "lines" and faces 1 and 0 in "solid", so face 0 is claimed
    // twice.
    Chunk mesh{0x4000,
               Str("box"),
               {Chunk{0x4100,
                      "",
                      {Chunk{0x4110, points},
                       Chunk{0x4120, faces,
                             {MaterialGroup("lines", {0, 2}), MaterialGroup("solid", {1, 0}),
                              Chunk{0x4150, U32(0x8) + U32(0x9) + U32(0x100000)}}}}}}};
    vx_fmt_results *r = Import(Scene({wire, Material("solid"), mesh}).Bytes());
    ASSERT_NE(r, nullptr) << ReportText();
    ASSERT_EQ(r->nmodels, 2u);
    // The filled model comes first in the result. Both take the mesh's name with a suffix, since
    // one mesh gives two models here.
    vx_model *fill = r->models[0], *lines = r->models[1];
    EXPECT_STREQ(fill->identifier, "box-fill");
    EXPECT_STREQ(lines->identifier, "box-wire");

    // Face 1 (0, 2, 3) alone is filled; face 0 is listed by both groups and
    // takes the first group's material.
    ASSERT_EQ(fill->nfaces, 1);
    // The filled face uses file vertices 0, 2 and 3, which become 0, 1 and 2. New vertex 1 is
    // therefore file vertex 2, at (1, 1, 0).
    ASSERT_EQ(fill->nvertices, 3);
    EXPECT_EQ(fill->faces[0].vertices[0], 0);
    EXPECT_EQ(fill->faces[0].vertices[1], 1);
    EXPECT_EQ(fill->faces[0].vertices[2], 2);
    EXPECT_EQ(fill->vertices[1].p.x, 1.0f);
    EXPECT_EQ(fill->vertices[1].p.y, 1.0f);
    // The flag word was 0, so no edge is shown and all three hide bits are set.
    EXPECT_EQ(fill->faces[0].flags, VX_FACEF_HIDE_EDGE_0 | VX_FACEF_HIDE_EDGE_1 | VX_FACEF_HIDE_EDGE_2);
    EXPECT_STREQ(fill->faces[0].material->identifier, "solid");

    ASSERT_EQ(lines->nfaces, 2);
    // Faces 0 and 2 use file vertices 0, 1, 2 and then 3, so the numbers stay as they were; face 2
    // starts at vertex 3, which lies at (0, 1, 0).
    ASSERT_EQ(lines->nvertices, 4); // the fifth vertex is used by no face
    EXPECT_EQ(lines->faces[0].flags, 0);
    // The flag word 4 shows AB alone, so edges 1 and 2 are hidden.
    EXPECT_EQ(lines->faces[1].flags, VX_FACEF_HIDE_EDGE_1 | VX_FACEF_HIDE_EDGE_2);
    EXPECT_EQ(lines->faces[1].vertices[0], 3);
    EXPECT_EQ(lines->vertices[3].p.y, 1.0f);
    EXPECT_STREQ(lines->faces[0].material->identifier, "lines");

    // Groups 3, 0 and 20 in the order the faces use them.
    EXPECT_EQ(lines->faces[0].smoothing, 0x1);
    // Masks 0x8, 0x9 and 0x100000 name groups 3, then 0 and 3, then 20. Group 3 is met first and
    // becomes bit 0, group 0 becomes bit 1 and group 20 bit 2. Face 1 has groups 0 and 3, hence
    // 0x3.
    EXPECT_EQ(fill->faces[0].smoothing, 0x3);
    EXPECT_EQ(lines->faces[1].smoothing, 0x4);
    EXPECT_TRUE(Reported("  3 smoothing groups (sensible remapping)\n"));

    // The object's own actor holds no model when the mesh is split; it carries the two model
    // actors as children.
    vx_actor *box = Child(r->actors[0], "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, VX_ACTOR_NONE);
    vx_actor *a = Child(box, "box-fill"), *b = Child(box, "box-wire");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, VX_ACTOR_MODEL);
    EXPECT_EQ(a->model, fill);
    EXPECT_EQ(a->render_style, VX_RSTYLE_FACES);
    EXPECT_EQ(b->model, lines);
    EXPECT_EQ(b->render_style, VX_RSTYLE_EDGES);
    VxResFree(r);
}

TEST_F(SceneTest, AllWireFacesMakeOneModelDrawnAsEdges)
{
    Chunk wire = Material("lines", 10, 20, 30, "", {Chunk{0xA100, U16(0)}});
    vx_fmt_results *r = Import(Scene({wire, Square("box", {}, {MaterialGroup("lines", {0, 1})})}).Bytes());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nmodels, 1u);
    // With faces of one kind there is no split: the model keeps the plain name, and the object's
    // actor holds it directly.
    EXPECT_STREQ(r->models[0]->identifier, "box");
    vx_actor *box = Child(r->actors[0], "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, VX_ACTOR_MODEL);
    EXPECT_EQ(box->render_style, VX_RSTYLE_EDGES);
    EXPECT_EQ(box->model, r->models[0]);
    VxResFree(r);
}

TEST_F(SceneTest, SmoothingGroupsBeyondSixteenAreFolded)
{
    std::vector<float> xyz;
    std::vector<uint16_t> faces;
    std::string masks;
    // Seventeen separate triangles, each in a smoothing group of its own: triangle i has just bit
    // i set.
    for (int i = 0; i < 17; ++i) {
        xyz.insert(xyz.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
        faces.insert(faces.end(), {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
        masks += U32(1u << i);
    }
    vx_fmt_results *r = Import(Scene({Mesh("many", xyz, faces, {}, {Chunk{0x4150, masks}})}).Bytes());
    ASSERT_NE(r, nullptr);
    // The 16 bits of the result cannot give 17 groups one bit each, so the report calls the
    // remapping arbitrary. Up to 16 groups it says sensible.
    EXPECT_TRUE(Reported("  17 smoothing groups (arbitrary remapping)\n"));
    const vx_face *f = r->models[0]->faces;
    EXPECT_EQ(f[0].smoothing, 0x1);
    EXPECT_EQ(f[16].smoothing, 0x1); // group 16 folds onto group 0
    // Groups appear in order 0, 1, 2 and so on, so group 5 gets bit 5, which is 0x20.
    EXPECT_EQ(f[5].smoothing, 0x20);
    VxResFree(r);

    // Group 31 alone is numbered from the start again and lands on bit 0. The report line also
    // uses the singular for a count of one.
    r = Import(Scene({Square("one", {}, {Chunk{0x4150, U32(0x80000000) + U32(0x80000000)}})}).Bytes());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Reported("  1 smoothing group (sensible remapping)\n"));
    EXPECT_EQ(r->models[0]->faces[1].smoothing, 0x1);
    VxResFree(r);
}

TEST_F(SceneTest, LightsBecomeLightActors)
{
    Chunk spot = Light("spot", {Chunk{0x0010, Floats({1, 0.5f, 0})}, Chunk{0x4610, Floats({1, 2, 13, 30, 45})},
                                Chunk{0x4620, ""}});
    Chunk point = Light("bulb", {Colour24(255, 255, 255)});
    // Chunk 0x4610 gives the spotlight its target (1, 2, 13) and its cone of 30 and 45 degrees;
    // 0x4620 turns it off.
    vx_fmt_results *r = Import(Scene({spot, point}).Bytes());
    ASSERT_NE(r, nullptr) << ReportText();
    ASSERT_EQ(r->nlights, 2u);

    vx_actor *s = Child(r->actors[0], "spot");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, VX_ACTOR_LIGHT);
    auto *light = static_cast<vx_light *>(s->type_data);
    EXPECT_STREQ(light->identifier, "spot");
    EXPECT_EQ(light->type, VX_LIGHT_SPOT);
    // The colour is given in floats: 0.5 * 255 = 127.5 is cut to 127, which is 0x7F.
    EXPECT_EQ(light->colour, 0xFF7F00u);
    // Angles count 65536 to a full turn: 30 degrees is 5461.33, cut to 5461, and 45 degrees is
    // 8192.
    EXPECT_EQ(light->cone_inner, 5461);
    EXPECT_EQ(light->cone_outer, 8192);
    EXPECT_FALSE(LightEnabled(s));
    // Placed at its position, turned towards its target (straight up +z).
    EXPECT_FLOAT_EQ(s->t.t.mat.m[3][0], 1.0f);
    // Row 3 of the matrix is the translation.
    EXPECT_FLOAT_EQ(s->t.t.mat.m[3][2], 3.0f);
    // A light shines along its own -z. The target lies 10 above the light, so that direction must
    // turn into +z.
    vx_vector3 ahead{0, 0, -1}, d;
    vx_matrix34 m = s->t.t.mat;
    VxMatrix34ApplyV(&d, &ahead, &m);
    EXPECT_NEAR(d.z, 1.0f, 1e-3f);

    vx_actor *b = Child(r->actors[0], "bulb");
    ASSERT_NE(b, nullptr);
    auto *bulb = static_cast<vx_light *>(b->type_data);
    EXPECT_EQ(bulb->type, VX_LIGHT_POINT);
    EXPECT_EQ(bulb->colour, 0xFFFFFFu);
    EXPECT_TRUE(LightEnabled(b));
    // A point light has no target, so it is placed at its position without a turn.
    EXPECT_EQ(b->t.t.mat.m[3][1], 2.0f);
    EXPECT_EQ(b->t.t.mat.m[0][0], 1.0f);

    for (const char *line : {"Light: 'spot'\n", "  position: (1.000000 2.000000 3.000000)\n",
                             "  spotlight target: (1.000000 2.000000 13.000000)\n",
                             "  cone angles: 30.000000 degrees -> 45.000000 degrees\n", "  light is turned off\n"})
        EXPECT_TRUE(Reported(line)) << line;
    VxResFree(r);
}

// The engine's table of enabled lights holds 16: the importer fills what is
// left of it and leaves the other lights off, without a failure.
TEST_F(SceneTest, LightsBeyondTheEnabledTableStayOff)
{
    // This light takes one of the 16 places before the import, which leaves 15 for the file's 17
    // lights.
    vx_actor *before = VxActorAllocate(VX_ACTOR_LIGHT, nullptr);
    ASSERT_NE(before, nullptr);
    VxLightEnable(before);
    std::vector<Chunk> lights;
    for (int i = 0; i < 17; ++i)
        lights.push_back(Light("lamp" + std::to_string(i), {Colour24(255, 255, 255)}));
    vx_fmt_results *r = Import(Scene(lights).Bytes());
    ASSERT_NE(r, nullptr) << ReportText();
    EXPECT_TRUE(diag.failures.empty());
    ASSERT_EQ(r->nlights, 17u);
    // The tree holds the last in the file first.
    int on = 0;
    for (int i = 0; i < 17; ++i)
        on += LightEnabled(Child(r->actors[0], ("lamp" + std::to_string(i)).c_str()));
    // The places go to the lights in tree order, last in the file first: lamp16 down to lamp2 get
    // the 15 places, and lamp1 and lamp0 stay off.
    EXPECT_EQ(on, 15);
    EXPECT_FALSE(LightEnabled(Child(r->actors[0], "lamp1")));
    EXPECT_TRUE(LightEnabled(Child(r->actors[0], "lamp2")));
    EXPECT_EQ(v1db.enabled_lights.enabled, 16);

    // Enabling one more is still the engine's failure.
    VxLightEnable(Child(r->actors[0], "lamp0"));
    EXPECT_TRUE(diag.Failed("too many enabled lights"));
    // This light was made and enabled by the test, not by the import, so freeing r does not cover
    // it.
    VxLightDisable(before);
    VxActorFree(before);
    VxResFree(r);
}

// The engine's objects get the file's names with '_' for every byte that a
// material script or a text data file could not carry; what the file refers
// to by name is still found by its own spelling.
TEST_F(SceneTest, NamesOfEveryKindLoseTheBytesTheFilesCannotCarry)
{
    // Holds two quotes, a carriage return and a line feed, so four bytes have to change.
    const std::string material = "say \"hi\"\r\n";
    const std::vector<Chunk> editor = {
        Material(material, 1, 2, 3, "a\"b.TGA"), Square("bo\"x", {}, {MaterialGroup(material, {0, 1})}),
        Light("la\nmp", {Colour24(1, 1, 1)}), Camera("ca\tm\x7f", 50),
        // Two names that differ only in such bytes are still two objects.
        Square("w\x01"), Square("w\x02")};
    vx_fmt_results *r = Import(Scene(editor).Bytes(), VX_FMT_ALL, quon::test::Settings(VX_3DS_FLAT_HIERARCHY));
    ASSERT_NE(r, nullptr) << ReportText();
    ASSERT_EQ(r->nmaterials, 1u);
    EXPECT_STREQ(r->materials[0]->identifier, "say _hi___");
    // The map name loses its extension as well as the quote.
    ASSERT_NE(r->materials[0]->colour_map, nullptr);
    EXPECT_STREQ(r->materials[0]->colour_map->identifier, "a_b");
    vx_actor *box = Child(r->actors[0], "bo_x");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->model, nullptr);
    EXPECT_STREQ(box->model->identifier, "bo_x");
    // The material group names the material by its raw spelling. The link must be made with that
    // spelling, since the engine's name already has the '_' in it.
    EXPECT_EQ(box->model->faces[1].material, r->materials[0]);
    ASSERT_EQ(r->nlights, 1u);
    EXPECT_STREQ(r->lights[0]->identifier, "la_mp");
    EXPECT_NE(Child(r->actors[0], "la_mp"), nullptr);
    ASSERT_EQ(r->ncameras, 1u);
    EXPECT_STREQ(r->cameras[0]->identifier, "ca_m_");
    EXPECT_NE(Child(r->actors[0], "ca_m_"), nullptr);
    // These are the box and the two objects whose names both became "w_": they were compared by
    // their own bytes and so are not refused as repeated.
    EXPECT_EQ(r->nmodels, 3u);
    // Three meshes, one light and one camera, all directly under the root in the flat tree.
    EXPECT_EQ(CountChildren(r->actors[0]), 5);
    for (const char *line : {"Material: 'say _hi___'\n", "  texture:  'a_b'\n", "Triangle mesh: 'bo_x'\n",
                             "Light: 'la_mp'\n", "Camera: 'ca_m_'\n"})
        EXPECT_TRUE(Reported(line)) << line;
    VxResFree(r);

    // Keyframer nodes find their object by its own name; the instance name
    // is part of the actor's.
    r = Import(Scene({Square("bo\"x")}, {ObjectNode("bo\"x", -1, "in\"st")}).Bytes());
    ASSERT_NE(r, nullptr) << ReportText();
    // The actor's name is the object's name, a dot and the instance name, each with its quote
    // replaced.
    EXPECT_NE(Child(r->actors[0], "bo_x.in_st"), nullptr);
    VxResFree(r);
}

// Every byte a name can hold, in a material's and in a camera's name: the
// names the importer gives are written to a material script and a text
// actor file and read back unchanged.
TEST_F(SceneTest, SanitisedNamesReadBackFromScriptsAndTextFiles)
{
    std::vector<Chunk> editor;
    std::map<std::string, std::string> want; // the engine's name by its number
    // Byte 0 is left out because it ends a name in the file.
    for (int b = 1; b < 256; ++b) {
        char number[4];
        std::snprintf(number, sizeof number, "%03d", b);
        const bool replaced = b < 0x20 || b == '"' || b == 0x7F;
        // The number keeps names apart after the replacement: byte 34, the quote, gives "034_x"
        // and byte 65 gives "065Ax".
        want[number] = number + std::string(1, replaced ? '_' : static_cast<char>(b)) + "x";
        editor.push_back(Material(std::string("m") + number + static_cast<char>(b) + "x"));
        editor.push_back(Camera(std::string("c") + number + static_cast<char>(b) + "x", 50));
    }
    vx_fmt_results *r = Import(Scene(editor).Bytes(), VX_FMT_ALL, quon::test::Settings(VX_3DS_FLAT_HIERARCHY));
    ASSERT_NE(r, nullptr) << ReportText();
    ASSERT_EQ(r->nmaterials, 255u);
    ASSERT_EQ(r->ncameras, 255u);

    // Collects names into a map keyed by their three digits, which makes the comparison
    // independent of order. A fitting name has 6 characters: the kind letter, three digits, the
    // byte and "x". Others are passed over, and the missing entry then shows up as a difference
    // from want.
    auto names = [](auto items, vx_uint32 n, char kind) {
        std::map<std::string, std::string> by_number;
        for (vx_uint32 i = 0; i < n; ++i) {
            const std::string name = items[i]->identifier ? items[i]->identifier : "";
            if (name.size() == 6 && name[0] == kind)
                by_number[name.substr(1, 3)] = name.substr(1);
        }
        return by_number;
    };
    EXPECT_EQ(names(r->materials, r->nmaterials, 'm'), want);
    EXPECT_EQ(names(r->cameras, r->ncameras, 'c'), want);

    // Both calls return how many materials they handled, so a name that broke the script would
    // lower the count even before the names are compared.
    ASSERT_EQ(VxMaterialScriptSaveMany("c:\\names.scp", r->materials, 255), 255u);
    std::vector<vx_material *> read(255);
    ASSERT_EQ(VxMaterialScriptLoadMany("c:\\names.scp", read.data(), 255), 255u);
    EXPECT_EQ(names(read.data(), 255, 'm'), want);
    EXPECT_TRUE(diag.failures.empty());

    // The write mode is global, so text mode is set just around the save and binary is put back
    // right after it.
    VxWriteModeSet(VX_FS_MODE_TEXT);
    ASSERT_EQ(VxActorSaveMany("c:\\names.txt", r->actors, 1), 1u);
    VxWriteModeSet(VX_FS_MODE_BINARY);
    vx_actor *level = VxActorLoad("c:\\names.txt");
    ASSERT_NE(level, nullptr);
    std::vector<vx_actor *> actors;
    // The cameras were saved under the single root of the flat tree, so they come back as its
    // direct children.
    for (vx_actor *a = level->children; a; a = a->next)
        actors.push_back(a);
    EXPECT_EQ(names(actors.data(), static_cast<vx_uint32>(actors.size()), 'c'), want);
    EXPECT_TRUE(diag.failures.empty());
    // The loaded copies do not belong to the import result, so they are freed one by one before r.
    VxActorFree(level);
    for (vx_material *m : read)
        VxMaterialFree(m);
    VxResFree(r);
}

TEST_F(SceneTest, CamerasLookAtTheirTargets)
{
    // A lens of 21.2237... mm sees a quarter turn.
    vx_3ds_settings settings = quon::test::Settings(VX_3DS_SET_HITHER, VX_3DS_SET_YON, 0.5f, 300.0f);
    vx_fmt_results *r = Import(Scene({Camera("cam", 21.22374153137207f)}).Bytes(), VX_FMT_ALL, settings);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->ncameras, 1u);
    vx_camera *c = r->cameras[0];
    EXPECT_STREQ(c->identifier, "cam");
    EXPECT_EQ(c->type, VX_CAMERA_PERSPECTIVE);
    // A quarter turn is 65536 / 4 = 16384, the same 90 degrees that the report gives for this
    // lens.
    EXPECT_EQ(c->field_of_view, 16384);
    EXPECT_FLOAT_EQ(c->aspect, 1.6f);
    EXPECT_FLOAT_EQ(c->hither_z, 0.5f);
    EXPECT_FLOAT_EQ(c->yon_z, 300.0f);
    EXPECT_TRUE(Reported("Focal length:  21.2 mm Angle:  90.0 degrees\n"));
    EXPECT_TRUE(Reported("  target: (0.000000 10.000000 0.000000)\n"));

    vx_actor *a = Child(r->actors[0], "cam");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, VX_ACTOR_CAMERA);
    // The actor and the result share one camera object; it is not copied.
    EXPECT_EQ(a->type_data, c);
    // The camera looks down its own -z, which must point at the target.
    vx_vector3 ahead{0, 0, -1}, d;
    VxMatrix34ApplyV(&d, &ahead, &a->t.t.mat);
    // The camera sits at the origin and its target lies on +y, so the turned direction must be
    // close to (0, 1, 0).
    EXPECT_NEAR(d.y, 1.0f, 1e-3f);
    VxResFree(r);

    // Without the settings' flags the camera keeps the actor's defaults.
    r = Import(Scene({Camera("cam", 50.0f)}).Bytes());
    ASSERT_NE(r, nullptr);
    // No clip distances were passed here, so these are the values the camera has before the
    // settings touch it.
    EXPECT_FLOAT_EQ(r->cameras[0]->hither_z, 1.0f);
    EXPECT_FLOAT_EQ(r->cameras[0]->yon_z, 10.0f);
    VxResFree(r);
}

TEST_F(SceneTest, MaterialsTakeColoursShadingAndMaps)
{
    Chunk shiny = Material("shiny", 255, 0, 0, "BRICK.TGA",
                           {Chunk{0xA010, "", {Colour24(255, 255, 255)}}, Chunk{0xA030, "", {Colour24(0, 255, 0)}},
                            Chunk{0xA040, "", {Percent(50)}}, Chunk{0xA100, U16(3)}, Chunk{0xA081, ""},
                            Chunk{0xA082, ""},
                            // A weaker reflection map does not replace the texture.
                            Chunk{0xA220, "", {Percent(40), Chunk{0xA300, Str("SKY.TGA")}}}});
    // This material has a reflection map and no texture map, so the reflection map takes the
    // texture's place and sets the environment flag.
    Chunk mirror = Material("mirror", 255, 255, 255, "",
                            {Chunk{0xA220, "", {Chunk{0x0031, F32(0.5f)}, Chunk{0xA300, Str("SKY")}}}});
    vx_3ds_settings settings = quon::test::Settings(VX_3DS_APPLY_PERSPECTIVE);
    vx_fmt_results *r = Import(Scene({shiny, mirror, Material("plain", 0, 0, 255)}).Bytes(), VX_FMT_ALL, settings);
    ASSERT_NE(r, nullptr) << ReportText();
    ASSERT_EQ(r->nmaterials, 3u);
    // Materials come out in the reverse of their order in the file: shiny, mirror, plain becomes
    // plain, mirror, shiny.
    vx_material *plain = r->materials[0], *m = r->materials[1], *s = r->materials[2];
    EXPECT_STREQ(plain->identifier, "plain");
    EXPECT_EQ(plain->flags, VX_MATF_LIGHT | VX_MATF_PERSPECTIVE);
    // A material without a texture starts at index 0 with range 63; one with a texture, as below,
    // gets 64 and 31.
    EXPECT_EQ(plain->index_base, 0);
    EXPECT_EQ(plain->index_range, 63);
    EXPECT_EQ(plain->colour_map, nullptr);
    // The factors are weighted sums of the colour: red counts 0.3, green 0.6 and blue 0.1. Pure
    // blue therefore gives 0.1 here.
    EXPECT_FLOAT_EQ(plain->kd, 0.1f);
    EXPECT_FLOAT_EQ(plain->ka, 0.0f);

    EXPECT_STREQ(s->identifier, "shiny");
    EXPECT_EQ(s->colour, 0xFF0000u);
    // By the same weights the white ambient colour gives 1, the red diffuse colour 0.3 and the
    // green specular colour 0.6.
    EXPECT_FLOAT_EQ(s->ka, 1.0f);
    EXPECT_FLOAT_EQ(s->kd, 0.3f);
    EXPECT_FLOAT_EQ(s->ks, 0.6f);
    EXPECT_FLOAT_EQ(s->power, 50.5f);
    // Shading 3 brings the smooth flag, and chunks 0xA081 and 0xA082 bring the two-sided and decal
    // flags. The perspective flag comes from the import settings, so the plain material has it
    // too.
    EXPECT_EQ(s->flags, VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_PERSPECTIVE | VX_MATF_TWO_SIDED | VX_MATF_DECAL);
    ASSERT_NE(s->colour_map, nullptr);
    EXPECT_STREQ(s->colour_map->identifier, "BRICK");
    ASSERT_NE(s->index_shade, nullptr);
    EXPECT_STREQ(s->index_shade->identifier, "shade");
    EXPECT_EQ(s->index_base, 64);
    EXPECT_EQ(s->index_range, 31);

    // Masked before comparing, so that the other flags of the material do not matter.
    EXPECT_EQ(m->flags & VX_MATF_ENVIRONMENT_I, VX_MATF_ENVIRONMENT_I);
    EXPECT_STREQ(m->colour_map->identifier, "SKY");
    EXPECT_EQ(m->index_shade, s->index_shade); // maps are shared by name

    // BRICK, SKY and the shade table. Both SKY spellings and both uses of the shade table resolve
    // to one map each.
    ASSERT_EQ(r->nmaps, 3u);
    for (vx_uint32 i = 0; i < r->nmaps; ++i) {
        EXPECT_EQ(r->maps[i]->type, VX_PMT_INDEX_8);
        // Each map carries its name on an image just one pixel wide.
        EXPECT_EQ(r->maps[i]->width, 1);
    }
    for (const char *line : {"Material: 'shiny'\n", "  colour:   255   0   0\n", "  ka kd ks: 1.000000 0.300000 0.600000\n",
                             "  index_base:      64\n", "  index_range:     31\n", "  texture:  'BRICK'\n",
                             "  shade:    'shade'\n"})
        EXPECT_TRUE(Reported(line)) << line;
    VxResFree(r);
}

// Each option puts its array in the result; what is left out is not left
// pointing at freed objects.
TEST_F(SceneTest, OptionsChooseWhatTheResultHolds)
{
    const std::string bytes =
        Scene({Material("tex", 1, 2, 3, "WALL.TGA"), Square("box", {}, {MaterialGroup("tex", {0, 1})}),
               Light("lamp", {Colour24(1, 2, 3)}), Camera("cam", 50)})
            .Bytes();

    // Lights and cameras hang on actors in the tree, and the tree is not wanted here, so they have
    // to outlive it.
    vx_fmt_results *r = Import(bytes, VX_FMT_LIGHTS | VX_FMT_CAMERAS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nactors, 0u);
    EXPECT_EQ(r->actors, nullptr);
    // The counts are unsigned, so one sum of 0 checks three counts at once.
    EXPECT_EQ(r->nmodels + r->nmaterials + r->nmaps, 0u);
    ASSERT_EQ(r->nlights, 1u);
    ASSERT_EQ(r->ncameras, 1u);
    EXPECT_STREQ(r->lights[0]->identifier, "lamp"); // moved out of the freed tree
    EXPECT_EQ(r->lights[0]->colour, 0x010203u);
    EXPECT_STREQ(r->cameras[0]->identifier, "cam");
    // The light must belong to the result now, so that freeing r frees it too.
    EXPECT_TRUE(VxResIsChild(r, r->lights[0]));
    VxResFree(r);

    r = Import(bytes, VX_FMT_ACTORS | VX_FMT_MATERIALS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nmodels, 0u);
    // The actor stays in the tree although its model was left out, and its pointer to the model is
    // cleared.
    EXPECT_EQ(Child(r->actors[0], "box")->model, nullptr);
    // The maps were not asked for either, so both links from the material to a map must be null.
    EXPECT_EQ(r->materials[0]->colour_map, nullptr);
    EXPECT_EQ(r->materials[0]->index_shade, nullptr);
    VxResFree(r);

    r = Import(bytes, VX_FMT_MODELS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nactors + r->nlights + r->ncameras, 0u);
    ASSERT_EQ(r->nmodels, 1u);
    // The materials were left out, so the faces must not keep pointing at them.
    EXPECT_EQ(r->models[0]->faces[0].material, nullptr);
    VxResFree(r);

    r = Import(bytes, VX_FMT_ALL);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nactors, 1u);
    EXPECT_EQ(r->nmodels, 1u);
    EXPECT_EQ(r->nmaterials, 1u);
    // WALL and the shade table that a textured material needs.
    EXPECT_EQ(r->nmaps, 2u);
    EXPECT_EQ(r->models[0]->faces[0].material, r->materials[0]);
    EXPECT_EQ(Child(r->actors[0], "box")->model, r->models[0]);
    EXPECT_EQ(CountChildren(r->actors[0]), 3);
    VxResFree(r);
}

// Meshes laid out for a hierarchy: each object's mesh matrix places it.
std::vector<Chunk> HierarchyObjects()
{
    // Three rows of an identity matrix followed by the origin of the mesh, so the axes stay
    // parallel to the world's and just the place changes.
    auto axes = [](float x, float y, float z) { return Chunk{0x4160, Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z})}; };
    return {Square("arm", {axes(1, 0, 0)}), Square("hand", {axes(1, 2, 0)})};
}

TEST_F(SceneTest, KeyframerNodesBuildTheTree)
{
    // This name stands for a node without an object, so the actor takes its name from the instance
    // name "group".
    Chunk dummy = ObjectNode("$$$DUMMY", -1, "group");
    // A parent is given by its place among the node chunks, and 0xB004 counts there although it
    // makes no actor: the dummy is 0, 0xB004 is 1, the arm is 2. So parent 2 puts the hand under
    // the arm.
    const std::string bytes =
        Scene(HierarchyObjects(),
              {dummy, Chunk{0xB004, ""}, ObjectNode("arm", 0, "", 0.5f, 0, 0), ObjectNode("hand", 2, "left")})
            .Bytes();
    vx_fmt_results *r = Import(bytes, VX_FMT_ALL, quon::test::Settings(VX_3DS_MESH_AXES | VX_3DS_APPLY_PIVOTS));
    ASSERT_NE(r, nullptr) << ReportText();
    vx_actor *root = r->actors[0];
    ASSERT_EQ(CountChildren(root), 1);
    vx_actor *group = Child(root, "group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, VX_ACTOR_NONE);
    vx_actor *arm = Child(group, "arm");
    ASSERT_NE(arm, nullptr);
    vx_actor *hand = Child(arm, "hand.left");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->depth, 3);

    // The arm sits at its mesh matrix, moved by its pivot, under a dummy that
    // does not move; the hand sits relative to the arm.
    EXPECT_FLOAT_EQ(arm->t.t.mat.m[3][0], 1.5f);
    // The hand is at x = 1 in the world and the arm at 1 + 0.5 = 1.5, which leaves -0.5 relative
    // to the arm. In y it is 2 - 0 = 2.
    EXPECT_FLOAT_EQ(hand->t.t.mat.m[3][0], -0.5f);
    EXPECT_FLOAT_EQ(hand->t.t.mat.m[3][1], 2.0f);
    // Vertices are in the mesh's own axes, less the pivot.
    EXPECT_FLOAT_EQ(arm->model->vertices[1].p.x, -0.5f);
    // Vertex 1 of the square is (1, 0, 0). Less the hand's origin (1, 2, 0) it is (0, -2, 0). The
    // arm's also loses the pivot: 1 - 1 - 0.5 = -0.5.
    EXPECT_FLOAT_EQ(hand->model->vertices[1].p.x, 0.0f);
    EXPECT_FLOAT_EQ(hand->model->vertices[1].p.y, -2.0f);

    // The tree is listed with the depth first and one bar for each level, so the hand at depth 3
    // has three bars.
    EXPECT_TRUE(Reported("   0  VX_ACTOR_NONE\n"));
    EXPECT_TRUE(Reported("   1  |   VX_ACTOR_NONE: 'group'\n"));
    EXPECT_TRUE(Reported("   3  |   |   |   VX_ACTOR_MODEL: 'hand.left'\n"));
    VxResFree(r);

    // A flat tree ignores the nodes.
    r = Import(bytes, VX_FMT_ALL, quon::test::Settings(VX_3DS_FLAT_HIERARCHY));
    ASSERT_NE(r, nullptr);
    // The dummy is gone and both meshes sit under the root; the hand also loses the suffix that
    // came from its node.
    EXPECT_EQ(CountChildren(r->actors[0]), 2);
    EXPECT_NE(Child(r->actors[0], "hand"), nullptr);
    VxResFree(r);
}

TEST_F(SceneTest, SettingsConvertAxesAndScale)
{
    vx_3ds_settings settings = quon::test::Settings(VX_3DS_CONVERT_AXES, VX_3DS_SCALE, 0, 0, 2.0f);
    vx_fmt_results *r =
        Import(Scene({Mesh("tri", {1, 2, 3, 0, 0, 0, 0, 1, 0}, {0, 1, 2}), Light("lamp", {Colour24(1, 1, 1)})})
                   .Bytes(),
               VX_FMT_ALL, settings);
    ASSERT_NE(r, nullptr);
    const vx_vector3 &p = r->models[0]->vertices[0].p;
    // The conversion maps (x, y, z) to (x, z, -y), and the scale doubles it: (1, 2, 3) becomes (2,
    // 6, -4).
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
    EXPECT_FLOAT_EQ(p.z, -4.0f);
    vx_actor *lamp = Child(r->actors[0], "lamp");
    // The light stands at (1, 2, 3) as well, so positions of actors must go through the same
    // conversion as vertices.
    EXPECT_FLOAT_EQ(lamp->t.t.mat.m[3][1], 6.0f);
    EXPECT_FLOAT_EQ(lamp->t.t.mat.m[3][2], -4.0f);
    VxResFree(r);
}

TEST_F(SceneTest, SingularMeshMatrixBecomesIdentity)
{
    // All three axes are zero, so the matrix has no inverse with which to bring the vertices into
    // the mesh's own axes.
    Chunk flat{0x4160, Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5})};
    vx_fmt_results *r = Import(Scene({Square("box", {flat})}).Bytes(), VX_FMT_ALL, quon::test::Settings(VX_3DS_MESH_AXES));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Reported("  Singluar matrix found, using identity instead\n"));
    // The identity replaces the whole matrix: the origin (5, 5, 5) is dropped as well, and the
    // vertices keep their values from the file.
    EXPECT_EQ(Child(r->actors[0], "box")->t.t.mat.m[3][0], 0.0f);
    EXPECT_EQ(r->models[0]->vertices[1].p.x, 1.0f);
    VxResFree(r);
}

// The whole report of a small scene, line by line.
TEST_F(SceneTest, ReportsWhatItReads)
{
    vx_fmt_results *r = Import(Scene({Chunk{0x3D3E, U32(2)}, Material("red", 255, 0, 0),
                                      Square("box", {}, {MaterialGroup("red", {0, 1}), Chunk{0x4150, U32(1) + U32(1)}})})
                                   .Bytes());
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> expected = {
        "File version 3.0\n",
        "Mesh version 2.0\n",
        "Material: 'red'\n",
        "  colour:   255   0   0\n",
        "  ka kd ks: 0.000000 0.300000 0.000000\n",
        "  index_base:       0\n",
        "  index_range:     63\n",
        "Triangle mesh: 'box'\n",
        "  4 vertices\n",
        // Counts are reported as their chunks end: the smoothing groups lie
        // inside the face list.
        "  1 smoothing group (sensible remapping)\n",
        "  2 faces\n",
        "   0  VX_ACTOR_NONE\n",
        "   1  |   VX_ACTOR_MODEL: 'box'\n",
        "File 'c:\\scene.3ds' successfully parsed\n",
    };
    // Comparing the whole list also catches extra lines and a changed order, which single lookups
    // would miss.
    EXPECT_EQ(report, expected);
    VxResFree(r);

    report.clear();
    // The top chunk is built by hand so that the file can state its own version. Newer version
    // numbers are noted in the report and do not stop the import.
    r = Import(Chunk{0x4D4D, "", {Chunk{0x0002, U32(4)}, Chunk{0x3D3D, "", {Chunk{0x3D3E, U32(3)}, Square()}}}}.Bytes());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Reported("File version 4.0 (only able to read version 3.0 chunks)\n"));
    EXPECT_TRUE(Reported("Mesh version 3.0 (only able to read version 1.0 and 2.0 chunks)\n"));
    VxResFree(r);
}

// Running out of memory at any allocation leaves no dangling object: the
// import gives a result or null, and the scene database ends cleanly.
TEST_F(SceneTest, AllocationFailureAnywhereIsSafe)
{
    const std::string bytes = Scene({Material("tex", 1, 2, 3, "WALL.TGA"),
                                     Square("box", {}, {MaterialGroup("tex", {0})}), Light("lamp", {Colour24(1, 1, 1)})},
                                    {ObjectNode("box", -1)})
                                  .Bytes();
    // The file is written once, before the loop, so the failing allocator covers just the import
    // and the freeing of its result.
    root.Write("drive_c/scene.3ds", bytes);
    bool complete = false;
    // Each round makes a later allocation fail, so the failure moves step by step through the
    // import until a round finishes without meeting it.
    for (int n = 1; n < 200 && !complete; ++n) {
        FailingAllocator failing(n);
        vx_fmt_results *r = Vx3dsImport(scene_path, VX_FMT_ALL, nullptr);
        // Null is an accepted outcome for a failed allocation.
        if (r == nullptr)
            continue;
        // Fewer than n allocations means the failing one was not reached, so this result comes
        // from an undisturbed import.
        complete = failing.allocations() < n;
        // A result that survived a failed allocation may lack parts, but a model in it must still
        // have faces.
        for (vx_uint32 i = 0; i < r->nmodels; ++i)
            EXPECT_GT(r->models[i]->nfaces, 0);
        VxResFree(r);
    }
    // Without this check the loop could run to its limit with the import failing in every round
    // and still pass.
    EXPECT_TRUE(complete);
}

} // namespace
