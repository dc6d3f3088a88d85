// Scenes through the engine and the software renderer that ask more of it
// than an ordinary frame: buffers changed in the middle of a scene, and
// trees deeper than the renderer's matrix stack. Meant for the sanitizer
// build too, where reading freed memory fails.
#include <cstring>
#include <memory>
#include <vector>

#include "prim_fixture.h"
#include "render_fixture.h"

namespace quon::test {
namespace {

constexpr int kW = 64, kH = 48;

class SceneSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VxV1dbBegin(), VXE_OK);
        tables = std::make_unique<IndexedTables>();
        colour = VxPixelmapAllocate(VX_PMT_INDEX_8, kW, kH, nullptr, 0);
        depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, kW, kH, nullptr, 0);
        ASSERT_TRUE(colour && depth);
        colour->origin_x = kW / 2;
        colour->origin_y = kH / 2;
        colour->palette = tables->palette;
        VxTableAdd(tables->shade);
        map = VxMapAdd(CheckerMap(VX_PMT_INDEX_8, 16, 16));
        ASSERT_EQ(VxRendererBegin(colour, nullptr), VXE_OK);

        world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
        camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
        auto *cam = static_cast<vx_camera *>(camera->type_data);
        cam->field_of_view = 10923;
        cam->hither_z = 1.0f;
        cam->yon_z = 50.0f;
        cam->aspect = static_cast<float>(kW) / kH;
        camera->t.type = VX_TRANSFORM_TRANSLATION;
        camera->t.t.translate.t = {0, 0, 6};

        vx_model *square = Square();
        textured = Material(map);
        left = Put(square, textured, -1.2f);
        right = Put(square, Material(nullptr), 1.2f);
    }

    void TearDown() override
    {
        VxRendererEnd();
        VxTableRemove(tables->shade);
        tables.reset();
        VxV1dbEnd();
    }

    vx_model *Square()
    {
        vx_model *m = VxModelAllocate(nullptr, 4, 2);
        const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; i++) {
            m->vertices[i].p = {xy[i][0], xy[i][1], 0};
            m->vertices[i].map = {(xy[i][0] + 1) / 2, (xy[i][1] + 1) / 2};
        }
        const vx_uint16 faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; f++)
            for (int k = 0; k < 3; k++)
                m->faces[f].vertices[k] = faces[f][k];
        return VxModelAdd(m);
    }

    // Drawn through the shade table, with the map when there is one.
    vx_material *Material(vx_pixelmap *colour_map)
    {
        vx_material *m = VxMaterialAllocate(nullptr);
        m->flags = 0;
        m->colour = 0xFF9020;
        m->colour_map = colour_map;
        m->index_shade = tables->shade;
        m->index_base = 0;
        m->index_range = 63;
        return VxMaterialAdd(m);
    }

    vx_actor *Put(vx_model *model, vx_material *material, float x)
    {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        a->model = model;
        a->material = material;
        a->t.type = VX_TRANSFORM_TRANSLATION;
        a->t.t.translate.t = {x, 0, 0};
        return a;
    }

    // The two squares added one by one, with something done between, in a
    // depth-buffered or a bucket-sorted scene.
    template <typename Between> void Draw(Between between, bool buckets = false)
    {
        VxPixelmapFill(colour, 0);
        VxPixelmapFill(depth, 0xFFFF);
        if (buckets) {
            VxZsSceneRenderBegin(world, camera, colour);
            VxZsSceneRenderAdd(left);
            between();
            VxZsSceneRenderAdd(right);
            EXPECT_EQ(VxZsSceneRenderEnd(), VXE_OK);
            return;
        }
        VxZbSceneRenderBegin(world, camera, colour, depth);
        VxZbSceneRenderAdd(left);
        between();
        VxZbSceneRenderAdd(right);
        EXPECT_EQ(VxZbSceneRenderEnd(), VXE_OK);
    }

    // The table's copy replaced and the map's buffer freed between two
    // adds: the scene looks as it does undisturbed.
    void ChangeBetweenAdds(bool buckets)
    {
        if (buckets) {
            ASSERT_EQ(VxZsBegin(VX_PMT_INDEX_8, heap.data(), static_cast<vx_uint32>(heap.size())), VXE_OK);
        }
        Draw([] {}, buckets);
        const std::vector<vx_uint8> undisturbed = Pixels();
        const auto [left_pixels, right_pixels] = Covered();
        EXPECT_GT(left_pixels, 100);
        EXPECT_GT(right_pixels, 100);

        Draw([this] { VxTableUpdate(tables->shade, VX_TABU_ALL); }, buckets); // a new copy, the old one freed
        EXPECT_EQ(Pixels(), undisturbed) << "table updated";

        Draw([this] { VxBufferClear(map); }, buckets);
        EXPECT_EQ(Pixels(), undisturbed) << "map's buffer freed";
        EXPECT_EQ(map->stored_buffer, nullptr);
        EXPECT_TRUE(diag.failures.empty());
    }

    void DrawWorld()
    {
        VxPixelmapFill(colour, 0);
        VxPixelmapFill(depth, 0xFFFF);
        VxZbSceneRender(world, camera, colour, depth);
    }

    std::vector<vx_uint8> Pixels() const
    {
        const auto *p = static_cast<const vx_uint8 *>(colour->pixels);
        return {p, p + static_cast<size_t>(colour->row_bytes) * kH};
    }

    // Pixels drawn in the left and the right half.
    std::pair<int, int> Covered() const
    {
        std::pair<int, int> n{0, 0};
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                if (static_cast<const vx_uint8 *>(colour->pixels)[y * colour->row_bytes + x] != 0)
                    (x < kW / 2 ? n.first : n.second)++;
        return n;
    }

    std::unique_ptr<IndexedTables> tables;
    vx_pixelmap *colour = nullptr, *depth = nullptr, *map = nullptr;
    vx_actor *world = nullptr, *camera = nullptr, *left = nullptr, *right = nullptr;
    vx_material *textured = nullptr;
    std::vector<char> heap = std::vector<char>(64 * 1024); // bucket-sorted primitives
    DiagCapture diag;
};

// The renderer holds a depth-buffered scene's batches until its end: what
// it holds is drawn before a buffer it reads changes or goes.
TEST_F(SceneSafety, ChangedBetweenTwoAddsWhatIsHeldIsDrawnFirst)
{
    ChangeBetweenAdds(false);
}

// A bucket-sorted scene draws nothing before its end, whatever happens
// between its adds: the buffers its primitives read are kept until then.
TEST_F(SceneSafety, ChangedBetweenTwoBucketSortedAddsWhatIsHeldIsKept)
{
    ChangeBetweenAdds(true);
}

// The renderer's matrix stack holds 64 entries; below that the walk keeps
// the matrices. Both squares hang deep in a chain of steps that add up
// exactly, the left one walked after everything below it, and land where
// they do when they hang under the world.
TEST_F(SceneSafety, ATreeDeeperThanTheMatrixStackDrawsInPlace)
{
    DrawWorld();
    const std::vector<vx_uint8> flat = Pixels();
    EXPECT_GT(Covered().first, 100);
    EXPECT_GT(Covered().second, 100);

    auto child = [](vx_actor *parent, float x) {
        vx_actor *a = VxActorAdd(parent, VxActorAllocate(VX_ACTOR_NONE, nullptr));
        a->t.type = VX_TRANSFORM_TRANSLATION;
        a->t.t.translate.t = {x, 0, 0};
        return a;
    };
    VxActorRemove(left);
    VxActorRemove(right);
    vx_actor *a = world;
    for (int depth = 1; depth <= 200; depth++) {
        if (depth == 100)
            VxActorAdd(child(a, -99.0f / 64), left);
        a = child(a, 1.0f / 64);
    }
    VxActorAdd(child(a, -200.0f / 64), right);
    DrawWorld();
    EXPECT_EQ(Pixels(), flat);
    EXPECT_TRUE(diag.failures.empty());
}

} // namespace
} // namespace quon::test
