// The sample level as the game and another reader see it: mklevel run into a
// fresh data root, its room imported the way the game imports levels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <vexa/vexa.h>

#include "pixelmap_png.h"
#include "support/engine_fixture.h"
#include "support/run_program.h"
#include "support/temp_root.h"

namespace quon::test {
namespace {

constexpr char kLevel[] = "c:\\quon\\workdir\\room.3ds";

vx_uint32 PaletteEntry(int i)
{
    return static_cast<vx_uint32>((i * 37 & 0xFF) << 16 | (i * 91 & 0xFF) << 8 | (i * 53 & 0xFF));
}

// Entries below it are the grey ramp untextured materials shade through.
constexpr vx_uint32 kFirstTextureEntry = 64;

vx_uint32 LowestTexel(vx_pixelmap *pm)
{
    vx_uint32 lowest = 255;
    for (int y = 0; y < pm->height; y++)
        for (int x = 0; x < pm->width; x++)
            lowest = std::min(lowest, VxPixelmapPixelGet(pm, x - pm->origin_x, y - pm->origin_y));
    return lowest;
}

class SampleLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VxV1dbBegin(), VXE_OK);
        vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
        ASSERT_NE(palette, nullptr);
        for (int i = 0; i < 256; i++)
            VxPixelmapPixelSet(palette, 0, i, PaletteEntry(i));
        ASSERT_EQ(VxPixelmapSave((root / "test.pal").c_str(), palette), 1u);
        VxPixelmapFree(palette);
        std::string err;
        ASSERT_EQ(RunProgram({MKLEVEL, (root / "test.pal").string(), root.path().string()}, root / "mklevel.err", &err),
                  0)
            << err;
        vx_3ds_settings settings{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, nullptr};
        level = Vx3dsImport(kLevel, VX_FMT_ALL, &settings);
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override
    {
        if (level)
            VxResFree(level);
        VxV1dbEnd();
    }

    vx_model *Model(const char *name) const
    {
        for (vx_uint32 i = 0; i < level->nmodels; i++)
            if (std::strcmp(level->models[i]->identifier, name) == 0)
                return level->models[i];
        return nullptr;
    }

    TempRoot root;
    DiagCapture diag;
    vx_fmt_results *level = nullptr;
};

struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 At(const vx_model *m, int face, int k)
{
    const vx_vector3 &p = m->vertices[m->faces[face].vertices[k]].p;
    return {p.x, p.y, p.z};
}

TEST_F(SampleLevel, ImportsWithEveryKindOfObject)
{
    EXPECT_EQ(level->nmodels, 6u);
    for (const char *name : {"floor", "walls", "crate", "column", "pyramid", "globe"})
        EXPECT_NE(Model(name), nullptr) << name;
    EXPECT_EQ(level->nmaterials, 6u);
    // The shade table textured materials name is one of the maps.
    ASSERT_EQ(level->nmaps, 4u);
    std::set<std::string> maps;
    for (vx_uint32 i = 0; i < level->nmaps; i++)
        maps.insert(level->maps[i]->identifier);
    EXPECT_EQ(maps, (std::set<std::string>{"BRICK", "CRATE", "TILES", "shade"}));

    ASSERT_EQ(level->nlights, 3u);
    int spots = 0;
    for (vx_uint32 i = 0; i < level->nlights; i++) {
        const vx_light *l = level->lights[i];
        if (l->type == VX_LIGHT_SPOT) {
            spots++;
            EXPECT_STREQ(l->identifier, "spot");
            EXPECT_EQ(l->cone_inner, 3640); // 20 and 35 degrees
            EXPECT_EQ(l->cone_outer, 6371);
        }
    }
    EXPECT_EQ(spots, 1);
    EXPECT_EQ(level->ncameras, 1u);

    // Flat: every object is a direct child of the root, where the light
    // editor lists lights and names resolve.
    int children = 0;
    for (vx_actor *a = level->actors[0]->children; a; a = a->next)
        children++;
    EXPECT_EQ(children, 10);
    EXPECT_TRUE(diag.failures.empty());
}

// Objects face outwards and the room's floor and walls inwards: a face wound
// the other way is culled and leaves a hole.
TEST_F(SampleLevel, FacesPointTheWayTheyAreSeen)
{
    for (const char *name : {"crate", "column", "pyramid", "globe"}) {
        const vx_model *m = Model(name);
        ASSERT_NE(m, nullptr);
        double volume = 0;
        for (int f = 0; f < m->nfaces; f++)
            volume += Dot(At(m, f, 0), Cross(At(m, f, 1), At(m, f, 2)));
        EXPECT_GT(volume, 0) << name;
    }
    const V3 inside{0, 0, 10};
    for (const char *name : {"floor", "walls"}) {
        const vx_model *m = Model(name);
        ASSERT_NE(m, nullptr);
        for (int f = 0; f < m->nfaces; f++) {
            const V3 a = At(m, f, 0);
            const V3 n = Cross(Sub(At(m, f, 1), a), Sub(At(m, f, 2), a));
            ASSERT_GT(Dot(n, Sub(inside, a)), 0) << name << " face " << f;
        }
    }
}

// The game looks for <map identifier>.tga beside the level: the textures
// are there in another case, 8-bit colour-mapped in the palette given.
TEST_F(SampleLevel, TexturesLieBesideTheLevelInThePalette)
{
    int found = 0;
    for (vx_uint32 i = 0; i < level->nmaps; i++) {
        if (std::strcmp(level->maps[i]->identifier, "shade") == 0)
            continue;
        found++;
        const std::string name = std::string("c:\\quon\\workdir\\") + level->maps[i]->identifier + ".tga";
        vx_pixelmap *pm = VxTgaLoad(name.c_str(), 0);
        ASSERT_NE(pm, nullptr) << name;
        EXPECT_EQ(pm->type, VX_PMT_INDEX_8);
        EXPECT_EQ(pm->width, 64);
        EXPECT_EQ(pm->height, 64);
        ASSERT_NE(pm->palette, nullptr);
        for (int e = 0; e < 256; e++)
            ASSERT_EQ(VxPixelmapPixelGet(pm->palette, 0, e) & 0xFFFFFF, PaletteEntry(e)) << name << " entry " << e;
        EXPECT_GE(LowestTexel(pm), kFirstTextureEntry) << name;
        VxPixelmapFree(pm);
    }
    EXPECT_EQ(found, 3);
    EXPECT_TRUE(diag.failures.empty());
}

// Another reader of the format sees the same level.
TEST_F(SampleLevel, Lib3dsReadsTheSameScene)
{
    Lib3dsFile *f = lib3ds_file_load((root / "drive_c/quon/workdir/room.3ds").c_str());
    ASSERT_NE(f, nullptr);
    int meshes = 0, lights = 0, spots = 0, cameras = 0, textured = 0;
    for (Lib3dsMesh *m = f->meshes; m; m = m->next) {
        meshes++;
        const vx_model *mine = Model(m->name);
        ASSERT_NE(mine, nullptr) << m->name;
        EXPECT_EQ(m->faces, mine->nfaces) << m->name;
    }
    for (Lib3dsLight *l = f->lights; l; l = l->next) {
        lights++;
        spots += l->spot_light ? 1 : 0;
    }
    for (Lib3dsCamera *c = f->cameras; c; c = c->next)
        cameras++;
    for (Lib3dsMaterial *m = f->materials; m; m = m->next)
        textured += m->texture1_map.name[0] ? 1 : 0;
    EXPECT_EQ(meshes, 6);
    EXPECT_EQ(lights, 3);
    EXPECT_EQ(spots, 1);
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(textured, 3);
    lib3ds_file_free(f);
}

// Every transform of the animation names an actor of the level, every
// frame from 0 on has one line for each, and the file ends its last line.
TEST_F(SampleLevel, AnimationNamesActorsOfTheLevel)
{
    std::optional<std::string> vue = root.Read("drive_c/quon/fli/1-1anim/voit01.vue");
    ASSERT_TRUE(vue.has_value());
    ASSERT_FALSE(vue->empty());
    EXPECT_EQ(vue->back(), '\n');
    std::istringstream in(*vue);
    int frames = 0, transforms = 0;
    for (std::string line; std::getline(in, line);) {
        int frame;
        char name[64];
        float m[12];
        if (std::sscanf(line.c_str(), "frame %d", &frame) == 1) {
            EXPECT_EQ(frame, frames);
            frames++;
        } else if (std::sscanf(line.c_str(), "transform \"%63[^\"]\" %f %f %f %f %f %f %f %f %f %f %f %f", name, &m[0],
                               &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11]) == 13) {
            transforms++;
            EXPECT_NE(VxActorSearch(level->actors[0], name), nullptr) << name;
        }
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(transforms, 3 * 60);
}

// Another program's image as a level texture: its sides the powers of two
// below its own, its colours the palette's nearest.
TEST_F(SampleLevel, ImagesBecomeTexturesInThePalette)
{
    vx_pixelmap *image = VxPixelmapAllocate(VX_PMT_RGB_888, 300, 90, nullptr, 0);
    ASSERT_NE(image, nullptr);
    VxPixelmapFill(image, PaletteEntry(77));
    std::string error;
    ASSERT_TRUE(quon::tools::PixelmapWritePng(image, (root / "image.png").string(), &error)) << error;
    VxPixelmapFree(image);
    std::string err;
    ASSERT_EQ(RunProgram({MKLEVEL, "-t", (root / "test.pal").string(), (root / "image.png").string(),
                          (root / "drive_c/image.tga").string()},
                         root / "mklevel.err", &err),
              0)
        << err;
    vx_pixelmap *tga = VxTgaLoad("c:\\image.tga", 0);
    ASSERT_NE(tga, nullptr);
    EXPECT_EQ(tga->type, VX_PMT_INDEX_8);
    EXPECT_EQ(tga->width, 256);
    EXPECT_EQ(tga->height, 64);
    EXPECT_GE(LowestTexel(tga), kFirstTextureEntry);
    // Dithered: the texels' colours average out to the image's.
    double sum[3] = {};
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++) {
            const vx_uint32 c = PaletteEntry(static_cast<int>(VxPixelmapPixelGet(tga, x - tga->origin_x, y - tga->origin_y)));
            for (int k = 0; k < 3; k++)
                sum[k] += c >> (16 - 8 * k) & 0xFF;
        }
    const vx_uint32 want = PaletteEntry(77);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(sum[k] / (256 * 64), want >> (16 - 8 * k) & 0xFF, 12) << "channel " << k;
    VxPixelmapFree(tga);

    EXPECT_EQ(RunProgram({MKLEVEL, "-t", (root / "test.pal").string(), (root / "none.png").string(),
                          (root / "out.tga").string()},
                         root / "mklevel.err", &err),
              1);
    EXPECT_NE(err.find("none.png"), std::string::npos) << err;
}

// -t writes, to the byte, what it wrote before the engine took the
// conversion over, for each kind of image it reads.
TEST(MklevelTexture, WritesWhatItWroteBefore)
{
    TempRoot root;
    const std::string data = QUON_TEST_DATA_DIR;
    struct Case {
        const char *image, *reference;
    } const cases[] = {
        {"3ds/TEST.PNG", "texture/TEST.mklevel.tga"},
        {"3ds/IMAGE1.JPG", "texture/IMAGE1.mklevel.tga"},
        {"texture/200x32_rgb.bmp", "texture/200x32_rgb.mklevel.tga"},
        {"tga/200x32_rgb_bl_rle.tga", "texture/200x32_rgb.mklevel.tga"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        std::string err;
        ASSERT_EQ(RunProgram({MKLEVEL, "-t", data + "/texture/winstd.pal", data + "/" + c.image,
                              (root / "out.tga").string()},
                             root / "mklevel.err", &err),
                  0)
            << err;
        root.Copy(c.reference, "want.tga");
        const std::optional<std::string> want = root.Read("want.tga");
        ASSERT_TRUE(want);
        EXPECT_TRUE(root.Read("out.tga") == want);
    }
}

} // namespace
} // namespace quon::test
