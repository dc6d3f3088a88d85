// Levels whose files hold what the importer must tame, opened with File/Open
// in the real program: names the game's data files cannot carry, and more
// lights than the engine enables at once.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "level3ds.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
namespace lv = quon::mklevel;

namespace quon::test {
namespace {

// Frames after File/Open until the console has slid away again.
constexpr int kLoaded = 26;

class LevelImportProgramTest : public GameProgramTest {
protected:
    void SetUp() override
    {
        // The first start installs the shipped files, the sample level too.
        const Outcome r = Run(1);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::path Workdir() const { return root / "drive_c/quon/workdir"; }

    static std::string Read(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// The sample level with names of every kind spelt with a quote, a line break
// or another control character, each as long as the name it replaces: the
// game shows it exactly as the sample level, and its data files read back.
TEST_F(LevelImportProgramTest, NamesTheDataFilesCannotCarryBecomeUnderscores)
{
    struct Rename {
        std::string from, to; // terminators included
        int times;            // where the file names it
    } const renames[] = {
        {std::string("STONE\0", 6), std::string("ST\"NE\0", 6), 2},          // a material and its faces
        {std::string("RUBY\0", 5), std::string("RU\nY\0", 5), 2},            // the same
        {std::string("CRATE.TGA\0", 10), std::string("CR\"TE.TGA\0", 10), 1}, // a texture map
        {std::string("walls\0", 6), std::string("wa\"ls\0", 6), 1},          // a mesh
        {std::string("column\0", 7), std::string("co\r\nmn\0", 7), 1},
        {std::string("lamp\0", 5), std::string("la\"p\0", 5), 1}, // a light
        {std::string("camera01\0", 9), std::string("cam\x01ra01\0", 9), 1},
    };
    std::string bytes = Read(Workdir() / "room.3ds");
    ASSERT_FALSE(bytes.empty());
    for (const Rename &r : renames) {
        int times = 0;
        for (size_t at = bytes.find(r.from); at != std::string::npos; at = bytes.find(r.from, at + 1), ++times)
            bytes.replace(at, r.to.size(), r.to);
        EXPECT_EQ(times, r.times) << r.from;
    }
    const fs::path spoilt = root.Write("drive_c/quon/workdir/spoilt.3ds", bytes);
    // The texture under the name the map now has.
    fs::copy_file(Workdir() / "crate.tga", Workdir() / "CR_TE.tga");

    Script clean(kSettled);
    clean.Open(Workdir() / "room.3ds").Wait(kLoaded).Shot(Shot("room"));
    ASSERT_EQ(Run(clean.frame() + 1, clean).status, 0);

    Script s(kSettled);
    s.Open(spoilt).Wait(kLoaded).Shot(Shot("spoilt"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    EXPECT_TRUE(Has(r.out, " called '" + Workdir().string() + "/CR_TE.tga'")) << r.out;
    EXPECT_TRUE(Same("spoilt", "room"));

    const fs::path data = root / "drive_c/quon/data";
    const std::string script = Read(data / "mat.scp");
    for (const char *line : {"identifier = \"ST_NE\";", "identifier = \"RU_Y\";", "colour_map = \"CR_TE\";"})
        EXPECT_TRUE(Has(script, line)) << line << "\n" << script;
    const std::string actors = Read(data / "bits.act"), text = Read(data / "act.txt");
    for (const char *name : {"wa_ls", "co__mn", "la_p", "cam_ra01"}) {
        EXPECT_TRUE(Has(actors, std::string(name) + '\0')) << name;
        EXPECT_TRUE(Has(text, '"' + std::string(name) + '"')) << name;
    }
    EXPECT_TRUE(Has(Read(data / "bits.dat"), std::string("co__mn") + '\0'));
}

// The engine enables 16 lights at once; a level of 17 opens all the same.
TEST_F(LevelImportProgramTest, LevelOfSeventeenLightsOpens)
{
    lv::Scene scene;
    scene.materials = {{"GREY", {60, 60, 60}, {200, 200, 200}, {40, 40, 40}, 10, lv::kGouraud, ""}};
    scene.meshes = {{"floor",
                     "GREY",
                     {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}},
                     {},
                     {{0, 1, 2, 1}, {0, 2, 3, 1}}}};
    for (int i = 0; i < 17; ++i)
        scene.lights.push_back({"lamp" + std::to_string(i), {i * 5.0f - 40, 0, 20}, {100, 100, 100}});
    scene.cameras = {{"camera01", {0, -110, 10}, {0, 0, 0}, 0, 35}};
    std::string error;
    const std::string bytes = lv::Level3dsBytes(scene, &error);
    ASSERT_FALSE(bytes.empty()) << error;

    Script s(kSettled);
    s.Open(root.Write("drive_c/quon/workdir/lights.3ds", bytes)).Wait(kLoaded).Shot(Shot("lights"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.err, "too many enabled lights")) << r.err;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    EXPECT_TRUE(fs::exists(Shot("lights")));
}

} // namespace
} // namespace quon::test
