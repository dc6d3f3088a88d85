// Levels through the real program: File/Open answered by the script, the
// pictures, the data files read back by the datafile tool, the light
// editor, and levels that do not load.
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "level3ds.h"
#include "program_fixture.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

// Frames after File/Open until the console has slid away again.
constexpr int kLoaded = 26;

class LevelProgramTest : public GameProgramTest {
protected:
    void SetUp() override
    {
        // The first start installs the shipped files, the sample level too.
        const Outcome r = Run(1);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::path Level(const std::string &name) const { return root / "drive_c/quon/workdir" / name; }

    // A real level of the tests' data beside its textures, made from their
    // images in the game's palette as a level's textures are.
    fs::path RealLevel(const std::string &file, const std::vector<std::pair<std::string, std::string>> &textures)
    {
        const fs::path level = root.Copy("3ds/" + file, "drive_c/quon/workdir/real/" + file);
        for (const auto &[image, tga] : textures) {
            std::string err;
            EXPECT_EQ(RunProgram({std::string(QUON_BIN_DIR) + "/mklevel", "-t",
                                  (root / "drive_c/quon/winstd.pal").string(),
                                  std::string(QUON_TEST_DATA_DIR) + "/3ds/" + image, level.parent_path() / tga},
                                 root / "mklevel.err", &err),
                      0)
                << err;
        }
        return level;
    }

    // Levels come in any size; the camera is moved to see each one well:
    // down with the left button, forward with both, 0.3 units a pixel.
    struct RealCase {
        const char *file;
        std::vector<std::pair<std::string, std::string>> textures; // image, TGA made of it
        int down, forward;                                         // pixels
    };
    inline static const RealCase kRealCases[] = {
        {"test1.3ds",
         {{"CWALL02.JPG", "CWALL02.tga"}, {"IMAGE1.JPG", "IMAGE1.tga"}, {"IMAGE2.JPG", "IMAGE2.tga"}},
         20,
         200},
        {"cube_with_diffuse_texture.3DS", {{"TEST.PNG", "TEST.tga"}}, 37, 130},
        {"cube_two_instances.3ds", {{"texture.png", "texture.tga"}}, 18, 315},
        {"fels.3ds", {}, 20, 305},
    };

    // File/Open of the level, the camera moved, and the shot.
    Script Viewed(const fs::path &level, const RealCase &c, const std::string &shot_name) const
    {
        Script s(kSettled);
        s.Open(level).Wait(kLoaded);
        s.Move(Client(0, -200)).Button("left", true).Move(Client(0, -200 + c.down)).Button("left", false);
        s.Move(Client(0, 200)).Button("left", true).Button("right", true).Move(Client(0, 200 - c.forward));
        s.Button("left", false).Button("right", false).Move(Client(300, 220)).Wait(1).Shot(Shot(shot_name));
        return s;
    }

    // The file as `datafile print` shows it.
    std::string Printed(const fs::path &file)
    {
        std::string out, err;
        EXPECT_EQ(RunProgram({std::string(QUON_BIN_DIR) + "/datafile", "print", file.string()}, root / "df.err", &err,
                             root / "df.out", &out),
                  0)
            << err;
        return out;
    }

    static bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    static std::vector<std::string> ChunkLines(const std::string &text)
    {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (text[at] == '*')
                lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    // Some line starts with start and holds part.
    static bool LineHas(const std::string &text, const std::string &start, const std::string &part)
    {
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            if (line.rfind(start, 0) == 0 && Has(line, part))
                return true;
            at = end + 1;
        }
        return false;
    }
};

TEST_F(LevelProgramTest, SampleLevelIsTexturedAndLitAndItsDataFilesReadBack)
{
    Script s(kSettled);
    s.Open(Level("room.3ds")).Wait(kLoaded).Shot(Shot("level_room"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    ExpectReference("level_room");

    // The actors in both forms have the same chunks.
    const fs::path data = root / "drive_c/quon/data";
    const std::string binary = Printed(data / "bits.act");
    EXPECT_EQ(ChunkLines(binary), ChunkLines(Printed(data / "act.txt")));
    for (const char *name : {"\"globe\"", "\"lamp\"", "\"spot\"", "\"camera01\""})
        EXPECT_TRUE(Has(binary, name)) << name;
    EXPECT_TRUE(Has(Printed(data / "bits.dat"), "\"walls\""));
    EXPECT_TRUE(Has(Printed(data / "pix.pix"), "\"BRICK\""));
    EXPECT_TRUE(fs::exists(data / "mat.scp"));
    EXPECT_TRUE(fs::exists(data / "matafter.scp"));
}

// In 8 bits the untextured objects (globe, column, pyramid) shade through
// the palette's grey ramp, the textured ones through the shade table.
TEST_F(LevelProgramTest, SampleLevelInEightBits)
{
    Script s(kSettled);
    s.Open(Level("room.3ds")).Wait(kLoaded).Shot(Shot("level_room_8bit"));
    const Outcome r = Run(s.frame() + 1, s, {"--bits", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("level_room_8bit");
    const Picture shot = PngRead(Shot("level_room_8bit"));
    ASSERT_TRUE(shot.ok());
    for (const Point p : {Client(0, 50), Client(88, -40), Client(130, 90)}) {
        const unsigned char *c = &shot.rgba[(static_cast<size_t>(p.y) * shot.w + p.x) * 4];
        EXPECT_EQ(c[0], c[1]) << p.x << ", " << p.y;
        EXPECT_EQ(c[1], c[2]) << p.x << ", " << p.y;
        EXPECT_GT(c[0], 0) << p.x << ", " << p.y;
    }
}

TEST_F(LevelProgramTest, RealLevelsShowTextured)
{
    for (const RealCase &c : kRealCases) {
        SCOPED_TRACE(c.file);
        const std::string shot = "level_" + fs::path(c.file).stem().string();
        Script s = Viewed(RealLevel(c.file, c.textures), c, shot);
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
        for (const auto &texture : c.textures)
            EXPECT_TRUE(LineHas(r.out, "      Loading texturemap", "/real/" + texture.second + "'")) << r.out;
        ExpectReference(shot);
    }
}

// The same levels with only the PNG and JPEG images beside them: the game
// makes the textures mklevel made, and says so.
TEST_F(LevelProgramTest, LevelsWithPngOrJpegTexturesOnly)
{
    for (const RealCase &c : kRealCases) {
        if (c.textures.empty())
            continue;
        SCOPED_TRACE(c.file);
        const fs::path level = root.Copy(std::string("3ds/") + c.file, std::string("drive_c/quon/workdir/images/") + c.file);
        for (const auto &texture : c.textures)
            root.Copy("3ds/" + texture.first, "drive_c/quon/workdir/images/" + texture.first);
        const std::string shot = "level_" + fs::path(c.file).stem().string();
        Script s = Viewed(level, c, shot);
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
        EXPECT_FALSE(Has(r.out, "Loading texturemap")) << r.out;
        EXPECT_FALSE(Has(r.out, "Failure: ")) << r.out;
        for (const auto &texture : c.textures) {
            // The name as looked for: the map's, with the extension in
            // lower case; the file itself has it in capitals.
            const fs::path image(texture.first);
            std::string extension = image.extension().string();
            for (char &ch : extension)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(LineHas(r.out, "      Converting texturemap",
                                "/images/" + image.stem().string() + extension + "' into the palette"))
                << r.out;
        }
        ExpectReference(shot);
    }
}

// A TGA image of the map's name wins over an image of another kind; an
// image that cannot be read gives its reason and the stand-in, and the game
// goes on.
TEST_F(LevelProgramTest, TgaImageWinsAndAnUnreadableImageGetsTheStandIn)
{
    const std::string brick = Level("").string() + "BRICK";
    struct Case {
        bool tga_kept;
        const char *reference;
        std::vector<std::string> lines;
    } const cases[] = {
        {true, "level_room", {"      Loading texturemap 4 called '" + brick + ".tga'\n"}},
        {false,
         "level_room_no_brick",
         {"      Converting texturemap 4 called '" + brick + ".png' into the palette\nFailure: Could not read image '" +
              brick + ".png': ",
          "      *** Failed to find texturemap 4 called '" + brick + ".png'\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        root.Write("drive_c/quon/workdir/brick.png", "a picture once, now cut to nothing");
        if (!c.tga_kept)
            fs::remove(Level("brick.tga"));
        Script s(kSettled);
        s.Open(Level("room.3ds")).Wait(kLoaded).Shot(Shot(c.reference));
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &line : c.lines)
            EXPECT_TRUE(Has(r.out, line)) << r.out;
        EXPECT_EQ(Has(r.out, "Converting texturemap"), !c.tga_kept) << r.out;
        EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
        ExpectReference(c.reference);
    }
}

// The panel lists the three lights; S switches them all off and A on again,
// and the attenuation keys change the current light.
TEST_F(LevelProgramTest, LightEditorListsTheSampleLevelsLightsAndItsKeysChangeThem)
{
    Script s(kSettled);
    s.Open(Level("room.3ds")).Wait(kLoaded);
    EditorItem(s, 0).Shot(Shot("level_lights"));
    s.Click("right", Client(0, 0)).Wait(1).Shot(Shot("level_lights_menu"));
    s.Click("left", Client(250, 200)).Move(Client(250, 200)).Wait(1);
    s.Key("S").Wait(1).Shot(Shot("level_lights_off"));
    s.Key("A").Wait(1).Shot(Shot("level_lights_on"));
    for (int i = 0; i < 5; i++)
        s.Key("J");
    s.Wait(1).Shot(Shot("level_lights_dimmed"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectReference("level_lights");
    ExpectReference("level_lights_menu");
    ExpectReference("level_lights_off");
    EXPECT_TRUE(Same("level_lights_on", "level_lights"));
    ExpectReference("level_lights_dimmed");
    ExpectTexts("level_lights", {{-304, -224, "Edit Lights state"},
                                 {-288, -168, "Light 1 out of 3 lights"},
                                 {-288, -158, "Type: Point light On"},
                                 {-96, -158, "attenuation_c 1.000000"}});
    ExpectTexts("level_lights_off", {{-288, -158, "Type: Point light Off"}});
    ExpectTexts("level_lights_dimmed", {{-288, -158, "Type: Point light On"}, {-96, -158, "attenuation_c 1.500000"}});
}

// Two triangles side by side in front of the camera, the left one facing
// it and the right one facing away.
fs::path Facing(const TempRoot &root)
{
    namespace lv = quon::mklevel;
    lv::Scene s;
    s.materials = {{"GREY", {200, 200, 200}, {200, 200, 200}, {0, 0, 0}, 0, lv::kFlat, ""}};
    s.meshes = {{"facing",
                 "GREY",
                 {{-25, 0, -10}, {-5, 0, -10}, {-15, 0, 15}, {5, 0, -10}, {25, 0, -10}, {15, 0, 15}},
                 {},
                 {{0, 1, 2, 0}, {3, 5, 4, 0}}}};
    s.lights = {{"lamp", {0, -60, 20}, {255, 255, 255}}};
    std::string error;
    const std::string bytes = lv::Level3dsBytes(s, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return root.Write("drive_c/quon/workdir/facing.3ds", bytes);
}

// Options › Bilinear, Two Sided and Texture mapping switch their material
// flag or the colour map of every material; a second time they put it back.
TEST_F(LevelProgramTest, OptionsCommandsSwitchEveryMaterialAndBack)
{
    struct Case {
        int command;
        fs::path level;
        const char *before, *shot;
    } const cases[] = {
        {40006, Level("room.3ds"), "level_room", "level_room_nearest"},
        {40011, Facing(root), "level_facing", "level_facing_two_sided"},
        {40007, Level("room.3ds"), "level_room", "level_room_untextured"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        Script s(kSettled);
        s.Open(c.level).Wait(kLoaded).Shot(Shot("before"));
        s.Menu(c.command).Wait(1).Shot(Shot(c.shot));
        s.Menu(c.command).Wait(1).Shot(Shot("again"));
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ExpectReference("before", c.before);
        ExpectReference(c.shot);
        EXPECT_TRUE(Same("again", "before"));
    }
}

// The second level is seen as it is alone: the first is gone, its lights off.
TEST_F(LevelProgramTest, SecondOpenReplacesTheFirstLevel)
{
    const fs::path second = RealLevel("fels.3ds", {});
    Script alone(kSettled);
    alone.Open(second).Wait(kLoaded).Shot(Shot("alone"));
    ASSERT_EQ(Run(alone.frame() + 1, alone).status, 0);
    Script s(kSettled);
    s.Open(Level("room.3ds")).Wait(kLoaded).Open(second).Wait(kLoaded).Shot(Shot("second"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Same("second", "alone"));
}

TEST_F(LevelProgramTest, MissingTextureShowsTheStandInLineAndGoesOn)
{
    fs::remove(Level("brick.tga"));
    Script s(kSettled);
    s.Open(Level("room.3ds")).Wait(kLoaded).Shot(Shot("level_room_no_brick"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "      *** Failed to find texturemap 4 called '" + Level("").string() + "BRICK.tga'"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Scene startup OK"));
    ExpectReference("level_room_no_brick");
}

// A corrupt file, a file that is no level and one that cannot be read give
// no level: the reason, "Level load failed", and the game goes on without
// the level before it, its lights gone from the light editor too.
TEST_F(LevelProgramTest, LevelsThatDoNotLoad)
{
    // A named object with neither mesh, light nor camera.
    const std::string corrupt("\x4D\x4D\x16\x00\x00\x00\x3D\x3D\x10\x00\x00\x00\x00\x40\x0A\x00\x00\x00"
                              "box\0",
                              22);
    struct Case {
        fs::path file;
        std::string reason; // empty: none
    } const cases[] = {
        {root.Write("drive_c/quon/workdir/corrupt.3ds", corrupt), ""},
        {root.Write("drive_c/quon/workdir/empty.3ds", ""), "Failure: Could not read first chunk header from file"},
        {root.Copy("game/play.png", "drive_c/quon/workdir/picture.png"), "Failure: File"},
        // What the dialog cannot stop: a folder of a level's name.
        {root.Write("drive_c/quon/workdir/folder.3ds/level.3ds", "").parent_path(), "Failure: Could not"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.string());
        Script s(kSettled);
        s.Open(Level("room.3ds")).Wait(kLoaded).Open(c.file).Wait(kLoaded).Shot(Shot("play"));
        EditorItem(s, 0).Shot(Shot("lights"));
        s.Click("right", Client(0, 0)).Wait(1).Shot(Shot("lights_menu"));
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string loading = "Loading level '" + c.file.string() + "'\n";
        const size_t at = r.out.rfind(loading);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string lines = r.out.substr(at + loading.size());
        if (c.reason.empty()) {
            EXPECT_EQ(lines, "Level load failed\n");
        } else {
            EXPECT_EQ(lines.rfind(c.reason, 0), 0u) << lines;
            EXPECT_TRUE(Has(lines, c.file.string())) << lines;
            EXPECT_EQ(lines.substr(lines.find('\n') + 1), "Level load failed\n");
        }
        ExpectReference("play");
        ExpectReference("lights");
        ExpectReference("lights_menu");
        ExpectTexts("lights", {{-288, -168, "Light 1 out of 0 lights"}});
    }
}

} // namespace
} // namespace quon::test
