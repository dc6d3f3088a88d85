// Model, material and actor files: round trips in both forms, the savers'
// chunks, the older chunk generations written byte by byte, and the load,
// save and count entry points.
#include <cstring>
#include <string>
#include <vector>

#include <vexa/v1dbfile.h>

#include "v1db/scene_file_fixture.h"

namespace quon::test {
namespace {

using SceneFile = SceneFileTest;

// Write modes that the round-trip tests loop over. VxWriteModeSet keeps its value after a loop
// ends, so code that follows such a loop and needs binary bytes has to set the mode back first.
const int kModes[] = {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT};

// Lines of the text form.
std::string Header(const std::string &name, int length)
{
    // Pads the name to 16 columns and adds one space, so the 15 letters of TRANSFORM_EULER are
    // followed by two spaces and then the length. resize would also cut a longer name. In the text
    // form the length counts the lines that follow: FACES with 3 faces has 19, one count line plus
    // 3 times 6 lines.
    std::string padded = name;
    padded.resize(16, ' ');
    return "*" + padded + " " + std::to_string(length) + "\n";
}

// Builds one member line: four spaces, the type in 10 columns, the value in 40, then the member's
// name after a hash sign. resize cuts as well as pads, so a value over 40 characters would lose
// its end.
std::string Member(const std::string &type, const std::string &value, const std::string &name)
{
    std::string t = type, v = value;
    t.resize(10, ' ');
    v.resize(40, ' ');
    return "    " + t + v + " # " + name + "\n";
}

// Saves two models to one file and loads them back into three slots, one more than the file holds,
// so the load has to stop at the end of the file and return 2. The stack depth of 0 afterwards
// shows that the loader has left nothing pending for the next call.
TEST_F(SceneFile, ModelsComeBackEqualInEachForm)
{
    RegisterMaterialsAndMaps();
    vx_model *models[2] = {SampleModel("mapped", true), SampleModel(nullptr, false)};
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        VxWriteModeSet(mode);
        ASSERT_EQ(VxModelSaveMany(Path("models").c_str(), models, 2), 2u);
        vx_model *got[3] = {};
        ASSERT_EQ(VxModelLoadMany(Path("models").c_str(), got, 3), 2u);
        ExpectSameModel(models[0], got[0]);
        ExpectSameModel(models[1], got[1]);
        EXPECT_EQ(DfStackDepth(), 0u);
        vx_uint16 count = 0;
        EXPECT_EQ(VxModelFileCount(Path("models").c_str(), &count), VXE_OK);
        EXPECT_EQ(count, 2);
    }
    // The macro evaluates the streamed text only when the expectation fails, so failures[0] is not
    // touched while the vector is empty. The same holds wherever this line is repeated.
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// Long arrays go to and from the binary form in batches of records: every
// record comes back in its place, however many batches they take.
TEST_F(SceneFile, LongArraysComeBackEqualInEachForm)
{
    RegisterMaterialsAndMaps();
    // The two counts go together: the last face, 4998, uses vertices 4998 to 5000, and 5000 is the
    // last index of 5001 vertices. Raising kFaces without kVertices would make faces point past
    // the array. Both counts also have to stay within the 16-bit indices.
    constexpr int kVertices = 5001, kFaces = 4999;
    vx_model *m = VxModelAllocate("long", kVertices, kFaces);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < kVertices; ++i) {
        // The coordinates are multiples of powers of two, which a float holds exactly, so the
        // values can be compared for equality after a trip through decimal text. They change with
        // i, so a record that lands in the wrong place shows up.
        m->vertices[i].p = {0.5f * i, -0.25f * i, static_cast<float>(i % 7)};
        m->vertices[i].map = {0.0625f * (i % 17), 0.125f * (i % 9)};
    }
    for (int i = 0; i < kFaces; ++i) {
        vx_face &f = m->faces[i];
        f.vertices[0] = static_cast<vx_uint16>(i);
        f.vertices[1] = static_cast<vx_uint16>(i + 1);
        f.vertices[2] = static_cast<vx_uint16>(i + 2);
        // One bit per face, moving through the 16 bits of the mask: face 17 gets 1 << 1, which is
        // 2. The cycles of 16, 3 and 2 for smoothing, flags and material differ, so neighbouring
        // faces differ too.
        f.smoothing = static_cast<vx_uint16>(1u << (i % 16));
        f.flags = static_cast<vx_uint8>(i % 3);
        f.material = i % 2 ? a : b;
    }
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        VxWriteModeSet(mode);
        ASSERT_EQ(VxModelSaveMany(Path("long").c_str(), &m, 1), 1u);
        vx_model *got = nullptr;
        ASSERT_EQ(VxModelLoadMany(Path("long").c_str(), &got, 1), 1u);
        ExpectSameModel(m, got);
    }
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// Checks the saved bytes themselves rather than a round trip, because a saver and a loader that
// changed in step would still agree with each other. The binary form is checked by chunk order and
// selected bytes, the text form by its opening lines and a few later pieces.
TEST_F(SceneFile, SavedModelChunksAndTheirOrder)
{
    RegisterMaterialsAndMaps();
    // No materials and no texture coordinates: no VERTEX_UV, no index.
    vx_model *plain = SampleModel("plain", false);
    for (int i = 0; i < plain->nfaces; ++i)
        plain->faces[i].material = nullptr;
    // The pivot is set to non-zero values so that its missing chunk cannot be put down to a
    // default that was skipped.
    plain->pivot = {1, 2, 3};
    ASSERT_EQ(VxModelSave(Path("plain").c_str(), plain), 1u);
    EXPECT_EQ(ChunkIds(Bytes("plain")),
              (std::vector<uint32_t>{DF_CHUNKID_FILE_INFO, DF_CHUNKID_MODEL, DF_CHUNKID_VERTICES, DF_CHUNKID_FACES,
                                     DF_CHUNKID_END}))
        << "the pivot is never written";
    // Numbers are big-endian: the chunk id 0x12, the length 8, then the file type 0xFACE and the
    // version 2. The explicit 16 is needed because a string built from the bare literal would end
    // at its first zero byte.
    EXPECT_EQ(Bytes("plain").substr(0, 16), std::string("\0\0\0\x12\0\0\0\x08\0\0\xFA\xCE\0\0\0\x02", 16));

    // Faces of A, B and none: two names, entries 1, 2 and 0.
    ASSERT_EQ(VxModelSave(Path("materials").c_str(), SampleModel("m", true)), 1u);
    std::string bytes = Bytes("materials");
    EXPECT_EQ(ChunkIds(bytes),
              (std::vector<uint32_t>{DF_CHUNKID_FILE_INFO, DF_CHUNKID_MODEL, DF_CHUNKID_VERTICES,
                                     DF_CHUNKID_VERTEX_UV, DF_CHUNKID_FACES, DF_CHUNKID_MATERIAL_INDEX,
                                     DF_CHUNKID_FACE_MATERIAL, DF_CHUNKID_END}));
    // The index starts with its count, 2, followed by the names, each ended by a zero byte.
    const std::string index = Bin().chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(2).str("A").str("B")).s;
    const std::string entries =
        Bin().chunk(DF_CHUNKID_FACE_MATERIAL, Bin().u32(3).u32(2).u16(1).u16(2).u16(0)).s;
    // Searching for the two chunks joined together also proves that they are adjacent and in this
    // order. The entries count from 1, so 1 is A, 2 is B and 0 leaves the face without a material.
    // Their block states 3 entries of 2 bytes each before the data.
    EXPECT_NE(bytes.find(index + entries), std::string::npos);

    // The same model as text, as a reader sees it.
    VxWriteModeSet(VX_FS_MODE_TEXT);
    ASSERT_EQ(VxModelSave(Path("plain.txt").c_str(), plain), 1u);
    const std::string text = Bytes("plain.txt");
    const std::string start = Header("FILE_INFO", 3) + "  struct    file_info\n" +
                              Member("enum_32", "FILE_TYPE_MODEL", "type") + Member("uint_32", "2", "version") +
                              Header("MODEL", 3) + "  struct    vx_model\n" + Member("uint_16", "19", "flags") +
                              Member("asciz", "\"plain\"", "identifier") + Header("VERTICES", 17) + " count 4\n" +
                              "  struct    vx_vertex\n" + Member("scalar", "0", "p.v[X]");
    // Compares a prefix, so a difference in padding, line order or line count in the first chunks
    // fails here. VERTICES has length 17: one count line plus 4 vertices of 4 lines each.
    EXPECT_EQ(text.substr(0, start.size()), start);
    // The last piece joins the final face's flags line to the END header, which shows that nothing
    // is written between them.
    for (const std::string &piece :
         {Member("scalar", "-2.25", "p.v[Y]"), Header("FACES", 19) + " count 3\n  struct    vx_face\n",
          Member("uint_8", "3", "flags") + Header("END", 0)})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

// The file stores material names, and the loader looks them up in the registry at each load. The
// same file is therefore loaded twice, before and after B is removed, and only the link to B
// changes.
TEST_F(SceneFile, FaceMaterialsFollowTheRegistryWhenLoaded)
{
    RegisterMaterialsAndMaps();
    ASSERT_EQ(VxModelSave(Path("m").c_str(), SampleModel("m", false)), 1u);
    vx_model *got = VxModelLoad(Path("m").c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->faces[0].material, a);
    EXPECT_EQ(got->faces[1].material, b);
    EXPECT_EQ(got->faces[2].material, nullptr);

    VxMaterialRemove(b);
    got = VxModelLoad(Path("m").c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->faces[0].material, a);
    EXPECT_EQ(got->faces[1].material, nullptr) << "B is not registered";
}

// One bad model makes the whole save fail: the intact second model is not written either, the
// result is 0 and no file appears. The message is split by line, with the last line reported as a
// failure and the earlier ones as warnings, so the two lists are compared separately.
TEST_F(SceneFile, AModelWithoutItsArraysIsRefused)
{
    RegisterMaterialsAndMaps();
    vx_model *stripped = SampleModel("stripped", false);
    stripped->vertices = nullptr;
    vx_model *models[2] = {stripped, SampleModel("whole", false)};
    EXPECT_EQ(VxModelSaveMany(Path("m").c_str(), models, 2), 0u);
    EXPECT_EQ(diag.warnings, (std::vector<std::string>{
                                 "Warning: stripped",
                                 "Warning: Model must have vertex and face information to save.",
                                 "Warning: This information may have neem stripped on addition to",
                                 "Warning: the registry. To prevent this, set the VX_MODF_UPDATEABLE",
                             }));
    EXPECT_EQ(diag.failures, std::vector<std::string>{"Failure: flag before adding the model to the registry."});
    EXPECT_EQ(Bytes("m"), "<missing>") << "a save that refuses a model writes nothing";
}

// Gives the members distinct values, so that two swapped in the record would be noticed, and saves
// a second material without a name to cover that case. The flags 0x123456 need more than 16 bits,
// which the older record tested further down does not have.
TEST_F(SceneFile, MaterialsComeBackEqualInEachForm)
{
    RegisterMaterialsAndMaps();
    vx_material *m = VxMaterialAllocate("shiny");
    m->colour = 0xFF8000;
    m->opacity = 200;
    m->ka = 0.25f;
    m->kd = 0.5f;
    m->ks = 0.75f;
    m->power = 20;
    m->flags = 0x123456;
    m->map_transform = {{{1, 0.5f}, {-0.5f, 2}, {0.125f, -8}}};
    m->index_base = 10;
    m->index_range = 31;
    m->fog_min = 1.5f;
    m->fog_max = 300;
    m->fog_colour = 0x102030;
    m->subdivide_tolerance = -7;
    m->colour_map = brick;
    m->index_shade = shade;
    m->index_fog = fog;
    vx_material *plain = VxMaterialAllocate(nullptr);
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        VxWriteModeSet(mode);
        vx_material *both[2] = {m, plain};
        ASSERT_EQ(VxMaterialSaveMany(Path("mat").c_str(), both, 2), 2u);
        vx_material *got[2] = {};
        ASSERT_EQ(VxMaterialLoadMany(Path("mat").c_str(), got, 2), 2u);
        ASSERT_NE(got[0], nullptr);
        EXPECT_STREQ(got[0]->identifier, "shiny");
        EXPECT_EQ(got[0]->colour, m->colour);
        EXPECT_EQ(got[0]->opacity, m->opacity);
        EXPECT_EQ(got[0]->ka, m->ka);
        EXPECT_EQ(got[0]->kd, m->kd);
        EXPECT_EQ(got[0]->ks, m->ks);
        EXPECT_EQ(got[0]->power, m->power);
        EXPECT_EQ(got[0]->flags, m->flags);
        // A byte comparison is stricter than == on floats, since it tells 0 from -0. The matrix
        // holds fractions that a float represents exactly, so its text form can give back the same
        // bits.
        EXPECT_EQ(std::memcmp(&got[0]->map_transform, &m->map_transform, sizeof m->map_transform), 0);
        EXPECT_EQ(got[0]->index_base, m->index_base);
        EXPECT_EQ(got[0]->index_range, m->index_range);
        EXPECT_EQ(got[0]->fog_min, m->fog_min);
        EXPECT_EQ(got[0]->fog_max, m->fog_max);
        EXPECT_EQ(got[0]->fog_colour, m->fog_colour);
        EXPECT_EQ(got[0]->subdivide_tolerance, m->subdivide_tolerance);
        EXPECT_EQ(got[0]->colour_map, brick);
        EXPECT_EQ(got[0]->index_shade, shade);
        EXPECT_EQ(got[0]->index_fog, fog);
        // Maps that were not set come back null. The chunk list below shows why: a reference chunk
        // is written for each map that is set, and for these two there is none.
        EXPECT_EQ(got[0]->index_blend, nullptr);
        EXPECT_EQ(got[0]->screendoor, nullptr);
        ASSERT_NE(got[1], nullptr);
        // Text writes NULL; binary a lone 0 byte, which reads as an empty string.
        if (mode == VX_FS_MODE_TEXT) {
            EXPECT_EQ(got[1]->identifier, nullptr);
        } else {
            EXPECT_STREQ(got[1]->identifier, "");
        }
        EXPECT_EQ(got[1]->colour, plain->colour);
    }
    // The loop above ends in text mode, and the chunk and byte checks that follow read the binary
    // form.
    VxWriteModeSet(VX_FS_MODE_BINARY);
    ASSERT_EQ(VxMaterialSave(Path("mat").c_str(), m), 1u);
    EXPECT_EQ(ChunkIds(Bytes("mat")),
              (std::vector<uint32_t>{DF_CHUNKID_FILE_INFO, DF_CHUNKID_MATERIAL, DF_CHUNKID_COLOUR_MAP_REF,
                                     DF_CHUNKID_INDEX_SHADE_REF, DF_CHUNKID_INDEX_FOG_REF, DF_CHUNKID_END}));
    // Bytes 0 to 7 are the id and length of FILE_INFO, so its first value, the file type, sits at
    // offset 8.
    EXPECT_EQ(Bytes("mat").substr(8, 4), std::string("\0\0\0\x05", 4)) << "FILE_TYPE_MATERIAL_OLD";
}

// A tree of every kind of actor and transform form, children added C, B, A
// so that they are listed A, B, C.
struct Tree {
    // The kids array gives the three children in list order, which is the reverse of the order in
    // which they were created.
    vx_actor *root;
    vx_actor *kids[3];
};

// Builds actors down to three levels below the root: root, A, bounds and an unnamed actor. The
// model and the material are stored as given, so the caller has to register both before loading if
// the loaded pointers are to match them.
Tree MakeTree(vx_model *box, vx_material *mat)
{
    Tree t{};
    t.root = NamedActor(nullptr, "root");
    // VxActorAdd puts a new child in front of the ones already there, so creating C first and A
    // last gives the list A, B, C. Changing the order of these three lines changes the order that
    // the tests expect.
    vx_actor *c = NamedActor(t.root, "C", VX_ACTOR_CAMERA);
    vx_actor *b = NamedActor(t.root, "B", VX_ACTOR_LIGHT);
    vx_actor *a = NamedActor(t.root, "A", VX_ACTOR_MODEL);
    t.kids[0] = a;
    t.kids[1] = b;
    t.kids[2] = c;
    a->model = box;
    a->material = mat;
    a->render_style = VX_RSTYLE_EDGES;
    a->t.type = VX_TRANSFORM_EULER;
    a->t.t.euler.e = {8192, 16384, 2048, VX_EULER_ZXZ_R};
    a->t.t.euler.t = {1, 2, 3};
    // NamedActor passes no type data, and the allocator supplies a record that fits the actor's
    // type. The cast is right only while it matches the type given at creation, here
    // VX_ACTOR_LIGHT.
    auto *light = static_cast<vx_light *>(b->type_data);
    light->type = VX_LIGHT_VIEW | VX_LIGHT_SPOT;
    light->colour = 0x102030;
    light->attenuation_c = 1;
    light->attenuation_l = 0.5f;
    light->attenuation_q = 0.25f;
    light->cone_inner = 4096;
    light->cone_outer = 8192;
    light->identifier = VxResStrDup(light, "lamp");
    b->t.type = VX_TRANSFORM_QUAT;
    // Not a unit quaternion: 0.25 + 0.5625 is 0.8125. It is compared byte for byte later, so a
    // saver or loader that normalised it would fail the test.
    b->t.t.quat.q = {0, 0.5f, 0, 0.75f};
    b->t.t.quat.t = {-1, 0, 4};
    auto *camera = static_cast<vx_camera *>(c->type_data);
    camera->type = VX_CAMERA_PARALLEL;
    camera->field_of_view = 16384;
    camera->hither_z = 0.5f;
    camera->yon_z = 100;
    camera->aspect = 1.25f;
    c->t.type = VX_TRANSFORM_LOOK_UP;
    c->t.t.look_up.look = {0, 0, -1};
    c->t.t.look_up.up = {0, 1, 0};
    c->t.t.look_up.t = {5, 6, 7};

    vx_actor *planes = NamedActor(a, "plane", VX_ACTOR_CLIP_PLANE);
    static_cast<vx_plane *>(planes->type_data)->eqn = {0, 1, 0, -2};
    planes->t.type = VX_TRANSFORM_MATRIX34_LP;
    planes->t.t.mat.m[3][1] = 8;
    vx_actor *bounds = NamedActor(a, "bounds", VX_ACTOR_BOUNDS);
    *static_cast<vx_bounds3 *>(bounds->type_data) = {{-1, -2, -3}, {4, 5, 6}};
    bounds->t.type = VX_TRANSFORM_TRANSLATION;
    bounds->t.t.translate.t = {0.5f, 0, 0};
    // Passes no name, which covers an actor whose identifier is null, and the deepest level of
    // nesting in the tree.
    vx_actor *general = NamedActor(bounds, nullptr);
    general->t.t.mat.m[0][1] = 2; // a general matrix
    general->t.t.mat.m[3][2] = -1;
    return t;
}

// The children of an actor in list order.
std::vector<vx_actor *> Children(const vx_actor *a)
{
    std::vector<vx_actor *> kids;
    for (vx_actor *c = a->children; c != nullptr; c = c->next)
        kids.push_back(c);
    return kids;
}

void ExpectSameVector(const vx_vector3 &want, const vx_vector3 &got)
{
    // Compares with ==, so the values must match exactly, but 0 and -0 count as equal, unlike in
    // the memcmp checks of the matrices.
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// What the form of a transform holds (the rest of the union is not saved).
void ExpectSameTransform(const vx_transform &want, const vx_transform &got)
{
    // The types have to match before a union member is read, since the switch on want.type picks
    // the member for both sides. A failed ASSERT returns from this helper alone, and the caller
    // goes on with its own checks.
    ASSERT_EQ(got.type, want.type);
    switch (want.type) {
    case VX_TRANSFORM_MATRIX34:
    case VX_TRANSFORM_MATRIX34_LP:
        EXPECT_EQ(std::memcmp(&got.t.mat, &want.t.mat, sizeof want.t.mat), 0);
        break;
    case VX_TRANSFORM_QUAT:
        EXPECT_EQ(std::memcmp(&got.t.quat.q, &want.t.quat.q, sizeof want.t.quat.q), 0);
        ExpectSameVector(want.t.quat.t, got.t.quat.t);
        break;
    case VX_TRANSFORM_EULER:
        EXPECT_EQ(got.t.euler.e.a, want.t.euler.e.a);
        EXPECT_EQ(got.t.euler.e.b, want.t.euler.e.b);
        EXPECT_EQ(got.t.euler.e.c, want.t.euler.e.c);
        EXPECT_EQ(got.t.euler.e.order, want.t.euler.e.order);
        ExpectSameVector(want.t.euler.t, got.t.euler.t);
        break;
    case VX_TRANSFORM_LOOK_UP:
        ExpectSameVector(want.t.look_up.look, got.t.look_up.look);
        ExpectSameVector(want.t.look_up.up, got.t.look_up.up);
        ExpectSameVector(want.t.look_up.t, got.t.look_up.t);
        break;
    case VX_TRANSFORM_TRANSLATION:
        ExpectSameVector(want.t.translate.t, got.t.translate.t);
        break;
    // A form without values of its own, such as the identity, is fully checked by the type
    // comparison above.
    default:
        break;
    }
}

// Compares two actors and then their children in pairs, recursively. Models and materials are
// compared by pointer, so the loader has to find the same registered objects. A failed ASSERT ends
// the comparison at this level only, and the levels above continue.
void ExpectSameTree(const vx_actor *want, const vx_actor *got)
{
    ASSERT_NE(got, nullptr);
    // Traces of the recursive calls add up, so a failure deep in the tree lists the names from the
    // actor at fault back to the root.
    SCOPED_TRACE(want->identifier ? want->identifier : "(no name)");
    // A null name counts as an empty one, because the binary form reads a missing name back as an
    // empty string.
    EXPECT_STREQ(got->identifier ? got->identifier : "", want->identifier ? want->identifier : "");
    EXPECT_EQ(got->type, want->type);
    EXPECT_EQ(got->render_style, want->render_style);
    EXPECT_EQ(got->model, want->model);
    EXPECT_EQ(got->material, want->material);
    ExpectSameTransform(want->t, got->t);
    switch (want->type) {
    case VX_ACTOR_LIGHT: {
        auto *w = static_cast<const vx_light *>(want->type_data), *g = static_cast<const vx_light *>(got->type_data);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->type, w->type);
        EXPECT_EQ(g->colour, w->colour);
        EXPECT_EQ(g->attenuation_c, w->attenuation_c);
        EXPECT_EQ(g->attenuation_l, w->attenuation_l);
        EXPECT_EQ(g->attenuation_q, w->attenuation_q);
        EXPECT_EQ(g->cone_inner, w->cone_inner);
        EXPECT_EQ(g->cone_outer, w->cone_outer);
        EXPECT_STREQ(g->identifier, w->identifier);
        break;
    }
    case VX_ACTOR_CAMERA: {
        auto *w = static_cast<const vx_camera *>(want->type_data), *g = static_cast<const vx_camera *>(got->type_data);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->type, w->type);
        EXPECT_EQ(g->field_of_view, w->field_of_view);
        EXPECT_EQ(g->hither_z, w->hither_z);
        EXPECT_EQ(g->yon_z, w->yon_z);
        EXPECT_EQ(g->aspect, w->aspect);
        break;
    }
    case VX_ACTOR_BOUNDS:
        EXPECT_EQ(std::memcmp(got->type_data, want->type_data, sizeof(vx_bounds3)), 0);
        break;
    case VX_ACTOR_CLIP_PLANE:
        EXPECT_EQ(std::memcmp(got->type_data, want->type_data, sizeof(vx_plane)), 0);
        break;
    default:
        // Actors of the remaining kinds are expected to have no type data. A
        // VX_ACTOR_BOUNDS_CORRECT actor gets a record on loading and would fail here, so the test
        // that loads one checks it by hand.
        EXPECT_EQ(got->type_data, nullptr);
        break;
    }
    std::vector<vx_actor *> w = Children(want), g = Children(got);
    // Has to be an ASSERT: the loop below runs to w.size() and indexes g with the same i.
    ASSERT_EQ(g.size(), w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(g[i]->parent, got);
        // Depth is checked relative to the parent, which shows that the loaded actors are properly
        // linked into a tree and not just listed in order.
        EXPECT_EQ(g[i]->depth, got->depth + 1);
        ExpectSameTree(w[i], g[i]);
    }
}

TEST_F(SceneFile, ActorTreesComeBackEqualInEachForm)
{
    RegisterMaterialsAndMaps();
    vx_model *box = SampleModel("box", false);
    // The actor's model is compared by pointer after loading, so the box has to be in the registry
    // for the loader to find it. Material a is already there from RegisterMaterialsAndMaps.
    VxModelAdd(box);
    Tree tree = MakeTree(box, a);
    vx_actor *lone = NamedActor(nullptr, "lone", VX_ACTOR_BOUNDS_CORRECT);
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        VxWriteModeSet(mode);
        vx_actor *roots[2] = {tree.root, lone};
        ASSERT_EQ(VxActorSaveMany(Path("actors").c_str(), roots, 2), 2u);
        vx_actor *got[3] = {};
        ASSERT_EQ(VxActorLoadMany(Path("actors").c_str(), got, 3), 2u);
        ExpectSameTree(tree.root, got[0]);
        EXPECT_EQ(Children(got[0]).size(), 3u);
        // New children go to the front of the list, so a loader that simply added them in file
        // order would return C, B, A.
        EXPECT_STREQ(Children(got[0])[0]->identifier, "A") << "children in the order they were saved";
        ASSERT_NE(got[1], nullptr);
        EXPECT_EQ(got[1]->type, VX_ACTOR_BOUNDS_CORRECT);
        EXPECT_NE(got[1]->type_data, nullptr) << "a default record: the file has none for this kind";
        EXPECT_EQ(got[0]->parent, nullptr);
        vx_uint16 count = 0;
        EXPECT_EQ(VxActorFileCount(Path("actors").c_str(), &count), VXE_OK);
        EXPECT_EQ(count, 2);
    }
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// The identity is expressed by leaving the transform out: the file then holds just the file info,
// the actor and the end, and an actor loaded without a transform chunk has the identity type.
TEST_F(SceneFile, AnIdentityTransformWritesNoTransformChunks)
{
    vx_actor *a = NamedActor(nullptr, "still");
    a->t.type = VX_TRANSFORM_IDENTITY;
    ASSERT_EQ(VxActorSave(Path("a").c_str(), a), 1u);
    EXPECT_EQ(ChunkIds(Bytes("a")), (std::vector<uint32_t>{DF_CHUNKID_FILE_INFO, DF_CHUNKID_ACTOR, DF_CHUNKID_END}));
    vx_actor *got = VxActorLoad(Path("a").c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->t.type, VX_TRANSFORM_IDENTITY);

    // Every other form writes its chunk and ACTOR_TRANSFORM.
    a->t.type = VX_TRANSFORM_MATRIX34;
    // Saving to the same path replaces the earlier file: the chunk list below has a single
    // FILE_INFO and a single ACTOR. The matrix values do not matter here, as only the chunk ids
    // are compared.
    ASSERT_EQ(VxActorSave(Path("a").c_str(), a), 1u);
    EXPECT_EQ(ChunkIds(Bytes("a")), (std::vector<uint32_t>{DF_CHUNKID_FILE_INFO, DF_CHUNKID_ACTOR,
                                                           DF_CHUNKID_TRANSFORM_MATRIX34, DF_CHUNKID_ACTOR_TRANSFORM,
                                                           DF_CHUNKID_END}));
}

TEST_F(SceneFile, EntryPointsOnFilesOfOtherKindsAndCounts)
{
    RegisterMaterialsAndMaps();
    vx_model *three[3] = {SampleModel("one", false), SampleModel("two", false), SampleModel("three", false)};
    ASSERT_EQ(VxModelSaveMany(Path("three").c_str(), three, 3), 3u);
    vx_model *got[3] = {};
    // The limit is 2 although the array has 3 slots, so the third slot, set to null beforehand,
    // shows whether the loader writes past its limit.
    EXPECT_EQ(VxModelLoadMany(Path("three").c_str(), got, 2), 2u);
    EXPECT_EQ(got[2], nullptr) << "reading stops when the array is full";
    EXPECT_STREQ(got[1]->identifier, "two");
    // Starts at 99 so that the 0 found after the failed count below must have been written by the
    // call. A null count pointer is accepted too and still gives VXE_OK.
    vx_uint16 count = 99;
    EXPECT_EQ(VxModelFileCount(Path("three").c_str(), nullptr), VXE_OK);
    EXPECT_EQ(VxModelFileCount(Path("nothing").c_str(), &count), VXE_FAIL);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(VxActorSave(Path("actor").c_str(), NamedActor(nullptr, "a")), 1u);
    EXPECT_EQ(VxModelLoad(Path("actor").c_str()), nullptr) << "no chunk of an actor file is a model's";
    EXPECT_EQ(VxMaterialLoad(Path("three").c_str()), nullptr);
    // A readable file without models is not an error: the count succeeds and gives 0. A missing
    // file, by contrast, gives VXE_FAIL.
    EXPECT_EQ(VxModelFileCount(Path("actor").c_str(), &count), VXE_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(VxModelLoad(Path("nothing").c_str()), nullptr);
    EXPECT_EQ(VxActorSave("c:\\no such dir\\a", NamedActor(nullptr, "a")), 0u);
    // Checked after the failed and mismatched calls, since objects of another kind or an early
    // exit could leave entries on the stack.
    EXPECT_EQ(DfStackDepth(), 0u);

    // A null array saves every registered model (most recent first).
    VxModelAdd(three[0]);
    // Registers "one" and then "three" but not "two", so two models are saved, with "three" first.
    // With a null array the count argument of 0 does not limit the save.
    VxModelAdd(three[2]);
    EXPECT_EQ(VxModelSaveMany(Path("registered").c_str(), nullptr, 0), 2u);
    vx_model *all[3] = {};
    ASSERT_EQ(VxModelLoadMany(Path("registered").c_str(), all, 3), 2u);
    EXPECT_STREQ(all[0]->identifier, "three");
    EXPECT_STREQ(all[1]->identifier, "one");
    EXPECT_EQ(VxMaterialSaveMany(Path("materials").c_str(), nullptr, 0), 2u);
    vx_material *mats[3] = {};
    EXPECT_EQ(VxMaterialLoadMany(Path("materials").c_str(), mats, 3), 2u);
}

TEST_F(SceneFile, ThePivotIsReadButNeverWritten)
{
    // The savers do not produce this chunk, so the file is put together by hand. PIVOT comes after
    // MODEL and applies to the model just read, which needs no vertices or faces to load.
    Bin file = FileInfo(DF_FILE_TYPE_MODEL);
    file.chunk(DF_CHUNKID_MODEL, Bin().u16(0).str("p"));
    file.chunk(DF_CHUNKID_PIVOT, Bin().f32(1).f32(-2).f32(0.5f));
    file.chunk(DF_CHUNKID_END, Bin());
    Put("pivot", file.s);
    vx_model *m = VxModelLoad(Path("pivot").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pivot.x, 1);
    EXPECT_EQ(m->pivot.y, -2);
    EXPECT_EQ(m->pivot.z, 0.5f);
    EXPECT_EQ(m->nvertices, 0);
}

// The first generation: the parts before the model that collects them.
TEST_F(SceneFile, GenerationZeroModels)
{
    RegisterMaterialsAndMaps();
    // These older chunks hold no count, so the number of records has to follow from the chunk
    // length: 3 vertices of 5 floats make 60 bytes. The record for i = 2 is 2, -2, 1, 0.5, 1, with
    // the last two going to the texture coordinates.
    Bin vertices, faces;
    for (int i = 0; i < 3; ++i)
        vertices.f32(i).f32(-i).f32(0.5f * i).f32(0.25f * i).f32(1);
    // Smoothing words: the low half the mask (0 for all groups), the high
    // half the position in the index; the material word is replaced.
    faces.u16(0).u16(1).u16(2).u16(7).u32(0x00010003);
    faces.u16(2).u16(1).u16(0).u16(1).u32(0x00000000);
    // Positions in this generation count from 0: the high halves 1, 0 and 2 give B, A and nothing,
    // since 2 lies just past the two names. The low halves 3, 0 and 0x10 give the masks 3, 0xFFFF
    // and 0x10. The fourth u16 of each face has no effect on the result.
    faces.u16(0).u16(2).u16(1).u16(0).u32(0x00020010);
    Bin file = FileInfo(DF_FILE_TYPE_MODEL);
    // This index is a bare run of names, without the count that starts the later MATERIAL_INDEX.
    file.chunk(DF_CHUNKID_OLD_MATERIAL_INDEX, Bin().str("A").str("B"));
    file.chunk(DF_CHUNKID_OLD_VERTICES_UV, vertices);
    file.chunk(DF_CHUNKID_OLD_FACES, faces);
    file.chunk(DF_CHUNKID_OLD_MODEL, Bin().u16(0xFFFF).str("old"));
    file.chunk(DF_CHUNKID_END, Bin());
    Put("gen0", file.s);

    vx_model *m = VxModelLoad(Path("gen0").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "old");
    // The file has 0xFFFF, of which 0x17 remains: bits 0, 1, 2 and 4 are kept and the others are
    // cleared on loading.
    EXPECT_EQ(m->flags, 0x17);
    ASSERT_EQ(m->nvertices, 3);
    EXPECT_EQ(m->vertices[2].p.y, -2);
    EXPECT_EQ(m->vertices[2].map.x, 0.5f);
    EXPECT_EQ(m->vertices[2].map.y, 1);
    ASSERT_EQ(m->nfaces, 3);
    EXPECT_EQ(m->faces[0].smoothing, 3);
    EXPECT_EQ(m->faces[0].material, b);
    EXPECT_EQ(m->faces[1].smoothing, 0xFFFF);
    EXPECT_EQ(m->faces[1].material, a);
    EXPECT_EQ(m->faces[2].smoothing, 0x10);
    EXPECT_EQ(m->faces[2].material, nullptr) << "a position at the index's end";
    EXPECT_EQ(m->faces[2].vertices[1], 2);
    EXPECT_EQ(VxResClass(m->vertices), VX_RES_VERTICES);
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];

    // Plain vertices in the same layout.
    Bin plain = FileInfo(DF_FILE_TYPE_MODEL);
    // With an empty index even position 0 is past its end, so the face below gets no material.
    plain.chunk(DF_CHUNKID_OLD_MATERIAL_INDEX, Bin());
    plain.chunk(DF_CHUNKID_OLD_VERTICES, Bin().f32(1).f32(2).f32(3));
    plain.chunk(DF_CHUNKID_OLD_FACES, Bin().u16(0).u16(0).u16(0).u16(0).u32(0));
    plain.chunk(DF_CHUNKID_OLD_MODEL, Bin().u16(0).str(""));
    Put("gen0b", plain.s);
    m = VxModelLoad(Path("gen0b").c_str());
    ASSERT_NE(m, nullptr) << "a file without END still gives its model";
    EXPECT_EQ(m->vertices[0].p.z, 3);
    EXPECT_EQ(m->faces[0].material, nullptr);
}

// The second generation, in both forms: smoothing groups by number.
TEST_F(SceneFile, GenerationOneModels)
{
    RegisterMaterialsAndMaps();
    // A group number g above 0 becomes the bit 1 << ((g - 1) % 16): 3 gives 4, 16 gives 0x8000 and
    // 17 wraps round to 1. Group 0 stands for every group and gives 0xFFFF. The tables here are
    // indexed by face, so their rows must stay in step.
    const vx_uint8 groups[4] = {3, 0, 17, 16};
    const vx_uint16 masks[4] = {4, 0xFFFF, 1, 0x8000};
    // Entries count from 1, with 0 for no material, so 2, 0, 1 and 3 give B, none, A and none.
    const vx_uint16 entries[4] = {2, 0, 1, 3};
    vx_material *materials[4] = {b, nullptr, a, nullptr}; // 3 is one past the index
    Bin vertices = Bin().u32(3), faces = Bin().u32(4);
    for (int i = 0; i < 3; ++i)
        vertices.f32(i).f32(1).f32(-1);
    for (vx_uint8 g : groups)
        faces.u16(0).u16(1).u16(2).u8(g).u8(5);
    Bin block = Bin().u32(4).u32(2);
    for (vx_uint16 e : entries)
        block.u16(e);
    Bin file = FileInfo(DF_FILE_TYPE_MODEL);
    // The model comes before its parts here, the reverse of the first generation, and its record
    // is just a name, so the flags are expected to be 0.
    file.chunk(DF_CHUNKID_OLD_MODEL_1, Bin().str("gen1"));
    file.chunk(DF_CHUNKID_VERTICES, vertices);
    file.chunk(DF_CHUNKID_OLD_FACES_1, faces);
    file.chunk(DF_CHUNKID_MATERIAL_INDEX, Bin().u32(2).str("A").str("B"));
    file.chunk(DF_CHUNKID_FACE_MATERIAL, block);
    file.chunk(DF_CHUNKID_END, Bin());
    Put("gen1", file.s);

    // Written with single spaces and without the trailing member names, unlike the saver's padded
    // lines, so it also shows that the reader does not depend on the columns. The header lengths
    // still count lines, so they have to change with the text.
    std::string text = "*FILE_INFO 3\n  struct file_info\n    enum_32 FILE_TYPE_MODEL\n    uint_32 2\n"
                       "*OLD_MODEL_1 2\n  struct vx_old_model_1\n    asciz \"gen1\"\n"
                       "*VERTICES 13\n count 3\n";
    for (int i = 0; i < 3; ++i)
        text += "  struct vx_vertex\n    scalar " + std::to_string(i) + "\n    scalar 1\n    scalar -1\n";
    text += "*OLD_FACES_1 25\n count 4\n";
    for (vx_uint8 g : groups)
        text += "  struct vx_old_face_1\n    uint_16 0\n    uint_16 1\n    uint_16 2\n    uint_8 " +
                std::to_string(g) + "\n    uint_8 5\n";
    // The hex digits after the offset are the four 2-byte entries 2, 0, 1 and 3 in big-endian
    // order, the same block as in the binary file.
    text += "*MATERIAL_INDEX 3\n count 2\n  name \"A\"\n  name \"B\"\n"
            "*FACE_MATERIAL 3\n  block 4\n  size 2\n    00000000: 0002000000010003\n*END 0\n";
    Put("gen1.txt", text);

    // Both files go through the same call with no mode set in between, so the form is recognised
    // from the file and not from its name or the write mode.
    for (const char *name : {"gen1", "gen1.txt"}) {
        SCOPED_TRACE(name);
        vx_model *m = VxModelLoad(Path(name).c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->identifier, "gen1");
        EXPECT_EQ(m->flags, 0);
        ASSERT_EQ(m->nvertices, 3);
        EXPECT_EQ(m->vertices[2].p.x, 2);
        EXPECT_EQ(m->vertices[2].map.x, 0) << "older records leave the rest zero";
        ASSERT_EQ(m->nfaces, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m->faces[i].smoothing, masks[i]) << i;
            EXPECT_EQ(m->faces[i].flags, 5) << i;
            EXPECT_EQ(m->faces[i].material, materials[i]) << i;
        }
    }
    EXPECT_TRUE(diag.failures.empty()) << diag.failures[0];
}

// The older record has just 16 bits of flags, so the high half comes from the default material:
// 0x00310001 and 0x8004 give 0x00318004. The default's low bit 1 is dropped, which shows that the
// low half is replaced and not merged.
TEST_F(SceneFile, OlderMaterialsKeepTheHighFlagsOfTheDefault)
{
    RegisterMaterialsAndMaps();
    // Has to be set before the load, which takes from the default whatever the record lacks.
    v1db.default_material->flags = 0x00310001;
    Bin record;
    record.u8(1).u8(2).u8(3).u8(128).f32(0.5f).f32(0.25f).f32(1).f32(10).u16(0x8004);
    // Six floats fill the 3 by 2 map transform row by row, so the last one, 0.5, is m[2][1]. Two
    // single bytes follow, the second being index_range, and then the name.
    record.f32(1).f32(0).f32(0).f32(1).f32(0.5f).f32(0.5f).u8(64).u8(32).str("old");
    Bin file = FileInfo(DF_FILE_TYPE_MATERIAL_OLD);
    file.chunk(DF_CHUNKID_MATERIAL_OLD, record);
    file.chunk(DF_CHUNKID_COLOUR_MAP_REF, Bin().str("brick"));
    file.chunk(DF_CHUNKID_INDEX_BLEND_REF, Bin().str("nothing"));
    // Uses a map that other tests put in the shade slot. The lookup goes by name, and the chunk id
    // decides which member receives the map.
    file.chunk(DF_CHUNKID_SCREENDOOR_REF, Bin().str("shade"));
    file.chunk(DF_CHUNKID_END, Bin());
    Put("old", file.s);
    vx_material *m = VxMaterialLoad(Path("old").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "old");
    EXPECT_EQ(m->colour, 0x010203u);
    EXPECT_EQ(m->opacity, 128);
    EXPECT_EQ(m->kd, 0.25f);
    EXPECT_EQ(m->flags, 0x00318004u);
    EXPECT_EQ(m->map_transform.m[2][1], 0.5f);
    EXPECT_EQ(m->index_range, 32);
    EXPECT_EQ(m->fog_max, v1db.default_material->fog_max) << "members the record lacks are the default's";
    EXPECT_EQ(m->colour_map, brick);
    EXPECT_EQ(m->index_blend, nullptr) << "a name nothing has";
    EXPECT_EQ(m->screendoor, shade);
}

TEST_F(SceneFile, EnumerationNamesInText)
{
    vx_actor *lamp = NamedActor(nullptr, "lamp", VX_ACTOR_LIGHT);
    // Two flags combined, which the text form writes as two names joined by a bar and has to split
    // again when reading.
    static_cast<vx_light *>(lamp->type_data)->type = VX_LIGHT_VIEW | VX_LIGHT_DIRECT;
    lamp->render_style = VX_RSTYLE_BOUNDING_FACES;
    lamp->t.type = VX_TRANSFORM_EULER;
    lamp->t.t.euler.e.order = VX_EULER_YXY_R;
    VxWriteModeSet(VX_FS_MODE_TEXT);
    ASSERT_EQ(VxActorSave(Path("lamp").c_str(), lamp), 1u);
    const std::string text = Bytes("lamp");
    // The space after each enumeration name makes the match cover the whole name, not just the
    // start of a longer one. A header length of 0 means that no lines belong to that chunk.
    for (const char *line : {"    enum_8    VX_ACTOR_LIGHT ", "    enum_8    VX_RSTYLE_BOUNDING_FACES ",
                             "    enum_8    VX_EULER_YXY_R ", "    enum_8    VX_LIGHT_VIEW|VX_LIGHT_DIRECT ",
                             "*TRANSFORM_EULER  6\n", "*ACTOR_TRANSFORM  0\n", "*ACTOR_LIGHT      0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    vx_actor *got = VxActorLoad(Path("lamp").c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(static_cast<vx_light *>(got->type_data)->type, VX_LIGHT_VIEW | VX_LIGHT_DIRECT);
    EXPECT_EQ(got->t.t.euler.e.order, VX_EULER_YXY_R);
}

} // namespace
} // namespace quon::test
