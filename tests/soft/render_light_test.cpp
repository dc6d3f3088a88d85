// Per-vertex lighting, colour sources and map coordinates, checked on the
// vertices the renderer hands to a recording primitive library.
#include <cmath>

#include "render_fixture.h"

namespace quon::test {
namespace {

class Lighting : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Perspective(90.0f, 1.0f, 100.0f);
        Surface(0xFFFFFF, 0.2f, 0.5f, 0.0f, 1.0f);
    }

    void Surface(vx_uint32 rgb, float ka, float kd, float ks, float power)
    {
        vx_token_value tv[7] = {};
        tv[0].t = VXT_COLOUR_RGB, tv[0].v.rgb = rgb;
        tv[1].t = VXT_AMBIENT_F, tv[1].v.f = ka;
        tv[2].t = VXT_DIFFUSE_F, tv[2].v.f = kd;
        tv[3].t = VXT_SPECULAR_F, tv[3].v.f = ks;
        tv[4].t = VXT_SPECULAR_POWER_F, tv[4].v.f = power;
        tv[5].t = VXT_LIGHTING_B, tv[5].v.b = 1;
        ASSERT_EQ(R()->partSetMany(renderer, VXT_SURFACE, 0, tv, nullptr), VXE_OK);
    }

    void DirectLight(int index, vx_vector3 direction, vx_uint32 rgb = 0xFFFFFF)
    {
        ASSERT_EQ(PartSetT(VXT_LIGHT, index, VXT_TYPE_T, VXT_DIRECT), VXE_OK);
        ASSERT_EQ(PartSetP(VXT_LIGHT, index, VXT_DIRECTION_V3_F, &direction), VXE_OK);
        ASSERT_EQ(PartSetT(VXT_LIGHT, index, VXT_COLOUR_RGB, rgb), VXE_OK);
    }

    // The colours of the one triangle drawn, vertex by vertex.
    std::vector<std::array<float, 3>> Colours(PreparedModel &m)
    {
        Clear();
        EXPECT_EQ(Draw(m), VXE_OK);
        auto prims = Recorded();
        std::vector<std::array<float, 3>> out;
        EXPECT_EQ(prims.size(), 1u);
        if (prims.size() == 1)
            for (int j = 0; j < 3; ++j)
                out.push_back({prims[0].v[j].r, prims[0].v[j].g, prims[0].v[j].b});
        return out;
    }

    // Facing the eye at z = -10, normals towards it.
    PreparedModel Facing() { return Triangle(Vertex(0, 0, -10), Vertex(4, 0, -10), Vertex(0, 3, -10)); }
};

// Point lights fall off as 1 / (c + l d + q d^2) with the distance in view
// space; the diffuse term follows the angle to the light.
TEST_F(Lighting, PointLightAttenuates)
{
    PointLight(0, {0, 0, -7}, 0xFFFFFF, 0.0f, 0.5f, 0.0f);
    auto t = Facing();
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f * 1.0f / (0.5f * 3.0f), 1e-5f);
    // (4, 0, -10): distance 5 from the light, cos = 3 / 5.
    EXPECT_NEAR(c[1][0], 0.2f + 0.5f * (3.0f / 5.0f) / (0.5f * 5.0f), 1e-5f);
    EXPECT_FLOAT_EQ(c[1][0], c[1][2]);

    PointLight(0, {0, 0, -7}, 0xFFFFFF, 1.0f, 0.0f, 0.25f);
    c = Colours(t);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f / (1.0f + 0.25f * 9.0f), 1e-5f);
}

// A light's colour tints the diffuse term; the surface colour multiplies
// ambient and diffuse; lights add up.
TEST_F(Lighting, DirectLightsAddUpInColour)
{
    Surface(0xFF8000, 0.2f, 0.5f, 0.0f, 1.0f);
    DirectLight(0, {0, 0, 1}, 0x80FFFF);
    auto t = Facing();
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    const float half = 128.0f / 255.0f, orange_g = 128.0f / 255.0f;
    EXPECT_NEAR(c[0][0], 1.0f * (0.2f + 0.5f * half), 1e-5f);
    EXPECT_NEAR(c[0][1], orange_g * (0.2f + 0.5f), 1e-5f);
    EXPECT_NEAR(c[0][2], 0.0f, 1e-6f);

    Surface(0xFFFFFF, 0.2f, 0.5f, 0.0f, 1.0f);
    DirectLight(0, {0, 0.6f, 0.8f});
    DirectLight(3, {0, 0, 1}, 0x000000FF);
    c = Colours(t);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR(c[0][2], 0.2f + 0.5f * 0.8f + 0.5f, 1e-5f);

    // Switched off again.
    ASSERT_EQ(PartSetT(VXT_LIGHT, 3, VXT_TYPE_T, VXT_NONE), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_LIGHT, 0, VXT_TYPE_T, VXT_NONE), VXE_OK);
    c = Colours(t);
    EXPECT_NEAR(c[0][0], 0.2f, 1e-6f);
}

// Spot lights: full inside the inner cone, none outside the outer one, in
// between a linear fade of the cosine.
TEST_F(Lighting, SpotCones)
{
    const float deg = 3.14159265f / 180.0f;
    vx_vector3 position{0, 0, 0}, direction{0, 0, 1};
    ASSERT_EQ(PartSetT(VXT_LIGHT, 1, VXT_TYPE_T, VXT_SPOT), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_LIGHT, 1, VXT_POSITION_V3_F, &position), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_LIGHT, 1, VXT_DIRECTION_V3_F, &direction), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_LIGHT, 1, VXT_SPOT_OUTER_F, std::cos(30 * deg)), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_LIGHT, 1, VXT_SPOT_INNER_F, std::cos(10 * deg)), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_LIGHT, 1, VXT_ATTENUATION_C_F, 1.0f), VXE_OK);
    // Normals towards the light, so only the cone tells the vertices apart.
    const float x20 = 10 * std::tan(20 * deg), x40 = 10 * std::tan(40 * deg);
    auto towards = [](float x) {
        float l = std::sqrt(x * x + 100);
        return Vertex(x, 0, -10, 0, 0, -x / l, 0, 10 / l);
    };
    auto t = Triangle(towards(0), towards(x20), Vertex(0, x40, -10, 0, 0, 0, -x40 / std::hypot(x40, 10.0f),
                                                       10 / std::hypot(x40, 10.0f)));
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f, 1e-5f);
    const float fade = (std::cos(20 * deg) - std::cos(30 * deg)) / (std::cos(10 * deg) - std::cos(30 * deg));
    EXPECT_NEAR(c[1][0], 0.2f + 0.5f * fade, 1e-4f);
    EXPECT_NEAR(c[2][0], 0.2f, 1e-6f);
}

// Specular highlights use the half vector between light and eye, raised to
// the power, and are not tinted by the surface colour.
TEST_F(Lighting, SpecularHighlight)
{
    Surface(0xFF0000, 0.0f, 0.0f, 0.5f, 10.0f);
    DirectLight(0, {0, 0, 1});
    auto t = Triangle(Vertex(0, 0, -10), Vertex(4, 0, -10), Vertex(0, 3, -10));
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][1], 0.5f, 1e-5f) << "eye, light and normal in line";
    // At (4, 0, -10) the eye is off to the side.
    vx_vector3 to_eye{-4, 0, 10};
    float l = std::sqrt(16.0f + 100.0f);
    vx_vector3 h{to_eye.x / l, 0, to_eye.z / l + 1};
    float hl = std::sqrt(h.x * h.x + h.z * h.z);
    EXPECT_NEAR(c[1][1], 0.5f * std::pow(h.z / hl, 10.0f), 1e-4f);
}

// Two-sided faces turned away are lit from their other side unless the
// surface forces the front; one-sided ones are not drawn at all.
TEST_F(Lighting, BackFacesOfTwoSidedSurfaces)
{
    DirectLight(0, {0, 0, 1});
    auto away = Triangle(Vertex(0, 0, -10, 0, 0, 0, 0, -1), Vertex(0, 3, -10, 0, 0, 0, 0, -1),
                         Vertex(4, 0, -10, 0, 0, 0, 0, -1));
    ASSERT_EQ(PartSetT(VXT_CULL, 0, VXT_TYPE_T, VXT_TWO_SIDED), VXE_OK);
    auto c = Colours(away);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.7f, 1e-5f);
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_FORCE_FRONT_B, 1), VXE_OK);
    c = Colours(away);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.2f, 1e-5f);
}

// Colour sources: unlit surfaces take the surface colour, prelit ones the
// vertex colours; flat shading gives one colour a face, lit at its first
// vertex with the face's own normal.
TEST_F(Lighting, ColourSourcesAndFlatShading)
{
    DirectLight(0, {0, 0.6f, 0.8f});
    PreparedModel::Group g;
    g.vertices = {Vertex(0, 0, -10), Vertex(4, 0, -10), Vertex(0, 3, -10)};
    g.faces = {{0, 1, 2}};
    g.vertex_colours = {0x00FF0000, 0x0000FF00, 0x000000FF};
    g.face_colours = {0x00404040};
    PreparedModel m({g});

    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_LIGHTING_B, 0), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_COLOUR_RGB, 0x336699), VXE_OK);
    auto c = Colours(m);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[2][1], 0x66 / 255.0f, 1e-6f);

    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_COLOUR_SOURCE_T, VXT_GEOMETRY), VXE_OK);
    c = Colours(m);
    EXPECT_FLOAT_EQ(c[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c[1][1], 1.0f);
    EXPECT_FLOAT_EQ(c[2][2], 1.0f);
    EXPECT_FLOAT_EQ(c[2][0], 0.0f);

    // Prelit and flat: the face colour.
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_SMOOTH_B, 0), VXE_OK);
    Clear();
    ASSERT_EQ(Draw(m), VXE_OK);
    ASSERT_EQ(Recorded().size(), 1u);
    ASSERT_TRUE(Recorded()[0].has_face);
    EXPECT_NEAR(Recorded()[0].face.g, 0x40 / 255.0f, 1e-6f);
    EXPECT_EQ(Recorded()[0].state.flags & VX_PRIMF_SMOOTH, 0u);

    // Lit and flat: the face normal (0, 0, 1), not the vertex normals.
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_COLOUR_SOURCE_T, VXT_SURFACE), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_COLOUR_RGB, 0xFFFFFF), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_LIGHTING_B, 1), VXE_OK);
    g.vertices[0].n = g.vertices[1].n = g.vertices[2].n = {1, 0, 0};
    PreparedModel sideways({g});
    Clear();
    ASSERT_EQ(Draw(sideways), VXE_OK);
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_NEAR(Recorded()[0].face.r, 0.2f + 0.5f * 0.8f, 1e-5f);
}

// Into 8-bit output the lit value is an intensity: white surface, grey
// lights (the mean of their channels).
TEST_F(Lighting, IndexedOutputLightsIntensity)
{
    vx_pixelmap *indexed = VxPixelmapAllocate(VX_PMT_INDEX_8, kWidth, kHeight, nullptr, 0);
    ASSERT_NE(indexed, nullptr);
    ASSERT_EQ(PartSetP(VXT_OUTPUT, 0, VXT_COLOUR_BUFFER_O, indexed), VXE_OK);
    Surface(0xFF0000, 0.2f, 0.5f, 0.0f, 1.0f);
    DirectLight(0, {0, 0, 1}, 0xFF0000);
    auto t = Facing();
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f / 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c[0][0], c[0][1]);
    ASSERT_EQ(Flush(), VXE_OK);
    VxPixelmapFree(indexed);
}

// Lights asking for view space see view-space distances even when the
// model matrix scales; model-space lights see the model's own.
TEST_F(Lighting, ModelAndViewSpaceUnderScaling)
{
    vx_matrix34 scaled{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, -10}}};
    ModelToView(scaled);
    auto t = Triangle(Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0));
    PointLight(0, {0, 0, -6}, 0xFFFFFF, 0.0f, 0.5f, 0.0f);
    auto c = Colours(t);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f / (0.5f * 4.0f), 1e-5f);
    ASSERT_EQ(PartSetT(VXT_LIGHT, 0, VXT_SPACE_T, VXT_MODEL), VXE_OK);
    c = Colours(t);
    EXPECT_NEAR(c[0][0], 0.2f + 0.5f / (0.5f * 2.0f), 1e-5f);
}

// The lighting format bakes the lights into a prepared model's vertex
// colours, with the material's ramp index for 8-bit output in the top byte.
TEST_F(Lighting, LightingFormatBakesVertexColours)
{
    DirectLight(0, {0, 0.6f, 0.8f});
    auto t = Facing();
    auto *f = reinterpret_cast<const vx_geometry_format_dispatch *>(lighting_format->dispatch);
    ASSERT_EQ(f->render(lighting_format, renderer, t.get(), nullptr, VXT_TRIANGLE), VXE_OK);
    const vx_uint32 lit = static_cast<vx_uint32>((0.2f + 0.5f * 0.8f) * 255 + 0.5f); // 0.6 of full
    const vx_uint32 index = 10 + static_cast<vx_uint32>(0.6f * 31 + 0.5f);       // the default ramp
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(t.get()->groups[0].vertex_colours[v], index << 24 | lit << 16 | lit << 8 | lit) << v;
}

class Mapping : public Lighting {
protected:
    void SetUp() override
    {
        Lighting::SetUp();
        map = VxPixelmapAllocate(VX_PMT_RGB_565, 8, 8, nullptr, 0);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(R()->bufferStoredNew(renderer, &buffer, VXT_COLOUR_MAP_O, map, nullptr), VXE_OK);
        ASSERT_EQ(PartSetP(VXT_PRIMITIVE, 0, VXT_COLOUR_MAP_O, buffer), VXE_OK);
    }
    void TearDown() override
    {
        if (buffer)
            buffer->dispatch->free(buffer);
        VxPixelmapFree(map);
        Lighting::TearDown();
    }

    // u, v of each vertex of the one triangle drawn.
    std::vector<std::array<float, 2>> Maps(PreparedModel &m)
    {
        Clear();
        EXPECT_EQ(Draw(m), VXE_OK);
        auto prims = Recorded();
        std::vector<std::array<float, 2>> out;
        if (prims.size() == 1)
            for (int j = 0; j < 3; ++j)
                out.push_back({prims[0].v[j].u / prims[0].v[j].q, prims[0].v[j].v / prims[0].v[j].q});
        return out;
    }

    vx_pixelmap *map = nullptr;
    vx_object *buffer = nullptr;
};

// Map coordinates go through the map matrix; they arrive times 1/w.
TEST_F(Mapping, MapMatrixApplies)
{
    auto t = Triangle(Vertex(0, 0, -10, 0.25f, 0.5f), Vertex(4, 0, -20, 1, 0), Vertex(0, 3, -10, 0, 1));
    auto uv = Maps(t);
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_NEAR(uv[0][0], 0.25f, 1e-5f);
    EXPECT_NEAR(uv[1][0], 1.0f, 1e-5f);
    vx_matrix23 m{{{2, 0}, {0, 1}, {0.25f, 0.5f}}};
    ASSERT_EQ(PartSetP(VXT_SURFACE, 0, VXT_MAP_MATRIX_M23_F, &m), VXE_OK);
    uv = Maps(t);
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_NEAR(uv[0][0], 0.75f, 1e-5f);
    EXPECT_NEAR(uv[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(uv[1][0], 2.25f, 1e-5f);
}

// Environment maps: the view vector reflected about the normal, turned
// into the environment's space; infinite looks along -z everywhere, local
// from the eye to each vertex.
TEST_F(Mapping, EnvironmentInfiniteAndLocal)
{
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_MAPPING_SOURCE_T, VXT_ENVIRONMENT_INFINITE), VXE_OK);
    auto t = Triangle(Vertex(0, 0, -10), Vertex(4, 0, -10, 0, 0, 0.6f, 0, 0.8f), Vertex(0, 3, -10));
    auto uv = Maps(t);
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_NEAR(uv[0][0], 0.5f, 1e-5f);
    EXPECT_NEAR(uv[0][1], 0.5f, 1e-5f);
    EXPECT_NEAR(uv[1][0], 0.5f + 0.5f * 0.96f, 1e-5f); // R = (0.96, 0, 0.28)

    // The environment turned a quarter round about z: x becomes y.
    vx_matrix34 turn{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
    ASSERT_EQ(PartSetP(VXT_MATRIX, 0, VXT_VIEW_TO_ENVIRONMENT_M34_F, &turn), VXE_OK);
    uv = Maps(t);
    EXPECT_NEAR(uv[1][0], 0.5f, 1e-5f);
    EXPECT_NEAR(uv[1][1], 0.5f - 0.5f * 0.96f, 1e-5f);

    vx_matrix34 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    ASSERT_EQ(PartSetP(VXT_MATRIX, 0, VXT_VIEW_TO_ENVIRONMENT_M34_F, &identity), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_SURFACE, 0, VXT_MAPPING_SOURCE_T, VXT_ENVIRONMENT_LOCAL), VXE_OK);
    uv = Maps(t);
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_NEAR(uv[0][0], 0.5f, 1e-5f) << "straight ahead: reflected back";
    // At (0, 3, -10) the view vector leans up; its reflection leans up too.
    EXPECT_GT(uv[2][1], 0.0f);
    EXPECT_LT(uv[2][1], 0.5f);
}

} // namespace
} // namespace quon::test
