/*
 * Builds small scenes by hand and reads back what drawing them sent to the recording renderer. A
 * test starts the renderer first, which also empties the log, then makes a world, adds actors and
 * models, and draws. The log is then read as text without values, or as the draw entries alone.
 */
#include "render/render_fixture.h"

namespace quon::test {

void RenderTest::BeginRenderer()
{
    ASSERT_EQ(VxRendererBegin(nullptr, rec.NewRenderer()), VXE_OK);
    rec.Clear();
}

vx_pixelmap *RenderTest::Buffer(vx_int32 width, vx_int32 height)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_565, width, height, nullptr, 0);
    EXPECT_NE(pm, nullptr);
    return pm;
}

vx_actor *RenderTest::Actor(vx_actor *parent, vx_uint8 type, void *type_data)
{
    vx_actor *a = VxActorAllocate(type, type_data);
    EXPECT_NE(a, nullptr);
    if (parent)
        VxActorAdd(parent, a);
    return a;
}

vx_actor *RenderTest::Translated(vx_actor *parent, vx_uint8 type, vx_scalar x, vx_scalar y, vx_scalar z)
{
    vx_actor *a = Actor(parent, type);
    a->t.type = VX_TRANSFORM_TRANSLATION;
    a->t.t.translate.t = {x, y, z};
    return a;
}

// The zero counts leave the model without geometry, so the box must be set by hand. Models made
// here share one prepared record inside the fixture and must not be drawn after it is gone.
vx_model *RenderTest::Model(const char *name, vx_bounds3 bounds)
{
    vx_model *m = VxModelAllocate(name, 0, 0);
    EXPECT_NE(m, nullptr);
    m->bounds = bounds;
    m->prepared = &prepared_;
    return m;
}

vx_actor *RenderTest::ModelActor(vx_actor *parent, vx_model *model)
{
    vx_actor *a = Actor(parent, VX_ACTOR_MODEL);
    a->model = model;
    return a;
}

void RenderTest::World()
{
    world = Actor(nullptr);
    camera = Actor(world, VX_ACTOR_CAMERA);
    camera->t.type = VX_TRANSFORM_TRANSLATION;
    camera->t.t.translate.t = {0, 0, 5};
    colour = Buffer();
}

std::vector<std::string> RenderTest::Calls() const
{
    std::vector<std::string> out;
    for (const recorder_entry &e : rec.Entries()) {
        recorder_entry bare = e;
        bare.value = {};
        bare.nf = 0;
        std::string line = FormatEntry(bare);
        // The cut takes off the last word only, which is why the floats are dropped first: "(1 2
        // 3)" would leave "(1 2" behind.
        if (e.op == RECORDER_PART_SET || e.op == RECORDER_PART_SET_MANY || e.op == RECORDER_PART_QUERY_MANY)
            line = line.substr(0, line.rfind(' '));
        out.push_back(line);
    }
    return out;
}

std::vector<recorder_entry> RenderTest::Draws() const
{
    std::vector<recorder_entry> out;
    for (const recorder_entry &e : rec.Entries())
        if (e.op == RECORDER_RENDER || e.op == RECORDER_RENDER_ON_SCREEN)
            out.push_back(e);
    return out;
}

void ExpectMatrixNear(const float *got, const vx_matrix34 &want, float tolerance)
{
    // Reads the matrix as 12 floats in a row, three to a row, so element 9 is m[3][0].
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(got[i], (&want.m[0][0])[i], tolerance) << "element " << i;
}

} // namespace quon::test
