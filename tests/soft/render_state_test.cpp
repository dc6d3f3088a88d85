// The renderer's state: parts and their tokens, the matrix operations, the
// stack and stored states with their masks, stored buffers and geometry,
// and how the PRIMITIVE part reaches the primitive library.
#include <cstring>

#include "render_fixture.h"

namespace quon::test {
namespace {

class State : public RenderTest {
protected:
    vx_matrix34 QueryModelToView()
    {
        vx_matrix34 m{};
        vx_value v{};
        EXPECT_EQ(R()->partQueryBuffer(renderer, VXT_MATRIX, 0, &v, &m, sizeof m, VXT_MODEL_TO_VIEW_M34_F), VXE_OK);
        return m;
    }
    vx_uint32 QueryU32(vx_token part, vx_token t, vx_int32 index = 0)
    {
        vx_value v{};
        EXPECT_EQ(R()->partQueryBuffer(renderer, part, index, &v, nullptr, 0, t), VXE_OK);
        return v.u32;
    }
    vx_prim_state Drawn(vx_object *state = nullptr)
    {
        Clear();
        auto t = Triangle(Vertex(-1, -1, -10), Vertex(1, -1, -10), Vertex(0, 1, -10));
        EXPECT_EQ(Draw(t, state), VXE_OK);
        auto prims = Recorded();
        EXPECT_EQ(prims.size(), 1u);
        return prims.empty() ? vx_prim_state{} : prims[0].state;
    }
};

TEST_F(State, UnknownPartsTokensAndIndices)
{
    EXPECT_EQ(PartSetT(VXT_DEVICE, 0, VXT_TYPE_T, VXT_NONE), static_cast<vx_error>(VXE_UNKNOWN));
    EXPECT_EQ(PartSetT(VXT_CULL, 0, VXT_WIDTH_I32, 1), static_cast<vx_error>(VXE_UNKNOWN));
    EXPECT_EQ(PartSetT(VXT_LIGHT, SOFTREND_LIGHTS, VXT_TYPE_T, VXT_POINT), static_cast<vx_error>(VXE_FAIL));
    EXPECT_EQ(PartSetT(VXT_CLIP, -1, VXT_TYPE_T, VXT_PLANE), static_cast<vx_error>(VXE_FAIL));
    EXPECT_EQ(PartSetT(VXT_LIGHT, SOFTREND_LIGHTS - 1, VXT_TYPE_T, VXT_POINT), VXE_OK);
    vx_value v{};
    EXPECT_EQ(renderer->dispatch->query(renderer, &v, VXT_LIGHT_MAX_I32), VXE_OK);
    EXPECT_EQ(v.i32, SOFTREND_LIGHTS);
    EXPECT_EQ(renderer->dispatch->query(renderer, &v, VXT_RENDERER_FACILITY_O), VXE_OK);
    EXPECT_EQ(v.o, facility);
}

// modelMul puts the new matrix first: m x current, so an actor's own
// transform applies before its parent's. modelInvert inverts in place, and
// the model-to-screen matrix follows both.
TEST_F(State, ModelMulInvertAndModelToScreen)
{
    vx_matrix34 t{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}}};
    vx_matrix34 s{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}}};
    ModelToView(t);
    ASSERT_EQ(R()->modelMul(renderer, &s), VXE_OK);
    vx_matrix34 m = QueryModelToView();
    EXPECT_FLOAT_EQ(m.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], -10.0f) << "(0,0,0) -> s -> (1,0,0) -> t -> (1,0,-10)";

    ASSERT_EQ(R()->modelInvert(renderer), VXE_OK);
    m = QueryModelToView();
    EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[3][0], -0.5f);
    EXPECT_FLOAT_EQ(m.m[3][2], 5.0f);

    Perspective(90.0f, 1.0f, 100.0f);
    ModelToView(t);
    vx_matrix4 ms{}, vs{};
    vx_value v{};
    ASSERT_EQ(R()->partQueryBuffer(renderer, VXT_MATRIX, 0, &v, &ms, sizeof ms, VXT_MODEL_TO_SCREEN_M4_F), VXE_OK);
    ASSERT_EQ(R()->partQueryBuffer(renderer, VXT_MATRIX, 0, &v, &vs, sizeof vs, VXT_VIEW_TO_SCREEN_M4_F), VXE_OK);
    EXPECT_FLOAT_EQ(ms.m[3][3], -10.0f * vs.m[2][3] + vs.m[3][3]);
    EXPECT_FLOAT_EQ(ms.m[3][2], -10.0f * vs.m[2][2] + vs.m[3][2]);
}

// Push and pop save and restore only the parts of the mask; popping more
// than was pushed fails, and so does pushing past the stack's depth.
TEST_F(State, PushPopByMask)
{
    vx_matrix34 a{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}}};
    vx_matrix34 b{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, -10}}};
    ModelToView(a);
    ASSERT_EQ(R()->statePush(renderer, SOFTREND_PART_MATRIX), VXE_OK);
    ModelToView(b);
    ASSERT_EQ(PartSetT(VXT_CULL, 0, VXT_TYPE_T, VXT_TWO_SIDED), VXE_OK);
    ASSERT_EQ(R()->statePop(renderer, SOFTREND_PART_MATRIX), VXE_OK);
    EXPECT_FLOAT_EQ(QueryModelToView().m[3][0], 0.0f);
    EXPECT_EQ(QueryU32(VXT_CULL, VXT_TYPE_T), static_cast<vx_uint32>(VXT_TWO_SIDED)) << "not in the mask";
    EXPECT_EQ(R()->statePop(renderer, SOFTREND_PART_MATRIX), static_cast<vx_error>(VXE_FAIL));

    for (int i = 0; i < SOFTREND_STACK_DEPTH; ++i)
        ASSERT_EQ(R()->statePush(renderer, SOFTREND_PART_ALL), VXE_OK);
    EXPECT_EQ(R()->statePush(renderer, SOFTREND_PART_ALL), static_cast<vx_error>(VXE_OVERFLOW));
}

// The way a material is made and updated: push, default, restore the
// stored state, change some parts, save, pop. The stored state keeps the
// masked parts; the renderer's own state is as before.
TEST_F(State, StoredStatesAsMaterialsUseThem)
{
    const vx_uint32 mask = 0x80000041;
    ASSERT_EQ(mask, static_cast<vx_uint32>(SOFTREND_PART_CULL | SOFTREND_PART_SURFACE | SOFTREND_PART_PRIMITIVE));
    ASSERT_EQ(R()->statePush(renderer, mask), VXE_OK);
    ASSERT_EQ(R()->stateDefault(renderer, mask), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_CULL, 0, VXT_TYPE_T, VXT_TWO_SIDED), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_BLEND_B, 1), VXE_OK);
    ASSERT_EQ(PartSetF(VXT_PRIMITIVE, 0, VXT_OPACITY_F, 128 / 255.0f), VXE_OK);
    vx_object *stored = nullptr;
    ASSERT_EQ(R()->stateStoredNew(renderer, &stored, mask, nullptr), VXE_OK);
    ASSERT_EQ(R()->statePop(renderer, mask), VXE_OK);
    EXPECT_EQ(QueryU32(VXT_CULL, VXT_TYPE_T), static_cast<vx_uint32>(VXT_ONE_SIDED));
    EXPECT_EQ(QueryU32(VXT_PRIMITIVE, VXT_BLEND_B), 0u);

    // An update: restore, change the surface only, save.
    ASSERT_EQ(R()->statePush(renderer, mask), VXE_OK);
    ASSERT_EQ(R()->stateDefault(renderer, mask), VXE_OK);
    ASSERT_EQ(R()->stateRestore(renderer, stored, mask), VXE_OK);
    EXPECT_EQ(QueryU32(VXT_CULL, VXT_TYPE_T), static_cast<vx_uint32>(VXT_TWO_SIDED));
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_DECAL_B, 1), VXE_OK);
    ASSERT_EQ(R()->stateSave(renderer, stored, mask), VXE_OK);
    ASSERT_EQ(R()->statePop(renderer, mask), VXE_OK);

    // Drawn with it: its primitive part and cull type, whatever the
    // renderer's own are.
    Perspective(90.0f, 1.0f, 100.0f);
    vx_prim_state st = Drawn(stored);
    EXPECT_TRUE(st.flags & VX_PRIMF_BLEND);
    EXPECT_TRUE(st.flags & VX_PRIMF_DECAL);
    EXPECT_EQ(st.opacity, 128);
    Clear();
    auto away = Triangle(Vertex(-1, -1, -10), Vertex(0, 1, -10), Vertex(1, -1, -10), stored);
    ASSERT_EQ(Draw(away), VXE_OK);
    EXPECT_EQ(Recorded().size(), 1u) << "the group's state is two-sided";
    Clear();
    auto away_plain = Triangle(Vertex(-1, -1, -10), Vertex(0, 1, -10), Vertex(1, -1, -10));
    ASSERT_EQ(Draw(away_plain), VXE_OK);
    EXPECT_TRUE(Recorded().empty()) << "the renderer's own is one-sided";

    // Restoring with a narrower mask brings back only that part.
    ASSERT_EQ(R()->stateRestore(renderer, stored, SOFTREND_PART_CULL), VXE_OK);
    EXPECT_EQ(QueryU32(VXT_CULL, VXT_TYPE_T), static_cast<vx_uint32>(VXT_TWO_SIDED));
    EXPECT_EQ(QueryU32(VXT_PRIMITIVE, VXT_BLEND_B), 0u);
    stored->dispatch->free(stored);
}

// The PRIMITIVE part's tokens as the primitive library gets them; the
// depth test and write follow the output and the hidden-surface method.
TEST_F(State, PrimitivePartReachesTheLibrary)
{
    Perspective(90.0f, 1.0f, 100.0f);
    vx_prim_state st = Drawn();
    EXPECT_EQ(st.flags, static_cast<vx_uint32>(VX_PRIMF_SMOOTH | VX_PRIMF_MODULATE | VX_PRIMF_PERSPECTIVE |
                                                VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE));
    EXPECT_EQ(st.opacity, 255);

    vx_token_value tv[16] = {};
    int i = 0;
    tv[i].t = VXT_SMOOTH_B, tv[i++].v.b = 0;
    tv[i].t = VXT_PERSPECTIVE_T, tv[i++].v.t = VXT_SUBDIVIDE;
    tv[i].t = VXT_SUBDIVIDE_TOLERANCE_I32, tv[i++].v.i32 = 8;
    tv[i].t = VXT_MAP_INTERPOLATION_T, tv[i++].v.t = VXT_LINEAR;
    tv[i].t = VXT_MAP_WIDTH_LIMIT_T, tv[i++].v.t = VXT_CLAMP;
    tv[i].t = VXT_MAP_HEIGHT_LIMIT_T, tv[i++].v.t = VXT_MIRROR;
    tv[i].t = VXT_FOG_T, tv[i++].v.t = VXT_LINEAR;
    tv[i].t = VXT_FOG_MIN_F, tv[i++].v.f = 2.0f;
    tv[i].t = VXT_FOG_MAX_F, tv[i++].v.f = 5.0f;
    tv[i].t = VXT_FOG_RGB, tv[i++].v.rgb = 0x102030;
    tv[i].t = VXT_ZTRANSPARENCY_B, tv[i++].v.b = 1;
    tv[i].t = VXT_INDEX_BASE_I32, tv[i++].v.i32 = 20;
    tv[i].t = VXT_INDEX_RANGE_I32, tv[i++].v.i32 = 40;
    tv[i].t = VXT_COLOUR_RGB, tv[i++].v.rgb = 0x123456;
    tv[i].t = VXT_DEPTH_WRITE_B, tv[i++].v.b = 0;
    vx_int32 count = 0;
    ASSERT_EQ(R()->partSetMany(renderer, VXT_PRIMITIVE, 0, tv, &count), VXE_OK);
    EXPECT_EQ(count, i);
    st = Drawn();
    EXPECT_EQ(st.flags, static_cast<vx_uint32>(VX_PRIMF_MODULATE | VX_PRIMF_PERSPECTIVE | VX_PRIMF_SUBDIVIDE |
                                                VX_PRIMF_BILINEAR | VX_PRIMF_FOG | VX_PRIMF_ZTRANSPARENCY |
                                                VX_PRIMF_DEPTH_TEST));
    EXPECT_EQ(st.subdivide, 8);
    EXPECT_EQ(st.wrap_u, VX_PRIM_CLAMP);
    EXPECT_EQ(st.wrap_v, VX_PRIM_MIRROR);
    EXPECT_FLOAT_EQ(st.fog_min, 2.0f);
    EXPECT_FLOAT_EQ(st.fog_max, 5.0f);
    EXPECT_EQ(st.fog_colour, 0x102030u);
    EXPECT_EQ(st.index_base, 20);
    EXPECT_EQ(st.index_range, 40);
    EXPECT_EQ(st.colour, 0x123456u);

    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_PERSPECTIVE_B, 0), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_OUTPUT, 0, VXT_DEPTH_BUFFER_O, nullptr), VXE_OK);
    st = Drawn();
    EXPECT_EQ(st.flags & (VX_PRIMF_PERSPECTIVE | VX_PRIMF_DEPTH_TEST), 0u);
    EXPECT_EQ(rec->target.depth, nullptr);
}

// A frame begins on the first drawing after the output is set and ends at
// the flush, which hands over what the frame drew; the next drawing begins
// another.
TEST_F(State, FramesBeginOnDrawingAndEndAtFlush)
{
    Perspective(90.0f, 1.0f, 100.0f);
    auto t = Triangle(Vertex(-1, -1, -10), Vertex(1, -1, -10), Vertex(0, 1, -10));
    const int begun = rec->frames_begun, ended = rec->frames_ended;
    ASSERT_EQ(Draw(t), VXE_OK);
    ASSERT_EQ(Draw(t), VXE_OK);
    EXPECT_EQ(rec->frames_begun, begun + 1);
    EXPECT_EQ(rec->target.colour, colour);
    EXPECT_EQ(rec->target.depth, depth);
    EXPECT_EQ(rec->count, 0) << "kept until the frame ends";
    ASSERT_EQ(Flush(), VXE_OK);
    EXPECT_EQ(rec->frames_ended, ended + 1);
    EXPECT_EQ(rec->count, 2);
    ASSERT_EQ(Flush(), VXE_OK);
    EXPECT_EQ(rec->frames_ended, ended + 1) << "nothing to end";
    ASSERT_EQ(Draw(t), VXE_OK);
    EXPECT_EQ(rec->frames_begun, begun + 2);
}

// Opaque batches are handed over nearest first, but only among the run of
// them between two others: a blended batch, or one drawn without writing
// depth, keeps its place between what was submitted before and after it.
TEST_F(State, OpaqueRunsNearestFirstOthersInPlace)
{
    Perspective(90.0f, 1.0f, 100.0f);
    auto at = [](float z) { return Triangle(Vertex(-1, -1, z), Vertex(1, -1, z), Vertex(0, 1, z)); };
    auto far = at(-30), near = at(-4), glass = at(-5), middle = at(-10), near2 = at(-6), unwritten = at(-40),
         last = at(-20);
    ASSERT_EQ(Draw(far), VXE_OK);
    ASSERT_EQ(Draw(near), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_BLEND_B, 1), VXE_OK);
    ASSERT_EQ(Draw(glass), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_BLEND_B, 0), VXE_OK);
    ASSERT_EQ(Draw(middle), VXE_OK);
    ASSERT_EQ(Draw(near2), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_DEPTH_WRITE_B, 0), VXE_OK);
    ASSERT_EQ(Draw(unwritten), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_PRIMITIVE, 0, VXT_DEPTH_WRITE_B, 1), VXE_OK);
    ASSERT_EQ(Draw(last), VXE_OK);
    auto prims = Recorded();
    ASSERT_EQ(prims.size(), 7u);
    const float w[] = {4, 30, 5, 6, 10, 40, 20};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(prims[i].v[0].q, 1 / w[i], 1e-6f) << i;
    EXPECT_TRUE(prims[2].state.flags & VX_PRIMF_BLEND) << "a copy of the state it was drawn with";
    EXPECT_FALSE(prims[0].state.flags & VX_PRIMF_BLEND);
}

// Tables shared when asked (the renderer reads the application's pixels),
// else copied; maps always go to the library, and leave it with the buffer.
TEST_F(State, StoredBuffersShareOrCopy)
{
    vx_pixelmap *table = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, 4, nullptr, 0);
    ASSERT_NE(table, nullptr);
    static_cast<vx_uint8 *>(table->pixels)[5] = 77;
    vx_token_value share[3] = {};
    share[0].t = VXT_PREFER_SHARE_B, share[0].v.b = 1;
    share[1].t = VXT_CAN_SHARE_B, share[1].v.b = 1;
    vx_object *shared = nullptr, *copied = nullptr;
    ASSERT_EQ(R()->bufferStoredNew(renderer, &shared, VXT_UNKNOWN, table, share), VXE_OK);
    share[0].v.b = 0;
    ASSERT_EQ(R()->bufferStoredNew(renderer, &copied, VXT_UNKNOWN, table, share), VXE_OK);
    vx_value v{};
    ASSERT_EQ(shared->dispatch->query(shared, &v, VXT_SHARED_B), VXE_OK);
    EXPECT_EQ(v.b, 1);
    ASSERT_EQ(copied->dispatch->query(copied, &v, VXT_SHARED_B), VXE_OK);
    EXPECT_EQ(v.b, 0);

    Perspective(90.0f, 1.0f, 100.0f);
    ASSERT_EQ(PartSetP(VXT_PRIMITIVE, 0, VXT_INDEX_SHADE_O, shared), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_PRIMITIVE, 0, VXT_INDEX_FOG_O, copied), VXE_OK);
    vx_prim_state st = Drawn();
    EXPECT_EQ(st.index_shade, table);
    ASSERT_NE(st.index_fog, nullptr);
    ASSERT_NE(st.index_fog, table);
    EXPECT_EQ(st.index_fog->width, 256);
    EXPECT_EQ(static_cast<vx_uint8 *>(st.index_fog->pixels)[5], 77);

    // The copy follows an update, not the pixels changing under it.
    static_cast<vx_uint8 *>(table->pixels)[5] = 78;
    EXPECT_EQ(static_cast<vx_uint8 *>(st.index_fog->pixels)[5], 77);
    auto *bops = reinterpret_cast<const vx_buffer_stored_dispatch *>(copied->dispatch);
    ASSERT_EQ(bops->update(copied, table, share), VXE_OK);
    st = Drawn();
    EXPECT_EQ(static_cast<vx_uint8 *>(st.index_fog->pixels)[5], 78);

    const int live = rec->textures_live;
    vx_object *map = nullptr;
    ASSERT_EQ(R()->bufferStoredNew(renderer, &map, VXT_COLOUR_MAP_O, table, share), VXE_OK);
    EXPECT_EQ(rec->textures_live, live + 1);
    ASSERT_EQ(PartSetP(VXT_PRIMITIVE, 0, VXT_COLOUR_MAP_O, map), VXE_OK);
    EXPECT_NE(Drawn().texture, nullptr);
    ASSERT_EQ(PartSetP(VXT_PRIMITIVE, 0, VXT_COLOUR_MAP_O, nullptr), VXE_OK);
    map->dispatch->free(map);
    EXPECT_EQ(rec->textures_live, live);

    vx_object *none = nullptr;
    EXPECT_NE(R()->bufferStoredNew(renderer, &none, VXT_UNKNOWN, nullptr, share), VXE_OK);
    shared->dispatch->free(shared);
    copied->dispatch->free(copied);
    VxPixelmapFree(table);
}

// Stored geometry shares the prepared model when it may, else keeps a copy
// that draws the same after the original is gone.
TEST_F(State, StoredGeometryShareOrCopy)
{
    Perspective(90.0f, 1.0f, 100.0f);
    auto *f = reinterpret_cast<const vx_geometry_format_dispatch *>(model_format->dispatch);
    vx_token_value tv[2] = {};
    tv[0].t = VXT_CAN_SHARE_B;
    for (vx_bool can_share : {1, 0}) {
        auto t = std::make_unique<PreparedModel>(
            Triangle(Vertex(-1, -1, -10), Vertex(1, -1, -10), Vertex(0, 1, -10)));
        tv[0].v.b = can_share;
        vx_object *stored = nullptr;
        ASSERT_EQ(f->storedNew(model_format, renderer, &stored, t->get(), VXT_TRIANGLE, tv), VXE_OK);
        vx_value v{};
        ASSERT_EQ(stored->dispatch->query(stored, &v, VXT_SHARED_B), VXE_OK);
        EXPECT_EQ(v.b, can_share);
        auto *sops = reinterpret_cast<const vx_geometry_stored_dispatch *>(stored->dispatch);
        if (!can_share) {
            std::memset(t->get()->groups[0].vertices, 0xFF, 3 * sizeof(vx_prepared_vertex));
            t.reset();
        }
        Clear();
        ASSERT_EQ(sops->render(stored, renderer, nullptr, VXT_TRIANGLE), VXE_OK);
        ASSERT_EQ(Recorded().size(), 1u);
        EXPECT_FLOAT_EQ(Recorded()[0].v[2].y, kHeight / 2 - 0.1f * kHeight / 2 + 0.5f);
        stored->dispatch->free(stored);
    }
}

} // namespace
} // namespace quon::test
