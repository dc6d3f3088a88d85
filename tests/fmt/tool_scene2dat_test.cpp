// The scene2dat tool (also called 3ds2dat) as users run it: the importer's report on standard
// output, the three data files, and its exit status.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fmt/scene_fixture.h"
#include "support/run_program.h"

namespace {

using quon::test::SceneTest;

class ToolSceneToDat : public SceneTest {
protected:
    // Runs the tool with the arguments; its standard output goes to out.
    int Run(std::vector<std::string> args, const char *program = SCENE2DAT)
    {
        args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$OUT\"", program});
        quon::test::ScopedEnv to(("OUT"), (root / "stdout.txt").c_str());
        const int status = quon::test::RunProgram(args, root / "stderr.txt", &err);
        std::ifstream in(root / "stdout.txt");
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        return status;
    }

    std::string out, err;
};

TEST_F(ToolSceneToDat, WritesTheLevelsDataFiles)
{
    const std::string dir = (root / "out").string();
    std::filesystem::create_directories(dir);
    // Imported here as the game does, which also puts the file below the root.
    vx_fmt_results *r = ImportReal("cube_with_diffuse_texture.3DS", VX_FMT_ALL,
                                   quon::test::Settings(VX_3DS_FLAT_HIERARCHY | VX_3DS_APPLY_PERSPECTIVE));
    ASSERT_NE(r, nullptr);
    VxResFree(r);

    // Under either name, the report is the importer's, unchanged.
    ASSERT_EQ(Run({"c:\\cube_with_diffuse_texture.3DS", dir}, THREEDS2DAT), 0) << err;
    EXPECT_EQ(out, ReportText());
    ASSERT_EQ(Run({"c:\\cube_with_diffuse_texture.3DS", dir}), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, ReportText());

    std::vector<vx_material *> materials(4);
    ASSERT_EQ(VxMaterialScriptLoadMany((dir + "/mat.scp").c_str(), materials.data(), 4), 1u);
    EXPECT_STREQ(materials[0]->identifier, "01 - Default");
    EXPECT_EQ(materials[0]->flags & VX_MATF_PERSPECTIVE, static_cast<vx_uint32>(VX_MATF_PERSPECTIVE));
    VxMaterialAdd(materials[0]);

    vx_model *model = VxModelLoad((dir + "/bits.dat").c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->identifier, "Quader01");
    EXPECT_EQ(model->nvertices, 32);
    EXPECT_EQ(model->nfaces, 12);
    VxModelAdd(model);

    vx_actor *level = VxActorLoad((dir + "/bits.act").c_str());
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->children, nullptr);
    EXPECT_STREQ(level->children->identifier, "Quader01");
    EXPECT_EQ(level->children->type, VX_ACTOR_MODEL);
    EXPECT_EQ(level->children->model, model);
    VxMaterialRemove(materials[0]);
    VxModelRemove(model);
}

// The output folder is made, with its parents, as the engine's files find
// it; a path that cannot be a folder is refused without writing.
TEST_F(ToolSceneToDat, MakesTheOutputFolder)
{
    root.Copy("3ds/fels.3ds", "drive_c/fels.3ds");
    const std::filesystem::path deep = root / "out/a/b";
    ASSERT_EQ(Run({"c:\\fels.3ds", deep.string()}), 0) << err;
    for (const char *file : {"mat.scp", "bits.act", "bits.dat"})
        EXPECT_TRUE(std::filesystem::is_regular_file(deep / file)) << file;

    ASSERT_EQ(Run({"c:\\fels.3ds", "c:\\levels\\fels"}), 0) << err;
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "drive_c/levels/fels/bits.dat"));

    root.Write("drive_c/file", "not a folder");
    EXPECT_EQ(Run({"c:\\fels.3ds", (root / "drive_c/file/out").string()}), 3);
    EXPECT_NE(err.find("scene2dat: could not make the folder '" + (root / "drive_c/file/out").string() + "'"),
              std::string::npos)
        << err;

    // Nothing is made for a file that is refused.
    root.Copy("3ds/cube_hierarchy.3ds", "drive_c/hierarchy.3ds");
    EXPECT_EQ(Run({"c:\\hierarchy.3ds", (root / "refused").string()}), 1);
    EXPECT_FALSE(std::filesystem::exists(root / "refused"));
}

// More lights than the engine enables at once are imported and written,
// the ones beyond the first 16 off.
TEST_F(ToolSceneToDat, WritesALevelOfSeventeenLights)
{
    std::vector<quon::test::Chunk> lights;
    for (int i = 0; i < 17; ++i)
        lights.push_back({0x4000,
                          quon::test::Str("lamp" + std::to_string(i)),
                          {{0x4600, quon::test::Floats({1, 2, 3}), {quon::test::Colour24(255, 255, 255)}}}});
    root.Write("drive_c/lights.3ds", quon::test::Scene(lights).Bytes());
    ASSERT_EQ(Run({"c:\\lights.3ds", (root / "out").string()}), 0) << err;
    vx_actor *level = VxActorLoad((root / "out/bits.act").c_str());
    ASSERT_NE(level, nullptr);
    int n = 0;
    for (vx_actor *a = level->children; a; a = a->next)
        n += a->type == VX_ACTOR_LIGHT;
    EXPECT_EQ(n, 17);
    VxActorFree(level);
}

TEST_F(ToolSceneToDat, ExitStatusSaysWhatHappened)
{
    const std::string dir = (root / "out").string();
    std::filesystem::create_directories(dir);
    root.Copy("3ds/cube_hierarchy.3ds", "drive_c/hierarchy.3ds");
    root.Copy("3ds/wrong.3ds", "drive_c/wrong.3ds");

    EXPECT_EQ(Run({"c:\\hierarchy.3ds", dir}), 1);
    EXPECT_NE(out.find("File 'c:\\hierarchy.3ds' is corrupt\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // Failures go through the engine's default report, which ends the
    // program.
    EXPECT_EQ(Run({"c:\\wrong.3ds", dir}), 10);
    EXPECT_NE(err.find("Could not read chunk header from file 'c:\\wrong.3ds'"), std::string::npos) << err;
    EXPECT_EQ(Run({"c:\\missing.3ds", dir}), 10);
    EXPECT_NE(err.find("Could not open file 'c:\\missing.3ds' for reading"), std::string::npos) << err;

    EXPECT_EQ(Run({"c:\\hierarchy.3ds"}), 2);
    EXPECT_NE(err.find("usage: scene2dat"), std::string::npos);
}

} // namespace
