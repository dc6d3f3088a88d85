// Saving over a file that is there: the old file stays byte for byte until
// the whole new one is written, and a save that refuses an object or fails
// part way leaves it as it was and says so.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "v1db/scene_file_fixture.h"

namespace quon::test {
namespace {

using SceneFileSave = SceneFileTest;

// The names in drive_c, to see that nothing is left beside a file.
std::vector<std::string> Listing(const TempRoot &root)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(root / "drive_c"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SceneFileSave, ARefusedModelLeavesTheOldFileAndTheSaveReturnsZero)
{
    RegisterMaterialsAndMaps();
    vx_model *whole = SampleModel("whole", false);
    vx_model *stripped = SampleModel("stripped", false);
    stripped->vertices = nullptr;
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        SCOPED_TRACE(mode);
        VxWriteModeSet(mode);
        ASSERT_EQ(VxModelSave(Path("m").c_str(), whole), 1u);
        const std::string old = Bytes("m");
        vx_model *both[2] = {whole, stripped};
        EXPECT_EQ(VxModelSave(Path("m").c_str(), stripped), 0u);
        EXPECT_EQ(VxModelSaveMany(Path("m").c_str(), both, 2), 0u);
        EXPECT_EQ(Bytes("m"), old);
        // The registered ones, one of them stripped.
        VxModelAdd(whole);
        VxModelAdd(stripped);
        EXPECT_EQ(VxModelSaveMany(Path("m").c_str(), nullptr, 0), 0u);
        EXPECT_EQ(Bytes("m"), old);
        VxModelRemove(whole);
        VxModelRemove(stripped);
        // A refused save to a new name makes no file.
        EXPECT_EQ(VxModelSave(Path("new").c_str(), stripped), 0u);
        EXPECT_EQ(Listing(root), std::vector<std::string>{"m"});
        EXPECT_TRUE(diag.Failed("flag before adding the model to the registry."));
    }
}

TEST_F(SceneFileSave, ASaveThatFailsPartWayLeavesTheOldFile)
{
    RegisterMaterialsAndMaps();
    // Each saver writes one small object (the old file), then many of them
    // (more than the limit lets it write).
    vx_model *model = SampleModel("m", true);
    vx_material *material = VxMaterialAllocate("material");
    vx_actor *actor = NamedActor(nullptr, "actor");
    vx_pixelmap *pixelmap = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    constexpr int kMany = 200;
    std::vector<vx_model *> models(kMany, model);
    std::vector<vx_material *> materials(kMany, material);
    std::vector<vx_actor *> actors(kMany, actor);
    std::vector<vx_pixelmap *> pixelmaps(kMany, pixelmap);
    struct Saver {
        const char *what;
        std::function<vx_uint32(const char *, vx_uint16)> save; // the first n of many
    } savers[] = {
        {"models", [&](const char *f, vx_uint16 n) { return VxModelSaveMany(f, models.data(), n); }},
        {"materials", [&](const char *f, vx_uint16 n) { return VxMaterialSaveMany(f, materials.data(), n); }},
        {"actors", [&](const char *f, vx_uint16 n) { return VxActorSaveMany(f, actors.data(), n); }},
        {"pixelmaps", [&](const char *f, vx_uint16 n) { return VxPixelmapSaveMany(f, pixelmaps.data(), n); }},
    };
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        VxWriteModeSet(mode);
        for (const Saver &s : savers) {
            SCOPED_TRACE(std::string(s.what) + " in mode " + std::to_string(mode));
            ASSERT_EQ(s.save(Path("f").c_str(), 1), 1u);
            const std::string old = Bytes("f");
            vx_uint32 saved;
            {
                FileSizeLimit limit(old.size() + 64);
                saved = s.save(Path("f").c_str(), kMany);
            }
            EXPECT_EQ(saved, 0u);
            EXPECT_EQ(Bytes("f"), old);
            EXPECT_EQ(Listing(root), std::vector<std::string>{"f"});
            // Without the limit the same save goes through.
            EXPECT_EQ(s.save(Path("f").c_str(), kMany), static_cast<vx_uint32>(kMany));
            EXPECT_GT(Bytes("f").size(), old.size() + 64);
            std::filesystem::remove(root / "drive_c/f");
        }
    }
}

TEST_F(SceneFileSave, ASaveReplacesTheFileUnderTheNameItHas)
{
    RegisterMaterialsAndMaps();
    root.Write("drive_c/Models.DAT", "old");
    std::filesystem::permissions(root / "drive_c/Models.DAT", std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write |
                                                                  std::filesystem::perms::group_read);
    vx_model *m = SampleModel("m", false);
    ASSERT_EQ(VxModelSave(Path("models.dat").c_str(), m), 1u);
    EXPECT_EQ(Listing(root), std::vector<std::string>{"Models.DAT"});
    ExpectSameModel(m, VxModelLoad(Path("MODELS.dat").c_str()));
    EXPECT_EQ(std::filesystem::status(root / "drive_c/Models.DAT").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read)
        << "the file keeps its permissions";
}

} // namespace
} // namespace quon::test
