// Levels through File/Open: the import, the round trip through the data
// files, the textures beside the level, the scene and its lights.
#include <filesystem>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "level3ds.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;
namespace lv = quon::mklevel;

// Loads levels through the game's own open path and judges the result from outside: the console
// lines, the data files written, the engine's registries, the scene root and the light list. The
// fixture starts the game before each test; Open then plants the dialog's answer and runs
// LevelOpen, and LoadLines cuts the console down to the latest load. Tests that need a map list no
// plain file gives them import the room themselves, alter the result and hand it to SceneStartup.
// A new load replaces game.level, so pointers into the old level have to be taken before the next
// Open.
constexpr char kRoom[] = "c:\\quon\\workdir\\room.3ds";

class LevelTest : public GameTest {
protected:
    void SetUp() override { ASSERT_EQ(Start(), VXE_OK); }

    void Open(const char *answer)
    {
        // LevelOpen takes no path, so the answer has to be in place before the call.
        fake.dialog_answer = answer;
        LevelOpen();
    }

    // The console lines from the last "Loading level" on.
    std::vector<std::string> LoadLines() const
    {
        // Clearing at each marker line leaves only the latest load, with the marker itself as the
        // first entry. If no marker is among the 40 console lines, all 40 are returned.
        std::vector<std::string> lines;
        for (vx_int32 i = 0; i < 40; i++) {
            const std::string line = ConsoleLine(i);
            if (line.rfind("Loading level", 0) == 0)
                lines.clear();
            lines.push_back(line);
        }
        return lines;
    }

    // Compares whole lines, so the leading spaces and the closing quote of a console message count
    // too.
    bool Printed(const std::string &text) const
    {
        for (const std::string &line : LoadLines())
            if (line == text)
                return true;
        return false;
    }

    std::string Write3ds(const char *relative, const lv::Scene &scene)
    {
        // A non-void helper cannot use ASSERT, so after an error the empty file is still written
        // and the test goes on with a failure recorded.
        std::string error;
        const std::string bytes = lv::Level3dsBytes(scene, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return root.Write(relative, bytes).string();
    }

    // Searches by address and does not read through the pointer. The slots are scanned up to the
    // table's maximum, and a table without slots counts as nothing enabled.
    static bool Enabled(const vx_actor *light)
    {
        const vx_enable_table &t = v1db.enabled_lights;
        for (vx_int32 i = 0; t.slots && i < t.max; i++)
            if (t.slots[i] == light)
                return true;
        return false;
    }

    // Looks at direct children only, so a light further down the tree would not be found. The
    // parameter hides the fixture's root directory and must not be null.
    static std::vector<vx_actor *> Lights(vx_actor *root)
    {
        std::vector<vx_actor *> lights;
        for (vx_actor *a = root->children; a; a = a->next)
            if (a->type == VX_ACTOR_LIGHT)
                lights.push_back(a);
        return lights;
    }
};

// A one-triangle level with the given material.
lv::Scene OneTriangle(const lv::Material &material)
{
    // The mesh takes its material's name from the argument, so the two agree whatever the caller
    // passes.
    lv::Scene s;
    s.materials = {material};
    s.meshes = {{"tri", material.name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2, 0}}}};
    return s;
}

TEST_F(LevelTest, SampleLevelRoundTripsThroughTheDataFiles)
{
    Open(kRoom);
    ASSERT_NE(game.level, nullptr);
    const std::string dir = "c:\\quon\\workdir\\";
    // The numbers count map slots from 1 and include the one that fails, so BRICK, at index 3, is
    // printed as texturemap 4. Other tests here rely on that number.
    const std::vector<std::string> want{
        "Loading level 'c:\\quon\\workdir\\room.3ds'",
        "Level load complete",
        "Starting up scene",
        "      Loading texturemap 1 called '" + dir + "CRATE.tga'",
        "      Loading texturemap 2 called '" + dir + "TILES.tga'",
        // The shade table textured materials name is a map of the import too.
        "      *** Failed to find texturemap 3 called '" + dir + "shade.tga'",
        "      Loading texturemap 4 called '" + dir + "BRICK.tga'",
        "Scene startup OK",
    };
    // Comparing the complete list also catches an extra or reordered line.
    EXPECT_EQ(LoadLines(), want);
    EXPECT_EQ(ConsoleMode(), CONSOLE_CLOSED);
    EXPECT_TRUE(diag.failures.empty());

    for (const char *file : {"mat.scp", "bits.act", "act.txt", "bits.dat", "matafter.scp", "pix.pix"})
        EXPECT_GT(fs::file_size(root / "drive_c/quon/data" / file), 0u) << file;
    // A search from the end limited to position 0 can match only at the start, which makes this a
    // prefix check.
    EXPECT_EQ(root.Read("drive_c/quon/data/act.txt")->rfind("*FILE_INFO", 0), 0u) << "the text form";
    // Both forms hold the same actors.
    vx_actor *text = VxActorLoad("c:\\quon\\data\\act.txt");
    vx_actor *binary = VxActorLoad("c:\\quon\\data\\bits.act");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(Lights(text).size(), 3u);
    EXPECT_EQ(Lights(binary).size(), 3u);
    vx_pixelmap *maps[8];
    // Three textures that were found plus the entry for 'shade', whose image was not. Room for 8
    // lets a surplus map show up in the count.
    EXPECT_EQ(VxPixelmapLoadMany("c:\\quon\\data\\pix.pix", maps, 8), 4u);

    // The level hangs under the scene root, its lights listed and on.
    ASSERT_NE(game.level, nullptr);
    vx_actor *level = game.level->actors[0];
    EXPECT_EQ(level->parent, game.scene_root);
    ASSERT_EQ(LightsCount(), 3);
    // A light's index in the list is also its item index in the panel.
    for (vx_int32 i = 0; i < 3; i++) {
        EXPECT_TRUE(Enabled(LightsListed(i)));
        EXPECT_TRUE(MenuItemFlagsGet(panels.lights, i) & MENU_CHECKED);
    }

    // What is registered came from the files: the textured materials have
    // their TGA images, the game's shade table, and bilinear maps.
    vx_material *brick = VxMaterialFind("BRICK");
    vx_pixelmap *brick_map = VxMapFind("BRICK");
    ASSERT_NE(brick, nullptr);
    ASSERT_NE(brick_map, nullptr);
    // The material must point at the registered map itself, not at another map of the same name.
    EXPECT_EQ(brick->colour_map, brick_map);
    EXPECT_EQ(brick_map->type, VX_PMT_INDEX_8);
    EXPECT_EQ(brick_map->width, 64);
    EXPECT_EQ(brick->index_shade, VxTableFind("shade"));
    EXPECT_TRUE(brick->flags & VX_MATF_MAP_INTERPOLATION);
    for (const char *model : {"floor", "walls", "crate", "column", "pyramid", "globe"})
        EXPECT_NE(VxModelFind(model), nullptr) << model;
}

// The dialog gives paths with '/', the program's names use '\': the
// textures are beside the level either way.
TEST_F(LevelTest, TexturesAreFoundBesideTheLevelWhateverItsSeparators)
{
    // The expected directory is cut from this path by dropping the 8 characters of "room.3ds",
    // which keeps the separator at its end.
    const std::string absolute = (root / "drive_c/quon/workdir/room.3ds").string();
    struct Case {
        std::string path, dir;
        const char *cwd;
    } const cases[] = {
        {kRoom, "c:\\quon\\workdir\\", nullptr},
        {"workdir/room.3ds", "workdir/", nullptr},
        {absolute, absolute.substr(0, absolute.size() - 8), nullptr},
        {"c:/quon/workdir\\room.3ds", "c:/quon/workdir\\", nullptr},
        {"room.3ds", "", "drive_c/quon/workdir"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Only the bare file name needs another working directory. The optional ends with each
        // pass, so the change cannot leak into the next case.
        std::optional<ScopedCwd> in;
        if (c.cwd)
            in.emplace(root / c.cwd);
        Open(c.path.c_str());
        ASSERT_NE(game.level, nullptr);
        EXPECT_TRUE(Printed("      Loading texturemap 4 called '" + c.dir + "BRICK.tga'"));
        EXPECT_TRUE(Printed("Scene startup OK"));
        ASSERT_NE(VxMaterialFind("BRICK"), nullptr);
        EXPECT_EQ(VxMaterialFind("BRICK")->colour_map->width, 64);
    }
}

TEST_F(LevelTest, MissingTextureGetsTheStandInAndLoadingGoesOn)
{
    // The file is in lower case on disk while the level asks for BRICK.tga; both mean the same
    // file to the program.
    fs::remove(root / "drive_c/quon/workdir/brick.tga");
    Open(kRoom);
    ASSERT_NE(game.level, nullptr);
    EXPECT_TRUE(Printed("      *** Failed to find texturemap 4 called 'c:\\quon\\workdir\\BRICK.tga'"));
    EXPECT_EQ(LoadLines().back(), "Scene startup OK");
    ASSERT_NE(VxMaterialFind("BRICK"), nullptr);
    vx_pixelmap *stand_in = VxMaterialFind("BRICK")->colour_map;
    ASSERT_NE(stand_in, nullptr);
    EXPECT_STREQ(stand_in->identifier, "BRICK");
    EXPECT_EQ(stand_in->type, VX_PMT_INDEX_8);
    EXPECT_EQ(stand_in->width, 1);
    EXPECT_EQ(stand_in->height, 1);
    ASSERT_NE(stand_in->palette, nullptr);
    EXPECT_EQ(stand_in->palette->type, VX_PMT_RGBX_888);
    EXPECT_EQ(stand_in->palette->height, 256);
    EXPECT_TRUE(diag.failures.empty());
}

// A map slot the import left empty is reported and passed over; the other
// maps load and are saved.
TEST_F(LevelTest, EmptyTextureMapSlotIsReportedAndSkipped)
{
    static constexpr vx_3ds_settings kSettings{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, nullptr};
    // Importing directly leaves the result in the test's hands, so that a slot can be emptied
    // before the scene is started.
    vx_fmt_results *level = Vx3dsImport(kRoom, 0x7FFF, &kSettings);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->nmaps, 4u);
    // Its materials keep the map; the slot alone is empty.
    level->maps[1] = nullptr;
    // The directory needs its closing separator, because texture names are put straight after it.
    SceneStartup(level, "c:\\quon\\workdir\\");
    EXPECT_TRUE(Printed("      *** Texturemap 2 is missing from the level and left out"));
    // Index 39 is the newest console line.
    EXPECT_EQ(ConsoleLine(39), std::string("Scene startup OK"));
    vx_pixelmap *maps[8];
    // Four slots less the emptied one.
    EXPECT_EQ(VxPixelmapLoadMany("c:\\quon\\data\\pix.pix", maps, 8), 3u);
    EXPECT_TRUE(diag.failures.empty());
}

// The room started with its brick map brought by the importer as a picture
// of the given type, as a glTF file brings its own images, and no image of
// its name beside it.
void StartWithBrickPicture(vx_uint8 type, vx_uint32 colour)
{
    static constexpr vx_3ds_settings kSettings{VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE, 0, 0, 0, 0, nullptr};
    // A failed ASSERT in this helper returns from the helper alone; the calling test runs on and
    // fails at its own checks. The caller must have removed brick.tga first, or the image beside
    // the level would be used instead of the picture.
    vx_fmt_results *level = Vx3dsImport(kRoom, 0x7FFF, &kSettings);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->nmaps, 4u);
    vx_pixelmap *placeholder = level->maps[3];
    ASSERT_STREQ(placeholder->identifier, "BRICK");
    // Neither 100 nor 40 is a power of two, so the conversion has to resize the picture as well as
    // change its pixels.
    vx_pixelmap *picture = VxPixelmapAllocate(type, 100, 40, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    VxPixelmapFill(picture, colour);
    picture->identifier = VxResStrDup(picture, "BRICK");
    // Materials refer to the map by pointer. Each one that uses the placeholder must be moved to
    // the picture before the placeholder is freed below, or it would be left with a dangling
    // pointer.
    for (vx_uint32 m = 0; m < level->nmaterials; m++)
        if (level->materials[m]->colour_map == placeholder)
            level->materials[m]->colour_map = picture;
    level->maps[3] = picture;
    VxPixelmapFree(placeholder);
    SceneStartup(level, "c:\\quon\\workdir\\");
}

TEST_F(LevelTest, MapBroughtWithItsPixelsIsPutIntoThePalette)
{
    fs::remove(root / "drive_c/quon/workdir/brick.tga");
    // A colour of the palette's, which dithering keeps on average.
    const vx_pixelmap *palette = game.palette;
    ASSERT_NE(palette, nullptr);
    // The palette may be one column or one row, so entry 150 is read at (0, 150) when the width is
    // 1 and at (150, 0) otherwise. The mask keeps the three colour bytes and drops the top one.
    const vx_uint32 colour =
        VxPixelmapPixelGet(game.palette, palette->width == 1 ? 0 : 150, palette->width == 1 ? 150 : 0) & 0xFFFFFF;
    StartWithBrickPicture(VX_PMT_RGB_888, colour);
    EXPECT_TRUE(Printed("      Converting texturemap 4 called 'BRICK' from the level into the palette"));
    // A map brought by the importer is named without a directory or ".tga" in this message, unlike
    // one looked for beside the level.
    EXPECT_FALSE(Printed("      *** Failed to find texturemap 4 called 'BRICK'"));
    EXPECT_TRUE(Printed("Scene startup OK"));
    vx_pixelmap *brick = VxMapFind("BRICK");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(VxMaterialFind("BRICK")->colour_map, brick);
    EXPECT_EQ(brick->type, VX_PMT_INDEX_8);
    // The 100 by 40 picture comes out as 64 by 32, each side taken down to the power of two below
    // it.
    EXPECT_EQ(brick->width, 64);
    EXPECT_EQ(brick->height, 32);
    // Dithered: the texels' colours average out to the picture's.
    double rgb[3] = {};
    for (int y = 0; y < brick->height; y++)
        for (int x = 0; x < brick->width; x++) {
            // The texel is an index, and the map's own palette, one column wide, turns it into a
            // colour. The shifts 16, 8 and 0 then pick the three channels; >> binds tighter than
            // &, so the mask applies after the shift.
            const vx_uint32 c = VxPixelmapPixelGet(brick->palette, 0, VxPixelmapPixelGet(brick, x, y));
            for (int k = 0; k < 3; k++)
                rgb[k] += c >> (16 - 8 * k) & 0xFF;
        }
    // 64 * 32 = 2048 texels are averaged, and each channel may be off by 12 out of 255.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(rgb[k] / (64 * 32), colour >> (16 - 8 * k) & 0xFF, 12) << "channel " << k;
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(LevelTest, MapBroughtWithPixelsOfAnotherKindGetsTheStandIn)
{
    fs::remove(root / "drive_c/quon/workdir/brick.tga");
    StartWithBrickPicture(VX_PMT_RGB_565, 0x1234);
    // The conversion is announced before the pixel type is refused, so the console shows the
    // attempt, the reason and then the usual message for a missing map.
    EXPECT_TRUE(Printed("      Converting texturemap 4 called 'BRICK' from the level into the palette"));
    EXPECT_TRUE(Printed("Failure: Texture image 'BRICK' holds no true-colour pixels"));
    EXPECT_TRUE(Printed("      *** Failed to find texturemap 4 called 'BRICK'"));
    EXPECT_TRUE(Printed("Scene startup OK"));
    ASSERT_NE(VxMapFind("BRICK"), nullptr);
    EXPECT_EQ(VxMapFind("BRICK")->width, 1);
    // The program's own handler never saw it.
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(LevelTest, MaterialsLeftAtZeroGetTheGameDefaults)
{
    // Ambient and diffuse are both black here, which is what brings in the defaults.
    Write3ds("drive_c/quon/workdir/black.3ds", OneTriangle({"BLACK", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, lv::kFlat, ""}));
    Open("c:\\quon\\workdir\\black.3ds");
    ASSERT_NE(game.level, nullptr);
    vx_material *m = VxMaterialFind("BLACK");
    ASSERT_NE(m, nullptr);
    // The defaults are 25/255 = 0.098039 for ka and 178/255 = 0.698039 for kd; 178 is 0xB2, the
    // value in each byte of the colour.
    EXPECT_FLOAT_EQ(m->ka, 0.098039f);
    EXPECT_FLOAT_EQ(m->kd, 0.698039f);
    EXPECT_EQ(m->colour, 0xB2B2B2u);

    Write3ds("drive_c/quon/workdir/grey.3ds",
             OneTriangle({"GREY", {255, 255, 255}, {51, 51, 51}, {0, 0, 0}, 0, lv::kFlat, ""}));
    Open("c:\\quon\\workdir\\grey.3ds");
    ASSERT_NE(game.level, nullptr);
    m = VxMaterialFind("GREY");
    ASSERT_NE(m, nullptr);
    // Values other than zero pass through: 255/255 = 1.0 for ka and 51/255 = 0.2 for kd, with 51 =
    // 0x33 in the colour.
    EXPECT_FLOAT_EQ(m->ka, 1.0f);
    EXPECT_FLOAT_EQ(m->kd, 0.2f);
    EXPECT_EQ(m->colour, 0x333333u);
}

// With nothing of a kind, the files hold none of it rather than everything
// registered.
TEST_F(LevelTest, LevelWithoutMaterialsOrMaps)
{
    lv::Scene bare;
    // The empty material name leaves the mesh without a material.
    bare.meshes = {{"tri", "", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2, 0}}}};
    Write3ds("drive_c/quon/workdir/bare.3ds", bare);
    Open("c:\\quon\\workdir\\bare.3ds");
    ASSERT_NE(game.level, nullptr);
    EXPECT_EQ(LoadLines().back(), "Scene startup OK");
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_NE(VxModelFind("tri"), nullptr);
    EXPECT_EQ(root.Read("drive_c/quon/data/mat.scp")->find("material"), std::string::npos);
    EXPECT_EQ(root.Read("drive_c/quon/data/matafter.scp")->find("material"), std::string::npos);
    vx_pixelmap *maps[4];
    EXPECT_EQ(VxPixelmapLoadMany("c:\\quon\\data\\pix.pix", maps, 4), 0u);
}

TEST_F(LevelTest, SecondLevelDetachesTheFirstAndSwitchesItsLightsOff)
{
    Open(kRoom);
    ASSERT_NE(game.level, nullptr);
    // Both are taken now because the next Open replaces game.level.
    vx_actor *first = game.level->actors[0];
    const std::vector<vx_actor *> first_lights = Lights(first);
    ASSERT_EQ(first_lights.size(), 3u);

    lv::Scene lit = OneTriangle({"GREY", {50, 50, 50}, {200, 200, 200}, {0, 0, 0}, 0, lv::kFlat, ""});
    lit.lights = {{"bulb", {0, 0, 10}, {255, 255, 255}}};
    Write3ds("drive_c/quon/workdir/lit.3ds", lit);
    Open("c:\\quon\\workdir\\lit.3ds");
    ASSERT_NE(game.level, nullptr);
    // Reading the old root here relies on a detached level's actors staying allocated.
    EXPECT_EQ(first->parent, nullptr);
    for (vx_actor *light : first_lights)
        EXPECT_FALSE(Enabled(light));
    EXPECT_EQ(game.level->actors[0]->parent, game.scene_root);
    // The new level is the scene root's only child, so nothing of the first one is still drawn
    // from there.
    EXPECT_EQ(game.scene_root->children, game.level->actors[0]);
    EXPECT_EQ(game.scene_root->children->next, nullptr);
    // The list is rebuilt, not extended: one light, not 3 + 1.
    ASSERT_EQ(LightsCount(), 1);
    EXPECT_TRUE(Enabled(LightsListed(0)));
    // The first level's objects stay registered.
    EXPECT_NE(VxModelFind("globe"), nullptr);
    EXPECT_NE(VxMaterialFind("BRICK"), nullptr);
}

// A file that is no level, or that cannot be read, gives no level: the
// importer's reason on a line of its own, and the game goes on without the
// level before it and its lights.
TEST_F(LevelTest, LevelThatDoesNotImportSaysSoAndTheGameGoesOn)
{
    // A named object with neither mesh, light nor camera.
    const std::string no_kind = std::string("\x4D\x4D\x16\x00\x00\x00\x3D\x3D\x10\x00\x00\x00\x00\x40\x0A\x00\x00\x00"
                                            "box\0",
                                            22);
    // The length is given because the bytes contain zeros, at which a constructor without it would
    // stop.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 29);
    // An empty string makes a file of no bytes, while nullopt makes no file at all. A null reason
    // means that no line is expected between "Loading level" and "Level load failed".
    struct Case {
        const char *name;
        std::optional<std::string> bytes; // none: no such file
        const char *reason;
    } const cases[] = {
        {"corrupt.3ds", no_kind, nullptr},
        {"empty.3ds", "", "Failure: Could not read first chunk header from file 'c:\\quon\\workdir\\empty.3ds'"},
        {"text.3ds", "This is no 3DS file.\n",
         "Failure: Could not read chunk header from file 'c:\\quon\\workdir\\text.3ds'"},
        {"picture.png", png, "Failure: File 'c:\\quon\\workdir\\picture.png' is not a 3D Studio, glTF or OBJ scene"},
        {"missing.3ds", std::nullopt,
         "Failure: Could not open file 'c:\\quon\\workdir\\missing.3ds' for reading"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a loaded room, so there is a level with three lights for the
        // failed load to take away.
        Open(kRoom);
        ASSERT_NE(game.level, nullptr);
        vx_actor *first = game.level->actors[0];
        const std::vector<vx_actor *> first_lights = Lights(first);
        ASSERT_EQ(LightsCount(), 3);
        // Cleared so that the check further down covers the failed load alone.
        diag.failures.clear();
        if (c.bytes)
            root.Write(std::string("drive_c/quon/workdir/") + c.name, *c.bytes);
        const std::string path = std::string("c:\\quon\\workdir\\") + c.name;
        Open(path.c_str());
        std::vector<std::string> want{"Loading level '" + path + "'"};
        if (c.reason)
            want.emplace_back(c.reason);
        want.emplace_back("Level load failed");
        EXPECT_EQ(LoadLines(), want);
        // front() is evaluated only when the check fails, so it is not called on an empty list.
        EXPECT_TRUE(diag.failures.empty()) << diag.failures.front();
        EXPECT_EQ(game.level, nullptr);
        EXPECT_EQ(first->parent, nullptr);
        for (vx_actor *light : first_lights)
            EXPECT_FALSE(Enabled(light));
        // The light editor lists what the world holds: nothing.
        EXPECT_EQ(LightsCount(), 0);
        EXPECT_EQ(LightsListed(0), nullptr);
        for (vx_int32 i = 0; i < 3; i++)
            EXPECT_EQ(MenuPanel(panels.lights)->text[i], nullptr) << i;
        EXPECT_EQ(ConsoleMode(), CONSOLE_CLOSED);
        // With an empty list, a key that switches lights must still get through a frame. The play
        // state is put back for the next case.
        GameStateSet(GAME_STATE_LIGHTS, panels.lights);
        Press(kKeyD);
        EXPECT_EQ(Frame(), VXE_OK);
        GameStateSet(GAME_STATE_PLAY, -1);
    }
    // Failures after the load are the program's again.
    VxFailure("after the load");
    EXPECT_TRUE(diag.Failed("after the load"));
}

} // namespace
} // namespace quon::test
