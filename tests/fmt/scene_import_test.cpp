// glTF 2.0 and OBJ scenes through the asset import library: a feature set of
// our own checked record by record, the sample level as other tools write
// it compared face by face with the 3D Studio original, the settings the 3D
// Studio importer reads, and what is refused before and after the library
// reads a file.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/fmt_scene.h>

#include "fmt/gltf_writer.h"
#include "fmt/scene_fixture.h"
#include "pixelmap_png.h"

namespace quon::test {
namespace {

constexpr float kPi = 3.14159265f;

std::string ReadData(const std::string &relative)
{
    std::ifstream in(TestData(relative), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A glTF point in the 3D Studio scene's axes: Y-up becomes Z-up.
vx_vector3 Upright(float x, float y, float z)
{
    return {x, -z, y};
}

bool Near(const vx_vector3 &a, const vx_vector3 &b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

vx_vector3 Apply(const vx_actor *a, const vx_vector3 &p)
{
    vx_vector3 out;
    VxMatrix34ApplyP(&out, &p, &a->t.t.mat);
    return out;
}

vx_actor *Child(vx_actor *parent, const char *name)
{
    for (vx_actor *a = parent->children; a; a = a->next)
        if (a->identifier && std::string(a->identifier) == name)
            return a;
    return nullptr;
}

// A face as its corners' positions, rounded, from its lowest corner so that
// the order of corners within it is kept.
using Triangle = std::array<long, 9>;
Triangle Corners(const vx_vector3 (&p)[3])
{
    std::array<std::array<long, 3>, 3> corners;
    for (int k = 0; k < 3; ++k)
        corners[k] = {std::lround(p[k].x * 1000), std::lround(p[k].y * 1000), std::lround(p[k].z * 1000)};
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    Triangle t;
    for (int k = 0; k < 9; ++k)
        t[k] = corners[k / 3][k % 3];
    return t;
}

// Every face of the models, placed by the matrix when one is given.
std::multiset<Triangle> Triangles(vx_model *const *models, size_t n, const vx_matrix34 *place = nullptr)
{
    std::multiset<Triangle> all;
    for (size_t m = 0; m < n; ++m) {
        for (int f = 0; f < models[m]->nfaces; ++f) {
            vx_vector3 p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = models[m]->vertices[models[m]->faces[f].vertices[k]].p;
                if (place)
                    VxMatrix34ApplyP(&p[k], &p[k], place);
            }
            all.insert(Corners(p));
        }
    }
    return all;
}

std::string PngBytes(const TempRoot &root)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_888, 2, 2, nullptr, 0);
    std::string error;
    const std::filesystem::path file = root / "checker.png";
    EXPECT_TRUE(quon::tools::PixelmapWritePng(pm, file.string(), &error)) << error;
    VxPixelmapFree(pm);
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

constexpr float kRoot2 = 0.70710678f;

// Hierarchy, non-uniform scale, a textured two-sided translucent material
// with an embedded image, lights of the three kinds, a camera, faces that
// meet smoothly and at a hard edge, and a mesh beyond one model's size.
Gltf FeatureSet(const TempRoot &root)
{
    Gltf g;
    g.meshes.push_back({"quad",
                        {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                        {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                        {0, 0, 1, 0, 1, 1, 0, 1},
                        {0, 1, 2, 0, 2, 3},
                        0});
    // Two faces smooth across their shared edge, a third at a hard edge.
    g.meshes.push_back({"tent",
                        {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                        {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, -1, 0, 0, -1, 0, 0, -1, 0},
                        {},
                        {0, 1, 2, 1, 3, 2, 4, 6, 5},
                        -1});
    GltfMesh big{"big", {}, {}, {}, {}, -1};
    constexpr int kSide = 257; // 66,049 vertices, 131,072 faces
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            big.positions.insert(big.positions.end(), {static_cast<float>(x), 0, static_cast<float>(y)});
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint32_t v = y * kSide + x;
            big.indices.insert(big.indices.end(), {v, v + kSide, v + 1, v + 1, v + kSide, v + kSide + 1});
        }
    g.meshes.push_back(big);

    auto light = [](int i) { return ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(i) + "}}"; };
    g.nodes = {
        {"base", 0, {1}, {1, 2, 3}, {0, 0, 0, 1}, {2, 1, 0.5f}, ""},
        {"arm", 0, {}, {0, 1, 0}, {0, kRoot2, 0, kRoot2}, {1, 1, 1}, ""},
        {"lamp", -1, {}, {0, 5, 0}, {0, 0, 0, 1}, {1, 1, 1}, light(0)},
        {"spot", -1, {}, {0, 4, 0}, {-kRoot2, 0, 0, kRoot2}, {1, 1, 1}, light(1)},
        {"sun", -1, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, light(2)},
        {"eye", -1, {}, {0, 1, 10}, {0, 0, 0, 1}, {1, 1, 1}, ",\"camera\":0"},
        {"ground", 2, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""},
        {"tent", 1, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""},
    };
    g.scene = {0, 2, 3, 4, 5, 6, 7};
    g.image = PngBytes(root);
    g.more = R"("materials":[{"name":"paint","doubleSided":true,"alphaMode":"BLEND",
        "pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,0.5],"baseColorTexture":{"index":0},"metallicFactor":0.2},
        "normalTexture":{"index":0}}],
      "cameras":[{"type":"perspective","perspective":{"yfov":0.8,"aspectRatio":1.5,"znear":0.1,"zfar":100}}],
      "extensionsUsed":["KHR_lights_punctual"],
      "extensions":{"KHR_lights_punctual":{"lights":[
        {"type":"point","color":[1,0.5,0.25],"intensity":3},
        {"type":"spot","spot":{"innerConeAngle":0.2,"outerConeAngle":0.4}},
        {"type":"directional","color":[0.2,0.4,0.6]}]}})";
    return g;
}

using SceneImportTest = SceneTest;

TEST_F(SceneImportTest, FeatureSetRecordByRecord)
{
    const Gltf g = FeatureSet(root);
    vx_fmt_results *r = ImportScene("features.gltf", g.Json());
    ASSERT_NE(r, nullptr) << (diag.failures.empty() ? "" : diag.failures[0]);
    ASSERT_EQ(r->nactors, 1u);
    vx_actor *top = r->actors[0];

    // The hierarchy and its transforms: each maps the file's points, made
    // upright, where the file's node puts them.
    vx_actor *base = Child(top, "base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->type, VX_ACTOR_MODEL);
    EXPECT_TRUE(Near(Apply(base, Upright(1, 1, 1)), Upright(3, 3, 3.5f)));  // scaled (2, 1, 0.5), moved (1, 2, 3)
    EXPECT_TRUE(Near(Apply(base, Upright(0, 0, 0)), Upright(1, 2, 3)));
    vx_actor *arm = Child(base, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->model, base->model); // one mesh, two nodes: one model
    EXPECT_TRUE(Near(Apply(arm, Upright(1, 0, 0)), Upright(0, 1, -1))); // turned a quarter about Y, moved up
    EXPECT_TRUE(Near(Apply(arm, Upright(0, 0, 1)), Upright(1, 1, 0)));

    // The model: upright vertices, V from the image's last row, one
    // smoothing group for a flat quad.
    vx_model *quad = base->model;
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->identifier, "quad");
    ASSERT_EQ(quad->nvertices, 4);
    ASSERT_EQ(quad->nfaces, 2);
    const float uv[4][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}; // x, y, u, v
    for (const auto &c : uv) {
        int found = 0;
        for (int v = 0; v < quad->nvertices; ++v)
            if (Near(quad->vertices[v].p, Upright(c[0], c[1], 0))) {
                ++found;
                EXPECT_FLOAT_EQ(quad->vertices[v].map.x, c[2]);
                EXPECT_FLOAT_EQ(quad->vertices[v].map.y, c[3]);
            }
        EXPECT_EQ(found, 1) << c[0] << " " << c[1];
    }
    EXPECT_NE(quad->faces[0].smoothing, 0);
    EXPECT_EQ(quad->faces[0].smoothing, quad->faces[1].smoothing);

    // The material by the 3D Studio importer's rules.
    vx_material *paint = quad->faces[0].material;
    ASSERT_NE(paint, nullptr);
    EXPECT_STREQ(paint->identifier, "paint");
    EXPECT_EQ(paint->colour, 0x7F3FFFu);
    EXPECT_EQ(paint->opacity, 128);
    EXPECT_EQ(paint->flags, static_cast<vx_uint32>(VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_TWO_SIDED));
    ASSERT_NE(paint->colour_map, nullptr);
    EXPECT_STREQ(paint->colour_map->identifier, "checker");
    // The embedded image decoded, for the level loader to put in the palette.
    EXPECT_EQ(paint->colour_map->type, VX_PMT_RGB_888);
    EXPECT_EQ(paint->colour_map->width, 2);
    EXPECT_EQ(paint->colour_map->height, 2);
    ASSERT_NE(paint->index_shade, nullptr);
    EXPECT_STREQ(paint->index_shade->identifier, "shade");
    EXPECT_EQ(paint->index_base, 64);
    EXPECT_EQ(paint->index_range, 31);
    EXPECT_TRUE(Reported("  ignored:  normal map, metallic and roughness factors\n")) << ReportText();

    // Smooth where faces meet with one normal, hard where they do not.
    vx_actor *tent = Child(top, "tent");
    ASSERT_NE(tent, nullptr);
    ASSERT_EQ(tent->model->nfaces, 3);
    const vx_face *f = tent->model->faces;
    EXPECT_EQ(f[0].smoothing, f[1].smoothing);
    EXPECT_NE(f[2].smoothing, 0);
    EXPECT_EQ(f[0].smoothing & f[2].smoothing, 0);

    // Lights: their colour without intensity, cones whole, looking along
    // the node's -Z made upright.
    vx_actor *lamp = Child(top, "lamp"), *spot = Child(top, "spot"), *sun = Child(top, "sun");
    ASSERT_TRUE(lamp && spot && sun);
    ASSERT_EQ(lamp->type, VX_ACTOR_LIGHT);
    auto *l = static_cast<vx_light *>(lamp->type_data);
    EXPECT_EQ(l->type, VX_LIGHT_POINT);
    EXPECT_EQ(l->colour, 0xFF7F3Fu);
    EXPECT_STREQ(l->identifier, "lamp");
    EXPECT_TRUE(Near(Apply(lamp, {0, 0, 0}), Upright(0, 5, 0)));
    auto *s = static_cast<vx_light *>(spot->type_data);
    EXPECT_EQ(s->type, VX_LIGHT_SPOT);
    EXPECT_NEAR(s->cone_inner, 0.4 * 32768 / kPi, 2);
    EXPECT_NEAR(s->cone_outer, 0.8 * 32768 / kPi, 2);
    EXPECT_TRUE(Near(Apply(spot, {0, 0, -1}), Upright(0, 3, 0))); // looking down
    EXPECT_TRUE(Near(Apply(spot, {0, 1, 0}), Upright(0, 4, -1)));  // its top towards -Z of the file
    auto *d = static_cast<vx_light *>(sun->type_data);
    EXPECT_EQ(d->type, VX_LIGHT_DIRECT);
    EXPECT_EQ(d->colour, 0x336699u);
    EXPECT_TRUE(Near(Apply(sun, {0, 0, -1}), Upright(0, 0, -1)));

    vx_actor *eye = Child(top, "eye");
    ASSERT_NE(eye, nullptr);
    ASSERT_EQ(eye->type, VX_ACTOR_CAMERA);
    auto *c = static_cast<vx_camera *>(eye->type_data);
    EXPECT_EQ(c->type, VX_CAMERA_PERSPECTIVE);
    EXPECT_NEAR(c->field_of_view, 0.8 * 32768 / kPi, 2); // glTF's angle is the view's height, as the engine's
    EXPECT_FLOAT_EQ(c->aspect, 1.6f);
    EXPECT_TRUE(Near(Apply(eye, {0, 0, -1}), Upright(0, 1, 9)));

    // The big mesh: split into models none of which passes 65,535
    // vertices or faces, holding every face of the mesh.
    vx_actor *ground = Child(top, "ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->type, VX_ACTOR_NONE);
    std::vector<vx_model *> parts;
    for (vx_actor *a = ground->children; a; a = a->next) {
        EXPECT_EQ(a->type, VX_ACTOR_MODEL);
        ASSERT_NE(a->model, nullptr);
        parts.push_back(a->model);
    }
    EXPECT_EQ(parts.size(), 3u);
    int faces = 0;
    for (vx_model *m : parts) {
        EXPECT_LE(m->nvertices, 65535);
        EXPECT_LE(m->nfaces, 65535);
        faces += m->nfaces;
    }
    EXPECT_EQ(faces, 131072);
    const GltfMesh &big = g.meshes[2];
    std::multiset<Triangle> want;
    for (size_t i = 0; i < big.indices.size(); i += 3) {
        vx_vector3 p[3];
        for (int k = 0; k < 3; ++k) {
            const float *q = &big.positions[3 * big.indices[i + k]];
            p[k] = Upright(q[0], q[1], q[2]);
        }
        want.insert(Corners(p));
    }
    EXPECT_TRUE(Triangles(parts.data(), parts.size()) == want);

    // The arrays of the result.
    EXPECT_EQ(r->nmodels, 5u); // quad, tent, three of big
    EXPECT_EQ(r->nlights, 3u);
    EXPECT_EQ(r->ncameras, 1u);
    EXPECT_EQ(r->nmaps, 2u);
    EXPECT_TRUE(Reported("File 'c:\\features.gltf' successfully parsed\n"));
    EXPECT_TRUE(Reported("   2  |   |   VX_ACTOR_MODEL: 'arm'\n")) << ReportText();
    EXPECT_TRUE(diag.failures.empty());
    VxActorFree(top);
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        VxModelFree(r->models[i]);
    for (vx_uint32 i = 0; i < r->nmaterials; ++i)
        VxMaterialFree(r->materials[i]);
    for (vx_uint32 i = 0; i < r->nmaps; ++i)
        VxPixelmapFree(r->maps[i]);
    VxResFree(r);
}

// What the 3D Studio importer's settings ask for holds for these files too.
TEST_F(SceneImportTest, SettingsAsThe3dsImporterReadsThem)
{
    const Gltf g = FeatureSet(root);
    // Converting 3D Studio axes turns the scene back to the file's own.
    vx_fmt_results *r = ImportScene("axes.gltf", g.Json(), VX_FMT_ALL, Settings(VX_3DS_CONVERT_AXES));
    ASSERT_NE(r, nullptr);
    vx_actor *base = Child(r->actors[0], "base");
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(Near(Apply(base, {1, 1, 1}), {3, 3, 3.5f}));
    EXPECT_TRUE(Near(base->model->vertices[2].p, {1, 1, 0}));
    VxActorFree(r->actors[0]);
    VxResFree(r);

    // A flat tree: every node under the root, placed in the scene; lights
    // and cameras left out; positions scaled.
    r = ImportScene("flat.gltf", g.Json(), VX_FMT_ALL,
                    Settings(VX_3DS_FLAT_HIERARCHY | VX_3DS_NO_LIGHTS | VX_3DS_NO_CAMERAS, VX_3DS_SCALE, 0, 0, 2));
    ASSERT_NE(r, nullptr);
    vx_actor *top = r->actors[0];
    vx_actor *arm = Child(top, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parent, top);
    EXPECT_TRUE(Near(Apply(arm, Upright(0, 0, 0)), Upright(2, 6, 6))); // (1, 3, 3) in the file, twice as far
    EXPECT_EQ(Child(top, "lamp")->type, VX_ACTOR_NONE);
    EXPECT_EQ(Child(top, "eye")->type, VX_ACTOR_NONE);
    EXPECT_EQ(r->nlights + r->ncameras, 0u);
    VxActorFree(top);
    VxResFree(r);

    // Options: models without actors, materials or maps.
    r = ImportScene("models.gltf", g.Json(), VX_FMT_MODELS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nactors + r->nmaterials + r->nmaps + r->nlights + r->ncameras, 0u);
    ASSERT_EQ(r->nmodels, 5u);
    EXPECT_EQ(r->models[0]->faces[0].material, nullptr);
    for (vx_uint32 i = 0; i < r->nmodels; ++i)
        VxModelFree(r->models[i]);
    VxResFree(r);
    EXPECT_TRUE(diag.failures.empty());
}

// The binary form holds the same scene.
TEST_F(SceneImportTest, BinaryGltfIsTheSameScene)
{
    const Gltf g = FeatureSet(root);
    vx_fmt_results *text = ImportScene("features.gltf", g.Json());
    vx_fmt_results *binary = ImportScene("features.glb", g.Glb());
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(binary->nmodels, text->nmodels);
    EXPECT_EQ(binary->nlights, text->nlights);
    EXPECT_EQ(binary->ncameras, text->ncameras);
    EXPECT_EQ(binary->nmaps, text->nmaps);
    EXPECT_TRUE(Triangles(binary->models, binary->nmodels) == Triangles(text->models, text->nmodels));
    for (vx_fmt_results *r : {text, binary}) {
        VxActorFree(r->actors[0]);
        VxResFree(r);
    }
}

// Every face of the level's models where the level puts it.
std::multiset<Triangle> PlacedTriangles(vx_actor *top)
{
    std::multiset<Triangle> all;
    std::vector<vx_actor *> pending{top};
    while (!pending.empty()) {
        vx_actor *a = pending.back();
        pending.pop_back();
        for (vx_actor *c = a->children; c; c = c->next)
            pending.push_back(c);
        if (a->type != VX_ACTOR_MODEL || a->model == nullptr)
            continue;
        vx_matrix34 m;
        VxActorToRootMatrix34(&m, a, top, nullptr);
        all.merge(Triangles(&a->model, 1, &m));
    }
    return all;
}

// The sample level as assimp writes it (OBJ) and as Blender writes it
// (binary glTF, with the lights and camera): every face where the 3D Studio
// file has it, the same lights, the same maps.
TEST_F(SceneImportTest, SampleLevelFromOtherTools)
{
    const vx_3ds_settings game = Settings(VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE);
    vx_fmt_results *original = ImportScene("room.3ds", ReadData("scenes/room.3ds"), VX_FMT_ALL, game);
    ASSERT_NE(original, nullptr);
    const std::multiset<Triangle> want = PlacedTriangles(original->actors[0]);
    EXPECT_GT(want.size(), 600u);

    root.Write("drive_c/room.mtl", ReadData("scenes/room.mtl"));
    for (const char *file : {"room.obj", "room.glb"}) {
        SCOPED_TRACE(file);
        report.clear();
        vx_fmt_results *r = ImportScene(file, ReadData(std::string("scenes/") + file), VX_FMT_ALL, game);
        ASSERT_NE(r, nullptr) << (diag.failures.empty() ? "" : diag.failures.back());
        EXPECT_TRUE(PlacedTriangles(r->actors[0]) == want);
        std::set<std::string> maps;
        for (vx_uint32 i = 0; i < r->nmaps; ++i)
            maps.insert(r->maps[i]->identifier);
        EXPECT_EQ(maps, (std::set<std::string>{"BRICK", "CRATE", "TILES", "shade"}));
        for (vx_uint32 i = 0; i < r->nmaterials; ++i)
            EXPECT_TRUE(r->materials[i]->flags & VX_MATF_PERSPECTIVE);
        VxActorFree(r->actors[0]);
        VxResFree(r);
    }

    // Blender's lights and camera stand where the 3D Studio file's stand.
    vx_fmt_results *r = ImportScene("room.glb", ReadData("scenes/room.glb"), VX_FMT_ALL, game);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nlights, original->nlights);
    for (const char *name : {"lamp", "spot", "fill", "camera01"}) {
        vx_actor *ours = Child(r->actors[0], name), *theirs = Child(original->actors[0], name);
        ASSERT_TRUE(ours && theirs) << name;
        EXPECT_EQ(ours->type, theirs->type) << name;
        EXPECT_TRUE(Near(Apply(ours, {0, 0, 0}), Apply(theirs, {0, 0, 0}), 1e-3f)) << name;
        EXPECT_TRUE(Near(Apply(ours, {0, 0, -1}), Apply(theirs, {0, 0, -1}), 1e-3f)) << name;
    }
    auto *spot = static_cast<vx_light *>(Child(r->actors[0], "spot")->type_data);
    auto *spot_3ds = static_cast<vx_light *>(Child(original->actors[0], "spot")->type_data);
    EXPECT_EQ(spot->type, VX_LIGHT_SPOT);
    EXPECT_NEAR(spot->cone_inner, spot_3ds->cone_inner, 2);
    EXPECT_NEAR(spot->cone_outer, spot_3ds->cone_outer, 2);
    for (vx_fmt_results *done : {r, original}) {
        VxActorFree(done->actors[0]);
        VxResFree(done);
    }
}

// A small scene of one triangle that each case spoils in its own way.
Gltf Triangle1()
{
    Gltf g;
    g.meshes.push_back({"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2}, -1});
    g.nodes = {{"a", 0, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""}};
    g.scene = {0};
    return g;
}

// Refused before or after the library reads the file: the import fails with
// the reason and leaves nothing behind; the next file imports.
TEST_F(SceneImportTest, BadFilesAreRefusedWithTheReason)
{
    Gltf cycle = Triangle1(), two_parents = Triangle1(), far_child = Triangle1(), bad_index = Triangle1(),
         infinite = Triangle1(), not_a_number = Triangle1(), deep = Triangle1();
    cycle.nodes.push_back({"b", -1, {0}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""});
    cycle.nodes[0].children = {1};
    two_parents.nodes.push_back({"b", -1, {0}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""});
    two_parents.nodes.push_back({"c", -1, {0}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""});
    two_parents.scene = {1, 2};
    far_child.nodes[0].children = {7};
    bad_index.meshes[0].positions.insert(bad_index.meshes[0].positions.end(), {1, 1, 0});
    bad_index.meshes[0].indices.insert(bad_index.meshes[0].indices.end(), {1, 3, 9});
    infinite.meshes[0].positions[4] = INFINITY;
    not_a_number.meshes[0].positions[0] = NAN;
    deep.more = "\"extras\":" + std::string(100000, '[') + std::string(100000, ']');
    const std::string good = Triangle1().Json(), glb = Triangle1().Glb();
    std::string glb_long_chunk = glb;
    glb_long_chunk[12] = '\x7F';

    const struct {
        const char *file;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"cut.gltf", good.substr(0, good.size() / 2), "its JSON"},
        {"junk.gltf", "{\"asset\": {\"version\": \"2.0\"}, ]", "its JSON is malformed"},
        {"cut.glb", glb.substr(0, glb.size() / 2), "its length is not the file's"},
        {"long_chunk.glb", glb_long_chunk, "a chunk does not fit the file"},
        {"cycle.gltf", cycle.Json(), "its nodes form a cycle"},
        {"two_parents.gltf", two_parents.Json(), "node 0 has more than one parent or is its own child"},
        {"far_child.gltf", far_child.Json(), "a node index is out of range"},
        {"deep.gltf", deep.Json(), "its JSON is nested too deeply"},
        {"bad_index.gltf", bad_index.Json(), "a vertex index is out of range"},
        {"bad_index.glb", bad_index.Glb(), "a vertex index is out of range"},
        {"infinite.gltf", infinite.Json(), "a position is not finite"},
        {"nan.glb", not_a_number.Glb(), "a position is not finite"},
        {"version1.gltf", "{\"asset\": {\"version\": \"1.0\"}}", "Could not import file 'c:\\version1.gltf'"},
        {"bad_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "a vertex index is out of range"},
        {"back_index.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\n", "a vertex index is out of range"},
        {"uv_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n", "a vertex index is out of range"},
        {"normal_first.obj", "vn 0 0 1\nf 1//1 1//1 1//1\nv 0 0 0\n", "a vertex index is out of range"},
        {"infinite.obj", "v 0 0 0\nv inf 0 0\nv 0 1 0\nf 1 2 3\n", "a position is not finite"},
        {"empty.obj", "# nothing\n", "Could not import file 'c:\\empty.obj'"},
        {"points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n", "Could not import file 'c:\\points.obj'"},
        {"binary.obj", std::string("v \0\x01\x02", 5), "is not a 3D Studio, glTF or OBJ scene"},
        {"notes.txt", "a level, honestly", "is not a 3D Studio, glTF or OBJ scene"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        diag.failures.clear();
        EXPECT_EQ(ImportScene(c.file, c.bytes), nullptr);
        ASSERT_EQ(diag.failures.size(), 1u);
        EXPECT_TRUE(diag.Failed(c.reason)) << diag.failures[0];
    }
    EXPECT_EQ(VxSceneImport("c:\\missing.gltf", VX_FMT_ALL, nullptr), nullptr);
    EXPECT_TRUE(diag.Failed("Could not open file 'c:\\missing.gltf' for reading"));

    diag.failures.clear();
    vx_fmt_results *r = ImportScene("good.glb", glb);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nmodels, 1u);
    EXPECT_TRUE(diag.failures.empty());
    VxActorFree(r->actors[0]);
    VxModelFree(r->models[0]);
    for (vx_uint32 i = 0; i < r->nmaterials; ++i)
        VxMaterialFree(r->materials[i]);
    VxResFree(r);
}

// What File/Open sends where: 3D Studio by its first chunk or its name,
// glTF by its content, OBJ by its name and content.
TEST_F(SceneImportTest, KindsByNameAndContent)
{
    const std::string tds = ReadData("scenes/room.3ds");
    const struct {
        const char *file;
        std::string bytes;
        vx_scene_kind kind;
    } cases[] = {
        {"level.dat", tds, VX_SCENE_3DS},
        {"LEVEL.3Ds", "not a chunk at all", VX_SCENE_3DS},
        {"scene.json", "\xEF\xBB\xBF  {\"asset\":{}}", VX_SCENE_GLTF},
        {"scene.bin", "glTF\x02", VX_SCENE_GLB},
        {"shape.OBJ", "# made by hand\nv 1 2 3\n", VX_SCENE_OBJ},
        {"shape.txt", "v 1 2 3\n", VX_SCENE_NONE},
        {"shape.obj", "solid cube\n", VX_SCENE_NONE},
        {"empty", "", VX_SCENE_NONE},
    };
    for (const auto &c : cases) {
        root.Write(std::string("drive_c/") + c.file, c.bytes);
        EXPECT_EQ(VxSceneKind((std::string("c:\\") + c.file).c_str()), c.kind) << c.file;
    }
    EXPECT_EQ(VxSceneKind("c:\\missing.obj"), VX_SCENE_NONE);

    // A 3D Studio file under any name goes down its own importer unchanged.
    vx_fmt_results *r = ImportScene("level.dat", tds);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Reported("File 'c:\\level.dat' successfully parsed\n"));
    EXPECT_TRUE(Reported("File version 3.0\n"));
    VxActorFree(r->actors[0]);
    VxResFree(r);
}

}  // namespace
}  // namespace quon::test
