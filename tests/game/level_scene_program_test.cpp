// Levels written by other tools (glTF 2.0, OBJ) opened with File/Open in the
// real program: the sample level as Blender and assimp write it, a glTF
// feature set of our own, and files the import refuses.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fmt/gltf_writer.h"
#include "program_fixture.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace quon::test {
namespace {

// Frames after File/Open until the console has slid away again.
constexpr int kLoaded = 26;

class LevelSceneProgramTest : public GameProgramTest {
protected:
    void SetUp() override
    {
        // The first start installs the shipped files, the sample level and
        // its textures too.
        const Outcome r = Run(1);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::path Workdir() const { return root / "drive_c/quon/workdir"; }

    static std::string Read(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// The sample level from Blender (binary glTF with its lights and camera)
// and from assimp (OBJ, no lights), beside the sample level's textures: the
// same room, and the glTF one lit as the 3D Studio one is.
TEST_F(LevelSceneProgramTest, SampleLevelFromOtherToolsShowsTheRoom)
{
    const fs::path glb = root.Copy("scenes/room.glb", "drive_c/quon/workdir/room.glb");
    const fs::path obj = root.Copy("scenes/room.obj", "drive_c/quon/workdir/room.obj");
    root.Copy("scenes/room.mtl", "drive_c/quon/workdir/room.mtl");
    const struct {
        fs::path file;
        const char *shot;
    } cases[] = {{glb, "level_room_gltf"}, {obj, "level_room_obj"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.string());
        Script s(kSettled);
        s.Open(c.file).Wait(kLoaded).Shot(Shot(c.shot));
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Level load complete\n")) << r.out;
        EXPECT_TRUE(Has(r.out, "      Loading texturemap 1 called '" + Workdir().string() + "/")) << r.out;
        EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
        ExpectReference(c.shot);
    }
    // Blender's lights and camera went through the game's data files.
    Script s(kSettled);
    s.Open(glb).Wait(kLoaded);
    ASSERT_EQ(Run(s.frame() + 1, s).status, 0);
    const std::string actors = Read(root / "drive_c/quon/data/bits.act");
    for (const char *name : {"lamp", "spot", "fill", "camera01"})
        EXPECT_TRUE(Has(actors, std::string(name) + '\0')) << name;
}

// Our own feature set (hierarchy, non-uniform scale, lights, a camera, an
// embedded image, a mesh split into three models) opens and its objects
// reach the game's data files.
TEST_F(LevelSceneProgramTest, FeatureSetOpens)
{
    // In the game's view: a floor, a textured panel 20 wide and 10 high
    // (a unit square scaled) left of the middle, its child panel turned an
    // eighth about the vertical right of the middle, lit from the front.
    Gltf g;
    g.meshes.push_back({"quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, 0});
    GltfMesh big{"big", {}, {}, {}, {}, -1};
    constexpr int kSide = 257;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            big.positions.insert(big.positions.end(), {x * 0.4f - 51.2f, -15.0f, y * 0.4f - 51.2f});
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint32_t v = y * kSide + x;
            big.indices.insert(big.indices.end(), {v, v + kSide, v + 1, v + 1, v + kSide, v + kSide + 1});
        }
    g.meshes.push_back(big);
    g.nodes = {{"base", 0, {1}, {-35, -10, 0}, {0, 0, 0, 1}, {20, 10, 5}, ""},
               {"arm", 0, {}, {2, 0, 0}, {0, 0.3826834f, 0, 0.9238795f}, {1, 1, 1}, ""},
               {"lamp", -1, {}, {0, 20, 40}, {0, 0, 0, 1}, {1, 1, 1}, ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}"},
               {"eye", -1, {}, {0, 10, 100}, {0, 0, 0, 1}, {1, 1, 1}, ",\"camera\":0"},
               {"ground", 1, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""}};
    g.scene = {0, 2, 3, 4};
    g.image = Read(std::string(QUON_TEST_DATA_DIR) + "/3ds/texture.png");
    g.more = R"("materials":[{"name":"paint","doubleSided":true,
        "pbrMetallicRoughness":{"baseColorFactor":[1,0.8,0.6,1],"baseColorTexture":{"index":0}}}],
      "cameras":[{"type":"perspective","perspective":{"yfov":0.8,"znear":0.1}}],
      "extensionsUsed":["KHR_lights_punctual"],
      "extensions":{"KHR_lights_punctual":{"lights":[{"type":"point","color":[1,1,1]}]}})";
    const fs::path file = root.Write("drive_c/quon/workdir/features.gltf", g.Json());
    // The embedded image's texture beside it, as mklevel makes level
    // textures: a TGA of the map's name wins over the embedded image.
    std::string err;
    ASSERT_EQ(RunProgram({std::string(QUON_BIN_DIR) + "/mklevel", "-t", (root / "drive_c/quon/winstd.pal").string(),
                          std::string(QUON_TEST_DATA_DIR) + "/3ds/texture.png", (Workdir() / "checker.tga").string()},
                         root / "mklevel.err", &err),
              0)
        << err;

    Script s(kSettled);
    s.Open(file).Wait(kLoaded).Shot(Shot("level_features"));
    const Outcome r = Run(s.frame() + 1, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Scene startup OK")) << r.out;
    ExpectReference("level_features");
    const std::string models = Read(root / "drive_c/quon/data/bits.dat");
    for (const char *name : {"quad", "big-1", "big-2", "big-3"})
        EXPECT_TRUE(Has(models, std::string(name) + '\0')) << name;
    // Without the TGA, the image the file embeds is put into the palette.
    fs::remove(Workdir() / "checker.tga");
    Script embedded(kSettled);
    embedded.Open(file).Wait(kLoaded).Shot(Shot("level_features_embedded"));
    const Outcome e = Run(embedded.frame() + 1, embedded);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(Has(e.out, "called 'checker' from the level into the palette")) << e.out;
    ExpectReference("level_features_embedded", "level_features"); // as mklevel makes it
    const std::string actors = Read(root / "drive_c/quon/data/bits.act");
    for (const char *name : {"base", "arm", "lamp", "eye", "ground"})
        EXPECT_TRUE(Has(actors, std::string(name) + '\0')) << name;
    EXPECT_TRUE(Has(Read(root / "drive_c/quon/data/mat.scp"), "colour_map = \"checker\";"));
}

// Truncated and corrupt files of each new kind, node cycles, indices out of
// range, infinite positions: the reason, "Level load failed", and the game
// goes on to open the next level.
TEST_F(LevelSceneProgramTest, BadScenesDoNotLoadAndTheGameGoesOn)
{
    const std::string glb = Read(std::string(QUON_TEST_DATA_DIR) + "/scenes/room.glb");
    const std::string obj = Read(std::string(QUON_TEST_DATA_DIR) + "/scenes/room.obj");
    Gltf cycle, infinite;
    for (Gltf *g : {&cycle, &infinite}) {
        g->meshes.push_back({"tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2}, -1});
        g->nodes = {{"a", 0, {1}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""},
                    {"b", -1, {}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, ""}};
        g->scene = {0};
    }
    cycle.nodes[1].children = {0};
    infinite.meshes[0].positions[3] = INFINITY;
    const struct {
        const char *file;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"cut.glb", glb.substr(0, glb.size() - 100), ": its length is not the file's"},
        {"spoilt.glb", glb.substr(0, 20) + std::string(64, '~') + glb.substr(84), ": it holds no JSON object"},
        {"cycle.gltf", cycle.Json(), ": its nodes form a cycle"},
        {"infinite.gltf", infinite.Json(), ": a position is not finite"},
        {"cut.obj", obj.substr(0, obj.find("\nv ", 2000) + 5), ""}, // inside a vertex's line
        {"far.obj", obj + "f 1 2 99999\n", ": a vertex index is out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = root.Write(std::string("drive_c/quon/workdir/") + c.file, c.bytes);
        Script s(kSettled);
        s.Open(file).Wait(kLoaded).Open(Workdir() / "room.3ds").Wait(kLoaded);
        const Outcome r = Run(s.frame() + 1, s);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string loading = "Loading level '" + file.string() + "'\n";
        const size_t at = r.out.find(loading);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string lines = r.out.substr(at + loading.size());
        const std::string failure = "Failure: Could not import file '" + file.string() + "'" + c.reason;
        EXPECT_EQ(lines.rfind(failure, 0), 0u) << lines;
        EXPECT_EQ(lines.substr(lines.find('\n') + 1, 18), "Level load failed\n") << lines;
        EXPECT_TRUE(r.out.ends_with("Scene startup OK\n")) << r.out;
    }
}

} // namespace
} // namespace quon::test
