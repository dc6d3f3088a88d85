// The software renderer's start (VxRendererBegin with a table, a map,
// materials and a model registered, all stored by the start) with one
// allocation failing, for every allocation the start makes. A start that
// meets the failure fails or draws the frame a full start draws, ends
// cleanly, and the next start works.
#include <memory>

#include "prim_fixture.h"
#include "support/alloc_sweep.h"
#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

constexpr int kW = 64, kH = 48;

class StartFailure : public V1dbTest {
protected:
    StartFailure()
    {
        colour = VxPixelmapAllocate(VX_PMT_RGB_565, kW, kH, nullptr, 0);
        depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, kW, kH, nullptr, 0);
        colour->origin_x = kW / 2;
        colour->origin_y = kH / 2;
        VxTableAdd(tables.shade);

        // A lit, textured square and a plain triangle, seen from (0, 0, 5).
        vx_model *square = VxModelAllocate("square", 4, 2);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            square->vertices[i].p = {corners[i][0], corners[i][1], 0};
            square->vertices[i].map = {corners[i][0] > 0 ? 1.0f : 0.0f, corners[i][1] > 0 ? 1.0f : 0.0f};
        }
        const vx_uint16 faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                square->faces[f].vertices[k] = faces[f][k];
        VxModelAdd(square);

        vx_material *textured = VxMaterialAllocate("textured");
        textured->flags = VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_PERSPECTIVE;
        textured->ka = 0.3f;
        textured->kd = 0.7f;
        textured->colour_map = VxMapAdd(CheckerMap(VX_PMT_RGB_565, 16, 16));
        VxMaterialAdd(textured);

        world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
        camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
        auto *cam = static_cast<vx_camera *>(camera->type_data);
        cam->field_of_view = 10923;
        cam->hither_z = 1.0f;
        cam->yon_z = 50.0f;
        cam->aspect = static_cast<float>(kW) / kH;
        camera->t.type = VX_TRANSFORM_MATRIX34;
        VxMatrix34Translate(&camera->t.t.mat, 0, 0, 5);
        vx_actor *shape = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        shape->model = square;
        shape->material = textured;
        vx_actor *light = VxActorAdd(world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
        static_cast<vx_light *>(light->type_data)->type = VX_LIGHT_DIRECT;
        VxLightEnable(light);
    }

    ~StartFailure() override
    {
        VxRendererEnd();
        VxTableRemove(tables.shade);
    }

    void Render()
    {
        VxPixelmapFill(colour, 0);
        VxPixelmapFill(depth, 0xFFFF);
        VxZbSceneRender(world, camera, colour, depth);
    }

    IndexedTables tables;
    vx_pixelmap *colour = nullptr, *depth = nullptr;
    vx_actor *world = nullptr, *camera = nullptr;
};

TEST_F(StartFailure, EveryAllocationOfTheStart)
{
    // The frame a start with memory to spare draws.
    ASSERT_EQ(VxRendererBegin(colour, nullptr), VXE_OK);
    Render();
    VxRendererEnd();
    vx_pixelmap *full = VxPixelmapAllocate(VX_PMT_RGB_565, kW, kH, nullptr, 0);
    vx_pixelmap *blank = VxPixelmapAllocate(VX_PMT_RGB_565, kW, kH, nullptr, 0);
    VxPixelmapCopy(full, colour);
    // Compared from the top left corner, as the buffers are.
    colour->origin_x = colour->origin_y = 0;
    VxPixelmapFill(blank, 0);
    ASSERT_FALSE(SamePixels(full, blank)) << "nothing drawn";

    FailingAllocator allocator;
    const SweepResult result = SweepSingleFailures(allocator, [&] {
        const size_t messages = diag.failures.size() + diag.warnings.size();
        const vx_error r = VxRendererBegin(colour, nullptr);
        if (!allocator.failed()) {
            EXPECT_EQ(r, VXE_OK);
        }
        // Only the start is under test: the frame is drawn with memory to spare.
        allocator.FailNoMore();
        if (r == VXE_OK) {
            colour->origin_x = kW / 2;
            colour->origin_y = kH / 2;
            Render();
            colour->origin_x = colour->origin_y = 0;
            if (diag.failures.size() + diag.warnings.size() == messages) {
                EXPECT_TRUE(SamePixels(full, colour)) << "a start that said nothing draws the whole frame";
            }
            EXPECT_EQ(VxRendererEnd(), VXE_OK);
        }
        EXPECT_EQ(VxRendererQuery(), nullptr) << "a failed start leaves no renderer behind";
        EXPECT_EQ(allocator.live(), 0) << "blocks left behind";
    });
    EXPECT_GT(result.runs, 0);
}

} // namespace
} // namespace quon::test
