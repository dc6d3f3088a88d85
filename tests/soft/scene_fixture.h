// Whole scenes drawn through the engine's own calls (renderer started with
// VxRendererBegin on a memory pixelmap, models prepared by registering
// them, VxZbSceneRender and VxZsSceneRender) by the software renderer and
// its primitive library: the world, its camera, models, materials, lights.
#ifndef QUON_TESTS_SOFT_SCENE_FIXTURE_H
#define QUON_TESTS_SOFT_SCENE_FIXTURE_H

#include <cmath>
#include <memory>

#include "prim_fixture.h"
#include "render_fixture.h"

namespace quon::test {

inline vx_matrix34 Translation(float x, float y, float z)
{
    vx_matrix34 m;
    VxMatrix34Translate(&m, x, y, z);
    return m;
}

// A rotation about an axis by degrees, then a move.
inline vx_matrix34 Placed(float degrees, vx_vector3 axis, vx_vector3 at)
{
    vx_matrix34 m;
    float l = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = {axis.x / l, axis.y / l, axis.z / l};
    VxMatrix34Rotate(&m, VxAngleFromUnits(degrees / 360.0 * 65536.0), &axis);
    VxMatrix34PostTranslate(&m, at.x, at.y, at.z);
    return m;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VxV1dbBegin(), VXE_OK); }
    void TearDown() override
    {
        VxRendererEnd();
        if (tables)
            VxTableRemove(tables->shade);
        tables.reset(); // before the engine it lives in ends
        VxV1dbEnd();
    }

    // Buffers with the view's centre at their origin, the renderer, and a
    // camera at (0, 0, 6) looking down -z with a 60 degree view.
    void Start(vx_uint8 type = VX_PMT_RGB_565, int w = 96, int h = 72)
    {
        colour = VxPixelmapAllocate(type, w, h, nullptr, 0);
        depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, w, h, nullptr, 0);
        ASSERT_TRUE(colour && depth);
        colour->origin_x = w / 2;
        colour->origin_y = h / 2;
        if (type == VX_PMT_INDEX_8) {
            tables = std::make_unique<IndexedTables>();
            colour->palette = tables->palette;
            VxTableAdd(tables->shade);
        }
        ASSERT_EQ(VxRendererBegin(colour, nullptr), VXE_OK);
        world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
        camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
        auto *cam = static_cast<vx_camera *>(camera->type_data);
        cam->field_of_view = 10923;
        cam->hither_z = 1.0f;
        cam->yon_z = 50.0f;
        cam->aspect = static_cast<float>(w) / h;
        Look({0, 0, 6}, {0, 0, 0});
    }

    void Look(vx_vector3 eye, vx_vector3 at)
    {
        camera->t.type = VX_TRANSFORM_LOOK_UP;
        camera->t.t.look_up.look = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
        camera->t.t.look_up.up = {0, 1, 0};
        camera->t.t.look_up.t = eye;
    }

    // An n x n grid on z = 0 from -s to s, facing +z, texture 0..uv.
    vx_model *Grid(int n, float s, float uv = 1.0f)
    {
        vx_model *m = VxModelAllocate(nullptr, (n + 1) * (n + 1), 2 * n * n);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                vx_vertex &v = m->vertices[y * (n + 1) + x];
                v.p = {-s + 2 * s * x / n, -s + 2 * s * y / n, 0};
                v.map = {uv * x / n, uv * y / n};
                v.red = v.green = v.blue = 255;
            }
        for (int y = 0, f = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const vx_uint16 a = static_cast<vx_uint16>(y * (n + 1) + x), b = a + 1,
                                c = static_cast<vx_uint16>(a + n + 1), d = c + 1;
                m->faces[f].vertices[0] = a, m->faces[f].vertices[1] = b, m->faces[f].vertices[2] = d;
                m->faces[f++].flags = VX_FACEF_HIDE_EDGE_2;
                m->faces[f].vertices[0] = a, m->faces[f].vertices[1] = d, m->faces[f].vertices[2] = c;
                m->faces[f++].flags = VX_FACEF_HIDE_EDGE_0;
            }
        for (int f = 0; f < m->nfaces; ++f)
            m->faces[f].smoothing = 1;
        return VxModelAdd(m);
    }

    // A cube of side 2, each side its own smoothing group; without the
    // sides listed in open (+z first: 0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y).
    vx_model *Cube(unsigned open = 0)
    {
        static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        static const int sides[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6},
                                        {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
        int nsides = 0;
        for (int s = 0; s < 6; ++s)
            nsides += !(open & (1u << s));
        vx_model *m = VxModelAllocate(nullptr, 24, 2 * nsides);
        for (int s = 0, f = 0; s < 6; ++s) {
            for (int k = 0; k < 4; ++k) {
                vx_vertex &v = m->vertices[s * 4 + k];
                v.p = {corners[sides[s][k]][0], corners[sides[s][k]][1], corners[sides[s][k]][2]};
                v.map = {k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f};
                v.red = v.green = v.blue = 255;
            }
            if (open & (1u << s))
                continue;
            const vx_uint16 a = static_cast<vx_uint16>(s * 4);
            const vx_uint16 quad[2][3] = {{a, static_cast<vx_uint16>(a + 1), static_cast<vx_uint16>(a + 2)},
                                          {a, static_cast<vx_uint16>(a + 2), static_cast<vx_uint16>(a + 3)}};
            for (int t = 0; t < 2; ++t, ++f) {
                for (int k = 0; k < 3; ++k)
                    m->faces[f].vertices[k] = quad[t][k];
                m->faces[f].smoothing = static_cast<vx_uint16>(1u << s);
                m->faces[f].flags = t == 0 ? VX_FACEF_HIDE_EDGE_2 : VX_FACEF_HIDE_EDGE_0;
            }
        }
        return VxModelAdd(m);
    }

    vx_material *Material(vx_uint32 flags, vx_uint32 rgb = 0xFFFFFF, vx_pixelmap *map = nullptr)
    {
        vx_material *m = VxMaterialAllocate(nullptr);
        m->flags = flags;
        m->colour = rgb;
        m->ka = 0.2f;
        m->kd = 0.8f;
        m->colour_map = map;
        if (tables) {
            m->index_shade = tables->shade;
            m->index_base = 0;
            m->index_range = 63;
        }
        return VxMaterialAdd(m);
    }

    vx_actor *Put(vx_model *model, vx_material *material, const vx_matrix34 &at, vx_uint8 style = VX_RSTYLE_DEFAULT)
    {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        a->model = model;
        a->material = material;
        a->render_style = style;
        a->t.type = VX_TRANSFORM_MATRIX34;
        a->t.t.mat = at;
        return a;
    }

    vx_light *Light(vx_uint8 type, const vx_matrix34 &at, vx_uint32 rgb = 0xFFFFFF)
    {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
        auto *l = static_cast<vx_light *>(a->type_data);
        l->type = type;
        l->colour = rgb;
        a->t.type = VX_TRANSFORM_MATRIX34;
        a->t.t.mat = at;
        VxLightEnable(a);
        return l;
    }

    // A map registered as the engine's maps are.
    vx_pixelmap *Map(vx_uint8 type, int size = 16) // cells of 8 texels
    {
        vx_pixelmap *pm = CheckerMap(type, size, size);
        return VxMapAdd(pm);
    }

    // A dark blue background in the buffer's own pixel form.
    void Clear()
    {
        const vx_uint32 r = 0x20, g = 0x20, b = 0x40;
        vx_uint32 pixel = r << 16 | g << 8 | b;
        if (colour->type == VX_PMT_INDEX_8)
            pixel = tables->Nearest(pixel);
        else if (colour->type == VX_PMT_RGB_555)
            pixel = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        else if (colour->type == VX_PMT_RGB_565)
            pixel = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        VxPixelmapFill(colour, pixel);
        VxPixelmapFill(depth, 0xFFFF);
    }

    // The pixel x, y from the buffer's top left (not its origin).
    vx_uint32 Pixel(int x, int y) const { return VxPixelmapPixelGet(colour, x - colour->origin_x, y - colour->origin_y); }

    void Render()
    {
        Clear();
        VxZbSceneRender(world, camera, colour, depth);
    }

    vx_pixelmap *colour = nullptr, *depth = nullptr;
    vx_actor *world = nullptr, *camera = nullptr;
    std::unique_ptr<IndexedTables> tables;
    DiagCapture diag;
};

} // namespace quon::test

#endif
