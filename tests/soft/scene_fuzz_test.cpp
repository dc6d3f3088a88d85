// The scene fuzzer's check on a fixed set of scenes, so every run of the
// tests (and the sanitizer build) goes through them; fuzz_render looks for
// more.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "scene_fuzz.h"

namespace quon::test {
namespace {

std::vector<uint8_t> Scene(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(512);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

TEST(SceneFuzz, RandomFlatMeshesDrawEachPixelOnce)
{
    // Scenes that drew something, by what they asked of the renderer.
    int drawn = 0, buckets = 0, near = 0, guard = 0, changed = 0, grazing = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::vector<uint8_t> bytes = Scene(seed);
        const SceneCheck check = CheckScene(bytes.data(), bytes.size());
        EXPECT_EQ(check.failure, "") << "seed " << seed;
        if (check.drawn < 50)
            continue;
        drawn++;
        buckets += check.buckets;
        near += check.near;
        guard += check.guard;
        changed += check.changes > 0;
        grazing += check.grazing;
    }
    // The seeds reach what the check is for: both scene forms, meshes cut
    // at hither and reaching past the guard band, buffers changed
    // between adds.
    EXPECT_GE(drawn, 100);
    EXPECT_GE(buckets, 30);
    EXPECT_GE(near, 30);
    EXPECT_GE(guard, 30);
    EXPECT_GE(changed, 30);
}

// Found by the fuzzer: a fan whose rim point lies a hair beyond yon. Its
// clipped polygon has two points 0.06 pixel apart and turns concave once
// snapped; fanned from its first point it drew two pixels twice.
TEST(SceneFuzz, ClippedPolygonConcaveOnceSnappedDrawsEachPixelOnce)
{
    const std::vector<uint8_t> bytes = Scene(1548);
    const SceneCheck check = CheckScene(bytes.data(), bytes.size());
    EXPECT_TRUE(check.grazing);
    EXPECT_GT(check.drawn, 1000);
    EXPECT_EQ(check.twice, 0);
}

} // namespace
} // namespace quon::test
